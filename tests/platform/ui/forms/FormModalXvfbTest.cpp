// Plain forms under openbox on a private Xvfb, with real input (XTest): a
// click on a form that a modal dialog disables gives the dialog the
// keyboard, rings the server's bell and keeps the dialog the active window,
// as the window manager and the user see it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/ui/edits/Edit.h"
#include "platform/ui/forms/Application.h"
#include "platform/ui/forms/Forms.h"
#include "tests/platform/backend/x11/X11Fixture.h"
#include "tests/support/Xlib.h"

// After Xlib through the support header, which keeps the framework's Screen.
#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

namespace {

class FormModalXvfbTest : public TX11Fixture {
 protected:
  std::unique_ptr<TApplication> app_;
  TApplication* savedApp_ = nullptr;
  TForm* main = nullptr;
  TEdit* mainEdit = nullptr;

  void SetUp() override {
    StartX11(kScreenW, kScreenH, "FormModalXvfbUnused", UnusedProc, kRootColour);
    if (IsSkipped() || HasFatalFailure()) return;
    StartWindowManager();
    if (IsSkipped() || HasFatalFailure()) return;
    savedApp_ = Application;
    app_ = std::make_unique<TApplication>(nullptr);
    Application = app_.get();
    app_->CreateForm(main);
    main->SetBounds(30, 40, 380, 300);
    main->SetCaption("Main");
    mainEdit = new TEdit(main);
    mainEdit->SetParent(main);
    mainEdit->SetBounds(10, 10, 200, 24);
    main->Show();
    ASSERT_TRUE(WaitUntil([&] { return Active(main); })) << "the main form never became active";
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
  Window X(TCustomForm* f) { return Window(display->XWindowOf(f->Handle())); }
  Window FocusedWindow() {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(reader, &focus, &revert);
    return focus;
  }
  // Active for the window manager, the server's keyboard and our side.
  bool Active(TCustomForm* f) {
    const std::vector<long> active = Property(DefaultRootWindow(reader), "_NET_ACTIVE_WINDOW");
    return active.size() == 1 && Window(active[0]) == X(f) && FocusedWindow() == X(f) &&
           GetActiveWindow() == f->Handle();
  }

 private:
  static LRESULT UnusedProc(HWND h, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(h, m, wp, lp); }
};

TEST_F(FormModalXvfbTest, AClickBesideTheDialogGivesItTheKeysRingsOnceAndKeepsItActive) {
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(reader, &eventBase, &errorBase, &major, &minor))
    LUMIQA_SKIP_MISSING_PACKAGE("the server has no XTEST");
  // Bells as another client hears them.
  Display* listener = XOpenDisplay(server.Name().c_str());
  ASSERT_NE(listener, nullptr);
  struct TClose {
    Display* d;
    ~TClose() { XCloseDisplay(d); }
  } closeListener{listener};
  int xkbEvent = 0, xkbError = 0, xkbOpcode = 0, xkbMajor = XkbMajorVersion, xkbMinor = XkbMinorVersion;
  ASSERT_TRUE(XkbQueryExtension(listener, &xkbOpcode, &xkbEvent, &xkbError, &xkbMajor, &xkbMinor));
  XkbSelectEvents(listener, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
  XSync(listener, False);
  int bells = 0;
  auto listen = [&] {
    XSync(listener, False);
    while (XPending(listener)) {
      XEvent ev;
      XNextEvent(listener, &ev);
      if (ev.type == xkbEvent && reinterpret_cast<XkbAnyEvent&>(ev).xkb_type == XkbBellNotify) ++bells;
    }
  };

  TForm* dialog = nullptr;
  app_->CreateForm(dialog);
  dialog->SetBounds(240, 60, 300, 160);
  dialog->SetCaption("Dialog");
  auto* dialogEdit = new TEdit(dialog);
  dialogEdit->SetParent(dialog);
  dialogEdit->SetBounds(10, 10, 200, 24);
  dialog->SetActiveControl(dialogEdit);
  const int screen = DefaultScreen(reader);
  // Runs inside the dialog's modal loop, once it has shown the dialog.
  auto inside = [&] {
    ASSERT_TRUE(WaitUntil([&] { return Active(dialog) && !IsWindowEnabled(main->Handle()); }))
        << "the dialog never became active";
    listen();
    ASSERT_EQ(bells, 0);
    // 15 pixels inside the main form's bottom-left corner, as the server
    // has it, where the dialog does not lie.
    const POINT origin = ScreenOrigin(X(main));
    XWindowAttributes wa{};
    ASSERT_TRUE(XGetWindowAttributes(reader, X(main), &wa));
    const int x = origin.X + 15, y = origin.Y + wa.height - 15;
    ASSERT_FALSE(dialog->BoundsRect().Contains(TPoint{x, y}));
    XTestFakeMotionEvent(reader, screen, x, y, CurrentTime);
    XTestFakeButtonEvent(reader, 1, True, CurrentTime);
    XTestFakeButtonEvent(reader, 1, False, CurrentTime);
    XSync(reader, False);
    EXPECT_TRUE(WaitUntil([&] {
      listen();
      return bells > 0 && Active(dialog);
    })) << "bells " << bells << ", focus " << FocusedWindow() << " (dialog " << X(dialog) << ", main " << X(main)
        << ")";
    for (KeySym ks : {XK_o, XK_k}) {
      const KeyCode code = XKeysymToKeycode(reader, ks);
      XTestFakeKeyEvent(reader, code, True, CurrentTime);
      XTestFakeKeyEvent(reader, code, False, CurrentTime);
    }
    XSync(reader, False);
    EXPECT_TRUE(WaitUntil([&] { return dialogEdit->Text() == "ok"; }, 3000)) << "the dialog's edit has \""
                                                                               << dialogEdit->Text() << "\"";
    EXPECT_EQ(mainEdit->Text(), "");
    Settle();
    listen();
    EXPECT_EQ(bells, 1);
    EXPECT_TRUE(Active(dialog));
  };
  bool ran = false;
  app_->OnIdle = [&](TObject*, bool&) {
    if (ran || !dialog->Showing()) return;
    ran = true;
    inside();
    dialog->SetModalResult(mrOk);
  };
  EXPECT_EQ(dialog->ShowModal(), mrOk);
  EXPECT_TRUE(ran);
}

}  // namespace
