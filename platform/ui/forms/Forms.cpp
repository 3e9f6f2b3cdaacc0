/*
 * Implements the form: it turns border style, border icons and form style into window styles,
 * places the window on first showing, keeps its window state in step with the window, and runs
 * OnShow, OnHide, OnClose and the other events. ShowModal runs its own loop on
 * Application->HandleMessage, with the other top-level windows disabled, until modalResult_ is set
 * and accepted. Close and the modal loop share the same CloseQuery and DoClose steps, and Release
 * defers deletion to a posted CM_RELEASE. Handlers may free the form, so the code takes an
 * AliveToken before calling them and checks it afterwards. Dispatch sends non-client, menu and
 * command messages to the main menu's bar.
 */
#include "platform/ui/forms/Forms.h"

#include <algorithm>

#include "platform/rtl/text/CodePage.h"
#include "platform/rtl/core/Exceptions.h"
#include "platform/ui/forms/Application.h"
#include "platform/ui/menus/MenuBar.h"
#include "platform/ui/menus/Menus.h"
#include "platform/ui/forms/Screen.h"
#include "platform/user/User.h"

namespace {

// Carries the collected handles through EnumWindows' LPARAM.
struct TDisabledWindows {
  std::vector<HWND> list;
};

// Returns TRUE so every top-level window is visited; only visible, enabled ones are kept, and
// those are the ones to re-enable later.
BOOL CollectEnabled(HWND h, LPARAM lp) {
  auto* d = reinterpret_cast<TDisabledWindows*>(lp);
  if (IsWindowVisible(h) && IsWindowEnabled(h)) d->list.push_back(h);
  return TRUE;
}

// Disables every visible, enabled top-level window; returns them for later.
std::vector<HWND> DisableTaskWindows() {
  TDisabledWindows d;
  EnumWindows(CollectEnabled, reinterpret_cast<LPARAM>(&d));
  // Disables only after enumeration is done, so the enumeration itself never sees a half-changed
  // set.
  for (HWND h : d.list) EnableWindow(h, FALSE);
  return d.list;
}

// Skips handles whose window was destroyed during the modal loop.
void EnableTaskWindows(const std::vector<HWND>& list) {
  for (HWND h : list)
    if (IsWindow(h)) EnableWindow(h, TRUE);
}

}  // namespace

// Returns null for a null control or for a top-level parent that is not a form.
TCustomForm* GetParentForm(TControl* Control) {
  if (!Control) return nullptr;
  TWinControl* top = Control->TopLevelParent();
  return dynamic_cast<TCustomForm*>(top);
}

// ---- TCustomForm ---------------------------------------------------------------------

TCustomForm::TCustomForm(TComponent* AOwner)
    : TScrollingWinControl(AOwner), icon_(new TIcon), canvas_(new TControlCanvas(this)) {
  ControlStyle = csAcceptsControls | csCaptureMouse | csClickEvents | csSetCaption | csDoubleClicks;
  // A new form starts hidden at 320 x 240; nothing shows until SetVisible(true) or Show.
  SetVisible(false);
  SetBounds(0, 0, 320, 240);
  SetColor(clBtnFace);
  SetParentColor(false);
  // Any change of the form's own icon is passed on to the window at once.
  icon_->OnChange = [this](TObject*) { UpdateIcon(); };
  InstallScreenHooks();
  InstallEditContextMenu();
  InstallWindowMenuTracker();
  // Paired with RemoveForm in the destructor, so Screen's list holds only live forms.
  Screen->AddForm(this);
}

TCustomForm::~TCustomForm() {
  // OnDestroy runs only if AfterConstruction ran, so it pairs with OnCreate; its exceptions are
  // reported rather than left to leave the destructor.
  Destroying();
  if (created_) {
    try {
      DoDestroy();
    } catch (...) {
      Application->HandleException(this);
    }
  }
  // Keeps Application from holding a pointer to a freed main form.
  if (Application && Application->MainForm() == this) Application->ClearMainForm();
  Screen->RemoveForm(this);
  if (HandleAllocated()) DestroyHandle();
}

void TCustomForm::AfterConstruction() {
  // created_ makes OnCreate fire once even if AfterConstruction is called again.
  if (created_) return;
  created_ = true;
  DoCreate();
}

void TCustomForm::DoCreate() {
  // Calls a copy, so a handler that reassigns OnCreate does not destroy the function while it
  // runs.
  TNotifyEvent h = OnCreate;
  if (!h) return;
  try {
    h(this);
  } catch (...) {
    Application->HandleException(this);
  }
}

void TCustomForm::DoDestroy() {
  if (OnDestroy) OnDestroy(this);
}

// While loading, Notification marks each inserted component loading too; EndLayout clears them
// all.
void TCustomForm::BeginLayout() { SetLoading(true); }

void TCustomForm::EndLayout() {
  // Children first, so the form's own Loaded sees them complete.
  for (TComponent* c : std::vector<TComponent*>(ComponentList()))
    if (c->ComponentState() & csLoading) c->SetLoading(false);
  // The form leaves loading last, after every child has.
  SetLoading(false);
}

void TCustomForm::Notification(TComponent* AComponent, TOperation Operation) {
  TScrollingWinControl::Notification(AComponent, Operation);
  // A component added during BeginLayout/EndLayout joins the form's loading state.
  if (Operation == opInsert && AComponent && (ComponentState() & csLoading)) AComponent->SetLoading(true);
  if (Operation == opRemove) {
    if (AComponent == activeControl_) activeControl_ = nullptr;
    if (windowMenu_ && AComponent == static_cast<TComponent*>(windowMenu_)) windowMenu_ = nullptr;
    if (menu_ && AComponent == static_cast<TComponent*>(menu_)) {
      menu_ = nullptr;
      // While the form is being destroyed the bar is not rebuilt for a menu that is going away.
      if (!(ComponentState() & csDestroying)) MenuBarChanged(this);
    }
  }
}

void TCustomForm::SetWindowMenu(TMenuItem* v) {
  if (v == windowMenu_) return;
  // The children's list leaves the old menu.
  for (auto& [item, alive] : mdiListed_)
    if (*alive) {
      if (item->Parent()) item->Parent()->Remove(item);
      delete item;
    }
  mdiListed_.clear();
  // Moves the free notification from the old menu to the new one, so Notification can clear
  // windowMenu_ if the menu is freed.
  if (windowMenu_) windowMenu_->RemoveFreeNotification(this);
  windowMenu_ = v;
  if (v) v->FreeNotification(this);
}

void TCustomForm::SetMenu(TMainMenu* v) {
  if (v == menu_) return;
  if (menu_) menu_->RemoveFreeNotification(this);
  menu_ = v;
  if (menu_) menu_->FreeNotification(this);
  // The bar is rebuilt on every real change, including setting no menu.
  MenuBarChanged(this);
}

void TCustomForm::Loaded() {
  TScrollingWinControl::Loaded();
  // Focuses the stored active control only when the form is already active and the control has a
  // window.
  if (activeControl_ && activeControl_->HandleAllocated() && active_) FocusControl(activeControl_);
}

// ---- Window -------------------------------------------------------------------------

void TCustomForm::CreateParams(TCreateParams& Params) {
  TScrollingWinControl::CreateParams(Params);
  // The MDI child styles apply only when the main form has an MDI client; otherwise the form is
  // made as a normal top-level window.
  if (formStyle_ == fsMDIChild && Application->MainForm() && Application->MainForm()->ClientHandle()) {
    Params.Style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU |
                   WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    Params.ExStyle = WS_EX_MDICHILD | WS_EX_WINDOWEDGE;
    Params.WndParent = Application->MainForm()->ClientHandle();
    return;
  }
  // A form placed inside another control keeps the base class's child parameters.
  if (Parent()) return;  // docked into another control: a plain child
  DWORD style = WS_CLIPCHILDREN;
  DWORD ex = 0;
  TBorderIcons icons = borderIcons_;
  switch (borderStyle_) {
    case bsNone:
      style |= WS_POPUP;
      // A borderless form has no system menu and so no caption buttons at all.
      icons = 0;
      break;
    case bsSingle:
      style |= WS_CAPTION | WS_BORDER;
      break;
    case bsSizeable:
      style |= WS_CAPTION | WS_THICKFRAME;
      break;
    case bsDialog:
      style |= WS_POPUP | WS_CAPTION;
      ex |= WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
      // A dialog keeps only the system menu and help icons, so biMinimize or biMaximize set on it
      // give no box.
      icons &= biSystemMenu | biHelp;
      break;
    case bsToolWindow:
      style |= WS_CAPTION | WS_BORDER;
      ex |= WS_EX_TOOLWINDOW;
      icons &= biSystemMenu;
      break;
    case bsSizeToolWin:
      style |= WS_CAPTION | WS_THICKFRAME;
      ex |= WS_EX_TOOLWINDOW;
      icons &= biSystemMenu;
      break;
  }
  // Minimize and maximize boxes require the system menu: without biSystemMenu neither shows.
  if (icons & biSystemMenu) {
    style |= WS_SYSMENU;
    if (icons & biMinimize) style |= WS_MINIMIZEBOX;
    if (icons & biMaximize) style |= WS_MAXIMIZEBOX;
    // The help button only shows where there are no minimize/maximize boxes.
    if ((icons & biHelp) && !(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX))) ex |= WS_EX_CONTEXTHELP;
  }
  if (formStyle_ == fsStayOnTop) ex |= WS_EX_TOPMOST;
  Params.Style = style;
  Params.ExStyle = ex;
  // A modal form is owned by the window active when it is made; any other by the application's
  // hidden window.
  Params.WndParent = Modal() ? ModalOwner() : Application->Handle();
  // poDefault leaves both position and size to the system; poDefaultPosOnly only the position,
  // poDefaultSizeOnly only the size.
  if (position_ == poDefault || position_ == poDefaultPosOnly) Params.X = Params.Y = CW_USEDEFAULT;
  if (position_ == poDefault || position_ == poDefaultSizeOnly) Params.Width = Params.Height = CW_USEDEFAULT;
}

void TCustomForm::CreateWnd() {
  TScrollingWinControl::CreateWnd();
  // The MDI frame's client window can only be made once the frame's own window exists.
  if (formStyle_ == fsMDIForm) CreateMDIClient();
  // Without an icon of its own the window shows the application's.
  if (!icon_->Empty() || (Application && !Application->Icon()->Empty())) UpdateIcon();
}

void TCustomForm::UpdateIcon() {
  if (!HandleAllocated()) return;
  // The icon frees its handle on every change, so the window is told each time.
  TIcon* shown = !icon_->Empty() ? icon_.get() : Application ? Application->Icon() : nullptr;
  // When neither the form nor the application has an image, null is sent, which clears the
  // window's icon.
  auto h = reinterpret_cast<LPARAM>(!shown || shown->Empty() ? nullptr : shown->Handle());
  SendMessage(Handle(), WM_SETICON, ICON_BIG, h);
  SendMessage(Handle(), WM_SETICON, ICON_SMALL, h);
}

void TCustomForm::CreateHandle() {
  TScrollingWinControl::CreateHandle();
  if (formStyle_ != fsMDIChild || !HandleAllocated()) return;
  // Made anew while shown, a maximized or minimized MDI child is so again;
  // hidden, it is when it shows. A normal one has nothing to restore.
  if (windowState_ == wsNormal) mdiRestoreKept_ = TRect{};
  else if (IsWindowVisible(Handle())) ApplyMDIState();
}

void TCustomForm::DestroyWnd() {
  // The window keeps the bounds a restore gives back: its successor gets them.
  if (formStyle_ == fsMDIChild && HandleAllocated() && (IsZoomed(Handle()) || IsIconic(Handle()))) {
    RECT kept{};
    GetRestoredRect(Handle(), &kept);
    mdiRestoreKept_ = kept;
  }
  // The MDI client goes before the frame window it lives in.
  if (clientHandle_ && IsWindow(clientHandle_)) DestroyWindow(clientHandle_);
  clientHandle_ = nullptr;
  TScrollingWinControl::DestroyWnd();
}

void TCustomForm::UpdateStyles() {
  // While loading, styles are left for the window's creation to apply.
  if (!HandleAllocated() || (ComponentState() & csLoading)) return;
  TCreateParams p;
  CreateParams(p);
  HWND h = Handle();
  // Visibility, disabled state and minimized or maximized state are taken from the live window, so
  // a style change never shows, hides or restores it.
  DWORD keep = DWORD(GetWindowLong(h, GWL_STYLE)) & (WS_VISIBLE | WS_DISABLED | WS_MINIMIZE | WS_MAXIMIZE);
  SetWindowLong(h, GWL_STYLE, LONG_PTR(p.Style | keep));
  SetWindowLong(h, GWL_EXSTYLE, LONG_PTR(p.ExStyle));
  // SWP_FRAMECHANGED makes the frame be recomputed for the new styles, and the z-order argument
  // applies or removes topmost.
  SetWindowPos(h, (p.ExStyle & WS_EX_TOPMOST) ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void TCustomForm::SetBorderStyle(TFormBorderStyle v) {
  if (v == borderStyle_) return;
  borderStyle_ = v;
  UpdateStyles();
}

void TCustomForm::SetBorderIcons(TBorderIcons v) {
  if (v == borderIcons_) return;
  borderIcons_ = v;
  UpdateStyles();
}

void TCustomForm::SetFormStyle(TFormStyle v) {
  if (v == formStyle_) return;
  TFormStyle old = formStyle_;
  formStyle_ = v;
  if (!HandleAllocated()) return;
  // Entering or leaving an MDI style changes the window's parent and client window, so the window
  // is made again; other changes are only a restyle.
  if (old == fsMDIChild || v == fsMDIChild || old == fsMDIForm || v == fsMDIForm)
    RecreateWnd();
  else
    UpdateStyles();
}

void TCustomForm::SetPosition(TPosition v) {
  position_ = v;
  // The position is applied once, on the next showing, through ApplyPosition.
  positionPending_ = true;
}

// ---- Position and state ----------------------------------------------------------

namespace {
// Where the last default-placed form went (screen coordinates).
struct TDefaultPlacement {
  bool any = false;
  TPoint last{};
};
// Shared by every form, so each default-placed form cascades from the previous one.
TDefaultPlacement g_defaultPlacement;
}  // namespace

// Each default-placed form one caption and frame down and right of the
// previous, starting over at the work area's corner when it would not fit.
void TCustomForm::PlaceByDefault() {
  TRect work = Screen->WorkAreaRect();
  // For example, a caption of 23 and a frame of 4 give a step of 27: after (100,100) the next form
  // goes to (127,127).
  const int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
  TPoint p{work.Left, work.Top};
  if (g_defaultPlacement.any) p = TPoint{g_defaultPlacement.last.X + step, g_defaultPlacement.last.Y + step};
  // Also covers a previous point outside a work area that has since shrunk or moved.
  if (p.X < work.Left || p.Y < work.Top || p.X + Width() > work.Right || p.Y + Height() > work.Bottom)
    p = TPoint{work.Left, work.Top};
  g_defaultPlacement = {true, p};
  SetBounds(p.X, p.Y, Width(), Height());
}

void TCustomForm::ApplyPosition() {
  if (!positionPending_) return;
  // Cleared first, so a form is centered once and later moves by the user are kept.
  positionPending_ = false;
  TRect area;
  switch (position_) {
    case poScreenCenter:
      // Without a primary monitor the whole screen size from (0,0) is used.
      area = Screen->PrimaryMonitor() ? Screen->PrimaryMonitor()->BoundsRect() : Bounds(0, 0, Screen->Width(), Screen->Height());
      break;
    case poDesktopCenter:
      area = Screen->DesktopRect();
      break;
    case poMainFormCenter:
    case poOwnerFormCenter: {
      // poOwnerFormCenter falls back to the main form when the owner is not a form; a form
      // centered on itself uses the screen.
      TCustomForm* center = position_ == poOwnerFormCenter ? dynamic_cast<TCustomForm*>(Owner()) : nullptr;
      if (!center) center = Application->MainForm();
      if (!center || center == this) {
        area = Bounds(0, 0, Screen->Width(), Screen->Height());
      } else {
        area = center->BoundsRect();
      }
      break;
    }
    case poDefault:
    case poDefaultPosOnly:
      // MDI children are placed by their frame, not cascaded here.
      if (formStyle_ != fsMDIChild) PlaceByDefault();
      return;
    default:
      return;
  }
  // For example, a 1920-pixel-wide area and an 800-pixel form give x = 0 + (1920 - 800) / 2 = 560.
  int x = area.Left + (area.Width() - Width()) / 2;
  int y = area.Top + (area.Height() - Height()) / 2;
  // Keep the caption reachable: never above or left of the work area.
  TRect work = Screen->WorkAreaRect();
  // Clamps against the work area of the monitor the centered rectangle falls on.
  if (TMonitor* m = Screen->MonitorFromRect(Bounds(x, y, Width(), Height()))) work = m->WorkareaRect();
  // Right and bottom are fixed first, so a form larger than the work area ends with its top-left
  // corner inside: a 1200-pixel form on a 1080-pixel work area gets y = -120, then 0.
  if (x + Width() > work.Right) x = work.Right - Width();
  if (y + Height() > work.Bottom) y = work.Bottom - Height();
  x = std::max(x, work.Left);
  y = std::max(y, work.Top);
  SetBounds(x, y, Width(), Height());
}

TWindowState TCustomForm::WindowState() const { return windowState_; }

void TCustomForm::SetWindowState(TWindowState v) {
  if (v == windowState_) return;
  windowState_ = v;
  // A hidden form only records the state; ShowingChanged applies it when the form shows.
  if (HandleAllocated() && Showing()) ApplyWindowState();
}

void TCustomForm::ApplyWindowState() {
  if (formStyle_ == fsMDIChild) {
    ApplyMDIState();
    return;
  }
  static constexpr int kCommands[] = {SW_RESTORE, SW_MINIMIZE, SW_MAXIMIZE};
  // The table is indexed by windowState_, so its order must match the enum's.
  ShowWindow(Handle(), kCommands[windowState_]);
}

void TCustomForm::WMSize(TMessage& Message) {
  // The window's first size tells nothing: the state asked for before it
  // was made is applied once it shows.
  if (ControlState & csCreating) {
    TScrollingWinControl::Dispatch(Message);
    return;
  }
  // The window's state, however it changed (the form, a window command,
  // ShowWindow), is the form's.
  if (Message.WParam == SIZE_MINIMIZED) windowState_ = wsMinimized;
  else if (Message.WParam == SIZE_MAXIMIZED) windowState_ = wsMaximized;
  else if (Message.WParam == SIZE_RESTORED) windowState_ = wsNormal;
  TScrollingWinControl::Dispatch(Message);
  // An MDI frame realigns so its client window follows the new size.
  if (clientHandle_) Realign();
}

// ---- Showing ----------------------------------------------------------------------------

void TCustomForm::Show() {
  SetVisible(true);
  // Brings the form forward even when it was already visible.
  BringToFront();
}

void TCustomForm::Hide() { SetVisible(false); }

void TCustomForm::BringToFront() {
  if (!HandleAllocated() || !Showing()) return;
  // A disabled form, for example under another modal form, is raised but not activated.
  if (windowState_ == wsMinimized) return;
  SetWindowPos(Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  if (IsWindowEnabled(Handle())) SetActiveWindow(Handle());
}

void TCustomForm::DoShow() {
  if (OnShow) OnShow(this);
}

void TCustomForm::DoHide() {
  if (OnHide) OnHide(this);
}

void TCustomForm::ShowingChanged(TMessage& Message) {
  // For a parented form or an MDI child the base class shows the window; the form only adds its
  // events around that.
  if (Parent() || formStyle_ == fsMDIChild) {
    if (Showing()) {
      try {
        DoShow();
      } catch (...) {
        Application->HandleException(this);
      }
    } else {
      try {
        DoHide();
      } catch (...) {
        Application->HandleException(this);
      }
    }
    TScrollingWinControl::Dispatch(Message);
    if (formStyle_ == fsMDIChild && Showing()) {
      if (windowState_ != wsNormal) ApplyWindowState();
      // An icon shown stays where the others are, under the open children.
      if (windowState_ != wsMinimized) SetWindowPos(Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
    return;
  }
  // OnShow and OnHide may free the form or reverse its visibility; both are checked before the
  // window is touched.
  auto alive = AliveToken();
  if (Showing()) {
    try {
      DoShow();
    } catch (...) {
      Application->HandleException(this);
    }
    if (!*alive || !Showing()) return;
    // The position is applied after OnShow, so sizes set there are centered correctly.
    ApplyPosition();
    static constexpr int kCommands[] = {SW_SHOWNORMAL, SW_SHOWMINIMIZED, SW_SHOWMAXIMIZED};
    // The window first appears in the state asked for: normal, minimized or maximized.
    ShowWindow(Handle(), kCommands[windowState_]);
  } else {
    try {
      DoHide();
    } catch (...) {
      Application->HandleException(this);
    }
    if (!*alive || Showing()) return;
    ShowWindow(Handle(), SW_HIDE);
  }
}

HWND TCustomForm::ModalOwner() const {
  HWND active = GetActiveWindow();
  return active ? active : Application->Handle();
}

TModalResult TCustomForm::ShowModal() {
  // Only a hidden, enabled, non-modal, non-MDI-child form can go modal.
  if (Visible() || !Enabled() || Modal() || formStyle_ == fsMDIChild)
    throw EInvalidOperation("Cannot make a visible window modal");
  // Ends any mouse capture, so a drag in another window does not keep the input.
  if (HWND capture = GetCapture()) SendMessage(capture, WM_CANCELMODE, 0, 0);
  ReleaseCapture();
  Application->CancelHint();

  auto alive = AliveToken();
  TApplication* app = Application;
  // While modalLevel_ is raised, Close only sets modalResult_ and leaves closing to the loop
  // below.
  ++modalLevel_;
  HWND previousActive = GetActiveWindow();
  TCursor savedCursor = Screen->Cursor();
  Screen->SetCursor(crDefault);
  // Taken before Show, so the modal form itself is not among the windows disabled.
  std::vector<HWND> disabled = DisableTaskWindows();
  TModalResult result = mrCancel;
  try {
    // The owner follows the window that was active when the form went modal.
    if (HandleAllocated()) SetWindowLongPtr(Handle(), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(ModalOwner()));
    Show();
    modalResult_ = mrNone;
    // Each pass handles one message or idles; the loop ends when the form is freed, the
    // application terminates, or a result is accepted.
    while (*alive) {
      app->HandleMessage();
      if (!*alive) break;
      // Terminate ends the modal loop with mrCancel, so the outer Run loop can then see
      // terminated_.
      if (app->Terminated())
        modalResult_ = mrCancel;
      else if (modalResult_ != mrNone) {
        // Closing may be refused (OnCloseQuery, caNone): the loop goes on.
        TCloseAction action = caNone;
        if (CloseQuery()) {
          action = caHide;
          DoClose(action);
        }
        if (!*alive) break;
        // A refused close clears the result and the loop goes on; with caFree the release is
        // posted and the loop ends with the result still set.
        if (action == caNone) modalResult_ = mrNone;
        if (action == caFree) Release();
      }
      if (modalResult_ != mrNone) break;
    }
    if (*alive) {
      result = modalResult_;
      Hide();
    }
  } catch (...) {
    EnableTaskWindows(disabled);
    Screen->SetCursor(savedCursor);
    if (*alive) --modalLevel_;
    throw;
  }
  EnableTaskWindows(disabled);
  Screen->SetCursor(savedCursor);
  // Gives activation back only to a window that still exists and is visible.
  if (previousActive && IsWindow(previousActive) && IsWindowVisible(previousActive)) SetActiveWindow(previousActive);
  if (*alive) --modalLevel_;
  return result;
}

bool TCustomForm::CloseQuery() {
  // MDI children are asked first; any of them may refuse.
  if (formStyle_ == fsMDIForm)
    for (int i = 0; i < MDIChildCount(); ++i)
      if (!MDIChildren(i)->CloseQuery()) return false;
  bool canClose = true;
  if (TCloseQueryEvent h = OnCloseQuery) h(this, canClose);
  return canClose;
}

void TCustomForm::DoClose(TCloseAction& Action) {
  if (TCloseEvent h = OnClose) h(this, Action);
}

void TCustomForm::Close() {
  if (Modal()) {
    // The modal loop runs CloseQuery and DoClose on its next pass.
    modalResult_ = mrCancel;
    return;
  }
  // Stops a nested Close, for example one called from OnClose, while this one is running.
  if (closing_) return;
  auto alive = AliveToken();
  closing_ = true;
  struct TReset {
    TCustomForm* f;
    std::shared_ptr<const bool> alive;
    // Resets the flag on every return, unless a handler freed the form.
    ~TReset() {
      if (*alive) f->closing_ = false;
    }
  } reset{this, alive};
  if (!CloseQuery() || !*alive) return;
  // By default an MDI child minimizes if it has biMinimize and otherwise stays open; other forms
  // hide.
  TCloseAction action = formStyle_ == fsMDIChild ? ((borderIcons_ & biMinimize) ? caMinimize : caNone) : caHide;
  DoClose(action);
  if (!*alive || action == caNone) return;
  // Closing the main form ends the program whatever action OnClose chose, other than caNone.
  if (Application->MainForm() == this)
    Application->Terminate();
  else if (action == caHide)
    Hide();
  else if (action == caMinimize)
    SetWindowState(wsMinimized);
  else
    Release();
}

void TCustomForm::Release() {
  // Deletion waits for the posted message, so the form outlives the handler that asked for it; the
  // flag stops a second post.
  if (releasePosted_) return;
  releasePosted_ = true;
  PostMessage(Handle(), CM_RELEASE, 0, 0);
}

void TCustomForm::CMRelease(TMessage&) { delete this; }

// ---- Activation and focus ----------------------------------------------------------

void TCustomForm::Activate() {
  if (OnActivate) OnActivate(this);
}

void TCustomForm::Deactivate() {
  if (OnDeactivate) OnDeactivate(this);
}

void TCustomForm::WMActivate(TMessage& Message) {
  auto alive = AliveToken();
  // The base class handles the message first; it may free the form.
  TScrollingWinControl::Dispatch(Message);
  if (!*alive) return;
  bool activating = LOWORD(Message.WParam) != WA_INACTIVE;
  // Repeated activation or deactivation messages fire the events only once.
  if (activating == active_) return;
  active_ = activating;
  try {
    if (activating) {
      Screen->SetActiveCustomForm(this);
      // A form shown without an active control starts at its first tab
      // stop, so typing goes somewhere before any click or Tab.
      if (!activeControl_ && !(ComponentState() & csDesigning))
        if (TWinControl* first = FindNextControl(nullptr, true, true, false)) {
          activeControl_ = first;
          // Registered so Notification clears activeControl_ if the control is freed.
          first->FreeNotification(this);
        }
      if (activeControl_ && activeControl_ != this && activeControl_->CanFocus())
        ::SetFocus(activeControl_->Handle());
      Activate();
    } else {
      Deactivate();
    }
  } catch (...) {
    Application->HandleException(this);
  }
}

void TCustomForm::SetActiveControl(TWinControl* v) {
  if (v == activeControl_) return;
  // The active control must be a control on this form, not the form itself.
  if (v && (v == this || GetParentForm(v) != this)) throw EInvalidOperation("Invalid active control");
  activeControl_ = v;
  if (v) v->FreeNotification(this);
  // While loading or inactive, only the choice is stored; Loaded or the next activation gives the
  // focus.
  if (active_ && v && !(ComponentState() & csLoading) && v->CanFocus()) FocusControl(v);
}

bool TCustomForm::SetFocusedControl(TWinControl* Control) {
  // The form itself taking focus leaves the stored active control as it was.
  if (Control != this) activeControl_ = Control;
  if (Control) Control->FreeNotification(this);
  // Screen's focused control follows only while this form is the active one.
  if (Screen->ActiveCustomForm() == this || active_) Screen->SetActiveControl(Control);
  return true;
}

void TCustomForm::FocusControl(TWinControl* Control) {
  if (Control && Control->CanFocus()) ::SetFocus(Control->Handle());
}

bool TCustomForm::IsShortCut(TWMKey& Message) {
  bool handled = false;
  auto alive = AliveToken();
  if (TShortCutEvent h = OnShortCut) h(Message, handled);
  if (handled || !*alive) return handled;
  // The item's OnClick may free this form: nothing of it is touched afterwards.
  return menu_ && menu_->IsShortCut(Message);
}

// ---- Painting ----------------------------------------------------------------------

void TCustomForm::PaintWindow(HDC DC) {
  // The canvas holds the DC only during Paint, and releases it on an exception too, so it never
  // keeps a DC that is no longer valid.
  canvas_->SetHandle(DC);
  try {
    Paint();
  } catch (...) {
    canvas_->SetHandle(nullptr);
    throw;
  }
  canvas_->SetHandle(nullptr);
  // Child controls without windows are painted after the form, over its own painting.
  PaintControls(DC, nullptr);
}

void TCustomForm::Paint() {
  if (OnPaint) OnPaint(this);
}

// ---- Messages ------------------------------------------------------------------------

void TCustomForm::WMClose(TMessage&) { Close(); }

void TCustomForm::WMSysCommand(TMessage& Message) {
  // The system uses the low four bits of the command, so they are masked off before comparing.
  WPARAM cmd = Message.WParam & 0xFFF0;
  // Alt+Space is the window menu's, not the menu bar's; with a bar, the
  // two take turns under Left and Right.
  if (cmd == SC_KEYMENU && (Message.LParam == ' ' || Message.LParam == '-') &&
      MenuBarWindowMenuKey(this, Message.LParam)) {
    Message.Result = 0;
    return;
  }
  if (cmd == SC_KEYMENU && menu_ && Message.LParam != ' ') {
    std::string ch;
    // Below a space no character is given, for example when the menu is asked for without a
    // letter, and the bar is asked with an empty string.
    if (Message.LParam > ' ') AppendUtf8(ch, char32_t(Message.LParam));
    if (MenuBarKeyMenu(this, ch)) {
      Message.Result = 0;
      return;
    }
  }
  // An MDI child's maximize and restore go through its state, which keeps
  // the frame's title and menu bar in step.
  if (formStyle_ == fsMDIChild && (cmd == SC_MAXIMIZE || (cmd == SC_RESTORE && windowState_ == wsMaximized))) {
    SetWindowState(cmd == SC_MAXIMIZE ? wsMaximized : wsNormal);
    Message.Result = 0;
    return;
  }
  // The main form's minimize goes through Application, so its own state and OnMinimize follow.
  if (cmd == SC_MINIMIZE && Application->MainForm() == this && formStyle_ != fsMDIChild) {
    Application->Minimize();
    Message.Result = 0;
    return;
  }
  auto alive = AliveToken();
  TScrollingWinControl::Dispatch(Message);
  // Restoring a window whose size stays the same brings no WM_SIZE.
  if (*alive && cmd == SC_RESTORE && windowState_ == wsMinimized && HandleAllocated() && !IsIconic(Handle()))
    windowState_ = IsZoomed(Handle()) ? wsMaximized : wsNormal;
}

void TCustomForm::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_SHOWINGCHANGED:
      ShowingChanged(Message);
      return;
    case WM_ACTIVATE:
      WMActivate(Message);
      return;
    case WM_CLOSE:
      WMClose(Message);
      return;
    case WM_SYSCOMMAND:
      WMSysCommand(Message);
      return;
    case WM_SIZE:
      WMSize(Message);
      return;
    case WM_GETMINMAXINFO:
      TScrollingWinControl::Dispatch(Message);
      // The base fills the maximized size first; the MDI child's placement then adjusts it.
      if (formStyle_ == fsMDIChild && Message.LParam) MDIMaximizedPlace(*reinterpret_cast<MINMAXINFO*>(Message.LParam));
      return;
    case CM_RELEASE:
      CMRelease(Message);
      return;
    // The main menu's bar in the non-client area.
    case WM_NCCALCSIZE:
      TScrollingWinControl::Dispatch(Message);
      if (menu_) MenuBarNcCalcSize(this, Message);
      return;
    case WM_NCHITTEST:
      if (menu_ && MenuBarNcHitTest(this, Message)) return;
      break;
    case WM_NCPAINT:
    case WM_NCACTIVATE: {
      auto alive = AliveToken();
      // The bar is painted after the default frame painting, which would otherwise cover it.
      TScrollingWinControl::Dispatch(Message);
      if (*alive && menu_) MenuBarNcPaint(this);
      return;
    }
    case WM_NCLBUTTONDOWN:
      // Only clicks on the menu area go to the bar; other non-client clicks go on to the base
      // class.
      if (menu_ && Message.WParam == WPARAM(HTMENU)) {
        MenuBarMouseDown(this, LParamToPoint(Message.LParam));
        return;
      }
      break;
    case WM_NCLBUTTONDBLCLK:
      if (menu_ && Message.WParam == WPARAM(HTMENU) && MenuBarDoubleClick(this, LParamToPoint(Message.LParam))) return;
      break;
    case WM_INITMENUPOPUP:
      // The MDI children's list is rebuilt each time the window menu opens, so it matches the open
      // children.
      if (formStyle_ == fsMDIForm && windowMenu_ && Message.WParam == reinterpret_cast<WPARAM>(windowMenu_->Handle()))
        RefreshMDIWindowList();
      break;
    case WM_COMMAND:
      // A main-menu command; the item's OnClick may free this form.
      if (Message.LParam == 0 && HIWORD(Message.WParam) == 0 && menu_ &&
          menu_->DispatchCommand(Word(LOWORD(Message.WParam))))
        return;
      break;
    case CM_DIALOGCHAR: {
      auto alive = AliveToken();
      TScrollingWinControl::Dispatch(Message);
      // Alt+character: the controls' accelerators first, then the bar's.
      if (*alive && Message.Result == 0 && menu_ && (Message.LParam & (LPARAM(1) << 29))) {
        std::string ch;
        AppendUtf8(ch, char32_t(Message.WParam));
        if (MenuBarKeyMenu(this, ch)) Message.Result = 1;
      }
      return;
    }
    case CM_VISIBLECHANGED:
      TScrollingWinControl::Dispatch(Message);
      // An MDI child's window is a child of the MDI client, not of a parent
      // control, so the control layer leaves its showing to the form.
      if (formStyle_ == fsMDIChild && !Parent()) UpdateShowing();
      return;
    case CM_FOCUSCHANGED:
      if (Message.LParam) SetFocusedControl(reinterpret_cast<TWinControl*>(Message.LParam));
      // The form records the focused control, then the base class handles the message too.
      break;
    case WM_MOUSEACTIVATE:
      if (formStyle_ == fsMDIChild) {
        TScrollingWinControl::Dispatch(Message);
        // A click on an MDI child raises it above its sibling children.
        SetWindowPos(Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        return;
      }
      break;
    default:
      break;
  }
  TScrollingWinControl::Dispatch(Message);
}
