// The image view headless: its defaults, zoom and scroll arithmetic, the
// pixels of its back buffer at zooms below, at and above 1 against the
// scaled drawing and its own coordinate mapping, the change callbacks and
// their order, the blit it picks, the mouse, the wheel and the keys.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/base/vqzdefs.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/io/acquire/vqds.h"
#include "imaging/io/component/pictoraio.h"
#include "imaging/io/component/pictoraio_filters.h"
#include "imaging/io/component/pictoraio_formats.h"
#include "imaging/io/formats/bmpfilt.h"
#include "imaging/io/formats/pngfilt.h"
#include "imaging/view/pictoraview.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/DebugImage.h"
#include "platform/rtl/files/FileUtils.h"
#include "platform/rtl/files/Streams.h"
#include "platform/ui/forms/Screen.h"
#include "platform/ui/system/UiMessages.h"
#include "tests/platform/ui/FormTestFixture.h"
#include "tests/support/PngPaletteFile.h"

namespace {

// A picture whose every pixel tells where it came from.
void PvtPattern(TVQBitmap* b, int w, int h) {
  // Each pixel is three bytes: byte 0 is x * 7 + y * 13 cut to a byte, byte 1 is y and byte 2 is
  // x. For example, pixel (9, 5) is 128, 5, 9. Byte 2 is the one GetPixelRGB reports as red, which
  // is why a loaded file's pixel (9, 5) reads red 9. Past 256 columns or rows the bytes wrap, so
  // checks on large images compare against the image itself rather than recomputing the pattern.
  b->Allocate(w, h, vqRGB24);
  for (int y = 0; y < h; ++y) {
    Byte* row = b->GetScanline(y);
    for (int x = 0; x < w; ++x) {
      row[3 * x] = Byte(x * 7 + y * 13);
      row[3 * x + 1] = Byte(y);
      row[3 * x + 2] = Byte(x);
    }
  }
}

// Each test gets a 700 x 560 form with a borderless 400 x 300 view at its client origin. Tests
// that switch the bars off get a drawing area of exactly 400 x 300, and many of the expected
// numbers below rest on that size.
class PictoraView : public FormsTest {
 protected:
  TForm* form = nullptr;
  TPictoraView* view = nullptr;
  // Copy of the process-wide screen description, taken before any test edits it and put back
  // afterwards.
  TVQScreenInfo savedScreen;

  // The library is started before the view is built. Showing the form and pumping messages gives
  // the view a window and a first paint before the test body runs.
  void SetUp() override {
    StartImagingLibrary();
    savedScreen = VQViewScreen();
    form = NewForm(50, 50, 700, 560);
    view = new TPictoraView(form);
    view->SetParent(form);
    view->SetBorderStyle(bsNone);
    view->SetBounds(0, 0, 400, 300);
    form->Show();
    ProcessPendingMessages();
  }
  // Restores the screen depth and remote flag that the blit test overwrites, so later tests paint
  // along the normal path.
  void TearDown() override {
    VQViewScreen() = savedScreen;
    EndImagingLibrary();
  }
  // Fills the view's own image in place, then calls Update so the view takes the new size. Without
  // Update, ImageWidth keeps the old value, as the asynchronous load shows.
  void Load(int w, int h) {
    PvtPattern(view->GetImage(), w, h);
    view->Update();
  }
  // Repaint after the pump makes the back buffer hold the current composition before a test reads
  // its bytes.
  void Pump() {
    ProcessPendingMessages();
    view->Repaint();
  }
  // The simulated display takes screen coordinates, so client points are converted before any
  // click, drag or wheel.
  TPoint At(int x, int y) { return view->ClientToScreen(TPoint{x, y}); }
};

// Built on the form but never given a parent, so its sizes are the constructor's own.
TEST_F(PictoraView, NewViewHasItsDefaults) {
  auto* fresh = new TPictoraView(form);
  EXPECT_EQ(fresh->Width(), 105);
  EXPECT_EQ(fresh->Height(), 105);
  EXPECT_EQ(fresh->Zoom(), 100);
  EXPECT_EQ(fresh->ScrollBars(), ssBoth);
  EXPECT_EQ(fresh->ViewCursor(), 1785);
  EXPECT_EQ(fresh->Cursor(), 1785);
  EXPECT_EQ(fresh->DpiX(), 300);
  EXPECT_EQ(fresh->DpiY(), 300);
  EXPECT_EQ(fresh->SelectionOptions(), 71u);
  EXPECT_EQ(fresh->Background(), clBtnFace);
  EXPECT_EQ(fresh->BorderStyle(), bsSingle);
  EXPECT_TRUE(fresh->LegacyBitmap());
  // Without a parent it draws into 50 x 50 and cannot paint.
  EXPECT_FALSE(fresh->CanPaint());
  EXPECT_EQ(fresh->GetDrawingWidth(), 50);
  EXPECT_EQ(fresh->GetDrawingHeight(), 50);
  EXPECT_EQ(fresh->LayerCount(), 1);
  EXPECT_TRUE(fresh->GetLayer(0)->Locked);
  EXPECT_FALSE(fresh->GetLayer(0)->VisibleFrame);
}

// Each of the three values leaves the zoom at 100 and fires no view change. The first real change,
// to 50, fires at least once.
TEST_F(PictoraView, ZoomOfZeroNegativeOrTheSameChangesNothing) {
  Load(200, 100);
  int events = 0;
  view->OnViewChange = [&](TObject*, int) { ++events; };
  for (double z : {0.0, -5.0, 100.0}) view->SetZoom(z);
  EXPECT_EQ(view->Zoom(), 100);
  EXPECT_EQ(events, 0);
  view->SetZoom(50);
  EXPECT_EQ(view->Zoom(), 50);
  EXPECT_GE(events, 1);
}

// A 1 x 1 image stays at 100 rather than being enlarged. For 4000 x 3000 in 400 x 300, both 400 /
// 4000 and 300 / 3000 give 10, and at that zoom nothing is left to scroll.
TEST_F(PictoraView, AutoFitGivesTheFitZoom) {
  view->ScrollBars();
  view->AutoFit = true;
  Load(1, 1);
  EXPECT_EQ(view->Zoom(), 100);
  Load(4000, 3000);
  EXPECT_DOUBLE_EQ(view->Zoom(), 10);
  EXPECT_DOUBLE_EQ(view->GetFitZoom(), 10);
  EXPECT_FALSE(view->IsScrollable());
}

TEST_F(PictoraView, MaximumScrollTakesTheHalfPixelOnlyBeyondTenPixels) {
  view->SetScrollBars(ssNone);
  view->SetZoom(300);
  // 3 x 135 = 405: five zoomed pixels wider than the 400 pixels shown.
  Load(135, 90);
  // Starting at -1 shows whether GetMaxScroll wrote both outputs.
  int mx = -1, my = -1;
  view->GetMaxScroll(mx, my);
  EXPECT_EQ(mx, 5);
  EXPECT_EQ(my, 0);
  // 3 x 137 = 411 is more than ten wider: trunc(137.5 x 3) - 400.
  Load(137, 90);
  view->GetMaxScroll(mx, my);
  EXPECT_EQ(mx, 12);
}

// With KeepScrollBars set, the bars stay even for a 20 x 20 image, so the drawing area is smaller
// than the control. The assert checks that before sizes are derived from it.
TEST_F(PictoraView, KeptBarsNeverHideTheImagesLastPixels) {
  view->KeepScrollBars = true;
  view->SetScrollBars(ssBoth);
  Load(20, 20);
  ASSERT_TRUE(view->GetDrawingWidth() < 400 && view->GetDrawingHeight() < 300);
  // Larger than the area inside the bars, smaller than the control.
  Load(view->GetDrawingWidth() + 6, view->GetDrawingHeight() + 6);
  int mx = 0, my = 0;
  view->GetMaxScroll(mx, my);
  EXPECT_EQ(mx, 6);
  EXPECT_EQ(my, 6);
  // After scrolling to the end, the rightmost drawn column must be the image's last column, not
  // one short of it.
  view->ScrollHorizontally(scEnd);
  EXPECT_EQ(view->ScreenToBitmapX(view->GetDrawingWidth() - 1), view->ImageWidth() - 1);
}

// 395 x 295 would not fit beside the bars but fits the whole 400 x 300 control. The bars go, the
// drawing area is the full control and nothing scrolls.
TEST_F(PictoraView, AnImageThatFitsOnceTheBarsGoHasNoScroll) {
  view->SetScrollBars(ssBoth);
  Load(395, 295);
  int mx = -1, my = -1;
  view->GetMaxScroll(mx, my);
  EXPECT_EQ(mx, 0);
  EXPECT_EQ(my, 0);
  EXPECT_EQ(view->GetDrawingWidth(), 400);
  EXPECT_EQ(view->GetDrawingHeight(), 300);
}

// At 400 a line step is one image pixel, or four screen pixels. At 50 an image pixel is half a
// screen pixel, so the step becomes 1.
TEST_F(PictoraView, LineScrollIsOneImagePixelAtLeastOneScreenPixel) {
  Load(1000, 1000);
  view->SetZoom(400);
  view->SetScrollXY(0, 0);
  view->ScrollVertically(scLineForward);
  EXPECT_EQ(view->ScrollY(), 4);
  view->SetZoom(50);
  view->SetScrollXY(0, 0);
  view->ScrollVertically(scLineForward);
  EXPECT_EQ(view->ScrollY(), 1);
  // scEnd and an out-of-range scPosition both stop at the maximum scroll. scStart returns to 0.
  view->ScrollVertically(scEnd);
  int mx = 0, my = 0;
  view->GetMaxScroll(mx, my);
  EXPECT_EQ(view->ScrollY(), my);
  view->ScrollHorizontally(scPosition, 1000000);
  EXPECT_EQ(view->ScrollX(), mx);
  view->ScrollHorizontally(scStart);
  EXPECT_EQ(view->ScrollX(), 0);
}

// In a 500-pixel-wide area at 100, with scroll 500, screen column 250 shows image column 750. At
// 200, keeping 750 under column 250 needs scroll 750 * 2 - 250 = 1250. That is beyond the 500
// maximum of the old zoom.
TEST_F(PictoraView, ZoomKeepsTheMiddleOfTheDrawingArea) {
  view->SetScrollBars(ssNone);
  view->SetBounds(0, 0, 500, 300);
  Load(1000, 600);
  view->SetScrollX(500);
  ASSERT_EQ(view->ScrollX(), 500);
  const int before = view->ScreenToBitmapX(250);
  EXPECT_EQ(before, 750);
  // Zooming in must not clamp to the range of the old zoom.
  view->SetZoom(200);
  EXPECT_EQ(view->ScrollX(), 1250);
  EXPECT_EQ(view->ScreenToBitmapX(250), 750);
  // Back at 100 the scroll returns to 500 and the same column stays in the middle.
  view->SetZoom(100);
  EXPECT_EQ(view->ScreenToBitmapX(250), 750);
}

// Fixed pairs of click steps. Zooming out from 2 stays at 2, and zooming out from 1 also gives 2.
TEST_F(PictoraView, ZoomStepsOfClicks) {
  struct {
    double from, in, out;
  } cases[] = {{100, 200, 75}, {200, 300, 100}, {150, 250, 100}, {33, 50, 25}, {2, 5, 2},
               {1, 2, 2},      {75, 100, 50},   {10, 25, 5},     {450, 550, 350}};
  for (auto& c : cases) {
    EXPECT_EQ(TPictoraView::ZoomInStep(c.from), c.in) << c.from;
    EXPECT_EQ(TPictoraView::ZoomOutStep(c.from), c.out) << c.from;
  }
}

// What the view drew at each window pixel is the image pixel it maps the
// pixel to, and the same as the scaled drawing gives for its source
// rectangle.
TEST_F(PictoraView, BackBufferAgreesWithTheMappingAndTheScaledDrawing) {
  view->SetScrollBars(ssNone);
  // One zoom below 1, one at 1 and one above, each with a fresh image and an off-origin scroll.
  for (double zoom : {33.0, 100.0, 250.0}) {
    Load(700, 500);
    view->SetZoom(zoom);
    view->SetScrollXY(37, 21);
    Pump();
    TBitmap* buffer = view->BackBuffer();
    // With the bars off, the back buffer spans the whole 400-pixel control, including the
    // background around a smaller drawing.
    ASSERT_EQ(buffer->Width(), 400);
    TVQBitmap* image = view->GetImage();
    int checked = 0;
    // Every fifth column and seventh row of the drawn part is sampled. At 33 the drawn area is
    // about 231 x 165, which still gives over a thousand samples, hence the lower bound checked
    // after the loops.
    for (int y = view->OffsetY(); y < view->OffsetY() + view->DrawnHeight(); y += 7)
      for (int x = view->OffsetX(); x < view->OffsetX() + view->DrawnWidth(); x += 5) {
        const int c = view->ScreenToBitmapX(x), r = view->ScreenToBitmapY(y);
        ASSERT_GE(c, 0);
        ASSERT_LT(c, 700);
        // Both sides are read as three bytes per pixel. The image is vqRGB24, and the back buffer
        // is indexed the same way.
        const Byte* got = static_cast<const Byte*>(buffer->ScanLine(y)) + 3 * x;
        const Byte* want = image->GetScanline(r) + 3 * c;
        ASSERT_EQ(got[0], want[0]) << "zoom " << zoom << " at " << x << "," << y;
        ASSERT_EQ(got[1], want[1]) << "zoom " << zoom << " at " << x << "," << y;
        ASSERT_EQ(got[2], want[2]) << "zoom " << zoom << " at " << x << "," << y;
        ++checked;
      }
    EXPECT_GT(checked, 1000);
    // The scaled drawing of the visible source rectangle with the view's
    // own tables gives the same bytes.
    TVQBitmap direct;
    direct.MemoryThreshold = 1LL << 40;
    direct.Allocate(400, 300, vqRGB24);
    std::vector<Byte*> rows;
    std::vector<int> xt, yt;
    // The column and row tables come from the view's own mapping. The rendering below therefore
    // chooses the same source pixels, and a mismatch points at the composition rather than the
    // mapping.
    for (int x = 0; x < view->DestWidth(); ++x) xt.push_back(view->ScreenToBitmapX(view->OffsetX() + x));
    for (int y = 0; y < view->DestHeight(); ++y) yt.push_back(view->ScreenToBitmapY(view->OffsetY() + y));
    const TRect src = view->VisibleSource();
    image->RenderToTVQBitmap(&direct, rows, xt, yt, nullptr, view->OffsetX(), view->OffsetY(), view->DestWidth(),
                             view->DestHeight(), src.Left, src.Top, src.Width(), src.Height(), false, false, 255,
                             rfNone, true, boCopy);
    // Only the drawn part of every third row is compared. Background outside the image is not
    // rendered into the direct bitmap.
    for (int y = 0; y < view->DrawnHeight(); y += 3) {
      const Byte* a = static_cast<const Byte*>(buffer->ScanLine(view->OffsetY() + y)) + 3 * view->OffsetX();
      const Byte* b = direct.GetScanline(view->OffsetY() + y) + 3 * view->OffsetX();
      ASSERT_TRUE(std::equal(a, a + 3 * view->DrawnWidth(), b)) << "zoom " << zoom << " row " << y;
    }
  }
}

TEST_F(PictoraView, BitmapToScreenIsTheInverseOfScreenToBitmap) {
  view->SetScrollBars(ssNone);
  Load(300, 200);
  // The zooms 50, 100 and 300 cover several image columns per screen column, one per column, and
  // one image column over several screen columns.
  for (double zoom : {50.0, 100.0, 300.0}) {
    view->SetZoom(zoom);
    view->SetScrollXY(10, 10);
    Pump();
    // Each window column lies in the image column it maps to: from that
    // column's left edge to the next one's.
    for (int x = view->OffsetX(); x < view->OffsetX() + view->DrawnWidth() - 4; ++x) {
      const int c = view->ScreenToBitmapX(x);
      EXPECT_LE(view->BitmapToScreenX(c), x) << zoom << " at " << x;
      // At or below 100 each screen column starts an image column of its own, so the inverse
      // returns exactly x. Above 100 it returns the left edge of a column that spans x.
      if (zoom <= 100) EXPECT_EQ(view->BitmapToScreenX(c), x) << zoom << " at " << x;
      if (zoom > 100) EXPECT_GT(view->BitmapToScreenX(c + 1), x) << zoom << " at " << x;
    }
  }
}

// A 100 x 50 image in 400 x 300 sits at ((400 - 100) / 2, (300 - 50) / 2) = (150, 125). The back
// buffer's top-left pixel is therefore background.
TEST_F(PictoraView, SmallImageIsCentredOnTheBackground) {
  view->SetScrollBars(ssNone);
  // A TColor holds red in its low byte, so 0x00112233 is red 0x33 and blue 0x11. The buffer stores
  // blue first.
  view->TVQView::SetBackground(TColor(0x00112233));
  Load(100, 50);
  Pump();
  EXPECT_EQ(view->OffsetX(), 150);
  EXPECT_EQ(view->OffsetY(), 125);
  const Byte* corner = static_cast<const Byte*>(view->BackBuffer()->ScanLine(0));
  EXPECT_EQ(corner[0], 0x11);  // blue
  EXPECT_EQ(corner[2], 0x33);  // red
  // Without centring, the image starts at the origin and at 100 screen column 10 is image column
  // 10.
  view->SetCenter(false);
  EXPECT_EQ(view->OffsetX(), 0);
  EXPECT_EQ(view->ScreenToBitmapX(10), 10);
}

// With a white background, the 16 x 16 square at the origin is black and its neighbours to the
// right and below are white. The square at (16, 16) is black again.
TEST_F(PictoraView, ChessboardStartsWithTheComplementAtTheTopLeft) {
  view->SetScrollBars(ssNone);
  view->TVQView::SetBackground(clWhite);
  view->SetBackgroundStyle(vqbsChessboard);
  Load(1, 1);
  Pump();
  auto px = [&](int x, int y) { return static_cast<const Byte*>(view->BackBuffer()->ScanLine(y))[3 * x]; };
  EXPECT_EQ(px(0, 0), 0);
  EXPECT_EQ(px(15, 15), 0);
  EXPECT_EQ(px(16, 0), 255);
  EXPECT_EQ(px(0, 16), 255);
  EXPECT_EQ(px(16, 16), 0);
}

// Local 32- and 24-bit screens blit directly, 16-bit screens take the halftone stretch, and 8-bit
// screens use DrawDib. In a remote session both 8 and 16 bits go back to BitBlt.
TEST_F(PictoraView, TheBlitFollowsTheScreenDepth) {
  Load(50, 50);
  struct {
    int bits;
    bool remote;
    TVQBlitPath path;
  } cases[] = {{32, false, TVQBlitPath::BitBlt},
               {24, false, TVQBlitPath::BitBlt},
               {16, false, TVQBlitPath::HalftoneStretch},
               {8, false, TVQBlitPath::DrawDib},
               {8, true, TVQBlitPath::BitBlt},
               {16, true, TVQBlitPath::BitBlt}};
  for (auto& c : cases) {
    VQViewScreen().BitsPerPixel = c.bits;
    VQViewScreen().RemoteSession = c.remote;
    // Invalidating before the pump forces a new paint, so LastBlitPath reflects the depth just
    // set.
    view->Invalidate();
    Pump();
    EXPECT_EQ(view->LastBlitPath(), c.path) << c.bits << (c.remote ? " remote" : "");
  }
}

TEST_F(PictoraView, WindowShowsTheComposedPicture) {
  view->SetScrollBars(ssNone);
  Load(400, 300);
  Pump();
  const HWND top = form->Handle();
  const TPoint at = view->ClientToScreen(TPoint{123, 45});
  const TPoint inForm = form->ScreenToClient(at);
  // PixelAt takes coordinates relative to the form's window. The client point is shifted by the
  // client origin minus the form's position. At 100, a 400 x 300 image fills the area, so window
  // pixel (123, 45) is image pixel (123, 45).
  const COLORREF shown = s.display.PixelAt(top, inForm.X + form->ClientOrigin().X - form->Left(),
                                           inForm.Y + form->ClientOrigin().Y - form->Top());
  TRGBPixel want = view->GetImage()->GetPixelRGB(123, 45);
  EXPECT_EQ(GetRValue(shown), want.r);
  EXPECT_EQ(GetGValue(shown), want.g);
  EXPECT_EQ(GetBValue(shown), want.b);
}

TEST_F(PictoraView, TheVersionTextSitsInTheBottomRightCornerOverThePicture) {
  view->SetScrollBars(ssNone);
  view->GetImage()->Allocate(400, 300, vqRGB24);
  view->GetImage()->Fill(double(clRed));
  view->SetDrawVersion(true);
  Pump();
  auto shown = [&](int x, int y) {
    const TPoint at = form->ScreenToClient(view->ClientToScreen(TPoint{x, y}));
    return s.display.PixelAt(form->Handle(), at.X + form->ClientOrigin().X - form->Left(),
                             at.Y + form->ClientOrigin().Y - form->Top());
  };
  // The text is looked for in the bottom 10 rows of the right 100 columns, which must hold more
  // than 100 white pixels. Points away from that corner stay pure red.
  int white = 0;
  for (int y = 290; y < 300; ++y)
    for (int x = 300; x < 400; ++x) white += shown(x, y) == RGB(255, 255, 255);
  EXPECT_GT(white, 100);
  EXPECT_EQ(shown(10, 10), RGB(255, 0, 0));
  EXPECT_EQ(shown(399, 250), RGB(255, 0, 0));
  // Drawn on the window, not into the back buffer.
  const Byte* corner = static_cast<const Byte*>(view->BackBuffer()->ScanLine(299)) + 3 * 398;
  EXPECT_EQ(corner[2], 255);
  EXPECT_EQ(corner[1], 0);
}

TEST_F(PictoraView, DelayedFilterPaintsFourTicksWithoutItThenWithIt) {
  view->SetScrollBars(ssNone);
  view->DelayZoomFilter = true;
  view->SetZoomFilter(rfFastLinear);
  Load(900, 700);
  view->SetZoom(50);
  Pump();
  // A scroll at a reduced zoom with the delayed filter arms a countdown of 4 ticks.
  view->SetScrollXY(20, 20);
  EXPECT_EQ(view->FilterCountdown(), 4);
  for (int i = 0; i < 3; ++i) view->TimerTick();
  EXPECT_EQ(view->FilterCountdown(), 1);
  // The composition count is taken before the last tick. The repaint after it must compose again,
  // the filtered pass, which makes the count grow.
  const int before = view->CompositionCount();
  view->TimerTick();
  EXPECT_EQ(view->FilterCountdown(), 0);
  Pump();
  EXPECT_GT(view->CompositionCount(), before);
}

// Merging against a black background scales each colour by its alpha. White at 255, 128 and 0
// gives 255, 255 * 128 / 255 = 128 and 0.
TEST_F(PictoraView, RemovingAlphaWithMergeKeepsOpaquePixels) {
  view->TVQView::SetBackground(clBlack);
  TVQBitmap* img = view->GetImage();
  img->Allocate(3, 1, vqRGB24);
  img->Fill(double(clWhite));
  img->SetAlpha(0, 0, 255);
  img->SetAlpha(1, 0, 128);
  img->SetAlpha(2, 0, 0);
  view->RemoveAlphaChannel(true);
  EXPECT_FALSE(img->HasAlphaChannel());
  EXPECT_EQ(img->GetPixelRGB(0, 0).r, 255);
  EXPECT_EQ(img->GetPixelRGB(1, 0).r, 128);
  EXPECT_EQ(img->GetPixelRGB(2, 0).r, 0);
}

// ---- the callback registry ---------------------------------------------------------------

TEST_F(PictoraView, CallbacksRunInRegistrationOrderAndHearTheDestroyOnce) {
  auto* v = new TPictoraView(form);
  std::vector<std::string> log;
  auto handler = [&log](const std::string& name) {
    return [&log, name](TObject*, bool destroying) { log.push_back(name + (destroying ? " gone" : " changed")); };
  };
  v->RegisterChangeCallback(handler("a"));
  const TVQCallbackHandle b = v->RegisterChangeCallback(handler("b"));
  v->RegisterChangeCallback(handler("c"));
  v->CallChangeCallbacks();
  EXPECT_EQ(log, (std::vector<std::string>{"a changed", "b changed", "c changed"}));
  log.clear();
  // Unknown handles, and b removed a second time, leave the count unchanged instead of failing.
  v->UnregisterChangeCallback(-1);
  v->UnregisterChangeCallback(12345);
  EXPECT_EQ(v->ChangeCallbackCount(), 3);
  v->UnregisterChangeCallback(b);
  v->UnregisterChangeCallback(b);
  EXPECT_EQ(v->ChangeCallbackCount(), 2);
  delete v;
  EXPECT_EQ(log, (std::vector<std::string>{"a gone", "c gone"}));
}

// Both registrations capture a local by reference. They are removed before the body returns so the
// destroy call from the fixture's cleanup cannot reach a dead variable.
TEST_F(PictoraView, TheSameHandlerTwiceIsCalledTwice) {
  int calls = 0;
  auto h = [&calls](TObject*, bool) { ++calls; };
  const TVQCallbackHandle a = view->RegisterChangeCallback(h), b = view->RegisterChangeCallback(h);
  EXPECT_NE(a, b);
  view->CallChangeCallbacks();
  EXPECT_EQ(calls, 2);
  view->UnregisterChangeCallback(a);
  view->UnregisterChangeCallback(b);
}

// Each axis is checked on its own: the zero for X is dropped while 150 for Y is taken.
TEST_F(PictoraView, ResolutionZeroIsIgnored) {
  view->SetDpi(0, 150);
  EXPECT_EQ(view->DpiX(), 300);
  EXPECT_EQ(view->DpiY(), 150);
}

// Setting the border style the view already has keeps the window. bsSingle brings a new window
// with the client edge. Ctl3D true keeps the window, and turning it off makes a new one with a
// plain border.
TEST_F(PictoraView, FrameChangesMakeTheWindowAnewOnlyWhenTheyChange) {
  const HWND first = view->Handle();
  view->SetBorderStyle(bsNone);
  EXPECT_EQ(view->Handle(), first);
  view->SetBorderStyle(bsSingle);
  const HWND second = view->Handle();
  EXPECT_NE(second, first);
  EXPECT_TRUE(GetWindowLong(second, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
  view->SetCtl3D(true);
  EXPECT_EQ(view->Handle(), second);
  view->SetCtl3D(false);
  EXPECT_NE(view->Handle(), second);
  EXPECT_TRUE(GetWindowLong(view->Handle(), GWL_STYLE) & WS_BORDER);
}

TEST_F(PictoraView, LegacyBitmapOffAndOnKeepsThePixelsAndTellsTwice) {
  Load(20, 10);
  const TRGBPixel before = view->GetImage()->GetPixelRGB(7, 3);
  // The handler owns its count: the view calls it again when the fixture
  // frees it, after this body has returned.
  auto calls = std::make_shared<int>(0);
  view->RegisterChangeCallback([calls](TObject*, bool) { ++*calls; });
  // Turning the legacy bitmap off drops the framework bitmap and turning it on rebuilds it. Each
  // switch fires the change callbacks once, hence the count of 2.
  view->SetLegacyBitmap(false);
  EXPECT_EQ(view->GetFrameworkBitmap(), nullptr);
  view->SetLegacyBitmap(true);
  ASSERT_NE(view->GetFrameworkBitmap(), nullptr);
  EXPECT_EQ(*calls, 2);
  const TRGBPixel after = view->GetImage()->GetPixelRGB(7, 3);
  EXPECT_EQ(after.r, before.r);
  EXPECT_EQ(after.g, before.g);
  EXPECT_EQ(after.b, before.b);
}

TEST_F(PictoraView, TheIOComponentLoadsIntoTheViewAndIsToldOfItsEnd) {
  // The process id keeps the temporary file's name apart from other runs of the same tests.
  const std::string file = GetTempPath() + "lumiqa-pictoraview-" + std::to_string(getpid()) + ".bmp";
  {
    // The writer lives in its own scope, so it is destroyed before the file is read back.
    TPictoraIO writer(nullptr);
    PvtPattern(writer.Image(), 64, 40);
    writer.SaveToFile(file);
    ASSERT_FALSE(writer.Aborting);
  }
  int imageChanges = 0, lastPercent = -1;
  view->OnImageChange = [&](TObject*) { ++imageChanges; };
  view->SetOnProgress([&](TObject*, int percent) { lastPercent = percent; });
  TPictoraIO* io = view->GetIO();
  EXPECT_EQ(io->AttachedPictora(), view);
  EXPECT_EQ(io->Image(), view->GetImage());
  io->LoadFromFile(file);
  DeleteFile(file);
  EXPECT_FALSE(io->Aborting);
  EXPECT_EQ(view->ImageWidth(), 64);
  EXPECT_EQ(view->ImageHeight(), 40);
  // One load fires exactly one image change, and its last progress report is 100. Red at (9, 5) is
  // 9 because the pattern stores x in that byte.
  EXPECT_EQ(imageChanges, 1);
  EXPECT_EQ(lastPercent, 100);
  EXPECT_EQ(view->GetImage()->GetPixelRGB(9, 5).r, 9);
}

TEST_F(PictoraView, AnAsynchronousLoadUpdatesTheViewThroughItsMessage) {
  const std::string file = GetTempPath() + "lumiqa-pictoraview-async-" + std::to_string(getpid()) + ".bmp";
  {
    TPictoraIO writer(nullptr);
    PvtPattern(writer.Image(), 90, 70);
    writer.SaveToFile(file);
  }
  Load(10, 10);
  TPictoraIO* io = view->GetIO();
  io->Asynchronous = true;
  io->LoadFromFile(file);
  // WaitThreads only waits for the loading thread. The view's size follows later, when its posted
  // message is processed.
  io->WaitThreads(false);
  DeleteFile(file);
  EXPECT_FALSE(io->Aborting);
  // The pixels are in; the view takes their size when its message comes.
  EXPECT_EQ(view->GetImage()->GetWidth(), 90);
  EXPECT_EQ(view->ImageWidth(), 10);
  ProcessPendingMessages();
  EXPECT_EQ(view->ImageWidth(), 90);
  EXPECT_EQ(view->ImageHeight(), 70);
}

TEST_F(PictoraView, AnAttachedComponentsBackgroundIsTheViews) {
  view->TVQView::SetBackground(TColor(0x00123456));
  TPictoraIO* io = view->GetIO();
  EXPECT_EQ(io->Background(), TColor(0x00123456));
  // By default, setting the component's background does not reach the view. Only with
  // PassBackground set does clRed become the view's background.
  io->SetBackground(clRed);
  EXPECT_EQ(view->Background(), TColor(0x00123456));
  io->PassBackground = true;
  io->SetBackground(clRed);
  EXPECT_EQ(view->Background(), clRed);
  // The block's resolutions reach the view.
  io->Parameters()->SetDpiX(72);
  io->Parameters()->SetDpiY(96);
  EXPECT_EQ(view->DpiX(), 72);
  EXPECT_EQ(view->DpiY(), 96);
}

TEST_F(PictoraView, TheCaptureHolderOfTheViewsComponentNotifiesTheViewsWindow) {
  TPictoraIO* io = view->GetIO();
  // The window is created first, so both window handles compared below are real.
  view->HandleNeeded();
  ASSERT_NE(view->Handle(), nullptr);
  EXPECT_EQ(io->ViewWindow(), view->Handle());
  ASSERT_NE(io->GetDirectShow(), nullptr);
  EXPECT_EQ(io->GetDirectShow()->NotifyWindow(), view->Handle());
  TPictoraIO alone(nullptr);
  EXPECT_EQ(alone.ViewWindow(), nullptr);
}

// Once the view is deleted the component drops its link and keeps an image of its own, which it
// owns.
TEST_F(PictoraView, AnAttachedComponentForgetsAViewThatGoes) {
  auto* v = new TPictoraView(form);
  TPictoraIO io(nullptr);
  io.SetAttachedPictora(v);
  EXPECT_EQ(io.Image(), v->GetImage());
  delete v;
  EXPECT_EQ(io.AttachedPictora(), nullptr);
  ASSERT_NE(io.Image(), nullptr);
  EXPECT_TRUE(io.OwnsImage());
}

// ---- input -------------------------------------------------------------------------------

TEST_F(PictoraView, InteractionSetKeepsWhatTheNewItemAllows) {
  view->SetMouseInteract(MouseBit(miZoom) | MouseBit(miScroll));
  view->SetMouseInteract(MouseBit(miZoom) | MouseBit(miScroll) | MouseBit(miSelect));
  EXPECT_EQ(view->MouseInteract(), MouseBit(miZoom) | MouseBit(miSelect));
  view->SetMouseInteract(MouseBit(miZoom) | MouseBit(miSelect) | MouseBit(miSelectPolygon));
  EXPECT_EQ(view->MouseInteract(), MouseBit(miSelectPolygon));
  view->SetMouseInteract(MouseBit(miSelectPolygon) | MouseBit(miZoom) | MouseBit(miMoveLayers));
  EXPECT_EQ(view->MouseInteract(), MouseBit(miZoom));
  view->SetMouseInteract(MouseBit(miZoom) | MouseBit(miMoveLayers) | MouseBit(miResizeLayers));
  EXPECT_EQ(view->MouseInteract(), MouseBit(miMoveLayers) | MouseBit(miResizeLayers));
}

// A left click at 100 gives ZoomInStep's 200 and a second click 300. A right click at 150 gives
// ZoomOutStep's 100. At 2, zooming out stays at 2 and the summed view change stays 0.
TEST_F(PictoraView, ClicksZoomInAndOutInSteps) {
  Load(300, 200);
  view->SetMouseInteract(MouseBit(miZoom));
  const TPoint p = At(200, 150);
  s.display.Click(p.X, p.Y);
  ProcessPendingMessages();
  EXPECT_EQ(view->Zoom(), 200);
  s.clock.Advance(1000);  // not a double click
  s.display.Click(p.X, p.Y);
  ProcessPendingMessages();
  EXPECT_EQ(view->Zoom(), 300);
  view->SetZoom(150);
  s.clock.Advance(1000);
  s.display.Click(p.X, p.Y, TMouseButton::mbRight);
  ProcessPendingMessages();
  EXPECT_EQ(view->Zoom(), 100);
  view->SetZoom(2);
  int zooms = 0;
  view->OnViewChange = [&](TObject*, int change) { zooms += change; };
  s.clock.Advance(1000);
  s.display.Click(p.X, p.Y, TMouseButton::mbRight);
  ProcessPendingMessages();
  EXPECT_EQ(view->Zoom(), 2);
  EXPECT_EQ(zooms, 0);
}

TEST_F(PictoraView, AnEventMayChangeTheZoomOfAClick) {
  Load(300, 200);
  view->SetMouseInteract(MouseBit(miZoom));
  // The handler gets the target zoom by reference, and the click applies whatever value it leaves.
  view->OnZoomIn = [](TObject*, double& z) { z = 133; };
  const TPoint p = At(100, 100);
  s.display.Click(p.X, p.Y);
  ProcessPendingMessages();
  EXPECT_EQ(view->Zoom(), 133);
}

// The hand cursor shows from the press. Moving 30 pixels left scrolls 30 right, from 100 to 130.
// Releasing at (160, 140), 40 left and 10 up from the press, leaves scroll (140, 110) and brings
// back the view's own cursor.
TEST_F(PictoraView, DraggingScrollsWithTheHandCursor) {
  view->SetScrollBars(ssNone);
  Load(1000, 800);
  view->SetMouseInteract(MouseBit(miScroll));
  view->SetScrollXY(100, 100);
  const TPoint a = At(200, 150), b = At(170, 150);
  s.display.MouseDown(a.X, a.Y);
  ProcessPendingMessages();
  EXPECT_EQ(view->ShownCursor(), kVQCursorHand);
  s.display.MouseMove(b.X, b.Y);
  ProcessPendingMessages();
  EXPECT_EQ(view->ScrollX(), 130);
  EXPECT_EQ(view->ScrollY(), 100);
  const TPoint c = At(160, 140);
  s.display.MouseUp(c.X, c.Y);
  ProcessPendingMessages();
  EXPECT_EQ(view->ScrollX(), 140);
  EXPECT_EQ(view->ScrollY(), 110);
  EXPECT_EQ(view->ShownCursor(), view->ViewCursor());
}

TEST_F(PictoraView, WheelZoomsOutByEightPerCentByDefault) {
  Load(300, 200);
  // The wheel goes to the window with the focus.
  view->SetFocus();
  const TPoint p = At(100, 100);
  // One notch of +120 zooms out by 8 per cent, from 100 to 92.
  s.display.Wheel(p.X, p.Y, 120);
  ProcessPendingMessages();
  EXPECT_EQ(view->Zoom(), 92);
  s.display.Wheel(p.X, p.Y, -120);
  ProcessPendingMessages();
  EXPECT_EQ(view->Zoom(), 99);  // 92 + round(7.36)
}

TEST_F(PictoraView, WheelScrollsWhenAskedTo) {
  view->SetScrollBars(ssNone);
  Load(1000, 1000);
  // With these settings one notch scrolls by a tenth of the 300-pixel drawing height, so a notch
  // toward the user moves down 30.
  view->WheelParams()->Action = 1;
  view->WheelParams()->StepKind = 1;
  view->WheelParams()->Step = 10;
  view->SetFocus();
  const TPoint p = At(100, 100);
  s.display.Wheel(p.X, p.Y, -120);
  ProcessPendingMessages();
  EXPECT_EQ(view->ScrollY(), 30);  // 10 % of 300
  EXPECT_EQ(view->ScrollX(), 0);
  // A step of 3 image pixels at 400 is 12 screen pixels, upward for +120. With AutoFit set, a
  // further notch leaves the scroll where it was.
  view->WheelParams()->StepKind = 0;
  view->WheelParams()->Step = 3;
  view->SetZoom(400);
  const int before = view->ScrollY();
  s.display.Wheel(p.X, p.Y, 120);
  ProcessPendingMessages();
  EXPECT_EQ(view->ScrollY(), before - 12);
  view->AutoFit = true;
  s.display.Wheel(p.X, p.Y, 120);
  ProcessPendingMessages();
  EXPECT_EQ(view->ScrollY(), before - 12);
}

TEST_F(PictoraView, ArrowsAndPageKeysReachOnKeyDownAndShiftChangesTheCursor) {
  Load(300, 200);
  view->SetFocus();
  std::vector<int> keys;
  view->OnKeyDown = [&](TObject*, std::uint16_t& key, TShiftState) { keys.push_back(key); };
  // Every key is pressed and released before a single pump. The order in which OnKeyDown saw them
  // must match the order sent.
  for (int vk : {VK_PRIOR, VK_NEXT, VK_END, VK_HOME, VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN}) {
    s.display.KeyDown(vk);
    s.display.KeyUp(vk);
  }
  ProcessPendingMessages();
  EXPECT_EQ(keys, (std::vector<int>{VK_PRIOR, VK_NEXT, VK_END, VK_HOME, VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN}));
  EXPECT_TRUE(view->Focused());
  // Holding Shift switches the shown cursor to the cross-plus, and releasing it gives the plain
  // cross.
  s.display.KeyDown(VK_SHIFT);
  ProcessPendingMessages();
  EXPECT_EQ(view->ShownCursor(), kVQCursorCrossPlus);
  s.display.KeyUp(VK_SHIFT);
  ProcessPendingMessages();
  EXPECT_EQ(view->ShownCursor(), kVQCursorCross);
}

TEST_F(PictoraView, ScrollBarsScaleTheZoomedRangeTo16Bits) {
  // A 100000-pixel-wide image at 100 needs more positions than a 16-bit bar holds. The bar's 0 to
  // 65535 range is scaled by the factor.
  Load(100000, 400);
  ASSERT_TRUE(view->IsScrollable());
  int mx = 0, my = 0;
  view->GetMaxScroll(mx, my);
  const double factor = view->HorizontalBarFactor();
  // If width plus maximum scroll is the 100000 image pixels, the factor is 1.52587890625 and the
  // thumb at 32768 scrolls to 50000.
  EXPECT_DOUBLE_EQ(factor, (double(view->GetDrawingWidth()) + mx) / 65536.0);
  SendMessage(view->Handle(), WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 32768), 0);
  EXPECT_EQ(view->ScrollX(), int(32768 * factor));
  // A line step adds one screen pixel, unscaled. SB_BOTTOM stops at the maximum scroll.
  SendMessage(view->Handle(), WM_HSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0);
  EXPECT_EQ(view->ScrollX(), int(32768 * factor) + 1);
  SendMessage(view->Handle(), WM_HSCROLL, MAKEWPARAM(SB_BOTTOM, 0), 0);
  EXPECT_EQ(view->ScrollX(), mx);
  // With tracking off, thumb-track messages are ignored and the scroll stays at the end.
  view->HorizontalScrollParams()->Tracking = false;
  SendMessage(view->Handle(), WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 0), 0);
  EXPECT_EQ(view->ScrollX(), mx);
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(view->Handle(), SB_HORZ, &si));
  EXPECT_EQ(si.nMax, 65535);
  EXPECT_EQ(si.nPos, int(mx / factor));
}

TEST_F(PictoraView, OneFitRemovesTheBarsItNoLongerNeeds) {
  struct Case {
    int w, h;
    TBorderStyle border;
  };
  // Wide, tall and very wide images without a border, and a square one with a border. Each starts
  // with both bars at 100.
  const Case cases[] = {{1000, 700, bsNone}, {700, 1000, bsNone}, {2000, 300, bsNone}, {900, 900, bsSingle}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    view->SetBorderStyle(c.border);
    view->SetScrollBars(ssBoth);
    view->SetZoom(100);
    Load(c.w, c.h);
    Pump();
    auto bars = [&] { return GetWindowLongPtr(view->Handle(), GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL); };
    // At 100 % the picture is larger than the view: both bars stand.
    ASSERT_EQ(bars(), WS_HSCROLL | WS_VSCROLL);
    // One fit must remove both bars and all scrolling. A second fit gives the same zoom, so
    // nothing was left to settle.
    view->FitToWindow();
    const double fitted = view->Zoom();
    int mx = -1, my = -1;
    view->GetMaxScroll(mx, my);
    EXPECT_EQ(mx, 0);
    EXPECT_EQ(my, 0);
    EXPECT_EQ(bars(), 0);
    // The whole picture is on the screen: its last row and column map to
    // points inside the drawing area.
    EXPECT_LE(int(c.w * fitted / 100), view->GetDrawingWidth());
    EXPECT_LE(int(c.h * fitted / 100), view->GetDrawingHeight());
    EXPECT_EQ(view->ScreenToBitmapY(view->GetDrawingHeight() - 1) >= c.h - 2 ||
                  view->ScreenToBitmapX(view->GetDrawingWidth() - 1) >= c.w - 2,
              true);
    // A second fit has nothing left to mend.
    view->FitToWindow();
    EXPECT_DOUBLE_EQ(view->Zoom(), fitted);
    // A picture of the fitted, bordered view is saved only when the snapshot directory variable is
    // set. Without it the loop checks only the numbers.
    if (const char* dir = std::getenv("LUMIQA_SNAPSHOT_DIR"); dir && c.border == bsSingle) {
      Pump();
      s.display.RunUntilIdle();
      RECT vr{}, wr{};
      GetWindowRect(view->Handle(), &vr);
      GetWindowRect(form->Handle(), &wr);
      TBitmap shot;
      shot.SetPixelFormat(pf24bit);
      shot.SetSize(vr.Width(), vr.Height());
      for (int y = 0; y < shot.Height(); ++y)
        for (int x = 0; x < shot.Width(); ++x)
          shot.Canvas()->SetPixels(
              x, y, TColor(s.display.PixelAt(form->Handle(), vr.Left + x - wr.Left, vr.Top + y - wr.Top)));
      SaveBitmapForDebug(shot, std::string(dir) + "/pictoraview_fitted.png");
    }
  }
}

// However thin a picture is, fitting it draws it (a line one pixel wide,
// not nothing), and zoomed out its length still scrolls to the end.
TEST_F(PictoraView, AOnePixelThinPictureShowsWhenFittedAndScrollsAlongItsLength) {
  view->SetScrollBars(ssNone);
  view->TVQView::SetBackground(clWhite);
  struct Case {
    int w, h;
  } cases[] = {{1, 10000}, {10000, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    TVQBitmap* b = view->GetImage();
    b->Allocate(c.w, c.h, vqRGB24);
    b->Fill(double(RGB(200, 0, 0)));
    view->Update();
    // Fitting a 1 x 10000 or 10000 x 1 image still draws at least one pixel across the short side.
    view->FitToWindow();
    Pump();
    ASSERT_GE(view->DrawnWidth(), 1);
    ASSERT_GE(view->DrawnHeight(), 1);
    // The drawn line's far end is the picture's red, not the white around it.
    const int x = view->OffsetX() + view->DrawnWidth() - 1, y = view->OffsetY() + view->DrawnHeight() - 1;
    const Byte* p = static_cast<const Byte*>(view->BackBuffer()->ScanLine(y)) + 3 * x;
    // Byte 2 is the fill's red and byte 0 its blue, so the last drawn pixel is the image and not
    // the white background.
    EXPECT_EQ(p[2], 200);
    EXPECT_EQ(p[0], 0);
    // At 50 % the short side rounds to half a pixel; the long one is 5000.
    view->SetZoom(50);
    const bool tall = c.h > c.w;
    if (tall)
      view->ScrollVertically(scEnd);
    else
      view->ScrollHorizontally(scEnd);
    // The last screen pixel holds the picture's last two.
    if (tall)
      EXPECT_EQ(view->ScreenToBitmapY(view->GetDrawingHeight() - 1), c.h - 2);
    else
      EXPECT_EQ(view->ScreenToBitmapX(view->GetDrawingWidth() - 1), c.w - 2);
  }
}

// The built-in BMP and PNG filters in their slots for a test, and the slots
// as they were after it.
class PvtFilterSlots {
 public:
  // The two slots are copied before the built-in BMP and PNG filters are installed. Copying is
  // deleted so the destructor restores them only once.
  PvtFilterSlots() : bmp_(BuiltInFilter(ioBMP)), png_(BuiltInFilter(ioPNG)) {
    InstallBmpFilter();
    RegisterPngFilter();
  }
  ~PvtFilterSlots() {
    SetBuiltInFilter(ioBMP, bmp_.Load, bmp_.Save);
    SetBuiltInFilter(ioPNG, png_.Load, png_.Save);
  }
  PvtFilterSlots(const PvtFilterSlots&) = delete;
  PvtFilterSlots& operator=(const PvtFilterSlots&) = delete;

 private:
  TVQBuiltInFilter bmp_, png_;
};

// A 1-bit file whose two colours are not black then white shows those
// colours, in its 24-bit and its native form.
TEST_F(PictoraView, OneBitPaletteFilesShowTheirColours) {
  PvtFilterSlots slots;
  view->SetScrollBars(ssNone);
  view->TVQView::SetBackground(clWhite);
  const TRGBPixel brown{30, 60, 120}, purple{140, 40, 110}, black{0, 0, 0}, white{255, 255, 255};
  const int w = 64, h = 48;
  std::vector<Byte> indices;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) indices.push_back(Byte(((x / 3) ^ (y / 2)) & 1));
  const struct {
    const char* name;
    int type;
    TRGBPixel c0, c1;
  } cases[] = {{"BMP, brown and purple", ioBMP, brown, purple},
               {"PNG, brown and purple", ioPNG, brown, purple},
               {"PNG, white and black", ioPNG, white, black}};
  for (const auto& c : cases) {
    const std::vector<TRGBPixel> entries = {c.c0, c.c1};
    std::vector<Byte> file;
    if (c.type == ioPNG) {
      file = PngPaletteFile(1, entries, w, h, indices);
    } else {
      TPictoraIO writer(nullptr);
      TVQBitmap* b = writer.Image();
      b->Allocate(w, h, vqPalette8);
      b->SetPaletteColor(0, c.c0);
      b->SetPaletteColor(1, c.c1);
      for (int y = 0; y < h; ++y) std::memcpy(b->GetScanline(y), indices.data() + std::size_t(y) * w, std::size_t(w));
      // A one-bit, one-sample setting makes the 8-bit palette image saved as a 1-bit BMP.
      writer.Parameters()->BitsPerSample = 1;
      writer.Parameters()->SamplesPerPixel = 1;
      TMemoryStream m;
      writer.SaveToStreamFormat(&m, ioBMP);
      ASSERT_FALSE(writer.Aborting);
      file.assign(static_cast<const Byte*>(m.Memory()), static_cast<const Byte*>(m.Memory()) + m.Size());
    }
    ASSERT_FALSE(file.empty());
    for (bool native : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (native ? ", native" : ""));
      TMemoryStream m;
      m.WriteBuffer(file.data(), std::int64_t(file.size()));
      m.SetPosition(0);
      TPictoraIO* io = view->GetIO();
      // Each file is loaded twice: once converted and once in its native pixel format. Both must
      // show the same colours.
      io->Parameters()->NativePixelFormat = native;
      io->LoadFromStreamFormat(&m, c.type);
      ASSERT_FALSE(io->Aborting);
      Pump();
      // A 64 x 48 image at 100 is drawn at its own size, so each drawn pixel maps to one index.
      ASSERT_EQ(view->DrawnWidth(), w);
      ASSERT_EQ(view->DrawnHeight(), h);
      int wrong = 0;
      for (int y = view->OffsetY(); y < view->OffsetY() + h; ++y)
        for (int x = view->OffsetX(); x < view->OffsetX() + w; ++x) {
          const int i = indices[std::size_t(view->ScreenToBitmapY(y) * w + view->ScreenToBitmapX(x))];
          const Byte* p = static_cast<const Byte*>(view->BackBuffer()->ScanLine(y)) + 3 * x;
          wrong += TRGBPixel{p[0], p[1], p[2]} == entries[std::size_t(i)] ? 0 : 1;
        }
      EXPECT_EQ(wrong, 0);
    }
  }
  // The native format flag is set back to false after the last case.
  view->GetIO()->Parameters()->NativePixelFormat = false;
}

TEST_F(PictoraView, CursorsAreRegisteredUnderTheirNumbers) {
  EXPECT_EQ(VQCursorName(1785), "CROCE3");
  EXPECT_EQ(VQCursorName(1796), "CROCE2-");
  EXPECT_EQ(VQCursorName(1797), "1795");
  EXPECT_EQ(VQCursorName(1806), "1803");
  EXPECT_EQ(VQCursorName(1810), "1808");
  EXPECT_EQ(VQCursorName(1811), "");
  // Every cursor number from 1778 to 1810 is registered with a cursor distinct from the default
  // one.
  for (TCursor c = 1778; c <= 1810; ++c) EXPECT_NE(Screen->Cursors(c), Screen->Cursors(crDefault)) << c;
}

}  // namespace
