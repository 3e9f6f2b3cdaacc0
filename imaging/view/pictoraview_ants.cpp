// The marching ants: the selection's outline drawn straight onto the
// window (never into the back buffer), so that a timer tick only redraws the
// dashes; the grips of a rectangle; the rubber line of a polygon being drawn.
#include <algorithm>
#include <cmath>

#include "imaging/core/raster/vqzutils_mask.h"
#include "imaging/view/pictoraview.h"
#include "platform/graphics/Canvas.h"
#include "platform/gdi/Gdi.h"
#include "platform/ui/forms/Timer.h"

namespace {

// Draws the selection's feedback straight onto the window canvas, so a timer tick redraws only the
// dashes and not the back buffer. DrawSelection serves both paints and timer ticks. On a tick it
// advances Phase and antStep_. It then draws the grips and either the mask's own outline or the
// polygon outline, and on a tick it also re-arms the timer and counts down the filter and ants
// delays. DrawPolygonOutline splits the point list at separator points and hands each edge to
// DrawDashedLine, which carries one dash counter from edge to edge. DrawRubberLine inverts pixels,
// so calling it twice restores the window; Phase cycles through kPvaPhases values.
constexpr int kPvaPhases = 10;

}  // namespace

// Passing the timer itself as sender makes DrawSelection treat the call as a tick: it steps the
// ants and runs the countdowns.
void TPictoraView::TimerTick() { DrawSelection(timer_.get(), false); }

void TPictoraView::DrawSelection(TObject* sender, bool redraw) {
  if (!CanPaint()) return;
  // Only a call whose sender is the timer advances the phase, re-arms the timer and counts down;
  // paints pass another sender and just redraw at the current phase.
  const bool fromTimer = sender != nullptr && sender == timer_.get();
  TVQSelectionPolygon* rec = selection_.get();
  if (rec->Visible) {
    if (rec->Animated && fromTimer && !Busy() && !movingRect_) {
      // Phase wraps, so 9 becomes 0, while antStep_ keeps growing for the mask outline; neither
      // moves while busy or while a rectangle is being moved, so the ants stand still then.
      rec->Phase = (rec->Phase + 1) % kPvaPhases;
      ++antStep_;
    }
    // Drawing is skipped while painting is locked, during auto-scroll, without a window handle, or
    // when nothing has been drawn; the phase step above and the timer logic below still run.
    const bool skip = paintLock_ > 0 || autoScrolling_ || !HandleAllocated() || drawnW_ <= 0 || drawnH_ <= 0;
    if (!skip) {
      rec->Canvas = Canvas();
      TCanvas* canvas = rec->Canvas;
      if (hasSelection_ || rec->Count() > 0) {
        DrawSelectionGrips(canvas);
        // A non-empty mask draws its own outline from the current mapping (offset, destination
        // size, source rectangle) and antStep_; otherwise, or while busy or moving a rectangle,
        // the polygon points are outlined instead.
        const bool outlineOfMask = !mask_->IsEmpty() && !Busy() && !movingRect_;
        if (outlineOfMask) {
          // While DelayMarchingAnts is set, the mask outline stays hidden until antsCountdown_ has
          // reached zero; the polygon path has no such delay.
          if (!(DelayMarchingAnts && antsCountdown_ > 0))
            mask_->DrawOutline(canvas, offsetX_, offsetY_, dstW_, dstH_, srcX_, srcY_, srcW_, srcH_, antStep_,
                               rec->Color1, rec->Color2);
        } else {
          DrawPolygonOutline(canvas);
        }
      }
      // A DC of its own (outside a paint) goes back, so the window shows
      // the ants now.
      if (auto* own = dynamic_cast<TControlCanvas*>(canvas)) own->FreeHandle();
    }
  }
  (void)redraw;
  if (!fromTimer) return;
  // The timer stays on while either countdown is pending or a visible, animated selection needs
  // stepping; calls that are not ticks return above and never touch it.
  timer_->SetEnabled(filterCountdown_ > 0 || antsCountdown_ > 0 || (rec->Animated && rec->Visible && hasSelection_));
  // When filterCountdown_ reaches zero, Update re-renders; DrawLayerPlaced uses the zoom filter
  // only once this count is below one.
  if (filterCountdown_ > 0 && --filterCountdown_ == 0) Update();
  if (antsCountdown_ > 0) --antsCountdown_;
}

void TPictoraView::DrawSelectionGrips(TCanvas* canvas) {
  const TVQSelectionPolygon* rec = selection_.get();
  // Grips appear only for a sizeable selection that is exactly one rectangle, not while a
  // rectangle is dragged, and only while movingSel_ is nonzero.
  if (!rec->Sizeable || !rec->IsOneRectangle() || rectDragging_ || movingSel_ == 0) return;
  canvas->Pen()->SetStyle(psSolid);
  canvas->Pen()->SetMode(pmCopy);
  canvas->Pen()->SetWidth(1);
  canvas->Pen()->SetColor(GripPenColor);
  canvas->Brush()->SetStyle(GripBrushStyle);
  canvas->Brush()->SetColor(GripBrushColor);
  const TRect& b = rec->Box;
  const int l = BitmapToScreenX(b.Left), t = BitmapToScreenY(b.Top);
  const int r = BitmapToScreenX(b.Right), bt = BitmapToScreenY(b.Bottom);
  // Each grip is a square from GripSize left and above its screen point to GripSize right and
  // below it.
  auto grip = [&](int x, int y) { canvas->Rectangle(x - GripSize, y - GripSize, x + GripSize, y + GripSize); };
  grip(l, t), grip(r, t), grip(r, bt), grip(l, bt);
  if (ExtraGrips) {
    // Midpoints halve the difference, so l = 10 and r = 31 give mx = 20.
    const int mx = l + (r - l) / 2, my = t + (bt - t) / 2;
    grip(l, my), grip(r, my), grip(mx, t), grip(mx, bt);
  }
}

// One segment, pixel by pixel, in runs of four of each colour; counter runs
// on across segments. Only the pixels inside clip are visited, the ones
// skipped before it still count.
void TPictoraView::DrawDashedLine(HDC dc, int x0, int y0, int x1, int y1, int& counter, const TRect& clip) {
  const TVQSelectionPolygon* rec = selection_.get();
  // Both colours are cut to their RGB bytes before they go to SetPixelV.
  const COLORREF a = COLORREF(ColorToRGB(rec->Color1)) & 0xFFFFFF, b = COLORREF(ColorToRGB(rec->Color2)) & 0xFFFFFF;
  const long long dx = (long long)x1 - x0, dy = (long long)y1 - y0;
  // One pixel per step along the longer axis, i = 0 .. steps, so a segment has steps + 1 pixels;
  // 64-bit differences keep extreme ints from overflowing.
  const long long steps = std::max(std::llabs(dx), std::llabs(dy));
  // A zero-length segment sets at most one pixel and still advances the pattern by one.
  if (steps == 0) {
    if (x0 >= clip.Left && x0 < clip.Right && y0 >= clip.Top && y0 < clip.Bottom)
      SetPixelV(dc, x0, y0, ((counter / 4) & 1) ? b : a);
    ++counter;
    return;
  }
  // The steps whose pixel may lie in clip (Liang-Barsky on the parameter).
  double t0 = 0, t1 = 1;
  // edge narrows [t0, t1] to the part of the line inside one side of clip and returns false once
  // that range is empty; p == 0 means parallel to that side, kept only when q >= 0.
  auto edge = [&](double p, double q) {
    if (p == 0) return q >= 0;
    const double t = q / p;
    if (p < 0) {
      if (t > t1) return false;
      t0 = std::max(t0, t);
    } else {
      if (t < t0) return false;
      t1 = std::min(t1, t);
    }
    return true;
  };
  // The sides are taken at Left - 1 and Right, one pixel outside the half-open clip, so rounding
  // cannot lose an edge pixel; the exact test is made per pixel below.
  const bool visible = edge(-double(dx), x0 - (clip.Left - 1.0)) && edge(double(dx), (clip.Right + 0.0) - x0) &&
                       edge(-double(dy), y0 - (clip.Top - 1.0)) && edge(double(dy), (clip.Bottom + 0.0) - y0);
  if (visible) {
    // The range is widened by one step at each end and clamped to 0 .. steps: with steps 100, t0
    // 0.25 and t1 0.5, i runs from 24 to 51.
    const long long first = std::max(0LL, (long long)std::floor(t0 * steps) - 1);
    const long long last = std::min(steps, (long long)std::ceil(t1 * steps) + 1);
    for (long long i = first; i <= last; ++i) {
      // Adding plus or minus steps / 2 before the truncating division rounds half away from zero:
      // dx 3, steps 4, i 2 gives (6 + 2) / 4 = 2.
      const long long x = x0 + (dx * i + (dx >= 0 ? steps / 2 : -(steps / 2))) / steps;
      const long long y = y0 + (dy * i + (dy >= 0 ? steps / 2 : -(steps / 2))) / steps;
      if (x >= clip.Left && x < clip.Right && y >= clip.Top && y < clip.Bottom)
        SetPixelV(dc, int(x), int(y), (((counter + i) / 4) & 1) ? b : a);
    }
  }
  // Adding steps rather than steps + 1 gives a segment's end and the next one's start, the same
  // pixel, one pattern position; steps % 8 matches steps modulo 8, e.g. counter 5 and steps 13
  // give 10, and 10 and 18 are both 2 modulo 8.
  counter += int(steps % 8);  // only the position in the pattern matters
}

void TPictoraView::DrawPolygonOutline(TCanvas* canvas) {
  TVQSelectionPolygon* rec = selection_.get();
  const int n = rec->Count();
  if (n == 0) return;
  const HDC dc = canvas->Handle();
  const TRect clip{0, 0, GetDrawingWidth(), GetDrawingHeight()};
  const TPoint* p = rec->Points.data();
  auto sx = [this](int x) { return BitmapToScreenX(x); };
  auto sy = [this](int y) { return BitmapToScreenY(y); };
  // A single rectangle uses points 0 and 2 as opposite corners, pulls the right and bottom in by
  // one, and starts each edge's pattern at 0, so Phase does not shift it.
  if (rec->IsOneRectangle()) {
    const int x1 = sx(p[0].X), y1 = sy(p[0].Y), x2 = sx(p[2].X) - 1, y2 = sy(p[2].Y) - 1;
    int c = 0;
    DrawDashedLine(dc, x1, y1, x2, y1, c, clip);
    c = 0;
    DrawDashedLine(dc, x2, y1, x2, y2, c, clip);
    c = 0;
    DrawDashedLine(dc, x2, y2, x1, y2, c, clip);
    c = 0;
    DrawDashedLine(dc, x1, y1, x1, y2, c, clip);
    return;
  }
  // Polygons start the counter at Phase, so each tick shifts the dashes by one pixel; the counter
  // is kept on the selection and runs on across all polygons.
  rec->DashCounter = rec->Phase;
  int start = 0;
  for (int i = 0; i <= n; ++i) {
    // A point whose X is VQPolygonSeparator ends a polygon, and so does the end of the list; the
    // extra pass with i == n flushes the last polygon.
    const bool end = i == n || p[i].X == VQPolygonSeparator;
    if (!end) continue;
    // Points start .. i - 1 make one polygon.
    for (int k = start; k + 1 < i; ++k)
      DrawDashedLine(dc, sx(p[k].X), sy(p[k].Y), sx(p[k + 1].X), sy(p[k + 1].Y), rec->DashCounter, clip);
    // Each polygon before a separator is closed; the last one stays open while polygonDrawing_ is
    // on, and one with fewer than two points gets no closing edge.
    const bool close = i < n || !polygonDrawing_;
    if (close && i - start >= 2)
      DrawDashedLine(dc, sx(p[i - 1].X), sy(p[i - 1].Y), sx(p[start].X), sy(p[start].Y), rec->DashCounter, clip);
    start = i + 1;
  }
}

// Drawn with pmNot, so a second drawing takes it away.
void TPictoraView::DrawRubberLine() {
  const TVQSelectionPolygon* rec = selection_.get();
  // There is nothing to draw from with no points, or when the last point is a separator and no
  // polygon is open.
  if (rec->Count() == 0 || !HandleAllocated()) return;
  const TPoint& p = rec->Points.back();
  if (p.X == VQPolygonSeparator) return;
  TCanvas* c = Canvas();
  c->Pen()->SetMode(pmNot);
  c->Pen()->SetStyle(psSolid);
  c->Pen()->SetWidth(1);
  // The line runs from last_, already in screen coordinates, to the last polygon point mapped to
  // the screen.
  c->MoveTo(last_.X, last_.Y);
  c->LineTo(BitmapToScreenX(p.X), BitmapToScreenY(p.Y));
  c->Pen()->SetMode(pmCopy);
  if (auto* own = dynamic_cast<TControlCanvas*>(c)) own->FreeHandle();
  // rubberShown_ flips on each call, tracking whether the inverted line is on screen.
  rubberShown_ = !rubberShown_;
}
