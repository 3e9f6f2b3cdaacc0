// The image view's drags whose release it never sees: a loop took the
// release and dropped it, or another window took the mouse. Whatever the
// mouse mode, the drag ends where the mouse was last seen, as a release
// there ends it, with the same events once; a move with the button up
// then drags nothing.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "imaging/core/base/vqzdefs.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/core/raster/vqzutils_mask.h"
#include "imaging/view/pictoraview.h"
#include "platform/user/User.h"
#include "tests/imaging/view/PictoraViewFixture.h"
#include "tests/support/DroppedRelease.h"

namespace {

// How the drag ends.
enum class LostEnd { Release, Dropped, CaptureTaken };

const char* LostEndName(LostEnd e) {
  switch (e) {
    case LostEnd::Release: return "release";
    case LostEnd::Dropped: return "dropped release";
    default: return "capture taken";
  }
}

struct LostReleaseCase {
  const char* name;
  TVQMouseInteract interact;
  int imageW, imageH;
  // Client points: the press, where the button comes up, a move after it.
  TPoint press, held, after;
  // A press and release that do not move: a lost mouse makes no click.
  bool click = false;
  // Set up after the image: a selection, a layer.
  std::function<void(TPictoraView*)> prepare = nullptr;
  // A click after the move (the polygon goes on taking points).
  bool clickAfter = false;
};

class PictoraViewLostRelease : public PictoraViewFormTest {
 protected:
  std::shared_ptr<std::vector<std::string>> events = std::make_shared<std::vector<std::string>>();

  // A new view in the fixture's place with `c`'s image and mode, every
  // event it fires logged.
  void Fresh(const LostReleaseCase& c) {
    NewView();
    TVQBitmap* b = view->GetImage();
    b->Allocate(c.imageW, c.imageH, vqRGB24);
    b->Fill(double(RGB(128, 128, 128)));
    b->FillRect(40, 40, 120, 100, double(clRed));
    view->Update();
    if (c.prepare) c.prepare(view);
    view->SetMouseInteract(c.interact);
    ProcessPendingMessages();
    events->clear();
    auto log = events;
    auto named = [log](const char* name) { return [log, name](TObject*) { log->push_back(name); }; };
    view->OnSelectionChange = named("change");
    view->OnSelectionChanging = named("changing");
    view->OnBeforeSelectionChange = named("before");
    view->OnMouseUp = [log](TObject*, TMouseButton, TShiftState, int x, int y) {
      log->push_back("up " + std::to_string(x) + "," + std::to_string(y));
    };
    view->OnZoomIn = [log](TObject*, double z) { log->push_back("zoom in " + std::to_string(z)); };
    view->OnLayerNotify = [log](TObject*, int layer, TVQLayerEvent e) {
      log->push_back("layer " + std::to_string(layer) + " event " + std::to_string(int(e)));
    };
  }
  TPoint At(TPoint p) { return view->ClientToScreen(p); }
  void MoveTo(TPoint p) {
    const TPoint sp = At(p);
    s.display.MouseMove(sp.X, sp.Y);
    ProcessPendingMessages();
  }
  // What a user and the application can tell of the view.
  std::string State() {
    std::ostringstream o;
    o << "points";
    for (int i = 0; i < view->GetSelectionPointCount(); ++i)
      o << " " << view->GetSelectionPoints()[i].X << "," << view->GetSelectionPoints()[i].Y;
    o << "\nselection " << view->HasSelection();
    int n = 0;
    if (TVQMask* m = view->SelectionMask())
      for (int y = 0; y < m->Height(); ++y)
        for (int x = 0; x < m->Width(); ++x) n += m->GetPixel(x, y) != 0;
    o << " mask " << n << "\nscroll " << view->ScrollX() << "," << view->ScrollY() << " zoom " << view->Zoom();
    for (int i = 1; i < view->LayerCount(); ++i) {
      const TVQLayer* l = view->GetLayer(i);
      o << "\nlayer " << i << " at " << l->PosX << "," << l->PosY << " size " << l->Width << "x" << l->Height;
    }
    o << "\nholds the mouse " << (GetCapture() == view->Handle()) << "\nevents:";
    for (const std::string& e : *events) o << "\n  " << e;
    return o.str();
  }
  // Presses, drags to `held` and lets go there as `end` says; then moves
  // to `after` with the button up (and clicks there when asked). The
  // state after the release, then after the move.
  std::pair<std::string, std::string> Run(const LostReleaseCase& c, LostEnd end) {
    SCOPED_TRACE(LostEndName(end));
    Fresh(c);
    const TPoint press = At(c.press), held = At(c.held);
    s.display.MouseDown(press.X, press.Y);
    ProcessPendingMessages();
    if (!c.click) {
      MoveTo(TPoint{c.held.X, c.press.Y});  // a corner: the lasso encloses something
      MoveTo(c.held);
    }
    events->clear();  // what the ending fires
    switch (end) {
      case LostEnd::Release:
        s.display.MouseUp(held.X, held.Y);
        break;
      case LostEnd::Dropped: {
        const MSG dropped = DropLeftButtonRelease(held);
        EXPECT_EQ(dropped.message, UINT(WM_LBUTTONUP));
        EXPECT_EQ(dropped.hwnd, view->Handle());
        break;
      }
      case LostEnd::CaptureTaken:
        // The form takes the mouse while the button is down and gets the release.
        SetCapture(form->Handle());
        ProcessPendingMessages();
        s.display.MouseUp(held.X, held.Y);
        ProcessPendingMessages();
        ReleaseCapture();
        break;
    }
    ProcessPendingMessages();
    s.clock.Advance(100);
    ProcessPendingMessages();
    // The dropped release is learnt of only from the move.
    const std::string released = end == LostEnd::Dropped ? std::string() : State();
    MoveTo(c.after);
    if (c.clickAfter) {
      const TPoint a = At(c.after);
      s.display.Click(a.X, a.Y);
      ProcessPendingMessages();
    }
    const std::string moved = State();
    s.clock.Advance(1000);  // the next press is no double click
    return {released, moved};
  }
};

void PvlrRectangle(TPictoraView* v) {
  v->SelectionBase = vqsbBitmap;
  v->SelectRect(40, 40, 120, 100, 0);
  v->SelectionBase = vqsbClientArea;
}

void PvlrLayer(TPictoraView* v) {
  v->SyncLayerSizes = false;
  v->AddLayer(v->GetImage());
  TVQBitmap* b = v->GetLayer(1)->Bitmap;
  b->Allocate(40, 20, vqRGB24);
  b->Fill(double(clBlue));
  v->GetLayer(1)->PosX = 50;
  v->GetLayer(1)->PosY = 60;
  v->SetCurrentLayer(1);
  v->Update();
}

const LostReleaseCase kLostReleaseCases[] = {
    {"rectangle", MouseBit(miSelect), 300, 250, {50, 50}, {150, 120}, {250, 200}},
    {"rectangle with zoom", TVQMouseInteract(MouseBit(miSelect) | MouseBit(miZoom)), 300, 250, {50, 50},
     {150, 120}, {250, 200}},
    {"moving a rectangle", MouseBit(miSelect), 300, 250, {60, 60}, {100, 90}, {250, 200}, false, PvlrRectangle},
    {"ellipse", MouseBit(miSelectCircle), 300, 250, {50, 50}, {150, 120}, {250, 200}},
    {"lasso", MouseBit(miSelectLasso), 300, 250, {50, 50}, {150, 120}, {250, 60}},
    {"polygon", MouseBit(miSelectPolygon), 300, 250, {50, 50}, {150, 120}, {250, 200}, false, nullptr, true},
    {"magic wand", MouseBit(miSelectMagicWand), 300, 250, {50, 50}, {60, 55}, {250, 200}},
    {"magic wand moving a selection", MouseBit(miSelectMagicWand), 300, 250, {60, 60}, {100, 90}, {250, 200},
     false, PvlrRectangle},
    {"zoom rectangle", MouseBit(miSelectZoom), 300, 250, {50, 50}, {150, 120}, {250, 200}},
    {"zoom click", MouseBit(miZoom), 300, 250, {50, 50}, {50, 50}, {250, 200}, true},
    {"hand scrolling", MouseBit(miScroll), 2000, 1500, {200, 200}, {120, 150}, {30, 20}},
    {"moving a layer", MouseBit(miMoveLayers), 300, 250, {55, 65}, {100, 90}, {250, 200}, false, PvlrLayer},
    {"resizing a layer", MouseBit(miResizeLayers), 300, 250, {90, 80}, {120, 100}, {250, 200}, false, PvlrLayer},
};

// The release taken and dropped: the first move with the button up ends the
// drag where the mouse was last seen, as the release there would have.
TEST_F(PictoraViewLostRelease, AMoveWithTheButtonUpEndsTheDragAsTheReleaseWould) {
  for (const LostReleaseCase& c : kLostReleaseCases) {
    SCOPED_TRACE(c.name);
    const auto expected = Run(c, LostEnd::Release);
    const auto got = Run(c, LostEnd::Dropped);
    EXPECT_EQ(got.second, expected.second);
  }
}

// Another window takes the mouse while the button is down: the drag ends
// then, where the mouse was last seen, as a release there ends it. A press
// that did not move is no click then: no zoom, no pick of the wand.
TEST_F(PictoraViewLostRelease, LosingTheMouseEndsTheDragAsTheReleaseWould) {
  for (const LostReleaseCase& c : kLostReleaseCases) {
    SCOPED_TRACE(c.name);
    const auto expected = Run(c, LostEnd::Release);
    const auto got = Run(c, LostEnd::CaptureTaken);
    const bool wandPick = c.interact == MouseBit(miSelectMagicWand) && !c.prepare;
    if (c.click || wandPick) {
      EXPECT_NE(got.first, expected.first);
      EXPECT_EQ(got.first.find("zoom in"), std::string::npos) << got.first;
      EXPECT_EQ(got.first.find("change"), std::string::npos) << got.first;
      EXPECT_NE(got.first.find("up "), std::string::npos) << got.first;
      EXPECT_EQ(view->Zoom(), 100);
      EXPECT_EQ(view->HasSelection(), false);
      continue;
    }
    EXPECT_EQ(got.first, expected.first);
    EXPECT_EQ(got.second, expected.second);
  }
}

// Held past the edge, the view scrolls on a timer; the release taken and
// dropped, the next tick finds the button up and ends the drag where the
// mouse was last seen, before any move.
TEST_F(PictoraViewLostRelease, TheScrollingTickEndsTheDragAsTheReleaseWould) {
  const LostReleaseCase cases[] = {
      {"rectangle", MouseBit(miSelect), 2000, 300, {100, 100}, {449, 100}, {200, 150}},
      {"ellipse", MouseBit(miSelectCircle), 2000, 300, {100, 100}, {449, 100}, {200, 150}},
      {"lasso", MouseBit(miSelectLasso), 2000, 300, {100, 100}, {449, 100}, {200, 150}},
      {"moving a layer", MouseBit(miMoveLayers), 2000, 300, {55, 65}, {449, 100}, {200, 150}, false, PvlrLayer},
  };
  for (const LostReleaseCase& c : cases) {
    std::string states[2][2];
    for (int dropped = 0; dropped < 2; ++dropped) {
      SCOPED_TRACE(std::string(c.name) + (dropped ? ", dropped" : ", released"));
      Fresh(c);
      const TPoint press = At(c.press), held = At(c.held);
      s.display.MouseDown(press.X, press.Y);
      ProcessPendingMessages();
      MoveTo(c.held);
      // Scrolled for a fixed time, the same whichever way it ends.
      s.display.AdvanceTime(200);
      ASSERT_GT(view->ScrollX(), 0);
      events->clear();
      if (dropped)
        DropLeftButtonRelease(held);
      else
        s.display.MouseUp(held.X, held.Y);
      s.display.RunUntilIdle();
      s.display.AdvanceTime(500);
      states[dropped][0] = State();
      MoveTo(c.after);
      states[dropped][1] = State();
      s.clock.Advance(1000);
    }
    SCOPED_TRACE(c.name);
    EXPECT_EQ(states[1][0], states[0][0]);
    EXPECT_EQ(states[1][1], states[0][1]);
  }
}

// The mouse lost while the button is down, the release then comes over
// the view, which no longer holds the mouse: the press was over, and that
// release zooms nothing and ends nothing again.
TEST_F(PictoraViewLostRelease, AReleaseAfterTheMouseWasLostDoesNothingMore) {
  const LostReleaseCase c{"zoom click", MouseBit(miZoom), 300, 250, {50, 50}, {50, 50}, {250, 200}, true};
  Fresh(c);
  const TPoint p = At(c.press);
  s.display.MouseDown(p.X, p.Y);
  ProcessPendingMessages();
  events->clear();
  SetCapture(form->Handle());
  ReleaseCapture();
  ProcessPendingMessages();
  ASSERT_EQ(*events, std::vector<std::string>{"up 50,50"});
  s.display.MouseUp(p.X, p.Y);
  ProcessPendingMessages();
  EXPECT_EQ(view->Zoom(), 100);
  // The platform reports the release it passes on; the view adds nothing.
  EXPECT_EQ(*events, (std::vector<std::string>{"up 50,50", "up 50,50"}));
  s.clock.Advance(1000);
  // A click of its own still zooms.
  s.display.Click(p.X, p.Y);
  ProcessPendingMessages();
  EXPECT_EQ(view->Zoom(), 200);
}

// The references themselves: after a seen release the view lets the mouse
// go, and a move with the button up changes nothing a drag would change.
TEST_F(PictoraViewLostRelease, AfterTheReleaseAMoveDragsNothing) {
  auto shape = [](const std::string& state) { return state.substr(0, state.find("\nevents:")); };
  for (const LostReleaseCase& c : kLostReleaseCases) {
    SCOPED_TRACE(c.name);
    const auto r = Run(c, LostEnd::Release);
    EXPECT_NE(r.first.find("\n  up "), std::string::npos) << r.first;
    EXPECT_NE(r.first.find("holds the mouse 0"), std::string::npos) << r.first;
    if (!c.clickAfter) EXPECT_EQ(shape(r.second), shape(r.first));
  }
}

}  // namespace
