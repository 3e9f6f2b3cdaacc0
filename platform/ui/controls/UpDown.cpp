/*
 * Draws a pair of arrow buttons that step a position within a range, optionally mirroring it as
 * text in an associate control. Setting an associate subclasses that control's window procedure to
 * catch Up and Down keys, splits its old bounds between the two controls, and writes the position
 * as its text. Typed text is read back before each step and on position queries. StepBy is the one
 * path for clicks, held-button repeats and arrow keys. It asks the parent through UDN_DELTAPOS,
 * then OnChanging, then stores the position, updates the text, sends a scroll message and fires
 * OnClick. UDM_ messages are answered in DefaultHandler.
 */
#include "platform/ui/controls/UpDown.h"

#include <algorithm>

#include "platform/gdi/Gdi.h"
#include "platform/rtl/text/SysUtils.h"
#include "platform/ui/controls/ClassicDraw.h"
#include "platform/user/input/Input.h"

namespace {
// Timer id for held-button repeats: a first delay of 400 ms, then every 100 ms.
constexpr std::uintptr_t kUpDownTimer = 1;
constexpr UINT kUpDownFirstRepeatMs = 400;
constexpr UINT kUpDownRepeatMs = 100;

// Groups the digits from the right; for example, -1234567 becomes "-1,234,567" when the separator
// is a comma. The magnitude is taken as a long long, so the lowest int still negates.
std::string WithThousands(int v) {
  std::string digits = IntToStr(v < 0 ? -(long long)v : (long long)v);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A separator goes before each digit whose remaining count, itself included, is a multiple of
    // three.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ThousandSeparator;
    out += digits[i];
  }
  return v < 0 ? "-" + out : out;
}

}  // namespace

TUpDown::TUpDown(TComponent* AOwner) : TCustomControl(AOwner) {
  ControlStyle = csCaptureMouse | csOpaque | csDoubleClicks;
  // Width of a system vertical scroll bar.
  SetBounds(0, 0, GetSystemMetrics(SM_CXVSCROLL), 25);
  SetColor(clBtnFace);
}

TUpDown::~TUpDown() {
  // Stops the repeat timer and gives the associate back its window procedure.
  if (HandleAllocated()) KillTimer(Handle(), kUpDownTimer);
  Unhook();
}

void TUpDown::SetMin(int v) {
  // Re-clamps the position and rewrites the associate's text.
  min_ = v;
  SetPosition(position_);
}

void TUpDown::SetMax(int v) {
  max_ = v;
  SetPosition(position_);
}

void TUpDown::SetPosition(int v) {
  // The range may run either way (Min above Max reverses the buttons).
  const int lo = std::min(min_, max_), hi = std::max(min_, max_);
  // The text is rewritten even when the value is unchanged; no event fires here.
  position_ = std::clamp(v, lo, hi);
  UpdateAssociateText();
}

void TUpDown::SetThousands(bool v) {
  thousands_ = v;
  UpdateAssociateText();
}

void TUpDown::SetOrientation(TUDOrientation v) {
  if (v == orientation_) return;
  orientation_ = v;
  Invalidate();
}

void TUpDown::SetAlignButton(TUDAlignButton v) {
  if (v == alignButton_) return;
  alignButton_ = v;
  PlaceBesideAssociate();
}

// ---- Associate --------------------------------------------------------------------------

void TUpDown::Unhook() {
  if (!associate_) return;
  // Restores the old procedure only if ours is still installed, so a procedure installed later is
  // not cut off.
  if (associate_->WindowProc == TWndMethod(this, &TUpDown::AssociateWndProc))
    associate_->WindowProc = associateOldProc_;
  associate_->RemoveFreeNotification(this);
  associate_ = nullptr;
  associateOldProc_ = nullptr;
}

void TUpDown::SetAssociate(TWinControl* v) {
  if (v == associate_) return;
  // Associating with itself is treated as clearing the associate.
  if (v == this) v = nullptr;
  Unhook();
  if (!v) return;
  associate_ = v;
  associate_->FreeNotification(this);
  // The old procedure is kept so that AssociateWndProc can chain to it.
  associateOldProc_ = associate_->WindowProc;
  associate_->WindowProc = TWndMethod(this, &TUpDown::AssociateWndProc);
  // With no parent yet, the control adopts the associate's parent.
  if (!Parent() && associate_->Parent()) SetParent(associate_->Parent());
  PlaceBesideAssociate();
  UpdateAssociateText();
}

void TUpDown::PlaceBesideAssociate() {
  // Works only for siblings, since both sets of bounds are in the same parent's coordinates.
  if (!associate_ || associate_->Parent() != Parent()) return;
  const TRect a = associate_->BoundsRect();
  const int w = Width();
  // The buttons take their own width out of the associate's. For example, a 100-wide associate and
  // 17-wide buttons leave an 83-wide associate; udRight puts the buttons at Left+83, and otherwise
  // they go first.
  const int rest = std::max(0, a.Width() - w);
  if (alignButton_ == udRight) {
    associate_->SetBounds(a.Left, a.Top, rest, a.Height());
    SetBounds(a.Left + rest, a.Top, w, a.Height());
  } else {
    SetBounds(a.Left, a.Top, w, a.Height());
    associate_->SetBounds(a.Left + w, a.Top, rest, a.Height());
  }
}

void TUpDown::UpdateAssociateText() {
  if (!associate_) return;
  // Base 16 writes uppercase hex with a 0x prefix. Thousands grouping applies only in base 10.
  std::string s = base_ == 16 ? Format("0x%X", {position_}) : thousands_ ? WithThousands(position_) : IntToStr(position_);
  associate_->SetText(s);
}

void TUpDown::ReadAssociateText() {
  if (!associate_) return;
  std::string s = associate_->Text();
  // Separators are stripped before parsing. Unparsable text leaves the position as it was.
  s.erase(std::remove(s.begin(), s.end(), ThousandSeparator), s.end());
  int v = 0;
  // Stores the clamped value directly, with no events and no rewrite of the text.
  if (TryStrToInt(s, v)) position_ = std::clamp(v, std::min(min_, max_), std::max(min_, max_));
}

void TUpDown::AssociateWndProc(TMessage& Message) {
  // Up steps Next and Down steps Prev. The key is swallowed, so the associate never sees it.
  if (ArrowKeys && Message.Msg == WM_KEYDOWN && (Message.WParam == VK_UP || Message.WParam == VK_DOWN)) {
    StepBy(Message.WParam == VK_UP ? btNext : btPrev);
    Message.Result = 0;
    return;
  }
  // Copied before the call, because the old procedure may unhook this one.
  TWndMethod old = associateOldProc_;
  if (old) old(Message);
  // Adds want-arrows to the answer, so the dialog does not take the arrow keys for navigation.
  if (ArrowKeys && Message.Msg == WM_GETDLGCODE) Message.Result |= DLGC_WANTARROWS;
}

void TUpDown::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == associate_) {
    // Its window procedure dies with it: nothing to give back.
    associate_ = nullptr;
    associateOldProc_ = nullptr;
  }
}

// ---- Stepping ----------------------------------------------------------------------------

bool TUpDown::CanChange() {
  bool allow = true;
  // OnChanging can veto a step by clearing allow.
  if (OnChanging) OnChanging(this, allow);
  return allow;
}

void TUpDown::ClickButton(TUDBtnType Button) {
  if (OnClick) OnClick(this, Button);
}

void TUpDown::StepBy(TUDBtnType Button) {
  auto alive = AliveToken();
  // Text typed into the associate becomes the starting position.
  ReadAssociateText();
  // "Next" goes toward Max, whichever way the range runs.
  const int dir = (Button == btNext) == (max_ >= min_) ? 1 : -1;
  const int lo = std::min(min_, max_), hi = std::max(min_, max_);
  // Computed as a long long, so adding Increment cannot overflow.
  long long target = (long long)position_ + (long long)dir * Increment;
  // Past an end, the target wraps to the other end or sticks. For example, in 0..10 at 9 with
  // Increment 5, the target 14 becomes 10, or 0 with Wrap.
  if (target > hi) target = Wrap ? lo : hi;
  if (target < lo) target = Wrap ? hi : lo;
  bool allowed = true;
  if (HandleAllocated()) {
    if (HWND parent = GetParent(Handle())) {
      NMUPDOWN nm;
      nm.hdr.hwndFrom = Handle();
      nm.hdr.idFrom = std::uintptr_t(GetWindowLongPtr(Handle(), GWL_ID));
      nm.hdr.code = UDN_DELTAPOS;
      nm.iPos = position_;
      nm.iDelta = int(target - position_);
      // A nonzero reply from the parent refuses the step. iDelta is 0 when the position is already
      // stuck at a limit.
      allowed = SendMessage(parent, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm)) == 0;
      if (!*alive) return;
    }
  }
  // OnChanging is asked only when the parent allowed the step.
  if (allowed) {
    allowed = CanChange();
    if (!*alive) return;
  }
  // At a limit, or when refused, nothing is stored and no scroll message goes out, yet OnClick
  // still fires.
  if (allowed && target != position_) {
    position_ = int(target);
    UpdateAssociateText();
    if (!*alive) return;
    if (HandleAllocated())
      if (HWND parent = GetParent(Handle())) {
        // Sends SB_THUMBPOSITION with the new position in the high word.
        SendMessage(parent, orientation_ == udVertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, position_),
                    reinterpret_cast<LPARAM>(Handle()));
        if (!*alive) return;
      }
  }
  ClickButton(Button);
}

TRect TUpDown::ButtonRect(TUDBtnType b) const {
  const TRect r = ClientRect();
  if (orientation_ == udVertical) {
    const int mid = r.Height() / 2;
    // Vertical: Next is the top half. Horizontal: Next is the right half.
    return b == btNext ? TRect{0, 0, r.Right, mid} : TRect{0, mid, r.Right, r.Bottom};
  }
  const int mid = r.Width() / 2;
  return b == btNext ? TRect{mid, 0, r.Right, r.Bottom} : TRect{0, 0, mid, r.Bottom};
}

void TUpDown::Paint() {
  HDC dc = Canvas()->Handle();
  for (TUDBtnType b : {btNext, btPrev}) {
    // A button looks pushed only while the pointer is over the button that was pressed.
    const bool down = pressed_ == int(b) && overPressed_;
    const TRect r = ButtonRect(b);
    DrawButtonFace(dc, r, down ? bfsPushed : 0);
    // The arrow takes all inside the frame, one pixel lower while pushed.
    const int d = down ? 1 : 0;
    const TRect face{r.Left + 2 + d, r.Top + 2 + d, r.Right - 2 + d, r.Bottom - 2 + d};
    const TArrowDirection dir = orientation_ == udVertical ? (b == btNext ? adUp : adDown) : (b == btNext ? adRight : adLeft);
    DrawClassicArrow(dc, face, dir, Enabled());
  }
}

void TUpDown::DefaultHandler(TMessage& Message) {
  TMessage& m = Message;
  auto alive = AliveToken();
  switch (m.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      const TPoint p = m.Pos();
      for (TUDBtnType b : {btNext, btPrev}) {
        if (!ButtonRect(b).Contains(p)) continue;
        // pressed_ holds the button as an int, or -1 when none is pressed.
        pressed_ = int(b);
        overPressed_ = true;
        Invalidate();
        // Focus goes to the associate, so typing and the arrow keys go there.
        if (associate_ && associate_->CanFocus() && !associate_->Focused()) {
          associate_->SetFocus();
          if (!*alive) return;
        }
        StepBy(b);
        if (!*alive) return;
        // The step's handlers can end the press (a capture change sets -1), so the timer is armed
        // only if the press still holds.
        if (pressed_ >= 0 && HandleAllocated()) SetTimer(Handle(), kUpDownTimer, kUpDownFirstRepeatMs, nullptr);
        // Only the first button hit is handled; a press outside both does nothing.
        break;
      }
      m.Result = 0;
      return;
    }
    case WM_MOUSEMOVE:
      if (pressed_ >= 0) {
        // Tracks whether the pointer is still over the pressed button, for painting and repeats.
        const bool over = ButtonRect(TUDBtnType(pressed_)).Contains(m.Pos());
        if (over != overPressed_) {
          overPressed_ = over;
          Invalidate();
        }
      }
      break;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
      if (pressed_ >= 0) {
        // A release or loss of the mouse ends the press and its repeat.
        pressed_ = -1;
        if (HandleAllocated()) KillTimer(Handle(), kUpDownTimer);
        Invalidate();
      }
      break;
    case WM_TIMER:
      if (m.WParam == kUpDownTimer) {
        // A release that never reached the control holding the mouse (a
        // loop took it) ends the press as losing the mouse does.
        if (pressed_ >= 0 && GetKeyState(VK_LBUTTON) >= 0) {
          if (GetCapture() == Handle()) ReleaseCapture();
          if (!*alive) return;
          pressed_ = -1;
          Invalidate();
        }
        if (pressed_ < 0) {
          KillTimer(Handle(), kUpDownTimer);
          return;
        }
        // Re-arms at the shorter repeat interval.
        SetTimer(Handle(), kUpDownTimer, kUpDownRepeatMs, nullptr);
        // Repeats only while the pointer stays on the pressed button.
        if (overPressed_) StepBy(TUDBtnType(pressed_));
        m.Result = 0;
        return;
      }
      break;
    case UDM_SETRANGE:
      // Max is in the low word and min in the high word, each a signed 16-bit value, which is the
      // reverse of TBM_SETRANGE's order.
      min_ = SHORT(HIWORD(std::uintptr_t(m.LParam)));
      max_ = SHORT(LOWORD(std::uintptr_t(m.LParam)));
      SetPosition(position_);
      return;
    // Packs the range back in the same order, truncating each end to 16 bits.
    case UDM_GETRANGE: m.Result = MAKELRESULT(Word(max_), Word(min_)); return;
    case UDM_SETRANGE32: min_ = int(m.WParam); max_ = int(m.LParam); SetPosition(position_); return;
    case UDM_GETRANGE32:
      if (m.WParam) *reinterpret_cast<int*>(m.WParam) = min_;
      if (m.LParam) *reinterpret_cast<int*>(m.LParam) = max_;
      return;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
      const int old = position_;
      SetPosition(m.Msg == UDM_SETPOS ? SHORT(LOWORD(std::uintptr_t(m.LParam))) : int(m.LParam));
      // Returns the previous position.
      m.Result = old;
      return;
    }
    // Reads the associate's text first, so a typed value is reported; the result holds the
    // position in the low word only.
    case UDM_GETPOS: ReadAssociateText(); m.Result = MAKELRESULT(Word(position_), 0); return;
    case UDM_GETPOS32:
      ReadAssociateText();
      // The error flag is always set to FALSE.
      if (m.LParam) *reinterpret_cast<BOOL*>(m.LParam) = FALSE;
      m.Result = position_;
      return;
    case UDM_SETBUDDY: {
      TWinControl* old = associate_;
      SetAssociate(FindControl(reinterpret_cast<HWND>(m.WParam)));
      // Returns the previous associate's handle, or 0 when there was none or it had no handle.
      m.Result = old && old->HandleAllocated() ? reinterpret_cast<LRESULT>(old->Handle()) : 0;
      return;
    }
    case UDM_GETBUDDY:
      m.Result = associate_ && associate_->HandleAllocated() ? reinterpret_cast<LRESULT>(associate_->Handle()) : 0;
      return;
    case UDM_SETBASE: {
      const int old = base_;
      // Only bases 10 and 16 are accepted. Any other returns 0 and leaves the base unchanged.
      if (m.WParam != 10 && m.WParam != 16) {
        m.Result = 0;
        return;
      }
      base_ = int(m.WParam);
      UpdateAssociateText();
      m.Result = old;
      return;
    }
    case UDM_GETBASE: m.Result = base_; return;
    default: break;
  }
  TCustomControl::DefaultHandler(Message);
}

void TUpDown::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_ERASEBKGND: Message.Result = 1; return;
    case CN_HSCROLL:
    case CN_VSCROLL:
    // Reflected notifications that this control sent itself are swallowed.
    case CN_NOTIFY: Message.Result = 0; return;  // our own notifications
    default: break;
  }
  TCustomControl::Dispatch(Message);
}
