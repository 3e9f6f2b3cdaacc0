// A folder of pictures shown as thumbnails, the way a user's folder view
// loads them, for whole-process comparisons with other thumbnailers:
//   vqthumbs FOLDER        vs  vipsthumbnail -s 100 -o OUT/%s.jpg FOLDER/*.jpg
// A headless multi-image view with a thumbnail store of 100 x 100 cells gets
// one entry per .jpg file of the folder (its file name, its name as the
// bottom caption), all of them visible, and loads them through its own
// background loading (the default pool of loaders). The process ends when
// every entry is stored; it exits 1 when any file could not be loaded.
// LUMIQA_POOL sets ThreadPoolSize instead of the default.
//   vqthumbs FILE          a multi-page file (TIFF, DCX, GIF, icon, AVI)
// loaded through the same view's multi-image component into its store of
// 100 x 100 thumbnails; prints the entries made and whether the load was cut.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/core/base/vqzdefs.h"
#include "imaging/io/component/vqmio.h"
#include "imaging/view/vqmview.h"
#include "platform/backend/headless/HeadlessDisplay.h"
#include "platform/rtl/files/FileUtils.h"
#include "platform/rtl/threads/Threads.h"
#include "platform/ui/forms/Application.h"
#include "platform/ui/forms/Forms.h"
#include "platform/user/User.h"
#include "platform/user/input/MessageQueue.h"

namespace {

std::vector<std::string> VqthumbsList(const std::string& folder) {
  std::vector<std::string> names;
  TSearchRec f;
  for (int r = FindFirst(folder + "/*.jpg", 0, f); r == 0; r = FindNext(f)) names.push_back(f.Name);
  FindClose(f);
  return names;
}

int VqthumbsFile(const std::string& file) {
  int entries = 0;
  bool cut = false;
  double seconds = 0;
  {
    THeadlessSession session;
    StartImagingLibrary();
    {
      TPictoraMView view(nullptr);
      view.StoreType = vqtThumb;
      view.SetThumbWidth(100);
      view.SetThumbHeight(100);
      const auto start = std::chrono::steady_clock::now();
      view.GetMIO()->LoadFromFile(file);
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      entries = view.GetImageCount();
      cut = view.GetMIO()->Aborting;
    }
    EndImagingLibrary();
  }
  std::printf("%s: %d entries%s, %.2f s\n", file.c_str(), entries, cut ? ", cut" : "", seconds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vqthumbs FOLDER|FILE\n");
    return 2;
  }
  const std::string folder = argv[1];
  if (!DirectoryExists(folder)) return VqthumbsFile(folder);
  const std::vector<std::string> names = VqthumbsList(folder);
  if (names.empty()) {
    std::fprintf(stderr, "vqthumbs: no .jpg files in %s\n", folder.c_str());
    return 1;
  }
  int failed = 0, stored = 0;
  bool timedOut = false;
  std::string first;
  {
    THeadlessSession session;
    TApplication app(nullptr);
    TApplication* saved = Application;
    Application = &app;
    StartImagingLibrary();
    {
      TForm* form = nullptr;
      app.CreateForm(form);
      auto* view = new TPictoraMView(form);
      view->SetParent(form);
      view->SetBorderStyle(bsNone);
      view->SetScrollBars(ssNone);
      view->StoreType = vqtThumb;
      view->SetThumbWidth(100);
      view->SetThumbHeight(100);
      if (const char* pool = std::getenv("LUMIQA_POOL")) view->ThreadPoolSize = std::atoi(pool);
      // Every cell in view, so every entry is asked for.
      const int count = static_cast<int>(names.size());
      const int columns = std::min(count, 20);
      const int rows = (count + columns - 1) / columns;
      const int cellW = view->ThumbWidth() + view->HorizBorder();
      const int cellH = view->ThumbHeight() + view->VertBorder();
      view->SetGridWidth(columns);
      form->SetBounds(0, 0, columns * cellW + view->HorizBorder() + 8, rows * cellH + view->VertBorder() + 8);
      view->SetBounds(0, 0, columns * cellW + view->HorizBorder(), rows * cellH + view->VertBorder());
      view->OnWrongImage = [&failed](TObject*, TVQBitmap*, int index, bool&) {
        if (index >= 0) ++failed;
      };
      view->LockPaint();
      for (int i = 0; i < count; ++i) {
        view->InsertImage(i);
        view->SetImageFileName(i, folder + "/" + names[i]);
        view->BottomCaption(i)->Caption = names[i];
      }
      view->UnlockPaint();
      form->Show();
      UpdateWindow(view->Handle());
      // The GUI loop: paints ask for the entries, the loaders' results come
      // by the view's notification and its timer and are stored there.
      const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(10);
      for (;;) {
        stored = 0;
        for (int i = 0; i < count; ++i) stored += view->Entry(i)->Image != nullptr;
        if (stored == count) break;
        if (std::chrono::steady_clock::now() > until) {
          timedOut = true;
          break;
        }
        // One message, or a wait for the next (the virtual clock jumps to
        // a timer when one is set).
        app.HandleMessage();
      }
      if (TVQMImageEntry* e = view->Entry(0); e && e->Image)
        first = std::to_string(view->Store()->GetImageWidth(e->Image)) + " x " +
                std::to_string(view->Store()->GetImageHeight(e->Image)) + " of " + std::to_string(e->Image->FullWidth) +
                " x " + std::to_string(e->Image->FullHeight);
      app.DestroyComponents();
    }
    Application = saved;
    EndImagingLibrary();
  }
  std::printf("%zu files, %d stored (the first %s), %d failed%s\n", names.size(), stored, first.c_str(), failed,
              timedOut ? ", timed out" : "");
  return failed || timedOut ? 1 : 0;
}
