// The themed form panel's edges: the inner edges of the resize corners, the
// resize band reachable in every look whatever covers it, a quick drag of
// the corner ending where the button came up, an MDI child's
// border drawn 3 pixels further in, and an MDI child's contents scrolled up
// by the title bar while it is maximized.
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/controls/ExtCtrls.h"
#include "platform/ui/forms/Screen.h"
#include "platform/ui/menus/Menus.h"
#include "platform/user/windows/WindowPos.h"
#include "tests/themed/support/ThemedTestFixture.h"
#include "themed/forms/KZUForm.h"

namespace {

class KZUFormEdgesTest : public ThemedTest {
 protected:
  // An MDI child with a themed panel in a shown MDI form.
  TkzuForm* MdiChild(TForm*& child) {
    form->SetFormStyle(fsMDIForm);
    form->Show();
    s.display.RunUntilIdle();
    child = new TForm(&app);
    child->SetFormStyle(fsMDIChild);
    child->SetBounds(10, 10, 260, 180);
    auto* p = new TkzuForm(child);
    p->SetUIStyle(TkzuUIStyle::WinXP);
    child->Show();
    s.display.RunUntilIdle();
    return p;
  }
  void SetState(TForm* child, TWindowState state) {
    child->SetWindowState(state);
    s.display.RunUntilIdle();
  }
  // A themed panel of the look on f, with a menu bar and a panel filling
  // its client, both lying over the resize band where the border is narrow.
  static TkzuForm* ThemeWithMenuAndPanel(TForm* f, TkzuUIStyle look) {
    auto* p = new TkzuForm(f);
    p->SetUIStyle(look);
    auto* menu = new TMainMenu(f);
    auto* item = new TMenuItem(menu);
    item->SetCaption("&File");
    menu->Items()->Add(item);
    p->SetMenu(menu);
    auto* content = new TPanel(f);
    content->SetParent(p);
    p->SetFormPanel(content);
    return p;
  }
};

TEST_F(KZUFormEdgesTest, TheCornersEndFivePixelsIn) {
  TForm* f = NewForm(150, 150, 400, 300);
  new TkzuForm(f);
  f->Show();
  s.display.RunUntilIdle();
  const int w = f->ClientWidth(), h = f->ClientHeight();
  auto hit = [&](int x, int y) {
    const TPoint p = f->ClientToScreen(TPoint{x, y});
    return int(SendMessage(f->Handle(), WM_NCHITTEST, 0, PointToLParam(POINT{p.X, p.Y})));
  };
  struct Case {
    int x, y, hit;
  };
  const Case cases[] = {
      {4, 4, HTTOPLEFT},          {5, 4, HTTOP},          {4, 5, HTLEFT},
      {w - 4, 4, HTTOPRIGHT},     {w - 5, 4, HTTOP},      {w - 4, 5, HTRIGHT},
      {w - 4, h - 4, HTBOTTOMRIGHT}, {w - 5, h - 4, HTBOTTOM}, {w - 4, h - 5, HTRIGHT},
      {4, h - 4, HTBOTTOMLEFT},   {5, h - 4, HTBOTTOM},   {4, h - 5, HTLEFT},
      {5, 5, HTCLIENT},           {w - 5, h - 5, HTCLIENT},
  };
  for (const Case& k : cases) EXPECT_EQ(hit(k.x, k.y), k.hit) << k.x - (k.x > 100 ? w : 0) << "," << k.y - (k.y > 100 ? h : 0);
}

// Each look has its own border width; a panel filling the client and the
// menu bar lie over the band wherever the border is narrower than it. The
// mouse asks the window under the point, so that is what is checked here.
TEST_F(KZUFormEdgesTest, EveryEdgeAndCornerSizesASizeableFormInEveryLook) {
  using S = TkzuUIStyle;
  const S looks[] = {S::MacOS, S::WinXP, S::DeepBlue, S::Protein, S::BlueGlass};
  const char* const names[] = {"MacOS", "WinXP", "DeepBlue", "Protein", "BlueGlass"};
  for (const TFormBorderStyle style : {bsSizeable, bsSingle}) {
    for (int li = 0; li < 5; ++li) {
      const S look = looks[li];
      TForm* f = NewForm(150, 150, 400, 300);
      f->SetBorderStyle(style);
      ThemeWithMenuAndPanel(f, look);
      f->Show();
      s.display.RunUntilIdle();
      const int w = f->ClientWidth(), h = f->ClientHeight();
      struct Case {
        int x, y, hit;
      };
      const Case cases[] = {
          {2, 2, HTTOPLEFT},        {w / 2, 2, HTTOP},        {w - 3, 2, HTTOPRIGHT},
          {2, h / 2, HTLEFT},       {w - 3, h / 2, HTRIGHT},  {2, h - 3, HTBOTTOMLEFT},
          {w / 2, h - 3, HTBOTTOM}, {w - 3, h - 3, HTBOTTOMRIGHT},
      };
      for (const Case& k : cases) {
        const TPoint sp = f->ClientToScreen(TPoint{k.x, k.y});
        const HWND under = WindowFromPoint(POINT{sp.X, sp.Y});
        const int hit = int(SendMessage(under, WM_NCHITTEST, 0, PointToLParam(POINT{sp.X, sp.Y})));
        if (style == bsSizeable) {
          EXPECT_EQ(under, f->Handle()) << names[li] << " at " << k.x << "," << k.y;
          EXPECT_EQ(hit, k.hit) << names[li] << " at " << k.x << "," << k.y;
        } else {
          EXPECT_FALSE(hit >= HTLEFT && hit <= HTBOTTOMRIGHT) << names[li] << " at " << k.x << "," << k.y;
        }
      }
      delete f;
      s.display.RunUntilIdle();
    }
  }
}

// A quick drag of the corner, as a hand gives it: twelve moves 10 ms apart,
// still for half a second, then the release. The form follows every move
// and ends where the button came up, also when that is past the last move
// the loop was told of.
TEST_F(KZUFormEdgesTest, AQuickDragOfTheCornerEndsWhereTheButtonCameUp) {
  using S = TkzuUIStyle;
  const S looks[] = {S::MacOS, S::WinXP, S::DeepBlue, S::Protein, S::BlueGlass};
  constexpr int kW = 420, kH = 330;
  struct Way {
    int dx, dy;          // the moves' sum
    int upDx, upDy;      // the release, from the press
  } ways[] = {{-150, -100, -150, -100}, {36, 24, 48, 32}};
  for (const S look : looks) {
    for (const Way& way : ways) {
      SCOPED_TRACE(testing::Message() << "look " << int(look) << " by " << way.dx << "," << way.dy);
      TForm* f = NewForm(100, 60, kW, kH);
      TkzuForm* p = ThemeWithMenuAndPanel(f, look);
      f->SetBounds(100, 60, kW, kH);
      f->Show();
      s.display.RunUntilIdle();
      ASSERT_EQ(f->Width(), kW);
      ASSERT_EQ(f->Height(), kH);
      const TPoint from = f->ClientToScreen(TPoint{f->ClientWidth() - 2, f->ClientHeight() - 2});
      s.display.MouseMove(from.X, from.Y);
      s.display.RunUntilIdle();
      // The size loop the press starts reads the rest of the drag itself,
      // as the clock runs.
      std::vector<TSize> seen;
      for (int i = 1; i <= 12; ++i)
        After(10 * i, [&, i] {
          seen.push_back(TSize{f->Width(), f->Height()});
          s.display.MouseMove(from.X + way.dx * i / 12, from.Y + way.dy * i / 12);
        });
      TSize beforeUp{};
      After(120 + 500, [&] {
        beforeUp = TSize{f->Width(), f->Height()};
        s.display.MouseUp(from.X + way.upDx, from.Y + way.upDy);
      });
      s.display.MouseDown(from.X, from.Y);
      s.display.RunUntilIdle();
      // Whatever the loop did, no timer of this drag outlives the form.
      s.display.AdvanceTime(1000);
      // Each move was taken before the next came.
      ASSERT_EQ(seen.size(), 12u);
      for (int i = 1; i < 12; ++i) {
        EXPECT_EQ(seen[std::size_t(i)].cx, kW + way.dx * i / 12) << i;
        EXPECT_EQ(seen[std::size_t(i)].cy, kH + way.dy * i / 12) << i;
      }
      EXPECT_EQ(beforeUp.cx, kW + way.dx);
      EXPECT_EQ(beforeUp.cy, kH + way.dy);
      EXPECT_EQ(f->Width(), kW + way.upDx);
      EXPECT_EQ(f->Height(), kH + way.upDy);
      EXPECT_EQ(f->Left(), 100);
      EXPECT_EQ(f->Top(), 60);
      EXPECT_EQ(GetCapture(), nullptr);
      // The panel and the border followed.
      EXPECT_EQ(p->Width(), f->ClientWidth() - 2 * p->BorderWidth());
      delete f;
      s.display.RunUntilIdle();
    }
  }
}

TEST_F(KZUFormEdgesTest, AnMdiChildsBorderLiesThreePixelsIn) {
  TForm* child = nullptr;
  TkzuForm* p = MdiChild(child);
  const int w = child->ClientWidth(), h = child->ClientHeight(), b = p->BorderWidth();
  ASSERT_GT(b, 0);
  const COLORREF border = COLORREF(ColorToRGB(p->BorderColor()));
  ASSERT_NE(border, COLORREF(ColorToRGB(p->Color())));
  // The panel stops 3 pixels short of the right and bottom strips' usual
  // places; the strips start there.
  EXPECT_EQ(p->Left() + p->Width(), w - b - 3);
  EXPECT_EQ(p->Top() + p->Height(), h - b - 3);
  EXPECT_EQ(AtIn(form, child, w - b - 3, h / 2), border);
  EXPECT_EQ(AtIn(form, child, w - 1, h / 2), border);
  EXPECT_NE(AtIn(form, child, w - b - 4, h / 2), border);
  EXPECT_EQ(AtIn(form, child, w / 2, h - b - 3), border);
  EXPECT_EQ(AtIn(form, child, w / 2, h - 1), border);
  EXPECT_NE(AtIn(form, child, w / 2, h - b - 4), border);
  EXPECT_EQ(AtIn(form, child, 0, h / 2), border);
}

TEST_F(KZUFormEdgesTest, AMaximizedMdiChildsContentsScrollUpByTheTitleBar) {
  // One maximize and restore first: whatever an earlier themed form left in
  // the shared scrolled flag, it is clear after a restore.
  TForm* first = nullptr;
  MdiChild(first);
  SetState(first, wsMaximized);
  SetState(first, wsNormal);
  delete first;
  s.display.RunUntilIdle();

  auto* child = new TForm(&app);
  child->SetFormStyle(fsMDIChild);
  child->SetBounds(20, 20, 260, 180);
  auto* p = new TkzuForm(child);
  auto* content = new TPanel(child);
  content->SetParent(p);
  content->SetBounds(10, 60, 80, 30);
  child->Show();
  s.display.RunUntilIdle();
  const int th = p->TitleBar()->Height();
  ASSERT_GT(th, 0);
  ASSERT_EQ(content->Top(), 60);
  SetState(child, wsMaximized);
  EXPECT_FALSE(p->TitleBarVisible());
  EXPECT_EQ(content->Top(), 60 - th);
  SetState(child, wsNormal);
  EXPECT_TRUE(p->TitleBarVisible());
  EXPECT_EQ(content->Top(), 60);
  // Twice more: it neither drifts nor scrolls twice.
  SetState(child, wsMaximized);
  SetState(child, wsMaximized);
  EXPECT_EQ(content->Top(), 60 - th);
  SetState(child, wsNormal);
  EXPECT_EQ(content->Top(), 60);
}

}  // namespace
