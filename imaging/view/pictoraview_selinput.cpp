// The image view's mouse: what a press, a drag and a release do for each
// item of the interaction set (zoom, scroll, the selection tools, moving and
// resizing layers), the cursor over grips and selections, snapping polygon
// points, and scrolling while the mouse is dragged outside the image.
//
// During a mouse action the view works in window coordinates; the
// application's selection base is put back around every event it fires.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "imaging/core/raster/vqzutils_mask.h"
#include "imaging/view/pictoraview.h"
#include "platform/ui/forms/Screen.h"
#include "platform/user/User.h"

namespace {

bool PvmHas(TVQMouseInteract set, TVQMouseInteractItem i) { return (set & MouseBit(i)) != 0; }

TCursor PvmGripCursor(TVQGrip g) {
  switch (g) {
    case vqTopLeft:
    case vqBottomRight: return kVQCursorMove2;
    case vqTopSide:
    case vqBottomSide: return kVQCursorMoveY;
    case vqTopRight:
    case vqBottomLeft: return kVQCursorMove1;
    case vqLeftSide:
    case vqRightSide: return kVQCursorMoveX;
    default: return kVQCursorCross;
  }
}

// Keeps the application's selection base for the length of a handler.
class TPvmBaseScope {
 public:
  TPvmBaseScope(TVQSelectionBase& base, TVQSelectionBase& saved, bool& inMouse)
      : base_(base), inMouse_(inMouse), wasIn_(inMouse) {
    if (!wasIn_) {
      saved = base;
      previous_ = base;
    }
    base = vqsbClientArea;
    inMouse = true;
  }
  ~TPvmBaseScope() {
    if (wasIn_) return;
    base_ = previous_;
    inMouse_ = false;
  }
  TPvmBaseScope(const TPvmBaseScope&) = delete;
  TPvmBaseScope& operator=(const TPvmBaseScope&) = delete;

 private:
  TVQSelectionBase& base_;
  bool& inMouse_;
  bool wasIn_;
  TVQSelectionBase previous_ = vqsbClientArea;
};

}  // namespace

void TPictoraView::ShiftMousePoints(int dx, int dy) {
  last_.X -= dx, last_.Y -= dy;
  lastUnclamped_.X -= dx, lastUnclamped_.Y -= dy;
}

// One step: the view scrolls by how far the mouse (read from the platform)
// lies beyond the drawn image on each axis; the down point and the last
// positions move with the picture. False when the mouse is inside or the
// view can scroll no further that way.
bool TPictoraView::AutoScrollStep() {
  if (!HandleAllocated()) return false;
  TPoint sp{};
  GetCursorPos(&sp);
  const TPoint p = ScreenToClient(sp);
  int dx = 0, dy = 0;
  if (p.X < offsetX_) dx = p.X - offsetX_;
  else if (p.X >= offsetX_ + drawnW_) dx = p.X - (offsetX_ + drawnW_ - 1);
  if (p.Y < offsetY_) dy = p.Y - offsetY_;
  else if (p.Y >= offsetY_ + drawnH_) dy = p.Y - (offsetY_ + drawnH_ - 1);
  if (dx == 0 && dy == 0) return false;
  const int oldX = scrollX_, oldY = scrollY_;
  autoScrolling_ = true;  // no ants while the picture moves under them
  SetScrollXY(scrollX_ + dx, scrollY_ + dy);
  autoScrolling_ = false;
  const int cx = scrollX_ - oldX, cy = scrollY_ - oldY;
  if (cx == 0 && cy == 0) return false;
  down_.X -= cx, down_.Y -= cy;
  downUnclamped_.X -= cx, downUnclamped_.Y -= cy;
  ShiftMousePoints(cx, cy);
  return true;
}

// A drag past the edge takes one step at once and then one a timer tick
// while the button is held, so the speed does not depend on how often the
// mouse reports and the program keeps answering between steps. Moves while
// the timer runs leave the stepping to it.
bool TPictoraView::AutoScroll() {
  if (autoScrollTimer_) return false;
  if (!AutoScrollStep()) return false;
  if (HandleAllocated() && SetTimer(Handle(), kAutoScrollTimerId, kAutoScrollInterval, nullptr) != 0)
    autoScrollTimer_ = true;
  return true;
}

void TPictoraView::StopAutoScroll() {
  if (!autoScrollTimer_) return;
  autoScrollTimer_ = false;
  if (HandleAllocated()) KillTimer(Handle(), kAutoScrollTimerId);
}

void TPictoraView::AutoScrollTick() {
  // The release may have gone to another window, or never reached this one
  // though it holds the mouse (a loop took it): the drag then ends as
  // losing the mouse ends it.
  const bool letGo = GetKeyState(VK_LBUTTON) >= 0;
  if (!leftDown_ || letGo || !AutoScrollStep()) {
    StopAutoScroll();
    if (letGo) EndUnseenRelease(false);
    return;
  }
  // The shape follows the mouse over what came into view.
  TPvmBaseScope scope(SelectionBase, appBase_, inMouse_);
  TPoint sp{};
  GetCursorPos(&sp);
  const TPoint p = ScreenToClient(sp);
  int x = p.X, y = p.Y;
  ClampToDrawn(x, y);
  SelectionMouseMove(KeyboardStateToShiftState(), x, y, p.X, p.Y);
  last_ = TPoint{x, y};
  lastUnclamped_ = p;
}

void TPictoraView::EndUnseenRelease(bool mouseLost) {
  if (!leftDown_) return;
  const auto alive = AliveToken();
  ControlState &= ~csLButtonDown;
  clickLost_ = mouseLost;
  MouseUp(TMouseButton::mbLeft, KeyboardStateToShiftState() & ~TShiftState(ssLeft), lastUnclamped_.X,
          lastUnclamped_.Y);
  if (!*alive) return;
  clickLost_ = false;
  if (HandleAllocated() && GetCapture() == Handle()) ReleaseCapture();
}

// Alt (or ConstrainSelection) keeps a polygon's edges vertical, horizontal
// or diagonal from its last point.
void TPictoraView::SnapPoint(int& x, int& y) {
  const TVQSelectionPolygon* rec = selection_.get();
  if (rec->Count() == 0 || rec->Points.back().X == VQPolygonSeparator) return;
  const int ax = BitmapToScreenX(rec->Points.back().X), ay = BitmapToScreenY(rec->Points.back().Y);
  const int dx = std::abs(x - ax), dy = std::abs(y - ay), k = std::abs(dx - dy);
  if (dx + 30 < dy) {
    x = ax;
  } else if (dy < dx - 30) {
    y = ay;
  } else if ((x == ax && y == ay) || (y == ay && x > ax) || (x == ax && y > ay)) {
    // Level to the right, straight below, or the anchor itself: kept.
  } else if (x > ax && y > ay) {
    if (dx >= dy) y += k;
    else x += k;
  } else if (x < ax && y < ay) {
    if (dx >= dy) x += k;
    else y += k;
  } else if (x < ax) {
    if (dx >= dy) y += k;
    else x -= k;
  } else {
    if (dx >= dy) y -= k;
    else x += k;
  }
}

void TPictoraView::FinishPolygon(bool keepMask) {
  if (selection_->Count() > 0) selection_->Truncate(selection_->Count() - 1);
  EnsureMask();
  if (!keepMask) mask_->Clear();
  SelectionToMask();
  polygonDrawing_ = lasso_ = false;
  rubberShown_ = false;
  Update();
}

void TPictoraView::RebuildMask(TShiftState shift) {
  EnsureMask();
  if (!((shift & ssShift) && ShiftAddsSelection)) mask_->Clear();
  SelectionToMask();
}

// ---- press ----------------------------------------------------------------------------------

void TPictoraView::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TVQView::MouseDown(Button, Shift, X, Y);
  TPvmBaseScope scope(SelectionBase, appBase_, inMouse_);
  if (CanFocus()) SetFocus();
  filterAtDown_ = zoomFilter_;
  if (Button == TMouseButton::mbRight && leftDown_) return;
  if (Button != TMouseButton::mbLeft && !PvmHas(mouseInteract_, miZoom)) return;
  if (!PvmHas(mouseInteract_, miScroll) && DelayZoomFilter) zoomFilter_ = rfNone;
  int x = X, y = Y;
  ClampToDrawn(x, y);
  down_ = last_ = TPoint{x, y};
  downUnclamped_ = lastUnclamped_ = TPoint{X, Y};
  scrollAtDownX_ = scrollX_;
  scrollAtDownY_ = scrollY_;
  pointCountAtDown_ = selection_->Count();
  if (Button != TMouseButton::mbLeft) return;
  leftDown_ = true;
  SelectionMouseDown(Shift, x, y);
  if (PvmHas(mouseInteract_, miScroll) && IsScrollable()) {
    scrolling_ = true;
    ShowCursor(kVQCursorHand);
  }
}

void TPictoraView::SelectionMouseDown(TShiftState shift, int x, int y) {
  const TVQMouseInteract mi = mouseInteract_;
  const bool constrain = (shift & ssAlt) || ConstrainSelection;
  if (PvmHas(mi, miSelectPolygon) || PvmHas(mi, miSelectLasso)) {
    FireSel(OnBeforeSelectionChange);
    movingSel_ = IsInsideMovableSelection(x, y, shift);
    if (movingSel_ != 0) {
      if (constrain) SnapPoint(x, y);
      if (!polygonDrawing_) {
        if ((shift & ssShift) && ShiftAddsSelection) {
          if (selection_->Count() > 0) selection_->AddSeparator();
        } else {
          Deselect();
        }
      }
      EnsureMask();
      hasSelection_ = true;
      selection_->AddPoint(std::clamp(ScreenToBitmapX(x), 0, imageWidth_),
                           std::clamp(ScreenToBitmapY(y), 0, imageHeight_));
      polygonDrawing_ = true;
      lasso_ = PvmHas(mi, miSelectLasso);
      ShowSelection(false);
      DrawSelection(nullptr, true);
      last_ = TPoint{x, y};
      FireSel(OnSelectionChanging);
    }
    return;
  }
  if (PvmHas(mi, miSelect)) {
    FireSel(OnBeforeSelectionChange);
    selGrip_ = (shift & ssShift) ? vqNone : SelectionGripAt(x, y);
    if (selGrip_ == vqNone) {
      movingSel_ = IsInsideMovableSelection(x, y, shift);
      if (movingSel_ != 0) {
        rectDragging_ = true;
        if (selectionRatio_ == 0) SelectFixedOrRatioRect(x, y, x, y, shift);
        FireSel(OnSelectionChanging);
      }
    } else {
      gripBox_ = selection_->Box;
    }
    return;
  }
  if (PvmHas(mi, miSelectZoom)) {
    rectDragging_ = true;
    FireSel(OnSelectionChanging);
    PushSelection();
    return;
  }
  if (PvmHas(mi, miSelectCircle)) {
    FireSel(OnBeforeSelectionChange);
    movingSel_ = IsInsideMovableSelection(x, y, shift);
    if (movingSel_ != 0) {
      ellipseDragging_ = true;
      selection_->Visible = true;
      if (selectionRatio_ == 0) SelectEllipse(x, y, x, y, shift);
      FireSel(OnSelectionChanging);
    }
    return;
  }
  if (PvmHas(mi, miSelectMagicWand)) {
    FireSel(OnBeforeSelectionChange);
    movingSel_ = IsInsideMovableSelection(x, y, shift);
    return;
  }
  if (PvmHas(mi, miResizeLayers) && !GetCurrentLayer()->Locked) layerGrip_ = LayerGripAt(x, y);
  if (layerGrip_ == vqNone && PvmHas(mi, miMoveLayers)) {
    const int at = LayerAt(x, y);
    if (at >= 0) {
      movingLayer_ = at;
      SetCurrentLayer(at);
      if (!layers_[std::size_t(at)]->Locked) ShowCursor(kVQCursorMove);
    }
  }
}

// ---- move -----------------------------------------------------------------------------------

void TPictoraView::MouseMove(TShiftState Shift, int X, int Y) {
  // A move with the button up while the view thinks it held: the release
  // went by unseen, and the drag ended where the mouse was last seen.
  if (leftDown_ && !(Shift & ssLeft)) {
    const auto alive = AliveToken();
    EndUnseenRelease(false);
    if (!*alive) return;
  }
  TVQView::MouseMove(Shift, X, Y);
  TPvmBaseScope scope(SelectionBase, appBase_, inMouse_);
  int x = X, y = Y;
  ClampToDrawn(x, y);
  const bool held = leftDown_;
  if (held) {
    if (scrolling_ && PvmHas(mouseInteract_, miScroll))
      SetScrollXY(scrollAtDownX_ + down_.X - X, scrollAtDownY_ + down_.Y - Y);
    else
      SelectionMouseMove(Shift, x, y, X, Y);
  } else if (!polygonDrawing_ || lasso_) {
    IdleMouseMove(Shift, x, y, X, Y);
  } else {
    // The rubber line follows the mouse.
    if (rubberShown_) DrawRubberLine();
    if ((Shift & ssAlt) || ConstrainSelection) SnapPoint(x, y);
    last_ = TPoint{x, y};
    DrawRubberLine();
    FireSel(OnSelectionChanging);
    if (mask_->GetPixel(ScreenToBitmapX(x), ScreenToBitmapY(y))) FireSel(OnMouseInSel);
    lastUnclamped_ = TPoint{X, Y};
    return;
  }
  if (mask_->GetPixel(ScreenToBitmapX(x), ScreenToBitmapY(y))) FireSel(OnMouseInSel);
  last_ = TPoint{x, y};
  lastUnclamped_ = TPoint{X, Y};
}

void TPictoraView::SelectionMouseMove(TShiftState shift, int x, int y, int X, int Y) {
  const bool constrain = (shift & ssAlt) || ConstrainSelection;
  if (selGrip_ != vqNone) {
    AutoScroll();
    selGrip_ = ResizeSelectionByGrip(selGrip_, x, y, constrain);
    FireSel(OnSelectionChanging);
  } else if (movingSel_ == 0) {
    if ((selectionOptions_ >> vqsoCanScroll) & 1) AutoScroll();
    MoveSelection(ScreenToBitmapX(x) - ScreenToBitmapX(last_.X), ScreenToBitmapY(y) - ScreenToBitmapY(last_.Y));
    FireSel(OnSelectionChanging);
  } else if (rectDragging_) {
    // Only the mouse itself tells whether it is past the picture's edge: the
    // point is clamped to the drawn picture. A scroll moves the down point
    // with the picture under it.
    AutoScroll();
    SelectFixedOrRatioRect(down_.X, down_.Y, x, y, shift);
  } else if (polygonDrawing_ && lasso_) {
    AutoScroll();
    if (paintLock_ == 0) PaintNow();
    if (rubberShown_) DrawRubberLine();
    selection_->AddPoint(std::clamp(ScreenToBitmapX(x), 0, imageWidth_),
                         std::clamp(ScreenToBitmapY(y), 0, imageHeight_));
    DrawSelection(nullptr, true);
    FireSel(OnSelectionChanging);
  } else if (ellipseDragging_) {
    AutoScroll();
    SelectEllipse(down_.X, down_.Y, x, y, shift);
  } else if (layerGrip_ != vqNone && !GetCurrentLayer()->Locked) {
    AutoScroll();
    ResizeLayerByGrip(X, Y, constrain);
    Update();
    LayerNotify(currentLayer_, vqlResizing);
  } else if (movingLayer_ >= 0 && movingLayer_ < LayerCount() && !layers_[std::size_t(movingLayer_)]->Locked) {
    AutoScroll();
    TVQLayer* l = layers_[std::size_t(movingLayer_)].get();
    l->PosX += ScreenToBitmapX(X) - ScreenToBitmapX(lastUnclamped_.X);
    l->PosY += ScreenToBitmapY(Y) - ScreenToBitmapY(lastUnclamped_.Y);
    Update();
    LayerNotify(movingLayer_, vqlMoving);
  }
}

void TPictoraView::IdleMouseMove(TShiftState shift, int x, int y, int X, int Y) {
  (void)x, (void)y;
  const TVQMouseInteract mi = mouseInteract_;
  const TVQMouseInteract selectItems = MouseBit(miSelect) | MouseBit(miSelectPolygon) | MouseBit(miSelectCircle) |
                                       MouseBit(miSelectMagicWand) | MouseBit(miSelectLasso);
  if (mi & selectItems) {
    const TVQGrip g = (shift & ssShift) ? vqNone : SelectionGripAt(X, Y);
    if (OnMouseInResizingGrip) {
      const TVQSelectionBase during = SelectionBase;
      SelectionBase = appBase_;
      OnMouseInResizingGrip(this, g);
      SelectionBase = during;
    }
    if (g != vqNone)
      ShowCursor(PvmGripCursor(g));
    else if (IsInsideMovableSelection(X, Y, shift) == 0)
      ShowCursor(kVQCursorMove);
    else if (shownCursor_ != rememberedCursor_ && !((shift & ssShift) && ShiftAddsSelection))
      RestoreCursor();
  } else if (mi & (MouseBit(miMoveLayers) | MouseBit(miResizeLayers))) {
    TVQGrip g = vqNone;
    if (PvmHas(mi, miResizeLayers) && !GetCurrentLayer()->Locked) g = LayerGripAt(X, Y);
    const int at = LayerAt(X, Y);
    if (g != vqNone)
      ShowCursor(PvmGripCursor(g));
    else if (PvmHas(mi, miMoveLayers) && at >= 0 && !layers_[std::size_t(at)]->Locked)
      ShowCursor(kVQCursorMove);
    else if (shownCursor_ != rememberedCursor_)
      RestoreCursor();
  }
}

// ---- release --------------------------------------------------------------------------------

void TPictoraView::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TVQView::MouseUp(Button, Shift, X, Y);
  TPvmBaseScope scope(SelectionBase, appBase_, inMouse_);
  int x = X, y = Y;
  ClampToDrawn(x, y);
  const bool left = Button == TMouseButton::mbLeft;
  const bool still = X == downUnclamped_.X && Y == downUnclamped_.Y;
  // A left click zooms only as the end of the view's own press, and not
  // when the mouse was lost before the button came up.
  const bool click = left ? leftDown_ && !clickLost_ : Button == TMouseButton::mbRight;
  if (PvmHas(mouseInteract_, miZoom) && still && !IsEmpty() && click) {
    double z;
    if (left) {
      if (PvmHas(mouseInteract_, miScroll)) RestoreCursor();
      z = ZoomInStep(zoom_);
      if (OnZoomIn) {
        const TVQSelectionBase during = SelectionBase;
        SelectionBase = appBase_;
        OnZoomIn(this, z);
        SelectionBase = during;
      }
    } else {
      z = ZoomOutStep(zoom_);
      if (OnZoomOut) {
        const TVQSelectionBase during = SelectionBase;
        SelectionBase = appBase_;
        OnZoomOut(this, z);
        SelectionBase = during;
      }
    }
    if (z != zoom_) ZoomAtPoint(x, y, z);
    polygonDrawing_ = lasso_ = false;
  } else if (left && leftDown_) {
    if (scrolling_ && PvmHas(mouseInteract_, miScroll)) {
      SetScrollXY(scrollAtDownX_ + down_.X - X, scrollAtDownY_ + down_.Y - Y);
      RestoreCursor();
    } else {
      SelectionMouseUp(Button, Shift, x, y, X, Y);
    }
  }
  if (left) StopAutoScroll();
  if (left && leftDown_) {
    if (movingRect_) {
      EnsureMask();
      mask_->Clear();
      SelectionToMask();
      movingRect_ = false;
      RefreshSelection();
    }
    if (movingLayer_ >= 0) {
      RestoreCursor();
      LayerNotify(currentLayer_, vqlMoved);
    }
    if (layerGrip_ != vqNone) LayerNotify(currentLayer_, vqlResized);
    leftDown_ = false;
    scrolling_ = false;
    rectDragging_ = ellipseDragging_ = false;
    selGrip_ = vqNone;
    movingSel_ = -1;
    movingLayer_ = -1;
    layerGrip_ = vqNone;
    if (selectionChanged_) {
      selectionChanged_ = false;
      FireSel(OnSelectionChange);
    }
  }
  zoomFilter_ = filterAtDown_;
}

void TPictoraView::SelectionMouseUp(TMouseButton, TShiftState shift, int x, int y, int X, int Y) {
  const TVQMouseInteract mi = mouseInteract_;
  const bool moved = X != downUnclamped_.X || Y != downUnclamped_.Y;
  if (PvmHas(mi, miSelectZoom)) {
    ZoomToSelection();
    rectDragging_ = false;
    PopSelection();
  } else if (PvmHas(mi, miSelect)) {
    // A fixed-size rectangle is placed by the press itself.
    const bool placed = rectDragging_ && selectionRatio_ == 0;
    if (moved || placed || selGrip_ != vqNone || movingSel_ == 0) {
      if (rectDragging_ || selGrip_ != vqNone) RebuildMask(shift);
      rectDragging_ = false;
      selGrip_ = vqNone;
      selectionChanged_ = true;
      Update();
    } else {
      Deselect();
      selectionChanged_ = true;
    }
  } else if (PvmHas(mi, miSelectCircle)) {
    if (!moved && movingSel_ != 0 && selectionRatio_ != 0) {
      Deselect();
    } else if (ellipseDragging_) {
      RebuildMask(shift);
    }
    ellipseDragging_ = false;
    selectionChanged_ = true;
    Update();
  } else if (PvmHas(mi, miSelectPolygon)) {
    if (movingSel_ == 0) selectionChanged_ = true;
    Update();
  } else if (PvmHas(mi, miSelectMagicWand)) {
    if (movingSel_ != 0 && !clickLost_) {
      ShowCursor(-11);
      SelectMagicWand(x, y, (shift & ssShift) && ShiftAddsSelection ? 1 : 0);
      RestoreCursor();
    }
    if (movingSel_ == 0 || !clickLost_) selectionChanged_ = true;
    Update();
  } else if (PvmHas(mi, miSelectLasso)) {
    if (!moved && movingSel_ != 0) {
      Deselect();
    } else if (polygonDrawing_) {
      RebuildMask(shift);
    }
    polygonDrawing_ = lasso_ = false;
    selectionChanged_ = true;
    Update();
  }
  RefreshSelection();
}
