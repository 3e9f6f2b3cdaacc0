// The controller's construction, properties and window procedure.
#include "skin/windows/Brenvale.h"
#include "skin/windows/spTrayIcon.h"

#include "platform/graphics/Canvas.h"
#include "platform/graphics/Icon.h"
#include "platform/rtl/threads/Clock.h"
#include "platform/rtl/core/Exceptions.h"
#include "platform/ui/forms/Application.h"
#include "platform/ui/menus/Menus.h"
#include "platform/ui/forms/Screen.h"
#include "platform/ui/forms/Timer.h"
#include "platform/user/User.h"
#include "skin/engine/SPUtils.h"
#include "skin/engine/SkinData.h"
#include "skin/windows/SkinHint.h"

namespace {

// Picks the messages after which PreStep closes hints and skin menus: moves and sizes, activation
// and focus changes, cancel mode, and a button press in the client or frame area. Any other
// message returns false, and PreStep then does nothing.
bool IsPreStepMessage(UINT msg) {
  switch (msg) {
    case WM_MOVE:
    case WM_SIZE:
    case WM_ACTIVATE:
    case WM_KILLFOCUS:
    case WM_CANCELMODE:
    case WM_MOUSEACTIVATE:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_PARENTNOTIFY:
      return true;
    default:
      return false;
  }
}

// Builds the default caption font used while no skin applies. The active and inactive fonts differ
// only in the colour passed in. The caller owns the result.
std::unique_ptr<TFont> CaptionFont(TColor color) {
  auto f = std::make_unique<TFont>();
  f->SetName("Arial");
  f->SetStyle(fsBold);
  f->SetHeight(14);
  f->SetColor(color);
  return f;
}

}  // namespace

TspBrenvale::TspBrenvale(TComponent* AOwner) : TComponent(AOwner) {
  // The owner must be a form. For any other owner, or none, EInvalidCast is raised before anything
  // else is made.
  Form = dynamic_cast<TCustomForm*>(AOwner);
  if (!Form) throw EInvalidCast("Invalid class typecast");
  // Shared flag checked by the window-procedure lambda and by NewWndProc. The destructor sets it
  // to false, so callbacks that outlive this controller stop calling into it.
  alive_ = std::make_shared<bool>(true);
  ButtonGlowLayer = new TspLayerManager(this);
  MenuGlowLayer = new TspLayerManager(this);
  vistaOrLater_ = IsWindowsVistaOrLater();
  logoBitMap_ = std::make_unique<TBitmap>();
  defCaptionFont_ = CaptionFont(clBtnText);
  defInActiveCaptionFont_ = CaptionFont(clBtnShadow);
  maskTop_ = std::make_unique<TBitmap>();
  maskBottom_ = std::make_unique<TBitmap>();
  maskLeft_ = std::make_unique<TBitmap>();
  maskRight_ = std::make_unique<TBitmap>();
  borderTop_ = std::make_unique<TBitmap>();
  borderLeft_ = std::make_unique<TBitmap>();
  borderRight_ = std::make_unique<TBitmap>();
  borderBottom_ = std::make_unique<TBitmap>();
  // Each timer starts disabled and calls its own tick method through a member pointer. The
  // intervals are in milliseconds: 25 for morph and animation, 50 for hover.
  auto makeTimer = [this](Cardinal interval, void (TspBrenvale::*tick)(TObject*)) {
    auto* t = new TTimer(this);
    t->SetEnabled(false);
    t->SetInterval(interval);
    t->SetOnTimer([this, tick](TObject* sender) { (this->*tick)(sender); });
    return t;
  };
  MorphTimer = makeTimer(25, &TspBrenvale::MorphTimerTick);
  HoverTimer = makeTimer(50, &TspBrenvale::HoverTimerTick);
  AnimateTimer = makeTimer(25, &TspBrenvale::AnimateTimerTick);

  // The form's own border icons are cleared; what the frame shows comes from this controller's
  // borderIcons_ instead.
  Form->SetBorderIcons(0);
  Form->OnShortCut = [this](TWMKey& Msg, bool& Handled) { FormShortCut(Msg, Handled); };
  Form->SetAutoSize(false);
  Form->SetAutoScroll(false);
  SystemPopupMenu = new TPopupMenu(this);
  UseDefaultSysMenu = true;
  CreateMenus();

  // OldWindowProc must be saved before HookProc runs, because the hook captures it by value as the
  // fallback once the controller is gone. Swapping these two steps would leave the fallback empty.
  OldWindowProc = Form->WindowProc;
  Form->WindowProc = HookProc();
  // The destructor only restores OldWindowProc when this flag is set.
  hooked_ = true;
  // The window is made now, also for a form that has none yet: sizes the
  // form is given from here on (its client size above all) then go through
  // the frame this controller reserves, instead of the frame being cut out
  // of a client sized before the window existed.
  // An MDI child waits for its window until an MDI form can take it.
  const bool childWithoutFrame = Form->FormStyle() == fsMDIChild &&
                                 !(Application && Application->MainForm() && Application->MainForm()->ClientHandle());
  // An existing window is recreated so that its frame is worked out again through the hooked
  // WM_NCCALCSIZE.
  if (Form->HandleAllocated())
    Form->RecreateWnd();
  else if (!childWithoutFrame)
    Form->HandleNeeded();
}

TspBrenvale::~TspBrenvale() {
  // Set first so that Notification ignores the removals that happen while this controller is torn
  // down.
  destroying_ = true;
  *alive_ = false;
  RemoveMessageHook();
  // The icon outlives us: it must not keep our menu or our restore.
  if (trayIcon_) {
    // The tray icon's menu and double click are cleared only when they are still the ones
    // SetTrayIcon installed. Anything the user assigned is left alone.
    if (trayIcon_->PopupMenu == TrayPopupMenu) trayIcon_->PopupMenu = nullptr;
    if (trayDblClickOurs_) trayIcon_->OnDblClick = nullptr;
    trayIcon_->RemoveFreeNotification(this);
  }
  // Timers are stopped before the object lists are emptied.
  if (MorphTimer) MorphTimer->SetEnabled(false);
  if (HoverTimer) HoverTimer->SetEnabled(false);
  if (AnimateTimer) AnimateTimer->SetEnabled(false);
  ObjectList.clear();
  retired_.clear();
  UnhookMDIClient();
  // -1 means no object is hovered or pressed.
  HoveredIndex = LastHoveredIndex = PressedIndex = -1;
  // A form being destroyed frees its components last, when only its
  // component part is left: it is not touched then.
  if (Form && !(Form->ComponentState() & csDestroying) && hooked_ &&
      Form->WindowProc == TWndMethod(this, &TspBrenvale::NewWndProc))
    Form->WindowProc = OldWindowProc;
  // The window owns its region; it frees it with the window or the next one.
  WindowRegion = nullptr;
}

// ---- Properties -----------------------------------------------------------------

void TspBrenvale::SetMaxMenuItemsInWindow(int v) {
  // A negative count is ignored without error. A valid one is also passed on to SkinMenu when one
  // exists.
  if (v < 0) return;
  maxMenuItemsInWindow_ = v;
  if (SkinMenu) SkinMenu->MaxMenuItemsInWindow = v;
}

// logoBitMap_ stays the bitmap made in the constructor; only the argument's content is assigned to
// it.
void TspBrenvale::SetLogoBitMap(const TBitmap* v) { logoBitMap_->Assign(v); }

void TspBrenvale::SetShowIcon(bool v) {
  showIcon_ = v;
  // No repaint while loading; the frame is painted once the window shows.
  if (!(ComponentState() & csLoading)) PaintNCNow();
}

void TspBrenvale::SetDefCaptionFont(const TFont* v) {
  defCaptionFont_->Assign(v);
  // The default fonts are drawn only while no skin applies, so a repaint is needed only then.
  if (!(ComponentState() & csLoading) && !SkinApplied) PaintNCNow();
}

void TspBrenvale::SetDefInActiveCaptionFont(const TFont* v) {
  defInActiveCaptionFont_->Assign(v);
  if (!(ComponentState() & csLoading) && !SkinApplied) PaintNCNow();
}

// Keeps a two-way free notification with the icon and hides it unless AlwaysShowInTray is set. A
// popup menu or double-click handler is installed only where the icon has none. trayDblClickOurs_
// records whether the handler is ours, so the destructor removes only its own handler.
void TspBrenvale::SetTrayIcon(TspTrayIcon* v) {
  if (trayIcon_ == v) return;
  if (trayIcon_) trayIcon_->RemoveFreeNotification(this);
  trayIcon_ = v;
  if (!v) return;
  v->FreeNotification(this);
  if (!AlwaysShowInTray) v->SetIconVisible(false);
  if (!v->PopupMenu) v->PopupMenu = TrayPopupMenu;
  trayDblClickOurs_ = !v->OnDblClick;
  if (trayDblClickOurs_) v->OnDblClick = [this](TObject*) { RestoreFromTray(); };
}

// Stored only: the frame changes at the next WM_NCCALCSIZE or show.
void TspBrenvale::SetSupportNCArea(bool v) { supportNCArea_ = v; }

void TspBrenvale::SetStatusBar(TspSkinStatusBar* v) {
  if (statusBar_ == v) return;
  statusBar_ = v;
  // A status bar is a component of single inheritance: it is told apart by
  // address in Notification, and asks for the removal notice here.
  if (v) reinterpret_cast<TComponent*>(v)->FreeNotification(this);
}

// The value applies at once only at run time (no component state bits set) and with a window.
// Otherwise it is only stored, and the fade-in reads it when the form shows.
void TspBrenvale::SetAlphaBlendValue(Byte v) {
  if (alphaBlendValue_ == v) return;
  alphaBlendValue_ = v;
  if (alphaBlend_ && ComponentState() == 0 && Form->HandleAllocated()) SetWindowAlphaBlend(Form->Handle(), v);
}

// Switching on adds WS_EX_LAYERED and applies the stored alpha. Switching off only removes the
// style; alphaBlendValue_ is kept for the next time.
void TspBrenvale::SetAlphaBlend(bool v) {
  if (alphaBlend_ == v) return;
  alphaBlend_ = v;
  if (ComponentState() != 0 || !Form->HandleAllocated()) return;
  HWND h = Form->Handle();
  // GetWindowLong returns a LONG; widening it lets the WS_EX_LAYERED mask below be applied at
  // LONG_PTR width.
  const LONG_PTR ex = GetWindowLong(h, GWL_EXSTYLE);
  if (v) {
    SetWindowLong(h, GWL_EXSTYLE, ex | WS_EX_LAYERED);
    SetWindowAlphaBlend(h, alphaBlendValue_);
  } else {
    SetWindowLong(h, GWL_EXSTYLE, ex & ~LONG_PTR(WS_EX_LAYERED));
  }
}

// The menu bar items are rebuilt only while a skin applies. A removed menu is rebuilt with false
// in Notification instead.
void TspBrenvale::SetMainMenu(TMainMenu* v) {
  if (mainMenu_ == v) return;
  mainMenu_ = v;
  if (v) v->FreeNotification(this);
  if (SkinApplied) RebuildMainMenuItems(true);
}

void TspBrenvale::Loaded() {
  TComponent::Loaded();
  // The window, and with a skin the frame objects, exist from construction
  // on, so border icons set during loading must still reach them.
  SetBorderIcons(borderIcons_);
}

// While loading, the value is only stored and Loaded applies it. Without non-client support or a
// skin, the icons are updated only when HideCaptionButtons is set, and nothing is repainted.
void TspBrenvale::SetBorderIcons(TspBorderIcons v) {
  borderIcons_ = v;
  if (ComponentState() & csLoading) return;
  if (supportNCArea_ || SkinApplied) {
    UpdateBorderIcons();
    PaintNCNow();
  } else if (HideCaptionButtons) {
    UpdateBorderIcons();
  }
}

// ---- Events fired by the objects ------------------------------------------------------

void TspBrenvale::FireMouseDown(const std::string& IDName, int X, int Y, const TRect& R, TMouseButton Button) {
  // Each Fire method forwards to its handler only when one is assigned. An event with no handler
  // is dropped.
  if (OnMouseDownEvent) OnMouseDownEvent(IDName, X, Y, R, Button);
}
void TspBrenvale::FireMouseUp(const std::string& IDName, int X, int Y, const TRect& R, TMouseButton Button) {
  if (OnMouseUpEvent) OnMouseUpEvent(IDName, X, Y, R, Button);
}
void TspBrenvale::FireMouseMove(const std::string& IDName, int X, int Y, const TRect& R) {
  if (OnMouseMoveEvent) OnMouseMoveEvent(IDName, X, Y, R);
}
void TspBrenvale::FireMouseEnter(const std::string& IDName) {
  if (OnMouseEnterEvent) OnMouseEnterEvent(IDName);
}
void TspBrenvale::FireMouseLeave(const std::string& IDName) {
  if (OnMouseLeaveEvent) OnMouseLeaveEvent(IDName);
}
void TspBrenvale::FirePaint(const std::string& IDName, TCanvas* Canvas, const TRect& R) {
  if (OnPaintEvent) OnPaintEvent(IDName, Canvas, R);
}
void TspBrenvale::FireSwitchChangeState(const std::string& IDName, TSwitchState State) {
  if (OnSwitchChangeStateEvent) OnSwitchChangeStateEvent(IDName, State);
}
void TspBrenvale::FireTrackBarChangeValue(const std::string& IDName, int Value) {
  if (OnTrackBarChangeValueEvent) OnTrackBarChangeValueEvent(IDName, Value);
}
void TspBrenvale::FireFrameRegulatorChangeValue(const std::string& IDName, int Value) {
  if (OnFrameRegulatorChangeValueEvent) OnFrameRegulatorChangeValueEvent(IDName, Value);
}

// ---- Notification ----------------------------------------------------------------------

void TspBrenvale::Notification(TComponent* AComponent, TOperation Operation) {
  // The base class is told first. Removal notices that arrive during this controller's own
  // destruction are ignored.
  TComponent::Notification(AComponent, Operation);
  if (Operation != opRemove || destroying_) return;
  // Every reference to the removed component goes, not only the first: the
  // same skin data is often both SkinData and MenusSkinData.
  if (AComponent == skinData_) {
    // What a skin load's start does, then the default look: no object may
    // keep pointing into the freed skin.
    StopTimers();
    // The frame objects point into the skin data, so they are freed before the pointer is cleared.
    // ApplySkin then runs with no skin data and gives the default look, unless the form itself is
    // going away.
    FreeObjects();
    skinData_ = nullptr;
    SkinChanging = false;
    SkinApplied = false;
    if (!(Form->ComponentState() & csDestroying)) ApplySkin();
  }
  // The checks are independent ifs, so one component filling several roles clears every one of
  // them.
  if (AComponent == MenusSkinData) MenusSkinData = nullptr;
  if (AComponent == mainMenu_) {
    mainMenu_ = nullptr;
    if (!(Form->ComponentState() & csDestroying)) RebuildMainMenuItems(false);
  }
  if (AComponent == SystemMenu) SystemMenu = nullptr;
  if (AComponent == static_cast<TComponent*>(skinHint_)) skinHint_ = nullptr;
  // The bars, tray icon and status bar are components of single
  // inheritance, so the same object has the same address.
  const void* removed = AComponent;
  // Compared as untyped addresses, which is valid because these types have single inheritance.
  if (removed == static_cast<const void*>(MainMenuBar)) MainMenuBar = nullptr;
  if (removed == static_cast<const void*>(MDITabsBar)) MDITabsBar = nullptr;
  if (removed == static_cast<const void*>(trayIcon_)) trayIcon_ = nullptr;
  if (removed == static_cast<const void*>(statusBar_)) statusBar_ = nullptr;
  // Controls placed on skin areas or hidden while rolled up.
  for (std::size_t i = AreaControls.size(); i-- > 0;)
    if (AreaControls[i].Control == AComponent) AreaControls.erase(AreaControls.begin() + std::ptrdiff_t(i));
  // Walking from the end lets erase remove every match without skipping the entry that slides into
  // the erased slot. For an empty list, i-- > 0 stops at once.
  for (std::size_t i = HiddenControls.size(); i-- > 0;)
    if (HiddenControls[i] == AComponent) HiddenControls.erase(HiddenControls.begin() + std::ptrdiff_t(i));
}

// ---- Helpers ------------------------------------------------------------------------------

bool TspBrenvale::Framed() const { return Form->BorderStyle() != bsNone; }
bool TspBrenvale::IsMDIChild() const { return Form->FormStyle() == fsMDIChild; }
bool TspBrenvale::IsMDIForm() const { return Form->FormStyle() == fsMDIForm; }
// By the window once there is one: it is maximized before its WM_SIZE tells
// the frame, and its frame is worked out on the way.
bool TspBrenvale::ZoomedChild() const {
  if (!IsMDIChild()) return false;
  // Before a window exists, the stored WindowState stands in for IsZoomed.
  return Form->HandleAllocated() ? IsZoomed(Form->Handle()) != FALSE : WindowState == spwsMaximized;
}

// WM_NCPAINT with wParam 1 asks for the whole frame. It is sent, so the frame is painted before
// this returns.
void TspBrenvale::PaintNCNow() {
  if (Form->HandleAllocated()) SendMessage(Form->Handle(), WM_NCPAINT, 1, 0);
}

// The last window and mode are cached, so SetCustomFrame runs only for a new window (after
// RecreateWnd) or a change of mode. The custom frame is used only for a skinnable form with no
// parent.
void TspBrenvale::UpdateCustomFrame() {
  if (!Form->HandleAllocated()) return;
  HWND h = Form->Handle();
  const bool custom = Skinnable && Form->Parent() == nullptr;
  if (customFrameWindow_ == h && customFrame_ == custom) return;
  customFrameWindow_ = h;
  customFrame_ = custom;
  SetCustomFrame(h, custom ? TRUE : FALSE);
}

// ---- The window procedure --------------------------------------------------------------

TWndMethod TspBrenvale::HookProc() {
  // The lambda holds its own copy of the alive flag and the old procedure. Once the controller is
  // destroyed, messages go straight to the saved procedure; if that is empty, they are dropped.
  return TWndMethod::Bound(this, &TspBrenvale::NewWndProc,
                           [this, alive = alive_, old = OldWindowProc](TMessage& Message) {
                             if (*alive)
                               NewWndProc(Message);
                             else if (old)
                               old(Message);
                           });
}

// A message passes four stages: PreStep, HandleMessage, the old procedure unless already handled
// or passed, then MouseStage. The alive copy is checked after each stage, because any of them can
// destroy this controller.
void TspBrenvale::NewWndProc(TMessage& Message) {
  // A handler may free the form and this controller with it (a caption
  // button closing a form that frees itself): nothing of ours runs after.
  const std::shared_ptr<bool> alive = alive_;
  PreStep(Message);
  if (!*alive) return;
  // Set by handlers that call the old procedure before doing their own work, so that the old
  // procedure does not run twice.
  bool passedFirst = false;
  const bool handled = HandleMessage(Message, passedFirst);
  if (!*alive) return;
  if (!handled && !passedFirst) OldWindowProc(Message);
  if (!*alive) return;
  MouseStage(Message);
}

void TspBrenvale::PreStep(TMessage& Message) {
  if (!IsPreStepMessage(Message.Msg)) return;
  if (ShowObjectHint && skinHint_) HideObjectHint();
  // Skin menus are closed unless the main menu bar is in use with no skin menu open; that case is
  // handled just below.
  if (!InMainMenu || SkinMenuOpen) {
    if (SkinMenuVisible()) {
      CloseSkinMenus();
    } else if (SkinMenuOpen) {
      SkinMenuClosed();
    } else if (IsMDIForm() && Form->Visible()) {
      // The active child's frame menus close with the parent's.
      if (TCustomForm* child = Form->ActiveMDIChild())
        if (TspBrenvale* k = FindController(child); k && k != this) k->PreStep(Message);
    }
  }
  // Menu mode is left once no skin menu is visible, so a press elsewhere ends menu tracking.
  if (InMainMenu && !SkinMenuVisible()) ExitMainMenu();
  // An MDI form's skinned edits close what they have open (their own menus).
  if (IsMDIForm() && Form->Visible() && Form->ComponentState() == 0 && SkinControlLinks().IsSkinEdit) {
    // Perform can destroy the form, so the loop stops as soon as the alive flag drops.
    auto alive = alive_;
    for (int i = 0; i < Form->ComponentCount() && *alive; ++i) {
      auto* c = dynamic_cast<TControl*>(Form->Components(i));
      if (c && c->Visible() && c->Enabled() && SkinControlLinks().IsSkinEdit(c)) c->Perform(CM_CANCELMODE, 0, 0);
    }
  }
}

// Returns true when the message is finished here and the old procedure must not see it. Returns
// false when it should still run, unless PassedFirst shows it already has.
bool TspBrenvale::HandleMessage(TMessage& M, bool& PassedFirst) {
  auto passFirst = [&] {
    OldWindowProc(M);
    PassedFirst = true;
  };
  switch (M.Msg) {
    // Timers stop before the window goes. The message still reaches the old procedure.
    case WM_DESTROY:
      StopTimers();
      if (IsMDIChild()) MDIChildDestroyed();
      return false;

    // The form's own sizing runs first, so that WMSize reads the form's new width and height.
    case WM_SIZE:
      passFirst();
      WMSize(M);
      return false;

    case WM_ACTIVATE:
      if (!Skinnable) return false;
      passFirst();
      WMActivate(M);
      return false;

    case WM_SETTEXT:
      if (!Skinnable) return false;
      passFirst();
      WMSetText(M);
      if (IsMDIChild()) {
        UpdateChildWindowMenuItem();
        if (TspBrenvale* main = MainController(); main && main->MDITabsBar && SkinBarLinks().RepaintTabs)
          SkinBarLinks().RepaintTabs(main->MDITabsBar);
      }
      return false;

    // An MDI form's background is not painted here, but the message is claimed as erased (Result
    // 1) for every form, so the default erase never runs.
    case WM_ERASEBKGND:
      if (!IsMDIForm()) PaintClientBackground(reinterpret_cast<HDC>(M.WParam));
      M.Result = 1;
      return true;

    case WM_SHOWWINDOW:
      WMShowWindow(M);
      return false;

    case CM_SHOWINGCHANGED:
      // The platform shows an MDI child as a child window, without
      // WM_SHOWWINDOW: the controller hears of it here instead.
      if (IsMDIChild() && Form->HandleAllocated()) {
        passFirst();
        TMessage show{};
        show.Msg = WM_SHOWWINDOW;
        show.WParam = Form->Showing() ? 1 : 0;
        WMShowWindow(show);
      }
      return false;

    // Outside the sizing edges, the hit-test code in the low word of lParam is replaced with
    // HTCLIENT, so the form's cursor shows over the caption and buttons. For example, HTCAPTION
    // becomes HTCLIENT, while HTLEFT through HTBOTTOMRIGHT keep their sizing cursors.
    case WM_SETCURSOR:
      if (supportNCArea_ && UseFormCursorInNCArea && Skinnable) {
        const Word code = M.LParamLo();
        if (code != HTCLIENT && !(code >= HTLEFT && code <= HTBOTTOMRIGHT)) {
          const std::uintptr_t lp = std::uintptr_t(M.LParam);
          // The high word, which holds the mouse message, is kept.
          M.LParam = LPARAM((lp & ~std::uintptr_t(0xFFFF)) | std::uintptr_t(HTCLIENT));
        }
      }
      return false;

    // An MDI child that is clicked while inactive draws its caption as active straight away.
    case WM_MOUSEACTIVATE:
      if (Skinnable && IsMDIChild() && !NCActive) {
        NCActive = true;
        UpdateCaptionActivation(!ZoomedChild());
      }
      return false;

    // The old procedure runs first, so the controller's frame limits replace whatever track sizes
    // the form set.
    case WM_GETMINMAXINFO:
      if (Skinnable && M.LParam) {
        passFirst();
        auto* info = reinterpret_cast<MINMAXINFO*>(M.LParam);
        info->ptMinTrackSize = POINT{MinFrameWidth(), MinFrameHeight()};
        info->ptMaxTrackSize = POINT{MaxFrameWidth(), MaxFrameHeight()};
      }
      return false;

    // After a resolution change, a form larger than the new maximum frame is laid out again.
    case WM_DISPLAYCHANGE:
      if (supportNCArea_ && Framed() && (Form->Width() > MaxFrameWidth() || Form->Height() > MaxFrameHeight()))
        RelayoutJiggle();
      return false;

    // When wParam is nonzero, lParam points to NCCALCSIZE_PARAMS, and rgrc[0] is the proposed
    // window rectangle that becomes the client rectangle. Otherwise it is a plain RECT. The
    // message is always claimed here, so for a zoomed child or an unframed form the rectangle is
    // left unchanged and the client covers the whole window.
    case WM_NCCALCSIZE:
      if (!Skinnable) return false;
      UpdateCustomFrame();
      if (supportNCArea_ && Framed() && !ZoomedChild() && M.LParam) {
        RECT* r = M.WParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(M.LParam)->rgrc[0]
                           : reinterpret_cast<RECT*>(M.LParam);
        CalcClientRect(*r);
      }
      M.Result = 0;
      return true;

    case WM_NCHITTEST:
      if (supportNCArea_ && Skinnable) {
        // The screen point is turned into window coordinates for the frame's own hit test.
        const TPoint p = ToWindowPoint(M.Pos());
        M.Result = UseSkinFrame() ? SkinHitTest(p) : DefaultHitTest(p);
        // Entering an object while the hover timer is idle starts hover tracking.
        if (!HoverTimer->Enabled() && M.Result == HTOBJECT) {
          HoverTest(p.X, p.Y, true);
          StartHoverTimer();
        }
        return true;
      }
      // Without non-client support, the frame objects lie in the client area: hit testing uses
      // client coordinates, and HoverStarted makes the first hover test happen only once.
      if (!supportNCArea_ && SkinApplied) {
        const TPoint p = Form->ScreenToClient(M.Pos());
        M.Result = ClientHitTest(p);
        if (!HoverStarted) {
          HoverStarted = true;
          HoverTest(p.X, p.Y, true);
          StartHoverTimer();
        }
        return true;
      }
      return false;

    // Claimed even when nothing is painted, so the platform never draws its own frame over a
    // skinnable form.
    case WM_NCPAINT:
      if (!Skinnable) return false;
      if (Framed() && !ZoomedChild() && supportNCArea_) {
        if (UseSkinFrame())
          PaintNCSkin(nullptr, false);
        else
          PaintNCDefault(nullptr, false);
      }
      M.Result = 0;
      return true;

    case WM_NCACTIVATE:
      if (!Skinnable) return false;
      WMNCActivate(M);
      return true;

    // A rolled-up form's frame is repainted here instead of by default processing.
    case WM_SYNCPAINT:
      if (Skinnable && RollUpState && supportNCArea_) {
        PaintNCNow();
        M.Result = 0;
        return true;
      }
      return false;

    case WM_NCLBUTTONDBLCLK:
      // A double click on a caption the skin draws is the frame's own
      // (MouseStage): the window layer would restore an icon a second time.
      if (supportNCArea_ && Skinnable && M.WParam == WPARAM(HTCAPTION)) {
        M.Result = 0;
        return true;
      }
      return false;

    // The low four bits of the command are used by the system and are masked off before comparing.
    case WM_SYSCOMMAND: {
      const WPARAM cmd = M.WParam & 0xFFF0;
      if (cmd == SC_RESTORE) {
        // A zoomed child hears of its restore as the frame follows the window.
        if (OnRestore && !ZoomedChild()) OnRestore(this);
        return false;
      }
      // The keyboard menu command goes to the skin's own menus; Result 0 keeps the default menu
      // loop from starting.
      if (cmd == SC_KEYMENU) {
        KeyMenuCommand(M.LParam);
        M.Result = 0;
        return true;
      }
      return false;
    }

    // Timer 1 is the one PrepareFadeIn starts on the window.
    case WM_TIMER:
      if (M.WParam == 1) FadeInTimer();
      return false;

    // Frame sizes change live only while the window is dragged with full contents.
    case WM_SIZING:
      if (InSizeMove && FullDrag) {
        passFirst();
        WMSizing(M);
      }
      return false;

    case WM_MOVING:
      if (Skinnable && M.LParam) {
        auto* r = reinterpret_cast<RECT*>(M.LParam);
        // A maximized top-level form cannot be dragged: the proposed rectangle is reset to the
        // current bounds.
        if (WindowState == spwsMaximized && !IsMDIChild()) {
          *r = RECT{Form->Left(), Form->Top(), Form->Left() + Form->Width(), Form->Top() + Form->Height()};
        } else if (Magnetic) {
          // The width and height are taken before snapping, so the snap moves the form without
          // resizing it.
          const int w = r->Right - r->Left, h = r->Bottom - r->Top;
          int left = r->Left, top = r->Top;
          MagneticSnap(left, top, h, w);
          *r = RECT{left, top, left + w, top + h};
        }
      }
      return false;

    case WM_ENTERSIZEMOVE:
      SetMagneticAnchor();
      if (supportNCArea_ && Skinnable) {
        ResetObjectStates();
        HoverTimer->SetEnabled(false);
        HoveredIndex = PressedIndex = -1;
        InSizeMove = true;
        BOOL full = TRUE;
        // full stays TRUE if the query fails.
        SystemParametersInfo(SPI_GETDRAGFULLWINDOWS, 0, &full, 0);
        FullDrag = full != FALSE;
      }
      return false;

    case WM_EXITSIZEMOVE:
      if (supportNCArea_ && Skinnable) {
        HoverTimer->SetEnabled(false);
        HoveredIndex = LastHoveredIndex = PressedIndex = -1;
        if (skinData_ && !skinData_->Empty) PaintNCNow();
      }
      return false;

    // These messages go to SkinMessage and then on to the old procedure.
    case SKINMSG_BEFORELOAD:
    case SKINMSG_LOADED:
    case SKINMSG_AFTERLOAD:
    case SPMSG_MENUCLOSED:
    case SPMSG_MDICHILDREFIT:
    case SPMSG_MDICHILDMAXIMIZED:
    case SPMSG_MDICHILDRESTORED:
    case SKINMSG_RESSTRCHANGED:
    case SKINMSG_SKINNABLECHANGED:
      SkinMessage(M);
      return false;

    case SPMSG_NCQUERY:
      // Replies with one value when the form is skinnable or runs before Vista, and another
      // otherwise. The message is always claimed.
      M.Result = (Skinnable || !vistaOrLater_) ? 0x3235 : 0x3234;
      return true;

    case SPMSG_NCPAINTTO:
    case SPMSG_NCPAINTTO2:
      // SPMSG_NCPAINTTO2 is accepted only with kNcPaintToKey in lParam; any other lParam lets the
      // old procedure have it. wParam is the device context to paint into.
      if (!Skinnable || (M.Msg == SPMSG_NCPAINTTO2 && M.LParam != kNcPaintToKey)) return false;
      if (M.WParam && supportNCArea_ && Framed() && !ZoomedChild()) {
        HDC dc = reinterpret_cast<HDC>(M.WParam);
        if (UseSkinFrame())
          PaintNCSkin(dc, true);
        else if (!SkinChanging)
          PaintNCDefault(dc, true);
      }
      // Each message gets its own fixed reply, even when nothing was painted.
      M.Result = M.Msg == SPMSG_NCPAINTTO ? 0x3233 : kNcPaintToKey;
      return true;

    default:
      return false;
  }
}

void TspBrenvale::WMSize(TMessage& M) {
  // The follow steps can destroy this controller, so the alive flag is copied first and checked
  // after each step.
  FollowDesktopState(M.WParam);
  const std::shared_ptr<bool> alive = alive_;
  FollowMDIIconState(M.WParam);
  if (!*alive) return;
  FollowMDIZoomState(M.WParam);
  if (!*alive) return;
  const bool logo = supportNCArea_ && !logoBitMap_->Empty() && !IsMDIForm();
  // During a full-contents drag, WMSizing has already relaid the frame, so only the logo area is
  // refreshed.
  if (InSizeMove && FullDrag) {
    if (logo) Form->Invalidate();
    return;
  }
  ClearMagneticStick();
  FrameWidth = Form->Width();
  FrameHeight = Form->Height();
  if (SkinApplied) {
    if (supportNCArea_) {
      // A skinned frame is relaid only once it reaches the minimum size. Without non-client
      // support, the client is relaid only for a stretching skin, or when the client matches the
      // skin picture exactly.
      if (FrameWidth >= MinFrameWidth() && FrameHeight >= MinFrameHeight()) ClientRectChanged(true);
    } else if (!RollUpState) {
      const bool stretches = SkinStretches();
      if (stretches || (Form->ClientWidth() == skinData_->Picture.Width() &&
                        Form->ClientHeight() == skinData_->Picture.Height()))
        ClientRectChanged(stretches);
    }
  } else if (supportNCArea_) {
    // Without a skin, the default frame and window region follow the new size.
    PaintNCNow();
    UpdateRegion(false);
  }
  // A translucent frame is repainted whole after a resize.
  if (alphaBlend_ && alphaBlendValue_ < 255 && supportNCArea_) {
    PaintNCNow();
    Form->Invalidate();
  }
  if (logo) Form->Invalidate();
}

// The desktop maximised or restored the form itself (a window manager's
// shortcut, a task bar): the frame takes the same state, so its buttons
// offer the way back.
void TspBrenvale::FollowDesktopState(WPARAM sizeType) {
  // Only a frame the skin draws keeps its own state; otherwise the
  // platform's maximise is the form's.
  if (!Skinnable || !supportNCArea_ || IsMDIChild() || !Form->HandleAllocated()) return;
  const HWND h = Form->Handle();
  // The platform maximized the form: the restored rectangle is kept as SavedBounds, and the status
  // bar's size grip is hidden.
  if (sizeType == SIZE_MAXIMIZED && WindowState == spwsNormal && IsZoomed(h)) {
    RECT normal{};
    GetRestoredRect(h, &normal);
    SavedBounds = TRect{normal.Left, normal.Top, normal.Right, normal.Bottom};
    WindowState = spwsMaximized;
    if (statusBar_ && SkinControlLinks().SetSizeGripShown) SkinControlLinks().SetSizeGripShown(statusBar_, false);
    PaintNCNow();
  } else if (sizeType == SIZE_RESTORED && WindowState == spwsMaximized && !IsZoomed(h) && !IsDesktopMaximized(h)) {
    WindowState = spwsNormal;
    SavedBounds = TRect{};
    if (statusBar_ && SkinControlLinks().SetSizeGripShown) SkinControlLinks().SetSizeGripShown(statusBar_, true);
    PaintNCNow();
  }
}

// FrameWidth and FrameHeight come from the proposed drag rectangle, not the form. The frame is
// relaid only when the old size was at least the minimum and the size changes; for example,
// dragging from 400x300 to 410x300 relays it.
void TspBrenvale::WMSizing(TMessage& M) {
  ClearMagneticStick();
  if (!M.LParam) return;
  const RECT* r = reinterpret_cast<const RECT*>(M.LParam);
  const int oldW = Form->Width(), oldH = Form->Height();
  FrameWidth = r->Right - r->Left;
  FrameHeight = r->Bottom - r->Top;
  if (!skinData_ || (skinData_->Empty && Skinnable && supportNCArea_)) {
    UpdateRegion(false);
  } else if (supportNCArea_ && Skinnable) {
    if (oldW >= MinFrameWidth() && oldH >= MinFrameHeight() && (oldW != FrameWidth || oldH != FrameHeight))
      ClientRectChanged(true);
  }
}

// A zoomed MDI child keeps its caption inactive and skips the frame hover reset.
void TspBrenvale::WMActivate(TMessage& M) {
  ClientDragActive = false;
  if (IsMDIChild()) MDIChildActivated(LOWORD(M.WParam) != WA_INACTIVE);
  if (supportNCArea_) PaintNCNow();
  if (ZoomedChild()) {
    UpdateCaptionActivation(false);
    return;
  }
  if (supportNCArea_) {
    HoverTest(-1, -1, false);
    ResetObjectStates();
    PaintNCNow();
  }
  UpdateCaptionActivation(true);
}

// Without non-client support, only caption objects that show the default caption take the new
// text.
void TspBrenvale::WMSetText(TMessage&) {
  if (!Framed() || ZoomedChild()) return;
  if (SkinApplied && !supportNCArea_) {
    const std::string text = Form->Caption();
    for (auto& o : ObjectList)
      if (o->Kind() == TspObjectKind::Caption && o->DefaultCaption()) o->SetCaptionText(text);
    Form->Invalidate();
  } else {
    PaintNCNow();
  }
}

void TspBrenvale::WMNCActivate(TMessage& M) {
  if (SkinMenuVisible()) CloseSkinMenus();
  ButtonGlowLayer->Hide();
  MenuGlowLayer->Hide();
  // Losing activation clears hover, so no frame object stays lit.
  NCActive = M.WParam != 0;
  if (!NCActive) HoverTest(-1, -1, false);
  if (IsMDIChild()) {
    // An MDI child's activation goes through the old procedure. Other forms answer 1 themselves,
    // which lets the activation change go ahead.
    OldWindowProc(M);
  } else {
    M.Result = 1;
  }
  if (ZoomedChild() || !Framed()) {
    UpdateCaptionActivation(false);
  } else {
    PaintNCNow();
    UpdateCaptionActivation(true);
  }
  if (ZoomedChild()) {
    // A zoomed child has no frame of its own, so the main form's frame is repainted instead.
    TCustomForm* main = Application ? static_cast<TCustomForm*>(Application->MainForm()) : nullptr;
    if (main && main != Form && main->HandleAllocated()) SendMessage(main->Handle(), WM_NCPAINT, 1, 0);
  }
  if (IsMDIChild()) CheckChildWindowMenuItems();
}

void TspBrenvale::WMShowWindow(TMessage& M) {
  const bool showing = M.WParam != 0;
  // On hiding, the child's tab and window menu entry are removed, and the layered style is dropped
  // so the next show can fade in again.
  if (!showing) {
    ButtonGlowLayer->Hide();
    MenuGlowLayer->Hide();
    if (Skinnable && IsMDIChild()) {
      RemoveChildWindowMenuItem();
      RemoveChildTab();
    }
    if (Skinnable && alphaBlend_ && Form->HandleAllocated()) {
      HWND h = Form->Handle();
      SetWindowLong(h, GWL_EXSTYLE, GetWindowLong(h, GWL_EXSTYLE) & ~LONG_PTR(WS_EX_LAYERED));
    }
    return;
  }
  UpdateCustomFrame();
  FirstShowPositioning();
  PrepareFadeIn();
  // An MDI form's client window is hooked on the first show that has one; the layout is then
  // jiggled to take account of it.
  const bool hookClient = IsMDIForm() && Form->ClientHandle() && !MDIClientHooked();
  if (hookClient) HookMDIClient();
  if (!Skinnable) {
    if (hookClient) RelayoutJiggle();
    return;
  }
  if (supportNCArea_ && !IsMDIForm()) RelayoutJiggle();
  if (hookClient) RelayoutJiggle();
  if (IsMDIChild()) {
    bool accept = true;
    if (OnAcceptToMDITabsBar) OnAcceptToMDITabsBar(accept);
    if (accept) AddChildTab();
    AddChildWindowMenuItem();
  }
  if (!supportNCArea_) PlaceAreaControls();
  // The form's own menu is detached on each skinned show.
  if (Form->Menu()) Form->SetMenu(nullptr);
}

// For example, in a work area of 0,0,1920,1040, an 800x600 form is placed at 560,220. A pending
// position is kept while the form is not in the normal state, so a later show places it.
void TspBrenvale::FirstShowPositioning() {
  if (!PositionPending) return;
  if (PositionInMonitor == sppDefault) {
    PositionPending = false;
    return;
  }
  if (WindowState != spwsNormal) return;
  PositionPending = false;
  TRect area{};
  GetMonitorWorkArea(Form->HandleAllocated() ? Form->Handle() : nullptr, PositionInMonitor == sppDesktopCenter,
                     area);
  const int left = area.Left + area.Width() / 2 - Form->Width() / 2;
  const int top = area.Top + area.Height() / 2 - Form->Height() / 2;
  Form->SetBounds(left, top, Form->Width(), Form->Height());
}

void TspBrenvale::PrepareFadeIn() {
  // Only applies from Windows 2000 on, with blending or animation, and once a window exists.
  if (!IsWindows2000OrLater() || !(alphaBlend_ || AlphaBlendAnimation) || !Form->HandleAllocated()) return;
  HWND h = Form->Handle();
  SetWindowLong(h, GWL_EXSTYLE, GetWindowLong(h, GWL_EXSTYLE) | WS_EX_LAYERED);
  // The window starts fully transparent. Timer 1 fires through WM_TIMER and runs FadeInTimer.
  SetWindowAlphaBlend(h, 0);
  SetTimer(h, 1, 1, nullptr);
}

void TspBrenvale::FadeInTimer() {
  if (!IsWindows2000OrLater() || !(alphaBlend_ || AlphaBlendAnimation) || !Form->HandleAllocated()) return;
  HWND h = Form->Handle();
  // The timer is killed first, so the fade runs once.
  KillTimer(h, 1);
  // The target is the set alpha when blending is on or there is no animation; animation alone
  // fades to 255.
  const int target = (!AlphaBlendAnimation || alphaBlend_) ? alphaBlendValue_ : 255;
  FadeSteps.clear();
  if (AlphaBlendAnimation) {
    const std::shared_ptr<bool> alive = alive_;
    // Pending messages are handled before the loop, so the window is painted while still
    // transparent.
    Application->ProcessMessages();
    // Processing messages may have closed the form.
    if (!*alive || !IsWindow(h)) return;
    int alpha = 0;
    DWORD last = GetTickCount();
    while (alpha < target) {
      const DWORD now = GetTickCount();
      // Unsigned tick subtraction keeps working across a tick counter wrap.
      if (now - last > 5) {
        last = now;
        // The alpha steps by 10 and is clamped to the target. For a target of 255 this gives 26
        // steps: 10, 20 and so on up to 250, then 255.
        alpha = std::min(alpha + 10, target);
        SetWindowAlphaBlend(h, Byte(alpha));
        FadeSteps.push_back(alpha);
      } else {
        Sleep(1);
      }
    }
  } else if (target != 255) {
    SetWindowAlphaBlend(h, Byte(target));
  }
  // At full opacity the layered style is removed again.
  if (target == 255) SetWindowLong(h, GWL_EXSTYLE, GetWindowLong(h, GWL_EXSTYLE) & ~LONG_PTR(WS_EX_LAYERED));
}

// ---- Mouse stage --------------------------------------------------------------------

void TspBrenvale::MouseStage(TMessage& M) {
  // Runs after default processing, so the objects see a mouse event after the window has acted on
  // it.
  const bool nc = supportNCArea_ && Skinnable;
  switch (M.Msg) {
    case WM_NCMOUSEMOVE:
      if (nc) {
        const TPoint p = ToWindowPoint(M.Pos());
        RouteMouseMove(p.X, p.Y);
      }
      break;
    case WM_NCLBUTTONDOWN:
      if (!nc) break;
      // The first button-down seen while InSizeMove is still set only clears the flag and reaches
      // no object.
      if (InSizeMove) {
        InSizeMove = false;
        break;
      }
      {
        const TPoint p = ToWindowPoint(M.Pos());
        HoverTest(p.X, p.Y, true);
        RouteMouseDown(TMouseButton::mbLeft, p.X, p.Y);
        // Pressing on the caption leaves no object pressed.
        if (M.WParam == WPARAM(HTCAPTION)) PressedIndex = -1;
      }
      break;
    case WM_NCLBUTTONUP:
    case WM_NCRBUTTONUP:
      if (nc) {
        const TPoint p = ToWindowPoint(M.Pos());
        RouteMouseUp(M.Msg == WM_NCLBUTTONUP ? TMouseButton::mbLeft : TMouseButton::mbRight, p.X, p.Y);
      }
      break;
    case WM_NCLBUTTONDBLCLK:
      if (nc) {
        const TPoint p = ToWindowPoint(M.Pos());
        HoverTest(p.X, p.Y, true);
        RouteMouseDown(TMouseButton::mbLeft, p.X, p.Y);
        RouteDblClick();
        if (M.WParam == WPARAM(HTCAPTION)) {
          CaptionDblClickAction();
          PressedIndex = -1;
        }
      }
      break;
    case WM_NCRBUTTONDOWN:
      if (nc) {
        const TPoint p = ToWindowPoint(M.Pos());
        HoverTest(p.X, p.Y, true);
        RouteMouseDown(TMouseButton::mbRight, p.X, p.Y);
        if (M.WParam == WPARAM(HTCAPTION)) {
          PressedIndex = -1;
          if (!DisableSystemMenu) {
            POINT c{};
            GetCursorPos(&c);
            // The system menu opens at the cursor's screen position.
            PopupSystemMenu(TPoint{c.X, c.Y});
          }
        }
      }
      break;
    case WM_NCRBUTTONDBLCLK:
      if (nc) {
        const TPoint p = ToWindowPoint(M.Pos());
        HoverTest(p.X, p.Y, true);
        RouteMouseDown(TMouseButton::mbRight, p.X, p.Y);
        if (M.WParam == WPARAM(HTCAPTION)) PressedIndex = -1;
      }
      break;
    case WM_MOUSEMOVE:
      if (!supportNCArea_) {
        RouteMouseMove(M.XPos(), M.YPos());
        if (ClientDragActive) ClientDragStep();
      } else if (objectCapture_ && PressedIndex != -1) {
        // A pressed frame object holds the mouse: a track bar or regulator
        // is dragged with moves that arrive as client moves.
        const TPoint p = ToWindowPoint(Form->ClientToScreen(TPoint{M.XPos(), M.YPos()}));
        RouteMouseMove(p.X, p.Y);
      }
      break;
    case WM_LBUTTONDOWN:
      if (!supportNCArea_) {
        SetMagneticAnchor();
        RouteMouseDown(TMouseButton::mbLeft, M.XPos(), M.YPos());
      }
      break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
      const TMouseButton b = M.Msg == WM_LBUTTONUP ? TMouseButton::mbLeft : TMouseButton::mbRight;
      // With non-client support, a button-up in the client area is routed at (-1, -1), outside the
      // window, so any pressed object is released without a click.
      if (supportNCArea_)
        RouteMouseUp(b, -1, -1);
      else
        RouteMouseUp(b, M.XPos(), M.YPos());
      break;
    }
    case WM_LBUTTONDBLCLK:
      // Client coordinates; frame objects lie in the client area only
      // without non-client support, so only then can a double click here
      // reach one.
      if (!supportNCArea_) {
        RouteMouseDown(TMouseButton::mbLeft, M.XPos(), M.YPos());
        RouteDblClick();
        ClientCaptionDblClick();
      }
      break;
    case WM_RBUTTONDOWN:
      if (!supportNCArea_) RouteMouseDown(TMouseButton::mbRight, M.XPos(), M.YPos());
      break;
    case WM_RBUTTONDBLCLK:
      if (!supportNCArea_) RouteMouseDown(TMouseButton::mbRight, M.XPos(), M.YPos());
      break;
    default:
      break;
  }
}

void TspBrenvale::CaptionDblClickAction() {
  // The first matching case wins: minimized restores; a normal sizeable form with a maximize icon
  // maximizes; maximized restores unless MaximizedRollUp is set. Otherwise the form rolls up, or
  // unrolls when it is already rolled up.
  if (Sizeable && WindowState == spwsMinimized) {
    ChangeWindowState(spwsNormal);
  } else if (Sizeable && WindowState != spwsMaximized && !RollUpState && (borderIcons_ & spbiMaximize)) {
    ChangeWindowState(spwsMaximized);
  } else if (Sizeable && WindowState == spwsMaximized && !MaximizedRollUp) {
    ChangeWindowState(spwsNormal);
  } else if (RollUpState) {
    ChangeRollUpState(false);
  } else {
    ChangeRollUpState(true);
  }
}

void TspBrenvale::ClientCaptionDblClick() {
  // Acts only when the hovered object is a caption.
  TspActiveSkinObject* o = HoveredObject();
  if (!o || o->Kind() != TspObjectKind::Caption) return;
  if (RollUpState)
    ChangeRollUpState(false);
  else if (Sizeable)
    ChangeWindowState(WindowState == spwsNormal ? spwsMaximized : spwsNormal);
  else
    ChangeRollUpState(true);
}

// Returns the first controller among the form's components. Returns null for a null form or a form
// without one.
TspBrenvale* FindController(TCustomForm* Form) {
  if (!Form) return nullptr;
  for (int i = 0; i < Form->ComponentCount(); ++i)
    if (auto* c = dynamic_cast<TspBrenvale*>(Form->Components(i))) return c;
  return nullptr;
}
