// MDI children in a frame form: which child is active and what its forms
// are told, the frame's title with a maximized child, and the arrangements.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/platform/ui/FormTestFixture.h"
#include "tests/platform/ui/MdiMaximizeTable.h"
#include "tests/support/DibDC.h"
#include "platform/rtl/core/Exceptions.h"
#include "platform/rtl/text/StockTexts.h"
#include "platform/ui/controls/ExtCtrls.h"
#include "platform/ui/edits/Edit.h"
#include "platform/ui/forms/Screen.h"
#include "platform/ui/lists/ListBox.h"
#include "platform/ui/menus/MenuBar.h"
#include "platform/ui/menus/MenuWindow.h"
#include "platform/ui/menus/Menus.h"

namespace {

class MdiTest : public FormsTest {
 protected:
  TForm* frame = nullptr;
  std::vector<std::string> log;

  void SetUp() override {
    frame = NewForm(0, 0, 800, 600);
    frame->SetCaption("Frame");
    frame->SetFormStyle(fsMDIForm);
    frame->Show();
    s.display.RunUntilIdle();
    ASSERT_NE(frame->ClientHandle(), nullptr);
  }
  // The handlers log into this fixture: the forms go while it still exists.
  void TearDown() override {
    app.DestroyComponents();
    s.display.RunUntilIdle();
  }

  TForm* Child(const std::string& name, int x = 0, int y = 0) {
    auto* c = new TForm(&app);
    c->SetName(name);
    c->SetCaption(name);
    c->SetFormStyle(fsMDIChild);
    c->SetBounds(x, y, 200, 150);
    c->OnActivate = [this, name](TObject*) { log.push_back(name + "+"); };
    c->OnDeactivate = [this, name](TObject*) { log.push_back(name + "-"); };
    c->Show();
    s.display.RunUntilIdle();
    return c;
  }
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(log);
    return out;
  }
  std::string ShownTitle() { return s.display.Native(frame->Handle())->title; }
  std::vector<TCustomForm*> Order() {
    std::vector<TCustomForm*> out;
    for (int i = 0; i < frame->MDIChildCount(); ++i) out.push_back(frame->MDIChildren(i));
    return out;
  }
  using V = std::vector<std::string>;
};

TEST_F(MdiTest, ActivationMovesBetweenChildrenWithOneEventEach) {
  TForm* a = Child("A", 0, 0);
  EXPECT_EQ(Take(), (V{"A+"}));
  TForm* b = Child("B", 300, 200);
  EXPECT_EQ(Take(), (V{"A-", "B+"}));
  EXPECT_TRUE(b->Active());
  EXPECT_FALSE(a->Active());

  // A click on the lower child raises and activates it.
  TPoint p = a->ClientToScreen(TPoint{20, 20});
  s.display.Click(p.X, p.Y);
  s.display.RunUntilIdle();
  EXPECT_EQ(frame->ActiveMDIChild(), a);
  EXPECT_EQ(Take(), (V{"B-", "A+"}));

  frame->Next();
  EXPECT_EQ(frame->ActiveMDIChild(), b);
  EXPECT_EQ(Take(), (V{"A-", "B+"}));
  frame->Previous();
  EXPECT_EQ(frame->ActiveMDIChild(), a);
  EXPECT_EQ(Take(), (V{"B-", "A+"}));

  // Arranging keeps the active child: nobody is told anything.
  frame->Cascade();
  frame->Tile();
  EXPECT_EQ(frame->ActiveMDIChild(), a);
  EXPECT_EQ(Take(), V{});

  // Hiding the active child hands activation down; a freed child is never told.
  a->Hide();
  EXPECT_EQ(Take(), (V{"A-", "B+"}));
  a->Show();
  s.display.RunUntilIdle();
  EXPECT_EQ(Take(), (V{"B-", "A+"}));
  delete a;
  s.display.RunUntilIdle();
  EXPECT_EQ(Take(), (V{"B+"}));
  EXPECT_EQ(frame->ActiveMDIChild(), b);
  EXPECT_TRUE(b->Active());
}

// Only the active child's caption looks active, and a child without an
// icon of its own shows the application icon in its slot.
TEST_F(MdiTest, OnlyTheActiveChildsCaptionLooksActive) {
  TForm* a = Child("A", 0, 0);
  TForm* b = Child("B", 300, 200);
  auto captionPixel = [&](TForm* f, int dx) {
    RECT wr{}, fr{};
    GetWindowRect(f->Handle(), &wr);
    GetWindowRect(frame->Handle(), &fr);
    const int caption = GetSystemMetrics(SM_CXFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2;
    return s.display.PixelAt(frame->Handle(), wr.Left - fr.Left + dx, wr.Top - fr.Top + caption);
  };
  const int mid = 100;
  EXPECT_EQ(captionPixel(b, mid), GetSysColor(COLOR_ACTIVECAPTION));
  EXPECT_EQ(captionPixel(a, mid), GetSysColor(COLOR_INACTIVECAPTION));
  frame->Previous();
  s.display.RunUntilIdle();
  ASSERT_EQ(frame->ActiveMDIChild(), a);
  EXPECT_EQ(captionPixel(a, mid), GetSysColor(COLOR_ACTIVECAPTION));
  EXPECT_EQ(captionPixel(b, mid), GetSysColor(COLOR_INACTIVECAPTION));
  // The icon slot holds a picture, not bare caption.
  const int iconLeft = GetSystemMetrics(SM_CXFRAME) + 2;
  const int iconSize = GetSystemMetrics(SM_CXSMICON);
  int drawn = 0;
  for (int x = iconLeft; x < iconLeft + iconSize; ++x)
    if (captionPixel(b, x) != GetSysColor(COLOR_INACTIVECAPTION)) ++drawn;
  EXPECT_GT(drawn, 0);
}

TEST_F(MdiTest, AHandlerFreeingItsFormOrRaisingAnotherSettles) {
  TForm* a = Child("A");
  TForm* b = Child("B", 40, 40);
  TForm* c = Child("C", 80, 80);
  Take();
  // When B comes up its handler brings A up instead: A ends active, once.
  b->OnActivate = [this, a](TObject*) {
    log.push_back("B+");
    SetWindowPos(a->Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  };
  frame->Next();  // C to the bottom: B is on top
  EXPECT_EQ(frame->ActiveMDIChild(), a);
  EXPECT_EQ(Take(), (V{"C-", "B+", "B-", "A+"}));
  b->OnActivate = nullptr;
  // A child freeing itself on deactivation leaves no dangling active child.
  a->OnDeactivate = [a](TObject*) { a->Release(); };
  SetWindowPos(c->Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  s.display.RunUntilIdle();
  EXPECT_EQ(frame->MDIChildCount(), 2);
  EXPECT_EQ(frame->ActiveMDIChild(), c);
  EXPECT_EQ(Take(), (V{"C+"}));
}

TEST_F(MdiTest, FrameTitleShowsTheMaximizedActiveChild) {
  TForm* doc = Child("Doc");
  EXPECT_EQ(ShownTitle(), "Frame");
  doc->SetWindowState(wsMaximized);
  EXPECT_EQ(ShownTitle(), "Frame - [Doc]");
  EXPECT_EQ(frame->Caption(), "Frame");

  struct TStep {
    const char* what;
    std::function<void()> act;
    const char* title;
  } steps[] = {
      {"frame caption", [&] { frame->SetCaption("Main"); }, "Main - [Doc]"},
      {"child caption", [&] { doc->SetCaption("Photo"); }, "Main - [Photo]"},
      {"restored", [&] { doc->SetWindowState(wsNormal); }, "Main"},
      {"maximized again", [&] { doc->SetWindowState(wsMaximized); }, "Main - [Photo]"},
      // A child coming up over a maximized one is maximized in its place.
      {"new child on top", [&] { Child("Other", 10, 10); }, "Main - [Other]"},
      {"maximized child back on top", [&] { frame->Next(); }, "Main - [Photo]"},
      // The next child is maximized in the place of one that goes.
      {"child freed", [&] { delete doc; s.display.RunUntilIdle(); }, "Main - [Other]"},
      {"last child freed", [&] { delete frame->MDIChildren(0); s.display.RunUntilIdle(); }, "Main"},
  };
  for (auto& step : steps) {
    step.act();
    EXPECT_EQ(ShownTitle(), step.title) << step.what;
    EXPECT_EQ(frame->Caption(), "Main") << step.what;
  }
}

TEST_F(MdiTest, ChildrenAreListedTopmostFirst) {
  EXPECT_EQ(frame->MDIChildCount(), 0);
  EXPECT_EQ(frame->ActiveMDIChild(), nullptr);
  TForm* a = Child("A");
  TForm* b = Child("B");
  TForm* c = Child("C");
  EXPECT_EQ(Order(), (std::vector<TCustomForm*>{c, b, a}));
  EXPECT_THROW(frame->MDIChildren(3), EListError);
  EXPECT_THROW(frame->MDIChildren(-1), EListError);
  frame->Next();  // the top goes to the bottom
  EXPECT_EQ(Order(), (std::vector<TCustomForm*>{b, a, c}));
  frame->Next();
  EXPECT_EQ(Order(), (std::vector<TCustomForm*>{a, c, b}));
  frame->Previous();  // the bottom comes back up
  EXPECT_EQ(Order(), (std::vector<TCustomForm*>{b, a, c}));
  EXPECT_EQ(frame->ActiveMDIChild(), b);
}

TEST_F(MdiTest, CascadeStepsDownWithTheActiveChildOnTop) {
  TForm* a = Child("A", 300, 300);
  TForm* b = Child("B", 200, 10);
  TForm* c = Child("C", 5, 250);
  b->SetWindowState(wsMaximized);  // B comes up
  frame->Previous();  // A on top: active, and maximized in B's place
  ASSERT_EQ(frame->ActiveMDIChild(), a);
  ASSERT_EQ(a->WindowState(), wsMaximized);
  frame->Cascade();
  RECT client;
  GetClientRect(frame->ClientHandle(), &client);
  const int w = client.Width() * 2 / 3, h = client.Height() * 2 / 3;
  // Bottom to top: C, B, A, each one step further down and right.
  struct {
    TForm* f;
    int step;
  } expected[] = {{c, 0}, {b, 1}, {a, 2}};
  for (auto& e : expected) {
    EXPECT_EQ(e.f->BoundsRect(), Bounds(24 * e.step, 24 * e.step, w, h)) << e.f->Name();
    EXPECT_EQ(e.f->WindowState(), wsNormal) << e.f->Name();
  }
  EXPECT_EQ(Order(), (std::vector<TCustomForm*>{a, b, c}));
}

// Windows hands activation to the next child that is not an icon; with
// only icons left, the last one minimized stays active.
TEST_F(MdiTest, MinimizingTheActiveChildActivatesTheNextOneNotMinimized) {
  struct TCase {
    const char* how;
    std::function<void(TForm*)> minimize;
  } cases[] = {
      {"SetWindowState", [](TForm* c) { c->SetWindowState(wsMinimized); }},
      {"the window command", [](TForm* c) { SendMessage(c->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0); }},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.how);
    while (frame->MDIChildCount()) delete frame->MDIChildren(0);
    s.display.RunUntilIdle();
    TForm* a = Child("A", 0, 0);
    TForm* b = Child("B", 30, 30);
    b->SetWindowState(wsMinimized);
    TForm* c = Child("C", 60, 60);
    s.display.RunUntilIdle();
    ASSERT_EQ(frame->ActiveMDIChild(), c);
    Take();
    k.minimize(c);
    s.display.RunUntilIdle();
    EXPECT_EQ(frame->ActiveMDIChild(), a);
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessage(frame->ClientHandle(), WM_MDIGETACTIVE, 0, 0)), a->Handle());
    EXPECT_TRUE(a->Active());
    EXPECT_FALSE(c->Active());
    EXPECT_EQ(Take(), (V{"C-", "A+"}));
    k.minimize(a);
    s.display.RunUntilIdle();
    EXPECT_EQ(frame->ActiveMDIChild(), a);
    EXPECT_TRUE(a->Active());
    EXPECT_EQ(Take(), V{});
  }
}

// Windows starts the cascade again at the client's top-left corner where
// the next child would reach past the client.
TEST_F(MdiTest, ACascadeOfManyChildrenStaysInsideTheClient) {
  // A client of 896 x 696.
  RECT client{};
  GetClientRect(frame->ClientHandle(), &client);
  frame->SetBounds(0, 0, frame->Width() + 896 - client.Width(), frame->Height() + 696 - client.Height());
  s.display.RunUntilIdle();
  GetClientRect(frame->ClientHandle(), &client);
  ASSERT_EQ(client.Width(), 896);
  ASSERT_EQ(client.Height(), 696);
  for (int i = 0; i < 20; ++i) Child("K" + std::to_string(i + 1), 13 * i, 7 * i);
  TForm* active = static_cast<TForm*>(frame->ActiveMDIChild());
  frame->Cascade();
  s.display.RunUntilIdle();
  if (const char* dir = std::getenv("LUMIQA_SNAPSHOT_DIR"))
    s.display.WriteBmp(frame->Handle(), (std::string(dir) + "/mdi_cascade_20.bmp").c_str());
  std::vector<TCustomForm*> order = Order();
  ASSERT_EQ(order.size(), 20u);
  EXPECT_EQ(order.front(), active);
  // Bottom to top: each child one step down and right of the one below,
  // or back at the corner.
  int restarts = 0;
  TRect below{};
  for (int i = 19; i >= 0; --i) {
    const TRect r = order[size_t(i)]->BoundsRect();
    SCOPED_TRACE(order[size_t(i)]->Name());
    EXPECT_GE(r.Left, 0);
    EXPECT_GE(r.Top, 0);
    EXPECT_LE(r.Right, client.Right);
    EXPECT_LE(r.Bottom, client.Bottom);
    if (i < 19 && r.Left == 0 && r.Top == 0) {
      ++restarts;
    } else if (i < 19) {
      EXPECT_EQ(r.Left, below.Left + 24);
      EXPECT_EQ(r.Top, below.Top + 24);
    }
    if (i < 19) {
      EXPECT_EQ(r.Width(), below.Width());
      EXPECT_EQ(r.Height(), below.Height());
    }
    below = r;
  }
  EXPECT_EQ(restarts, 1);
  EXPECT_FALSE(GetWindowLong(frame->ClientHandle(), GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL));
}

// Windows' client shows scroll bars over the reach of its children, the
// view at position 0; scrolling moves the children.
TEST_F(MdiTest, TheClientShowsScrollBarsWhenChildrenReachOutside) {
  RECT client{};
  GetClientRect(frame->ClientHandle(), &client);
  const int cw = client.Width(), ch = client.Height();
  auto bars = [&] { return GetWindowLong(frame->ClientHandle(), GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL); };
  struct TCase {
    const char* where;
    int x, y;
    LONG shown;
  } cases[] = {
      {"inside", 10, 10, 0},
      {"past the right", cw - 100, 10, WS_HSCROLL},
      {"past the bottom", 10, ch - 50, WS_VSCROLL},
      {"past the left and top", -40, -30, WS_HSCROLL | WS_VSCROLL},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.where);
    while (frame->MDIChildCount()) delete frame->MDIChildren(0);
    s.display.RunUntilIdle();
    TForm* a = Child("A", 10, 10);
    a->SetBounds(k.x, k.y, 200, 150);
    s.display.RunUntilIdle();
    EXPECT_EQ(bars(), k.shown);
    if (const char* dir = std::getenv("LUMIQA_SNAPSHOT_DIR"); dir && k.shown == (WS_HSCROLL | WS_VSCROLL))
      s.display.WriteBmp(frame->Handle(), (std::string(dir) + "/mdi_client_scroll_bars.bmp").c_str());
    if (k.shown & WS_HSCROLL) {
      SCROLLINFO si;
      si.fMask = SIF_ALL;
      ASSERT_TRUE(GetScrollInfo(frame->ClientHandle(), SB_HORZ, &si));
      EXPECT_EQ(si.nPos, 0);
      EXPECT_EQ(si.nMin, std::min(0, k.x));
      EXPECT_EQ(si.nMax, std::max(int(si.nPage), k.x + 200) - 1);
    }
  }
  // Scrolled to the far right, the child's right edge meets the client's;
  // all of it in view, the bar goes, as nothing lies outside any more.
  auto* a = static_cast<TForm*>(frame->MDIChildren(0));
  a->SetBounds(cw - 100, 10, 200, 150);
  s.display.RunUntilIdle();
  ASSERT_EQ(bars(), WS_HSCROLL);
  SendMessage(frame->ClientHandle(), WM_HSCROLL, SB_RIGHT, 0);
  SendMessage(frame->ClientHandle(), WM_HSCROLL, SB_ENDSCROLL, 0);
  s.display.RunUntilIdle();
  GetClientRect(frame->ClientHandle(), &client);
  EXPECT_EQ(a->Left() + a->Width(), client.Right);
  EXPECT_EQ(a->Top(), 10);
  EXPECT_EQ(bars(), 0);
  // A line at a time, back and forth: every child moves, and the one at
  // the left edge that goes out of view keeps the way back open.
  a->SetBounds(cw - 100, 10, 200, 150);
  TForm* b = Child("B", 0, 200);
  s.display.RunUntilIdle();
  SendMessage(frame->ClientHandle(), WM_HSCROLL, SB_LINERIGHT, 0);
  s.display.RunUntilIdle();
  const int line = GetSystemMetrics(SM_CXVSCROLL);
  EXPECT_EQ(a->Left(), cw - 100 - line);
  EXPECT_EQ(b->Left(), -line);
  SendMessage(frame->ClientHandle(), WM_HSCROLL, SB_LINELEFT, 0);
  s.display.RunUntilIdle();
  EXPECT_EQ(a->Left(), cw - 100);
  EXPECT_EQ(b->Left(), 0);
  delete b;
  s.display.RunUntilIdle();
  // Maximized, the child fills the client: no bars, and it fills the room
  // the bar it was maximized under leaves as it goes.
  ASSERT_EQ(bars(), WS_HSCROLL);
  a->SetWindowState(wsMaximized);
  s.display.RunUntilIdle();
  EXPECT_EQ(bars(), 0);
  GetClientRect(frame->ClientHandle(), &client);
  EXPECT_EQ(a->BoundsRect(), Bounds(0, 0, client.Width(), client.Height()));
  a->SetWindowState(wsNormal);
  s.display.RunUntilIdle();
  EXPECT_EQ(bars(), WS_HSCROLL);
  // Back inside, they go.
  a->SetBounds(10, 10, 200, 150);
  s.display.RunUntilIdle();
  EXPECT_EQ(bars(), 0);
}

TEST_F(MdiTest, TileSharesTheClientAreaWithoutGapsOrOverlap) {
  RECT client;
  for (int n : {1, 2, 3, 5}) {
    for (int i = 0; i < n; ++i) Child("T" + std::to_string(i), 7 * i, 5 * i);
    frame->MDIChildren(0)->SetWindowState(wsMaximized);
    frame->Tile();
    GetClientRect(frame->ClientHandle(), &client);
    long area = 0;
    for (int i = 0; i < n; ++i) {
      TCustomForm* f = frame->MDIChildren(i);
      TRect r = f->BoundsRect();
      EXPECT_GE(r.Left, 0);
      EXPECT_GE(r.Top, 0);
      EXPECT_LE(r.Right, client.Right);
      EXPECT_LE(r.Bottom, client.Bottom);
      area += long(r.Width()) * r.Height();
      for (int j = 0; j < i; ++j) {
        TRect o = frame->MDIChildren(j)->BoundsRect();
        bool overlap = r.Left < o.Right && o.Left < r.Right && r.Top < o.Bottom && o.Top < r.Bottom;
        EXPECT_FALSE(overlap) << n << " children: " << i << " overlaps " << j;
      }
    }
    // Every cell is used except the empty ones of the last row.
    const int cols = n == 1 ? 1 : n <= 4 ? 2 : 3, rows = (n + cols - 1) / cols;
    EXPECT_LE(area, long(client.Width()) * client.Height()) << n;
    EXPECT_GE(area, long(client.Width()) * client.Height() * n / (cols * rows) - 2 * client.Width()) << n;
    while (frame->MDIChildCount()) delete frame->MDIChildren(0);
  }
}

}  // namespace


namespace {

// A child's caption button as the mouse finds it: the point a hit test
// answers with the button's code, on the caption's middle line.
POINT CaptionButtonAt(HWND child, int hit) {
  RECT wr{};
  GetWindowRect(child, &wr);
  const int y = wr.Top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2;
  for (int x = wr.Right - 1; x > wr.Left; --x)
    if (SendMessage(child, WM_NCHITTEST, 0, PointToLParam(POINT{x, y})) == hit) return POINT{x - 4, y};
  return POINT{-1, -1};
}

// Pixels of the frame's surface by screen point.
class MdiPaintTest : public MdiTest {
 protected:
  COLORREF At(TPoint p) {
    RECT fr{};
    GetWindowRect(frame->Handle(), &fr);
    return s.display.PixelAt(frame->Handle(), p.X - fr.Left, p.Y - fr.Top);
  }
  // Pixels inside the edit's client area that are not the window colour.
  int NotWhiteInside(TEdit* edit) {
    int wrong = 0;
    const TPoint o = edit->ClientToScreen(TPoint{0, 0});
    for (int y = 1; y < edit->ClientHeight() - 1; ++y)
      for (int x = 1; x < edit->ClientWidth() - 1; ++x)
        if (At(TPoint{o.X + x, o.Y + y}) != GetSysColor(COLOR_WINDOW)) ++wrong;
    return wrong;
  }
  void Snap(const char* name) {
    if (const char* dir = std::getenv("LUMIQA_SNAPSHOT_DIR"))
      s.display.WriteBmp(frame->Handle(), (std::string(dir) + "/" + name + ".bmp").c_str());
  }
};

// Holding a caption button leaves the client as it was, and maximizing
// through the button paints the child's controls where they now are.
TEST_F(MdiPaintTest, ACaptionButtonHeldOrUsedKeepsTheChildDrawn) {
  TForm* doc = Child("Doc", 20, 20);
  auto* edit = new TEdit(doc);
  edit->SetParent(doc);
  edit->SetBounds(0, 0, 150, 40);
  s.display.RunUntilIdle();
  ASSERT_EQ(NotWhiteInside(edit), 0);
  const TPoint face = doc->ClientToScreen(TPoint{100, 80});
  ASSERT_EQ(At(face), GetSysColor(COLOR_BTNFACE));

  struct TCase {
    const char* what;
    bool release;  // let go over the button (else beside it)
    TWindowState after;
  } cases[] = {{"held, then let go elsewhere", false, wsNormal}, {"clicked", true, wsMaximized}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    const POINT button = CaptionButtonAt(doc->Handle(), HTMAXBUTTON);
    ASSERT_GE(button.X, 0);
    const TPoint faceNow = doc->ClientToScreen(TPoint{100, 80});
    int wrongWhileHeld = -1;
    COLORREF faceWhileHeld = 0;
    After(50, [&] {
      wrongWhileHeld = NotWhiteInside(edit);
      faceWhileHeld = At(faceNow);
      if (c.release) s.display.MouseUp(button.X, button.Y);
      else s.display.MouseUp(button.X, button.Y + 200);
    });
    s.display.MouseDown(button.X, button.Y);
    s.display.RunUntilIdle();
    EXPECT_EQ(wrongWhileHeld, 0);
    EXPECT_EQ(faceWhileHeld, GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(doc->WindowState(), c.after);
    s.display.AdvanceTime(1000);  // no double click with the next press
  }
  Snap("mdi_maximized_by_button");
  // The edit moved with the child's client: all of it is drawn there.
  EXPECT_EQ(NotWhiteInside(edit), 0);
  const TPoint corner = edit->ClientToScreen(TPoint{-1, -1});
  EXPECT_NE(At(corner), GetSysColor(COLOR_WINDOW));  // its sunken edge
}

// "" when the child's maximize button shows the restore glyph (restore) or
// the maximize glyph, as DrawFrameControl draws them; else where it differs.
std::string MaxButtonGlyphWrong(THeadlessSession& s, HWND frame, HWND child, bool restore) {
  RECT wr{}, fr{};
  GetWindowRect(child, &wr);
  GetWindowRect(frame, &fr);
  const int top = wr.Top + GetSystemMetrics(SM_CYFRAME), h = GetSystemMetrics(SM_CYCAPTION);
  int left = -1, right = -1;
  for (int x = wr.Left; x < wr.Right; ++x)
    if (SendMessage(child, WM_NCHITTEST, 0, PointToLParam(POINT{x, top + h / 2})) == HTMAXBUTTON) {
      if (left < 0) left = x;
      right = x + 1;
    }
  if (left < 0) return "no maximize button";
  const int w = right - left;
  HBITMAP bitmap = nullptr;
  HDC dc = testsupport::NewDibDC(w, h, &bitmap);
  RECT face{2, 2, w - 2, h - 2};
  DrawFrameControl(dc, &face, DFC_CAPTION, restore ? DFCS_CAPTIONRESTORE : DFCS_CAPTIONMAX);
  std::string wrong;
  for (int y = 2; y < h - 2 && wrong.empty(); ++y)
    for (int x = 2; x < w - 2 && wrong.empty(); ++x)
      if (s.display.PixelAt(frame, left + x - fr.Left, top + y - fr.Top) != GetPixel(dc, x, y))
        wrong = std::string(restore ? "not the restore glyph" : "not the maximize glyph") + " at " +
                std::to_string(x) + "," + std::to_string(y);
  testsupport::FreeDibDC(dc, bitmap);
  return wrong;
}

// Any maximize (the form's state, the window command, ShowWindow) is undone
// by any restore, on the active child or one under another: it comes back
// at its bounds, and maximized it comes up active over the others, as on
// Windows 7. A frame without a menu bar leaves the child its caption, whose
// button shows the glyph of its state.
TEST_F(MdiPaintTest, AnyMaximizeIsUndoneByAnyRestore) {
  frame->SetBounds(0, 0, 420, 320);  // no larger than the cases need: each step compares every pixel
  s.display.RunUntilIdle();
  mditable::TFixture f;
  f.frame = frame;
  f.child = [this](const std::string& name, const TRect& b) {
    TForm* c = Child(name, b.Left, b.Top);
    c->SetBounds(b.Left, b.Top, b.Width(), b.Height());
    s.display.RunUntilIdle();
    return c;
  };
  f.idle = [this] { s.display.RunUntilIdle(); };
  f.shownTitle = [this] { return ShownTitle(); };
  f.differenceFromFullRepaint = [this](HWND top) { return DifferenceFromFullRepaint(top); };
  f.looksWrong = [this](TForm* c, bool maximized) {
    return MaxButtonGlyphWrong(s, frame->Handle(), c->Handle(), maximized);
  };
  mditable::RunMaximizeRestoreTable(f);
}

// A maximized or minimized child whose window is made anew (as when a
// skinned frame is attached to it) is so again, and a restore still gives
// back the bounds it had before.
TEST_F(MdiPaintTest, AChildMadeAnewKeepsTheBoundsARestoreGivesBack) {
  for (const TWindowState state : {wsMaximized, wsMinimized}) {
    SCOPED_TRACE(state == wsMaximized ? "maximized" : "minimized");
    while (frame->MDIChildCount()) delete frame->MDIChildren(0);
    s.display.RunUntilIdle();
    TForm* doc = Child("Doc", 44, 36);
    const TRect normal = doc->BoundsRect();
    doc->SetWindowState(state);
    s.display.RunUntilIdle();
    const HWND before = doc->Handle();
    doc->RecreateWnd();
    s.display.RunUntilIdle();
    ASSERT_NE(doc->Handle(), before);
    EXPECT_EQ(IsZoomed(doc->Handle()) != FALSE, state == wsMaximized);
    EXPECT_EQ(IsIconic(doc->Handle()) != FALSE, state == wsMinimized);
    EXPECT_EQ(doc->WindowState(), state);
    doc->SetWindowState(wsNormal);
    s.display.RunUntilIdle();
    EXPECT_EQ(doc->BoundsRect(), normal);
    EXPECT_EQ(DifferenceFromFullRepaint(frame->Handle()), "");
  }
}

// A child maximized or restored at the size it has still changes state: one
// exactly filling the client, and one a pixel short of it.
TEST_F(MdiPaintTest, AChildMaximizedAtItsOwnSizeChangesState) {
  RECT client{};
  GetClientRect(frame->ClientHandle(), &client);
  for (const int shortBy : {0, 1}) {
    SCOPED_TRACE(testing::Message() << shortBy << " pixel(s) short of the client");
    while (frame->MDIChildCount()) delete frame->MDIChildren(0);
    s.display.RunUntilIdle();
    TForm* doc = Child("Doc", 0, 0);
    const TRect normal = Bounds(0, 0, client.Width() - shortBy, client.Height());
    doc->SetBounds(normal.Left, normal.Top, normal.Width(), normal.Height());
    s.display.RunUntilIdle();
    ShowWindow(doc->Handle(), SW_MAXIMIZE);
    s.display.RunUntilIdle();
    EXPECT_EQ(doc->WindowState(), wsMaximized);
    EXPECT_EQ(ShownTitle(), "Frame - [Doc]");
    EXPECT_EQ(MaxButtonGlyphWrong(s, frame->Handle(), doc->Handle(), true), "");
    ShowWindow(doc->Handle(), SW_RESTORE);
    s.display.RunUntilIdle();
    EXPECT_EQ(doc->WindowState(), wsNormal);
    EXPECT_EQ(doc->BoundsRect(), normal);
    EXPECT_EQ(ShownTitle(), "Frame");
    EXPECT_EQ(MaxButtonGlyphWrong(s, frame->Handle(), doc->Handle(), false), "");
  }
}

// A maximized child asked to minimize becomes an icon, however it is asked
// (Close and Ctrl+F4 minimize by default), and the children it uncovers
// are painted.
TEST_F(MdiPaintTest, AMaximizedChildMinimizesInsteadOfRestoring) {
  struct TCase {
    const char* how;
    std::function<void(TForm*)> act;
  } cases[] = {
      {"SetWindowState", [](TForm* c) { c->SetWindowState(wsMinimized); }},
      {"Close", [](TForm* c) { c->Close(); }},
      {"Ctrl+F4",
       [this](TForm*) {
         s.display.KeyDown(VK_CONTROL);
         s.display.KeyPress(VK_F4);
         s.display.KeyUp(VK_CONTROL);
         app.ProcessMessages();
       }},
      {"the close button",
       [this](TForm* c) {
         const POINT p = CaptionButtonAt(c->Handle(), HTCLOSE);
         ASSERT_GE(p.X, 0);
         s.display.Click(p.X, p.Y);
         app.ProcessMessages();
       }},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.how);
    while (frame->MDIChildCount()) delete frame->MDIChildren(0);
    s.display.RunUntilIdle();
    TForm* a = Child("A", 0, 0);
    auto* edit = new TEdit(a);
    edit->SetParent(a);
    edit->SetBounds(10, 10, 150, 22);
    edit->SetText("under the maximized one");
    TForm* b = Child("B", 40, 40);
    b->SetWindowState(wsMaximized);
    s.display.RunUntilIdle();
    ASSERT_EQ(ShownTitle(), "Frame - [B]");
    k.act(b);
    s.display.RunUntilIdle();
    EXPECT_EQ(b->WindowState(), wsMinimized);
    EXPECT_TRUE(IsIconic(b->Handle()));
    EXPECT_FALSE(IsZoomed(b->Handle()));
    EXPECT_EQ(ShownTitle(), "Frame");
    EXPECT_EQ(DifferenceFromFullRepaint(frame->Handle()), "");
    // Restored, it comes back at the place it had before it was maximized.
    b->SetWindowState(wsNormal);
    s.display.RunUntilIdle();
    EXPECT_EQ(b->BoundsRect(), Bounds(40, 40, 200, 150));
    s.display.AdvanceTime(1000);
  }
}

// A point of a child's caption clear of its icon and buttons.
POINT CaptionTextAt(HWND child) {
  RECT wr{};
  GetWindowRect(child, &wr);
  const int y = wr.Top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2;
  for (int x = wr.Left + GetSystemMetrics(SM_CXFRAME) + GetSystemMetrics(SM_CXSIZE); x < wr.Right; ++x)
    if (SendMessage(child, WM_NCHITTEST, 0, PointToLParam(POINT{x, y})) == HTCAPTION) return POINT{x + 2, y};
  return POINT{-1, -1};
}

// A minimized child, however it is asked and whether it was maximized or
// not, becomes its caption bar (SM_CXMINIMIZED x SM_CYMINIMIZED) beside the
// icon already at the client's bottom-left corner, with no room for its
// content or scroll bars; restored, however asked, it gets back the bounds
// it had before (those before a maximize too) and comes up active.
TEST_F(MdiPaintTest, AMinimizedChildBecomesAnIconBesideTheOthersAndComesBack) {
  auto click = [this](POINT p) {
    ASSERT_GE(p.X, 0);
    s.display.Click(p.X, p.Y);
    app.ProcessMessages();
  };
  struct TWay {
    const char* name;
    std::function<void(TForm*)> act;
  };
  const TWay minimize[] = {
      {"WindowState", [](TForm* c) { c->SetWindowState(wsMinimized); }},
      {"SC_MINIMIZE", [](TForm* c) { SendMessage(c->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0); }},
      {"SW_MINIMIZE", [](TForm* c) { ShowWindow(c->Handle(), SW_MINIMIZE); }},
      {"the minimize button", [&](TForm* c) { click(CaptionButtonAt(c->Handle(), HTMINBUTTON)); }},
  };
  const TWay restore[] = {
      {"WindowState", [](TForm* c) { c->SetWindowState(wsNormal); }},
      {"SC_RESTORE", [](TForm* c) { SendMessage(c->Handle(), WM_SYSCOMMAND, SC_RESTORE, 0); }},
      {"SW_RESTORE", [](TForm* c) { ShowWindow(c->Handle(), SW_RESTORE); }},
      {"a double click on the caption",
       [&](TForm* c) {
         const POINT p = CaptionTextAt(c->Handle());
         click(p);
         click(p);
       }},
      // The icon's minimize button restores.
      {"the restore button", [&](TForm* c) { click(CaptionButtonAt(c->Handle(), HTMINBUTTON)); }},
  };
  frame->SetBounds(0, 0, 540, 380);  // no larger than the case needs: each one compares every pixel
  s.display.RunUntilIdle();
  RECT client{};
  GetClientRect(frame->ClientHandle(), &client);
  const int iconW = GetSystemMetrics(SM_CXMINIMIZED), iconH = GetSystemMetrics(SM_CYMINIMIZED);
  ASSERT_EQ(iconH, GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFRAME));
  int round = 0;
  for (const bool fromMaximized : {false, true})
    for (const TWay& way : minimize) {
      const TWay& back = restore[round++ % std::size(restore)];
      SCOPED_TRACE(testing::Message() << (fromMaximized ? "maximized, " : "normal, ") << "by " << way.name
                                      << ", back by " << back.name);
      while (frame->MDIChildCount()) delete frame->MDIChildren(0);
      s.display.RunUntilIdle();
      TForm* other = Child("Other", 300, 50);
      other->SetWindowState(wsMinimized);
      s.display.RunUntilIdle();
      const TRect first = Bounds(0, client.Height() - iconH, iconW, iconH);
      ASSERT_EQ(other->BoundsRect(), first);
      TForm* doc = Child("Doc", 40, 30);
      // Content past its bottom: a scroll bar, which the icon must not show.
      doc->SetAutoScroll(true);
      auto* edit = new TEdit(doc);
      edit->SetParent(doc);
      edit->SetBounds(10, 200, 150, 22);
      s.display.RunUntilIdle();
      ASSERT_TRUE(GetWindowLong(doc->Handle(), GWL_STYLE) & WS_VSCROLL);
      if (fromMaximized) {
        doc->SetWindowState(wsMaximized);
        s.display.RunUntilIdle();
        ASSERT_EQ(ShownTitle(), "Frame - [Doc]");
      }
      way.act(doc);
      s.display.RunUntilIdle();
      EXPECT_EQ(doc->WindowState(), wsMinimized);
      EXPECT_TRUE(IsIconic(doc->Handle()));
      EXPECT_FALSE(IsZoomed(doc->Handle()));
      EXPECT_EQ(doc->BoundsRect(), Bounds(iconW, client.Height() - iconH, iconW, iconH));
      EXPECT_EQ(doc->ClientWidth(), iconW - 2 * GetSystemMetrics(SM_CXFRAME));
      EXPECT_EQ(doc->ClientHeight(), 0);
      EXPECT_EQ(other->BoundsRect(), first);
      EXPECT_EQ(ShownTitle(), "Frame");
      // The caption bar is drawn, and nothing is left of the window it was.
      const POINT caption = CaptionTextAt(doc->Handle());
      ASSERT_GE(caption.X, 0);
      const COLORREF bar = At(TPoint{caption.X, caption.Y});
      EXPECT_TRUE(bar == GetSysColor(COLOR_ACTIVECAPTION) || bar == GetSysColor(COLOR_INACTIVECAPTION));
      POINT inside{140, 100};  // where the window was, normal or maximized
      ClientToScreen(frame->ClientHandle(), &inside);
      EXPECT_EQ(At(TPoint{inside.X, inside.Y}), GetSysColor(COLOR_APPWORKSPACE));
      EXPECT_EQ(DifferenceFromFullRepaint(frame->Handle()), "");
      if (round == 1) Snap("mdi_minimized_child");
      s.display.AdvanceTime(1000);  // no double click with the next press

      back.act(doc);
      s.display.RunUntilIdle();
      EXPECT_EQ(doc->WindowState(), wsNormal);
      EXPECT_FALSE(IsIconic(doc->Handle()));
      EXPECT_FALSE(IsZoomed(doc->Handle()));
      EXPECT_EQ(doc->BoundsRect(), Bounds(40, 30, 200, 150));
      EXPECT_EQ(frame->ActiveMDIChild(), doc);
      EXPECT_TRUE(doc->Active());
      EXPECT_EQ(other->BoundsRect(), first);
      EXPECT_TRUE(GetWindowLong(doc->Handle(), GWL_STYLE) & WS_VSCROLL);
      EXPECT_EQ(DifferenceFromFullRepaint(frame->Handle()), "");
      s.display.AdvanceTime(1000);
    }
}

// Icons fill the bottom row left to right, then the row above; a child
// shown minimized is an icon at once; the icons keep to the client's bottom
// and rows when the client changes size, and an icon has no sizing edges.
TEST_F(MdiTest, IconsFillRowsUpwardAndFollowTheClientsBottom) {
  RECT client{};
  GetClientRect(frame->ClientHandle(), &client);
  const int iconW = GetSystemMetrics(SM_CXMINIMIZED), iconH = GetSystemMetrics(SM_CYMINIMIZED);
  const int perRow = client.Width() / iconW;
  std::vector<TForm*> icons;
  for (int i = 0; i <= perRow; ++i) {
    TForm* c = Child("I" + std::to_string(i), 10 * i, 10 * i);
    c->SetWindowState(wsMinimized);
    icons.push_back(c);
  }
  s.display.RunUntilIdle();
  for (int i = 0; i < perRow; ++i)
    EXPECT_EQ(icons[size_t(i)]->BoundsRect(), Bounds(i * iconW, client.Height() - iconH, iconW, iconH)) << i;
  EXPECT_EQ(icons.back()->BoundsRect(), Bounds(0, client.Height() - 2 * iconH, iconW, iconH));
  // A gap left by a restored icon is where the next one goes.
  icons[1]->SetWindowState(wsNormal);
  auto* late = new TForm(&app);
  late->SetFormStyle(fsMDIChild);
  late->SetBounds(50, 50, 200, 150);
  late->SetWindowState(wsMinimized);
  late->Show();
  s.display.RunUntilIdle();
  EXPECT_TRUE(IsIconic(late->Handle()));
  EXPECT_EQ(late->BoundsRect(), Bounds(iconW, client.Height() - iconH, iconW, iconH));
  // No sizing edges: the frame of an icon is only its border.
  RECT wr{};
  GetWindowRect(late->Handle(), &wr);
  EXPECT_EQ(SendMessage(late->Handle(), WM_NCHITTEST, 0, PointToLParam(POINT{wr.Left + 2, wr.Top + 2})), HTBORDER);
  EXPECT_EQ(SendMessage(late->Handle(), WM_NCHITTEST, 0, PointToLParam(POINT{wr.Right - 2, wr.Bottom - 2})),
            HTBORDER);
  // A lower, narrower client: the icons go down with its bottom, in rows of its width.
  frame->SetBounds(frame->Left(), frame->Top(), frame->Width() - iconW, frame->Height() - 100);
  s.display.RunUntilIdle();
  GetClientRect(frame->ClientHandle(), &client);
  const int rowNow = client.Width() / iconW;
  ASSERT_EQ(rowNow, perRow - 1);
  std::vector<TRect> places;
  for (TForm* c : icons)
    if (c->WindowState() == wsMinimized) places.push_back(c->BoundsRect());
  places.push_back(late->BoundsRect());
  std::sort(places.begin(), places.end(), [](const TRect& a, const TRect& b) {
    return a.Top != b.Top ? a.Top > b.Top : a.Left < b.Left;
  });
  ASSERT_EQ(int(places.size()), perRow + 1);
  for (int i = 0; i < int(places.size()); ++i)
    EXPECT_EQ(places[size_t(i)],
              Bounds(i % rowNow * iconW, client.Height() - (i / rowNow + 1) * iconH, iconW, iconH))
        << i;
}

// The frame's aligned bars lie beside the client window, not over it: the
// client, a child at (0,0) and a maximized child's client start below the
// top bar and end above the bottom one, and follow when a bar goes.
TEST_F(MdiPaintTest, TheClientWindowTakesWhatTheAlignedBarsLeave) {
  auto bar = [this](TAlign align, int size, TColor color) {
    auto* p = new TPanel(frame);
    p->SetParent(frame);
    p->SetAlign(align);
    if (align == alTop || align == alBottom) p->SetHeight(size);
    else p->SetWidth(size);
    p->SetColor(color);
    return p;
  };
  auto screenRect = [](HWND h, bool client) {
    RECT r{};
    if (client) {
      GetClientRect(h, &r);
      POINT o{0, 0};
      ClientToScreen(h, &o);
      r = Bounds(o.X, o.Y, r.Width(), r.Height());
    } else {
      GetWindowRect(h, &r);
    }
    return r;
  };
  for (const bool withMenu : {false, true}) {
    SCOPED_TRACE(withMenu ? "with a menu bar" : "without a menu bar");
    while (frame->MDIChildCount()) delete frame->MDIChildren(0);
    if (withMenu) {
      auto* menu = new TMainMenu(frame);
      auto* file = new TMenuItem(menu);
      file->SetCaption("&File");
      menu->Items()->Add(file);
      frame->SetMenu(menu);
    }
    TPanel* top = bar(alTop, 40, clYellow);
    TPanel* bottom = bar(alBottom, 30, clAqua);
    TPanel* left = bar(alLeft, 25, clLime);
    s.display.RunUntilIdle();
    const TRect fc = frame->ClientRect();
    POINT origin{0, 0};
    ClientToScreen(frame->Handle(), &origin);
    RECT cw = screenRect(frame->ClientHandle(), false);
    EXPECT_EQ(cw, Bounds(origin.X + 25, origin.Y + 40, fc.Width() - 25, fc.Height() - 70));

    TForm* doc = Child("Doc", 0, 0);
    const RECT inside = screenRect(frame->ClientHandle(), true);
    EXPECT_EQ(screenRect(doc->Handle(), false).Top, inside.Top);
    EXPECT_GE(inside.Top, origin.Y + 40);
    doc->SetWindowState(wsMaximized);
    s.display.RunUntilIdle();
    RECT dc = screenRect(doc->Handle(), true);
    EXPECT_GE(dc.Top, origin.Y + 40);
    EXPECT_LE(dc.Bottom, origin.Y + fc.Height() - 30);
    EXPECT_GE(dc.Left, origin.X + 25);
    // With the menu bar taking its caption, the child's client is the client window's.
    if (withMenu) EXPECT_EQ(dc, inside);
    Snap(withMenu ? "mdi_frame_with_bars_and_menu" : "mdi_frame_with_bars");
    // The bars keep their own pixels: the maximized child lies between them.
    EXPECT_EQ(At(TPoint{origin.X + 100, origin.Y + 20}), RGB(255, 255, 0));
    EXPECT_EQ(At(TPoint{origin.X + 100, origin.Y + fc.Height() - 15}), RGB(0, 255, 255));
    EXPECT_EQ(DifferenceFromFullRepaint(frame->Handle()), "");

    // A bar that goes leaves its room to the client and the maximized child.
    bottom->SetVisible(false);
    top->SetHeight(20);
    s.display.RunUntilIdle();
    cw = screenRect(frame->ClientHandle(), false);
    EXPECT_EQ(cw, Bounds(origin.X + 25, origin.Y + 20, fc.Width() - 25, fc.Height() - 20));
    // Without a menu bar a maximized child keeps its frame: its window fills the client.
    if (withMenu) EXPECT_EQ(screenRect(doc->Handle(), true), screenRect(frame->ClientHandle(), true));
    else EXPECT_EQ(screenRect(doc->Handle(), false), screenRect(frame->ClientHandle(), true));
    EXPECT_EQ(DifferenceFromFullRepaint(frame->Handle()), "");
    delete top;
    delete bottom;
    delete left;
  }
}

class MdiMenuTest : public MdiPaintTest {
 protected:
  TMainMenu* menu = nullptr;
  void SetUp() override {
    MdiPaintTest::SetUp();
    menu = new TMainMenu(frame);
    auto* file = new TMenuItem(menu);
    file->SetCaption("&File");
    menu->Items()->Add(file);
    frame->SetMenu(menu);
    s.display.RunUntilIdle();
  }
  TRect Bar() { return MenuBarRect(frame->Handle(), menu->Items()); }
  // Where the child's client starts in the client window: 0,0 when only
  // its client shows there.
  TPoint ClientCornerInClientWindow(HWND child) {
    POINT p{0, 0};
    ClientToScreen(child, &p);
    ScreenToClient(frame->ClientHandle(), &p);
    return p;
  }
  // A point of the bar in screen terms, from its right end.
  POINT FromRight(int dx) {
    RECT wr{};
    GetWindowRect(frame->Handle(), &wr);
    const TRect bar = Bar();
    return POINT{wr.Left + bar.Right - dx, wr.Top + (bar.Top + bar.Bottom) / 2};
  }
  void ClickAt(POINT p) {
    s.display.Click(p.X, p.Y);
    app.ProcessMessages();
    s.display.AdvanceTime(1000);
  }
  // Dark pixels (a glyph) in the cell dx..dx-w from the bar's right end.
  int GlyphPixels(int dx, int w) {
    RECT wr{};
    GetWindowRect(frame->Handle(), &wr);
    const TRect bar = Bar();
    int n = 0;
    for (int y = bar.Top; y < bar.Bottom; ++y)
      for (int x = bar.Right - dx; x < bar.Right - dx + w; ++x)
        if (s.display.PixelAt(frame->Handle(), x, y) == GetSysColor(COLOR_BTNTEXT)) ++n;
    return n;
  }
};

// Maximized, the child's caption goes: its icon starts the frame's menu
// bar and its minimize, restore and close buttons end it, and they work.
TEST_F(MdiMenuTest, AMaximizedChildsCaptionMovesIntoTheFrameMenuBar) {
  TForm* doc = Child("Doc", 20, 20);
  doc->OnClose = [](TObject*, TCloseAction& a) { a = caFree; };
  const TRect normal = doc->BoundsRect();
  const int button = Bar().Height();
  const TRect itemBefore = MenuBarItems(frame->Handle(), menu->Items()).at(0).Rect;
  EXPECT_EQ(GlyphPixels(3 * button, 3 * button), 0);

  ClickAt(CaptionButtonAt(doc->Handle(), HTMAXBUTTON));
  ASSERT_EQ(doc->WindowState(), wsMaximized);
  Snap("mdi_merged_caption");
  EXPECT_EQ(ShownTitle(), "Frame - [Doc]");
  // Only the child's client shows, filling the client window.
  EXPECT_EQ(ClientCornerInClientWindow(doc->Handle()), (TPoint{0, 0}));
  RECT dc{}, cc{};
  GetClientRect(doc->Handle(), &dc);
  GetClientRect(frame->ClientHandle(), &cc);
  EXPECT_EQ(dc.Width(), cc.Width());
  EXPECT_EQ(dc.Height(), cc.Height());
  EXPECT_TRUE(IsZoomed(doc->Handle()));
  // The items make room for the icon; each of the three buttons has a glyph.
  EXPECT_EQ(MenuBarItems(frame->Handle(), menu->Items()).at(0).Rect.Left,
            itemBefore.Left + GetSystemMetrics(SM_CXSMICON) + 4);
  for (int i = 1; i <= 3; ++i) EXPECT_GT(GlyphPixels(i * button, button), 0) << "button " << i;

  // The merged restore button restores the child and its caption.
  ClickAt(FromRight(button + button / 2));
  EXPECT_EQ(doc->WindowState(), wsNormal);
  EXPECT_EQ(doc->BoundsRect(), normal);
  EXPECT_FALSE(IsZoomed(doc->Handle()));
  EXPECT_EQ(ShownTitle(), "Frame");
  EXPECT_EQ(GlyphPixels(3 * button, 3 * button), 0);
  EXPECT_EQ(MenuBarItems(frame->Handle(), menu->Items()).at(0).Rect, itemBefore);

  // The merged minimize button makes it an icon, and the bar lets go of it.
  doc->SetWindowState(wsMaximized);
  s.display.RunUntilIdle();
  ClickAt(FromRight(2 * button + button / 2));
  EXPECT_EQ(doc->WindowState(), wsMinimized);
  EXPECT_EQ(ShownTitle(), "Frame");
  EXPECT_EQ(GlyphPixels(3 * button, 3 * button), 0);

  // Maximized again, the merged close button closes it.
  doc->SetWindowState(wsMaximized);
  s.display.RunUntilIdle();
  EXPECT_GT(GlyphPixels(button, button), 0);
  ClickAt(FromRight(button / 2));
  EXPECT_EQ(frame->MDIChildCount(), 0);
  EXPECT_EQ(ShownTitle(), "Frame");
  EXPECT_EQ(GlyphPixels(3 * button, 3 * button), 0);
}

// The document keys, through the application's message loop: each row
// starts from children A, B, C with C active.
TEST_F(MdiMenuTest, DocumentKeysReachTheActiveChild) {
  struct TKey {
    int vk;
    bool ctrl, shift, alt;
  };
  struct TCase {
    const char* what;
    std::vector<TKey> keys;
    const char* active;  // afterwards
    int children;
    int windowMenus;  // window menus opened on the child active before
  } cases[] = {
      {"Ctrl+F6", {{VK_F6, true, false, false}}, "B", 3, 0},
      {"Ctrl+Tab", {{VK_TAB, true, false, false}}, "B", 3, 0},
      {"Ctrl+F6 twice", {{VK_F6, true, false, false}, {VK_F6, true, false, false}}, "A", 3, 0},
      {"Ctrl+Shift+F6", {{VK_F6, true, true, false}}, "A", 3, 0},
      {"Ctrl+Shift+Tab", {{VK_TAB, true, true, false}}, "A", 3, 0},
      {"Ctrl+F4", {{VK_F4, true, false, false}}, "B", 2, 0},
      {"Alt+-", {{VK_OEM_MINUS, false, false, true}, {VK_ESCAPE, false, false, false}}, "C", 3, 1},
      {"F6 alone", {{VK_F6, false, false, false}}, "C", 3, 0},
      {"Tab alone", {{VK_TAB, false, false, false}}, "C", 3, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    while (frame->MDIChildCount()) delete frame->MDIChildren(0);
    s.display.RunUntilIdle();
    TForm* kids[3] = {Child("A", 0, 0), Child("B", 30, 30), Child("C", 60, 60)};
    int menus = 0;
    std::vector<std::pair<TForm*, TWndMethod>> inners;
    static const char tag = 0;
    for (TForm* k : kids) {
      k->OnClose = [](TObject*, TCloseAction& a) { a = caFree; };
      TWndMethod inner = k->WindowProc;
      inners.emplace_back(k, inner);
      k->WindowProc = TWndMethod::FromFunction(
          [inner, &menus](TMessage& m) {
            if (m.Msg == WM_INITMENUPOPUP && HIWORD(m.LParam)) ++menus;
            inner(m);
          },
          &tag);
    }
    ASSERT_EQ(frame->ActiveMDIChild(), kids[2]);
    ASSERT_EQ(GetActiveWindow(), frame->Handle());
    for (const TKey& k : c.keys) {
      if (k.ctrl) s.display.KeyDown(VK_CONTROL);
      if (k.shift) s.display.KeyDown(VK_SHIFT);
      if (k.alt) s.display.KeyDown(VK_MENU);
      s.display.KeyPress(k.vk);
      if (k.alt) s.display.KeyUp(VK_MENU);
      if (k.shift) s.display.KeyUp(VK_SHIFT);
      if (k.ctrl) s.display.KeyUp(VK_CONTROL);
    }
    // All queued first: a menu that opens takes the keys after it in its own loop.
    app.ProcessMessages();
    ASSERT_EQ(frame->MDIChildCount(), c.children);
    ASSERT_NE(frame->ActiveMDIChild(), nullptr);
    EXPECT_EQ(frame->ActiveMDIChild()->Name(), c.active);
    EXPECT_EQ(menus, c.windowMenus);
    for (int i = 0; i < frame->MDIChildCount(); ++i)
      for (auto& [k, inner] : inners)
        if (frame->MDIChildren(i) == k) k->WindowProc = inner;
  }
}

// Maximized under the frame's menu bar, however asked and from an icon too,
// a child with scroll bars has only its frame and caption outside the
// client window: its client starts at the client window's corner and its
// bars lie inside, or, when the larger client needs them no more, its
// client fills the client window.
TEST_F(MdiMenuTest, AMaximizedChildsScrollBarsLieInsideTheClientWindow) {
  struct TCase {
    const char* what;
    int contentTop;  // where the content sits in the child
    bool fromIcon;
    bool barsAfter;  // the vertical bar still needed once maximized
  } cases[] = {
      {"content past the client", 2000, false, true},
      {"content past the client, from an icon", 2000, true, true},
      {"content the larger client holds", 200, false, false},
      {"content the larger client holds, from an icon", 200, true, false},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.what);
    while (frame->MDIChildCount()) delete frame->MDIChildren(0);
    s.display.RunUntilIdle();
    TForm* doc = Child("Doc", 20, 20);
    doc->SetAutoScroll(true);
    auto* edit = new TEdit(doc);
    edit->SetParent(doc);
    edit->SetBounds(10, k.contentTop, 100, 22);
    s.display.RunUntilIdle();
    ASSERT_TRUE(GetWindowLong(doc->Handle(), GWL_STYLE) & WS_VSCROLL);
    if (k.fromIcon) {
      doc->SetWindowState(wsMinimized);
      s.display.RunUntilIdle();
    }
    ShowWindow(doc->Handle(), SW_MAXIMIZE);
    s.display.RunUntilIdle();
    ASSERT_TRUE(IsZoomed(doc->Handle()));
    EXPECT_EQ(ShownTitle(), "Frame - [Doc]");
    EXPECT_EQ(ClientCornerInClientWindow(doc->Handle()), (TPoint{0, 0}));
    EXPECT_EQ((GetWindowLong(doc->Handle(), GWL_STYLE) & WS_VSCROLL) != 0, k.barsAfter);
    RECT dc{}, cc{};
    GetClientRect(doc->Handle(), &dc);
    GetClientRect(frame->ClientHandle(), &cc);
    EXPECT_EQ(dc.Width() + (k.barsAfter ? GetSystemMetrics(SM_CXVSCROLL) : 0), cc.Width());
    EXPECT_EQ(DifferenceFromFullRepaint(frame->Handle()), "");
  }
}

// Moving on from a maximized child maximizes the next one in its place and
// restores the one going down; the bar keeps the buttons for the new one.
TEST_F(MdiMenuTest, CtrlF6FromAMaximizedChildMaximizesTheNext) {
  TForm* a = Child("A", 0, 0);
  TForm* b = Child("B", 40, 40);
  const TRect normalB = b->BoundsRect();
  b->SetWindowState(wsMaximized);
  s.display.RunUntilIdle();
  ASSERT_EQ(ShownTitle(), "Frame - [B]");
  s.display.KeyDown(VK_CONTROL);
  s.display.KeyPress(VK_F6);
  s.display.KeyUp(VK_CONTROL);
  app.ProcessMessages();
  EXPECT_EQ(frame->ActiveMDIChild(), a);
  EXPECT_EQ(a->WindowState(), wsMaximized);
  EXPECT_EQ(b->WindowState(), wsNormal);
  EXPECT_EQ(b->BoundsRect(), normalB);
  EXPECT_EQ(ShownTitle(), "Frame - [A]");
  const int button = Bar().Height();
  EXPECT_GT(GlyphPixels(button, button), 0);
}

// The maximized active child going hands its state to the next one in
// z-order; when the last goes, the bar and title are the frame's own again.
TEST_F(MdiMenuTest, TheNextChildIsMaximizedWhenTheMaximizedOneGoes) {
  struct TCase {
    const char* what;
    std::function<void(TForm*)> remove;
    bool maximized;  // the active child was maximized
  } cases[] = {
      {"Ctrl+F4",
       [&](TForm*) {
         s.display.KeyDown(VK_CONTROL);
         s.display.KeyPress(VK_F4);
         s.display.KeyUp(VK_CONTROL);
         app.ProcessMessages();
       },
       true},
      {"Close", [](TForm* f) { f->Close(); }, true},
      {"freed", [](TForm* f) { delete f; }, true},
      {"hidden", [](TForm* f) { f->Hide(); }, true},
      {"normal child closed", [](TForm* f) { f->Close(); }, false},
  };
  const TRect itemBefore = MenuBarItems(frame->Handle(), menu->Items()).at(0).Rect;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    while (frame->MDIChildCount()) delete frame->MDIChildren(0);
    s.display.RunUntilIdle();
    TForm* kids[3] = {Child("A", 0, 0), Child("B", 30, 30), Child("C", 60, 60)};
    for (TForm* k : kids) k->OnClose = [](TObject*, TCloseAction& a) { a = caFree; };
    if (c.maximized) kids[2]->SetWindowState(wsMaximized);
    s.display.RunUntilIdle();
    RECT cc{};
    GetClientRect(frame->ClientHandle(), &cc);
    const int button = Bar().Height();
    // C goes, then B, then A: each time the one below takes the top.
    const char* next[] = {"B", "A", nullptr};
    for (int step = 0; step < 3; ++step) {
      SCOPED_TRACE(step);
      c.remove(kids[2 - step]);
      app.ProcessMessages();
      s.display.RunUntilIdle();
      TCustomForm* active = frame->ActiveMDIChild();
      if (!next[step]) {
        EXPECT_EQ(active, nullptr);
        EXPECT_EQ(ShownTitle(), "Frame");
        EXPECT_EQ(GlyphPixels(3 * button, 3 * button), 0);
        EXPECT_EQ(MenuBarItems(frame->Handle(), menu->Items()).at(0).Rect, itemBefore);
        if (c.maximized) Snap((std::string("mdi_last_child_gone_") + std::to_string(&c - cases)).c_str());
        // A child that comes to the empty client later comes up as it was.
        EXPECT_EQ(Child("D", 10, 10)->WindowState(), wsNormal);
        EXPECT_EQ(ShownTitle(), "Frame");
        continue;
      }
      ASSERT_NE(active, nullptr);
      EXPECT_EQ(active->Name(), next[step]);
      EXPECT_EQ(active->WindowState(), c.maximized ? wsMaximized : wsNormal);
      EXPECT_EQ(ShownTitle(), c.maximized ? std::string("Frame - [") + next[step] + "]" : std::string("Frame"));
      RECT ac{};
      GetClientRect(active->Handle(), &ac);
      EXPECT_EQ(ac.Width() == cc.Width() && ac.Height() == cc.Height(), c.maximized);
      EXPECT_EQ(GlyphPixels(button, button) > 0, c.maximized);
      EXPECT_EQ(MenuBarItems(frame->Handle(), menu->Items()).at(0).Rect != itemBefore, c.maximized);
      // Only one child fills the client: the one below stays as it was.
      if (step == 0) {
        EXPECT_EQ(kids[0]->WindowState(), wsNormal);
        if (c.maximized && &c == cases) Snap("mdi_next_child_maximized");
      }
    }
  }
}

// A double click on the merged icon closes the child, as on its own icon;
// the first press has opened its window menu, which the second one ends.
TEST_F(MdiMenuTest, ADoubleClickOnTheMergedIconClosesTheChild) {
  struct TCase {
    const char* what;
    int pause;  // ms between the two clicks
    bool closeEnabled;
    bool closed;
    int windowMenus;
  } cases[] = {
      {"double click", 100, true, true, 1},
      {"two clicks apart", 1000, true, false, 2},
      {"Close disabled", 100, false, false, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    while (frame->MDIChildCount()) delete frame->MDIChildren(0);
    s.display.RunUntilIdle();
    TForm* doc = Child("Doc", 20, 20);
    doc->OnClose = [](TObject*, TCloseAction& a) { a = caFree; };
    auto alive = doc->AliveToken();
    int menus = 0;
    TWndMethod inner = doc->WindowProc;
    static const char tag = 0;
    doc->WindowProc = TWndMethod::FromFunction(
        [inner, &menus](TMessage& m) {
          if (m.Msg == WM_INITMENUPOPUP && HIWORD(m.LParam)) ++menus;
          inner(m);
        },
        &tag);
    doc->SetWindowState(wsMaximized);
    GetSystemMenu(doc->Handle(), TRUE);
    if (!c.closeEnabled) EnableMenuItem(GetSystemMenu(doc->Handle(), FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    s.display.RunUntilIdle();
    RECT wr{};
    GetWindowRect(frame->Handle(), &wr);
    const TRect bar = Bar();
    const POINT icon{wr.Left + bar.Left + GetSystemMetrics(SM_CXSMICON) / 2 + 2, wr.Top + (bar.Top + bar.Bottom) / 2};
    // The second click comes while the window menu of the first is open.
    After(c.pause, [&] {
      s.display.Click(icon.X, icon.Y);
      s.display.KeyPress(VK_ESCAPE);  // closes a window menu still open
    });
    s.display.Click(icon.X, icon.Y);
    app.ProcessMessages();
    s.display.RunUntilIdle();
    EXPECT_EQ(!*alive, c.closed);
    EXPECT_EQ(frame->MDIChildCount(), c.closed ? 0 : 1);
    EXPECT_EQ(menus, c.windowMenus);
    EXPECT_EQ(ShownTitle(), c.closed ? "Frame" : "Frame - [Doc]");
    if (*alive) doc->WindowProc = inner;
    s.display.AdvanceTime(1000);
  }
}

// From the keyboard the frame's bar and both window menus form one ring:
// frame's window menu, the maximized child's, File, Edit, and round again.
TEST_F(MdiMenuTest, ArrowKeysRingTheBarAndBothWindowMenus) {
  auto* edit = new TMenuItem(menu);
  edit->SetCaption("&Edit");
  menu->Items()->Add(edit);
  for (TMenuItem* item : {menu->Items()->Items(0), edit}) {
    auto* sub = new TMenuItem(item);
    sub->SetCaption("Item");
    item->Add(sub);
  }
  struct TKey {
    int vk;
    bool alt = false;
  };
  struct TCase {
    const char* what;
    bool maximized;
    std::vector<TKey> keys;
    std::vector<std::string> opened;  // menus dropped, in order
  } cases[] = {
      {"F10 Left", true, {{VK_F10}, {VK_LEFT}}, {"Doc menu"}},
      {"Alt Left Left", true, {{VK_MENU}, {VK_LEFT}, {VK_LEFT}}, {"Doc menu", "Frame menu"}},
      {"F10 Left Right", true, {{VK_F10}, {VK_LEFT}, {VK_RIGHT}}, {"Doc menu", "File"}},
      {"F10 Right Right", true, {{VK_F10}, {VK_RIGHT}, {VK_RIGHT}}, {"Frame menu"}},
      {"F10 Down Right Right Right", true, {{VK_F10}, {VK_DOWN}, {VK_RIGHT}, {VK_RIGHT}, {VK_RIGHT}},
       {"File", "Edit", "Frame menu", "Doc menu"}},
      {"F10 Left Left Left", true, {{VK_F10}, {VK_LEFT}, {VK_LEFT}, {VK_LEFT}}, {"Doc menu", "Frame menu", "Edit"}},
      {"Alt+Space", true, {{VK_SPACE, true}}, {"Frame menu"}},
      {"Alt+-", true, {{VK_OEM_MINUS, true}}, {"Doc menu"}},
      {"Alt+- Right", true, {{VK_OEM_MINUS, true}, {VK_RIGHT}}, {"Doc menu", "File"}},
      {"Alt+- Left", true, {{VK_OEM_MINUS, true}, {VK_LEFT}}, {"Doc menu", "Frame menu"}},
      {"Alt+Space Right", true, {{VK_SPACE, true}, {VK_RIGHT}}, {"Frame menu", "Doc menu"}},
      {"Alt+Space Left", true, {{VK_SPACE, true}, {VK_LEFT}}, {"Frame menu", "Edit"}},
      {"normal child: Alt+Space Right", false, {{VK_SPACE, true}, {VK_RIGHT}}, {"Frame menu", "File"}},
      {"normal child: F10 Left", false, {{VK_F10}, {VK_LEFT}}, {"Frame menu"}},
      {"normal child: F10 Left Left", false, {{VK_F10}, {VK_LEFT}, {VK_LEFT}}, {"Frame menu", "Edit"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    while (frame->MDIChildCount()) delete frame->MDIChildren(0);
    s.display.RunUntilIdle();
    TForm* doc = Child("Doc", 20, 20);
    if (c.maximized) doc->SetWindowState(wsMaximized);
    s.display.RunUntilIdle();
    std::vector<std::string> opened;
    static const char tag = 0;
    TWndMethod frameInner = frame->WindowProc, docInner = doc->WindowProc;
    HMENU file = menu->Items()->Items(0)->Handle(), editMenu = edit->Handle();
    frame->WindowProc = TWndMethod::FromFunction(
        [&, frameInner](TMessage& m) {
          if (m.Msg == WM_INITMENUPOPUP) {
            auto h = reinterpret_cast<HMENU>(m.WParam);
            opened.push_back(HIWORD(m.LParam) ? "Frame menu" : h == file ? "File" : h == editMenu ? "Edit" : "?");
          }
          frameInner(m);
        },
        &tag);
    doc->WindowProc = TWndMethod::FromFunction(
        [&, docInner](TMessage& m) {
          if (m.Msg == WM_INITMENUPOPUP && HIWORD(m.LParam)) opened.push_back("Doc menu");
          docInner(m);
        },
        &tag);
    for (const TKey& k : c.keys) {
      if (k.alt) s.display.KeyDown(VK_MENU);
      s.display.KeyPress(k.vk);
      if (k.alt) s.display.KeyUp(VK_MENU);
    }
    // Out of whatever is open: a window menu, a drop-down, the hot bar.
    for (int i = 0; i < 3; ++i) s.display.KeyPress(VK_ESCAPE);
    app.ProcessMessages();
    s.display.RunUntilIdle();
    EXPECT_FALSE(MenuLoopActive());
    EXPECT_EQ(opened, c.opened);
    frame->WindowProc = frameInner;
    doc->WindowProc = docInner;
  }
}

// The frame's WindowMenu lists the shown children as it drops: numbered in
// the order they came, the active one checked, nine at most.
TEST_F(MdiMenuTest, TheWindowMenuListsTheChildren) {
  auto* window = new TMenuItem(menu);
  window->SetCaption("&Window");
  menu->Items()->Add(window);
  auto* cascade = new TMenuItem(window);
  cascade->SetCaption("&Cascade");
  window->Add(cascade);
  frame->SetWindowMenu(window);
  auto keys = [&](std::vector<int> vks) {
    s.display.KeyDown(VK_MENU);
    s.display.KeyPress('W');
    s.display.KeyUp(VK_MENU);
    for (int vk : vks) s.display.KeyPress(vk);
    app.ProcessMessages();
    s.display.RunUntilIdle();
    ASSERT_FALSE(MenuLoopActive());
  };
  auto listed = [&] {
    std::vector<std::string> out;
    for (int i = 0; i < window->Count(); ++i)
      out.push_back(window->Items(i)->Caption() + (window->Items(i)->Checked() ? " *" : ""));
    return out;
  };
  std::vector<TForm*> kids;
  struct TStep {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> items;  // after the menu dropped and closed
    const char* active;
  } steps[] = {
      {"no children", [] {}, {"&Cascade"}, nullptr},
      {"three", [&] { for (const char* n : {"A", "B", "C"}) kids.push_back(Child(n)); },
       {"&Cascade", "-", "&1 A", "&2 B", "&3 C *"}, "C"},
      {"Ctrl+F6 keeps the order", [&] {
         s.display.KeyDown(VK_CONTROL);
         s.display.KeyPress(VK_F6);
         s.display.KeyUp(VK_CONTROL);
         app.ProcessMessages();
       },
       {"&Cascade", "-", "&1 A", "&2 B *", "&3 C"}, "B"},
      {"a hidden child is left out", [&] { kids[0]->Hide(); }, {"&Cascade", "-", "&1 B *", "&2 C"}, "B"},
      {"a freed child goes, the rest renumbered", [&] { kids[0]->Show(); delete kids[1]; },
       {"&Cascade", "-", "&1 A *", "&2 C"}, "A"},
      {"a caption change shows", [&] { kids[2]->SetCaption("Photo"); }, {"&Cascade", "-", "&1 A *", "&2 Photo"}, "A"},
      {"ten children: nine listed and more", [&] { for (int i = 3; i < 11; ++i) Child("K" + std::to_string(i)); },
       {"&Cascade", "-", "&1 A", "&2 Photo", "&3 K3", "&4 K4", "&5 K5", "&6 K6", "&7 K7", "&8 K8", "&9 K9",
        "&More Windows..."},
       "K10"},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    s.display.RunUntilIdle();
    keys({VK_ESCAPE, VK_ESCAPE, VK_ESCAPE});
    EXPECT_EQ(listed(), step.items);
    TCustomForm* active = frame->ActiveMDIChild();
    EXPECT_EQ(active ? active->Name() : "", step.active ? step.active : "");
  }
  // More Windows lists every child, the active one selected; OK brings the chosen one up.
  struct TMore {
    const char* what;
    int key;
    const char* active;
  } more[] = {{"cancelled", VK_ESCAPE, "K10"}, {"chosen", VK_RETURN, "K9"}};
  for (const TMore& m : more) {
    SCOPED_TRACE(m.what);
    std::vector<std::string> shownInDialog;
    int selected = -1;
    After(10, [&] {
      auto* dialog = dynamic_cast<TForm*>(Screen->ActiveForm());
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(dialog->Caption(), "Select Window");
      auto* list = dynamic_cast<TListBox*>(dialog->FindComponent("Windows"));
      ASSERT_NE(list, nullptr);
      for (int i = 0; i < list->Items()->Count(); ++i) shownInDialog.push_back(list->Items()->Strings(i));
      selected = list->ItemIndex();
      if (const char* dir = std::getenv("LUMIQA_SNAPSHOT_DIR"))
        s.display.WriteBmp(dialog->Handle(), (std::string(dir) + "/mdi_select_window.bmp").c_str());
      s.display.KeyPress(VK_UP);
      s.display.KeyPress(m.key);
    });
    keys({'M'});
    EXPECT_EQ(shownInDialog, (std::vector<std::string>{"A", "Photo", "K3", "K4", "K5", "K6", "K7", "K8", "K9", "K10"}));
    EXPECT_EQ(selected, 9);
    ASSERT_NE(frame->ActiveMDIChild(), nullptr);
    EXPECT_EQ(frame->ActiveMDIChild()->Name(), m.active);
  }
  // Choosing an entry brings its child up, out of an icon too.
  kids[2]->SetWindowState(wsMinimized);
  keys({'2'});
  ASSERT_NE(frame->ActiveMDIChild(), nullptr);
  EXPECT_EQ(frame->ActiveMDIChild()->Caption(), "Photo");
  EXPECT_EQ(kids[2]->WindowState(), wsNormal);
  // Taken off the frame, the menu keeps only its own items.
  frame->SetWindowMenu(nullptr);
  EXPECT_EQ(listed(), (std::vector<std::string>{"&Cascade"}));
}

// A child coming up out of an icon over a maximized one is maximized too,
// whichever way it comes: one child fills the client and the bar shows it.
TEST_F(MdiMenuTest, AnIconComingUpOverAMaximizedChildIsMaximized) {
  struct TCase {
    const char* what;
    std::function<void(TForm* icon, TForm* maximized)> act;
  } cases[] = {
      {"Ctrl+Shift+F6",
       [&](TForm*, TForm*) {
         s.display.KeyDown(VK_CONTROL);
         s.display.KeyDown(VK_SHIFT);
         s.display.KeyPress(VK_F6);
         s.display.KeyUp(VK_SHIFT);
         s.display.KeyUp(VK_CONTROL);
         app.ProcessMessages();
       }},
      {"the maximized one closed", [](TForm*, TForm* maximized) { maximized->Close(); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    while (frame->MDIChildCount()) delete frame->MDIChildren(0);
    s.display.RunUntilIdle();
    TForm* a = Child("A", 0, 0);
    TForm* b = Child("B", 40, 40);
    b->OnClose = [](TObject*, TCloseAction& act) { act = caFree; };
    a->SetWindowState(wsMinimized);
    b->SetWindowState(wsMaximized);
    s.display.RunUntilIdle();
    ASSERT_EQ(frame->ActiveMDIChild(), b);
    ASSERT_EQ(ShownTitle(), "Frame - [B]");
    c.act(a, b);
    s.display.RunUntilIdle();
    EXPECT_EQ(frame->ActiveMDIChild(), a);
    EXPECT_EQ(a->WindowState(), wsMaximized);
    EXPECT_FALSE(IsIconic(a->Handle()));
    EXPECT_EQ(ShownTitle(), "Frame - [A]");
    const int button = Bar().Height();
    EXPECT_GT(GlyphPixels(button, button), 0);
    RECT ac{}, cc{};
    GetClientRect(a->Handle(), &ac);
    GetClientRect(frame->ClientHandle(), &cc);
    EXPECT_EQ(ac.Width(), cc.Width());
    EXPECT_EQ(ac.Height(), cc.Height());
  }
}

// An MDI child's window menu closes with Ctrl+F4 and has Next, in the
// user's language.
TEST_F(MdiTest, TheChildsWindowMenuNamesTheDocumentKeys) {
  TForm* doc = Child("Doc");
  struct TCase {
    TStockLanguage language;
    std::vector<std::string> items;
  } cases[] = {
      {TStockLanguage::English,
       {"&Restore", "&Move", "&Size", "Mi&nimize", "Ma&ximize", "", "&Close\tCtrl+F4", "", "Nex&t\tCtrl+F6"}},
      {TStockLanguage::Chinese,
       {"还原(&R)", "移动(&M)", "大小(&S)", "最小化(&N)", "最大化(&X)", "", "关闭(&C)\tCtrl+F4", "",
        "下一个(&T)\tCtrl+F6"}},
  };
  for (const TCase& c : cases) {
    SetStockLanguage(c.language);
    GetSystemMenu(doc->Handle(), TRUE);
    HMENU m = GetSystemMenu(doc->Handle(), FALSE);
    std::vector<std::string> items;
    for (int i = 0; i < GetMenuItemCount(m); ++i) {
      char text[64] = {};
      GetMenuString(m, UINT(i), text, sizeof text, MF_BYPOSITION);
      items.push_back(text);
    }
    EXPECT_EQ(items, c.items);
    EXPECT_EQ(GetMenuItemID(m, 8), UINT(SC_NEXTWINDOW));
  }
  SetStockLanguage(std::nullopt);
  // A plain window keeps Alt+F4.
  GetSystemMenu(frame->Handle(), TRUE);
  char text[64] = {};
  GetMenuString(GetSystemMenu(frame->Handle(), FALSE), UINT(SC_CLOSE), text, sizeof text, MF_BYCOMMAND);
  EXPECT_STREQ(text, "&Close\tAlt+F4");
  // Next on the menu brings up the child below.
  TForm* other = Child("Other", 40, 40);
  SendMessage(other->Handle(), WM_SYSCOMMAND, SC_NEXTWINDOW, 0);
  EXPECT_EQ(frame->ActiveMDIChild(), doc);
}

}  // namespace


namespace {

// A 720 x 540 frame with icons along its client's bottom. Each step is
// judged by the pictures (the frame against a full repaint of the same
// state) and by the icons' places.
class MdiIconLayoutTest : public MdiPaintTest {
 protected:
  void SetUp() override {
    MdiPaintTest::SetUp();
    frame->SetBounds(0, 0, 720, 540);
    s.display.RunUntilIdle();
  }
  void Clear() {
    while (frame->MDIChildCount()) delete frame->MDIChildren(0);
    frame->SetBounds(0, 0, 720, 540);
    s.display.RunUntilIdle();
  }
  TForm* Icon(const std::string& name) {
    TForm* c = Child(name, 20, 20);
    c->SetWindowState(wsMinimized);
    s.display.RunUntilIdle();
    return c;
  }
  LONG Bars() { return GetWindowLong(frame->ClientHandle(), GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL); }
  // A child's window in the client's coordinates.
  RECT InClient(HWND h) {
    RECT r{};
    GetWindowRect(h, &r);
    POINT corners[2] = {{r.Left, r.Top}, {r.Right, r.Bottom}};
    MapWindowPoints(nullptr, frame->ClientHandle(), corners, 2);
    return RECT{corners[0].X, corners[0].Y, corners[1].X, corners[1].Y};
  }
  std::vector<HWND> ShownIcons() {
    std::vector<HWND> out;
    for (HWND h = GetWindow(frame->ClientHandle(), GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
      if (IsWindowVisible(h) && IsIconic(h)) out.push_back(h);
    return out;
  }
  // The top of the icons' rows: the client's bottom when there are none.
  int IconRowsTop() {
    RECT client{};
    GetClientRect(frame->ClientHandle(), &client);
    int top = client.Bottom;
    for (HWND h : ShownIcons()) top = std::min(top, int(InClient(h).Top));
    return top;
  }
  // "" when every shown icon has a place of its own inside the client and
  // together they fill the first places from the bottom-left corner, left
  // to right, then rows upward; else what is wrong.
  std::string IconLayoutWrong() {
    RECT client{};
    GetClientRect(frame->ClientHandle(), &client);
    const int iconW = GetSystemMetrics(SM_CXMINIMIZED), iconH = GetSystemMetrics(SM_CYMINIMIZED);
    const int perRow = std::max(1, int(client.Width()) / iconW);
    const std::vector<HWND> icons = ShownIcons();
    std::vector<RECT> places;
    std::string wrong;
    for (HWND h : icons) {
      const RECT r = InClient(h);
      const std::string name = FindControl(h)->Caption();
      if (r.Left < 0 || r.Top < 0 || r.Right > client.Right || r.Bottom > client.Bottom)
        wrong += name + " lies outside the client; ";
      for (HWND o : icons)
        if (o != h && Intersects(r, InClient(o)) && name < FindControl(o)->Caption())
          wrong += name + " and " + FindControl(o)->Caption() + " share a place; ";
      places.push_back(r);
    }
    std::sort(places.begin(), places.end(),
              [](const RECT& a, const RECT& b) { return a.Top != b.Top ? a.Top > b.Top : a.Left < b.Left; });
    for (int i = 0; i < int(places.size()); ++i) {
      const RECT cell = Bounds(i % perRow * iconW, client.Height() - (i / perRow + 1) * iconH, iconW, iconH);
      if (!(places[size_t(i)] == cell))
        wrong += "place " + std::to_string(i) + " is not the cell at " + std::to_string(cell.Left) + "," +
                 std::to_string(cell.Top) + "; ";
    }
    return wrong;
  }
  // Runs fn once, inside the child's own handling, the first time its window moves.
  void WhenMoved(TForm* c, std::function<void()> fn) {
    auto pending = std::make_shared<std::function<void()>>(std::move(fn));
    const TWndMethod inner = c->WindowProc;
    c->WindowProc = TWndMethod::FromFunction(
        [inner, pending](TMessage& m) {
          inner(m);
          if (m.Msg != WM_WINDOWPOSCHANGED || !*pending) return;
          const auto* pos = reinterpret_cast<const WINDOWPOS*>(m.LParam);
          if (!pos || (pos->flags & SWP_NOMOVE)) return;
          std::exchange(*pending, nullptr)();
        },
        pending.get());
  }
  static bool Intersects(const RECT& a, const RECT& b) {
    return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
  }
};

// When the client's horizontal bar comes under the icons along its bottom,
// they move up above it and the bar is drawn whole (its left arrow too),
// whatever a handler does to the children meanwhile.
TEST_F(MdiIconLayoutTest, TheScrollBarComingUnderTheIconsIsDrawnWhole) {
  struct TCase {
    const char* what;
    std::function<void(TForm* extra, TForm* icon1, TForm* doc)> meanwhile;  // as the first icon moves up
  } cases[] = {
      {"no handler", nullptr},
      {"a handler minimizing another child", [](TForm* extra, TForm*, TForm*) { extra->SetWindowState(wsMinimized); }},
      {"a handler restoring the next icon", [](TForm*, TForm* icon1, TForm*) { icon1->SetWindowState(wsNormal); }},
      // Past the bottom too: the other bar comes as well.
      {"a handler moving the child further out",
       [](TForm*, TForm*, TForm* doc) { doc->SetBounds(820, 500, 200, 150); }},
  };
  bool snapped = false;
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.what);
    Clear();
    TForm* extra = Child("Extra", 300, 100);
    std::vector<TForm*> icons;
    for (int i = 0; i < 3; ++i) icons.push_back(Icon("I" + std::to_string(i)));
    TForm* doc = Child("Doc", 40, 30);
    ASSERT_EQ(Bars(), 0);
    ASSERT_EQ(IconLayoutWrong(), "");
    if (k.meanwhile) WhenMoved(icons[0], [&] { k.meanwhile(extra, icons[1], doc); });
    if (!snapped) Snap("mdi_bar_under_icons_before");
    doc->SetBounds(800, 60, 200, 150);
    s.display.RunUntilIdle();
    if (!snapped) Snap("mdi_bar_under_icons_after");
    snapped = true;
    EXPECT_TRUE(Bars() & WS_HSCROLL);
    EXPECT_EQ(IconLayoutWrong(), "");
    EXPECT_EQ(DifferenceFromFullRepaint(frame->Handle()), "");
  }
}

// The icons laid out again after the frame changes size each get a place of
// their own, whatever a handler minimizes (or resizes) while they move.
TEST_F(MdiIconLayoutTest, AChildMinimizedWhileTheIconsAreLaidOutGetsAPlaceOfItsOwn) {
  struct TCast {
    TForm* frame;
    TForm* n0;
    TForm* n1;
    std::vector<TForm*> icons;
  };
  struct TCase {
    const char* what;
    int width, height;  // the frame's new size, or 0 x 0 for ArrangeIcons
    int hooked;         // the icon whose move runs the handler
    std::function<void(TCast&)> meanwhile;
    size_t iconsAfter;
  } cases[] = {
      {"lower, as the first icon moves", 720, 440, 0, [](TCast& c) { c.n0->SetWindowState(wsMinimized); }, 4},
      {"lower, as the last icon moves", 720, 440, 2, [](TCast& c) { c.n0->SetWindowState(wsMinimized); }, 4},
      {"narrower and lower, two minimized", 480, 480, 0,
       [](TCast& c) {
         c.n0->SetWindowState(wsMinimized);
         c.n1->SetWindowState(wsMinimized);
       },
       5},
      {"higher, as the first icon moves", 720, 640, 0, [](TCast& c) { c.n0->SetWindowState(wsMinimized); }, 4},
      // The client changes size under the layout: the icons follow its new bottom.
      {"a handler making the frame smaller again", 720, 440, 0,
       [](TCast& c) {
         c.frame->SetBounds(0, 0, 560, 400);
         c.n0->SetWindowState(wsMinimized);
       },
       4},
      {"a handler making the frame larger again", 720, 440, 0,
       [](TCast& c) {
         c.frame->SetBounds(0, 0, 640, 600);
         c.n0->SetWindowState(wsMinimized);
       },
       4},
      // ArrangeIcons, the frame's size unchanged (0 x 0), with the last icon
      // moved away: the handler's resize comes while the icons are laid out.
      {"ArrangeIcons, a handler making the frame larger", 0, 0, 2,
       [](TCast& c) {
         c.frame->SetBounds(0, 0, 640, 600);
         c.n0->SetWindowState(wsMinimized);
       },
       4},
      // An icon that had its place is put onto the one just placed.
      {"a handler moving a placed icon onto another", 720, 440, 1,
       [](TCast& c) {
         RECT r{};
         GetWindowRect(c.icons[1]->Handle(), &r);
         POINT to{r.Left, r.Top};
         ScreenToClient(c.frame->ClientHandle(), &to);
         SetWindowPos(c.icons[0]->Handle(), nullptr, to.X, to.Y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
       },
       3},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.what);
    Clear();
    TCast cast{frame, Child("N0", 300, 100), Child("N1", 340, 140), {}};
    for (int i = 0; i < 3; ++i) cast.icons.push_back(Icon("I" + std::to_string(i)));
    ASSERT_EQ(IconLayoutWrong(), "");
    TForm* hooked = cast.icons[size_t(k.hooked)];
    if (!k.width) SetWindowPos(hooked->Handle(), nullptr, 200, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    WhenMoved(hooked, [&] { k.meanwhile(cast); });
    if (k.width) frame->SetBounds(0, 0, k.width, k.height);
    else frame->ArrangeIcons();
    s.display.RunUntilIdle();
    EXPECT_EQ(ShownIcons().size(), k.iconsAfter);
    EXPECT_EQ(IconLayoutWrong(), "");
    EXPECT_EQ(DifferenceFromFullRepaint(frame->Handle()), "");
  }
}

// A child a handler minimizes while Cascade or Tile places the children
// becomes an icon in the rows like any other, keeping none of the
// arrangement's bounds; the children left are placed above the icons.
TEST_F(MdiIconLayoutTest, AChildMinimizedWhileTheChildrenArePlacedBecomesAnIcon) {
  for (const bool tile : {false, true}) {
    SCOPED_TRACE(tile ? "Tile" : "Cascade");
    Clear();
    TForm* a = Child("A", 10, 10);
    TForm* b = Child("B", 300, 200);
    TForm* c = Child("C", 100, 250);
    // Cascade places from the bottom child up, Tile from the top one down:
    // either way B waits its turn while the first one moves.
    WhenMoved(tile ? c : a, [b] { b->SetWindowState(wsMinimized); });
    if (tile) frame->Tile();
    else frame->Cascade();
    s.display.RunUntilIdle();
    EXPECT_TRUE(IsIconic(b->Handle()));
    EXPECT_EQ(b->WindowState(), wsMinimized);
    const RECT icon = InClient(b->Handle());
    EXPECT_EQ(icon.Width(), GetSystemMetrics(SM_CXMINIMIZED));
    EXPECT_EQ(icon.Height(), GetSystemMetrics(SM_CYMINIMIZED));
    EXPECT_EQ(IconLayoutWrong(), "");
    for (TForm* f : {a, c}) {
      SCOPED_TRACE(f->Name());
      EXPECT_EQ(f->WindowState(), wsNormal);
      EXPECT_LE(InClient(f->Handle()).Bottom, IconRowsTop());
    }
    EXPECT_EQ(DifferenceFromFullRepaint(frame->Handle()), "");
  }
}

// Tile and Cascade lay the icons out first (one moved away goes back into
// the rows) and arrange the normal children in the client above the icons'
// rows, as Windows does. The maximized child restored reaches past the
// client, so a bar comes and goes on the way: the children still end
// placed for the client as it is in the end.
TEST_F(MdiIconLayoutTest, TileAndCascadeLeaveTheIconRowsFree) {
  const int perRow = 716 / GetSystemMetrics(SM_CXMINIMIZED);
  struct TCase {
    const char* what;
    bool tile;
    int icons;
  } cases[] = {
      {"Tile, one row of icons", true, 3},
      {"Tile, two rows of icons", true, perRow + 1},
      {"Cascade, one row of icons", false, 3},
      {"Cascade, two rows of icons", false, perRow + 1},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.what);
    Clear();
    std::vector<TForm*> icons;
    for (int i = 0; i < k.icons; ++i) icons.push_back(Icon("I" + std::to_string(i)));
    TForm* a = Child("A", 10, 10);
    TForm* b = Child("B", 300, 200);
    TForm* c = Child("C", 600, 250);
    b->SetWindowState(wsMaximized);
    SetWindowPos(icons[1]->Handle(), nullptr, 260, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    s.display.RunUntilIdle();
    const std::string name = std::string(k.tile ? "tile" : "cascade") + (k.icons > perRow ? "_two_rows" : "_one_row");
    Snap(("mdi_" + name + "_before").c_str());
    if (k.tile) frame->Tile();
    else frame->Cascade();
    s.display.RunUntilIdle();
    Snap(("mdi_" + name + "_after").c_str());
    EXPECT_EQ(IconLayoutWrong(), "");
    RECT client{};
    GetClientRect(frame->ClientHandle(), &client);
    const int rows = (k.icons + perRow - 1) / perRow;
    const int above = IconRowsTop();
    ASSERT_EQ(above, client.Height() - rows * GetSystemMetrics(SM_CYMINIMIZED));
    std::vector<RECT> placed;
    for (TForm* f : {a, b, c}) {
      SCOPED_TRACE(f->Name());
      EXPECT_EQ(f->WindowState(), wsNormal);
      const RECT r = InClient(f->Handle());
      EXPECT_GE(r.Left, 0);
      EXPECT_GE(r.Top, 0);
      EXPECT_LE(r.Right, client.Right);
      EXPECT_LE(r.Bottom, above);
      placed.push_back(r);
    }
    if (k.tile) {
      // Side by side without overlap, down to the icons' rows and across the client.
      long area = 0;
      int right = 0, bottom = 0;
      for (size_t i = 0; i < placed.size(); ++i) {
        area += long(placed[i].Width()) * placed[i].Height();
        right = std::max(right, int(placed[i].Right));
        bottom = std::max(bottom, int(placed[i].Bottom));
        for (size_t j = 0; j < i; ++j) EXPECT_FALSE(Intersects(placed[i], placed[j])) << i << " over " << j;
      }
      EXPECT_EQ(right, client.Right);
      EXPECT_EQ(bottom, above);
      EXPECT_GE(area, long(client.Width()) * above * 3 / 4 - 2 * client.Width());
    } else {
      // Two thirds of the room above the icons, a step apart from the corner.
      const int w = client.Width() * 2 / 3, h = above * 2 / 3;
      std::sort(placed.begin(), placed.end(), [](const RECT& p, const RECT& q) { return p.Top < q.Top; });
      for (size_t i = 0; i < placed.size(); ++i)
        EXPECT_EQ(placed[i], Bounds(24 * int(i), 24 * int(i), w, h)) << i;
    }
    EXPECT_EQ(Bars(), 0);
    EXPECT_EQ(DifferenceFromFullRepaint(frame->Handle()), "");
  }
}

}  // namespace
