/*
 * Provides graphic tool buttons and the windowed bar that lays them out in rows. A button joins a
 * bar when its parent becomes a TToolBar, which appends it to buttons_ and sets its toolBar_.
 * Removing, reparenting or destroying the button undoes both links, so they stay in step. The bar
 * holds the shared state that buttons read while sizing and painting: the hot button, image lists,
 * button size, and the flat and caption flags. A left press is tracked on the button and completed
 * in MouseUp, which clicks; a press on a drop-down arrow, or on a button whose menu item has
 * sub-items, opens a menu instead. Handlers can free the button, so alive tokens are checked after
 * each callout.
 */
#include "platform/ui/controls/ToolBar.h"

#include <algorithm>

#include "platform/gdi/Gdi.h"
#include "platform/rtl/core/Exceptions.h"
#include "platform/ui/controls/ClassicDraw.h"
#include "platform/ui/forms/Forms.h"
#include "platform/ui/menus/MenuWindow.h"
#include "platform/ui/menus/Menus.h"
#include "platform/user/User.h"

namespace {
// Width in pixels of the arrow part of a tbsDropDown button. ButtonSize adds it to the button's
// width, and MouseDown uses it as the arrow's hit zone.
constexpr int kDropArrowWidth = 13;
// Added to a measured caption width so the text keeps a margin. A caption can widen a button past
// ButtonWidth but never narrows it.
constexpr int kCaptionPadding = 8;
}  // namespace

// ---- TToolButton --------------------------------------------------------------------------

TToolButton::TToolButton(TComponent* AOwner) : TGraphicControl(AOwner) {
  // Presses are completed in MouseUp, which clicks.
  ControlStyle = csCaptureMouse | csSetCaption | csDoubleClicks;
  // Starting size only; once the button is on a bar, LayoutButtons sets its bounds.
  SetBounds(0, 0, 23, 22);
}

// Stops the menu's free notification so it never calls into a freed button, and leaves the bar so
// buttons_ and hot_ keep no pointer to it.
TToolButton::~TToolButton() {
  if (dropdownMenu_) dropdownMenu_->RemoveFreeNotification(this);
  if (toolBar_) toolBar_->RemoveButton(this);
}

void TToolButton::Notification(TComponent* AComponent, TOperation Operation) {
  TGraphicControl::Notification(AComponent, Operation);
  // Clears the pointer when the menu is freed, so a later press never pops up a dead menu.
  if (Operation == opRemove && AComponent == dropdownMenu_) dropdownMenu_ = nullptr;
}

void TToolButton::SetDropdownMenu(TPopupMenu* v) {
  // Switching menus moves the free notification from the old menu to the new one, so only the
  // current menu can clear dropdownMenu_.
  if (v == dropdownMenu_) return;
  if (dropdownMenu_) dropdownMenu_->RemoveFreeNotification(this);
  dropdownMenu_ = v;
  if (v) v->FreeNotification(this);
}

void TToolButton::SetMenuItem(TMenuItem* v) {
  menuItem_ = v;
  // The item's alive token is kept beside the raw pointer.
  menuAlive_ = v ? v->AliveToken() : nullptr;
  if (!v) return;
  // Caption, hint, image and enabled state are copied once here; later changes to the item are not
  // copied by this method.
  SetCaption(v->Caption());
  Hint = v->Hint;
  SetImageIndex(v->ImageIndex());
  SetEnabled(v->Enabled());
}

// Returns false when there is neither a drop-down menu nor sub-items, and the caller then tracks
// an ordinary press. A set dropdownMenu_ is preferred over the item's sub-items. Returns true
// whenever a menu was shown, even if the button died meanwhile.
bool TToolButton::CheckMenuDropdown() {
  TMenuItem* item = MenuItem();
  const bool subItems = item && item->Count() > 0;
  if (!dropdownMenu_ && !subItems) return false;
  // The menu loop takes the mouse from here: no press is left to complete.
  if (MouseCapture()) SetMouseCapture(false);
  // Clears the press so that nothing completes a click after the menu closes. dropped_ alone
  // drives the sunk look while the menu is open.
  tracking_ = pressed_ = false;
  dropped_ = true;
  // Repaint rather than Invalidate, so the sunk face is on screen before the menu loop starts.
  Repaint();
  auto alive = AliveToken();
  // The menu opens at the button's bottom-left corner, in screen coordinates.
  const TPoint at = ClientToScreen(TPoint{0, Height()});
  if (dropdownMenu_) {
    dropdownMenu_->SetPopupComponent(this);
    dropdownMenu_->Popup(at.X, at.Y);
  } else {
    TCustomForm* form = GetParentForm(this);
    // The menu's owner is the parent form when it has a handle, and the active window otherwise.
    HWND owner = form && form->HandleAllocated() ? form->Handle() : GetActiveWindow();
    // As a popup menu does: the chosen item runs from the message loop.
    if (Word command = TrackMenuPopup(item, at, paLeft, owner))
      PostMessage(PopupListWindow(), WM_COMMAND, WPARAM(command), 0);
  }
  // The menu loop may have freed the button. If so, no field is touched, but a menu was still
  // shown, so true is returned.
  if (!*alive) return true;
  dropped_ = false;
  Invalidate();
  return true;
}

void TToolButton::SetParent(TWinControl* AParent) {
  // Leaves the old bar before the base reparents, so that bar relays its remaining buttons without
  // this one.
  if (toolBar_ && AParent != toolBar_) toolBar_->RemoveButton(this);
  TGraphicControl::SetParent(AParent);
  // Joins only a TToolBar it is not already in, so InsertButton never adds the same button twice.
  if (auto* bar = dynamic_cast<TToolBar*>(AParent); bar && toolBar_ != bar) bar->InsertButton(this);
}

int TToolButton::Index() const {
  // Without a bar there is no index.
  if (!toolBar_) return -1;
  const auto& b = toolBar_->buttons_;
  return int(std::find(b.begin(), b.end(), this) - b.begin());
}

// Only the bar's hot_ decides this, so a button off any bar is never hot.
bool TToolButton::Hot() const { return toolBar_ && toolBar_->hot_ == this; }

void TToolButton::SetStyle(TToolButtonStyle v) {
  if (v == style_) return;
  style_ = v;
  // Style changes the width (separators, drop-down arrow), so the bar lays all buttons out again.
  if (toolBar_) toolBar_->LayoutButtons();
  Invalidate();
}

void TToolButton::SetImageIndex(int v) {
  imageIndex_ = v;
  Invalidate();
}

void TToolButton::SetWrap(bool v) {
  wrap_ = v;
  // A wrap flag breaks the row after this button, so the layout is recomputed.
  if (toolBar_) toolBar_->LayoutButtons();
}

// Collects the unbroken run of grouped check buttons on each side of this one, stopping at the
// first button that is not one. Example: A, B plain, C, D, all others grouped checks: the mates of
// D are only C.
std::vector<TToolButton*> TToolButton::GroupMates() const {
  std::vector<TToolButton*> out;
  if (!toolBar_ || !grouped_ || style_ != tbsCheck) return out;
  const auto& b = toolBar_->buttons_;
  const int at = Index();
  auto inGroup = [](TToolButton* x) { return x->grouped_ && x->style_ == tbsCheck; };
  for (int i = at - 1; i >= 0 && inGroup(b[i]); --i) out.push_back(b[i]);
  for (int i = at + 1; i < int(b.size()) && inGroup(b[i]); ++i) out.push_back(b[i]);
  return out;
}

void TToolButton::SetDown(bool v) {
  if (v == down_) return;
  // Setting down releases every mate that is down, giving radio behaviour. Setting up touches no
  // mate.
  down_ = v;
  if (v)
    for (TToolButton* mate : GroupMates())
      if (mate->down_) {
        mate->down_ = false;
        mate->Invalidate();
      }
  Invalidate();
}

void TToolButton::Click() {
  // A check button toggles. A grouped button that is already down stays down unless AllowAllUp.
  if (style_ == tbsCheck) {
    if (!down_) SetDown(true);
    else if (!grouped_ || AllowAllUp) SetDown(false);
  }
  auto alive = AliveToken();
  // The OnClick handler may free the button, so the menu item is only reached if it survives.
  TGraphicControl::Click();
  if (!*alive) return;
  // Only an enabled item with no sub-items is clicked. An item with sub-items opens as a menu from
  // MouseDown instead.
  if (TMenuItem* item = MenuItem(); item && item->Count() == 0 && item->Enabled()) item->Click();
}

void TToolButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  auto alive = AliveToken();
  TGraphicControl::MouseDown(Button, Shift, X, Y);
  // The base may run handlers that free the button. After that, only an enabled left press is
  // handled.
  if (!*alive || Button != TMouseButton::mbLeft || !Enabled()) return;
  if (style_ == tbsSeparator || style_ == tbsDivider) return;
  // The arrow is hit only when a drop-down menu is set and X lies in the rightmost 13 pixels. For
  // example, at width 36 that is X >= 23.
  const bool onArrow = style_ == tbsDropDown && dropdownMenu_ && X >= Width() - kDropArrowWidth;
  const bool menuBarLike = MenuItem() && MenuItem()->Count() > 0;
  // When a menu ran, no press is tracked.
  if ((onArrow || menuBarLike) && CheckMenuDropdown()) return;
  // tracking_ lasts until release. pressed_ records whether the pointer is still over the button.
  tracking_ = pressed_ = true;
  Invalidate();
}

void TToolButton::MouseMove(TShiftState Shift, int X, int Y) {
  auto alive = AliveToken();
  TGraphicControl::MouseMove(Shift, X, Y);
  if (!*alive || !tracking_) return;
  // pressed_ follows the pointer in and out, so a release outside the button gives no click.
  const bool inside = ClientRect().Contains(TPoint{X, Y});
  if (inside != pressed_) {
    pressed_ = inside;
    Invalidate();
  }
}

void TToolButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  auto alive = AliveToken();
  // Computed before the state is cleared: only a left release while tracking, with the pointer
  // inside, completes the press.
  const bool complete = tracking_ && pressed_ && Button == TMouseButton::mbLeft;
  if (Button == TMouseButton::mbLeft && tracking_) {
    tracking_ = pressed_ = false;
    Invalidate();
  }
  TGraphicControl::MouseUp(Button, Shift, X, Y);
  // Click comes after the base's MouseUp, and only if that left the button alive.
  if (*alive && complete) Click();
}

void TToolButton::MouseEnter() {
  // Separators, dividers and disabled buttons never become hot.
  if (toolBar_ && Enabled() && style_ != tbsSeparator && style_ != tbsDivider) toolBar_->SetHot(this);
}

void TToolButton::MouseLeave() {
  // Only clears when this button is hot, so the next button's MouseEnter, if it came first, is not
  // undone.
  if (toolBar_ && toolBar_->hot_ == this) toolBar_->SetHot(nullptr);
}

void TToolButton::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_CANCELMODE:
      // Cancelling mode ends a press without a click.
      if (tracking_) {
        tracking_ = pressed_ = false;
        Invalidate();
      }
      break;
    case CM_ENABLEDCHANGED:
      // A button that becomes disabled loses its hot highlight.
      if (!Enabled() && Hot()) toolBar_->SetHot(nullptr);
      Invalidate();
      break;
    case CM_TEXTCHANGED:
      // A caption changes the width only while captions are shown.
      if (toolBar_ && toolBar_->ShowCaptions()) toolBar_->LayoutButtons();
      Invalidate();
      break;
    default: break;
  }
  TGraphicControl::Dispatch(Message);
}

void TToolButton::Paint() {
  TCanvas* canvas = Canvas();
  HDC dc = canvas->Handle();
  const TRect r = ClientRect();
  TToolBar* bar = toolBar_;
  // The handler gets hot, selected, checked and disabled flags. It can skip the default drawing by
  // clearing defaultDraw, or it can free the button.
  if (bar && bar->OnCustomDrawButton) {
    TCustomDrawState state = 0;
    if (Hot()) state |= cdsHot;
    if (pressed_ || dropped_) state |= cdsSelected;
    if (down_) state |= cdsChecked;
    if (!Enabled()) state |= cdsDisabled;
    bool defaultDraw = true;
    auto alive = AliveToken();
    bar->OnCustomDrawButton(bar, this, state, defaultDraw);
    if (!*alive || !defaultDraw) return;
  }
  if (style_ == tbsSeparator) return;
  if (style_ == tbsDivider) {
    // A 2-pixel line in the middle, framed shadow then highlight. For example, at width 8 it spans
    // x 3..5.
    TRect line{r.Width() / 2 - 1, r.Top + 2, r.Width() / 2 + 1, r.Bottom - 2};
    Frame3D(dc, line, clBtnShadow, clBtnHighlight, 1);
    return;
  }
  // A drop-down button has two faces: the button, and the arrow part
  // beside it, which sinks alone while its menu is down.
  const bool split = style_ == tbsDropDown;
  const int contentRight = split ? r.Right - kDropArrowWidth : r.Right;
  const TRect main{r.Left, r.Top, contentRight, r.Bottom};
  const TRect arrow{contentRight, r.Top, r.Right, r.Bottom};
  // While its menu is down, a plain button sinks whole, but a split button sinks only its arrow
  // part.
  const bool sunk = pressed_ || down_ || (dropped_ && !split);
  const bool arrowSunk = dropped_;
  const bool flat = bar && bar->Flat();
  auto face = [&](const TRect& part, bool partSunk, bool checked) {
    if (!flat) {
      DrawButtonFace(dc, part, partSunk ? bfsPushed : 0);
      if (checked && !pressed_) FillSolid(dc, TRect{part.Left + 2, part.Top + 2, part.Right - 1, part.Bottom - 1}, clBtnHighlight);
    } else if (partSunk || Hot() || (split && (sunk || arrowSunk))) {
      // A checked button that is not being pressed gets a highlight fill.
      if (checked && !pressed_) FillSolid(dc, part, clBtnHighlight);
      TRect edge = part;
      Frame3D(dc, edge, partSunk ? clBtnShadow : clBtnHighlight, partSunk ? clBtnHighlight : clBtnShadow, 1);
    }
  };
  face(main, sunk, down_);
  if (split) {
    face(arrow, arrowSunk, false);
    // The arrow moves down and right by one pixel while its part is sunk.
    const int a = arrowSunk ? 1 : 0;
    DrawClassicArrow(dc, TRect{arrow.Left + 1 + a, arrow.Top + 2 + a, arrow.Right - 1 + a, arrow.Bottom - 2 + a}, adDown,
                     Enabled());
  }
  const int shift = sunk ? 1 : 0;
  const bool captions = bar && bar->ShowCaptions();
  // The hot image list replaces the normal one for the hot button when the bar has one.
  TImageList* images = bar ? (Hot() && bar->HotImages() ? bar->HotImages() : bar->Images()) : nullptr;
  int y = r.Top + 3;
  // An index outside the list draws no image. The caption then starts at Top + 3.
  if (images && imageIndex_ >= 0 && imageIndex_ < images->Count()) {
    // The image is centred over the button part, not the arrow. For example, contentRight 23 with
    // a 16-pixel image gives x 3.
    const int x = (contentRight - images->Width()) / 2;
    // Without captions, the image is centred vertically. With captions, it sits 3 pixels from the
    // top and the caption goes below it.
    if (!captions) y = (r.Height() - images->Height()) / 2;
    images->Draw(canvas, x + shift, y + shift, imageIndex_, Enabled());
    y += images->Height() + 1;
  }
  if (captions && !Caption().empty()) {
    TRect t{r.Left + 2 + shift, y + shift, contentRight - 2 + shift, r.Bottom - 1 + shift};
    // With no image list, the caption box starts at the top and the text is centred vertically.
    if (!images) t.Top = r.Top + shift;
    DrawClassicText(dc, Font(), Font()->Color(), Caption(), t,
                    DT_SINGLELINE | DT_CENTER | (images ? DT_TOP : DT_VCENTER), Enabled());
  }
}

// ---- TToolBar -------------------------------------------------------------------------------

TToolBar::TToolBar(TComponent* AOwner) : TCustomControl(AOwner) {
  // csAcceptsControls lets child controls, such as buttons, be placed on the bar.
  ControlStyle = csAcceptsControls | csCaptureMouse | csClickEvents | csDoubleClicks | csOpaque;
  SetColor(clBtnFace);
  SetBounds(0, 0, 150, 29);
  SetAlign(alTop);
}

TToolBar::~TToolBar() {
  // The buttons are freed by the windowed base once this part is gone.
  for (TToolButton* b : buttons_) b->toolBar_ = nullptr;
  buttons_.clear();
  hot_ = nullptr;
}

TToolButton* TToolBar::Buttons(int Index) const {
  // Throws EListError for any index outside 0..ButtonCount()-1.
  if (Index < 0 || Index >= ButtonCount()) throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return buttons_[Index];
}

void TToolBar::InsertButton(TToolButton* b) {
  // Buttons go to the end; the order in buttons_ is the layout order.
  buttons_.push_back(b);
  b->toolBar_ = this;
  LayoutButtons();
}

void TToolBar::RemoveButton(TToolButton* b) {
  // Removes the button, drops it as hot, and closes the gap in the layout.
  buttons_.erase(std::remove(buttons_.begin(), buttons_.end(), b), buttons_.end());
  b->toolBar_ = nullptr;
  if (hot_ == b) hot_ = nullptr;
  LayoutButtons();
}

void TToolBar::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomControl::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  // Image lists are freed elsewhere, so the pointers are cleared on notice.
  if (AComponent == images_) images_ = nullptr;
  if (AComponent == hotImages_) hotImages_ = nullptr;
}

void TToolBar::SetImages(TImageList* v) {
  if (v == images_) return;
  if (images_) images_->RemoveFreeNotification(this);
  images_ = v;
  if (v) v->FreeNotification(this);
  Invalidate();
}

void TToolBar::SetHotImages(TImageList* v) {
  if (v == hotImages_) return;
  if (hotImages_) hotImages_->RemoveFreeNotification(this);
  hotImages_ = v;
  if (v) v->FreeNotification(this);
  Invalidate();
}

void TToolBar::SetButtonWidth(int v) { SetButtonSize(v, buttonHeight_); }
void TToolBar::SetButtonHeight(int v) { SetButtonSize(buttonWidth_, v); }

void TToolBar::SetButtonSize(int w, int h) {
  // Both sizes are kept at least 1.
  buttonWidth_ = std::max(w, 1);
  buttonHeight_ = std::max(h, 1);
  LayoutButtons();
}

void TToolBar::SetFlat(bool v) {
  flat_ = v;
  Invalidate();
}

void TToolBar::SetShowCaptions(bool v) {
  showCaptions_ = v;
  LayoutButtons();
  Invalidate();
}

void TToolBar::SetWrapable(bool v) {
  wrapable_ = v;
  LayoutButtons();
}

void TToolBar::SetTransparent(bool v) {
  transparent_ = v;
  Invalidate();
}

void TToolBar::SetHot(TToolButton* b) {
  if (b == hot_) return;
  // Repaints the old and new hot buttons so only one shows the highlight.
  if (hot_) hot_->Invalidate();
  hot_ = b;
  if (b) b->Invalidate();
}

TSize TToolBar::ButtonSize(const TToolButton* b) const {
  // Separators and dividers use their own width and the bar's button height.
  if (b->style_ == tbsSeparator || b->style_ == tbsDivider) return TSize{b->separatorWidth_, buttonHeight_};
  int w = buttonWidth_;
  if (showCaptions_ && !b->Caption().empty())
    w = std::max(w, MeasureClassicText(Font(), b->Caption(), TRect{}, DT_SINGLELINE).Width() + kCaptionPadding);
  if (b->style_ == tbsDropDown) w += kDropArrowWidth;
  return TSize{w, buttonHeight_};
}

void TToolBar::LayoutButtons() {
  // SetBounds on a child can realign the bar, which calls this again through AlignControls.
  // laying_ stops that re-entry.
  if (laying_) return;
  laying_ = true;
  const int room = ClientWidth();
  // A bar with buttons counts one row even if all of them are hidden.
  int x = 0, y = 0, rows = buttons_.empty() ? 0 : 1;
  for (size_t i = 0; i < buttons_.size(); ++i) {
    TToolButton* b = buttons_[i];
    if (!b->Visible()) continue;
    const TSize size = ButtonSize(b);
    // Wraps only when wrapable, when the button is not first on its row, and when it would
    // overrun. A button wider than the bar still stands alone on its row.
    if (wrapable_ && x > 0 && x + size.cx > room) {
      x = 0;
      y += buttonHeight_;
      ++rows;
    }
    // Only buttons whose bounds differ are moved, which avoids repaints and realigns.
    if (b->BoundsRect() != Bounds(x, y, size.cx, size.cy)) b->SetBounds(x, y, size.cx, size.cy);
    x += size.cx;
    // A hidden button is skipped before this, so its wrap flag breaks nothing. The last button's
    // flag adds no empty row.
    if (b->wrap_ && i + 1 < buttons_.size()) {
      x = 0;
      y += buttonHeight_;
      ++rows;
    }
  }
  rows_ = rows;
  laying_ = false;
}

void TToolBar::AlignControls(TControl* AControl, TRect& Rect) {
  TCustomControl::AlignControls(AControl, Rect);
  LayoutButtons();
}

void TToolBar::Dispatch(TMessage& Message) {
  // Background erasing is skipped, because Paint fills the whole client area.
  if (Message.Msg == WM_ERASEBKGND) {
    Message.Result = 1;
    return;
  }
  // Only a leave message with a zero LParam clears the hot button.
  if (Message.Msg == CM_MOUSELEAVE && Message.LParam == 0) SetHot(nullptr);
  TCustomControl::Dispatch(Message);
  // A size or font change alters the room or the caption widths, so the buttons are laid out after
  // the base has handled it.
  if (Message.Msg == WM_SIZE || Message.Msg == CM_FONTCHANGED) LayoutButtons();
}

void TToolBar::Paint() {
  HDC dc = Canvas()->Handle();
  const TRect r = ClientRect();
  TColor back = Color();
  // Transparency only borrows the parent's colour; nothing behind the bar is drawn.
  if (transparent_ && Parent()) back = Parent()->Color();
  FillSolid(dc, r, back);
  // OnCustomDraw runs after the fill, so it paints over the background.
  if (OnCustomDraw) {
    bool defaultDraw = true;
    OnCustomDraw(this, r, defaultDraw);
  }
}
