// The list view clearing many items: a report view of 10,000 or 30,000
// items on a shown form, cleared with no deletion handler and with one that
// clears the list again (the inner Clear leaves the rest to the outer one).
// The items are made again (untimed) before each round.
#include <benchmark/benchmark.h>

#include "platform/backend/headless/HeadlessDisplay.h"
#include "platform/ui/forms/Application.h"
#include "platform/ui/forms/Forms.h"
#include "platform/ui/lists/ListView.h"

namespace {

struct ListScene {
  THeadlessSession session;
  TApplication app{nullptr};
  TApplication* saved = Application;
  TForm* form = nullptr;
  TListView* list = nullptr;

  ListScene() {
    Application = &app;
    app.CreateForm(form);
    form->SetBounds(100, 100, 400, 500);
    list = new TListView(form);
    list->SetParent(form);
    list->SetBounds(10, 10, 360, 440);
    list->SetViewStyle(vsReport);
    list->Columns()->Add()->SetCaption("Name");
    form->Show();
  }
  ~ListScene() {
    app.DestroyComponents();
    Application = saved;
  }
  void Fill(int count) {
    list->Items()->BeginUpdate();
    for (int i = 0; i < count; ++i) list->Items()->Add();
    list->Items()->EndUpdate();
  }
};

void ListClear(benchmark::State& state, bool clearInHandler) {
  ListScene scene;
  if (clearInHandler) scene.list->OnDeletion = [&](TObject*, TListItem*) { scene.list->Items()->Clear(); };
  for (auto _ : state) {
    state.PauseTiming();
    scene.Fill(int(state.range(0)));
    state.ResumeTiming();
    scene.list->Items()->Clear();
  }
  scene.list->OnDeletion = nullptr;
}
void BM_ListViewClear(benchmark::State& state) { ListClear(state, false); }
BENCHMARK(BM_ListViewClear)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);
void BM_ListViewClearInsideClear(benchmark::State& state) { ListClear(state, true); }
BENCHMARK(BM_ListViewClearInsideClear)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

}  // namespace
