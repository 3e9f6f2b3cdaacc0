// The tree view opening many parents at once: 10,000 leaves spread under
// 100 or 1,000 parents, opened by FullExpand, by Expand with its children
// from one root above the parents, and (for comparison) by FullExpand
// inside BeginUpdate/EndUpdate; and deleting one open parent of 99 leaves
// from open trees of 1,000 to 10,000 nodes, alone and inside an update.
// Deep trees: a chain of nodes under one root, all open, deleted from the
// root, and closed by FullCollapse with the deepest node selected (the
// selection climbs a level at each step). The view is on a shown form, so
// every relayout sets its scroll bars and measures its rows as it would on
// screen.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/backend/headless/HeadlessDisplay.h"
#include "platform/ui/forms/Application.h"
#include "platform/ui/forms/Forms.h"
#include "platform/ui/lists/TreeView.h"

namespace {

constexpr int kLeaves = 10000;

struct TreeScene {
  THeadlessSession session;
  TApplication app{nullptr};
  TApplication* saved = Application;
  TForm* form = nullptr;
  TTreeView* tree = nullptr;
  TTreeNode* root = nullptr;  // the parents' own parent, when asked for

  TreeScene(int parents, bool underOneRoot, int leaves = kLeaves) {
    Application = &app;
    app.CreateForm(form);
    form->SetBounds(100, 100, 400, 500);
    tree = new TTreeView(form);
    tree->SetParent(form);
    tree->SetBounds(10, 10, 360, 440);
    form->Show();
    TTreeNodes* items = tree->Items();
    items->BeginUpdate();
    if (underOneRoot) root = items->Add(nullptr, "all parents");
    for (int p = 0; p < parents; ++p) {
      TTreeNode* parent = root ? items->AddChild(root, "parent " + std::to_string(p)) : items->Add(nullptr, "parent " + std::to_string(p));
      for (int c = 0; c < leaves / parents; ++c) items->AddChild(parent, "leaf " + std::to_string(p) + "." + std::to_string(c));
    }
    items->EndUpdate();
    session.display.RunUntilIdle();
  }
  ~TreeScene() {
    app.DestroyComponents();
    Application = saved;
  }
  void CollapseAll() {
    tree->Items()->BeginUpdate();
    tree->FullCollapse();
    tree->Items()->EndUpdate();
  }
};

void BM_TreeFullExpand(benchmark::State& state) {
  TreeScene scene(int(state.range(0)), false);
  for (auto _ : state) {
    state.PauseTiming();
    scene.CollapseAll();
    state.ResumeTiming();
    scene.tree->FullExpand();
  }
}
BENCHMARK(BM_TreeFullExpand)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_TreeExpandWithChildren(benchmark::State& state) {
  TreeScene scene(int(state.range(0)), true);
  for (auto _ : state) {
    state.PauseTiming();
    scene.CollapseAll();
    state.ResumeTiming();
    scene.root->Expand(true);
  }
}
BENCHMARK(BM_TreeExpandWithChildren)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_TreeFullCollapse(benchmark::State& state) {
  TreeScene scene(int(state.range(0)), false);
  for (auto _ : state) {
    state.PauseTiming();
    scene.tree->Items()->BeginUpdate();
    scene.tree->FullExpand();
    scene.tree->Items()->EndUpdate();
    state.ResumeTiming();
    scene.tree->FullCollapse();
  }
}
BENCHMARK(BM_TreeFullCollapse)->Arg(1000)->Unit(benchmark::kMillisecond);

// The same opening with the relayout held until EndUpdate.
void BM_TreeFullExpandInUpdate(benchmark::State& state) {
  TreeScene scene(int(state.range(0)), false);
  for (auto _ : state) {
    state.PauseTiming();
    scene.CollapseAll();
    state.ResumeTiming();
    scene.tree->Items()->BeginUpdate();
    scene.tree->FullExpand();
    scene.tree->Items()->EndUpdate();
  }
}
BENCHMARK(BM_TreeFullExpandInUpdate)->Arg(1000)->Unit(benchmark::kMillisecond);

// Parents of 99 leaves each, all open; one parent is deleted, then made
// again (untimed) so every round deletes from a tree of the same size.
void TreeDeleteOpenParent(benchmark::State& state, bool inUpdate) {
  const int parents = int(state.range(0)) / 100;
  TreeScene scene(parents, false, parents * 99);
  TTreeNodes* items = scene.tree->Items();
  scene.tree->FullExpand();
  int round = 0;
  for (auto _ : state) {
    TTreeNode* victim = items->GetFirstNode()->GetNextSibling();
    if (inUpdate) items->BeginUpdate();
    victim->Delete();
    if (inUpdate) items->EndUpdate();
    state.PauseTiming();
    items->BeginUpdate();
    TTreeNode* parent = items->Add(nullptr, "again " + std::to_string(round++));
    for (int c = 0; c < 99; ++c) items->AddChild(parent, "leaf " + std::to_string(c));
    parent->Expand(false);
    items->EndUpdate();
    state.ResumeTiming();
  }
}
// A chain of depth nodes, all open, made again (untimed) before each round.
TTreeNode* MakeDeepChain(TreeScene& scene, int depth) {
  TTreeNodes* items = scene.tree->Items();
  items->BeginUpdate();
  items->Clear();
  TTreeNode* n = nullptr;
  for (int i = 0; i < depth; ++i) n = items->AddChild(n, "level " + std::to_string(i));
  scene.tree->FullExpand();
  items->EndUpdate();
  scene.session.display.RunUntilIdle();
  return n;
}

void BM_TreeDeleteDeepChain(benchmark::State& state) {
  TreeScene scene(0, false, 0);
  for (auto _ : state) {
    state.PauseTiming();
    MakeDeepChain(scene, int(state.range(0)));
    state.ResumeTiming();
    scene.tree->Items()->GetFirstNode()->Delete();
  }
}
// A few rounds: making the chain again takes far longer than a round.
BENCHMARK(BM_TreeDeleteDeepChain)->Arg(5000)->Arg(20000)->Arg(50000)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_TreeFullCollapseDeepSelection(benchmark::State& state) {
  TreeScene scene(0, false, 0);
  for (auto _ : state) {
    state.PauseTiming();
    scene.tree->SetSelected(MakeDeepChain(scene, int(state.range(0))));
    state.ResumeTiming();
    scene.tree->FullCollapse();
  }
}
BENCHMARK(BM_TreeFullCollapseDeepSelection)
    ->Arg(2000)
    ->Arg(5000)
    ->Arg(20000)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

void BM_TreeDeleteOpenParent(benchmark::State& state) { TreeDeleteOpenParent(state, false); }
BENCHMARK(BM_TreeDeleteOpenParent)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);
void BM_TreeDeleteOpenParentInUpdate(benchmark::State& state) { TreeDeleteOpenParent(state, true); }
BENCHMARK(BM_TreeDeleteOpenParentInUpdate)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
