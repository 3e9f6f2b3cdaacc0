/*
 * Draws and keeps a selection rectangle on a TImage's display. After Attach takes the display size
 * and installs the mouse handlers, a left drag outside the rectangle starts a new one and a drag
 * inside moves it; each step erases the old edges and draws the new. DrawBorder saves the display
 * bytes under the edges in under_ before painting the marching ants, and RestoreBorder writes them
 * back in the same visiting order, so the two must pair around every change of the frame. While a
 * rectangle stands, a 100 ms timer redraws the ants at the next phase, and mouse events are then
 * passed on to the handlers the control had before.
 */
#include "app/tools/RectFrame.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/tools/HandCutFrame.h"
#include "platform/rtl/text/SysUtils.h"
#include "platform/ui/controls/ExtCtrls.h"
#include "platform/ui/forms/Timer.h"

// Takes the control's handlers before Attach overwrites them, so the destructor can put them back
// and the frame's handlers can chain to them; the timer stays off until a rectangle exists.
TRectFrame::TRectFrame(TImage* image) : image_(image), imageAlive_(image->AliveToken()) {
  image_->SetAutoSize(true);
  image_->SetStretch(true);
  savedDown_ = image_->OnMouseDown;
  savedMove_ = image_->OnMouseMove;
  savedUp_ = image_->OnMouseUp;
  timer_ = std::make_unique<TTimer>(nullptr);
  timer_->SetEnabled(false);
  timer_->SetInterval(100);
  timer_->SetOnTimer([this](TObject* s) { TimerTick(s); });
}

// The timer stops first so no tick draws during teardown; the old handlers go back only if Attach
// installed the frame's and the control is still alive.
TRectFrame::~TRectFrame() {
  timer_->SetEnabled(false);
  if (installed_ && *imageAlive_) {
    image_->OnMouseDown = savedDown_;
    image_->OnMouseMove = savedMove_;
    image_->OnMouseUp = savedUp_;
  }
}

void TRectFrame::Attach() {
  if (!*imageAlive_)
    return;
  // Only the size: the pixels under the edges are kept as the edges are
  // drawn, so a large display is made only along them.
  const RowImage d = DisplayRows(image_, TRect{});
  // An empty display gives size 0, which makes EdgeDisplay return empty, so DrawBorder and
  // RestoreBorder then do nothing.
  width_ = d.Empty() ? 0 : d.Width;
  height_ = d.Empty() ? 0 : d.Height;
  // What was saved belongs to the previous display, so it is never written onto the new one.
  underSaved_ = false;
  image_->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { MouseDown(s, b, sh, x, y); };
  image_->OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { MouseMove(s, sh, x, y); };
  image_->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { MouseUp(s, b, sh, x, y); };
  installed_ = true;
}

namespace {

// Every pixel of the rectangle's four edge lines on the display, in one
// order: rows then columns, clipped.
template <typename Visit>
void RectFrameEdgePixels(const RowImage& d, const TRect& f, Visit visit) {
  // Corner pixels are visited twice, once with a row and once with a column: a frame from (0,0) to
  // (2,1) gives 2 x 3 row visits and 2 x 2 column visits, 10 in all, so 30 bytes in under_.
  for (int y : {f.Top, f.Bottom})
    if (y >= 0 && y < d.Height)
      for (int x = std::max(f.Left, 0), to = std::min(f.Right, d.Width - 1); x <= to; ++x)
        visit(d.Row(y) + std::ptrdiff_t(x) * 3);
  for (int x : {f.Left, f.Right})
    if (x >= 0 && x < d.Width)
      for (int y = std::max(f.Top, 0), to = std::min(f.Bottom, d.Height - 1); y <= to; ++y)
        visit(d.Row(y) + std::ptrdiff_t(x) * 3);
}

}  // namespace

RowImage TRectFrame::EdgeDisplay(const TRect& f) const {
  if (!*imageAlive_)
    return RowImage{};
  RowImage d;
  // One call per edge line, each a rectangle one pixel thick whose right or bottom is one past the
  // inclusive edge; d keeps the last call's result.
  for (const TRect& edge : {TRect{f.Left, f.Top, f.Right + 1, f.Top + 1}, TRect{f.Left, f.Bottom, f.Right + 1, f.Bottom + 1},
                            TRect{f.Left, f.Top, f.Left + 1, f.Bottom + 1}, TRect{f.Right, f.Top, f.Right + 1, f.Bottom + 1}})
    d = DisplayRows(image_, edge);
  // A display whose size differs from the one Attach took could clip the edges differently from
  // when under_ was saved, so it counts as empty.
  return width_ > 0 && d.Width == width_ && d.Height == height_ ? d : RowImage{};
}

void TRectFrame::DrawBorder() {
  const TRect f = Frame();
  const RowImage d = EdgeDisplay(f);
  if (d.Empty())
    return;
  // The pixels are saved only once per frame: later ticks at the same frame draw over ants, and
  // saving those would lose the picture underneath.
  if (!underSaved_ || underFrame_ != f) {
    under_.clear();
    RectFrameEdgePixels(d, f, [this](const Byte* p) { under_.insert(under_.end(), p, p + 3); });
    underFrame_ = f;
    underSaved_ = true;
  }
  DrawFrameAnts(d, f, phase_, DashLength);
}

void TRectFrame::RestoreBorder() {
  if (underSaved_) {
    // Writing back in the order DrawBorder saved lines up only because underFrame_ and the display
    // size are the same as then.
    if (const RowImage d = EdgeDisplay(underFrame_); !d.Empty()) {
      std::size_t i = 0;
      RectFrameEdgePixels(d, underFrame_, [&](Byte* p) {
        std::memcpy(p, &under_[i], 3);
        i += 3;
      });
    }
    // Cleared even when no display could be made, so a stale save is never restored later.
    underSaved_ = false;
  }
  Repaint();
}

void TRectFrame::Repaint() {
  if (*imageAlive_)
    image_->Invalidate();
}

void TRectFrame::Tell(bool selected) {
  if (OnSelection)
    OnSelection(selected);
}

void TRectFrame::Drop() {
  hasRect_ = false;
  left_ = right_ = top_ = bottom_ = 0;
}

void TRectFrame::TimerTick(TObject*) {
  DrawBorder();
  // The phase runs from 0 to 2 * DashLength - 1, that is 0 to 9 with DashLength 5, a dash and a
  // gap.
  if (++phase_ >= 2 * DashLength)
    phase_ = 0;
  if (*imageAlive_)
    InvalidateFrameEdges(image_, Frame());
}

void TRectFrame::Rescale(bool keepDisplay, double factor) {
  if (!hasRect_ || !std::isfinite(factor) || factor <= 0)
    return;
  timer_->SetEnabled(false);
  phase_ = 0;
  if (!keepDisplay)
    RestoreBorder();
  const RowImage d = *imageAlive_ ? DisplayRows(image_, TRect{}) : RowImage{};
  // Falls back to the attached size when no display can be made.
  const int w = d.Empty() ? width_ : d.Width, h = d.Empty() ? height_ : d.Height;
  // Scaled edges can land one past the display (an odd size at 1.5 from 2.0); clamp.
  auto scale = [factor](int v, int size) {
    // Clamping to -1 and size keeps the product within int before rounding and still marks edges
    // wholly off the display: with w = 100, left 80 and factor 2 give 160, clamped to 100, and l >
    // 99 drops the rectangle.
    const double s = std::clamp(double(v) * factor, -1.0, double(size));
    return int(Round(s));
  };
  const int l = scale(left_, w), r = scale(right_, w), t = scale(top_, h), b = scale(bottom_, h);
  if (w <= 0 || h <= 0 || l > w - 1 || t > h - 1 || r < 0 || b < 0) {
    Drop();
    Tell(false);
    return;
  }
  // Kept edges are pulled inside the display, so a partly visible rectangle is cut to its visible
  // part.
  left_ = std::clamp(l, 0, w - 1);
  right_ = std::clamp(r, 0, w - 1);
  top_ = std::clamp(t, 0, h - 1);
  bottom_ = std::clamp(b, 0, h - 1);
  hasRect_ = true;
  timer_->SetEnabled(true);
}

void TRectFrame::Clear(bool keepDisplay) {
  if (!hasRect_)
    return;
  timer_->SetEnabled(false);
  phase_ = 0;
  if (!keepDisplay)
    RestoreBorder();
  Drop();
  Tell(false);
}

bool TRectFrame::GetRect(TRect& rect) const {
  if (!hasRect_)
    return false;
  rect = Frame();
  return true;
}

void TRectFrame::MouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y) {
  if (button == TMouseButton::mbLeft) {
    dragging_ = true;
    // Inclusive test, the same one MouseMove uses to choose the cursor.
    const bool inside = hasRect_ && !(y < top_ || y > bottom_ || x < left_ || x > right_);
    if (hasRect_) {
      timer_->SetEnabled(false);
      phase_ = 0;
    }
    if (inside) {
      moving_ = true;
      move_.Grab(x, y, Frame(), width_, height_);
    } else {
      if (hasRect_)
        RestoreBorder();
      moving_ = false;
      // The max keeps the clamp's upper bound at least 0 when no display was attached.
      startPoint_ = endPoint_ = TPoint{std::clamp(x, 0, std::max(0, width_ - 1)),
                                       std::clamp(y, 0, std::max(0, height_ - 1))};
    }
  }
  if (savedDown_)
    savedDown_(sender, button, shift, x, y);
}

void TRectFrame::MouseMove(TObject* sender, TShiftState shift, int x, int y) {
  if (*imageAlive_)
    image_->SetCursor(hasRect_ && y >= top_ && y <= bottom_ && x >= left_ && x <= right_ ? crSizeAll : crDefault);
  if (dragging_) {
    // The old edges go first, since under_ belongs to the old frame.
    RestoreBorder();
    if (moving_) {
      const TRect f = move_.Follow(x, y);
      left_ = f.Left, top_ = f.Top, right_ = f.Right, bottom_ = f.Bottom;
    } else {
      endPoint_ = TPoint{std::clamp(x, 0, std::max(0, width_ - 1)),
                         std::clamp(y, 0, std::max(0, height_ - 1))};
      left_ = std::min(startPoint_.X, endPoint_.X);
      right_ = std::max(startPoint_.X, endPoint_.X);
      top_ = std::min(startPoint_.Y, endPoint_.Y);
      bottom_ = std::max(startPoint_.Y, endPoint_.Y);
    }
    DrawBorder();
    Repaint();
  }
  if (savedMove_)
    savedMove_(sender, shift, x, y);
}

void TRectFrame::MouseUp(TObject* sender, TMouseButton button, TShiftState shift, int x, int y) {
  if (button == TMouseButton::mbLeft && dragging_) {
    dragging_ = false;
    // A press and release at the same clamped point is a click, not a drag, and drops any
    // rectangle.
    if (!moving_ && endPoint_ == startPoint_) {
      Drop();
      Tell(false);
      return;
    }
    if (!moving_)
      hasRect_ = true;
    // Restarts the ants stopped at the press.
    timer_->SetEnabled(true);
    Tell(hasRect_);
  }
  if (savedUp_)
    savedUp_(sender, button, shift, x, y);
}
