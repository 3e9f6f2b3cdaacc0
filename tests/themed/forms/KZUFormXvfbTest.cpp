// Under a private Xvfb: a form with a themed form panel shows its own frame
// (no window manager decorations, the title bar's picture and the border
// on the screen), moves by its caption, sizes by its edge and closes by its
// own close button, with the mouse given as the X server delivers it; under
// a window manager a quick drag of its corner ends where the button came up.
#include <gtest/gtest.h>

#include <memory>

#include "platform/ui/controls/ExtCtrls.h"
#include "platform/ui/forms/Application.h"
#include "platform/ui/forms/Forms.h"
#include "tests/platform/backend/x11/X11Fixture.h"
#include "tests/support/ScreenPng.h"
#include "themed/core/KZUThemes.h"
#include "themed/forms/KZUForm.h"

#include <X11/extensions/XTest.h>

namespace {

constexpr long kThemedRoot = 0x808080;

std::uint32_t PictureRgb(const std::string& name, int x, int y) {
  TBitmap b;
  LoadThemeBitmap(name, b);
  return Rgb24(COLORREF(ColorToRGB(b.Canvas()->Pixels(x, y))));
}

class KZUFormXvfbTest : public TX11Fixture {
 protected:
  std::unique_ptr<TApplication> app_;
  TApplication* savedApp_ = nullptr;
  TForm* form = nullptr;
  TkzuForm* panel = nullptr;

  // A window manager to start before the form shows; none by default.
  virtual const char* Manager() const { return nullptr; }

  void SetUp() override {
    StartX11(640, 480, "KZUFormXvfbUnused", UnusedProc, kThemedRoot);
    if (IsSkipped() || HasFatalFailure()) return;
    if (const char* wm = Manager()) {
      StartWindowManager(wm);
      if (IsSkipped() || HasFatalFailure()) return;
    }
    savedApp_ = Application;
    app_ = std::make_unique<TApplication>(nullptr);
    Application = app_.get();
    TForm* mainForm = nullptr;
    app_->CreateForm(mainForm);  // so closing the themed form does not end the program
    app_->CreateForm(form);
    form->SetBounds(100, 80, 300, 200);
    form->SetCaption("Themed");
    panel = new TkzuForm(form);
    form->Show();
    Settle();
  }
  void TearDown() override {
    if (app_) {
      app_->DestroyComponents();
      ProcessPendingMessages();
      Application = savedApp_;
      app_.reset();
    }
    StopX11();
  }
  Window Native() { return Window(display->NativeOf(form->Handle())); }
  void Send(XEvent& ev, long mask) {
    XSendEvent(reader, Native(), False, mask, &ev);
    XFlush(reader);
  }
  void Button(int x, int y, bool press) {
    XEvent ev{};
    ev.xbutton.type = press ? ButtonPress : ButtonRelease;
    ev.xbutton.display = reader;
    ev.xbutton.window = Native();
    ev.xbutton.root = DefaultRootWindow(reader);
    ev.xbutton.x_root = x;
    ev.xbutton.y_root = y;
    ev.xbutton.x = x - form->Left();
    ev.xbutton.y = y - form->Top();
    ev.xbutton.button = Button1;
    ev.xbutton.same_screen = True;
    Send(ev, press ? ButtonPressMask : ButtonReleaseMask);
  }
  void Motion(int x, int y, bool held) {
    XEvent ev{};
    ev.xmotion.type = MotionNotify;
    ev.xmotion.display = reader;
    ev.xmotion.window = Native();
    ev.xmotion.root = DefaultRootWindow(reader);
    ev.xmotion.x_root = x;
    ev.xmotion.y_root = y;
    ev.xmotion.x = x - form->Left();
    ev.xmotion.y = y - form->Top();
    ev.xmotion.state = held ? Button1Mask : 0;
    ev.xmotion.same_screen = True;
    Send(ev, PointerMotionMask);
  }
  void Pump() {
    for (int i = 0; i < 5; ++i) Settle();
  }

 private:
  static LRESULT UnusedProc(HWND h, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(h, m, wp, lp); }
};

TEST_F(KZUFormXvfbTest, ShowsItsOwnFrameUndecorated) {
  std::vector<long> hints = Property(Native(), "_MOTIF_WM_HINTS");
  ASSERT_EQ(hints.size(), 5u);
  EXPECT_EQ(hints[2], 0) << "no decorations";
  // The title bar's left picture, above the caption, and the black border.
  EXPECT_EQ(ScreenPixel(100 + 60, 80 + 1), PictureRgb("DEEPBLUE_TITLE_LEFT", 60, 1));
  EXPECT_EQ(ScreenPixel(100 + 150, 80 + 1), PictureRgb("DEEPBLUE_TITLE_CLIENT", 0, 1));
  EXPECT_EQ(ScreenPixel(100, 80 + 100), 0u);
  EXPECT_EQ(ScreenPixel(100 + 299, 80 + 100), 0u);
  EXPECT_EQ(ScreenPixel(100 + 150, 80 + 199), 0u);
  EXPECT_EQ(ScreenPixel(100 + 150, 80 + 100), Rgb24(COLORREF(panel->Color())));
  EXPECT_EQ(ScreenPixel(99, 80 + 100), std::uint32_t(kThemedRoot));
  EXPECT_EQ(display->ErrorCount(), 0);
}

TEST_F(KZUFormXvfbTest, MovesByItsCaptionAndSizesByItsEdge) {
  Motion(100 + 150, 80 + 12, false);
  Pump();
  Button(100 + 150, 80 + 12, true);
  Motion(100 + 170, 80 + 42, true);
  Motion(100 + 190, 80 + 72, true);
  Button(100 + 190, 80 + 72, false);
  Pump();
  EXPECT_EQ(form->Left(), 140);
  EXPECT_EQ(form->Top(), 140);
  EXPECT_EQ(ScreenPixel(140 + 60, 140 + 1), PictureRgb("DEEPBLUE_TITLE_LEFT", 60, 1));
  // The right edge's band belongs to the form, though the panel covers it.
  Motion(140 + 298, 140 + 100, false);
  Pump();
  Button(140 + 298, 140 + 100, true);
  Motion(140 + 318, 140 + 100, true);
  Motion(140 + 338, 140 + 100, true);
  Button(140 + 338, 140 + 100, false);
  Pump();
  EXPECT_EQ(form->Width(), 340);
  EXPECT_EQ(ScreenPixel(140 + 339, 140 + 100), 0u);  // the border followed
}

// A look whose border is narrower than the resize band, with a panel over
// the whole client: the corner still sizes the form, by a real drag.
TEST_F(KZUFormXvfbTest, SizesByItsCornerThoughAPanelCoversIt) {
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(reader, &eventBase, &errorBase, &major, &minor))
    LUMIQA_SKIP_MISSING_PACKAGE("the server has no XTEST");
  panel->SetUIStyle(TkzuUIStyle::Protein);
  auto* content = new TPanel(form);
  content->SetParent(panel);
  panel->SetFormPanel(content);
  Pump();
  ASSERT_EQ(panel->BorderWidth(), 1);
  const int w = form->Width(), h = form->Height();
  const int screen = DefaultScreen(reader);
  const int x = form->Left() + w - 3, y = form->Top() + h - 3;
  XTestFakeMotionEvent(reader, screen, x, y, CurrentTime);
  XSync(reader, False);
  Pump();
  // The whole drag is given at once: the size loop the press starts reads
  // the rest of it itself.
  XTestFakeButtonEvent(reader, 1, True, CurrentTime);
  XTestFakeMotionEvent(reader, screen, x + 30, y + 20, CurrentTime);
  XTestFakeMotionEvent(reader, screen, x + 60, y + 40, CurrentTime);
  XTestFakeButtonEvent(reader, 1, False, CurrentTime);
  XSync(reader, False);
  EXPECT_TRUE(WaitUntil([&] { return form->Width() == w + 60 && form->Height() == h + 40; }, 3000))
      << form->Width() << " x " << form->Height();
  Pump();
  EXPECT_EQ(form->Left(), 100);
  EXPECT_EQ(form->Top(), 80);
  // The frame was drawn at the new size: border at the new right and
  // bottom edges, the panel's background just inside them.
  EXPECT_EQ(ScreenPixel(100 + w + 59, 80 + 100), 0u);
  EXPECT_EQ(ScreenPixel(100 + 150, 80 + h + 39), 0u);
  EXPECT_NE(ScreenPixel(100 + w + 58, 80 + 100), 0u);
  EXPECT_EQ(ScreenPixel(100 + w + 60, 80 + 100), std::uint32_t(kThemedRoot));
  MaybeSaveScreenshot(reader, "themed_protein_resized");
}

TEST_F(KZUFormXvfbTest, ClosesByItsOwnCloseButton) {
  bool closed = false;
  form->OnClose = [&](TObject*, TCloseAction&) { closed = true; };
  TkzuTitleBar* bar = panel->TitleBar();
  int close = -1;
  for (int i = 0; i < bar->Buttons()->Count(); ++i)
    if (bar->Buttons()->Items(i)->ButtonType() == TkzuTitleBarBtnType::kzuClose) close = i;
  ASSERT_GE(close, 0);
  const TRect r = bar->ButtonRect(close);
  const TPoint c = bar->ClientToScreen(TPoint{r.Left + r.Width() / 2, r.Top + r.Height() / 2});
  Motion(c.X, c.Y, false);
  Pump();
  EXPECT_EQ(bar->HotButton(), close);
  Button(c.X, c.Y, true);
  Button(c.X, c.Y, false);
  Pump();
  EXPECT_TRUE(closed);
  EXPECT_FALSE(form->Visible());
  EXPECT_EQ(ScreenPixel(100 + 150, 80 + 1), std::uint32_t(kThemedRoot));
}

// Real input (XTest) in every look: the pointer comes to the caption from
// the maximise button, and the first double click there maximises the form;
// the next one, after the maximise and restore buttons were clicked, too.
TEST_F(KZUFormXvfbTest, FirstDoubleClickOnTheCaptionAfterAButtonMaximises) {
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(reader, &eventBase, &errorBase, &major, &minor))
    LUMIQA_SKIP_MISSING_PACKAGE("the server has no XTEST");
  const int screen = DefaultScreen(reader);
  auto moveTo = [&](TPoint p) {
    XTestFakeMotionEvent(reader, screen, p.X, p.Y, CurrentTime);
    XSync(reader, False);
    Pump();
  };
  // Clicks as a hand gives them, some tens of milliseconds apart (the
  // server waits, not the test).
  auto click = [&](int times) {
    for (int i = 0; i < times; ++i) {
      XTestFakeButtonEvent(reader, 1, True, i == 0 ? 0 : 60);
      XTestFakeButtonEvent(reader, 1, False, 40);
    }
    XSync(reader, False);
  };
  TkzuTitleBar* bar = panel->TitleBar();
  auto maxButton = [&] {
    for (int i = 0; i < bar->Buttons()->Count(); ++i)
      if (bar->Buttons()->Items(i)->ButtonType() == TkzuTitleBarBtnType::kzuMax) {
        const TRect r = bar->ButtonRect(i);
        return std::pair{i, bar->ClientToScreen(TPoint{r.Left + r.Width() / 2, r.Top + r.Height() / 2})};
      }
    return std::pair{-1, TPoint{}};
  };
  const TkzuUIStyle looks[] = {TkzuUIStyle::MacOS, TkzuUIStyle::WinXP, TkzuUIStyle::DeepBlue, TkzuUIStyle::Protein,
                               TkzuUIStyle::BlueGlass};
  for (TkzuUIStyle look : looks) {
    panel->SetUIStyle(look);
    Pump();
    auto [max, over] = maxButton();
    ASSERT_GE(max, 0);
    const TPoint caption{form->Left() + 100, form->Top() + bar->Top() + bar->Height() / 2};
    moveTo(TPoint{over.X - 2, over.Y});
    moveTo(over);
    EXPECT_EQ(bar->HotButton(), max) << int(look);
    moveTo(TPoint{caption.X + 20, caption.Y});
    moveTo(caption);
    click(2);
    EXPECT_TRUE(WaitUntil([&] { return form->WindowState() == wsMaximized; }, 3000)) << int(look);
    Pump();
    // Restored by the button, then maximised again from the caption.
    over = maxButton().second;
    moveTo(over);
    click(1);
    EXPECT_TRUE(WaitUntil([&] { return form->WindowState() == wsNormal; }, 3000)) << int(look);
    Pump();
    moveTo(TPoint{form->Left() + 100, form->Top() + bar->Top() + bar->Height() / 2});
    click(2);
    EXPECT_TRUE(WaitUntil([&] { return form->WindowState() == wsMaximized; }, 3000)) << int(look);
    Pump();
    moveTo(maxButton().second);
    click(1);
    ASSERT_TRUE(WaitUntil([&] { return form->WindowState() == wsNormal; }, 3000)) << int(look);
    Pump();
  }
}

// A double click is timed by when the server took the clicks, not by when
// the program reads them: here the first press keeps the program busy (as
// a heavy repaint on leaving a caption button does) until well past the
// double-click time, and the double click still maximises.
TEST_F(KZUFormXvfbTest, ADoubleClickIsTimedByTheServerNotByWhenItIsRead) {
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(reader, &eventBase, &errorBase, &major, &minor))
    LUMIQA_SKIP_MISSING_PACKAGE("the server has no XTEST");
  // The clicks go on a connection of their own, so the server holds back
  // only them, never the reader's requests.
  Display* hand = XOpenDisplay(server.Name().c_str());
  ASSERT_NE(hand, nullptr);
  const int screen = DefaultScreen(hand);
  TkzuTitleBar* bar = panel->TitleBar();
  const TPoint caption{form->Left() + 100, form->Top() + bar->Top() + bar->Height() / 2};
  XTestFakeMotionEvent(hand, screen, caption.X, caption.Y, CurrentTime);
  XSync(hand, False);
  Pump();
  int presses = 0;
  bar->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) {
    if (presses++ > 0) return;
    // Busy until the server has gone on for longer than a double click
    // lasts: a request it holds back that long, and its answer awaited.
    XTestFakeRelativeMotionEvent(hand, 0, 0, int(GetDoubleClickTime()) + 300);
    XSync(hand, False);
  };
  for (int i = 0; i < 2; ++i) {
    XTestFakeButtonEvent(hand, 1, True, i == 0 ? 0 : 60);
    XTestFakeButtonEvent(hand, 1, False, 40);
  }
  XFlush(hand);
  EXPECT_TRUE(WaitUntil([&] { return form->WindowState() == wsMaximized; }, 5000));
  EXPECT_EQ(presses, 2);
  bar->OnMouseDown = nullptr;
  XCloseDisplay(hand);
}

// Under a window manager, which carries out each resize after later ones
// went out: a quick drag of the corner by real input (twelve moves 10 ms
// apart, half a second still, the release; the server waits, not the test)
// ends where the button came up, in every look.
class KZUFormManagedXvfbTest : public KZUFormXvfbTest {
 protected:
  const char* Manager() const override { return "openbox"; }
};

TEST_F(KZUFormManagedXvfbTest, AQuickDragOfTheCornerEndsWhereTheButtonCameUp) {
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(reader, &eventBase, &errorBase, &major, &minor))
    LUMIQA_SKIP_MISSING_PACKAGE("the server has no XTEST");
  // The drag goes on a connection of its own, so the server holds back only
  // it while the program reads the moves as they come.
  const std::unique_ptr<Display, int (*)(Display*)> hand(XOpenDisplay(server.Name().c_str()), XCloseDisplay);
  ASSERT_NE(hand, nullptr);
  const int screen = DefaultScreen(hand.get());
  const TkzuUIStyle looks[] = {TkzuUIStyle::MacOS, TkzuUIStyle::WinXP, TkzuUIStyle::DeepBlue, TkzuUIStyle::Protein,
                               TkzuUIStyle::BlueGlass};
  int step = 0;
  for (TkzuUIStyle look : looks) {
    SCOPED_TRACE(int(look));
    panel->SetUIStyle(look);
    // Each drag starts elsewhere, so no press is the second of a double click.
    form->SetBounds(40 + 9 * step++, 30, 500, 400);
    ASSERT_TRUE(WindowManagerCaughtUp());
    Pump();
    const int left = form->Left(), top = form->Top(), w = form->Width(), h = form->Height();
    const int x = left + w - 3, y = top + h - 3;
    XTestFakeMotionEvent(hand.get(), screen, x, y, CurrentTime);
    XSync(hand.get(), False);
    Pump();
    XTestFakeButtonEvent(hand.get(), 1, True, CurrentTime);
    for (int i = 1; i <= 12; ++i) XTestFakeMotionEvent(hand.get(), screen, x - 150 * i / 12, y - 100 * i / 12, 10);
    XTestFakeButtonEvent(hand.get(), 1, False, 500);
    XFlush(hand.get());
    EXPECT_TRUE(WaitUntil([&] { return form->Width() == w - 150 && form->Height() == h - 100; }, 5000))
        << form->Width() << " x " << form->Height();
    XSync(hand.get(), False);
    ASSERT_TRUE(WindowManagerCaughtUp());
    Pump();
    EXPECT_EQ(form->Width(), w - 150);
    EXPECT_EQ(form->Height(), h - 100);
    EXPECT_EQ(form->Left(), left);
    EXPECT_EQ(form->Top(), top);
    // On the screen too: the border at the new right edge, the root past it.
    EXPECT_EQ(ScreenPixel(left + w - 151, top + 150), Rgb24(COLORREF(ColorToRGB(panel->BorderColor()))));
    EXPECT_EQ(ScreenPixel(left + w - 150, top + 150), std::uint32_t(kThemedRoot));
    if (look == TkzuUIStyle::WinXP) MaybeSaveScreenshot(reader, "themed_quick_drag_winxp");
  }
}

}  // namespace
