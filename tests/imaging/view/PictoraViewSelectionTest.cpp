// The image view's selection headless: each tool driven by the mouse, the
// mask each leaves (exact pixels on small images), adding with Shift,
// moving and resizing, the marching ants on the window as the virtual clock
// runs, the selection stream (round trip and damaged streams) and the
// navigator.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/base/vqzdefs.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/core/raster/vqzutils_mask.h"
#include "imaging/view/pictoraview.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/DebugImage.h"
#include "platform/rtl/files/Streams.h"
#include "platform/ui/forms/Screen.h"
#include "platform/user/User.h"
#include "tests/imaging/view/PictoraViewFixture.h"
#include "tests/support/HeldButtonScroll.h"

namespace {

class PictoraViewSelection : public PictoraViewFormTest {
 protected:
  // A grey picture with an optional red square.
  void Load(int w, int h) {
    TVQBitmap* b = view->GetImage();
    b->Allocate(w, h, vqRGB24);
    b->Fill(double(RGB(128, 128, 128)));
    view->Update();
    ProcessPendingMessages();
  }
  void Square(int x1, int y1, int x2, int y2, TColor c) {
    view->GetImage()->FillRect(x1, y1, x2, y2, double(c));
    view->Update();
  }
  TPoint At(int x, int y) { return view->ClientToScreen(TPoint{x, y}); }
  void Down(int x, int y) {
    const TPoint p = At(x, y);
    s.display.MouseDown(p.X, p.Y);
    ProcessPendingMessages();
  }
  void Move(int x, int y) {
    const TPoint p = At(x, y);
    s.display.MouseMove(p.X, p.Y);
    ProcessPendingMessages();
  }
  void Up(int x, int y) {
    const TPoint p = At(x, y);
    s.display.MouseUp(p.X, p.Y);
    ProcessPendingMessages();
  }
  void Drag(int x1, int y1, int x2, int y2) {
    Down(x1, y1);
    Move((x1 + x2) / 2, (y1 + y2) / 2);
    Move(x2, y2);
    Up(x2, y2);
    s.clock.Advance(1000);  // the next press is no double click
  }
  void Click(int x, int y) {
    const TPoint p = At(x, y);
    s.display.Click(p.X, p.Y);
    ProcessPendingMessages();
  }
  // The mask as rows of '#' and '.', for exact comparisons.
  std::string MaskPicture(int w, int h) {
    std::string out;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) out += view->SelectionMask()->GetPixel(x, y) ? '#' : '.';
      out += '\n';
    }
    return out;
  }
  int MaskCount() {
    TVQMask* m = view->SelectionMask();
    int n = 0;
    for (int y = 0; y < m->Height(); ++y)
      for (int x = 0; x < m->Width(); ++x) n += m->GetPixel(x, y) != 0;
    return n;
  }
  bool MaskIsRect(int x1, int y1, int x2, int y2) {
    TVQMask* m = view->SelectionMask();
    for (int y = 0; y < m->Height(); ++y)
      for (int x = 0; x < m->Width(); ++x)
        if ((m->GetPixel(x, y) != 0) != (x >= x1 && x <= x2 && y >= y1 && y <= y2)) return false;
    return true;
  }
  COLORREF Shown(int x, int y) {
    const TPoint p = view->ClientToScreen(TPoint{x, y});
    RECT wr{};
    GetWindowRect(form->Handle(), &wr);
    return s.display.PixelAt(form->Handle(), p.X - wr.Left, p.Y - wr.Top);
  }
  void Snapshot(const std::string& name) {
    const char* dir = std::getenv("LUMIQA_SNAPSHOT_DIR");
    if (!dir) return;
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(view->Width(), view->Height());
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x) b.Canvas()->SetPixels(x, y, TColor(Shown(x, y)));
    SaveBitmapForDebug(b, std::string(dir) + "/" + name + ".png");
  }
};

TEST_F(PictoraViewSelection, SelectRectCoversItsCornersAndStopsAtTheImage) {
  Load(10, 8);
  view->SelectionBase = vqsbBitmap;
  view->SelectRect(10, 2, 10, 5, 0);  // no width: nothing
  EXPECT_FALSE(view->HasSelection());
  EXPECT_EQ(view->GetSelectionPointCount(), 0);
  view->SelectRect(2, 3, 5, 6, 0);
  EXPECT_TRUE(view->HasSelection());
  EXPECT_EQ(MaskPicture(10, 8),
            "..........\n"
            "..........\n"
            "..........\n"
            "..####....\n"
            "..####....\n"
            "..####....\n"
            "..####....\n"
            "..........\n");
  view->SelectRect(7, 1, 50, 2, 0);
  EXPECT_EQ(view->SelectionPolygon()->Box.Right, 10);
  EXPECT_TRUE(MaskIsRect(7, 1, 9, 2));
  EXPECT_EQ(view->SelectionRight(), 9);
  // Operation 1 adds a second rectangle after a separator.
  view->SelectRect(0, 6, 2, 7, 1);
  EXPECT_EQ(view->GetSelectionPointCount(), 9);
  EXPECT_EQ(view->GetSelectionPoints()[4].X, VQPolygonSeparator);
  EXPECT_EQ(MaskCount(), 3 * 2 + 3 * 2);
}

TEST_F(PictoraViewSelection, RectangleByMouseAndShiftAddsAnother) {
  Load(100, 80);
  view->SetMouseInteract(MouseBit(miSelect));
  int changes = 0, changing = 0, before = 0;
  std::vector<TVQSelectionBase> bases;
  view->OnSelectionChange = [&](TObject*) { ++changes, bases.push_back(view->SelectionBase); };
  view->OnSelectionChanging = [&](TObject*) { ++changing; };
  view->OnBeforeSelectionChange = [&](TObject*) { ++before; };
  view->SelectionBase = vqsbBitmap;
  Drag(10, 10, 30, 20);
  EXPECT_TRUE(view->HasSelection());
  EXPECT_TRUE(MaskIsRect(10, 10, 30, 20));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(before, 1);
  EXPECT_GE(changing, 2);
  // The handler saw the application's base, and it is back afterwards.
  EXPECT_EQ(bases.at(0), vqsbBitmap);
  EXPECT_EQ(view->SelectionBase, vqsbBitmap);

  s.display.KeyDown(VK_SHIFT);
  Drag(50, 40, 60, 60);
  s.display.KeyUp(VK_SHIFT);
  EXPECT_EQ(MaskCount(), 21 * 11 + 11 * 21);
  EXPECT_TRUE(view->SelectionMask()->GetPixel(10, 10));
  EXPECT_TRUE(view->SelectionMask()->GetPixel(60, 60));
  // Without Shift a drag replaces.
  Drag(70, 5, 80, 15);
  EXPECT_TRUE(MaskIsRect(70, 5, 80, 15));
  // A click on nothing deselects.
  Click(5, 70);
  EXPECT_FALSE(view->HasSelection());
  EXPECT_EQ(MaskCount(), 0);
}

TEST_F(PictoraViewSelection, ADragLeavesNoOldOutlineBehind) {
  Load(200, 150);
  view->SetMouseInteract(MouseBit(miSelect));
  Down(10, 10);
  Move(40, 30);
  // The outline of the rectangle so far is on the window.
  const COLORREF black = RGB(0, 0, 0), white = RGB(255, 255, 255), grey = RGB(128, 128, 128);
  EXPECT_TRUE(Shown(40, 20) == black || Shown(40, 20) == white);
  Move(120, 100);
  EXPECT_EQ(Shown(40, 20), grey);
  EXPECT_TRUE(Shown(120, 60) == black || Shown(120, 60) == white);
  Up(120, 100);
  EXPECT_EQ(Shown(40, 20), grey);
}

TEST_F(PictoraViewSelection, RatioAndConstrainShapeTheRectangle) {
  Load(300, 250);
  view->SetMouseInteract(MouseBit(miSelect));
  view->SetSelectionRatio(2);
  Drag(10, 10, 50, 20);
  EXPECT_EQ(view->SelectionRight() - view->SelectionLeft() + 1, 41);
  EXPECT_EQ(view->SelectionBottom() - view->SelectionTop(), 80);
  view->SetSelectionRatio(-1);
  view->ConstrainSelection = true;
  Drag(100, 100, 130, 110);
  EXPECT_TRUE(MaskIsRect(100, 100, 130, 130));
}

TEST_F(PictoraViewSelection, FixedSizeRectangleIsPlacedAtThePress) {
  Load(300, 250);
  view->SetMouseInteract(MouseBit(miSelect));
  view->SetSelectionRatio(0);
  EXPECT_FALSE((view->SelectionOptions() >> vqsoSizeable) & 1);
  view->SelectionFixedWidth = 20;
  view->SelectionFixedHeight = 10;
  Drag(100, 100, 100, 100);
  // Centred on the mouse: 10 left and 5 up, 9 right and 4 down.
  EXPECT_TRUE(MaskIsRect(90, 95, 109, 104));
}

TEST_F(PictoraViewSelection, EllipsePointsFollowTheRadius) {
  Load(400, 300);
  view->SetMouseInteract(MouseBit(miSelectCircle));
  struct Case {
    int dx, dy, points;
  } cases[] = {{3, 3, 50}, {100, 100, 628}, {100, 0, 50}};
  for (const Case& c : cases) {
    view->Deselect();  // a press inside a selection would move it
    Down(150, 150);
    Move(150 + c.dx, 150 + c.dy);
    EXPECT_EQ(view->GetSelectionPointCount(), c.points) << c.dx << "," << c.dy;
    Up(150 + c.dx, 150 + c.dy);
    s.clock.Advance(1000);
  }
  view->Deselect();
  Drag(150, 150, 190, 170);
  // Radii 40 and 20 about (150, 150).
  TVQMask* m = view->SelectionMask();
  EXPECT_TRUE(m->GetPixel(150, 150));
  EXPECT_TRUE(m->GetPixel(188, 150));
  EXPECT_TRUE(m->GetPixel(150, 168));
  EXPECT_FALSE(m->GetPixel(186, 166));  // the box's corner is outside
  EXPECT_FALSE(m->GetPixel(192, 150));
  EXPECT_EQ(m->X1(), 110);
  EXPECT_EQ(m->X2(), 189);
}

// The extent of the selection's points in picture coordinates.
TRect PvsPointBox(const TPictoraView* v) {
  TRect r{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  for (const TPoint& p : v->SelectionPolygon()->Points) {
    if (p.X == VQPolygonSeparator) continue;
    r.Left = std::min(r.Left, p.X), r.Top = std::min(r.Top, p.Y);
    r.Right = std::max(r.Right, p.X), r.Bottom = std::max(r.Bottom, p.Y);
  }
  return r;
}

// A drag past an edge of a larger picture scrolls one step at once, by how
// far the mouse is past the edge, then one step a timer tick while the
// button is held, up to the picture's end. After every step the shape's
// free side lies on the picture point under the mouse (held on the view's
// edge) while its start stays on the point pressed (within the pixel a
// rectangle's far end or half a zoomed pixel's scroll adds).
TEST_F(PictoraViewSelection, ADragPastTheEdgeScrollsAStepATickUpToTheEnd) {
  struct Tool {
    TVQMouseInteractItem item;
    bool centred;  // the press is the shape's centre, not a corner
  } tools[] = {{miSelect, false}, {miSelectCircle, true}, {miSelectLasso, false}};
  struct Way {
    int x, y;  // where the mouse goes, view coordinates (400 x 300 view)
    int dx, dy;  // the step expected on each axis
    double zoom;
  } ways[] = {{439, 170, 40, 0, 100},  {-15, 130, -15, 0, 100}, {230, 324, 0, 25, 200},
              {170, -60, 0, -60, 100}, {429, 309, 30, 10, 200}, {-20, -40, -20, -40, 100}};
  for (const Tool& tool : tools) {
    for (const Way& w : ways) {
      SCOPED_TRACE(testing::Message() << "tool " << int(tool.item) << " to " << w.x << "," << w.y);
      // 700 x 500 zoomed pixels, scrolled to the middle.
      Load(int(700 * 100 / w.zoom), int(500 * 100 / w.zoom));
      view->SetZoom(w.zoom);
      view->SetMouseInteract(MouseBit(tool.item));
      view->Deselect();
      view->SetScrollXY(150, 100);
      int maxX = 0, maxY = 0;
      view->GetMaxScroll(maxX, maxY);
      ASSERT_EQ(view->ScrollX(), 150);
      ASSERT_EQ(view->ScrollY(), 100);
      const int pressedX = view->ScreenToBitmapX(200), pressedY = view->ScreenToBitmapY(150);
      Down(200, 150);
      Move(w.dx < 0 ? 190 : 210, w.dy < 0 ? 145 : 155);  // the way it goes on
      Move(w.x, w.y);
      int sx = 150 + w.dx, sy = 100 + w.dy;
      EXPECT_EQ(view->ScrollX(), sx) << "one step at the move, no more";
      EXPECT_EQ(view->ScrollY(), sy);
      const int heldX = std::clamp(w.x, 0, 399), heldY = std::clamp(w.y, 0, 299);
      for (int tick = 0; tick < 40; ++tick) {
        SCOPED_TRACE(tick);
        const int freeX = view->ScreenToBitmapX(heldX), freeY = view->ScreenToBitmapY(heldY);
        const TRect box = PvsPointBox(view);
        if (w.dx != 0) {
          const int reach = w.dx > 0 ? box.Right : box.Left, start = w.dx > 0 ? box.Left : box.Right;
          EXPECT_NEAR(reach, freeX, 1);
          EXPECT_NEAR(tool.centred ? (box.Left + box.Right) / 2 : start, pressedX, 1);
        }
        if (w.dy != 0) {
          const int reach = w.dy > 0 ? box.Bottom : box.Top, start = w.dy > 0 ? box.Top : box.Bottom;
          EXPECT_NEAR(reach, freeY, 1);
          EXPECT_NEAR(tool.centred ? (box.Top + box.Bottom) / 2 : start, pressedY, 1);
        }
        if (testing::Test::HasFailure()) break;
        s.display.AdvanceTime(TPictoraView::kAutoScrollInterval);
        sx = std::clamp(sx + w.dx, 0, maxX), sy = std::clamp(sy + w.dy, 0, maxY);
        ASSERT_EQ(view->ScrollX(), sx);
        ASSERT_EQ(view->ScrollY(), sy);
      }
      EXPECT_TRUE(w.dx == 0 || sx == (w.dx > 0 ? maxX : 0));
      EXPECT_TRUE(w.dy == 0 || sy == (w.dy > 0 ? maxY : 0));
      EXPECT_FALSE(view->AutoScrolling()) << "nothing left to scroll";
      Up(w.x, w.y);
      s.clock.Advance(1000);  // the next press is no double click
      ASSERT_TRUE(view->HasSelection());
      // The mask reaches the picture's edge the drag went to.
      TVQMask* m = view->SelectionMask();
      const int iw = view->ImageWidth(), ih = view->ImageHeight();
      if (w.dx > 0) EXPECT_GE(m->X2(), iw - 2);
      if (w.dx < 0) EXPECT_LE(m->X1(), 1);
      if (w.dy > 0) EXPECT_GE(m->Y2(), ih - 2);
      if (w.dy < 0) EXPECT_LE(m->Y1(), 1);
    }
  }
}

// While it scrolls the program answers: keys and paints are handled between
// steps, and the release, or losing the mouse to another window, stops it
// short of the end.
TEST_F(PictoraViewSelection, ScrollingPastTheEdgeLeavesOtherInputAnsweredAndStopsWhenLetGo) {
  Load(2000, 300);
  view->SetMouseInteract(MouseBit(miSelect));
  std::vector<int> scrollAtKey;
  view->OnKeyDown = [&](TObject*, std::uint16_t&, TShiftState) { scrollAtKey.push_back(view->ScrollX()); };
  int paints = 0;
  view->OnPaint = [&](TObject*) { ++paints; };
  enum class End { Release, CaptureLost, Freed };
  for (End end : {End::Release, End::CaptureLost, End::Freed}) {
    SCOPED_TRACE(int(end));
    view->Deselect();
    view->SetScrollXY(0, 0);
    scrollAtKey.clear();
    Down(100, 100);
    const TPoint outside = At(449, 100);  // 50 past the right edge
    Move(449, 100);
    s.display.KeyPress(VK_RIGHT);
    ProcessPendingMessages();
    for (int tick = 1; tick <= 3; ++tick) {
      const int before = paints;
      view->Invalidate();
      ProcessPendingMessages();
      EXPECT_GT(paints, before) << "a paint between steps";
      s.display.AdvanceTime(TPictoraView::kAutoScrollInterval);
      s.display.KeyPress(VK_RIGHT);
      ProcessPendingMessages();
    }
    EXPECT_EQ(scrollAtKey, (std::vector<int>{50, 100, 150, 200}));
    ASSERT_TRUE(view->AutoScrolling());
    if (end == End::Release) {
      Up(449, 100);
    } else if (end == End::CaptureLost) {
      SetCapture(form->Handle());  // the button stays down
      ProcessPendingMessages();
    } else {
      delete view;
      view = nullptr;
    }
    s.display.AdvanceTime(20 * TPictoraView::kAutoScrollInterval);
    if (view) {
      EXPECT_EQ(view->ScrollX(), 200);
      EXPECT_FALSE(view->AutoScrolling());
    }
    if (end != End::Release) s.display.MouseUp(outside.X, outside.Y);
    ProcessPendingMessages();
    s.clock.Advance(1000);
  }
}

// The release may never reach the view holding the mouse (a loop took it
// and dropped it): the timer finds the button up and stops, for each tool
// that scrolls past the edge.
TEST_F(PictoraViewSelection, ScrollingPastTheEdgeStopsWhenTheReleaseNeverReachesTheView) {
  for (TVQMouseInteractItem tool : {miSelect, miSelectCircle, miSelectLasso}) {
    SCOPED_TRACE(int(tool));
    Load(2000, 300);
    view->SetMouseInteract(MouseBit(tool));
    view->Deselect();
    view->SetScrollXY(0, 0);
    ExpectHeldScrollStopsWhenLetGoUnseen(s.display, view, At(100, 100), At(449, 100),
                                         [this] { return view->ScrollX(); });
    EXPECT_FALSE(view->AutoScrolling());
    s.clock.Advance(1000);  // the next press is no double click
  }
}

TEST_F(PictoraViewSelection, PolygonClosesOnTheDoubleClick) {
  Load(100, 80);
  view->SetMouseInteract(MouseBit(miSelectPolygon));
  int changes = 0;
  view->OnSelectionChange = [&](TObject*) { ++changes; };
  Click(10, 10);
  s.clock.Advance(1000);
  Click(50, 10);
  s.clock.Advance(1000);
  Click(50, 40);
  s.clock.Advance(1000);
  EXPECT_TRUE(view->DrawingPolygon());
  EXPECT_EQ(view->GetSelectionPointCount(), 3);
  // A double click: its second press adds the point again, and the double
  // click takes it away and closes the polygon.
  Click(10, 40);
  Click(10, 40);
  EXPECT_FALSE(view->DrawingPolygon());
  ASSERT_EQ(view->GetSelectionPointCount(), 4);
  EXPECT_EQ(view->GetSelectionPoints()[3].X, 10);
  EXPECT_EQ(view->GetSelectionPoints()[3].Y, 40);
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(MaskIsRect(10, 10, 49, 39));
}

TEST_F(PictoraViewSelection, ChangingTheToolFinishesThePolygon) {
  Load(100, 80);
  view->SetMouseInteract(MouseBit(miSelectPolygon));
  for (TPoint p : {TPoint{10, 10}, TPoint{40, 10}, TPoint{40, 30}, TPoint{60, 60}}) {
    Click(p.X, p.Y);
    s.clock.Advance(1000);
  }
  view->SetMouseInteract(MouseBit(miSelect));
  EXPECT_FALSE(view->DrawingPolygon());
  // The last point goes: the triangle (10,10) (40,10) (40,30) stays.
  EXPECT_EQ(view->GetSelectionPointCount(), 3);
  EXPECT_TRUE(view->SelectionMask()->GetPixel(38, 12));
  EXPECT_FALSE(view->SelectionMask()->GetPixel(12, 28));
}

TEST_F(PictoraViewSelection, ConstrainedPolygonPointsSnapToEdgesAndDiagonals) {
  Load(300, 250);
  view->SetMouseInteract(MouseBit(miSelectPolygon));
  view->ConstrainSelection = true;
  Click(100, 100);
  s.clock.Advance(1000);
  Click(180, 110);  // nearly level: horizontal
  s.clock.Advance(1000);
  Click(185, 200);  // nearly below: vertical
  s.clock.Advance(1000);
  Click(160, 170);  // up-left, dx 20, dy 30: the larger offset shrinks
  const TPoint* p = view->GetSelectionPoints();
  ASSERT_EQ(view->GetSelectionPointCount(), 4);
  EXPECT_EQ(p[1].X, 180);
  EXPECT_EQ(p[1].Y, 100);
  EXPECT_EQ(p[2].X, 180);
  EXPECT_EQ(p[2].Y, 200);
  EXPECT_EQ(p[3].X, 160);
  EXPECT_EQ(p[3].Y, 180);
}

TEST_F(PictoraViewSelection, LassoFollowsTheMouseAndAClickDeselects) {
  Load(100, 80);
  view->SetMouseInteract(MouseBit(miSelectLasso));
  Down(10, 10);
  for (int x = 10; x <= 50; x += 10) Move(x, 10);
  for (int y = 10; y <= 40; y += 10) Move(50, y);
  Move(10, 40);
  Up(10, 40);
  s.clock.Advance(1000);
  EXPECT_FALSE(view->DrawingPolygon());
  EXPECT_TRUE(MaskIsRect(10, 10, 49, 39));
  Click(80, 70);
  EXPECT_FALSE(view->HasSelection());
}

TEST_F(PictoraViewSelection, MagicWandModesSelectTheSimilarPixels) {
  Load(40, 30);
  Square(5, 5, 14, 9, clRed);
  Square(25, 20, 29, 24, clRed);
  view->SetMouseInteract(MouseBit(miSelectMagicWand));
  struct Case {
    Byte mode;
    int count;
  } cases[] = {{0, 50}, {1, 50}, {2, 75}};
  for (const Case& c : cases) {
    view->MagicWandMode = c.mode;
    view->Deselect();  // a click inside a selection would move it
    Click(8, 7);
    s.clock.Advance(1000);
    EXPECT_TRUE(view->HasSelection()) << int(c.mode);
    EXPECT_EQ(MaskCount(), c.count) << int(c.mode);
    EXPECT_TRUE(view->SelectionMask()->GetPixel(14, 9));
    EXPECT_FALSE(view->SelectionMask()->GetPixel(15, 9));
  }
  // The outline mode keeps the traced polygon; Shift adds the other square.
  view->MagicWandMode = 0;
  view->Deselect();
  Click(8, 7);
  s.clock.Advance(1000);
  EXPECT_TRUE(MaskIsRect(5, 5, 14, 9));
  s.display.KeyDown(VK_SHIFT);
  Click(27, 22);
  s.display.KeyUp(VK_SHIFT);
  EXPECT_EQ(MaskCount(), 75);
}

TEST_F(PictoraViewSelection, DraggingInsideMovesTheSelectionUpToTheBorder) {
  Load(100, 80);
  view->SetMouseInteract(MouseBit(miSelect));
  Drag(10, 10, 49, 39);
  Drag(30, 25, 40, 30);  // inside, away from the grips: moves by (10, 5)
  EXPECT_TRUE(MaskIsRect(20, 15, 59, 44));
  Drag(40, 30, 95, 30);  // would leave on the right: stops at the edge
  EXPECT_TRUE(MaskIsRect(60, 15, 99, 44));
}

TEST_F(PictoraViewSelection, MovingWithCutBordersLimitsThePoints) {
  Load(100, 80);
  view->SelectionBase = vqsbBitmap;
  view->SelectRect(10, 10, 29, 19, 0);
  view->MoveSelection(-30, 0);  // stays inside
  EXPECT_EQ(view->SelectionPolygon()->Box.Left, 0);
  EXPECT_EQ(view->SelectionPolygon()->Box.Right, 20);
  view->SetSelectionOptions(view->SelectionOptions() | (1u << vqsoCutBorders));
  view->MoveSelection(90, 0);
  EXPECT_EQ(view->SelectionPolygon()->Box.Left, 90);
  EXPECT_EQ(view->SelectionPolygon()->Box.Right, 100);
  for (int i = 0; i < view->GetSelectionPointCount(); ++i) EXPECT_LE(view->GetSelectionPoints()[i].X, 100);
  // A free shape's mask moves with it, cut at the border.
  view->SelectRect(0, 0, 9, 9, 0);
  view->AddSelectionPoint(50, 50);
  view->SelectionBase = vqsbBitmap;
  view->Deselect();
  for (TPoint p : {TPoint{10, 10}, TPoint{30, 10}, TPoint{30, 30}, TPoint{10, 30}, TPoint{10, 20}})
    view->AddSelectionPoint(p.X, p.Y);
  const int before = MaskCount();
  view->MoveSelection(80, 0);
  EXPECT_LT(MaskCount(), before);
  EXPECT_TRUE(view->SelectionMask()->GetPixel(99, 15));
}

TEST_F(PictoraViewSelection, GripsResizeAndTurnOver) {
  Load(200, 150);
  view->SetMouseInteract(MouseBit(miSelect));
  Drag(20, 20, 59, 49);
  ASSERT_TRUE(MaskIsRect(20, 20, 59, 49));
  // The bottom-right grip sits on the box corner (60, 50).
  EXPECT_EQ(view->SelectionGripAt(60, 50), vqBottomRight);
  EXPECT_EQ(view->SelectionGripAt(20, 35), vqLeftSide);
  EXPECT_EQ(view->SelectionGripAt(40, 35), vqNone);
  Move(62, 52);
  EXPECT_EQ(view->ShownCursor(), kVQCursorMove2);
  Move(40, 35);
  EXPECT_EQ(view->ShownCursor(), kVQCursorMove);
  Move(150, 120);
  EXPECT_EQ(view->ShownCursor(), view->ViewCursor());
  Drag(60, 50, 80, 70);
  EXPECT_TRUE(MaskIsRect(20, 20, 80, 70));
  // Dragging the left side past the right edge turns the grip over.
  Down(20, 40);
  Move(100, 40);
  Move(110, 40);
  Up(110, 40);
  s.clock.Advance(1000);
  EXPECT_EQ(view->SelectionLeft(), 81);
  EXPECT_EQ(view->SelectionRight(), 110);
}

TEST_F(PictoraViewSelection, AntsMarchWithTheTimer) {
  Load(100, 80);
  view->DelayMarchingAnts = false;
  view->SelectionBase = vqsbBitmap;
  view->SelectRect(10, 10, 49, 39, 0);
  ASSERT_TRUE(view->HasSelection());
  view->Repaint();
  ProcessPendingMessages();
  // The outline's pixels are ants colours; inside and outside stay grey.
  const COLORREF black = RGB(0, 0, 0), white = RGB(255, 255, 255), grey = RGB(128, 128, 128);
  EXPECT_EQ(Shown(30, 25), grey);
  EXPECT_EQ(Shown(2, 2), grey);
  std::vector<COLORREF> seq;
  const int step0 = view->AntStep();
  for (int t = 0; t < 8; ++t) {
    seq.push_back(Shown(22, 10));  // between the grips
    EXPECT_TRUE(seq.back() == black || seq.back() == white);
    s.display.AdvanceTime(210);
  }
  EXPECT_EQ(view->AntStep(), step0 + 8);
  // Four ticks of one colour and four of the other at any one pixel.
  int blacks = 0;
  for (COLORREF c : seq) blacks += c == black;
  EXPECT_EQ(blacks, 4);
  // Along an edge: runs of four.
  int changesAlong = 0;
  for (int x = 17; x < 23; ++x) changesAlong += Shown(x, 10) != Shown(x - 1, 10);
  EXPECT_GE(changesAlong, 1);
  EXPECT_LE(changesAlong, 2);
  Snapshot("pictoraview_ants_rectangle");
}

TEST_F(PictoraViewSelection, AScrollHoldsTheAntsForTwoTicks) {
  Load(800, 600);
  view->SelectionBase = vqsbBitmap;
  view->SelectRect(10, 10, 300, 200, 0);
  view->SetScrollXY(5, 5);
  EXPECT_EQ(view->AntsCountdown(), 2);
  s.display.AdvanceTime(210);
  EXPECT_EQ(view->AntsCountdown(), 1);
  s.display.AdvanceTime(210);
  EXPECT_EQ(view->AntsCountdown(), 0);
}

TEST_F(PictoraViewSelection, APolygonBeingDrawnIsDashedFromItsPhase) {
  Load(100, 80);
  view->SetMouseInteract(MouseBit(miSelectPolygon));
  Click(10, 10);
  s.clock.Advance(1000);
  Click(60, 10);
  s.clock.Advance(1000);
  // The edge from (10, 10) to (60, 10), four pixels of each colour.
  std::string dashes;
  for (int x = 10; x < 26; ++x) {
    const COLORREF c = Shown(x, 10);
    dashes += c == RGB(0, 0, 0) ? 'b' : c == RGB(255, 255, 255) ? 'w' : '?';
  }
  const int phase = view->SelectionPolygon()->Phase;
  std::string want;
  for (int i = 0; i < 16; ++i) want += ((phase + i) / 4) % 2 ? 'w' : 'b';
  EXPECT_EQ(dashes, want);
}

TEST_F(PictoraViewSelection, StreamRoundTripRestoresPointsAndMask) {
  Load(64, 48);
  view->SetMouseInteract(MouseBit(miSelectCircle));
  Drag(30, 20, 50, 35);
  ASSERT_TRUE(view->HasSelection());
  const std::string mask = MaskPicture(64, 48);
  const std::vector<TPoint> points(view->GetSelectionPoints(),
                                   view->GetSelectionPoints() + view->GetSelectionPointCount());
  TMemoryStream stream;
  view->SaveSelectionToStream(&stream);
  EXPECT_EQ(stream.Size(), 12 + 8 * std::int64_t(points.size()) + 16 + 1 + 4 + 16 + 1 + 8 * 48);
  view->Deselect();
  EXPECT_EQ(MaskCount(), 0);
  stream.SetPosition(0);
  ASSERT_TRUE(view->LoadSelectionFromStream(&stream));
  EXPECT_TRUE(view->HasSelection());
  EXPECT_EQ(MaskPicture(64, 48), mask);
  ASSERT_EQ(view->GetSelectionPointCount(), int(points.size()));
  for (std::size_t i = 0; i < points.size(); ++i) EXPECT_EQ(view->GetSelectionPoints()[i], points[i]);
  // The stack: push, change, pop.
  view->PushSelection();
  view->Deselect();
  EXPECT_TRUE(view->PopSelection());
  EXPECT_EQ(MaskPicture(64, 48), mask);
  EXPECT_FALSE(view->PopSelection());
}

TEST_F(PictoraViewSelection, DamagedStreamsAreRefusedAndKeepTheSelection) {
  Load(32, 16);
  view->SelectionBase = vqsbBitmap;
  view->SelectRect(4, 4, 11, 9, 0);
  TMemoryStream good;
  view->SaveSelectionToStream(&good);
  std::vector<Byte> bytes(std::size_t(good.Size()));
  good.SetPosition(0);
  good.ReadBuffer(bytes.data(), std::int64_t(bytes.size()));
  view->SelectRect(20, 2, 25, 12, 0);
  const std::string kept = MaskPicture(32, 16);
  auto load = [&](const std::vector<Byte>& b) {
    TMemoryStream st;
    if (!b.empty()) st.WriteBuffer(b.data(), std::int64_t(b.size()));
    st.SetPosition(0);
    return view->LoadSelectionFromStream(&st);
  };
  auto put = [](std::vector<Byte> b, std::size_t at, std::uint32_t v) {
    std::memcpy(b.data() + at, &v, 4);
    return b;
  };
  // Every shortened stream is refused.
  for (std::size_t n = 0; n < bytes.size(); n += 7) {
    EXPECT_FALSE(load(std::vector<Byte>(bytes.begin(), bytes.begin() + long(n)))) << n;
    EXPECT_EQ(MaskPicture(32, 16), kept) << n;
  }
  const std::size_t bppAt = 12 + 4 * 8 + 16 + 1, flagAt = 12 + 4 * 8 + 16;
  struct Case {
    const char* what;
    std::vector<Byte> data;
  } cases[] = {
      {"negative width", put(bytes, 0, 0xFFFFFFFFu)},
      {"zero height", put(bytes, 4, 0)},
      {"huge point count", put(bytes, 8, 0x7FFFFFFFu)},
      {"negative point count", put(bytes, 8, 0x80000000u)},
      {"bits per pixel 4", put(bytes, bppAt, 4)},
      {"huge mask", put(put(bytes, 0, 100000), 4, 100000)},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(load(c.data)) << c.what;
    EXPECT_EQ(MaskPicture(32, 16), kept) << c.what;
  }
  std::vector<Byte> badFlag = bytes;
  badFlag[flagAt] = 7;
  EXPECT_FALSE(load(badFlag));
  EXPECT_TRUE(load(bytes));
  EXPECT_TRUE(MaskIsRect(4, 4, 11, 9));
}

TEST_F(PictoraViewSelection, ALoadedSelectionMovesInOnlyWhenItDoesNotFit) {
  Load(100, 80);
  view->SelectionBase = vqsbBitmap;
  view->SelectRect(10, 10, 29, 19, 0);
  TMemoryStream inside, outside;
  view->SaveSelectionToStream(&inside);
  view->SelectRect(70, 60, 89, 69, 0);
  view->SaveSelectionToStream(&outside);
  Load(60, 50);
  inside.SetPosition(0);
  ASSERT_TRUE(view->LoadSelectionFromStream(&inside));
  EXPECT_TRUE(MaskIsRect(10, 10, 29, 19));
  EXPECT_EQ(view->SelectionMask()->Width(), 60);
  outside.SetPosition(0);
  ASSERT_TRUE(view->LoadSelectionFromStream(&outside));
  EXPECT_TRUE(MaskIsRect(40, 40, 59, 49));
}

TEST_F(PictoraViewSelection, ZoomToSelectionByDraggingARectangle) {
  Load(400, 300);
  view->SetMouseInteract(MouseBit(miSelectZoom));
  Drag(100, 100, 199, 149);
  EXPECT_DOUBLE_EQ(view->Zoom(), 400);
  EXPECT_EQ(view->ScreenToBitmapX(0), 100);
  // Row trunc((400 - 50) / 4): the selection's middle in the middle.
  EXPECT_EQ(view->ScreenToBitmapY(0), 87);
  EXPECT_FALSE(view->HasSelection());
}

TEST_F(PictoraViewSelection, NavigatorFramesTheVisiblePartAndScrollsTheView) {
  Load(800, 600);
  auto* nav = new TPictoraView(form);
  nav->SetParent(form);
  nav->SetBounds(410, 0, 200, 150);
  view->SetZoom(200);
  view->SetScrollXY(100, 50);
  view->SetNavigator(nav);
  EXPECT_TRUE(nav->AutoFit);
  EXPECT_EQ(nav->MouseInteract(), MouseBit(miSelect));
  EXPECT_EQ(nav->GetImage(), view->GetImage());
  EXPECT_EQ(nav->SelectionLeft(), 50);
  EXPECT_EQ(nav->SelectionTop(), 25);
  // Up to the column under the drawn area's right edge.
  EXPECT_EQ(nav->SelectionRight(), 50 + 200);
  // Scrolling the view moves the frame.
  view->SetScrollXY(300, 150);
  EXPECT_EQ(nav->SelectionLeft(), 150);
  EXPECT_EQ(nav->SelectionTop(), 75);
  // Dragging the frame in the navigator scrolls the view.
  const double f = nav->Zoom() / 100;
  const TPoint a = nav->ClientToScreen(TPoint{nav->BitmapToScreenX(200), nav->BitmapToScreenY(100)});
  s.display.MouseDown(a.X, a.Y);
  s.display.MouseMove(a.X + int(40 * f), a.Y + int(20 * f));
  s.display.MouseUp(a.X + int(40 * f), a.Y + int(20 * f));
  ProcessPendingMessages();
  EXPECT_NEAR(view->ScrollX(), 2 * nav->SelectionLeft(), 2);
  EXPECT_GT(view->ScrollX(), 300);
  delete nav;
  EXPECT_EQ(view->Navigator(), nullptr);
  view->SetScrollXY(0, 0);  // no navigator to tell
}

}  // namespace
