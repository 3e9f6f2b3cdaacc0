/*
 * Turns a form into a themed window by being a panel placed inside it. The constructor takes over
 * the form's window procedure and, if it is empty, the application's message callback, drops the
 * native border, and sizes the form from the panel's requested size plus the theme border. Sizes
 * flow one way: SetWidth and SetHeight record the requested size and resize the form, the form's
 * WM_SIZE calls Place to fit the panel inside the border, and DrawBorder paints the border
 * straight onto the form's DC. A shared alive_ flag, cleared in the destructor, keeps the hooked
 * procedure and callback from reaching a destroyed panel. The menu bar is a toolbar rebuilt from a
 * main menu's top-level items and drawn in the current look.
 */
#include "themed/forms/KZUForm.h"

#include <algorithm>

#include "platform/gdi/Gdi.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/rtl/core/Exceptions.h"
#include "platform/ui/controls/ToolBar.h"
#include "platform/ui/dialogs/Dialogs.h"
#include "platform/ui/forms/Application.h"
#include "platform/ui/menus/Menus.h"
#include "platform/ui/system/UiMessages.h"
#include "platform/user/User.h"
#include "platform/user/nonclient/NonClient.h"
#include "themed/core/KZUPublic.h"
#include "themed/forms/KZUMainMenu.h"
#include "themed/panels/KZUImagePanel.h"

namespace {

// Minimum form size, set as constraints only at run time.
constexpr int FormMinHeight = 50;
constexpr int FormMinWidth = 125;
// Width in client pixels of the edge band that FormHitTest turns into resize hits.
constexpr int FormResizeBand = 5;
// Extra pixels an MDI child's panel and border leave free at the right and bottom.
constexpr int FormMdiChildInset = 3;

// Shared by every themed form of the program.
int formMaximizeCounter = 0;
// Shared by every form; records whether MDI content has been scrolled up by a title bar's height,
// so that each scroll is done and undone once.
bool formMdiScrolled = false;

// The application's message callback while a themed form panel installed
// it; a distinct type, so a panel can tell its own callback from another's.
struct TkzuFormMessageHook {
  // Compared in the destructor to tell whether the installed callback is this panel's.
  TkzuForm* panel;
  // Weak, so the callback doesn't keep the flag alive; an expired or false flag makes the callback
  // a no-op once the panel is gone.
  std::weak_ptr<bool> alive;
  std::function<bool(const MSG&)> test;
  // Only key-down messages are tested, and Handled is set just when the test reports a menu
  // shortcut, so other messages reach the application as usual.
  void operator()(MSG& Msg, bool& Handled) const {
    const std::shared_ptr<bool> a = alive.lock();
    if (!a || !*a || Msg.message != WM_KEYDOWN) return;
    if (test(Msg)) Handled = true;
  }
};

}  // namespace

TkzuForm::TkzuForm(TComponent* AOwner) : TCustomPanel(AOwner) {
  auto* form = dynamic_cast<TCustomForm*>(AOwner);
  if (form) {
    // Refused before anything of the form changes.
    for (int i = 0; i < form->ControlCount(); ++i)
      if (dynamic_cast<TkzuForm*>(form->Controls(i))) throw Exception(kzuOnlyOneFormMessage);
  }
  // The title bar is created for any owner; the form-dependent setup below runs only when the
  // owner is a form.
  titleBar_ = new TkzuTitleBar(this);
  titleBar_->SetParent(this);
  SetBevelOuter(bvNone);
  SetBevelInner(bvNone);
  TCustomPanel::SetCaption(" ");
  if (!form) return;
  form_ = form;
  // At design time the constraints, border style, window procedure and message callback are left
  // alone.
  const bool running = !(ComponentState() & csDesigning);
  if (running) {
    form->Constraints()->SetMinHeight(FormMinHeight);
    form->Constraints()->SetMinWidth(FormMinWidth);
  }
  // Kept so that a form created maximized can be put back to its designed bounds on its first
  // WM_SIZE that is not maximized.
  restoreBounds_ = TRect{form->Left(), form->Top(), form->Left() + form->TControl::Width(),
                         form->Top() + form->TControl::Height()};
  startMaximized_ = form->WindowState() == wsMaximized;
  menuBarColor_ = Color();
  menuBarHeight_ = 22;
  creationBorderStyle_ = form->BorderStyle();
  // The difference between outer and client size, added back in SetWidth and SetHeight only at
  // design time.
  nonClientHeight_ = form->TControl::Height() - form->ClientHeight();
  nonClientWidth_ = form->TControl::Width() - form->ClientWidth();
  SetParent(form);
  titleBar_->SetCaption(form->Caption());
  if (running) {
    TRect work;
    GetWorkArea(work);
    form->Constraints()->SetMaxHeight(work.Height());
    form->Constraints()->SetMaxWidth(work.Width());
    // MDI forms keep their native border; all others lose it, and the themed border stands in for
    // it.
    if (form->FormStyle() != fsMDIChild && form->FormStyle() != fsMDIForm) form->SetBorderStyle(bsNone);
    form->SetAutoScroll(false);
    // The previous procedure is kept and called first by FormWindowProc.
    oldWindowProc_ = form->WindowProc;
    // The lambda captures alive_ by value: once the destructor clears the flag, messages go
    // straight to the old procedure.
    form->WindowProc = TWndMethod::Bound(this, &TkzuForm::FormWindowProc, [this, alive = alive_, old = oldWindowProc_](TMessage& M) {
      if (*alive)
        FormWindowProc(M);
      else if (old)
        old(M);
    });
    // An existing callback is never replaced; hookedMessages_ records whether the destructor must
    // remove this one.
    if (Application && !Application->OnMessage) {
      Application->OnMessage =
          TkzuFormMessageHook{this, alive_, [this](const MSG& m) { return MenuShortCut(m); }};
      hookedMessages_ = true;
    }
    UpdateCustomFrame();
  }
  // The panel starts at the form's size; what is asked for later is kept.
  SetUIStyle(TkzuUIStyle::DeepBlue);
  // The inverse of SetWidth and SetHeight's arithmetic. Example: border 3 on a 400x300 client
  // gives a requested size of 394 wide and 300 - 3 - 1 = 296 high.
  requestedWidth_ = form->ClientWidth() - 2 * borderWidth_;
  requestedHeight_ = form->ClientHeight() - borderWidth_ - borderWidth_ / 2;
  // Until this is set, SetUIStyle does not call ApplySize and WM_SIZE does not record the user's
  // size.
  constructed_ = true;
  Place();
}

TkzuForm::~TkzuForm() {
  *alive_ = false;
  if (hookedMessages_ && Application) {
    // Only our own callback is taken away; a later one stays.
    const auto* ours = Application->OnMessage.target<TkzuFormMessageHook>();
    if (ours && ours->panel == this) Application->OnMessage = nullptr;
  }
  // The menu's back link is cleared only if it still points at this panel.
  if (auto* m = dynamic_cast<TkzuMainMenu*>(menu_))
    if (m->themedForm_ == this) m->themedForm_ = nullptr;
  // Repaints the form so the border drawn on its DC goes away, unless the form is being destroyed
  // itself or has no window.
  if (form_ && !(form_->ComponentState() & csDestroying) && form_->HandleAllocated()) InvalidateRect(form_->Handle(), nullptr, TRUE);
}

bool TkzuForm::IsMDIChild() const { return form_ && form_->FormStyle() == fsMDIChild; }

// Applies only to top-level forms that are not MDI children and already have a window;
// WM_SHOWWINDOW calls this again, since the handle may not exist at construction.
void TkzuForm::UpdateCustomFrame() {
  if (form_ && form_->HandleAllocated() && !form_->Parent() && form_->FormStyle() != fsMDIChild)
    SetCustomFrame(form_->Handle(), TRUE);
}

// ---- Look and size -------------------------------------------------------------------------------

void TkzuForm::SetUIStyle(TkzuUIStyle v) {
  // Custom keeps the current colours and widths. Any other look takes entry 2 as the border
  // colour, 4 as the border width and 3 as the panel and menu-bar colour, and is passed to the
  // title bar and to a themed menu not set to Custom.
  uiStyle_ = v;
  if (v != TkzuUIStyle::Custom) {
    borderColor_ = GetThemeColor(v, 2);
    borderWidth_ = GetThemeInteger(v, 4);
    SetColor(GetThemeColor(v, 3));
    SetMenuBarColor(Color());
    titleBar_->SetUIStyle(v);
    if (auto* m = dynamic_cast<TkzuMainMenu*>(menu_))
      if (m->UIStyle() != TkzuUIStyle::Custom) m->SetUIStyle(v);
    // The form panel's grandchildren are styled first, then its direct children.
    if (UIStyleAutoUpdateSub) {
      ApplyUIStyleToFormChildren(this, v);
      ApplyUIStyleToChildren(this, v);
    }
  }
  Place();
  Invalidate();
  DrawBorder();
  // Skipped during construction and streaming, while the requested size is not settled yet.
  if (constructed_ && !(ComponentState() & csLoading)) ApplySize();
}

void TkzuForm::ApplySize() {
  SetWidth(requestedWidth_);
  SetHeight(requestedHeight_);
}

void TkzuForm::SetBorderColor(TColor v) {
  borderColor_ = v;
  Place();
  DrawBorder();
}

void TkzuForm::SetBorderWidth(int v) {
  // Negative widths clamp to 0, which makes DrawBorder draw nothing.
  borderWidth_ = std::max(0, v);
  SetWidth(requestedWidth_);
  Place();
  SetHeight(requestedHeight_);
  DrawBorder();
}

void TkzuForm::SetWidth(int w) {
  requestedWidth_ = w;
  if (!form_) return;
  sizing_ = true;
  // sizing_ marks the resize as this panel's own, so WM_SIZE doesn't overwrite requestedWidth_.
  // Example: width 400 with border 3 gives a form 406 wide at run time.
  form_->SetWidth(w + 2 * borderWidth_ + ((ComponentState() & csDesigning) ? nonClientWidth_ : 0));
  sizing_ = false;
  Place();
}

void TkzuForm::SetHeight(int h) {
  requestedHeight_ = h;
  if (!form_) return;
  sizing_ = true;
  // The bottom border counts only half the width: height 300 with border 4 gives 300 + 4 + 2 =
  // 306.
  form_->SetHeight(h + borderWidth_ + borderWidth_ / 2 + ((ComponentState() & csDesigning) ? nonClientHeight_ : 0));
  sizing_ = false;
  Place();
}

// The panel is inset by the border at the left, right and bottom, and at the top only when the
// title bar is hidden; sizes clamp at 0, so a tiny form gives an empty panel rather than negative
// bounds.
void TkzuForm::Place() {
  if (!form_) return;
  const int b = borderWidth_;
  const int t = TitleBarVisible() ? 0 : b;
  int w = form_->ClientWidth() - 2 * b, h = form_->ClientHeight() - b - t;
  if (IsMDIChild()) {
    w -= FormMdiChildInset;
    h -= FormMdiChildInset;
  }
  SetBounds(b, t, std::max(0, w), std::max(0, h));
}

void TkzuForm::DrawBorder() {
  // Nothing is drawn when the form has no window or the border width is 0.
  if (!form_ || !form_->HandleAllocated() || borderWidth_ <= 0) return;
  HDC dc = GetDC(form_->Handle());
  if (!dc) return;
  {
    TCanvas canvas;
    // The canvas borrows the DC and lets go of it before ReleaseDC, so it never frees a DC it
    // doesn't own.
    canvas.SetHandle(dc);
    TCanvas* c = &canvas;
    const int w = form_->ClientWidth(), h = form_->ClientHeight(), b = borderWidth_;
    c->Pen()->SetStyle(psSolid);
    c->Pen()->SetColor(borderColor_);
    c->Pen()->SetWidth(b);
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(borderColor_);
    const bool mdi = IsMDIChild();
    // These are the left, bottom and right strips; for an MDI child the bottom and right strips
    // move in by the inset that Place leaves.
    c->FillRect(TRect{0, 0, b, mdi ? h - 2 : h});
    c->FillRect(TRect{0, mdi ? h - b - FormMdiChildInset : h - b, w, h});
    c->FillRect(TRect{mdi ? w - b - FormMdiChildInset : w - b, 0, w, h});
    // The top edge is drawn as a line with pen width b, not as a fill.
    c->MoveTo(0, 0);
    c->LineTo(w, 0);
    canvas.SetHandle(nullptr);
  }
  ReleaseDC(form_->Handle(), dc);
}

bool TkzuForm::TitleBarVisible() const { return titleBar_->Visible(); }

void TkzuForm::SetTitleBarVisible(bool v) {
  titleBar_->SetVisible(v);
  // Keeps the title bar at the top before Place reserves or frees the top border.
  titleBar_->SetTop(0);
  Place();
  DrawBorder();
}

std::string TkzuForm::Caption() const { return titleBar_->Caption(); }

void TkzuForm::SetCaption(const std::string& v) {
  titleBar_->SetCaption(v);
  if (form_) form_->SetCaption(v);
}

TkzuTitleBarButtons* TkzuForm::TitleBarButtons() const { return titleBar_->Buttons(); }
void TkzuForm::SetTitleBarButtons(const TkzuTitleBarButtons* v) { titleBar_->SetButtons(v); }
TkzuTitleBarSections* TkzuForm::TitleBarSections() const { return titleBar_->Sections(); }
void TkzuForm::SetTitleBarSections(const TkzuTitleBarSections* v) { titleBar_->SetSections(v); }
bool TkzuForm::TitleBarDrawAppIcon() const { return titleBar_->DrawAppIcon(); }
void TkzuForm::SetTitleBarDrawAppIcon(bool v) { titleBar_->SetDrawAppIcon(v); }
void TkzuForm::SetOnTitleBarCustomBtnsClick(TkzuTitleBarButtonClickEvent e) { titleBar_->OnCustomBtnsClick = std::move(e); }
void TkzuForm::SetOnTitleBarHelpBtnClick(TkzuTitleBarButtonClickEvent e) { titleBar_->OnHelpBtnClick = std::move(e); }

void TkzuForm::SetFormPanel(TWinControl* v) {
  // The panel can't be its own form panel: the attempt is refused with a message box and the
  // property is left unchanged.
  if (v == this) {
    PlainMessageBox("Sorry, you can't select the Form assign to FormPanel property", "", MB_ICONERROR | MB_OK);
    return;
  }
  // The free notification moves from the old panel to the new one, so only the current one can
  // clear formPanel_ in Notification.
  if (formPanel_) formPanel_->RemoveFreeNotification(this);
  formPanel_ = v;
  if (!v) return;
  v->FreeNotification(this);
  v->SetAlign(alClient);
  // Image panels only lose their caption; other panels also lose their bevels and border.
  if (auto* image = dynamic_cast<TkzuImagePanel*>(v)) {
    image->SetCaption("");
  } else if (auto* panel = dynamic_cast<TCustomPanel*>(v)) {
    panel->SetBevelInner(bvNone);
    panel->SetBevelOuter(bvNone);
    panel->SetBorderStyle(bsNone);
    panel->SetCaption("");
  }
}

// ---- Menu bar ------------------------------------------------------------------------------------

void TkzuForm::SetMenu(TMainMenu* v) {
  // The old themed menu is unlinked first, so it stops pointing at this form.
  if (auto* old = dynamic_cast<TkzuMainMenu*>(menu_))
    if (old->themedForm_ == this) old->themedForm_ = nullptr;
  if (menu_) menu_->RemoveFreeNotification(this);
  menu_ = v;
  if (v) {
    v->FreeNotification(this);
    if (auto* m = dynamic_cast<TkzuMainMenu*>(v)) m->themedForm_ = this;
    // The bar is created once and reused; a null menu frees it together with the menu link.
    if (!menuBar_) CreateMenuBar();
    RebuildMenuBar();
    UpdateMenuBarFont();
  } else {
    FreeMenuBar();
  }
}

void TkzuForm::CreateMenuBar() {
  menuBar_ = new TToolBar(this);
  menuBar_->SetParent(this);
  menuBar_->TControl::SetAlign(alTop);
  menuBar_->SetFlat(true);
  menuBar_->SetShowCaptions(true);
  menuBar_->SetHeight(menuBarHeight_);
  menuBar_->SetButtonHeight(menuBarHeight_);
  menuBar_->SetColor(menuBarColor_);
  titleBar_->SetTop(0);
  menuBar_->OnCustomDraw = [this](TToolBar*, const TRect& r, bool& def) { DrawMenuBarBack(r, def); };
  if (!(ComponentState() & csDesigning))
    menuBar_->OnCustomDrawButton = [this](TToolBar* bar, TToolButton* b, TCustomDrawState st, bool& def) {
      DrawMenuButton(bar, b, st, def);
    };
}

void TkzuForm::FreeMenuBar() {
  delete menuBar_;
  menuBar_ = nullptr;
  if (menu_) menu_->RemoveFreeNotification(this);
  menu_ = nullptr;
}

void TkzuForm::RebuildMenuBar() {
  if (!menuBar_) return;
  if (!menu_) {
    FreeMenuBar();
    return;
  }
  while (menuBar_->ButtonCount() > 0) delete menuBar_->Buttons(menuBar_->ButtonCount() - 1);
  // One button per top-level item, in the menu's order.
  TMenuItem* items = menu_->Items();
  for (int i = 0; i < items->Count(); ++i) {
    auto* b = new TToolButton(this);
    b->SetParent(menuBar_);
    b->SetGrouped(true);
    b->SetMenuItem(items->Items(i));
    b->SetAutoSize(true);
  }
}

void TkzuForm::RefreshMenuBar() {
  if (!menuBar_) return;
  // Re-reads each button's caption and enabled state from its menu item without rebuilding the
  // bar.
  for (int i = 0; i < menuBar_->ButtonCount(); ++i)
    if (TMenuItem* item = menuBar_->Buttons(i)->MenuItem()) {
      menuBar_->Buttons(i)->SetCaption(item->Caption());
      menuBar_->Buttons(i)->SetEnabled(item->Enabled());
    }
}

void TkzuForm::UpdateMenuBarFont() {
  auto* m = dynamic_cast<TkzuMainMenu*>(menu_);
  if (!menuBar_ || !m) return;
  m->ApplyItemFont(menuBar_->Font());
  menuBar_->Invalidate();
}

void TkzuForm::SetMenuBarColor(TColor v) {
  menuBarColor_ = v;
  if (menuBar_) menuBar_->SetColor(v);
}

void TkzuForm::SetMenuBarHeight(int v) {
  menuBarHeight_ = v;
  if (!menuBar_) return;
  menuBar_->SetHeight(v);
  menuBar_->SetButtonHeight(v);
}

TkzuUIStyle TkzuForm::MenuLook() const {
  if (auto* m = dynamic_cast<TkzuMainMenu*>(menu_)) return m->UIStyle();
  return uiStyle_;
}

void TkzuForm::DrawMenuBarBack(const TRect& r, bool&) {
  // Only the MacOS look paints its own bar background; the default-drawing flag is not changed, so
  // other looks keep the toolbar's own drawing.
  if (MenuLook() == TkzuUIStyle::MacOS) DrawMacMenuBar(menuBar_->Canvas(), r, r.Height());
}

void TkzuForm::DrawMenuButton(TToolBar*, TToolButton* button, TCustomDrawState state, bool& defaultDraw) {
  // The font is set for every state, and buttons that are neither hot nor selected go back to
  // default drawing. Hot or selected ones are filled with entry 12 and framed with entry 11, or
  // drawn in the Mac style, and then the caption is drawn centred in entry 13's colour.
  const TkzuUIStyle look = MenuLook();
  TCanvas* c = button->Canvas();
  auto* m = dynamic_cast<TkzuMainMenu*>(menu_);
  c->Font()->Assign(menuBar_->Font());
  if (m) {
    m->ApplyItemFont(c->Font());
    if (!m->UseSystemFont()) c->Font()->SetColor(m->FontColor);
  }
  const bool hot = state & cdsHot, selected = state & cdsSelected;
  if (!hot && !selected) return;
  defaultDraw = false;
  TRect r = button->ClientRect();
  c->Brush()->SetStyle(bsSolid);
  if (look == TkzuUIStyle::MacOS) {
    DrawMacMenuSelect(c, r);
  } else {
    // A selected button's highlight is narrowed by 2 at the right and its text shifted 2 to the
    // right; every highlighted caption also moves 2 down.
    if (selected) r.Right -= 2;
    c->Brush()->SetColor(GetThemeColor(look, 12));
    c->FillRect(r);
    c->Brush()->SetColor(GetThemeColor(look, 11));
    c->FrameRect(r);
    if (selected) r.Left += 2;
    r.Top += 2;
  }
  c->Brush()->SetStyle(bsClear);
  c->Font()->SetColor(GetThemeColor(look, 13));
  std::string text = button->Caption();
  DrawText(c->Handle(), text.c_str(), -1, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  c->Brush()->SetStyle(bsSolid);
}

// ---- Painting ------------------------------------------------------------------------------------

void TkzuForm::Paint() {
  const TRect r = ClientRect();
  // MacOS and Protein tile a background picture into an off-screen bitmap drawn in one go; other
  // looks, or a missing picture, fill the area with Color().
  const char* pattern = uiStyle_ == TkzuUIStyle::MacOS     ? "MACOS_FORM_BACKGROUND"
                        : uiStyle_ == TkzuUIStyle::Protein ? "PROTEIN_FORM_BACKGROUND"
                                                           : nullptr;
  TBitmap tile;
  if (pattern && TryLoadThemeBitmap(pattern, tile)) {
    TBitmap off(r.Width(), r.Height(), pf24bit);
    off.Canvas()->Brush()->SetBitmap(&tile);
    off.Canvas()->FillRect(r);
    // The brush lets go of tile before tile leaves scope.
    off.Canvas()->Brush()->SetBitmap(nullptr);
    Canvas()->Draw(0, 0, &off);
  } else {
    Canvas()->Brush()->SetStyle(bsSolid);
    Canvas()->Brush()->SetColor(Color());
    Canvas()->FillRect(r);
  }
  // At design time, placement and border are redone on each paint.
  if (ComponentState() & csDesigning) {
    Place();
    DrawBorder();
  }
}

void TkzuForm::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    // The panel is placed and the border drawn right after the window exists.
    case WM_CREATE:
      TCustomPanel::Dispatch(Message);
      Place();
      DrawBorder();
      return;
    case WM_ERASEBKGND:
      DrawBorder();
      // Erasing is replaced by drawing the border; a result of 1 reports the background as erased.
      Message.Result = 1;
      return;
  }
  TCustomPanel::Dispatch(Message);
}

void TkzuForm::Notification(TComponent* AComponent, TOperation Operation) {
  // Clears each pointer to a component being removed; losing the menu also deletes the menu bar.
  TCustomPanel::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == formPanel_) formPanel_ = nullptr;
  if (AComponent == menu_) {
    menu_ = nullptr;
    delete menuBar_;
    menuBar_ = nullptr;
  }
  if (AComponent == menuBar_) menuBar_ = nullptr;
  if (AComponent == titleBar_) titleBar_ = nullptr;
}

// ---- The form's messages -------------------------------------------------------------------------

int TkzuForm::FormHitTest(POINT screen) const {
  // No resize hits for a form without a window, a maximized form, or one not created sizeable.
  if (!form_ || !form_->HandleAllocated() || form_->WindowState() == wsMaximized) return HTNOWHERE;
  if (creationBorderStyle_ != bsSizeable) return HTNOWHERE;
  const TPoint p = form_->ScreenToClient(TPoint{screen.X, screen.Y});
  const int x = p.X, y = p.Y, w = form_->ClientWidth(), h = form_->ClientHeight();
  const int band = FormResizeBand;
  // Corners are tested first, so a point in both bands gets the corner. Example: band 5 on a
  // 400x300 client: (2, 2) is HTTOPLEFT, (397, 150) is HTRIGHT, (200, 296) is HTBOTTOM.
  if (x <= band - 1 && y <= band - 1) return HTTOPLEFT;
  if (x > w - band && y < band) return HTTOPRIGHT;
  if (x > w - band && y > h - band) return HTBOTTOMRIGHT;
  if (x < band && y > h - band) return HTBOTTOMLEFT;
  if (x <= band - 1) return HTLEFT;
  if (y <= band - 1) return HTTOP;
  if (x > w - band) return HTRIGHT;
  if (y > h - band) return HTBOTTOM;
  return HTNOWHERE;
}

bool TkzuForm::MenuShortCut(const MSG& Msg) {
  // Used by the application callback; keys from other windows, from an inactive form or from a
  // disabled one are left alone.
  if (!menu_ || !form_ || !form_->HandleAllocated()) return false;
  // Only keys typed in this form while it is the active, enabled window.
  const HWND h = form_->Handle();
  if (Msg.hwnd != h && !IsChild(h, Msg.hwnd)) return false;
  if (!IsWindowEnabled(h) || GetActiveWindow() != h) return false;
  // Rebuilds, from the raw MSG, the key message that the menu's shortcut check expects.
  TWMKey key;
  key.Msg = Msg.message;
  key.CharCode = Word(Msg.wParam);
  key.KeyData = Msg.lParam;
  return menu_->IsShortCut(key);
}

void TkzuForm::FormWindowProc(TMessage& Message) {
  // The local copy keeps the flag alive even if the old procedure destroys the panel, and checking
  // it after that call stops this method from touching freed members.
  const std::shared_ptr<bool> alive = alive_;
  // The previous procedure runs first, so the cases below adjust or override its result.
  if (oldWindowProc_) oldWindowProc_(Message);
  if (!*alive) return;
  switch (Message.Msg) {
    case WM_KEYDOWN:
      if (menu_) {
        TWMKey key;
        key.Msg = WM_KEYDOWN;
        key.CharCode = Word(Message.WParam);
        key.KeyData = Message.LParam;
        // Result 1 when the key was one of the menu's shortcuts.
        Message.Result = menu_->IsShortCut(key) ? 1 : 0;
      } else {
        Message.Result = 0;
      }
      break;
    case WM_SHOWWINDOW:
      // The form's native menu is dropped, the themed menu bar standing in for it, and the custom
      // frame is set now that the window exists.
      form_->SetMenu(nullptr);
      UpdateCustomFrame();
      break;
    case WM_ACTIVATE:
      // The low word of wParam is zero on deactivation.
      if (titleBar_) titleBar_->SetFormActive(LOWORD(Message.WParam) != 0);
      break;
    case WM_SIZE: {
      // For a form created maximized, the first two maximized WM_SIZEs, counted across all forms,
      // only bump the counter, and later ones re-maximize and move the form to the work area's
      // top-left. The first non-maximized one restores the designed bounds and ends this handling.
      if (startMaximized_) {
        if (form_->WindowState() == wsMaximized) {
          if (formMaximizeCounter == 2) {
            TRect work;
            GetWorkArea(work);
            form_->SetWindowState(wsMaximized);
            SetControlPos(form_, TPoint{work.Left, work.Top});
          } else {
            ++formMaximizeCounter;
          }
        } else {
          SetFormBounds(form_, restoreBounds_);
          startMaximized_ = false;
        }
        formMdiScrolled = true;
      }
      if (!sizing_ && constructed_ && form_->WindowState() == wsNormal) {
        // A size the user gave the form is the size asked for from now on.
        requestedWidth_ = form_->ClientWidth() - 2 * borderWidth_;
        requestedHeight_ = form_->ClientHeight() - borderWidth_ - borderWidth_ / 2;
      }
      Place();
      DrawBorder();
      // A maximized MDI child hides its title bar and scrolls its content up by the bar's height;
      // restoring shows the bar and scrolls back, and the shared flag makes each scroll happen
      // once.
      if (IsMDIChild() && titleBar_) {
        const int th = titleBar_->Height();
        if (form_->WindowState() == wsMaximized) {
          SetTitleBarVisible(false);
          if (!formMdiScrolled) {
            ScrollBy(0, -th);
            formMdiScrolled = true;
          }
        } else {
          SetTitleBarVisible(true);
          if (formMdiScrolled) {
            ScrollBy(0, th);
            formMdiScrolled = false;
          }
        }
      }
      if (titleBar_) titleBar_->UpdateRegion();
      break;
    }
    case WM_ERASEBKGND: DrawBorder(); break;
    case WM_NCHITTEST: {
      // Maximized forms keep the default hit test.
      if (form_->WindowState() == wsMaximized) break;
      // On an MDI parent, a client hit is made transparent so it passes to the window beneath.
      if (form_->FormStyle() == fsMDIForm && Message.Result == HTCLIENT) Message.Result = HTTRANSPARENT;
      const int hit = FormHitTest(LParamToPoint(Message.LParam));
      // The edge bands override the result only when FormHitTest finds one.
      if (hit != HTNOWHERE) Message.Result = hit;
      break;
    }
  }
}
