/*
 * Plays transition effects between two pictures. Start copies the source and target into owned
 * 24-bit pictures of the source's size, with the target drawn over the view's background. It then
 * caches row pointers for all three pictures, locks the view's painting and enables a
 * one-millisecond timer. Each tick, TransitionStep has DrawFrame build the frame for the current
 * step, blits the frame to the view and works out the next step (0..1024) from the time passed
 * against Duration. Stop disables the timer, drops the row pointers, shrinks the pictures back to
 * 1 x 1 and releases the paint lock.
 */
#include "imaging/core/processing/pictoraproc_transition.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/Stretch.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Colors.h"
#include "platform/rtl/threads/Clock.h"
#include "platform/rtl/compute/ParallelRows.h"
#include "platform/rtl/text/Random.h"
#include "platform/ui/forms/Timer.h"

namespace {

// Rows of at least this many go to all cores.
constexpr int kTransMinBand = 16;

// (s x n) >> 10 without overflow for any picture size.
int TransShare(int s, int n) { return static_cast<int>((Int64{s} * n) >> 10); }

// To nearest, halves to even, as the run-time library rounds.
int TransRound(double v) { return static_cast<int>(std::nearbyint(v)); }

// Keeps an idle picture at a single 24-bit pixel, so no frame-sized memory is held between
// effects.
void TransResetPicture(TBitmap& picture) {
  picture.SetPixelFormat(pf24bit);
  picture.SetSize(1, 1);
}

// Copies columns [x0, x1) of each row from src into dst at dstX.
void TransCopyColumns(Byte* const* dst, Byte* const* src, int rows, int dstX, int x0, int x1) {
  // An empty or inverted column range copies nothing; otherwise ParallelRows splits the rows into
  // bands, and each band copies the same byte span per row.
  if (x1 <= x0) return;
  const std::size_t bytes = std::size_t(x1 - x0) * 3;
  ParallelRows(rows, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) std::memcpy(dst[y] + 3 * dstX, src[y] + 3 * x0, bytes);
  }, kTransMinBand);
}

}  // namespace

TVQTransitionEffects::TVQTransitionEffects(IVQViewLink* view)
    : view_(view),
      source_(std::make_unique<TBitmap>()),
      target_(std::make_unique<TBitmap>()),
      frame_(std::make_unique<TBitmap>()) {
  // The pictures only get the source's size in Start.
  TransResetPicture(*source_);
  TransResetPicture(*target_);
  TransResetPicture(*frame_);
  // The timer stays disabled until Start, and its handler calls back into this object.
  timer_ = std::make_unique<TTimer>(view ? view->ViewComponent() : nullptr);
  timer_->SetEnabled(false);
  timer_->SetInterval(1);
  timer_->SetOnTimer([this](TObject*) { TransitionStep(); });
}

TVQTransitionEffects::~TVQTransitionEffects() {
  // The timer is destroyed first, so no tick can reach TransitionStep while the row pointers are
  // being cleared.
  timer_.reset();
  sourceRows_.clear();
  targetRows_.clear();
  frameRows_.clear();
}

// Caches one scan-line pointer per row for each of the three pictures, so DrawFrame indexes rows
// directly. It must run after Start has set the final size, because DrawFrame draws nothing unless
// the frame row count equals height_.
void TVQTransitionEffects::TakeRows() {
  sourceRows_.assign(std::size_t(height_), nullptr);
  targetRows_.assign(std::size_t(height_), nullptr);
  frameRows_.assign(std::size_t(height_), nullptr);
  for (int y = 0; y < height_; ++y) {
    sourceRows_[std::size_t(y)] = static_cast<Byte*>(source_->ScanLine(y));
    targetRows_[std::size_t(y)] = static_cast<Byte*>(target_->ScanLine(y));
    frameRows_[std::size_t(y)] = static_cast<Byte*>(frame_->ScanLine(y));
  }
}

void TVQTransitionEffects::Start(TBitmap* source, TBitmap* target, TVQTransitionType type) {
  // A call while an effect runs is ignored; it does not replace the running effect.
  if (running_ || type == vqttNone || !source || !target || source->Width() <= 0 || source->Height() <= 0) return;
  width_ = source->Width();
  height_ = source->Height();
  // A null view gives a black background; ColorToRGB resolves system colours before the bytes are
  // split.
  const TColor bg = ColorToRGB(view_ ? view_->GetBackground() : TColor(0));
  // TColor keeps red in the low byte, so bits 16..23 are blue. The bytes are therefore stored
  // blue, green, red, matching the 24-bit rows; for example, pure red 0x0000FF is stored as {0, 0,
  // 255}.
  background_[0] = Byte((bg >> 16) & 0xFF);
  background_[1] = Byte((bg >> 8) & 0xFF);
  background_[2] = Byte(bg & 0xFF);
  for (TBitmap* p : {source_.get(), target_.get(), frame_.get()}) {
    p->SetPixelFormat(pf24bit);
    p->SetSize(width_, height_);
  }
  // The background fill goes first, so a target smaller than the source leaves background around
  // it rather than leftover pixels.
  target_->Canvas()->Brush()->SetColor(bg);
  target_->Canvas()->FillRect(TRect{0, 0, width_, height_});
  source_->Canvas()->Draw(0, 0, source);
  target_->Canvas()->Draw(0, 0, target);
  TakeRows();
  transition_ = type;
  // Step 0 makes the first tick draw the start frame. previousCount_ restarts the running count of
  // the random effects.
  step_ = 0;
  previousCount_ = 0;
  tickCount_ = 0;
  startTick_ = GetTickCount();
  if (view_) view_->LockPaint();
  running_ = true;
  timer_->SetEnabled(true);
}

void TVQTransitionEffects::Stop() {
  if (!running_ || transition_ == vqttNone) return;
  timer_->SetEnabled(false);
  running_ = false;
  sourceRows_.clear();
  targetRows_.clear();
  frameRows_.clear();
  TransResetPicture(*source_);
  TransResetPicture(*target_);
  TransResetPicture(*frame_);
  if (view_) {
    view_->ReleasePaintLock();
    if (UpdateAtStop) view_->UpdateView();
  }
}

void TVQTransitionEffects::TransitionStep() {
  if (!running_) return;
  ++tickCount_;
  // step_ was set at the end of the previous tick from the time that had passed then, so each tick
  // shows a frame that is one tick old.
  DrawFrame(step_);
  if (view_)
    if (TCanvas* canvas = view_->GetCanvas()) {
      BitBlt(canvas->Handle(), 0, 0, width_, height_, frame_->Canvas()->Handle(), 0, 0, SRCCOPY);
      // Each frame is shown before the next tick, not once at the end.
      view_->CanvasDrawn();
    }
  // DWORD subtraction wraps, so the elapsed time stays right across a rollover of the tick
  // counter.
  const DWORD elapsed = GetTickCount() - startTick_;
  if (Duration <= 0 || Int64{elapsed} >= Duration) Stop();
  const double share = Duration <= 0 ? 1.0 : double(elapsed) / Duration;
  // For example, with Duration 1000 and 250 ms elapsed, share is 0.25 and step_ becomes 256;
  // anything at or past the duration gives 1024.
  step_ = share >= 1 ? 1024 : static_cast<int>(share * 1024);
}

void TVQTransitionEffects::DrawFrame(int a) {
  const int w = width_, h = height_;
  // Nothing is drawn before Start has taken the rows or after Stop has cleared them.
  if (w <= 0 || h <= 0 || int(frameRows_.size()) != h) return;
  a = std::clamp(a, 0, 1024);
  Byte* const* src = sourceRows_.data();
  Byte* const* tgt = targetRows_.data();
  Byte* const* frm = frameRows_.data();
  const std::size_t rowBytes = std::size_t(w) * 3;
  // Whole stored rows (a multiple of four bytes).
  const std::size_t storedRow = (rowBytes + 3) & ~std::size_t(3);

  // Copies whole stored rows, padding included, from one picture into the frame.
  auto copyAll = [&](Byte* const* from) {
    ParallelRows(h, [&](int b, int e) {
      for (int y = b; y < e; ++y) std::memcpy(frm[y], from[y], storedRow);
    }, kTransMinBand);
  };
  // The wipes, shifts and openings paint the source only at step 0. Later frames add target pixels
  // on top of what the frame already holds.
  auto sourceAtZero = [&] {
    if (a == 0) copyAll(src);
  };
  // (x * p + y * q) >> 10 over every byte of each row; p + q = 1024.
  auto blend = [&](Byte* const* x, int p, Byte* const* y, int q) {
    ParallelRows(h, [&](int b, int e) {
      for (int r = b; r < e; ++r) {
        const Byte* xs = x[r];
        const Byte* ys = y[r];
        Byte* d = frm[r];
        // For example, x = 200, p = 768, y = 40 and q = 256 give (153600 + 10240) >> 10 = 160.
        for (std::size_t i = 0; i < rowBytes; ++i) d[i] = Byte((unsigned(xs[i]) * p + unsigned(ys[i]) * q) >> 10);
      }
    }, kTransMinBand);
  };
  // Background and picture: (bg x p + pic x q) >> 10.
  auto fade = [&](int p, Byte* const* pic, int q) {
    // The background share is multiplied once per channel, outside the pixel loop.
    const unsigned bb = Bg(0) * unsigned(p), bg = Bg(1) * unsigned(p), br = Bg(2) * unsigned(p);
    ParallelRows(h, [&](int b, int e) {
      for (int r = b; r < e; ++r) {
        const Byte* s = pic[r];
        Byte* d = frm[r];
        for (int x = 0; x < w; ++x) {
          d[3 * x] = Byte((bb + s[3 * x] * unsigned(q)) >> 10);
          d[3 * x + 1] = Byte((bg + s[3 * x + 1] * unsigned(q)) >> 10);
          d[3 * x + 2] = Byte((br + s[3 * x + 2] * unsigned(q)) >> 10);
        }
      }
    }, kTransMinBand);
  };
  // Target rows [y0, y1) into the same frame rows.
  auto copyRows = [&](Byte* const* from, int y0, int y1, int to) {
    y0 = std::max(y0, 0);
    y1 = std::min(y1, h);
    // Rows are clipped to [0, h); the clipped first row lands on frame row `to`.
    for (int y = y0; y < y1; ++y) std::memcpy(frm[to + y - y0], from[y], storedRow);
  };
  // Red pixels (pen end excluded): a column x over every row, or a row y.
  auto redColumn = [&](int x) {
    if (x < 0 || x >= w) return;
    for (int y = 0; y < h; ++y) {
      Byte* p = frm[y] + 3 * x;
      p[0] = 0, p[1] = 0, p[2] = 255;
    }
  };
  auto redRow = [&](int y) {
    if (y < 0 || y >= h) return;
    Byte* p = frm[y];
    for (int x = 0; x < w; ++x) p[3 * x] = 0, p[3 * x + 1] = 0, p[3 * x + 2] = 255;
  };
  // The whole of from drawn with its top-left corner at (dx, dy), clipped.
  auto drawAt = [&](Byte* const* from, int dx, int dy) {
    // For example, with w = 100 and dx = -30, frame columns 0..69 get source columns 30..99.
    const int x0 = std::max(0, dx), x1 = std::min(w, w + dx);
    const int y0 = std::max(0, dy), y1 = std::min(h, h + dy);
    if (x0 >= x1 || y0 >= y1) return;
    const std::size_t bytes = std::size_t(x1 - x0) * 3;
    ParallelRows(y1 - y0, [&](int b, int e) {
      for (int y = y0 + b; y < y0 + e; ++y) std::memcpy(frm[y] + 3 * x0, from[y - dy] + 3 * (x0 - dx), bytes);
    }, kTransMinBand);
  };
  // The rectangle of the centred openings for share s (0 to 1024).
  struct TRectWH {
    int x, y, cx, cy;
  };
  auto centred = [&](int s) {
    // For example, with s = 512 and w = 200, the rectangle starts at x = 100 - 50 = 50 and is cx =
    // 100 wide, so it grows from the centre as s rises.
    return TRectWH{w / 2 - TransShare(s, w / 2), h / 2 - TransShare(s, h / 2), TransShare(s, w), TransShare(s, h)};
  };
  auto copyRect = [&](Byte* const* from, const TRectWH& r) {
    const int x0 = std::max(r.x, 0), x1 = std::min(r.x + r.cx, w);
    const int y0 = std::max(r.y, 0), y1 = std::min(r.y + r.cy, h);
    if (x0 >= x1 || y0 >= y1) return;
    for (int y = y0; y < y1; ++y) std::memcpy(frm[y] + 3 * x0, from[y] + 3 * x0, std::size_t(x1 - x0) * 3);
  };
  // The whole of from stretched into the rectangle, by the canvas's
  // nearest rule.
  auto stretchInto = [&](Byte* const* from, const TRectWH& r) {
    if (r.cx <= 0 || r.cy <= 0) return;
    const int x0 = std::max(r.x, 0), x1 = std::min(r.x + r.cx, w);
    const int y0 = std::max(r.y, 0), y1 = std::min(r.y + r.cy, h);
    if (x0 >= x1 || y0 >= y1) return;
    // The maps are indexed by the offset from the rectangle's left or top edge and give the source
    // column or row, covering only the clipped part.
    const NearestMap mx(w, r.cx, false, x0 - r.x, x1 - r.x);
    const NearestMap my(h, r.cy, false, y0 - r.y, y1 - r.y);
    ParallelRows(y1 - y0, [&](int b, int e) {
      for (int y = y0 + b; y < y0 + e; ++y) {
        const Byte* s = from[my[std::size_t(y - r.y)]];
        Byte* d = frm[y];
        for (int x = x0; x < x1; ++x) {
          const Byte* p = s + 3 * mx[std::size_t(x - r.x)];
          d[3 * x] = p[0], d[3 * x + 1] = p[1], d[3 * x + 2] = p[2];
        }
      }
    }, kTransMinBand);
  };
  // Each frame row: columns [f0, f0 + n0) of first then [s0, s0 + n1) of second.
  auto joinColumns = [&](Byte* const* first, int f0, int n0, Byte* const* second, int s0, int n1) {
    n0 = std::clamp(n0, 0, w);
    // n1 is clamped to what is left after n0, so the two parts never exceed the row width.
    n1 = std::clamp(n1, 0, w - n0);
    ParallelRows(h, [&](int b, int e) {
      for (int y = b; y < e; ++y) {
        if (n0) std::memcpy(frm[y], first[y] + 3 * f0, std::size_t(n0) * 3);
        if (n1) std::memcpy(frm[y] + 3 * n0, second[y] + 3 * s0, std::size_t(n1) * 3);
      }
    }, kTransMinBand);
  };

  switch (transition_) {
    case vqttNone: break;
    case vqttCrossDissolve: blend(src, 1024 - a, tgt, a); break;
    case vqttFadeOut: fade(a, src, 1024 - a); break;
    case vqttFadeIn: fade(1024 - a, tgt, a); break;
    case vqttFadeOutIn:
      // For example, a = 256 gives fade(512, src, 512), which is halfway to the background. a =
      // 768 gives 2a - 1024 = 512, which is fade(512, tgt, 512) on the way back.
      if (a < 512) fade(2 * a, src, 1024 - 2 * a);
      else fade(1024 - (2 * a - 1024), tgt, 2 * a - 1024);
      break;
    case vqttLeftRight1:
    case vqttLeftRight2: {
      sourceAtZero();
      // Frame columns [0, x) take the target; for example, w = 100 and a = 256 give x = 25.
      const int x = TransShare(a, w);
      TransCopyColumns(frm, tgt, h, 0, 0, x);
      if (transition_ == vqttLeftRight2) redColumn(x);
      break;
    }
    case vqttRightLeft1:
    case vqttRightLeft2: {
      sourceAtZero();
      // Rounding both ends can reach one past the last column: cut there.
      const int x = TransRound(w * (1024.0 - a) / 1024.0);
      // For example, with w = 100 and a = 512, x = 50 and last = min(50 + 50 - 1, 99) = 99, so
      // columns 50..99 come from the target.
      const int last = std::min(x + TransRound(double(a) * w / 1024.0) - 1, w - 1);
      if (x <= last) TransCopyColumns(frm, tgt, h, x, x, last + 1);
      if (transition_ == vqttRightLeft2) redColumn(x);
      break;
    }
    case vqttUpDown1:
    case vqttUpDown2: {
      sourceAtZero();
      // Frame rows [0, y) take the target, with y rounded from a x h / 1024.
      const int y = TransRound(double(a) * h / 1024.0);
      copyRows(tgt, 0, y, 0);
      if (transition_ == vqttUpDown2) redRow(y);
      break;
    }
    case vqttDownUp1:
    case vqttDownUp2: {
      sourceAtZero();
      const int y = TransRound(h * (1024.0 - a) / 1024.0);
      const int last = std::min(y + TransRound(double(a) * h / 1024.0) - 1, h - 1);
      if (y <= last) copyRows(tgt, y, last + 1, y);
      if (transition_ == vqttDownUp2) redRow(y);
      break;
    }
    case vqttFromUpLeft:
    case vqttFromUpRight:
    case vqttFromBottomLeft:
    case vqttFromBottomRight: {
      sourceAtZero();
      // The offsets shrink to 0 at a = 1024. The sign chosen below places the target off the named
      // corner, so it slides in from there.
      const int dx = TransShare(1024 - a, w), dy = TransShare(1024 - a, h);
      const bool right = transition_ == vqttFromUpRight || transition_ == vqttFromBottomRight;
      const bool bottom = transition_ == vqttFromBottomLeft || transition_ == vqttFromBottomRight;
      drawAt(tgt, right ? dx : -dx, bottom ? dy : -dy);
      break;
    }
    case vqttMoveLeftRight1: {
      const int c = TransShare(a, w);
      // For example, with w = 100 and a = 256, c = 25: the target's last 25 columns come first,
      // then the source's first 75 columns.
      joinColumns(tgt, w - c, c, src, 0, w - c);
      break;
    }
    case vqttMoveLeftRight2: {
      const int c = TransShare(a, w);
      joinColumns(tgt, 0, c, src, 0, w - c);
      break;
    }
    case vqttMoveRightLeft1: {
      const int c = TransShare(1024 - a, w);
      joinColumns(src, w - c, c, tgt, 0, w - c);
      break;
    }
    case vqttMoveRightLeft2: {
      const int c = TransShare(1024 - a, w);
      joinColumns(src, 0, c, tgt, 0, w - c);
      break;
    }
    case vqttMoveUpDown1: {
      const int c = TransShare(a, h);
      // The target's bottom c rows fill the top of the frame, and the source's top h - c rows are
      // pushed below them.
      copyRows(tgt, h - c, h, 0);
      copyRows(src, 0, h - c, c);
      break;
    }
    case vqttMoveUpDown2: {
      const int c = TransShare(a, h);
      copyRows(tgt, 0, c, 0);
      copyRows(src, 0, h - c, c);
      break;
    }
    case vqttMoveDownUp1: {
      const int c = TransShare(1024 - a, h);
      copyRows(src, h - c, h, 0);
      copyRows(tgt, 0, h - c, c);
      break;
    }
    case vqttMoveDownUp2: {
      const int c = TransShare(1024 - a, h);
      copyRows(src, h - c, h, 0);
      // The target's rows from c down are copied in place below the source strip.
      copyRows(tgt, c, h, c);
      break;
    }
    case vqttRandomPoints: {
      if (a == 0) {
        copyAll(src);
        break;
      }
      // The number of points per row grows with a squared. For example, w = 360 and a = 512 give
      // 512 x 360 x (512 / 180) / 1024 = 512 points per row by this frame.
      const int n = TransRound(double(Int64{a} * w) * (a / 180.0) / 1024.0);
      // Only the points added since the last frame are drawn, on top of those already in the
      // frame. A column drawn twice is simply copied again.
      const int more = n - previousCount_;
      // One sequence of draws, rows in order, so a seed repeats the frame.
      for (int y = 0; y < h; ++y) {
        Byte* d = frm[y];
        const Byte* s = tgt[y];
        for (int i = 0; i < more; ++i) {
          const int x = Random(w);
          d[3 * x] = s[3 * x], d[3 * x + 1] = s[3 * x + 1], d[3 * x + 2] = s[3 * x + 2];
        }
      }
      previousCount_ = n;
      break;
    }
    case vqttRandomBoxes: {
      if (a == 0) {
        copyAll(src);
        break;
      }
      // The count follows the number of 8 x 8 cells, (w x h) / 64, scaled by a squared in the same
      // way as the random points.
      const int n = TransRound(double(a) * double((Int64{w} * h) / 64) * (a / 180.0) / 1024.0);
      for (int i = 0, more = n - previousCount_; i < more; ++i) {
        // Masking with ~7 snaps each box to the 8-pixel grid; copyRect clips boxes that cross the
        // right or bottom edge.
        const int x = Random(w) & ~7;
        const int y = Random(h) & ~7;
        copyRect(tgt, TRectWH{x, y, 8, 8});
      }
      previousCount_ = n;
      break;
    }
    case vqttCenter1:
      sourceAtZero();
      copyRect(tgt, centred(a));
      break;
    case vqttCenter2:
      // The whole target is drawn first, then a shrinking centred window of the source over it.
      copyAll(tgt);
      copyRect(src, centred(1024 - a));
      break;
    case vqttCenterZoom1:
      sourceAtZero();
      stretchInto(tgt, centred(a));
      break;
    case vqttCenterZoom2:
      copyAll(tgt);
      stretchInto(src, centred(1024 - a));
      break;
  }
}
