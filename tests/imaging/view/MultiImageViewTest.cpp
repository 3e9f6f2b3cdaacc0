// The multi-image view headless: its defaults, the grid layout, selection
// by click, Shift, Ctrl and keys, scrolling, the cells' pixels (fitting,
// centring, borders, selection frames), captions (shortening, alignment,
// clipping), playback on the virtual clock, the image store, and the
// background loaders: the pool limit, aborts of entries scrolled away, the
// placeholder, the ID events, thumbnail stores, and the view freed while
// its loads run.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "imaging/core/base/vqzdefs.h"
#include "imaging/core/base/vqzutils_budget.h"
#include "imaging/core/base/vqzutils_containers.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/io/component/pictoraio.h"
#include "imaging/io/component/vqmio.h"
#include "imaging/io/formats/giffilter.h"
#include "imaging/io/formats/pcxfilter.h"
#include "imaging/io/tiff/tiffilt.h"
#include "imaging/view/vqmview.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/DebugImage.h"
#include "platform/rtl/files/FileUtils.h"
#include "platform/ui/forms/Timer.h"
#include "platform/ui/system/UiMessages.h"
#include "platform/user/input/Timers.h"
#include "tests/platform/ui/FormTestFixture.h"
#include "tests/support/AviBuilder.h"
#include "tests/support/FifoWatch.h"
#include "tests/support/HostileFrames.h"

namespace {

TRGBPixel MvtPixel(TBitmap* b, int x, int y) {
  const Byte* row = static_cast<const Byte*>(b->ScanLine(y));
  return TRGBPixel{row[3 * x], row[3 * x + 1], row[3 * x + 2]};
}

TRGBPixel MvtRGB(TColor c) {
  c = ColorToRGB(c);
  return TRGBPixel{Byte(c >> 16), Byte(c >> 8), Byte(c)};
}

void MvtSolid(TVQBitmap& b, int w, int h, TColor c) {
  b.Allocate(w, h, vqRGB24);
  b.Fill(double(c));
}

class MultiImageView : public FormsTest {
 protected:
  TForm* form = nullptr;
  TPictoraMView* view = nullptr;
  std::string dir;

  void SetUp() override {
    StartImagingLibrary();
    form = NewForm(40, 40, 760, 600);
    view = new TPictoraMView(form);
    view->SetParent(form);
    view->SetBorderStyle(bsNone);
    view->SetBounds(0, 0, 400, 300);
    form->Show();
    ProcessPendingMessages();
  }
  void TearDown() override {
    if (!dir.empty()) {
      for (const std::string& f : files) DeleteFile(f);
      RemoveDir(dir);
    }
    EndImagingLibrary();
  }
  std::vector<std::string> files;
  void MakeDir() {
    static int counter = 0;
    dir = GetTempPath() + "lumiqa-mview-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    ASSERT_TRUE(ForceDirectories(dir));
  }
  std::string SavePicture(const std::string& name, int w, int h, TColor c) {
    TPictoraIO io(nullptr);
    io.Image()->Allocate(w, h, vqRGB24);
    io.Image()->Fill(double(c));
    const std::string path = dir + "/" + name;
    io.SaveToFile(path);
    files.push_back(path);
    return path;
  }
  void Add(int count, int w = 60, int h = 40, TColor c = clRed) {
    for (int i = 0; i < count; ++i) {
      const int at = view->GetImageCount();
      view->InsertImage(at);
      TVQBitmap b;
      MvtSolid(b, w, h, c);
      view->SetImageBitmap(at, &b);
    }
  }
  void Paint() {
    ProcessPendingMessages();
    PaintOnly();
  }
  // A paint without running the GUI loop: loads it starts cannot end
  // before the test pumps.
  void PaintOnly() {
    view->Invalidate();
    UpdateWindow(view->Handle());
  }
  // Runs the GUI loop (which takes the loaders' results, the later ones
  // from the view's timer: the virtual clock moves on) until done holds,
  // for at most ten seconds of real time.
  bool PumpUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      ProcessPendingMessages();
      CheckSynchronize(5);
      s.display.AdvanceTime(10);
    }
    return true;
  }
  // Waits without running the GUI loop, so no loader can end meanwhile.
  static bool WaitUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  bool Stored(int i) { return view->Entry(i) && view->Entry(i)->Image != nullptr; }
};

TEST_F(MultiImageView, NewViewHasItsDefaults) {
  auto* fresh = new TPictoraMView(form);
  EXPECT_EQ(fresh->Width(), 180);
  EXPECT_EQ(fresh->Height(), 90);
  EXPECT_EQ(fresh->ThumbWidth(), 100);
  EXPECT_EQ(fresh->ThumbHeight(), 100);
  EXPECT_EQ(fresh->HorizBorder(), 4);
  EXPECT_EQ(fresh->VertBorder(), 4);
  EXPECT_EQ(fresh->GridWidth(), 0);
  EXPECT_EQ(fresh->MouseInteract(), VQMBit(mmiSelect));
  EXPECT_EQ(fresh->KeyInteract(), VQMBit(mkiMoveSelected));
  EXPECT_EQ(fresh->SelectionWidth(), 3);
  EXPECT_EQ(fresh->SelectionColor(), TColor(255));
  EXPECT_EQ(fresh->ThreadPoolSize, 5);
  EXPECT_EQ(fresh->ImageCacheSize(), 10);
  EXPECT_EQ(fresh->GetSelectedImage(), -1);
  EXPECT_EQ(fresh->StoreType, vqtNormal);
  EXPECT_EQ(fresh->Style(), vqmsACD);
  delete fresh;
}

TEST_F(MultiImageView, GridLayoutFollowsGridWidthAndClientWidth) {
  Add(7);
  view->SetScrollBars(ssNone);  // the client width is the view's
  struct TCase {
    int clientWidth, gridWidth, columns;
  } cases[] = {{320, -1, 3}, {100, -1, 0}, {400, 0, 0}, {400, 2, 2}, {1000, -1, 9}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.clientWidth << " " << c.gridWidth);
    view->SetBounds(0, 0, c.clientWidth, 300);
    view->SetGridWidth(c.gridWidth);
    EXPECT_EQ(view->Columns(), c.columns);
    for (int i = 0; i < 7; ++i) {
      const int col = c.columns > 0 ? i % c.columns : i, row = c.columns > 0 ? i / c.columns : 0;
      EXPECT_EQ(view->GetImageColumn(i), col);
      EXPECT_EQ(view->GetImageRow(i), row);
      EXPECT_EQ(view->Entry(i)->X, col * 104 + 4);
      EXPECT_EQ(view->Entry(i)->Y, row * 104 + 4);
    }
  }
  view->SetDisplayMode(mdSingle);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(view->Entry(i)->X + view->Entry(i)->Y, 0);
  EXPECT_EQ(view->LayoutWidth(), 104);
}

TEST_F(MultiImageView, DeletingKeepsTheSelectedImage) {
  Add(5);
  // Mark each entry by its delay to follow it through deletions.
  for (int i = 0; i < 5; ++i) view->SetImageDelay(i, 100 + i);
  view->SetSelectedImage(2);
  view->DeleteImage(0);
  EXPECT_EQ(view->GetSelectedImage(), 1);
  EXPECT_EQ(view->GetImageDelay(1), 102);
  view->SetSelectedImage(3);
  view->DeleteImage(3);  // the selected last entry
  EXPECT_EQ(view->GetSelectedImage(), 2);
  EXPECT_EQ(view->GetImageDelay(2), 103);
  view->DeleteImage(9);  // out of range: nothing
  EXPECT_EQ(view->GetImageCount(), 3);
  EXPECT_EQ(view->Store()->Count(), 3);
  view->ClearImages();
  EXPECT_EQ(view->GetImageCount(), 0);
  EXPECT_EQ(view->GetSelectedImage(), -1);
}

TEST_F(MultiImageView, ChangeCallbacksSeeInsertionsAndDeletions) {
  Add(2);
  // The handler owns what it records: the view outlives this body.
  auto seen = std::make_shared<std::vector<std::pair<int, int>>>();
  view->RegisterChangeCallback([this, seen](TObject*, bool destroying) {
    if (!destroying) seen->emplace_back(view->GetLastChangeKind(), view->GetLastChangeIndex());
  });
  view->InsertImage(1);
  view->DeleteImage(0);
  ASSERT_GE(seen->size(), 2u);
  EXPECT_EQ(seen->front(), std::make_pair(int(vqmcInsert), 1));
  bool deletion = false;
  for (auto& s : *seen) deletion |= s == std::make_pair(int(vqmcDelete), 0);
  EXPECT_TRUE(deletion);
  EXPECT_EQ(view->GetLastChangeKind(), vqmcNone);
}

TEST_F(MultiImageView, KeysMoveTheSelection) {
  Add(12);
  view->SetScrollBars(ssNone);
  view->SetBounds(0, 0, 320, 230);  // 3 columns, 2 rows a page
  view->SetGridWidth(-1);
  view->SetSelectedImage(0);
  struct TCase {
    int key, selected;
  } steps[] = {{VK_RIGHT, 1}, {VK_DOWN, 4}, {VK_LEFT, 3}, {VK_UP, 0}, {VK_NEXT, 6}, {VK_NEXT, 6 + 6},
               {VK_END, 11},  {VK_NEXT, 11}, {VK_PRIOR, 5}, {VK_HOME, 0}, {VK_UP, 0}};
  view->SetFocus();
  int selects = 0;
  view->OnImageSelect = [&](TObject*, int) { ++selects; };
  for (const TCase& c : steps) {
    s.display.KeyPress(c.key);
    ProcessPendingMessages();
    if (c.selected < 12) {
      EXPECT_EQ(view->GetSelectedImage(), c.selected) << c.key;
    } else {
      EXPECT_EQ(view->GetSelectedImage(), 6) << "page down past the end does nothing";
    }
  }
  EXPECT_GT(selects, 5);
  // The last row was scrolled into view on the way down, and home scrolls back.
  EXPECT_EQ(view->ScrollY(), 0);
  view->SetSelectedImage(0);
  view->MoveSelectionBy(5);
  EXPECT_EQ(view->GetImageVisibility(11), 2);
  EXPECT_GT(view->ScrollY(), 0);
}

TEST_F(MultiImageView, ClicksWithShiftAndCtrlBuildTheMultiSelection) {
  Add(9);
  view->SetScrollBars(ssNone);
  view->SetBounds(0, 0, 320, 330);
  view->SetGridWidth(-1);  // 3 x 3
  view->SetEnableMultiSelect(true);
  auto centre = [&](int i) { return TPoint{view->Entry(i)->X + 50, view->Entry(i)->Y + 50}; };
  const TPoint c0 = view->ClientToScreen(centre(0));
  s.display.Click(c0.X, c0.Y);
  ProcessPendingMessages();
  EXPECT_EQ(view->GetSelectedImage(), 0);
  view->SelectAt(centre(4).X, centre(4).Y, ssShift);
  EXPECT_EQ(view->GetSelectedImage(), 4);
  for (int i : {0, 1, 2, 3, 4}) EXPECT_TRUE(view->IsInMultiSelection(i)) << i;
  EXPECT_FALSE(view->IsInMultiSelection(5));
  // Ctrl toggles one entry out again.
  view->SelectAt(centre(2).X, centre(2).Y, ssCtrl);
  EXPECT_FALSE(view->IsInMultiSelection(2));
  // A plain click starts again.
  view->SelectAt(centre(8).X, centre(8).Y, 0);
  EXPECT_EQ(view->MultiSelection(), std::vector<int>{8});
  // The region option takes the rectangle of rows and columns.
  view->MultiSelectionOptions = VQMBit(vqmoRegion);
  view->SelectAt(centre(0).X, centre(0).Y, 0);
  view->SelectAt(centre(4).X, centre(4).Y, ssShift);
  std::vector<int> got = view->MultiSelection();
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<int>{0, 1, 3, 4}));
  EXPECT_EQ(view->ImageAt(2, 2), -1);  // the outer margin
}

TEST_F(MultiImageView, ScrollingIsLimitedAndTheWheelMovesByRows) {
  Add(20);
  view->SetGridWidth(3);  // 7 rows
  int mx = 0, my = 0;
  view->GetMaxScroll(mx, my);
  EXPECT_EQ(my, 7 * 104 + 4 - view->ClientHeight());
  EXPECT_EQ(mx, std::max(3 * 104 + 4 - view->ClientWidth(), 0));
  view->SetScrollY(100000);
  EXPECT_EQ(view->ScrollY(), my);
  view->SetScrollY(-5);
  EXPECT_EQ(view->ScrollY(), 0);
  const TPoint p = view->ClientToScreen(TPoint{50, 50});
  view->SetFocus();
  s.display.Wheel(p.X, p.Y, -120);
  ProcessPendingMessages();
  EXPECT_EQ(view->ScrollY(), 104);
  s.display.Wheel(p.X, p.Y, 120);
  ProcessPendingMessages();
  EXPECT_EQ(view->ScrollY(), 0);
  // The vertical bar appears since there is something to scroll.
  EXPECT_LT(view->ClientWidth(), 400);
}

TEST_F(MultiImageView, CellsFitAndCentreTheirImages) {
  view->SetStyle(vqmsFlat);
  view->ThumbnailsBackground = clWhite;
  view->InsertImage(0);
  TVQBitmap wide;
  MvtSolid(wide, 200, 100, clBlue);
  view->SetImageBitmap(0, &wide);
  view->InsertImage(1);
  TVQBitmap small;
  MvtSolid(small, 40, 30, clRed);
  view->SetImageBitmap(1, &small);
  view->EnlargeSmallImages = false;
  Paint();
  TBitmap* b = view->DrawingBuffer();
  // 200 x 100 in a 100 x 100 cell: 100 x 50, 25 below the cell top.
  const int l0 = 4, t0 = 4;
  EXPECT_EQ(MvtPixel(b, l0 + 50, t0 + 24), MvtRGB(clWhite));
  EXPECT_EQ(MvtPixel(b, l0 + 50, t0 + 25), MvtRGB(clBlue));
  EXPECT_EQ(MvtPixel(b, l0 + 50, t0 + 74), MvtRGB(clBlue));
  EXPECT_EQ(MvtPixel(b, l0 + 50, t0 + 75), MvtRGB(clWhite));
  EXPECT_EQ(MvtPixel(b, l0, t0 + 50), MvtRGB(clBlue));
  EXPECT_EQ(MvtPixel(b, l0 + 99, t0 + 50), MvtRGB(clBlue));
  // 40 x 30 kept and centred: columns 30..69, rows 35..64 of the cell.
  const int l1 = 108, t1 = 4;
  EXPECT_EQ(MvtPixel(b, l1 + 29, t1 + 50), MvtRGB(clWhite));
  EXPECT_EQ(MvtPixel(b, l1 + 30, t1 + 50), MvtRGB(clRed));
  EXPECT_EQ(MvtPixel(b, l1 + 69, t1 + 50), MvtRGB(clRed));
  EXPECT_EQ(MvtPixel(b, l1 + 70, t1 + 50), MvtRGB(clWhite));
  EXPECT_EQ(MvtPixel(b, l1 + 50, t1 + 34), MvtRGB(clWhite));
  EXPECT_EQ(MvtPixel(b, l1 + 50, t1 + 35), MvtRGB(clRed));
  // The second paint copies the finished thumbnails.
  const int renders = view->RenderCount();
  view->Repaint();
  EXPECT_EQ(view->RenderCount(), renders);
  EXPECT_EQ(MvtPixel(view->DrawingBuffer(), l0 + 50, t0 + 25), MvtRGB(clBlue));
}

TEST_F(MultiImageView, BordersAndSelectionFramesLieOutsideTheCell) {
  view->SetStyle(vqmsFlat);
  view->TVQView::SetBackground(clWhite);
  Add(2, 100, 100, clBlue);
  view->SetThumbnailsBorderWidth(2);
  view->SetThumbnailsBorderColor(clLime);
  Paint();
  TBitmap* b = view->DrawingBuffer();
  const int l = 4, t = 4;
  EXPECT_EQ(MvtPixel(b, l - 1, t + 50), MvtRGB(clLime));
  EXPECT_EQ(MvtPixel(b, l - 2, t + 50), MvtRGB(clLime));
  EXPECT_EQ(MvtPixel(b, l - 3, t + 50), MvtRGB(clWhite));
  EXPECT_EQ(MvtPixel(b, l + 100, t + 50), MvtRGB(clLime));
  EXPECT_EQ(MvtPixel(b, l + 101, t + 50), MvtRGB(clLime));
  view->SetThumbnailsBorderWidth(0);
  // Without the focus one pixel, with it SelectionWidth pixels.
  form->SetActiveControl(nullptr);
  view->SetSelectedImage(1);
  Paint();
  const int l1 = 108;
  EXPECT_EQ(MvtPixel(view->DrawingBuffer(), l1 - 1, t + 50), MvtRGB(clRed));
  EXPECT_EQ(MvtPixel(view->DrawingBuffer(), l1 - 2, t + 50), MvtRGB(clWhite));
  view->SetFocus();
  ProcessPendingMessages();
  ASSERT_TRUE(view->Focused());
  Paint();
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(MvtPixel(view->DrawingBuffer(), l1 - i, t + 50), MvtRGB(clRed)) << i;
  EXPECT_EQ(MvtPixel(view->DrawingBuffer(), l1 - 4, t + 50), MvtRGB(clWhite));
}

TEST_F(MultiImageView, LongCaptionsLoseTheirHeadAndOneCharacterStays) {
  TCanvas* c = view->DrawingBuffer()->Canvas();
  c->Font()->Assign(view->Font());
  const std::string longText = "a_rather_long_file_name_0123.jpg";
  const std::string fitted = TPictoraMView::FitCaption(c, longText, 100);
  ASSERT_EQ(fitted.substr(0, 3), "...");
  EXPECT_LE(c->TextWidth(fitted), 100);
  const std::string tail = fitted.substr(3);
  EXPECT_EQ(longText.substr(longText.size() - tail.size()), tail);
  // One more character would not fit.
  const std::string longer = "..." + longText.substr(longText.size() - tail.size() - 1);
  EXPECT_GT(c->TextWidth(longer), 100);
  EXPECT_EQ(TPictoraMView::FitCaption(c, "W", 1), "W");
  EXPECT_EQ(TPictoraMView::FitCaption(c, "short", 100), "short");
  // Characters, not bytes: a CJK tail is cut at whole characters.
  const std::string cjk = "\xE9\xA3\x8E\xE6\x99\xAF\xE7\x85\xA7\xE7\x89\x87\xE4\xB8\x80\xE4\xBA\x8C\xE4\xB8\x89";
  const std::string cut = TPictoraMView::FitCaption(c, cjk, 40);
  ASSERT_GE(cut.size(), 3u);
  EXPECT_EQ((cut.size() - 3) % 3, 0u);
  EXPECT_EQ(cjk.substr(cjk.size() - (cut.size() - 3)), cut.substr(3));
}

TEST_F(MultiImageView, CaptionsAreCentredAndClippedToTheirCell) {
  view->SetStyle(vqmsFlat);
  view->TVQView::SetBackground(clWhite);
  view->ThumbnailsBackground = clWhite;
  Add(2, 100, 100, clWhite);
  for (int i = 0; i < 2; ++i) {
    view->BottomCaption(i)->Background = clYellow;
    view->BottomCaption(i)->Font()->SetColor(clBlack);
  }
  view->BottomCaption(0)->Caption = "II";
  view->BottomCaption(1)->Caption = std::string(60, 'W');
  Paint();
  TBitmap* b = view->DrawingBuffer();
  // The caption's yellow box is centred: as much white on each side.
  int y = 4 + 100 - 3;
  int first = -1, last = -1;
  for (int x = 0; x < 104; ++x)
    if (MvtPixel(b, x, y) == MvtRGB(clYellow)) {
      if (first < 0) first = x;
      last = x;
    }
  ASSERT_GE(first, 0);
  EXPECT_LE(std::abs((first - 4) - (103 - last)), 1);
  // The long caption stays inside its cell: the gap between cells is untouched.
  for (int yy = 4; yy < 104; ++yy) {
    EXPECT_EQ(MvtPixel(b, 104 + 1, yy), MvtRGB(clWhite)) << yy;
    EXPECT_EQ(MvtPixel(b, 212 + 1, yy), MvtRGB(clWhite)) << yy;
  }
}

TEST_F(MultiImageView, PlaybackShowsEachFrameForItsDelayAndLoops) {
  Add(3);
  view->SetImageDelay(0, 0);
  view->SetImageDelay(1, 200);
  view->SetImageDelay(2, 50);
  view->SetSelectedImage(1);
  view->SetPlaying(true);
  EXPECT_EQ(view->DisplayMode(), mdSingle);
  EXPECT_EQ(view->FramesShown(), 1);  // frame 0 at once
  s.clock.Advance(9);
  ProcessPendingMessages();
  EXPECT_EQ(view->FramesShown(), 1);
  s.clock.Advance(1);  // a delay of 0 still shows 10 ms
  ProcessPendingMessages();
  EXPECT_EQ(view->FramesShown(), 2);
  s.clock.Advance(199);
  ProcessPendingMessages();
  EXPECT_EQ(view->FramesShown(), 2);
  s.clock.Advance(1);
  ProcessPendingMessages();
  EXPECT_EQ(view->FramesShown(), 3);
  EXPECT_EQ(view->FrameIndex(), 0);  // back to the start after the last
  s.clock.Advance(50);
  ProcessPendingMessages();
  EXPECT_EQ(view->FramesShown(), 4);  // looping
  view->SetPlaying(false);
  EXPECT_EQ(view->DisplayMode(), mdGrid);
  EXPECT_EQ(view->GetSelectedImage(), 1);
  // Without looping it stops after the last frame.
  view->LoopPlayback = false;
  view->SetPlaying(true);
  for (int i = 0; i < 5; ++i) {
    s.clock.Advance(250);
    ProcessPendingMessages();
  }
  EXPECT_FALSE(view->Playing());
  EXPECT_EQ(view->FrameIndex(), 0);
  EXPECT_EQ(view->DisplayMode(), mdGrid);
}

TEST_F(MultiImageView, PlaybackOfAnEmptyListRestoresTheMode) {
  view->SetPlaying(true);
  EXPECT_EQ(view->FramesShown(), 0);
  view->SetPlaying(false);
  EXPECT_EQ(view->DisplayMode(), mdGrid);
}

TEST_F(MultiImageView, StoreKeepsCopiesAndLeavesTheCallersBitmap) {
  view->StoreType = vqtThumb;
  view->InsertImage(0);
  TVQBitmap b;
  MvtSolid(b, 400, 200, TColor(0x00336699));
  TVQBitmap* alpha = b.GetAlphaChannel();
  alpha->Fill(0);
  alpha->Full = false;
  view->SetImageBitmap(0, &b);
  // Transparent pixels of the caller's bitmap keep their colour.
  EXPECT_EQ(b.GetPixelRGB(10, 10), MvtRGB(TColor(0x00336699)));
  TVQMImageEntry* e = view->Entry(0);
  ASSERT_NE(e->Image, nullptr);
  EXPECT_EQ(view->Store()->GetImageWidth(e->Image), 100);
  EXPECT_EQ(view->Store()->GetImageHeight(e->Image), 50);
  EXPECT_EQ(e->Image->FullWidth, 400);
  EXPECT_EQ(e->Image->FullHeight, 200);
  TVQBitmap* copy = view->GetImageBitmap(0);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetWidth(), 100);
  view->ReleaseImageBitmap(copy, false);
  // The selected entry's image is what attached components edit.
  view->SetSelectedImage(0);
  TVQBitmap* image = view->GetImage();
  ASSERT_NE(image, nullptr);
  image->Fill(double(clLime));
  view->SetSelectedImage(-5);
  view->DeselectImages();
  TVQBitmap* back = view->GetImageBitmap(0);
  EXPECT_EQ(back->GetPixelRGB(5, 5), MvtRGB(clLime));
  view->ReleaseImageBitmap(back, false);
  view->SetImageBitmap(0, nullptr);  // nothing
  EXPECT_NE(view->Entry(0)->Image, nullptr);
}

// ---- background loading ------------------------------------------------------------------------

TEST_F(MultiImageView, TwentyEntriesLoadFiveAtATime) {
  MakeDir();
  view->SetThumbWidth(40);
  view->SetThumbHeight(40);
  view->SetGridWidth(5);
  for (int i = 0; i < 20; ++i) {
    view->InsertImage(i);
    view->SetImageFileName(i, SavePicture("p" + std::to_string(i) + ".png", 30 + i, 20, TColor(0x10 * (i % 16))));
  }
  PaintOnly();
  // The loads cannot end while the GUI loop stands: five run, the rest wait.
  ASSERT_TRUE(WaitUntil([&] { return view->RunningLoaders() == 5; }));
  EXPECT_EQ(view->QueuedRequests(), 15);
  ASSERT_TRUE(PumpUntil([&] {
    for (int i = 0; i < 20; ++i)
      if (!Stored(i)) return false;
    return true;
  }));
  EXPECT_EQ(view->PeakLoaders(), 5);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(view->Entry(i)->Image->FullWidth, 30 + i);
  ASSERT_TRUE(PumpUntil([&] { return view->StarterSleeping() && view->RunningLoaders() == 0; }));
  EXPECT_EQ(view->QueuedRequests(), 0);
}

TEST_F(MultiImageView, ATimerKeepsItsPeriodWhileThumbnailsLoad) {
  MakeDir();
  // Two loaders take the sixty thumbnails two at a time: the GUI thread
  // handles as many messages as for 150 with five loaders, each painting
  // fewer and smaller cells (the loaders reduce the pictures to them).
  constexpr int kCount = 60, kColumns = 15;
  view->ThreadPoolSize = 2;
  view->StoreType = vqtThumb;
  view->SetThumbWidth(16);
  view->SetThumbHeight(16);
  view->SetGridWidth(kColumns);
  view->SetBounds(0, 0, 330, 230);  // every cell in view
  for (int i = 0; i < kCount; ++i) {
    view->InsertImage(i);
    view->SetImageFileName(i, SavePicture("t" + std::to_string(i) + ".png", 24 + i % 7, 16, TColor(0x010203 * i)));
  }
  int ticks = 0;
  TTimer timer(&app);
  timer.SetInterval(100);
  timer.SetOnTimer([&](TObject*) { ++ticks; });
  auto allStored = [&] {
    for (int i = 0; i < kCount; ++i)
      if (!Stored(i)) return false;
    return true;
  };
  // The GUI loop with its work costing time: each message handled takes
  // 20 ms of the virtual clock, an idle queue lets it run to the next timer.
  // Before each look at the queue every load under way has ended, so the
  // loaders are always ahead of the GUI thread, the hardest case for it.
  PaintOnly();
  const Int64 start = s.clock.PeekMilliseconds();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int handled = 0;
  while (!allStored() && std::chrono::steady_clock::now() < until) {
    ASSERT_TRUE(WaitUntil([&] { return view->DecodingLoaders() == 0 && view->StarterSleeping(); }));
    MSG m;
    if (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessage(&m);
      s.clock.Advance(20);
      ++handled;
    } else {
      const int next = MillisecondsToNextTimer();
      ASSERT_GT(next, 0);
      s.clock.Advance(next);
    }
  }
  ASSERT_TRUE(allStored());
  const Int64 elapsed = s.clock.PeekMilliseconds() - start;
  // Long enough for several periods, and the timer had them all but for
  // the lag of a message or two each time.
  ASSERT_GE(elapsed, 500) << handled << " messages";
  EXPECT_GE(ticks, int(elapsed / 180)) << elapsed << " ms, " << handled << " messages";
  EXPECT_EQ(view->PeakLoaderNotices(), 1);
}

TEST_F(MultiImageView, LoadsOfEntriesScrolledAwayAreAbortedAndAskedAgain) {
  MakeDir();
  view->SetGridWidth(1);
  view->SetBounds(0, 0, 150, 210);  // entries 0 and 1 visible
  for (int i = 0; i < 8; ++i) {
    view->InsertImage(i);
    view->SetImageFileName(i, SavePicture("s" + std::to_string(i) + ".png", 50, 50, clGreen));
  }
  PaintOnly();
  ASSERT_TRUE(WaitUntil([&] { return view->RunningLoaders() == 2; }));
  view->SetScrollY(500);  // entries 0 and 1 out of view
  Paint();                // asks for the entries now in view and collects
  ASSERT_TRUE(PumpUntil([&] { return Stored(5) && Stored(6); }));
  EXPECT_FALSE(Stored(0));
  EXPECT_FALSE(Stored(1));
  view->SetScrollY(0);
  Paint();
  ASSERT_TRUE(PumpUntil([&] { return Stored(0) && Stored(1); }));
}

TEST_F(MultiImageView, AFileThatFailsShowsTheQuestionMark) {
  MakeDir();
  const std::string bad = dir + "/bad.png";
  { std::ofstream(bad) << "\x89PNG\r\n\x1a\n broken"; }
  files.push_back(bad);
  view->ThreadPoolSize = 0;  // at once while painting
  view->InsertImage(0);
  view->SetImageFileName(0, bad);
  Paint();
  ASSERT_TRUE(Stored(0));
  TVQBitmap* b = view->GetImageBitmap(0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetWidth(), 100);
  EXPECT_EQ(b->GetPixelRGB(1, 1), MvtRGB(clWhite));
  int blue = 0, grey = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) {
      blue += b->GetPixelRGB(x, y) == MvtRGB(clBlue);
      grey += b->GetPixelRGB(x, y) == TRGBPixel{128, 128, 128};
    }
  EXPECT_GT(blue, 20);
  EXPECT_GT(grey, 5);
  view->ReleaseImageBitmap(b, false);
  // With RemoveCorrupted the entry goes while drawing.
  view->InsertImage(1);
  view->SetImageFileName(1, bad);
  view->SetRemoveCorrupted(true);
  Paint();
  EXPECT_EQ(view->GetImageCount(), 1);
}

TEST_F(MultiImageView, EntriesWithAnIdComeFromTheHandlerAndAreNeverQueued) {
  int asked = 0;
  view->OnImageIDRequestEx = [&](TObject*, int id, TVQBitmap*& bitmap) {
    ++asked;
    static TVQBitmap given;
    MvtSolid(given, 20 + id, 10, clBlue);
    bitmap = &given;
  };
  view->InsertImage(0);
  view->SetImageID(0, 7);
  view->SetImageFileName(0, "/nonexistent/x.png");
  EXPECT_FALSE(view->RequestLoad(0));
  Paint();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(view->QueuedRequests(), 0);
  ASSERT_TRUE(Stored(0));
  EXPECT_EQ(view->Store()->GetImageWidth(view->Entry(0)->Image), 27);
}

TEST_F(MultiImageView, ThumbnailStoresKeepTheReducedJpegAndItsFullSize) {
  MakeDir();
  TPictoraIO io(nullptr);
  io.Image()->Allocate(800, 600, vqRGB24);
  io.Image()->Fill(double(clTeal));
  const std::string path = dir + "/big.jpg";
  io.SaveToFile(path);
  files.push_back(path);
  view->StoreType = vqtThumb;
  view->InsertImage(0);
  ASSERT_TRUE(view->LoadImageFromFile(0, path));
  TVQMImageEntry* e = view->Entry(0);
  ASSERT_NE(e->Image, nullptr);
  EXPECT_EQ(view->Store()->GetImageWidth(e->Image), 100);
  EXPECT_EQ(view->Store()->GetImageHeight(e->Image), 75);
  EXPECT_EQ(e->Image->FullWidth, 800);
  EXPECT_EQ(e->Image->FullHeight, 600);
  EXPECT_FALSE(view->LoadImageFromFile(3, path));
}

// A normal store keeps the loaded picture itself: what comes back from the
// store equals the file loaded by the I/O component, pixel for pixel, alpha
// too, whether the load read a file or a stream. The 8-bit file is stored
// as 24-bit, converted in the loaded picture rather than in a copy.
TEST_F(MultiImageView, NormalStoresKeepTheLoadedPicturePixelForPixel) {
  MakeDir();
  struct Case {
    TVQPixelFormat format;
    bool alpha, stream;
  };
  const std::vector<Case> cases = {
      {vqRGB24, true, false}, {vqRGB24, false, true}, {vqPalette8, false, false}, {vqRGB24, true, true}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    TPictoraIO io(nullptr);
    TVQBitmap* made = io.Image();
    made->Allocate(37, 23, vqRGB24);
    for (int y = 0; y < 23; ++y)
      for (int x = 0; x < 37; ++x) made->GetScanline(y)[x * 3 + 1] = Byte(x * 7 + y * 3);
    if (c.alpha) {
      made->GetAlphaChannel()->FillRect(4, 2, 20, 10, 90);
      made->GetAlphaChannel()->Full = false;
    }
    if (c.format == vqPalette8) made->ConvertPixelFormat(vqPalette8);
    const std::string path = dir + "/normal" + std::to_string(n++) + (c.format == vqPalette8 ? ".bmp" : ".png");
    io.SaveToFile(path);
    files.push_back(path);
    TPictoraIO reader(nullptr);
    reader.LoadFromFile(path);
    TVQBitmap* expected = reader.Image();
    ASSERT_FALSE(expected->IsEmpty());
    view->StoreType = vqtNormal;
    view->InsertImage(0);
    if (c.stream) {
      TFileStream stream(path, fmOpenRead);
      ASSERT_TRUE(view->LoadImageFromStream(0, &stream));
    } else {
      ASSERT_TRUE(view->LoadImageFromFile(0, path));
    }
    TVQBitmap* back = view->GetImageBitmap(0);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->GetWidth(), 37);
    ASSERT_EQ(back->GetHeight(), 23);
    EXPECT_EQ(back->GetPixelFormat(), vqRGB24);
    bool same = true;
    for (int y = 0; y < 23; ++y)
      for (int x = 0; x < 37; ++x) same = same && back->GetPixelRGB(x, y) == expected->GetPixelRGB(x, y);
    EXPECT_TRUE(same);
    ASSERT_EQ(back->HasAlphaChannel(), c.alpha);
    if (c.alpha) {
      EXPECT_EQ(back->GetAlpha(5, 3), 90);
      EXPECT_EQ(back->GetAlpha(30, 20), 255);
    }
    view->ReleaseImageBitmap(back, false);
    view->DeleteImage(0);
  }
}

// SetImageBitmap copies: the caller's bitmap keeps its format, pixels and
// alpha while the store holds the same picture at 24 bits.
TEST_F(MultiImageView, NormalStoresLeaveTheCallersBitmapAsItWas) {
  view->StoreType = vqtNormal;
  view->InsertImage(0);
  TVQBitmap b;
  b.Allocate(9, 5, vqGray8);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 9; ++x) b.GetScanline(y)[x] = Byte(20 * x + y);
  b.GetAlphaChannel()->FillRect(0, 0, 2, 2, 10);
  b.GetAlphaChannel()->Full = false;
  view->SetImageBitmap(0, &b);
  ASSERT_EQ(b.GetPixelFormat(), vqGray8);
  ASSERT_EQ(b.GetWidth(), 9);
  EXPECT_EQ(b.GetScanline(4)[8], Byte(164));
  ASSERT_TRUE(b.HasAlphaChannel());
  EXPECT_EQ(b.GetAlpha(1, 1), 10);
  TVQBitmap* back = view->GetImageBitmap(0);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetPixelFormat(), vqRGB24);
  EXPECT_EQ(back->GetPixelRGB(8, 4), (TRGBPixel{164, 164, 164}));
  EXPECT_EQ(back->GetAlpha(1, 1), 10);
  view->ReleaseImageBitmap(back, false);
}

TEST_F(MultiImageView, BackgroundLoadsDecodeJpegsReducedIntoThumbnailStores) {
  MakeDir();
  // Red left half, blue right half: the reduced decode must still be the
  // picture, not the placeholder, and keep its sides.
  struct Case {
    int w, h;        // the file
    int tw, th;      // stored in 100 x 100 cells
    int scaleUsed;   // the largest reduction that still covers the cell
  };
  const Case cases[] = {{4000, 3000, 100, 75, 8}, {1000, 250, 100, 25, 2}, {90, 60, 100, 66, 1}};
  view->StoreType = vqtThumb;
  view->SetBounds(0, 0, 400, 150);  // all three cells in view
  const int n = int(std::size(cases));
  for (int i = 0; i < n; ++i) {
    TPictoraIO io(nullptr);
    TVQBitmap* b = io.Image();
    b->Allocate(cases[i].w, cases[i].h, vqRGB24);
    for (int y = 0; y < cases[i].h; ++y) {
      Byte* p = b->GetScanline(y);
      for (int x = 0; x < cases[i].w; ++x, p += 3) {
        const bool left = x < cases[i].w / 2;
        p[0] = left ? 30 : 200;
        p[1] = 30;
        p[2] = left ? 200 : 30;
      }
    }
    const std::string path = dir + "/j" + std::to_string(i) + ".jpg";
    io.SaveToFile(path);
    files.push_back(path);
    view->InsertImage(i);
    view->SetImageFileName(i, path);
  }
  PaintOnly();
  ASSERT_TRUE(PumpUntil([&] { return Stored(0) && Stored(1) && Stored(2); }));
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    const Case& c = cases[i];
    TVQMImageEntry* e = view->Entry(i);
    EXPECT_EQ(view->Store()->GetImageWidth(e->Image), c.tw);
    EXPECT_EQ(view->Store()->GetImageHeight(e->Image), c.th);
    EXPECT_EQ(e->Image->FullWidth, c.w);
    EXPECT_EQ(e->Image->FullHeight, c.h);
    EXPECT_EQ(view->GetMIO()->GetParams(i)->JpegScaleUsed, c.scaleUsed);
    TVQBitmap* thumb = view->GetImageBitmap(i);
    ASSERT_NE(thumb, nullptr);
    const TRGBPixel l = thumb->GetPixelRGB(c.tw / 4, c.th / 2), r = thumb->GetPixelRGB(3 * c.tw / 4, c.th / 2);
    EXPECT_GT(l.r, 170);
    EXPECT_LT(l.b, 60);
    EXPECT_GT(r.b, 170);
    EXPECT_LT(r.r, 60);
    view->ReleaseImageBitmap(thumb, false);
  }
}

TEST_F(MultiImageView, FreeingTheViewWhileItLoadsCancelsCleanly) {
  MakeDir();
  for (int round = 0; round < 3; ++round) {
    auto* v = new TPictoraMView(form);
    v->SetParent(form);
    v->SetBounds(0, 0, 400, 300);
    v->SetThumbWidth(40);
    v->SetThumbHeight(40);
    v->SetGridWidth(8);
    for (int i = 0; i < 24; ++i) {
      v->InsertImage(i);
      v->SetImageFileName(i, SavePicture("c" + std::to_string(round) + "_" + std::to_string(i) + ".png", 64, 64,
                                         clMaroon));
    }
    v->Invalidate();
    UpdateWindow(v->Handle());
    if (round > 0) {
      ASSERT_TRUE(WaitUntil([&] { return v->RunningLoaders() > 0; }));
    }
    delete v;  // loads still running or about to end
  }
  ProcessPendingMessages();
  SUCCEED();
}

TEST_F(MultiImageView, InsertingBeforeALoadingEntryStoresIntoTheSameImage) {
  MakeDir();
  view->SetBounds(0, 0, 700, 200);
  view->InsertImage(0);
  view->SetImageFileName(0, SavePicture("m.png", 33, 22, clNavy));
  PaintOnly();
  ASSERT_TRUE(WaitUntil([&] { return view->RunningLoaders() == 1; }));
  Add(1);  // appended, then moved in front
  view->InsertImage(0);
  ASSERT_TRUE(PumpUntil([&] { return Stored(1); }));
  EXPECT_EQ(view->Store()->GetImageWidth(view->Entry(1)->Image), 33);
  EXPECT_FALSE(Stored(0));
}

}  // namespace

namespace {

TEST_F(MultiImageView, SnapshotOfAGridWithCaptions) {
  view->SetBounds(0, 0, 560, 470);
  view->SetGridWidth(-1);
  view->SetBottomGap(2);
  view->TVQView::SetBackground(TColor(0x00E0E0E0));
  view->ThumbnailsBackground = clWhite;
  const char* names[] = {"sunset.jpg", "\xE9\xA3\x8E\xE6\x99\xAF.png",  // 风景
                         "a_very_long_holiday_photo_name_2026.jpg", "W",
                         "\xE6\x89\x93\xE5\xBC\x80\xE5\x9B\xBE\xE7\x89\x87\xE7\x9A\x84\xE5\xBE\x88\xE9\x95\xBF\xE7\x9A\x84\xE5\x90\x8D\xE5\xAD\x97.bmp",  // 打开图片的很长的名字
                         "tall.png", "wide.png", "x.gif", "scan.tif", "icon.ico"};
  for (int i = 0; i < 10; ++i) {
    view->InsertImage(i);
    TVQBitmap b;
    const int w = i % 3 == 0 ? 160 : i % 3 == 1 ? 60 : 120, h = i % 3 == 1 ? 140 : 80;
    b.Allocate(w, h, vqRGB24);
    for (int y = 0; y < h; ++y) {
      Byte* row = b.GetScanline(y);
      for (int x = 0; x < w; ++x) {
        row[3 * x] = Byte(255 * x / w);
        row[3 * x + 1] = Byte(255 * y / h);
        row[3 * x + 2] = Byte(40 * i);
      }
    }
    view->SetImageBitmap(i, &b);
    view->BottomCaption(i)->Caption = names[i];
    view->BottomCaption(i)->Background = clWhite;
    if (i % 4 == 1) view->TopCaption(i)->Caption = "#" + std::to_string(i);
    if (i % 5 == 2) view->InfoCaption(i)->Caption = std::to_string(w) + "x" + std::to_string(h);
  }
  view->SetSelectedImage(4);
  view->SetFocus();
  Paint();
  TBitmap* buffer = view->DrawingBuffer();
  TVQBitmap shot;
  shot.CopyFromTBitmap(buffer);
  TPictoraIO io(nullptr);
  io.SetAttachedBitmap(&shot);
  const std::string path = testing::TempDir() + "mview_grid_snapshot.png";
  io.SaveToFile(path);
  EXPECT_FALSE(io.Aborting) << path;
  // Every bottom caption ends on the cell's bottom line less the gap.
  for (int i = 0; i < 10; ++i) {
    if (i % 5 == 2) continue;  // the info strip covers the bottom
    TVQMImageEntry* e = view->Entry(i);
    const int x = e->X + 50, y = e->Y + 100 - 2 - 1;
    EXPECT_EQ(MvtPixel(buffer, e->X + 1, y), MvtRGB(clWhite)) << i;
    (void)x;
  }
}

}  // namespace

namespace {

// Pixels darker than mid-grey in a rectangle of a bitmap.
int MvtDarkPixels(TBitmap* b, const TRect& r) {
  int n = 0;
  for (int y = std::max(r.Top, 0); y < std::min(r.Bottom, b->Height()); ++y)
    for (int x = std::max(r.Left, 0); x < std::min(r.Right, b->Width()); ++x) {
      const TRGBPixel p = MvtPixel(b, x, y);
      n += p.r < 128 && p.g < 128 && p.b < 128;
    }
  return n;
}

TEST_F(MultiImageView, BottomCaptionsKeepTheirLowestRowUnderEveryCellStyle) {
  const char* caption = "a_b__c_";
  // The caption alone, in the view's font on white.
  TBitmap alone;
  alone.SetPixelFormat(pf24bit);
  alone.SetSize(100, 40);
  alone.Canvas()->Brush()->SetColor(clWhite);
  alone.Canvas()->FillRect(TRect{0, 0, 100, 40});
  alone.Canvas()->Font()->Assign(view->Font());
  alone.Canvas()->TextOut(2, 2, caption);
  const int expected = MvtDarkPixels(&alone, TRect{0, 0, 100, 40});
  ASSERT_GT(expected, 0);
  struct Case {
    TVQMStyle style;
    int bottomGap;
  };
  for (const Case& c : {Case{vqmsACD, 0}, Case{vqmsACD, 2}, Case{vqmsFlat, 0}}) {
    SCOPED_TRACE(std::to_string(int(c.style)) + " gap " + std::to_string(c.bottomGap));
    view->ClearImages();
    view->SetStyle(c.style);
    view->SetBottomGap(c.bottomGap);
    view->ThumbnailsBackground = clWhite;
    Add(1, 60, 40, clWhite);
    view->BottomCaption(0)->Caption = caption;
    view->BottomCaption(0)->Background = clWhite;
    Paint();
    TVQMImageEntry* e = view->Entry(0);
    // Every dark pixel of the caption is in the cell's lower part (inside
    // the bevel's black left line), none drawn over by the bevel.
    const TRect band{e->X + 1, e->Y + 100 - 30, e->X + 100 - 1, e->Y + 100};
    EXPECT_EQ(MvtDarkPixels(view->DrawingBuffer(), band), expected);
  }
  if (const char* dir = std::getenv("LUMIQA_SNAPSHOT_DIR")) {
    view->ClearImages();
    view->SetStyle(vqmsACD);
    view->SetBottomGap(0);
    view->ThumbnailsBackground = clBtnFace;
    const char* names[] = {"my_holiday_01.jpg", "scan__02.png", "a_b_c.bmp", "__init__.gif"};
    for (int i = 0; i < 4; ++i) {
      Add(1, 80 - 10 * i, 50 + 10 * i, TColor(0x00305090 + 0x202000 * i));
      view->BottomCaption(i)->Caption = names[i];
    }
    Paint();
    SaveBitmapForDebug(*view->DrawingBuffer(), std::string(dir) + "/mview_underscore_captions.png");
  }
}

TEST_F(MultiImageView, ABackgroundLoadOfTheSelectedEntryBroadcastsOnTheGuiThread) {
  MakeDir();
  view->InsertImage(0);
  view->SetImageFileName(0, SavePicture("sel.png", 70, 30, clOlive));
  // The handler owns its counts: the view outlives this body.
  auto calls = std::make_shared<int>(0), offThread = std::make_shared<int>(0);
  view->RegisterChangeCallback([calls, offThread](TObject*, bool destroying) {
    if (destroying) return;
    ++*calls;
    *offThread += !IsMainThread();
  });
  PaintOnly();
  ASSERT_TRUE(WaitUntil([&] { return view->RunningLoaders() == 1; }));
  *calls = 0;
  view->SetSelectedImage(0);
  ASSERT_TRUE(PumpUntil([&] { return view->RunningLoaders() == 0 && Stored(0); }));
  EXPECT_GT(*calls, 0);
  EXPECT_EQ(*offThread, 0);
  TVQBitmap* image = view->GetImage();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetWidth(), 70);
}

TEST_F(MultiImageView, ScrollBarsLeftOutAreHidden) {
  Add(12);
  view->SetGridWidth(2);  // six rows: the vertical bar shows
  const int full = view->Width();
  ASSERT_LT(view->ClientWidth(), full);
  view->SetScrollBars(ssHorizontal);
  EXPECT_EQ(view->ClientWidth(), full);
  view->SetScrollBars(ssBoth);
  EXPECT_LT(view->ClientWidth(), full);
  EXPECT_GT(view->VerticalBarFactor(), 0);
}

TEST_F(MultiImageView, DrawProgressCountsTheEntriesDrawn) {
  Add(4);
  ProcessPendingMessages();
  std::vector<std::pair<int, int>> seen;
  view->OnDrawProgress = [&](TObject*, int per, int idx) { seen.emplace_back(per, idx); };
  view->Invalidate();
  ProcessPendingMessages();
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0], std::make_pair(0, 0));
  EXPECT_EQ(seen[2], std::make_pair(50, 2));
  EXPECT_EQ(seen[4], std::make_pair(100, 0));
}

}  // namespace

#include "imaging/io/coders/giflzw.h"
#include "imaging/io/component/pictoraio_formats.h"
#include "imaging/io/component/pictoraio_hooks.h"
#include "imaging/io/component/vqmio.h"
#include "platform/rtl/files/Streams.h"

namespace {

int gMvtGifDecodes = 0;
TVQGifLzwDecompressProc gMvtGifDecode = nullptr;

void MvtCountingGifDecode(TStream* Stream, int Height, int Width, void* Data, bool Interlaced) {
  ++gMvtGifDecodes;
  gMvtGifDecode(Stream, Height, Width, Data, Interlaced);
}

// An animated GIF of `frames` 8 x 8 frames, frame k filled with palette
// entry k % 4, each shown for 20 ms.
void MvtWriteAnimatedGif(const std::string& path, int frames) {
  TMemoryStream s;
  auto bytes = [&](std::initializer_list<int> b) {
    for (int v : b) {
      const Byte c = Byte(v);
      s.WriteBuffer(&c, 1);
    }
  };
  s.WriteBuffer("GIF89a", 6);
  bytes({8, 0, 8, 0, 0xF1, 0, 0});  // 8 x 8, global table of 4 entries
  bytes({0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255});
  bytes({0x21, 0xFF, 11});
  s.WriteBuffer("NETSCAPE2.0", 11);
  bytes({3, 1, 0, 0, 0});
  std::vector<Byte> pixels(64);
  for (int k = 0; k < frames; ++k) {
    bytes({0x21, 0xF9, 4, 0, 2, 0, 0, 0});  // 20 ms
    bytes({0x2C, 0, 0, 0, 0, 8, 0, 8, 0, 0});
    std::fill(pixels.begin(), pixels.end(), Byte(k % 4));
    GifLzwEncode(&s, 8, 8, 2, pixels.data(), false);
  }
  bytes({0x3B});
  s.SaveToFile(path);
}

TEST_F(MultiImageView, ReachingTheLastFrameOfALongGifDecodesNothingAgain) {
  MakeDir();
  // Far more frames than the view keeps mapped (its image cache of 10);
  // frame k has colour k mod 4, so the last one colour 3.
  constexpr int kFrames = 64;
  static_assert(kFrames % 4 == 0);
  const std::string path = dir + "/long.gif";
  MvtWriteAnimatedGif(path, kFrames);
  files.push_back(path);
  gMvtGifDecode = DefGifLzwDecompress;
  DefGifLzwDecompress = MvtCountingGifDecode;
  gMvtGifDecodes = 0;
  view->GetMIO()->LoadFromFile(path);
  EXPECT_FALSE(view->GetMIO()->Aborting);
  ASSERT_EQ(view->GetImageCount(), kFrames);
  // Every frame is decoded once while the file loads.
  EXPECT_EQ(gMvtGifDecodes, kFrames);
  gMvtGifDecodes = 0;
  // Straight to the last frame, and playback through all of them.
  view->SetSelectedImage(kFrames - 1);
  TVQBitmap* last = view->GetImage();
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->GetPixelRGB(3, 3), (TRGBPixel{255, 0, 0}));  // entry 3: blue
  view->SetPlaying(true);
  for (int k = 0; k < kFrames - 1; ++k) {
    s.clock.Advance(20);
    ProcessPendingMessages();
  }
  EXPECT_EQ(view->FrameIndex(), 0);  // the last frame was shown, back to the start
  EXPECT_GE(view->FramesShown(), kFrames);
  view->SetPlaying(false);
  EXPECT_EQ(gMvtGifDecodes, 0);
  DefGifLzwDecompress = gMvtGifDecode;
  EXPECT_EQ(view->GetMIO()->ParamsCount(), kFrames);
  EXPECT_EQ(view->GetImageDelay(kFrames - 1), 20);
}

// Multi-frame files of every kind the multi-image component reads land in
// the view as one entry per frame; the first entry holds what a single-image
// load of the file gives.
TEST_F(MultiImageView, MultiFrameFilesLoadAsOneEntryPerFrame) {
  const struct {
    const char* file;
    int frames;
  } cases[] = {{"tiff/multi.tif", 3}, {"pcx/magick_3pages.dcx", 3}, {"gif/pillow_anim.gif", 4}, {"avi/ff_raw24.avi", 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = std::string(LUMIQA_TEST_DATA) + "/" + c.file;
    view->ClearImages();
    view->GetMIO()->LoadFromFile(path);
    ASSERT_FALSE(view->GetMIO()->Aborting);
    ASSERT_EQ(view->GetImageCount(), c.frames);
    EXPECT_EQ(view->GetMIO()->ParamsCount(), c.frames);
    TPictoraIO single(nullptr);
    single.LoadFromFile(path);
    ASSERT_FALSE(single.Aborting);
    view->SetSelectedImage(0);
    TVQBitmap* first = view->GetImage();
    ASSERT_NE(first, nullptr);
    TVQBitmap* expected = single.Image();
    ASSERT_EQ(first->GetWidth(), expected->GetWidth());
    ASSERT_EQ(first->GetHeight(), expected->GetHeight());
    for (int y = 0; y < first->GetHeight(); ++y)
      for (int x = 0; x < first->GetWidth(); ++x)
        ASSERT_EQ(first->GetPixelRGB(x, y), expected->GetPixelRGB(x, y)) << x << "," << y;
  }
}

TEST_F(MultiImageView, ClearingTakesTheMultiImageComponentsBlocksWithTheEntries) {
  TPictoraMIO* mio = view->GetMIO();
  std::vector<int> kinds;
  view->RegisterChangeCallback([&](TObject*, bool destroying) {
    if (!destroying) kinds.push_back(view->GetLastChangeKind());
  });
  mio->LoadFromFile(std::string(LUMIQA_TEST_DATA) + "/gif/pillow_anim.gif");
  ASSERT_FALSE(mio->Aborting);
  ASSERT_EQ(mio->ParamsCount(), 4);
  ASSERT_GT(mio->GetParams(0)->GifWinWidth, 0);
  kinds.clear();
  view->ClearImages();
  EXPECT_EQ(mio->ParamsCount(), 0);
  EXPECT_NE(std::find(kinds.begin(), kinds.end(), int(vqmcClear)), kinds.end());
  // Fewer pages than the frames before: one fresh block a page.
  mio->LoadFromFile(std::string(LUMIQA_TEST_DATA) + "/tiff/multi.tif");
  ASSERT_FALSE(mio->Aborting);
  ASSERT_EQ(view->GetImageCount(), 3);
  ASSERT_EQ(mio->ParamsCount(), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(mio->GetParams(i)->FileType, ioTIFF);
    EXPECT_EQ(mio->GetParams(i)->GifWinWidth, 0);
    EXPECT_EQ(mio->GetParams(i)->GifDelayTime, 0);
  }
}

TEST_F(MultiImageView, LoadsCopyTheirParametersIntoTheMultiImageComponent) {
  MakeDir();
  TPictoraMIO* mio = view->GetMIO();
  view->InsertImage(0);
  view->InsertImage(1);
  view->SetImageFileName(1, SavePicture("par.png", 37, 21, clPurple));
  ASSERT_TRUE(view->LoadImageFromFile(0, SavePicture("sync.bmp", 12, 34, clGray)));
  EXPECT_EQ(mio->GetParams(0)->FileType, ioBMP);
  EXPECT_EQ(mio->GetParams(0)->Width, 12);
  PaintOnly();
  ASSERT_TRUE(PumpUntil([&] { return Stored(1); }));
  EXPECT_EQ(mio->GetParams(1)->FileType, ioPNG);
  EXPECT_EQ(mio->GetParams(1)->Width, 37);
  EXPECT_EQ(mio->GetParams(1)->Height, 21);
}

}  // namespace

#include "imaging/core/processing/pictoraproc.h"

namespace {

TEST_F(MultiImageView, TheProcessingComponentWorksOnTheSelectedEntry) {
  Add(3, 30, 20, TColor(0x00204080));
  TPictoraProc* proc = view->GetProc();  // made with nothing selected
  view->SetSelectedImage(2);
  EXPECT_EQ(view->GetProc(), proc);  // made once
  // It follows the selection.
  view->SetSelectedImage(1);
  proc->ConvertToGray();
  view->DeselectImages();  // written back to the store
  TVQBitmap* edited = view->GetImageBitmap(1);
  TVQBitmap* untouched = view->GetImageBitmap(0);
  const TRGBPixel e = edited->GetPixelRGB(5, 5), u = untouched->GetPixelRGB(5, 5);
  EXPECT_TRUE(e.r == e.g && e.g == e.b);
  EXPECT_FALSE(u.r == u.g && u.g == u.b);
  view->ReleaseImageBitmap(edited, false);
  view->ReleaseImageBitmap(untouched, false);
}

TEST_F(MultiImageView, ScrollBarMessagesMoveByCellsAndPages) {
  Add(20);
  view->SetGridWidth(2);  // ten rows
  SendMessage(view->Handle(), WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(view->ScrollY(), 104);
  SendMessage(view->Handle(), WM_VSCROLL, SB_PAGEDOWN, 0);
  EXPECT_EQ(view->ScrollY(), 104 + view->ClientHeight());
  view->VerticalScrollParams()->LineStep = 10;
  SendMessage(view->Handle(), WM_VSCROLL, SB_LINEUP, 0);
  EXPECT_EQ(view->ScrollY(), 94 + view->ClientHeight());
  SendMessage(view->Handle(), WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(view->ScrollY(), 0);
}

TEST_F(MultiImageView, DraggingWithMultiSelectSelectsTheRange) {
  Add(6);
  view->SetScrollBars(ssNone);
  view->SetBounds(0, 0, 640, 300);
  view->SetEnableMultiSelect(true);
  auto at = [&](int i) { return view->ClientToScreen(TPoint{view->Entry(i)->X + 50, view->Entry(i)->Y + 50}); };
  const TPoint a = at(1), b = at(4);
  s.display.MouseDown(a.X, a.Y);
  s.display.MouseMove(b.X, b.Y);
  s.display.MouseUp(b.X, b.Y);
  ProcessPendingMessages();
  std::vector<int> got = view->MultiSelection();
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(view->GetSelectedImage(), 4);
}

TEST_F(MultiImageView, CellDecorationsRoundCornersAndCastShadows) {
  view->SetStyle(vqmsFlat);
  view->TVQView::SetBackground(clWhite);
  view->ThumbnailsBackground = clWhite;
  Add(1, 100, 100, clBlue);
  view->ThumbnailClipping = 4;  // corners of radius 25
  Paint();
  TBitmap* b = view->DrawingBuffer();
  EXPECT_EQ(MvtPixel(b, 4 + 1, 4 + 1), MvtRGB(clWhite));
  EXPECT_EQ(MvtPixel(b, 4 + 50, 4 + 50), MvtRGB(clBlue));
  view->ThumbnailClipping = 0;
  view->SoftShadow.Enabled = true;
  view->Update();
  Add(1, 60, 60, clBlue);
  view->EnlargeSmallImages = false;
  Paint();
  // Below and right of the picture the shadow darkens the white cell.
  TBitmap* c = view->DrawingBuffer();
  int dark = 0;
  for (int x = 108; x < 208; ++x)
    for (int y = 4; y < 104; ++y) {
      const TRGBPixel p = MvtPixel(c, x, y);
      dark += p.r == p.g && p.g == p.b && p.r < 200;
    }
  EXPECT_GT(dark, 20);
}

TEST_F(MultiImageView, AWrongImageHandlerDrawsThePlaceholder) {
  int seenIndex = -99;
  view->OnWrongImage = [&](TObject*, TVQBitmap* out, int idx, bool& handled) {
    seenIndex = idx;
    EXPECT_EQ(out->GetWidth(), 100);
    out->Fill(double(clLime));
    handled = true;
  };
  view->ThreadPoolSize = 0;
  view->InsertImage(0);
  view->SetImageFileName(0, "/nonexistent/missing.png");
  Paint();
  EXPECT_EQ(seenIndex, 0);
  TVQBitmap* b = view->GetImageBitmap(0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetPixelRGB(50, 50), MvtRGB(clLime));
  view->ReleaseImageBitmap(b, false);
}

// A GIF of frames frames, each a whole side x side picture in one colour: a
// few kilobytes that the view's store holds as 192 KB a frame (at 256).
std::vector<Byte> MvtManyBigFramesGif(int frames, int side = 256) {
  TVQBitmap one;
  MvtSolid(one, side, side, clNavy);
  TMemoryStream single;
  TIOParamsVals p(nullptr);
  TVQProgressRec progress;
  SaveGifImage(single, &one, p, progress);
  const Byte* b = static_cast<const Byte*>(single.Memory());
  const std::size_t size = std::size_t(single.Size());
  // Header and global table, then the frame's blocks up to the trailer.
  std::size_t head = 13;
  if (b[10] & 0x80) head += 3u << ((b[10] & 7) + 1);
  std::vector<Byte> gif(b, b + head);
  for (int i = 0; i < frames; ++i) gif.insert(gif.end(), b + head, b + size - 1);
  gif.push_back(0x3B);
  return gif;
}

TEST_F(MultiImageView, AFileOfManyBigFramesStopsAtTheBudgetOfTemporaryBytes) {
  constexpr int kFrames = 40;
  const std::vector<Byte> gif = MvtManyBigFramesGif(kFrames);
  ASSERT_LT(gif.size(), 64u * 1024);
  TVQResourceBudget budget = VQResourceBudget();
  budget.MaxTempBytes = VQTempBytesInUse() + (std::uint64_t(1) << 20);
  TVQBudgetScope scope(budget);
  TPictoraMIO* mio = view->GetMIO();
  TVQMemStream s(gif.data(), std::int64_t(gif.size()));
  mio->LoadGif(&s);
  // The load ends with the abort flag and the frames stored before the
  // bound; the store's file never grew past it.
  EXPECT_TRUE(mio->Aborting);
  EXPECT_GE(view->GetImageCount(), 1);
  EXPECT_LT(view->GetImageCount(), 6);
  EXPECT_EQ(mio->ParamsCount(), view->GetImageCount());
  EXPECT_LE(std::uint64_t(view->Store()->FileBuffer().FileSize()), std::uint64_t(1) << 20);
  EXPECT_LE(VQTempBytesInUse(), budget.MaxTempBytes);
  TVQBitmap* first = view->GetImageBitmap(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetPixelRGB(100, 100), MvtRGB(clNavy));
  view->ReleaseImageBitmap(first, false);
  // Without the bound the same file loads whole.
  view->ClearImages();
  TVQResourceBudget roomy = budget;
  roomy.MaxTempBytes = std::uint64_t(1) << 40;
  TVQBudgetScope wide(roomy);
  TVQMemStream again(gif.data(), std::int64_t(gif.size()));
  mio->LoadGif(&again);
  EXPECT_FALSE(mio->Aborting);
  EXPECT_EQ(view->GetImageCount(), kFrames);
}

// A load counts what the view keeps of each frame: a store of thumbnails
// keeps them reduced, so an animation whose whole frames are many times the
// pixels a load may keep loads whole there, and stops where a store of
// whole frames is full.
TEST_F(MultiImageView, AThumbnailStoreCountsItsThumbnailsAgainstTheLoadsPixels) {
  constexpr int kFrames = 24;
  const std::vector<Byte> gif = MvtManyBigFramesGif(kFrames);
  TVQResourceBudget budget = VQResourceBudget();
  budget.MaxLoadPixels = kFrames * VQLoadFramePixels(view->ThumbWidth(), view->ThumbHeight());
  TVQBudgetScope scope(budget);
  const int whole = int(budget.MaxLoadPixels / VQLoadFramePixels(256, 256));
  ASSERT_LT(whole, kFrames);
  for (auto [store, entries, aborted] : {std::tuple{vqtNormal, whole, true}, std::tuple{vqtThumb, kFrames, false}}) {
    SCOPED_TRACE(int(store));
    view->ClearImages();
    view->StoreType = store;
    TVQMemStream s(gif.data(), std::int64_t(gif.size()));
    TPictoraMIO* mio = view->GetMIO();
    mio->LoadGif(&s);
    EXPECT_EQ(mio->Aborting, aborted);
    EXPECT_EQ(view->GetImageCount(), entries);
  }
}

// A video of frames grey side x side frames, 24 bits, uncompressed.
std::vector<Byte> MvtGreyVideo(int frames, int side) {
  avibuild::Stream v;
  v.Format = avibuild::InfoHeader(side, side, 24, 0);
  v.Frames.assign(std::size_t(frames), avibuild::Bytes(std::size_t(side) * std::size_t(side) * 3, 0x80));
  return avibuild::Build({v});
}

// The same 160 x 160 frames as a GIF animation, TIFF pages, DCX pages, icon
// entries or video frames, and two-colour TIFF and DCX pages of 480 x 480:
// each kind of file is counted at the size the view stores its pictures, so
// a store of thumbnails takes as many pages of one as of another (a
// two-colour page is kept reduced, in colour), to the last one the budget
// holds and not one more, and a store of whole pictures stops them all at
// the page their whole size gives (a two-colour page an eighth of its
// pixels).
TEST_F(MultiImageView, EveryMultiPageFileCountsItsPagesAsTheViewStoresThem) {
  constexpr int kFrames = 12, kSide = 160;
  TVQBitmap frame;
  MvtSolid(frame, kSide, kSide, clNavy);
  const auto bytesOf = [](TMemoryStream& s) {
    const Byte* b = static_cast<const Byte*>(s.Memory());
    return std::vector<Byte>(b, b + s.Size());
  };
  const auto tiff = [&](int frames) {
    TMemoryStream s;
    TIOParamsVals p(nullptr);
    TVQProgressRec progress;
    for (int i = 0; i < frames; ++i) {
      p.TiffImageIndex = i;
      s.Seek(0, soBeginning);
      EXPECT_EQ(SaveTiffImage(s, i > 0, &frame, progress, p), i + 1);
    }
    return bytesOf(s);
  };
  const auto dcx = [&](int frames) {
    TMemoryStream s;
    TIOParamsVals p(nullptr);
    TVQProgressRec progress;
    for (int i = 0; i < frames; ++i) {
      p.DcxImageIndex = i;
      SaveDcxPage(s, &frame, p, progress);
    }
    return bytesOf(s);
  };
  // Two-colour pages large enough that an eighth of their pixels passes
  // what a thumbnail counts.
  constexpr int kBilevelSide = 480;
  // Without a stream load the file is read by name.
  const struct {
    const char* name;
    std::function<std::vector<Byte>(int frames)> make;
    void (TPictoraMIO::*load)(TStream*);
    int side = kSide;
    bool bilevel = false;
  } kinds[] = {
      {"GIF", [](int n) { return MvtManyBigFramesGif(n, kSide); }, &TPictoraMIO::LoadGif},
      {"TIFF", tiff, &TPictoraMIO::LoadTiff},
      {"DCX", dcx, &TPictoraMIO::LoadDcx},
      {"icon", [](int n) { return hostile::IcoRepeated(hostile::IcoDib32(kSide), kSide, n); }, &TPictoraMIO::LoadIcon},
      {"video", [](int n) { return MvtGreyVideo(n, kSide); }, nullptr},
      {"two-colour TIFF", [](int n) { return hostile::TiffPagesSharingOneStrip(n, kBilevelSide, kBilevelSide, 1); },
       &TPictoraMIO::LoadTiff, kBilevelSide, true},
      {"two-colour DCX", [](int n) { return hostile::DcxRepeated(hostile::PcxWhite(kBilevelSide, kBilevelSide), n); },
       &TPictoraMIO::LoadDcx, kBilevelSide, true},
  };
  TVQResourceBudget budget = VQResourceBudget();
  budget.MaxLoadPixels = kFrames * VQLoadFramePixels(view->ThumbWidth(), view->ThumbHeight());
  TVQBudgetScope scope(budget);
  TPictoraMIO* mio = view->GetMIO();
  for (const auto& kind : kinds) {
    const int whole = int(budget.MaxLoadPixels / VQLoadFramePixels(kind.side, kind.side, kind.bilevel));
    ASSERT_LT(whole, kFrames);
    ASSERT_GT(whole, 1);
    const struct {
      TVQStoreType store;
      int frames, entries;
      bool aborted;
    } cases[] = {{vqtThumb, kFrames, kFrames, false},
                 {vqtThumb, kFrames + 1, kFrames, true},
                 {vqtNormal, kFrames, whole, true},
                 {vqtNormal, whole, whole, false}};
    std::map<int, std::vector<Byte>> files;
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << kind.name << ", " << c.frames << " frames, store " << int(c.store));
      if (!files.count(c.frames)) files[c.frames] = kind.make(c.frames);
      const std::vector<Byte>& file = files[c.frames];
      view->ClearImages();
      view->StoreType = c.store;
      if (kind.load) {
        TVQMemStream s(file.data(), std::int64_t(file.size()));
        (mio->*kind.load)(&s);
      } else {
        avibuild::TempFile f(file);
        mio->LoadAvi(f.Path());
      }
      EXPECT_EQ(mio->Aborting, c.aborted);
      EXPECT_EQ(view->GetImageCount(), c.entries);
    }
  }
}

// A TIFF of 20 two-colour pages of 10000 x 10000 sharing one PackBits
// strip: under 2 MB, and 20 small pictures in a store of thumbnails, but
// every page decodes whole. The load stops at the page that would take the pixels it
// decodes past the budget's MaxDecodePixels, keeping the pages before,
// without decoding it or any after it; a file of ordinary pages fills the
// view whole. (The bound here holds a page and a half, so the test decodes
// little; by default it holds six.)
TEST_F(MultiImageView, AThumbnailStoreStopsAFileOfLargePagesWhereItsDecodingPassesTheBound) {
  TVQResourceBudget budget = VQResourceBudget();
  budget.MaxDecodePixels = 150'000'000;
  TVQBudgetScope scope(budget);
  const std::uint64_t bound = budget.MaxDecodePixels;
  const struct {
    const char* name;
    int pages;
    std::uint32_t side;
    int entries;
    bool aborted;
  } cases[] = {{"20 pages of 10000 x 10000", 20, 10000, int(bound / 100'000'000), true},
               {"300 pages of 200 x 200", 300, 200, 300, false}};
  ASSERT_GT(cases[0].entries, 0);
  ASSERT_LT(cases[0].entries, cases[0].pages);
  view->StoreType = vqtThumb;
  TPictoraMIO* mio = view->GetMIO();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Byte> tiff = hostile::TiffPagesSharingOneStrip(c.pages, c.side, c.side, 1);
    ASSERT_LT(tiff.size(), std::size_t(2) << 20);
    view->ClearImages();
    // An entry is made for every page read, the refused one too.
    int inserted = 0;
    const TVQCallbackHandle counting = view->RegisterChangeCallback([&](TObject*, bool) {
      if (view->GetLastChangeKind() == vqmcInsert) ++inserted;
    });
    TVQMemStream s(tiff.data(), std::int64_t(tiff.size()));
    mio->LoadTiff(&s);
    view->UnregisterChangeCallback(counting);
    EXPECT_EQ(mio->Aborting, c.aborted);
    ASSERT_EQ(view->GetImageCount(), c.entries);
    EXPECT_EQ(inserted, c.entries + (c.aborted ? 1 : 0));
    const std::uint64_t page = std::uint64_t(c.side) * c.side;
    EXPECT_EQ(mio->DecodedPixels(), std::uint64_t(c.entries) * page);
    EXPECT_LE(mio->DecodedPixels(), bound);
    for (int i = 0; i < c.entries; ++i) {
      TVQMImageEntry* e = view->Entry(i);
      ASSERT_NE(e->Image, nullptr);
      EXPECT_LE(view->Store()->GetImageWidth(e->Image), view->ThumbWidth());
      EXPECT_EQ(e->Image->FullWidth, int(c.side));
    }
  }
}

// A video load makes room in the store for all its frames at once: room
// for thumbnails in a store of thumbnails, so a video whose whole frames
// would pass the budget of temporary bytes loads whole there.
TEST_F(MultiImageView, AThumbnailStoreMakesRoomForThumbnailsOfAVideo) {
  constexpr int kFrames = 12, kSide = 160;
  const avibuild::TempFile video(MvtGreyVideo(kFrames, kSide));
  view->StoreType = vqtThumb;
  TVQResourceBudget budget = VQResourceBudget();
  // Room for the thumbnails twice over, not for the whole frames.
  const std::uint64_t thumbs = std::uint64_t(kFrames) * std::uint64_t(view->ThumbWidth() * 3) * view->ThumbHeight();
  const std::uint64_t frames = std::uint64_t(kFrames) * kSide * kSide * 3;
  ASSERT_LT(2 * thumbs, frames);
  budget.MaxTempBytes = VQTempBytesInUse() + 2 * thumbs;
  TVQBudgetScope scope(budget);
  TPictoraMIO* mio = view->GetMIO();
  mio->LoadAvi(video.Path());
  EXPECT_FALSE(mio->Aborting);
  EXPECT_EQ(view->GetImageCount(), kFrames);
  EXPECT_LE(std::uint64_t(view->Store()->FileBuffer().FileSize()), 2 * thumbs);
}

}  // namespace

namespace {

// Every entry where the grid puts its index.
void MvtExpectGrid(TPictoraMView* view) {
  const int columns = view->Columns();
  ASSERT_GT(columns, 0);
  int wrong = 0;
  for (int i = 0; i < view->GetImageCount(); ++i)
    wrong += view->GetImageRow(i) != i / columns || view->GetImageColumn(i) != i % columns;
  EXPECT_EQ(wrong, 0);
}

// A view filled entry by entry, each shown as it comes (no paint lock),
// places each entry once: appending costs the same however many there are.
// Insertions and deletions between still leave every entry in its cell.
TEST_F(MultiImageView, EntriesAppendedOneByOneArePlacedOnce) {
  constexpr int kEntries = 2000;
  view->SetGridWidth(-1);  // as many columns as the width takes
  const std::int64_t before = view->LayoutWork();
  TVQBitmap one;
  MvtSolid(one, 4, 3, clRed);
  for (int i = 0; i < kEntries; ++i) {
    view->InsertImage(i);
    view->SetImageBitmap(i, &one);
  }
  ASSERT_EQ(view->GetImageCount(), kEntries);
  // A layout of all entries for each would place two million.
  EXPECT_LT(view->LayoutWork() - before, 3 * kEntries);
  MvtExpectGrid(view);
  EXPECT_EQ(view->LayoutHeight(), (kEntries + view->Columns() - 1) / view->Columns() * (100 + 4) + 4);
  view->InsertImage(7);
  view->DeleteImage(1000);
  view->InsertImage(kEntries);
  MvtExpectGrid(view);
  // A new cell size lays every entry out again.
  view->SetThumbWidth(60);
  MvtExpectGrid(view);
  view->DeleteImage(0);
  MvtExpectGrid(view);
}

// A FIFO nobody writes to among the files (a name the user typed, a
// folder of mixed things): its entry shows the question mark like any file
// that cannot be read, the others load, and the form closes at once.
TEST_F(MultiImageView, AFifoAmongTheFilesLeavesTheOthersToLoadAndTheFormClosesAtOnce) {
  MakeDir();
  const struct {
    const char* name;
    int pool;  // 0: each entry loaded at once while painting
    std::vector<int> fifos;
  } cases[] = {{"one FIFO among 31", 5, {12}}, {"five FIFOs first", 5, {0, 1, 2, 3, 4}}, {"loaded at once", 0, {3}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TForm* f = NewForm(40, 40, 760, 600);
    auto* v = new TPictoraMView(f);
    v->SetParent(f);
    v->SetBounds(0, 0, 700, 500);
    v->SetThumbWidth(40);
    v->SetThumbHeight(40);
    v->SetGridWidth(8);
    v->ThreadPoolSize = c.pool;
    f->Show();
    std::vector<std::string> fifos, paths;
    for (int i = 0; i < 31; ++i) {
      const std::string name = std::string(c.name).substr(0, 4) + std::to_string(i) + ".png";
      std::string path;
      if (std::find(c.fifos.begin(), c.fifos.end(), i) != c.fifos.end()) {
        path = dir + "/" + name;
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        files.push_back(path);
        fifos.push_back(path);
      } else {
        path = SavePicture(name, 20 + i, 10, clTeal);
      }
      v->InsertImage(i);
      v->SetImageFileName(i, path);
      paths.push_back(path);
    }
    testsupport::TFifoWatch watch(fifos, std::string("the view's loads with ") + c.name);
    v->Invalidate();
    UpdateWindow(v->Handle());
    EXPECT_TRUE(PumpUntil([&] {
      for (int i = 0; i < 31; ++i)
        if (!v->Entry(i) || !v->Entry(i)->Image) return false;
      return true;
    }));
    for (int i = 0; i < 31; ++i) {
      const bool fifo = std::find(c.fifos.begin(), c.fifos.end(), i) != c.fifos.end();
      TVQMImageEntry* e = v->Entry(i);
      // The placeholder has the cell's size; a picture its own. The entry's
      // block names the file it read, and nothing for a FIFO.
      if (e && e->Image) EXPECT_EQ(e->Image->FullWidth, fifo ? 40 : 20 + i) << i;
      if (TIOParamsVals* p = v->GetMIO()->GetParams(i)) EXPECT_EQ(p->FileName, fifo ? "" : paths[std::size_t(i)]) << i;
    }
    delete f;  // waits for the loaders, which must not be stuck in open()
    watch.Stop();
    EXPECT_FALSE(watch.Unblocked());
  }
}

// A handler that pumps messages lets a close free the form while a
// multi-frame file loads into its view: the load ends with Aborting, with
// the view's own component (freed once its load returns) as with one of
// the caller's.
TEST_F(MultiImageView, AFormClosedFromAMultiFrameLoadsProgressEndsTheLoad) {
  const char* files[] = {"gif/pillow_anim.gif", "tiff/multi.tif", "pcx/magick_3pages.dcx", "avi/ff_raw24.avi"};
  for (const char* file : files)
    for (bool own : {true, false})
      for (int at : {1, 2}) {
        SCOPED_TRACE(std::string(file) + (own ? " own component" : " caller's component") + " at report " +
                     std::to_string(at));
        const int forms = Screen->FormCount();
        TForm* f = NewForm(40, 40, 400, 300);
        auto* v = new TPictoraMView(f);
        v->SetParent(f);
        v->SetBounds(0, 0, 400, 300);
        f->Show();
        TPictoraMIO callers(nullptr);
        TPictoraMIO* mio = own ? v->GetMIO() : &callers;
        if (!own) callers.SetAttachedMView(v);
        int reports = 0, finished = 0;
        bool aborted = false;
        mio->OnProgress = [&](TObject*, int) {
          if (++reports != at) return;
          f->Release();
          ProcessPendingMessages();
        };
        mio->OnFinishWork = [&](TObject* sender) {
          ++finished;
          aborted = static_cast<TPictoraMIO*>(sender)->Aborting;
        };
        mio->LoadFromFile(std::string(LUMIQA_TEST_DATA) + "/" + file);
        EXPECT_EQ(finished, 1);
        EXPECT_TRUE(aborted);
        EXPECT_EQ(Screen->FormCount(), forms);
        if (!own) {
          EXPECT_TRUE(callers.Aborting);
          EXPECT_EQ(callers.AttachedMView(), nullptr);
        }
      }
}

// The view's own loads refuse a FIFO, a folder or a device at once.
TEST_F(MultiImageView, LoadingAnEntryFromWhatIsNotARegularFileFailsAtOnce) {
  MakeDir();
  const std::string fifo = dir + "/fifo.png", folder = dir + "/folder.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  files.push_back(fifo);
  for (const std::string& path : {fifo, folder, std::string("/dev/zero"), std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    view->ClearImages();
    view->InsertImage(0);
    testsupport::TFifoWatch watch({path}, "the view's LoadImageFromFile on " + path);
    EXPECT_FALSE(view->LoadImageFromFile(0, path));
    watch.Stop();
    EXPECT_FALSE(watch.Unblocked());
    ASSERT_TRUE(Stored(0));
    EXPECT_EQ(view->Entry(0)->Image->FullWidth, 100);  // the placeholder
  }
  RemoveDir(folder);
}

}  // namespace
