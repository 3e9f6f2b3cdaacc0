// The image view's answers to the user: clicks that zoom, drags that
// scroll, the wheel, the scroll bars, the keys it wants, and its messages.
#include <algorithm>
#include <cmath>

#include "imaging/io/acquire/vqds.h"
#include "imaging/io/component/pictoraio.h"
#include "imaging/view/pictoraview.h"
#include "platform/ui/forms/Screen.h"
#include "platform/ui/system/UiMessages.h"
#include "platform/user/User.h"

namespace {

// Handles the image view's input: cursors, the set of allowed mouse interactions, the wheel, Shift
// cursor hints, scroll bar codes, and window messages. PviBits folds a list of interaction items
// into one bit set with MouseBit, and SetMouseInteract uses these sets to decide which modes may
// stay together. Wheel input goes from DoMouseWheel to WheelRule, which scrolls or zooms as
// wheelParams_ says. Window scroll bar messages pass through Dispatch to ScrollBarMessage, which
// turns each code into a scroll command. Dispatch takes over selected messages and hands all
// others to TVQView.
constexpr TVQMouseInteract PviBits(std::initializer_list<TVQMouseInteractItem> items) {
  TVQMouseInteract v = 0;
  for (auto i : items) v = TVQMouseInteract(v | MouseBit(i));
  return v;
}

}  // namespace

// Adds nothing to the window parameters that TVQView sets.
void TPictoraView::CreateParams(TCreateParams& Params) {
  TVQView::CreateParams(Params);
}

// ---- cursors -----------------------------------------------------------------------------

void TPictoraView::SetViewCursor(TCursor value) {
  // The cursor is both recorded in rememberedCursor_ and shown; ShowCursor alone, as KeyDown uses
  // it, changes only what is shown.
  rememberedCursor_ = value;
  ShowCursor(value);
}

void TPictoraView::ShowCursor(TCursor value) {
  shownCursor_ = value;
  TControl::SetCursor(value);
  // Shown at once while the mouse is over the view.
  if (MouseControl() == this && Screen) ::SetCursor(Screen->Cursors(value));
}

// ---- the interaction set -------------------------------------------------------------------

void TPictoraView::SetMouseInteract(TVQMouseInteract value) {
  // An equal set changes nothing; in particular it does not end a polygon in progress.
  if (value == mouseInteract_) return;
  // Any change of the set while a polygon is drawn in polygon mode ends that polygon with false
  // and repaints.
  if (polygonDrawing_ && (mouseInteract_ & MouseBit(miSelectPolygon))) {
    FinishPolygon(false);
    Invalidate();
  }
  // Only newly added bits choose the rule, the first match in the order below wins, and the result
  // keeps just the modes allowed with it: old {miZoom} and new {miZoom, miScroll, miSelect} add
  // miScroll and miSelect, and miScroll, tested first, gives {miZoom, miScroll}.
  const TVQMouseInteract added = TVQMouseInteract(value & ~mouseInteract_);
  auto has = [added](TVQMouseInteractItem i) { return (added & MouseBit(i)) != 0; };
  TVQMouseInteract result = value;
  if (has(miScroll))
    result = value & PviBits({miZoom, miScroll});
  else if (has(miSelect))
    result = value & PviBits({miZoom, miSelect});
  else if (has(miSelectPolygon))
    result = value & PviBits({miSelectPolygon});
  else if (has(miSelectCircle))
    result = value & PviBits({miZoom, miSelectCircle});
  else if (has(miSelectLasso))
    result = value & PviBits({miZoom, miSelectLasso});
  else if (has(miSelectZoom))
    result = value & PviBits({miZoom, miSelectZoom});
  else if (has(miZoom))
    result = value & ~PviBits({miSelectPolygon, miSelectMagicWand, miMoveLayers, miResizeLayers});
  else if (has(miSelectMagicWand))
    result = value & PviBits({miSelectMagicWand});
  else if (value & PviBits({miMoveLayers, miResizeLayers}))
    result = value & PviBits({miMoveLayers, miResizeLayers});
  // If no rule matched, for example when bits were only removed, the value is kept as given; a set
  // that still holds the layer move or resize bits is cut to just those.
  mouseInteract_ = TVQMouseInteract(result);
}

// ---- the mouse -----------------------------------------------------------------------------

void TPictoraView::ClampToDrawn(int& x, int& y) const {
  // Pins a client point inside the drawn image, from offset to offset + drawn - 1; the max keeps
  // the range valid when drawnW_ is 0, pinning x to offsetX_.
  x = std::clamp(x, offsetX_, std::max(offsetX_, offsetX_ + drawnW_ - 1));
  y = std::clamp(y, offsetY_, std::max(offsetY_, offsetY_ + drawnH_ - 1));
}

// ---- the wheel -----------------------------------------------------------------------------

bool TPictoraView::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
  // The base handler runs first; returning true marks the wheel handled whatever WheelRule does.
  TVQView::DoMouseWheel(Shift, WheelDelta, MousePos);
  const TPoint at = ScreenToClient(MousePos);
  // Control is read from the live key state rather than from Shift.
  WheelRule(WheelDelta, GetKeyState(VK_CONTROL) < 0, at);
  return true;
}

void TPictoraView::WheelRule(int delta, bool ctrl, TPoint at) {
  const TVQMouseWheelParams& p = wheelParams_;
  // Action 0 turns the wheel off, and with AutoFit the wheel does nothing.
  if (p.Action == 0 || AutoFit) return;
  // Rolling forward (positive delta) gives -1, scrolling back or zooming out; Invert swaps the two
  // directions.
  int direction = delta > 0 ? -1 : 1;
  if (p.Invert) direction = -direction;
  if (p.Action == 1) {
    int mx = 0, my = 0;
    GetMaxScroll(mx, my);
    // Scrolling is horizontal when Control is held or when only horizontal scrolling is possible.
    const bool horizontal = ctrl || (mx > 0 && my == 0);
    int step;
    // StepKind 0 moves Step times scale_ (at least 1); StepKind 1 moves Step percent of the
    // visible width or height, at least one pixel, so Step 10 on a height of 600 moves 60; other
    // kinds do nothing.
    if (p.StepKind == 0)
      step = direction * p.Step * std::max(int(scale_), 1);
    else if (p.StepKind == 1)
      step = direction * std::max(int(std::nearbyint((horizontal ? GetDrawingWidth() : GetDrawingHeight()) * p.Step /
                                                      100.0)),
                                  1);
    else
      return;
    if (horizontal)
      SetScrollX(scrollX_ + step);
    else
      SetScrollY(scrollY_ + step);
    return;
  }
  // Action 2 zooms; any other action does nothing.
  if (p.Action != 2) return;
  double z = zoom_;
  // StepKind 0 adds Step to zoom_; StepKind 1 adds Step percent of it, at least 1, so zoom_ 200
  // with Step 10 moves by 20; other kinds keep z equal to zoom_, so neither event fires.
  if (p.StepKind == 0)
    z = zoom_ + direction * p.Step;
  else if (p.StepKind == 1)
    z = zoom_ + direction * std::max(std::nearbyint(p.Step * zoom_ / 100), 1.0);
  // The handlers see the target zoom before it is applied.
  if (z > zoom_ && OnZoomIn) OnZoomIn(this, z);
  if (z < zoom_ && OnZoomOut) OnZoomOut(this, z);
  if (p.ZoomAtCursor)
    ZoomAtPoint(at.X, at.Y, z);
  else
    SetZoom(z);
}

// ---- the keyboard --------------------------------------------------------------------------

void TPictoraView::KeyDown(Word& Key, TShiftState Shift) {
  TVQView::KeyDown(Key, Shift);
  // With ShiftAddsSelection, Shift swaps a cross cursor for its plus form through ShowCursor, so
  // rememberedCursor_ keeps the plain one for KeyUp to restore.
  if ((Shift & ssShift) && ShiftAddsSelection) {
    if (shownCursor_ == kVQCursorCross) ShowCursor(kVQCursorCrossPlus);
    else if (shownCursor_ == kVQCursorCross2) ShowCursor(kVQCursorCross2Plus);
  }
}

void TPictoraView::KeyUp(Word& Key, TShiftState Shift) {
  TVQView::KeyUp(Key, Shift);
  if (!(Shift & ssShift) && ShiftAddsSelection) RestoreCursor();
}

// ---- messages ------------------------------------------------------------------------------

void TPictoraView::ScrollBarMessage(bool vertical, WPARAM wParam) {
  // The low word carries the scroll code; the thumb position is in the high word.
  const int code = LOWORD(wParam);
  const TVQScrollBarParams& p = vertical ? vScrollParams_ : hScrollParams_;
  // The factor scales the 16-bit thumb position up to scroll units.
  const double factor = vertical ? vBarFactor_ : hBarFactor_;
  auto run = [&](TVQScrollCommand c, int pos) { vertical ? ScrollVertically(c, pos) : ScrollHorizontally(c, pos); };
  switch (code) {
    case SB_LINEUP: run(scLineBack, 0); break;
    case SB_LINEDOWN: run(scLineForward, 0); break;
    case SB_PAGEUP: run(scPageBack, 0); break;
    case SB_PAGEDOWN: run(scPageForward, 0); break;
    case SB_TOP: run(scStart, 0); break;
    case SB_BOTTOM: run(scEnd, 0); break;
    case SB_THUMBTRACK:
      // Without Tracking, thumb drags are ignored and only the final SB_THUMBPOSITION scrolls.
      if (!p.Tracking) break;
      [[fallthrough]];
    case SB_THUMBPOSITION: run(scPosition, int(HIWORD(wParam) * factor)); break;
    // Other codes, such as SB_ENDSCROLL, re-apply the current scroll position.
    default: run(scPosition, vertical ? scrollY_ : scrollX_); break;
  }
}

void TPictoraView::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_SIZE:
      TVQView::Dispatch(Message);
      // After the base handles a resize, running transitions stop and the view re-renders.
      transitions_->Stop();
      Update();
      return;
    case WM_ERASEBKGND:
      Message.Result = 0;  // the back buffer covers every pixel
      return;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      TVQView::Dispatch(Message);
      // Focus changes repaint the view.
      Invalidate();
      return;
    case WM_HSCROLL:
    case WM_VSCROLL:
      TVQView::Dispatch(Message);
      // LParam 0 means the window's own scroll bar rather than a scroll bar control.
      if (Message.LParam == 0) ScrollBarMessage(Message.Msg == WM_VSCROLL, Message.WParam);
      return;
    case kVQUpdateMessage:
      Update();
      return;
    case WM_TIMER:
      // Other timers go on to the base handler.
      if (Message.WParam != kAutoScrollTimerId) break;
      AutoScrollTick();
      return;
    case WM_LBUTTONUP: {
      // The release lets the mouse go before the view hears of it: that
      // loss is no lost release.
      const auto alive = AliveToken();
      // releasing_ marks the capture loss during this release as expected; it is cleared only if
      // *alive still holds after the base dispatch.
      releasing_ = true;
      TVQView::Dispatch(Message);
      if (*alive) releasing_ = false;
      return;
    }
    case WM_CAPTURECHANGED:
      StopAutoScroll();
      // A capture loss outside a release ends the pending action through EndUnseenRelease(true),
      // and the message then still reaches the base.
      if (!releasing_) EndUnseenRelease(true);
      break;
    case kVQDirectShowNewFrame:
    case kVQDirectShowEvent: {
      // Only the connected capture object of the view's own component.
      auto* ds = reinterpret_cast<TVQDirectShow*>(Message.LParam);
      if (io_ && ds && ds == io_->GetDirectShow() && ds->Connected()) {
        // Which event fires depends on the message.
        const TNotifyEvent& e = Message.Msg == kVQDirectShowNewFrame ? OnDShowNewFrame : OnDShowEvent;
        if (e) e(this);
      }
      return;
    }
    case WM_LBUTTONDBLCLK:
      TVQView::Dispatch(Message);
      // A double click finishes a polygon but not a lasso, passing whether Shift was held with
      // ShiftAddsSelection on, then reports the selection change.
      if (polygonDrawing_ && !lasso_) {
        const bool keep = (Message.WParam & MK_SHIFT) && ShiftAddsSelection;
        FinishPolygon(keep);
        FireSel(OnSelectionChange);
      }
      return;
    case CM_WANTSPECIALKEY: {
      TVQView::Dispatch(Message);
      bool handled = false;
      // The virtual key sits in the low 16 bits.
      const auto key = static_cast<std::uint16_t>(Message.WParam);
      if (OnSpecialKey) OnSpecialKey(this, key, handled);
      // OnSpecialKey decides first; Result 1 claims the key for the view.
      if (handled) {
        Message.Result = 1;
      } else if (key >= VK_PRIOR && key <= VK_DOWN) {
        // Page, end, home and arrows reach OnKeyDown rather than move the focus.
        Message.Result = 1;
        // Letting go of Shift while handling these keys also restores the cursor.
        if (!(KeyboardStateToShiftState() & ssShift) && ShiftAddsSelection) RestoreCursor();
      }
      return;
    }
    default: break;
  }
  TVQView::Dispatch(Message);
}

void TPictoraView::DestroyWnd() {
  // Auto-scroll stops before the window handle goes away.
  StopAutoScroll();
  TVQView::DestroyWnd();
}
