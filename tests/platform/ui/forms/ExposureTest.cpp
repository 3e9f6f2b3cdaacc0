// Parts of windows that come into view are painted, children included,
// however the windows clip: each situation leaves the same pixels as a
// full repaint of every window would.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "tests/platform/ui/FormTestFixture.h"
#include "platform/ui/controls/ExtCtrls.h"
#include "platform/ui/controls/StdCtrls.h"
#include "platform/ui/dialogs/ColorDialog.h"
#include "platform/ui/edits/Edit.h"

namespace {

// Each test settles the headless display with RunUntilIdle after building windows and again after
// changing them, so painting has finished before pixels are read.
class ExposureTest : public FormsTest {
 protected:
  // A panel of one colour holding an edit with text, on parent.
  TPanel* Panel(TWinControl* parent, int x, int y, int w, int h, TColor color, const std::string& text) {
    // Both panel and edit are owned by the application rather than by the parent, so
    // app.DestroyComponents frees them. The edit sits 8 pixels in from the panel's left and right
    // sides: a 200-wide panel gets a 184-wide edit.
    auto* p = new TPanel(&app);
    p->SetParent(parent);
    p->SetBounds(x, y, w, h);
    p->SetColor(color);
    // An empty caption leaves the panel showing only its colour and the edit.
    p->SetCaption("");
    auto* e = new TEdit(&app);
    e->SetParent(p);
    e->SetBounds(8, 8, w - 16, 22);
    e->SetText(text);
    return p;
  }
  // The frame is shown and settled before it is returned, so it is on screen before any child is
  // added.
  TForm* MdiFrame() {
    TForm* frame = NewForm(0, 0, 640, 480);
    frame->SetFormStyle(fsMDIForm);
    frame->Show();
    s.display.RunUntilIdle();
    return frame;
  }
  // Each child is 260 by 180 and is settled before the next one is made, so a later child lies in
  // front: B at 40,30 overlaps A at 0,0.
  TForm* MdiChild(const std::string& name, int x, int y) {
    auto* c = new TForm(&app);
    c->SetName(name);
    c->SetCaption(name);
    c->SetFormStyle(fsMDIChild);
    c->SetBounds(x, y, 260, 180);
    auto* e = new TEdit(c);
    e->SetParent(c);
    e->SetBounds(10, 10, 200, 22);
    e->SetText("text of " + name);
    c->Show();
    s.display.RunUntilIdle();
    return c;
  }
};

TEST_F(ExposureTest, WhatComesIntoViewIsPaintedAsAFullRepaintPaintsIt) {
  struct TExposureCase {
    const char* name;
    // Builds and shows the windows; returns the action that exposes.
    std::function<std::function<void()>(TForm*&)> build;
  };
  // Lets the case lambdas reach the fixture's helpers through a reference capture.
  auto& t = *this;
  const TExposureCase cases[] = {
      {"a form widened over a control beyond its old width",
       [&t](TForm*& top) -> std::function<void()> {
         top = t.NewForm(100, 100, 300, 200);
         auto* e = new TEdit(top);
         e->SetParent(top);
         // The edit starts at x 350, outside the 300-wide form, so widening the form to 500 brings
         // 350..450 into view.
         e->SetBounds(350, 20, 100, 22);
         top->Show();
         return [top] { top->SetWidth(500); };
       }},
      {"a sibling raised over another",
       [&t](TForm*& top) -> std::function<void()> {
         top = t.NewForm(100, 100, 400, 300);
         TPanel* lower = t.Panel(top, 10, 10, 200, 120, clYellow, "lower");
         t.Panel(top, 60, 20, 200, 120, clAqua, "upper");
         top->Show();
         return [lower] { lower->BringToFront(); };
       }},
      {"a sibling sent back under another",
       [&t](TForm*& top) -> std::function<void()> {
         top = t.NewForm(100, 100, 400, 300);
         t.Panel(top, 10, 10, 200, 120, clYellow, "lower");
         TPanel* upper = t.Panel(top, 60, 20, 200, 120, clAqua, "upper");
         top->Show();
         return [upper] { upper->SendToBack(); };
       }},
      {"a sibling that shrinks",
       [&t](TForm*& top) -> std::function<void()> {
         top = t.NewForm(100, 100, 400, 300);
         t.Panel(top, 10, 10, 300, 120, clYellow, "under");
         TPanel* over = t.Panel(top, 0, 0, 390, 200, clAqua, "over");
         top->Show();
         return [over] { over->SetWidth(40); };
       }},
      {"a sibling that slides away",
       [&t](TForm*& top) -> std::function<void()> {
         top = t.NewForm(100, 100, 400, 300);
         t.Panel(top, 10, 10, 300, 120, clYellow, "under");
         TPanel* over = t.Panel(top, 0, 0, 390, 200, clAqua, "over");
         top->Show();
         return [over] { over->SetLeft(350); };
       }},
      {"a sibling hidden",
       [&t](TForm*& top) -> std::function<void()> {
         top = t.NewForm(100, 100, 400, 300);
         t.Panel(top, 10, 10, 300, 120, clYellow, "under");
         TPanel* over = t.Panel(top, 0, 0, 390, 200, clAqua, "over");
         top->Show();
         return [over] { over->SetVisible(false); };
       }},
      {"the front MDI child closed",
       [&t](TForm*& top) -> std::function<void()> {
         top = t.MdiFrame();
         t.MdiChild("A", 0, 0);
         TForm* b = t.MdiChild("B", 40, 30);
         // caFree makes Close destroy B, which uncovers A and the frame's client area.
         b->OnClose = [](TObject*, TCloseAction& a) { a = caFree; };
         return [b] { b->Close(); };
       }},
      {"a maximized MDI child minimized",
       [&t](TForm*& top) -> std::function<void()> {
         top = t.MdiFrame();
         t.MdiChild("A", 0, 0);
         t.MdiChild("B", 300, 200);
         TForm* c = t.MdiChild("C", 40, 30);
         // Maximized, C covers the frame's client area. Minimizing it uncovers A and B at once.
         c->SetWindowState(wsMaximized);
         return [c] { c->SetWindowState(wsMinimized); };
       }},
  };
  for (const TExposureCase& c : cases) {
    SCOPED_TRACE(c.name);
    TForm* top = nullptr;
    std::function<void()> act = c.build(top);
    // The first paint must finish before the action, so that only the exposure is under test.
    s.display.RunUntilIdle();
    act();
    s.display.RunUntilIdle();
    // An empty string means every pixel equals what a full repaint of every window leaves.
    EXPECT_EQ(DifferenceFromFullRepaint(top->Handle()), "");
    // This frees all windows owned by the application, including the panels and MDI children.
    // Settling afterwards lets the next case start on an empty display.
    app.DestroyComponents();
    s.display.RunUntilIdle();
  }
}

// The widened form as the eye sees it: the edit's sunken edge, not black.
TEST_F(ExposureTest, AControlBeyondAFormsOldWidthShowsItsEdgeOnceWidened) {
  TForm* f = NewForm(100, 100, 300, 200);
  auto* e = new TEdit(f);
  e->SetParent(f);
  e->SetBounds(350, 20, 100, 22);
  f->Show();
  s.display.RunUntilIdle();
  f->SetWidth(500);
  s.display.RunUntilIdle();
  // A snapshot is written only when LUMIQA_SNAPSHOT_DIR is set. The assertions do not depend on
  // it.
  if (const char* dir = std::getenv("LUMIQA_SNAPSHOT_DIR"))
    s.display.WriteBmp(f->Handle(), (std::string(dir) + "/widened_form.bmp").c_str());
  POINT o{0, 0};
  ClientToScreen(f->Handle(), &o);
  RECT wr{};
  GetWindowRect(f->Handle(), &wr);
  // The client's corner inside the window, then the edit's outer edge.
  const int x0 = o.X - wr.Left + e->Left(), y = o.Y - wr.Top + e->Top() + 10;
  // These are three adjacent columns of the sunken edge, outermost first.
  EXPECT_EQ(s.display.PixelAt(f->Handle(), x0, y), RGB(0xa0, 0xa0, 0xa0));
  EXPECT_EQ(s.display.PixelAt(f->Handle(), x0 + 1, y), RGB(0x69, 0x69, 0x69));
  EXPECT_EQ(s.display.PixelAt(f->Handle(), x0 + 2, y), RGB(0xff, 0xff, 0xff));
}

// "Define Custom Colors >>" widens the open dialog over its number boxes.
TEST_F(ExposureTest, TheColourDialogWidenedShowsItsNumberBoxes) {
  // This stays "not run" if the callback never runs, so the final check fails in that case.
  std::string difference = "not run";
  // The callback runs after 100 ms inside ChooseColor's modal loop, and d.Cancel lets ChooseColor
  // return.
  After(100, [this, &difference] {
    TColorDialogDriver d(dynamic_cast<TForm*>(Screen->ActiveForm()));
    ASSERT_TRUE(d.Valid());
    d.DefineCustomColors();
    s.display.RunUntilIdle();
    if (const char* dir = std::getenv("LUMIQA_SNAPSHOT_DIR"))
      s.display.WriteBmp(Screen->ActiveForm()->Handle(), (std::string(dir) + "/colour_dialog_widened.bmp").c_str());
    difference = DifferenceFromFullRepaint(Screen->ActiveForm()->Handle());
    d.Cancel();
  });
  COLORREF custom[kCustomColorCount] = {};
  CHOOSECOLOR cc;
  cc.rgbResult = 0;
  cc.lpCustColors = custom;
  cc.Flags = 0;
  ChooseColor(&cc);
  EXPECT_EQ(difference, "");
}

}  // namespace
