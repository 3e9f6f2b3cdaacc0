// TScrollingWinControl: the scroll range of a form or scroll box.
#include <algorithm>

#include "platform/ui/forms/Forms.h"
#include "platform/user/nonclient/ScrollBars.h"
#include "platform/user/User.h"

namespace {
// Pixels moved per arrow click, in both directions.
constexpr int kLineStep = 8;
}

TScrollingWinControl::TScrollingWinControl(TComponent* AOwner) : TWinControl(AOwner) {}

void TScrollingWinControl::SetAutoScroll(bool v) {
  if (v == autoScroll_) return;
  autoScroll_ = v;
  // Turning auto-scroll off scrolls back to the origin, so children return to their unscrolled
  // places before the bars go.
  if (!v && (pos_.X || pos_.Y)) SetScrollPos(TPoint{0, 0});
  UpdateScrollBars();
}

void TScrollingWinControl::AlignControls(TControl* AControl, TRect& Rect) {
  // Child positions may have moved during alignment, so the range is measured again afterwards.
  TWinControl::AlignControls(AControl, Rect);
  UpdateScrollBars();
}

void TScrollingWinControl::UpdateScrollBars() {
  // An icon has no room for its content: range and position wait for the restore.
  if (updating_ || !HandleAllocated() || IsIconic(Handle())) return;
  // The flag blocks re-entry: SetScrollInfo can change the client size and send WM_SIZE, which
  // Dispatch turns back into this call.
  updating_ = true;
  TSize range{};
  if (autoScroll_)
    for (int i = 0; i < ControlCount(); ++i) {
      TControl* c = Controls(i);
      // Aligned children follow the client area, so only free-standing visible ones set the range.
      // Adding pos_ turns a scrolled Left into a content coordinate. A child at Left -40 with
      // pos_.X 100 and width 50 reaches 110.
      if (!c->Visible() || c->Align() != alNone) continue;
      range.cx = std::max(range.cx, c->Left() + pos_.X + c->Width());
      range.cy = std::max(range.cy, c->Top() + pos_.Y + c->Height());
    }
  range_ = range;
  HWND h = Handle();
  // Decide both bars from the client area they would leave, not from the
  // bars shown now: content that fits once both are gone must not keep
  // each other's bar alive.
  RECT now;
  GetClientRect(h, &now);
  const LONG style = GetWindowLong(h, GWL_STYLE);
  const int barW = GetSystemMetrics(SM_CXVSCROLL), barH = GetSystemMetrics(SM_CYHSCROLL);
  // Width and height the client would have with neither bar shown.
  const int bareW = now.Width() + ((style & WS_VSCROLL) ? barW : 0);
  const int bareH = now.Height() + ((style & WS_HSCROLL) ? barH : 0);
  bool needH = range.cx > bareW, needV = range.cy > bareH;
  // One bar eats room for the other. Take bare size 300×200 and range 350×190 with 17-pixel bars:
  // needH is set, then needV because 190 > 200 − 17.
  if (needH && !needV) needV = range.cy > bareH - barH;
  if (needV && !needH) needH = range.cx > bareW - barW;
  for (int bar : {SB_HORZ, SB_VERT}) {
    const bool need = bar == SB_HORZ ? needH : needV;
    int extent = bar == SB_HORZ ? range.cx : range.cy;
    int page = bar == SB_HORZ ? bareW - (needV ? barW : 0) : bareH - (needH ? barH : 0);
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE;
    si.nMin = 0;
    // The range is inclusive, hence extent − 1. A zero range and page hide a bar that is not
    // needed.
    si.nMax = need ? extent - 1 : 0;
    si.nPage = need ? UINT(std::max(page, 1)) : 0;
    SetScrollInfo(h, bar, &si, TRUE);
  }
  // The page may have grown: keep the position inside the new range.
  RECT client;
  GetClientRect(h, &client);
  // Clamping uses the real client size after the bars changed. With a range 500 wide and a client
  // 400 wide, X is kept in 0..100.
  TPoint clamped{std::clamp(pos_.X, 0, std::max(0, range.cx - client.Width())),
                 std::clamp(pos_.Y, 0, std::max(0, range.cy - client.Height()))};
  updating_ = false;
  if (clamped.X != pos_.X || clamped.Y != pos_.Y) SetScrollPos(clamped);
}

void TScrollingWinControl::SetScrollPos(TPoint p) {
  TPoint old = pos_;
  pos_ = p;
  if (HandleAllocated()) {
    ::SetScrollPos(Handle(), SB_HORZ, p.X, TRUE);
    ::SetScrollPos(Handle(), SB_VERT, p.Y, TRUE);
  }
  // Children move opposite to the position: raising X by 10 shifts them 10 pixels left.
  if (old.X != p.X || old.Y != p.Y) ScrollBy(old.X - p.X, old.Y - p.Y);
}

// Moves the view just enough to show the control. When it is wider than the client, its left edge
// wins. With a client 300 wide and a control at 250, width 100, X grows by min(250, 50) = 50.
void TScrollingWinControl::ScrollInView(TControl* AControl) {
  if (!AControl || !autoScroll_ || !HandleAllocated()) return;
  TRect client = ClientRect();
  TPoint p = pos_;
  if (AControl->Left() < 0) p.X += AControl->Left();
  else if (AControl->Left() + AControl->Width() > client.Width())
    p.X += std::min(AControl->Left(), AControl->Left() + AControl->Width() - client.Width());
  if (AControl->Top() < 0) p.Y += AControl->Top();
  else if (AControl->Top() + AControl->Height() > client.Height())
    p.Y += std::min(AControl->Top(), AControl->Top() + AControl->Height() - client.Height());
  SetScrollPos(p);
}

void TScrollingWinControl::WMScroll(TMessage& Message, bool horizontal) {
  int bar = horizontal ? SB_HORZ : SB_VERT;
  SCROLLINFO si;
  si.fMask = SIF_ALL;
  if (!GetScrollInfo(Handle(), bar, &si)) return;
  int pos = si.nPos;
  switch (LOWORD(Message.WParam)) {
    case SB_LINEUP: pos -= kLineStep; break;
    case SB_LINEDOWN: pos += kLineStep; break;
    case SB_PAGEUP: pos -= int(si.nPage); break;
    case SB_PAGEDOWN: pos += int(si.nPage); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: pos = si.nTrackPos; break;
    case SB_TOP: pos = si.nMin; break;
    // SB_BOTTOM starts at nMax; the clamp below pulls it back to the last full page.
    case SB_BOTTOM: pos = si.nMax; break;
    default: return;
  }
  // The largest position is nMax − (nPage − 1). With nMax 499 and page 200, that is 300.
  pos = std::clamp(pos, si.nMin, std::max(si.nMin, si.nMax - std::max(int(si.nPage) - 1, 0)));
  TPoint p = pos_;
  (horizontal ? p.X : p.Y) = pos;
  SetScrollPos(p);
}

void TScrollingWinControl::Dispatch(TMessage& Message) {
  if (Message.Msg == WM_HSCROLL || Message.Msg == WM_VSCROLL) {
    // A nonzero LParam is the handle of a scroll bar control, which the base class handles.
    if (Message.LParam == 0) {  // our own bars, not a scroll bar control's notification
      WMScroll(Message, Message.Msg == WM_HSCROLL);
      return;
    }
  }
  TWinControl::Dispatch(Message);
  // The base class handles the resize first, so the bars are fitted to the new client size.
  if (Message.Msg == WM_SIZE) UpdateScrollBars();
}
