// The image view's selection: its outline as polygons in image coordinates
// and the mask filled from them, the shapes that make it (rectangles,
// ellipses, points, the magic wand), moving and resizing it, zooming to it
// and the navigator that shows what part of the image is in view.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "imaging/core/processing/pictoraproc_magicwand.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/core/raster/vqzutils_mask.h"
#include "imaging/view/pictoraview.h"
#include "platform/ui/forms/Timer.h"

namespace {

// A NaN (the only value not equal to itself) gives 0, and results beyond the int range saturate.
// std::nearbyint follows the current rounding mode, which by default sends 2.5 to 2.
int PvsRound(double v) {
  if (!(v == v)) return 0;
  const double r = std::nearbyint(v);
  if (r >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (r <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(r);
}

// Truncates toward zero, with the same NaN and saturation handling. -1.7 gives -1.
int PvsTrunc(double v) {
  if (!(v == v)) return 0;
  if (v >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (v <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

// Only X is tested: any point whose X equals VQPolygonSeparator marks a break between polygons.
bool PvsIsSeparator(const TPoint& p) { return p.X == VQPolygonSeparator; }

}  // namespace

// ---- the polygon record ---------------------------------------------------------------

void TVQSelectionPolygon::AddPoint(int x, int y) {
  // Capacity grows in steps of 64 points.
  if (Points.size() == Points.capacity()) Points.reserve(Points.size() + 64);
  Points.push_back(TPoint{x, y});
  // The real points are counted over the whole list on every call. At the second real point the
  // box is rebuilt from all points; after that each new point only widens it. With one real point
  // the box keeps its earlier value, zero after Clear.
  int real = 0;
  for (const TPoint& p : Points) real += !PvsIsSeparator(p);
  if (real == 2) {
    RecomputeBox();
  } else if (real > 2) {
    Box.Left = std::min(Box.Left, x), Box.Top = std::min(Box.Top, y);
    Box.Right = std::max(Box.Right, x), Box.Bottom = std::max(Box.Bottom, y);
  }
}

// A separator starts a new polygon in the same list and leaves the box unchanged.
void TVQSelectionPolygon::AddSeparator() {
  if (Points.size() == Points.capacity()) Points.reserve(Points.size() + 64);
  Points.push_back(TPoint{VQPolygonSeparator, VQPolygonSeparator});
}

void TVQSelectionPolygon::Clear() {
  Points.clear();
  Box = TRect{};
}

// A negative count is treated as zero, and a count beyond the size keeps every point. The box is
// recomputed in every case.
void TVQSelectionPolygon::Truncate(int count) {
  if (count < 0) count = 0;
  if (std::size_t(count) < Points.size()) Points.resize(std::size_t(count));
  RecomputeBox();
}

// The box's edges are the smallest and largest coordinates of the real points. Without any real
// point it is an empty rectangle at the origin.
void TVQSelectionPolygon::RecomputeBox() {
  bool any = false;
  TRect b{};
  for (const TPoint& p : Points) {
    if (PvsIsSeparator(p)) continue;
    if (!any) {
      b = TRect{p.X, p.Y, p.X, p.Y};
      any = true;
    } else {
      b.Left = std::min(b.Left, p.X), b.Top = std::min(b.Top, p.Y);
      b.Right = std::max(b.Right, p.X), b.Bottom = std::max(b.Bottom, p.Y);
    }
  }
  Box = b;
}

// True only for exactly four real points in the order SelectRectInternal adds them: top edge,
// right edge, bottom edge, left edge. A degenerate rectangle with equal corners also passes.
bool TVQSelectionPolygon::IsOneRectangle() const {
  if (Points.size() != 4) return false;
  const TPoint* p = Points.data();
  for (int i = 0; i < 4; ++i)
    if (PvsIsSeparator(p[i])) return false;
  return p[0].Y == p[1].Y && p[1].X == p[2].X && p[2].Y == p[3].Y && p[3].X == p[0].X;
}

// ---- helpers -------------------------------------------------------------------------

void TPictoraView::FireSel(const TNotifyEvent& e) {
  if (!e) return;
  // During a mouse action the handler sees appBase_ as SelectionBase. The base in use for the
  // action is put back afterwards.
  const TVQSelectionBase during = SelectionBase;
  if (inMouse_) SelectionBase = appBase_;
  e(this);
  if (inMouse_) SelectionBase = during;
}

void TPictoraView::EnsureMask() {
  // The depth is 8 bits only when MaskBitsPerPixel is 8, otherwise 1. The mask is at least one
  // pixel in each direction even for an empty image.
  const int bits = MaskBitsPerPixel == 8 ? 8 : 1;
  const int w = std::max(imageWidth_, 1), h = std::max(imageHeight_, 1);
  // A mask that holds a selection keeps its depth (a loaded one may differ).
  if (mask_->Width() != w || mask_->Height() != h || (mask_->BitCount() != bits && mask_->IsEmpty()))
    mask_->AllocateBits(w, h, bits);
}

// The back buffer shows the selection's marks: compose again and paint.
void TPictoraView::RefreshSelection() {
  // Both flags are set even while painting is locked, so the next paint composes and copies
  // everything.
  recompose_ = wholeWindow_ = true;
  if (paintLock_ == 0) PaintNow();
}

void TPictoraView::RedrawSelection() {
  if (paintLock_ == 0 && CanPaint() && HandleAllocated()) {
    // The paint draws the outline, except while the selection is moved.
    PaintNow();
    if (movingSel_ == 0) DrawSelection(nullptr, true);
  } else {
    // With painting locked or no window handle, only the outline is drawn.
    DrawSelection(nullptr, true);
  }
}

void TPictoraView::ShowSelection(bool redraw) {
  selection_->Visible = true;
  // The animation timer is started here but never stopped here.
  if (selection_->Animated && !(ComponentState() & csDesigning)) timer_->SetEnabled(true);
  if (redraw) RedrawSelection();
}

void TPictoraView::HideSelection(bool repaint) {
  selection_->Visible = false;
  // Unless repainted here, the back buffer keeps the selection's marks until its next composition.
  if (repaint && paintLock_ == 0) {
    recompose_ = true;
    PaintNow();
  }
}

// Clears the outline and the mask and ends every shape drag and move in progress. movingSel_ is
// set to -1, the value IsInsideMovableSelection returns for "not inside".
void TPictoraView::Deselect() {
  if (hasSelection_) {
    hasSelection_ = false;
    HideSelection(paintLock_ == 0);
  }
  selection_->Clear();
  if (paintLock_ == 0) PaintNow();
  if (mask_) mask_->Clear();
  polygonDrawing_ = lasso_ = rectDragging_ = ellipseDragging_ = movingRect_ = false;
  selGrip_ = vqNone;
  movingSel_ = -1;
  rubberShown_ = false;
  RestoreCursor();
  Update();
}

void TPictoraView::SetSelectionRatio(double value) {
  if (value == selectionRatio_) return;
  selectionRatio_ = value;
  // Any nonzero ratio, including -1, makes the selection sizeable. Zero, which means a fixed size,
  // makes it not sizeable.
  if (value != 0)
    selectionOptions_ |= 1u << vqsoSizeable;
  else
    selectionOptions_ &= ~(1u << vqsoSizeable);
  selection_->Sizeable = (selectionOptions_ >> vqsoSizeable) & 1;
}

// ---- shapes ----------------------------------------------------------------------------

void TPictoraView::SelectRectInternal(int x1, int y1, int x2, int y2, int operation, bool keepSize,
                                      bool constrain) {
  // A drag with no width or no height is ignored before any state changes.
  if (x1 == x2 || y1 == y2) return;
  x1 = SelX(x1), x2 = SelX(x2), y1 = SelY(y1), y2 = SelY(y2);
  EnsureMask();
  hasSelection_ = true;
  // Operation 1 adds a new polygon after a separator when points already exist. Any other
  // operation replaces the outline, and only operation 0 also clears the mask.
  if (operation == 1 && selection_->Count() > 0)
    selection_->AddSeparator();
  else
    selection_->Clear();
  if (operation == 0) mask_->Clear();
  // Alt-style constraining makes a square only with ratio -1. A positive ratio sets the height
  // from the width: x1 10, x2 50 and ratio 0.75 give y2 = y1 + 30.
  if (constrain && selectionRatio_ == -1)
    y2 = y1 + (x2 - x1);
  else if (selectionRatio_ > 0)
    y2 = PvsRound((x2 - x1) * selectionRatio_) + y1;
  const int w = imageWidth_, h = imageHeight_;
  // Keeping the size moves the span back inside the image without shortening it. With width 100, x
  // from 90 to 120 becomes 69 to 99, still 30 apart.
  if (keepSize) {
    auto keep = [](int& a, int& b, int extent) {
      int lo = std::min(a, b), hi = std::max(a, b);
      if (lo < 0) hi -= lo, lo = 0;
      if (hi >= extent) lo -= hi - (extent - 1), hi = extent - 1;
      a = lo, b = hi;
    };
    keep(x1, x2, w);
    keep(y1, y2, h);
  }
  // The corners are clamped to the last pixel and ordered. Adding one then makes the right and
  // bottom edges exclusive: pixels 10 to 20 give edges 10 and 21.
  x1 = std::clamp(x1, 0, std::max(w - 1, 0)), x2 = std::clamp(x2, 0, std::max(w - 1, 0));
  y1 = std::clamp(y1, 0, std::max(h - 1, 0)), y2 = std::clamp(y2, 0, std::max(h - 1, 0));
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  ++x2, ++y2;
  // Corners go top-left, top-right, bottom-right, bottom-left, the order IsOneRectangle and
  // SelectionGripAt expect.
  selection_->AddPoint(x1, y1);
  selection_->AddPoint(x2, y1);
  selection_->AddPoint(x2, y2);
  selection_->AddPoint(x1, y2);
  ShowSelection(true);
}

void TPictoraView::SelectRect(int x1, int y1, int x2, int y2, int operation) {
  SelectRectInternal(x1, y1, x2, y2, operation, false, false);
  // EnsureMask may reallocate the mask, so operation 0 clears it again before the outline is
  // filled into it.
  EnsureMask();
  if (operation == 0) mask_->Clear();
  SelectionToMask();
  RefreshSelection();
}

void TPictoraView::AddSelectionPoint(int x, int y) {
  // Points are clamped to 0 through the image size inclusive, since they are edge coordinates, not
  // pixels.
  x = std::clamp(SelX(x), 0, std::max(imageWidth_, 0));
  y = std::clamp(SelY(y), 0, std::max(imageHeight_, 0));
  EnsureMask();
  hasSelection_ = true;
  selection_->AddPoint(x, y);
  ShowSelection(true);
  // From the third point on, the mask is cleared and filled again from all polygons on each added
  // point.
  if (selection_->Count() >= 3) {
    mask_->Clear();
    SelectionToMask();
  }
  RefreshSelection();
}

void TPictoraView::SelectionToMask() {
  EnsureMask();
  mask_->FillPolygons(FillValue, selection_->Points);
  // A fill that sets no pixel drops the selection completely, outline included.
  if (mask_->IsEmpty()) {
    hasSelection_ = false;
    selection_->Clear();
  } else {
    hasSelection_ = true;
  }
}

void TPictoraView::SelectEllipse(int cx, int cy, int x, int y, TShiftState shift) {
  // With ratio 0 (fixed size) the pointer becomes the centre, and the corner is set half the fixed
  // size away in screen pixels. A width of 100 at scale 0.5 gives 25.
  if (selectionRatio_ == 0) {
    cx = x, cy = y;
    x += PvsTrunc(PvsRound(SelectionFixedWidth * scale_) / 2.0);
    y += PvsTrunc(PvsRound(SelectionFixedHeight * scale_) / 2.0);
  }
  if ((shift & ssShift) && ShiftAddsSelection) {
    // Points added since the mouse went down are dropped, so the drag replaces its own ellipse and
    // keeps the earlier polygons.
    selection_->Truncate(pointCountAtDown_);
    if (selection_->Count() > 0) selection_->AddSeparator();
  } else {
    selection_->Clear();
  }
  const int dx = std::abs(x - cx), dy = std::abs(y - cy);
  int rx, ry;
  if (((shift & ssAlt) || ConstrainSelection) && selectionRatio_ == -1) {
    rx = ry = std::max(dx, dy);
  } else if (selectionRatio_ > 0) {
    rx = std::max(dx, dy);
    ry = PvsRound(rx * selectionRatio_);
  } else {
    rx = dx, ry = dy;
  }
  // The radii are converted from screen to image pixels.
  const int irx = PvsTrunc(rx * inverse_), iry = PvsTrunc(ry * inverse_);
  // The point count is about the circumference of the smaller radius, and at least 50. Radii 40
  // and 30 give trunc(30 × 2π), which is 188.
  const int count = std::max(PvsTrunc(std::min(irx, iry) * 2 * std::numbers::pi), 50);
  const int icx = ScreenToBitmapX(cx), icy = ScreenToBitmapY(cy);
  hasSelection_ = true;
  for (int k = 0; k < count; ++k) {
    const double t = 2 * std::numbers::pi / count * k;
    selection_->AddPoint(std::min(imageWidth_, std::max(0, PvsRound(icx + std::cos(t) * irx))),
                         std::min(imageHeight_, std::max(0, PvsRound(icy + std::sin(t) * iry))));
  }
  RedrawSelection();
  FireSel(OnSelectionChanging);
}

void TPictoraView::SelectFixedOrRatioRect(int x1, int y1, int x2, int y2, TShiftState shift) {
  if (selectionRatio_ == 0) {
    // A fixed-size rectangle is centred on (x2, y2). Half-width 25 at x2 200 gives 175 to 224,
    // which is 50 pixels after SelectRectInternal makes the right edge exclusive.
    const int hw = PvsTrunc(PvsRound(SelectionFixedWidth * scale_) / 2.0);
    const int hh = PvsTrunc(PvsRound(SelectionFixedHeight * scale_) / 2.0);
    x1 = x2 - hw, y1 = y2 - hh;
    x2 = x2 + hw - 1, y2 = y2 + hh - 1;
  }
  // A selection that is not sizeable keeps its size and is only shifted to stay inside the image.
  const bool keep = !((selectionOptions_ >> vqsoSizeable) & 1);
  const bool constrain = (shift & ssAlt) || ConstrainSelection;
  if ((shift & ssShift) && ShiftAddsSelection) {
    selection_->Truncate(pointCountAtDown_);
    SelectRectInternal(x1, y1, x2, y2, 1, keep, constrain);
  } else {
    SelectRectInternal(x1, y1, x2, y2, 0, keep, constrain);
  }
  FireSel(OnSelectionChanging);
}

void TPictoraView::SelectMagicWand(int x, int y, int operation) {
  x = SelX(x), y = SelY(y);
  // A point outside the image, or an empty image, changes nothing and paints nothing.
  if (x < 0 || y < 0 || x >= imageWidth_ || y >= imageHeight_ || image_->IsEmpty()) return;
  EnsureMask();
  // Modes 1 and 2 write straight into the mask without an outline. Mode 1 floods from the point;
  // mode 2 matches across the whole image. Other modes trace an outline and fill the mask from it.
  if (MagicWandMode == 1 || MagicWandMode == 2) {
    if (operation == 0) {
      selection_->Clear();
      mask_->Clear();
    }
    if (MagicWandMode == 1)
      MagicWandFill(image_, x, y, FillValue, mask_.get(), MagicWandTolerance, MagicWandMaxFilter);
    else
      MagicWandGlobal(image_, x, y, FillValue, mask_.get(), MagicWandTolerance);
    hasSelection_ = !mask_->IsEmpty();
    ShowSelection(true);
  } else {
    int count = 0;
    const std::vector<TPoint> outline =
        MagicWandOutline(image_, x, y, count, MagicWandTolerance, MagicWandMaxFilter);
    if (count > 0) {
      hasSelection_ = true;
      if (operation == 1 && selection_->Count() > 0) {
        selection_->AddSeparator();
      } else {
        selection_->Clear();
        mask_->Clear();
      }
      // Both the reported count and the outline's real length bound the copy.
      for (int i = 0; i < count && std::size_t(i) < outline.size(); ++i)
        selection_->AddPoint(std::clamp(outline[std::size_t(i)].X, 0, imageWidth_),
                             std::clamp(outline[std::size_t(i)].Y, 0, imageHeight_));
      if (operation == 0) mask_->Clear();
      SelectionToMask();
      ShowSelection(true);
    }
  }
  RefreshSelection();
}

// ---- moving and resizing ------------------------------------------------------------------

void TPictoraView::MoveSelection(int dx, int dy) {
  // A single-rectangle outline moves only its points. Any other selection moves its mask as well,
  // even when both deltas are zero.
  movingRect_ = selection_->IsOneRectangle();
  const bool cut = (selectionOptions_ >> vqsoCutBorders) & 1;
  if (!movingRect_) {
    EnsureMask();
    mask_->MoveBy(dx, dy, cut);
  }
  if (dx == 0 && dy == 0) return;
  TRect& b = selection_->Box;
  const int w = imageWidth_, h = imageHeight_;
  auto limitLow = [](int low, int& d) {
    if (low + d < 0) d = -low;
  };
  auto limitHigh = [](int high, int extent, int& d) {
    if (high + d >= extent + 1) d = extent - high;
  };
  // With cut borders, the delta is limited only when the box would leave the image completely. It
  // then stops with its far side on the edge.
  if (cut) {
    if (b.Left + dx >= w) limitHigh(b.Right, w, dx);
    if (b.Right + dx <= 0) limitLow(b.Left, dx);
    if (b.Top + dy >= h) limitHigh(b.Bottom, h, dy);
    if (b.Bottom + dy <= 0) limitLow(b.Top, dy);
  } else {
    // Otherwise the box is kept inside. With width 100, a box from 80 to 95 and dx 10, dx becomes
    // 5 and the right edge lands on 100.
    limitLow(b.Left, dx), limitHigh(b.Right, w, dx);
    limitLow(b.Top, dy), limitHigh(b.Bottom, h, dy);
    // A box larger than the image cannot be kept inside: nothing moves.
    if (b.Left + dx < 0 || b.Right + dx > w) dx = 0;
    if (b.Top + dy < 0 || b.Bottom + dy > h) dy = 0;
  }
  // The box and each real point are clamped to 0 through the image size. Separators are left
  // untouched.
  b = TRect{std::clamp(b.Left + dx, 0, w), std::clamp(b.Top + dy, 0, h), std::clamp(b.Right + dx, 0, w),
            std::clamp(b.Bottom + dy, 0, h)};
  for (TPoint& p : selection_->Points) {
    if (PvsIsSeparator(p)) continue;
    p.X = std::clamp(p.X + dx, 0, w);
    p.Y = std::clamp(p.Y + dy, 0, h);
  }
  // A moved mask changes the marks in the back buffer.
  if (!movingRect_) recompose_ = true;
  RedrawSelection();
}

// Works only on a single-rectangle outline. The pointer is converted to image coordinates, and
// right and bottom take c + 1 and r + 1 because those edges are exclusive. The returned grip may
// differ from the one passed in, after constraining or turning over.
TVQGrip TPictoraView::ResizeSelectionByGrip(TVQGrip grip, int x, int y, bool constrain) {
  if (!selection_->IsOneRectangle() || grip == vqNone) return grip;
  const int c = SelX(x), r = SelY(y);
  const TRect start = gripBox_;
  TRect b = selection_->Box;
  if (constrain) {
    // The aspect comes from the box at grip start, taken inclusively. A box from 0 to 99 by 0 to
    // 49 gives m = 2, so dragging the right side to column 59 gives Right 60 and a height of 30.
    const int heightTerm = start.Bottom - start.Top + 1;
    if (heightTerm == 0) return grip;
    const double m = double(start.Right - start.Left + 1) / heightTerm;
    switch (grip) {
      case vqTopLeft:
      case vqLeftSide:
        b.Left = c;
        b.Top = b.Bottom - PvsTrunc((b.Right - b.Left) / m);
        grip = vqTopLeft;
        break;
      case vqTopSide:
        b.Top = r;
        b.Left = b.Right - PvsTrunc((b.Bottom - b.Top) * m);
        grip = vqTopLeft;
        break;
      case vqTopRight:
        b.Right = c + 1;
        b.Top = b.Bottom - PvsTrunc((b.Right - b.Left) / m);
        break;
      case vqBottomLeft:
        b.Left = c;
        b.Bottom = b.Top + PvsTrunc((b.Right - b.Left) / m);
        break;
      case vqBottomRight:
      case vqRightSide:
        b.Right = c + 1;
        b.Bottom = b.Top + PvsTrunc((b.Right - b.Left) / m);
        grip = vqBottomRight;
        break;
      case vqBottomSide:
        b.Bottom = r + 1;
        b.Right = b.Left + PvsTrunc((b.Bottom - b.Top) * m);
        grip = vqBottomRight;
        break;
      default: break;
    }
  } else {
    switch (grip) {
      case vqTopLeft: b.Left = c, b.Top = r; break;
      case vqTopRight: b.Right = c + 1, b.Top = r; break;
      case vqBottomRight: b.Right = c + 1, b.Bottom = r + 1; break;
      case vqBottomLeft: b.Left = c, b.Bottom = r + 1; break;
      case vqLeftSide: b.Left = c; break;
      case vqRightSide: b.Right = c + 1; break;
      case vqTopSide: b.Top = r; break;
      case vqBottomSide: b.Bottom = r + 1; break;
      default: break;
    }
  }
  // An edge that meets its opposite stays a pixel away; one that passes it
  // turns the grip over.
  const bool movesLeft = grip == vqTopLeft || grip == vqBottomLeft || grip == vqLeftSide;
  const bool movesTop = grip == vqTopLeft || grip == vqTopRight || grip == vqTopSide;
  const bool movesRight = grip == vqTopRight || grip == vqBottomRight || grip == vqRightSide;
  const bool movesBottom = grip == vqBottomLeft || grip == vqBottomRight || grip == vqBottomSide;
  // An edge that meets its opposite is pushed back one pixel on its own side, so the box never
  // collapses to zero width or height.
  if (b.Left == b.Right) {
    if (movesLeft) b.Left = b.Right - 1;
    if (movesRight) b.Right = b.Left + 1;
  }
  if (b.Top == b.Bottom) {
    if (movesTop) b.Top = b.Bottom - 1;
    if (movesBottom) b.Bottom = b.Top + 1;
  }
  if (b.Right < b.Left) {
    // The tables are indexed by the grip's numeric value, so they rely on TVQGrip's order with
    // vqNone at zero. A left side dragged past the right becomes vqRightSide.
    static constexpr TVQGrip kFlipX[] = {vqNone,      vqTopRight, vqTopLeft,   vqBottomLeft, vqBottomRight,
                                         vqRightSide, vqLeftSide, vqTopSide,   vqBottomSide};
    grip = kFlipX[grip];
  }
  if (b.Bottom < b.Top) {
    static constexpr TVQGrip kFlipY[] = {vqNone,     vqBottomLeft, vqBottomRight, vqTopRight,  vqTopLeft,
                                         vqLeftSide, vqRightSide,  vqBottomSide,  vqTopSide};
    grip = kFlipY[grip];
  }
  if (b.Left > b.Right) std::swap(b.Left, b.Right);
  if (b.Top > b.Bottom) std::swap(b.Top, b.Bottom);
  // After ordering, the edges are clamped to 0 through the image size.
  b.Left = std::clamp(b.Left, 0, imageWidth_), b.Right = std::clamp(b.Right, 0, imageWidth_);
  b.Top = std::clamp(b.Top, 0, imageHeight_), b.Bottom = std::clamp(b.Bottom, 0, imageHeight_);
  // The outline is rebuilt in the rectangle order, so it stays one rectangle for the next call.
  selection_->Clear();
  selection_->AddPoint(b.Left, b.Top);
  selection_->AddPoint(b.Right, b.Top);
  selection_->AddPoint(b.Right, b.Bottom);
  selection_->AddPoint(b.Left, b.Bottom);
  ShowSelection(true);
  return grip;
}

TVQGrip TPictoraView::SelectionGripAt(int x, int y) {
  // Hit-testing works only for a visible, sizeable single rectangle, and never during a rectangle
  // drag.
  if (!selection_->Visible || !selection_->Sizeable || !selection_->IsOneRectangle() || rectDragging_)
    return vqNone;
  const TPoint* p = selection_->Points.data();
  static constexpr TVQGrip kCorners[] = {vqTopLeft, vqTopRight, vqBottomRight, vqBottomLeft};
  // Corners are tested first, within GripSize screen pixels in both directions, in outline order.
  // That order matches kCorners.
  for (int i = 0; i < 4; ++i) {
    const int sx = BitmapToScreenX(p[i].X), sy = BitmapToScreenY(p[i].Y);
    if (std::abs(x - sx) <= GripSize && std::abs(y - sy) <= GripSize) return kCorners[i];
  }
  const TRect& b = selection_->Box;
  const int l = BitmapToScreenX(b.Left), t = BitmapToScreenY(b.Top);
  const int r = BitmapToScreenX(b.Right), bt = BitmapToScreenY(b.Bottom);
  const bool inY = y >= t && y <= bt, inX = x >= l && x <= r;
  // Sides are hit within 2 screen pixels, and only along the span between their corners.
  if (inY && std::abs(x - l) < 3) return vqLeftSide;
  if (inY && std::abs(x - r) < 3) return vqRightSide;
  if (inX && std::abs(y - t) < 3) return vqTopSide;
  if (inX && std::abs(y - bt) < 3) return vqBottomSide;
  return vqNone;
}

int TPictoraView::IsInsideMovableSelection(int x, int y, TShiftState shift) {
  // Returns -1 when not over a movable selection and 0 when the pixel under the pointer is set and
  // moving is allowed. Shift, an empty mask and any shape in progress always give -1.
  if ((shift & ssShift) || mask_->IsEmpty() || rectDragging_ || ellipseDragging_ || polygonDrawing_) return -1;
  if (mask_->GetPixel(SelX(x), SelY(y)) != 0) return ((selectionOptions_ >> vqsoMoveable) & 1) ? 0 : -1;
  return -1;
}

// While a shape is being made or dragged the outline's box counts, otherwise
// the mask's.
int TPictoraView::SelectionLeft() {
  if (Busy() || movingRect_) return selection_->Box.Left;
  return mask_->IsEmpty() ? -1 : mask_->X1();
}

int TPictoraView::SelectionTop() {
  if (Busy() || movingRect_) return selection_->Box.Top;
  return mask_->IsEmpty() ? -1 : mask_->Y1();
}

int TPictoraView::SelectionRight() {
  // The box's right edge is exclusive, so one is subtracted to give the last pixel. An empty mask
  // gives -1.
  if (Busy() || movingRect_) return selection_->Box.Right - 1;
  return mask_->IsEmpty() ? -1 : mask_->X2();
}

int TPictoraView::SelectionBottom() {
  if (Busy() || movingRect_) return selection_->Box.Bottom - 1;
  return mask_->IsEmpty() ? -1 : mask_->Y2();
}

void TPictoraView::ZoomToSelection() {
  if (!hasSelection_) return;
  const int left = SelectionLeft(), top = SelectionTop();
  const int w = SelectionRight() - left + 1, h = SelectionBottom() - top + 1;
  // A selection smaller than two pixels either way, or one without a valid left or top, is not
  // zoomed to.
  if (left < 0 || top < 0 || w < 2 || h < 2) return;
  Deselect();
  // The zoom percent fitting both directions is used. A 200 by 100 selection in an 800 by 600
  // client gives min(600, 400), which is 400.
  SetZoom(std::min(ClientHeight() / (h / 100.0), ClientWidth() / (w / 100.0)));
  // The selection's scaled position is shifted back by half the space left over, which centres it.
  SetScrollXY(PvsTrunc(left * scale_) - (GetDrawingWidth() - PvsTrunc(w * scale_)) / 2,
              PvsTrunc(top * scale_) - (GetDrawingHeight() - PvsTrunc(h * scale_)) / 2);
}

// ---- the navigator ---------------------------------------------------------------------------

void TPictoraView::SetNavigator(TPictoraView* navigator) {
  // Unlinking the old navigator clears navigator_ first and detaches its handler. It then gives it
  // a new owned bitmap and resets it, so it no longer shows this view's image.
  if (navigator == this) return;
  if (navigator_) {
    TPictoraView* old = navigator_;
    navigator_ = nullptr;
    old->OnSelectionChanging = nullptr;
    old->RemoveFreeNotification(this);
    // It gets an image of its own again.
    TVQLayer* l = old->layers_[std::size_t(old->currentLayer_)].get();
    l->Bitmap = new TVQBitmap();
    l->OwnsBitmap = true;
    old->image_ = l->Bitmap;
    old->legacyBitmap_ = old->image_->GetTBitmap();
    old->Deselect();
    old->CallChangeCallbacks();
    old->Update();
  }
  if (!navigator) return;
  navigator_ = navigator;
  navigator->AutoFit = true;
  navigator->SetMouseInteract(MouseBit(miSelect));
  navigator->SelectionBase = vqsbBitmap;
  navigator->SetSelectionOptions((1u << vqsoMoveable) | (1u << vqsoCanScroll));
  TVQLayer* l = navigator->layers_[std::size_t(navigator->currentLayer_)].get();
  // The navigator shares this view's image without owning it, so it never deletes it. Its own
  // bitmap is deleted first when it owned one.
  if (l->Bitmap != image_) {
    if (l->OwnsBitmap) delete l->Bitmap;
    l->Bitmap = image_;
    l->OwnsBitmap = false;
  }
  navigator->image_ = image_;
  navigator->legacyBitmap_ = nullptr;
  // Dragging in the navigator fires OnSelectionChanging, which scrolls this view to follow.
  navigator->OnSelectionChanging = [this](TObject*) { NavigatorFollow(); };
  navigator->FreeNotification(this);
  navigator->CallChangeCallbacks();
  navigator->Update();
  NavigatorRefresh();
}

void TPictoraView::Notification(TComponent* AComponent, TOperation Operation) {
  TVQView::Notification(AComponent, Operation);
  // A destroyed navigator is forgotten here, as registered by FreeNotification.
  if (Operation == opRemove && AComponent == navigator_) navigator_ = nullptr;
}

void TPictoraView::NavigatorRefresh() {
  // navBusy_ keeps NavigatorRefresh and NavigatorFollow from running inside each other.
  if (!navigator_ || navBusy_ || (ComponentState() & csDestroying)) return;
  navBusy_ = true;
  TPictoraView* nav = navigator_;
  // The current image may have changed since the link was made.
  TVQLayer* l = nav->layers_[std::size_t(nav->currentLayer_)].get();
  if (l->Bitmap != image_) {
    if (l->OwnsBitmap) delete l->Bitmap;
    l->Bitmap = image_;
    l->OwnsBitmap = false;
    nav->image_ = image_;
    nav->legacyBitmap_ = nullptr;
  }
  nav->Update();
  // The visible part is converted to image coordinates. It becomes a fixed-size rectangle with
  // ratio 0, so a drag in the navigator keeps that size.
  const int left = ScreenToBitmapX(offsetX_), top = ScreenToBitmapY(offsetY_);
  const int right = ScreenToBitmapX(offsetX_ + drawnW_), bottom = ScreenToBitmapY(offsetY_ + drawnH_);
  nav->SelectionFixedWidth = right - left;
  nav->SelectionFixedHeight = bottom - top;
  nav->SetSelectionRatio(0);
  nav->SelectRect(left, top, right, bottom, 0);
  navBusy_ = false;
}

void TPictoraView::NavigatorFollow() {
  if (!navigator_ || navBusy_) return;
  navBusy_ = true;
  // Image coordinates become scroll positions by multiplying by the zoom percent. Left 50 at zoom
  // 200 gives 100.
  SetScrollXY(PvsRound(navigator_->SelectionLeft() * zoom_ / 100), PvsRound(navigator_->SelectionTop() * zoom_ / 100));
  navBusy_ = false;
}
