// The button base: properties, the paint pipeline, mouse and keyboard.
#include "themed/buttons/KZUButton.h"

#include <algorithm>

#include "platform/gdi/Gdi.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageList.h"
#include "platform/rtl/core/Exceptions.h"
#include "platform/rtl/text/SysUtils.h"
#include "platform/ui/forms/Timer.h"
#include "platform/user/input/Input.h"
#include "themed/core/KZUPublic.h"

namespace {

// What a picture that cannot be loaded paints as.
constexpr int MissingPictureWidth = 74;
// Paint and ApplyAutoSize both fall back to this size when a load throws, so an auto-sized button
// whose picture cannot be loaded is still given 74 by 21 pixels rather than zero.
constexpr int MissingPictureHeight = 21;

}  // namespace

TkzuCustomButton::TkzuCustomButton(TComponent* AOwner) : TCustomControl(AOwner) {
  // A double click arrives as two clicks.
  ControlStyle &= ~(csAcceptsControls | csDoubleClicks);
  // The base setter is called directly, so the override's early-out, CaptionChanged and repaint do
  // not run while the object is still being built.
  TCustomControl::SetTextBuf("");
}

TkzuCustomButton::~TkzuCustomButton() = default;

void TkzuCustomButton::SetAutoSize(bool v) {
  autoSize_ = v;
  // ApplyAutoSize reads autoSize_, so the field must be stored first; turning auto size off leaves
  // the current bounds as they are.
  ApplyAutoSize();
  Invalidate();
}

void TkzuCustomButton::SetTransparent(bool v) {
  transparent_ = v;
  TransparentChanged();
  Invalidate();
}

void TkzuCustomButton::SetUIStyle(TkzuUIStyle v) {
  uiStyle_ = v;
  // The pictures are loaded before UIStyleChanged so that the hook sees the new names; in this
  // base class a Custom look then turns auto size on.
  LoadUIStylePictures(v);
  UIStyleChanged();
  Invalidate();
}

void TkzuCustomButton::SetDefault(bool v) {
  default_ = v;
  // Only a control with a window asks its form to redo focus handling, passing the form's current
  // active control, so the new default flag is taken into account without a focus move.
  if (HandleAllocated())
    if (TCustomForm* form = GetParentForm(this))
      form->Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(form->ActiveControl()));
  Invalidate();
}

void TkzuCustomButton::SetCancel(bool v) {
  cancel_ = v;
  Invalidate();
}

void TkzuCustomButton::SetTabStop(bool v) {
  TWinControl::SetTabStop(v);
  Invalidate();
}

void TkzuCustomButton::SetEnabled(bool v) {
  TCustomControl::SetEnabled(v);
  EnabledChanged();
  Invalidate();
}

void TkzuCustomButton::SetResHandle(TkzuResHandle v) {
  resHandle_ = v;
  Invalidate();
}

void TkzuCustomButton::SetPicMouseDownResName(const std::string& v) {
  picMouseDown_ = v;
  Invalidate();
}

void TkzuCustomButton::SetPicMouseOnResName(const std::string& v) {
  picMouseOn_ = v;
  Invalidate();
}

void TkzuCustomButton::SetPicNormalResName(const std::string& v) {
  picNormal_ = v;
  // Only the normal picture decides the size, so this is the only name setter that re-applies auto
  // size.
  ApplyAutoSize();
  Invalidate();
}

// Writes all three names with no repaint, no auto size and no virtual setter, so a subclass whose
// setters switch the look can still fill them in.
void TkzuCustomButton::StoreNames(const std::string& normal, const std::string& mouseOn, const std::string& mouseDown) {
  picNormal_ = normal;
  picMouseOn_ = mouseOn;
  picMouseDown_ = mouseDown;
}

void TkzuCustomButton::SetTextBuf(const std::string& v) {
  // Equal text returns at once, so CaptionChanged and the repaint run only when the text really
  // changes.
  if (v == Text()) return;
  TCustomControl::SetTextBuf(v);
  CaptionChanged();
  Invalidate();
}

void TkzuCustomButton::ApplyContainerUIStyle(TkzuUIStyle style) {
  // A button set to Custom keeps its own pictures when the container's look changes; a button with
  // any other look follows it.
  if (uiStyle_ != TkzuUIStyle::Custom) SetUIStyle(style);
}

void TkzuCustomButton::ApplyAutoSize() {
  // The name comes from the virtual getter, so a subclass that reports an empty name leaves the
  // bounds unchanged. If the load throws, the size becomes 74 by 21 and the position is kept.
  const std::string name = GetPicNormalResName();
  if (!autoSize_ || name.empty()) return;
  TBitmap picture;
  try {
    LoadResPicture(name, &picture);
  } catch (const Exception&) {
    picture.SetSize(MissingPictureWidth, MissingPictureHeight);
  }
  SetBounds(Left(), Top(), picture.Width(), picture.Height());
}

void TkzuCustomButton::FontChanged() {
  Canvas()->Font()->Assign(Font());
  Invalidate();
}

void TkzuCustomButton::TransparentChanged() {
  PictureTransparent = transparent_;
  Invalidate();
}

void TkzuCustomButton::UIStyleChanged() {
  // Custom pictures are sized to fit: SetAutoSize(true) re-runs ApplyAutoSize with the normal
  // picture.
  if (uiStyle_ == TkzuUIStyle::Custom) SetAutoSize(true);
}

void TkzuCustomButton::LoadResPicture(const std::string& name, TBitmap* picture) const {
  // Only this program's own resources exist here.
  if (resHandle_) throw EResNotFound("Resource " + name + " not found");
  LoadThemeBitmap(name, *picture);
}

void TkzuCustomButton::GetNormalPicture(TBitmap* picture) { LoadResPicture(picNormal_, picture); }
void TkzuCustomButton::GetMouseOnPicture(TBitmap* picture) { LoadResPicture(picMouseOn_, picture); }
void TkzuCustomButton::GetMouseDownPicture(TBitmap* picture) { LoadResPicture(picMouseDown_, picture); }
// The disabled state reuses the normal picture, and DrawListPicture passes Enabled() so that the
// image list draws it in its disabled form.
void TkzuCustomButton::GetDisabledPicture(TBitmap* picture) { LoadResPicture(picNormal_, picture); }

void TkzuCustomButton::DrawListPicture(TCanvas* canvas, TBitmap* picture, int x, int y, bool enabled) {
  // Paint sets pictureMissing_ when the load failed, so the blank placeholder bitmap is skipped.
  if (pictureMissing_ || picture->Empty()) return;
  TImageList list(nullptr, picture->Width(), picture->Height());
  // With transparency on, the colour of the top-left pixel is the mask key, and every pixel of
  // that colour is left out.
  if (PictureTransparent)
    list.AddMasked(picture, picture->Canvas()->Pixels(0, 0));
  else
    list.Add(picture, nullptr);
  list.Draw(canvas, x, y, 0, enabled);
}

void TkzuCustomButton::DrawPicture(TCanvas* canvas, TBitmap* picture) {
  DrawListPicture(canvas, picture, 0, 0, Enabled());
}

namespace {

void DrawTextAt(TCanvas* canvas, const std::string& text, TRect r, UINT flags, TColor color) {
  canvas->Font()->SetColor(color);
  DrawText(canvas->Handle(), text.c_str(), int(text.size()), &r, flags);
}

}  // namespace

void TkzuCustomButton::DrawCaption(TCanvas* canvas, const std::string& caption) {
  canvas->Brush()->SetStyle(bsClear);
  TRect r = ClientRect();
  const UINT flags = DT_SINGLELINE | DT_CENTER | DT_VCENTER;
  if (!Enabled()) {
    // Disabled text is embossed: a white copy one pixel right and down, then the grey text over
    // it. The press offset does not apply.
    DrawTextAt(canvas, caption, TRect{r.Left + 1, r.Top + 1, r.Right + 1, r.Bottom + 1}, flags, clWhite);
    DrawTextAt(canvas, caption, r, flags, DisabledTextColor);
    return;
  }
  // Pressed text moves one pixel right and down; for example, the rect 0,0,80,27 becomes
  // 1,1,81,28.
  if (mouseDown_) r = TRect{r.Left + 1, r.Top + 1, r.Right + 1, r.Bottom + 1};
  DrawTextAt(canvas, caption, r, flags, Font()->Color());
}

void TkzuCustomButton::DrawFocus(TCanvas* canvas) {
  canvas->DrawFocusRect(TRect{2, 2, ClientWidth() - 2, ClientHeight() - 2});
}

void TkzuCustomButton::Paint() {
  const int w = ClientWidth(), h = ClientHeight();
  // A client area with zero width or height returns before any buffer is made.
  if (w <= 0 || h <= 0) return;
  // Everything is drawn into this off-screen buffer and copied to the screen in one step at the
  // end. Together with the swallowed WM_ERASEBKGND in Dispatch, this keeps partly drawn frames off
  // the screen.
  TBitmap buffer(w, h, pfDevice);
  TBitmap picture;
  pictureMissing_ = false;
  try {
    // The state picks the picture in this order: disabled first, then pressed, then hovered, then
    // normal.
    if (!Enabled())
      GetDisabledPicture(&picture);
    else if (mouseDown_)
      GetMouseDownPicture(&picture);
    else if (mouseOver_)
      GetMouseOnPicture(&picture);
    else
      GetNormalPicture(&picture);
  } catch (const Exception&) {
    picture.SetSize(MissingPictureWidth, MissingPictureHeight);
    pictureMissing_ = true;
  }
  picture.SetTransparent(PictureTransparent);
  TCanvas* c = buffer.Canvas();
  if (transparent_) {
    DrawParentBackground(c, this);
  } else {
    c->Brush()->SetColor(Color());
    c->Brush()->SetStyle(bsSolid);
    c->FillRect(ClientRect());
  }
  DrawPicture(c, &picture);
  if (Focused() && TabStop()) DrawFocus(c);
  c->Font()->Assign(Font());
  Canvas()->Font()->Assign(Font());
  const std::string caption = Caption();
  // A caption made only of blanks is not drawn.
  if (!Trim(caption).empty()) DrawCaption(c, caption);
  // The flag is cleared so that DrawListPicture calls made outside Paint draw normally.
  pictureMissing_ = false;
  Canvas()->CopyRect(ClientRect(), c, ClientRect());
}

// ---- Mouse and keyboard ------------------------------------------------------------

void TkzuCustomButton::SetMouseFlags(bool over, bool down) {
  // When the flags are unchanged, no repaint is made; MouseMove calls this on every move outside
  // the control.
  if (over == mouseOver_ && down == mouseDown_) return;
  mouseOver_ = over;
  mouseDown_ = down;
  Invalidate();
}

void TkzuCustomButton::FreeTimer() { timer_.reset(); }

void TkzuCustomButton::MouseEnter() {
  mouseOver_ = true;
  Invalidate();
}

void TkzuCustomButton::MouseLeave() {
  mouseOver_ = false;
  mouseDown_ = false;
  FreeTimer();
  Invalidate();
  if (TNotifyEvent h = OnMouseExit) h(this);
}

void TkzuCustomButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == TMouseButton::mbLeft) {
    mouseDown_ = true;
    // A timer exists only while the left button is pressed; a press that comes while one already
    // exists reuses it.
    if (!timer_) {
      timer_ = std::make_unique<TTimer>(nullptr);
      // A negative interval is clamped to zero before it is cast to Cardinal.
      timer_->SetInterval(Cardinal(std::max(MouseContinuouslyDownInterval, 0)));
      timer_->SetOnTimer([this](TObject*) {
        // The release may never have reached the button holding the mouse
        // (a loop took it): the button's state ends the press then.
        if (GetKeyState(VK_LBUTTON) >= 0) {
          FreeTimer();
          SetMouseFlags(mouseOver_, false);
          if (HandleAllocated() && GetCapture() == Handle()) ReleaseCapture();
          return;
        }
        if (TNotifyEvent h = OnMouseContinuouslyDown) h(this);
      });
      timer_->SetEnabled(true);
    }
    Invalidate();
  }
  // The base call comes after the state change, so OnMouseDown handlers already see the button
  // drawn as pressed.
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TkzuCustomButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == TMouseButton::mbLeft) {
    FreeTimer();
    mouseDown_ = false;
    Invalidate();
  }
  TCustomControl::MouseUp(Button, Shift, X, Y);
}

void TkzuCustomButton::MouseMove(TShiftState Shift, int X, int Y) {
  // The base call can run user handlers; the token is checked afterwards, and a false value stops
  // the method before any member is touched.
  auto alive = AliveToken();
  TCustomControl::MouseMove(Shift, X, Y);
  if (!*alive) return;
  // The test is inclusive, so X equal to Width() still counts as inside; only a point beyond the
  // edges clears hover and press.
  if (X < 0 || Y < 0 || X > Width() || Y > Height()) SetMouseFlags(false, false);
}

void TkzuCustomButton::KeyDown(Word& Key, TShiftState Shift) {
  auto alive = AliveToken();
  TCustomControl::KeyDown(Key, Shift);
  if (!*alive) return;
  if ((Key == VK_SPACE || Key == VK_RETURN) && Focused() && Enabled()) {
    mouseDown_ = true;
    Invalidate();
  }
}

void TkzuCustomButton::KeyUp(Word& Key, TShiftState Shift) {
  auto alive = AliveToken();
  TCustomControl::KeyUp(Key, Shift);
  if (!*alive) return;
  // A click fires only if a matching key-down pressed the button, so a key released after focus
  // arrived does nothing.
  if ((Key == VK_SPACE || Key == VK_RETURN) && Focused() && Enabled() && mouseDown_) {
    mouseDown_ = false;
    Invalidate();
    Click();
  }
}

void TkzuCustomButton::Click() {
  // The form's modal result is set before the inherited Click runs OnClick, so a button with a
  // ModalResult can close a modal form.
  if (Parent())
    if (TCustomForm* form = GetParentForm(this)) form->SetModalResult(ModalResult);
  TCustomControl::Click();
}

void TkzuCustomButton::CMDialogChar(TMessage& Message) {
  // Dialog characters reach every control of the form: a hidden or
  // disabled one (on another page, say) must not answer.
  if (IsAccel(Word(Message.WParam), Caption()) && CanFocus()) {
    SetFocus();
    Click();
    Message.Result = 1;
    return;
  }
  Message.Result = 0;
}

void TkzuCustomButton::CMDialogKey(TMessage& Message) {
  const Word key = LOWORD(Message.WParam);
  // The key counts only when Shift, Ctrl and Alt are all up.
  const bool plain = (KeyDataToShiftState(Message.LParam) & (ssShift | ssCtrl | ssAlt)) == 0;
  if (((key == VK_RETURN && default_) || (key == VK_ESCAPE && cancel_)) && plain && CanFocus()) {
    Click();
    Message.Result = 1;
    return;
  }
  // Keys the button does not take go on to the base class, which passes them further.
  TCustomControl::Dispatch(Message);
}

void TkzuCustomButton::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_DIALOGCHAR: CMDialogChar(Message); return;
    case CM_DIALOGKEY: CMDialogKey(Message); return;
    case CM_FONTCHANGED:
      TCustomControl::Dispatch(Message);
      FontChanged();
      return;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case CM_FOCUSCHANGED:
      TCustomControl::Dispatch(Message);
      Invalidate();
      return;
    // The erase is reported as done without painting anything, because Paint either fills the
    // client area or copies the parent's background itself.
    case WM_ERASEBKGND: Message.Result = 1; return;
    default: TCustomControl::Dispatch(Message); return;
  }
}
