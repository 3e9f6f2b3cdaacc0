// MDI: the MDI form's client window and the children inside it. The
// topmost visible child window is the active child; activation brings a
// child to the top, maximize fills the client window, minimize makes it an
// icon along the client's bottom (laid out by the window layer), Cascade
// and Tile arrange them.
//
// The client window watches its children: it sub-classes each MDI child
// window as it is created, so any change of stacking or visibility (a
// click, Show, Next, a child closing) re-checks which child is on top, and
// the change reaches the forms as WM_ACTIVATE (OnDeactivate on the old
// child, then OnActivate on the new one). The frame's window text shows
// the maximized active child as "Frame - [Child]" while its Caption stays.
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "platform/rtl/text/StockTexts.h"
#include "platform/ui/forms/Application.h"
#include "platform/ui/forms/Forms.h"
#include "platform/ui/menus/MenuBar.h"
#include "platform/ui/menus/Menus.h"
#include "platform/user/windows/Props.h"
#include "platform/user/User.h"

namespace {

constexpr int kCascadeStep = 24;
constexpr UINT kSyncActive = WM_USER + 1;  // posted to the client after a child is gone
constexpr const char* kChildProcProp = "Lumiqa.MdiChildProc";

struct TClientState {
  HWND active = nullptr;  // the child last told it is active
  HWND merged = nullptr;  // the child whose icon and buttons the frame's menu bar shows
  bool handOnMaximized = false;  // the active child went while maximized
  std::vector<HWND> created;  // children in the order they came, for the window menu's list
  bool syncing = false;
  bool scrolling = false;  // children moving under a scroll: the bars hold still
  bool arranging = false;  // icons moving to their places
  bool arrangeAgain = false;  // the client changed size while they moved
};
std::map<HWND, TClientState> g_clients;

// Visible MDI children of a client window, topmost first.
std::vector<TCustomForm*> ChildrenOf(HWND client) {
  std::vector<TCustomForm*> out;
  if (!client) return out;
  for (HWND h = GetWindow(client, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
    if (auto* f = dynamic_cast<TCustomForm*>(FindControl(h)); f && f->FormStyle() == fsMDIChild) out.push_back(f);
  return out;
}

bool Dying(TCustomForm* f) { return !f || (f->ComponentState() & csDestroying); }

// The child that should be active: the topmost one whose window shows.
HWND TopChild(HWND client) {
  for (TCustomForm* f : ChildrenOf(client))
    if (IsWindowVisible(f->Handle()) && !Dying(f)) return f->Handle();
  return nullptr;
}

TCustomForm* FrameOf(HWND client) {
  return client ? dynamic_cast<TCustomForm*>(FindControl(GetParent(client))) : nullptr;
}

bool FrameHasMenuBar(const TCustomForm* frame) { return frame && frame->Menu() && frame->FormStyle() == fsMDIForm; }

// The frame's shown title: its caption, plus the maximized active child's;
// its menu bar follows the merged child.
void UpdateFrameTitle(HWND client) {
  TCustomForm* frame = FrameOf(client);
  if (!frame || !frame->HandleAllocated()) return;
  if (auto it = g_clients.find(client); it != g_clients.end()) {
    TCustomForm* merged = MergedMDIChild(frame);
    HWND now = merged ? merged->Handle() : nullptr;
    if (it->second.merged != now) {
      it->second.merged = now;
      MenuBarChanged(frame);
    }
  }
  std::string title = frame->Caption();
  auto it = g_clients.find(client);
  HWND active = it != g_clients.end() ? it->second.active : nullptr;
  auto* child = active ? dynamic_cast<TCustomForm*>(FindControl(active)) : nullptr;
  if (child && !Dying(child) && child->WindowState() == wsMaximized) title += " - [" + child->Caption() + "]";
  char shown[512] = {};
  DefWindowProc(frame->Handle(), WM_GETTEXT, sizeof shown, reinterpret_cast<LPARAM>(shown));
  if (title == shown) return;
  // Straight to the window, past the control: the form's Caption is unchanged.
  DefWindowProc(frame->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(title.c_str()));
  RedrawWindow(frame->Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
}

// Tells the old and the new active child, until the top child holds still
// (a handler may itself bring another child up).
void SyncActive(HWND client) {
  auto it = g_clients.find(client);
  if (it == g_clients.end() || it->second.syncing) return;
  it->second.syncing = true;
  // Taken now, so a child that comes later to an empty client comes up as it was.
  bool handOn = std::exchange(it->second.handOnMaximized, false);
  for (int round = 0; round < 8; ++round) {
    it = g_clients.find(client);
    if (it == g_clients.end()) return;
    HWND top = TopChild(client);
    HWND old = it->second.active;
    if (top == old) break;
    it->second.active = top;
    auto* oldForm = old && IsWindow(old) ? dynamic_cast<TCustomForm*>(FindControl(old)) : nullptr;
    // A maximized child hands its state on: the child coming up is
    // maximized and the one going down restored, so one child fills the
    // client (also when the one coming up was maximized on its way up).
    auto* topForm = top ? dynamic_cast<TCustomForm*>(FindControl(top)) : nullptr;
    // One that went (closed or freed) hands it on the same way.
    if (std::exchange(handOn, false) && !oldForm && topForm && !Dying(topForm) && topForm->WindowState() != wsMaximized) {
      topForm->SetWindowState(wsMaximized);
      if (!IsWindow(client)) return;
    }
    if (oldForm && topForm && !Dying(oldForm) && !Dying(topForm) && oldForm->WindowState() == wsMaximized) {
      auto oldAlive = oldForm->AliveToken();
      if (topForm->WindowState() != wsMaximized) topForm->SetWindowState(wsMaximized);
      if (*oldAlive && !Dying(oldForm)) oldForm->SetWindowState(wsNormal);
      if (!IsWindow(client)) return;
      if (!*oldAlive) oldForm = nullptr;
    }
    // Each child's caption follows: only the active child's looks active.
    if (oldForm && !Dying(oldForm)) {
      SendMessage(old, WM_NCACTIVATE, FALSE, reinterpret_cast<LPARAM>(top));
      if (IsWindow(old)) SendMessage(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(top));
    }
    if (top && IsWindow(top)) SendMessage(top, WM_NCACTIVATE, TRUE, reinterpret_cast<LPARAM>(old));
    if (top && IsWindow(top)) SendMessage(top, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
    if (!IsWindow(client)) return;
  }
  it = g_clients.find(client);
  if (it == g_clients.end()) return;
  it->second.syncing = false;
  UpdateFrameTitle(client);
}

// The next child comes up and the one on top goes to the bottom; the
// previous one is the bottom child brought back up.
void StepChildren(HWND client, bool previous) {
  std::vector<TCustomForm*> list;
  for (TCustomForm* f : ChildrenOf(client))
    if (IsWindowVisible(f->Handle()) && !Dying(f)) list.push_back(f);
  if (list.size() < 2) return;
  if (previous)
    SetWindowPos(list.back()->Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  else
    SetWindowPos(list.front()->Handle(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// The client's scroll bars span the children's reach beyond it, the view
// being position 0; none while a child is maximized, as it fills the client.
// Showing a bar narrows the client, which may call for the other bar.
void UpdateClientScrollBars(HWND client) {
  auto it = g_clients.find(client);
  if (it == g_clients.end() || it->second.scrolling) return;
  for (int round = 0; round < 3; ++round) {
    RECT view{};
    GetClientRect(client, &view);
    RECT reach = view;
    bool maximized = false;
    for (TCustomForm* f : ChildrenOf(client)) {
      if (!IsWindowVisible(f->Handle()) || Dying(f)) continue;
      if (IsZoomed(f->Handle())) maximized = true;
      RECT r{};
      GetWindowRect(f->Handle(), &r);
      POINT corners[2] = {{r.Left, r.Top}, {r.Right, r.Bottom}};
      MapWindowPoints(nullptr, client, corners, 2);
      reach.Left = std::min(reach.Left, corners[0].X);
      reach.Top = std::min(reach.Top, corners[0].Y);
      reach.Right = std::max(reach.Right, corners[1].X);
      reach.Bottom = std::max(reach.Bottom, corners[1].Y);
    }
    if (maximized) reach = view;
    SCROLLINFO h;
    h.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    h.nMin = reach.Left;
    h.nMax = reach.Right - 1;
    h.nPage = UINT(view.Width());
    h.nPos = 0;
    SetScrollInfo(client, SB_HORZ, &h, TRUE);
    SCROLLINFO v = h;
    v.nMin = reach.Top;
    v.nMax = reach.Bottom - 1;
    v.nPage = UINT(view.Height());
    SetScrollInfo(client, SB_VERT, &v, TRUE);
    RECT after{};
    GetClientRect(client, &after);
    if (after.Width() == view.Width() && after.Height() == view.Height()) break;
  }
}

// A scroll moves the children; the bars are laid out anew (the view at 0
// again) once a thumb drag ends, and at once for any other step.
void ScrollClient(HWND client, int bar, int code) {
  auto it = g_clients.find(client);
  if (it == g_clients.end()) return;
  if (code == SB_ENDSCROLL) {
    UpdateClientScrollBars(client);
    return;
  }
  SCROLLINFO si;
  si.fMask = SIF_ALL;
  if (!GetScrollInfo(client, bar, &si)) return;
  const int page = std::max(1, int(si.nPage));
  const int line = GetSystemMetrics(bar == SB_HORZ ? SM_CXVSCROLL : SM_CYHSCROLL);
  int pos = si.nPos;
  switch (code) {
    case SB_LINEUP: pos -= line; break;
    case SB_LINEDOWN: pos += line; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: pos = si.nTrackPos; break;
    case SB_TOP: pos = si.nMin; break;
    case SB_BOTTOM: pos = si.nMax; break;
    default: return;
  }
  pos = std::clamp(pos, si.nMin, std::max(si.nMin, si.nMax - page + 1));
  const int delta = pos - si.nPos;
  if (delta == 0) return;
  it->second.scrolling = true;
  ScrollWindowEx(client, bar == SB_HORZ ? -delta : 0, bar == SB_VERT ? -delta : 0, nullptr, nullptr, nullptr, nullptr,
                 SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
  it = g_clients.find(client);
  if (it == g_clients.end()) return;
  it->second.scrolling = false;
  if (code == SB_THUMBTRACK) {
    si.fMask = SIF_POS;
    si.nPos = pos;
    SetScrollInfo(client, bar, &si, TRUE);
  } else {
    UpdateClientScrollBars(client);
  }
}

// The icons to the client's bottom, in rows as wide as it. The bars hold
// still while they move: bars coming and going would resize the client
// under the arrangement. A client that changes size all the same (a
// handler resizing the frame) has them laid out again for its new size.
void ArrangeClientIcons(HWND client) {
  auto it = g_clients.find(client);
  if (it == g_clients.end()) return;
  if (it->second.arranging) {
    it->second.arrangeAgain = true;
    return;
  }
  it->second.arranging = true;
  const bool scrolling = std::exchange(it->second.scrolling, true);
  for (int round = 0; round < 4; ++round) {
    it->second.arrangeAgain = false;
    ArrangeIconicWindows(client);
    it = g_clients.find(client);
    if (it == g_clients.end()) return;
    if (!it->second.arrangeAgain) break;
  }
  it->second.arranging = false;
  it->second.scrolling = scrolling;
  UpdateClientScrollBars(client);
}

// The part of the client above the icons' rows, where Cascade and Tile
// place the normal children (all of it when the icons leave no room).
RECT AboveIcons(HWND client) {
  RECT r{};
  GetClientRect(client, &r);
  int top = r.Bottom;
  for (HWND h = GetWindow(client, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
    if (!IsWindowVisible(h) || !IsIconic(h)) continue;
    RECT icon{};
    GetWindowRect(h, &icon);
    POINT corner{icon.Left, icon.Top};
    ScreenToClient(client, &corner);
    top = std::min(top, int(corner.Y));
  }
  if (top > 0) r.Bottom = top;
  return r;
}

// An active child that becomes an icon hands activation to the topmost
// child that is not one; with icons only, it stays active.
void HandOnFromIcon(HWND client, HWND icon) {
  auto it = g_clients.find(client);
  if (it == g_clients.end() || it->second.active != icon) return;
  for (TCustomForm* f : ChildrenOf(client))
    if (f->Handle() != icon && IsWindowVisible(f->Handle()) && !IsIconic(f->Handle()) && !Dying(f)) {
      SetWindowPos(f->Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      return;
    }
}

LRESULT MdiChildProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  auto old = reinterpret_cast<WNDPROC>(GetProp(h, kChildProcProp));
  if (!old) old = DefWindowProc;
  if (m == WM_NCDESTROY) {
    RemoveProp(h, kChildProcProp);
    SetWindowLongPtr(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
    return CallWindowProc(old, h, m, wp, lp);
  }
  HWND client = GetParent(h);
  LRESULT r = CallWindowProc(old, h, m, wp, lp);
  if (!IsWindow(h) || !IsWindow(client)) return r;
  switch (m) {
    case WM_WINDOWPOSCHANGED: {
      auto* pos = reinterpret_cast<const WINDOWPOS*>(lp);
      if (!pos || !(pos->flags & SWP_NOZORDER) || (pos->flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW))) SyncActive(client);
      if (IsWindow(client)) UpdateClientScrollBars(client);
      break;
    }
    case WM_SIZE:
      if (wp == SIZE_MINIMIZED) HandOnFromIcon(client, h);
      if (IsWindow(client)) UpdateFrameTitle(client);
      break;
    default:
      break;
  }
  return r;
}

// Watches a form's text: the control layer sets text through WindowProc,
// past the window's procedure, so the watch wraps WindowProc (once).
struct TTitleWatch {
  TWndMethod inner;
  TControl* self;
  void operator()(TMessage& m) const {
    if (m.Msg != WM_SETTEXT) {
      inner(m);
      return;
    }
    // The handler may free the form, and this watch with it: keep copies.
    TControl* me = self;
    auto alive = me->AliveToken();
    TWndMethod call = inner;
    call(m);
    if (!*alive) return;
    auto* form = dynamic_cast<TCustomForm*>(me);
    if (!form || !form->HandleAllocated()) return;
    UpdateFrameTitle(form->FormStyle() == fsMDIChild ? GetParent(form->Handle()) : form->ClientHandle());
  }
};

const char kTitleWatchTag = 0;

void WatchTitle(TControl* c) {
  if (!c || c->WindowProc.Object() == &kTitleWatchTag) return;
  c->WindowProc = TWndMethod::FromFunction(TTitleWatch{c->WindowProc, c}, &kTitleWatchTag);
}

}  // namespace

// A maximized child fills the client however it changes size: a bar going
// as the child is maximized leaves room below it otherwise.
void FitMaximizedMDIChildrenOf(HWND Client) {
  for (TCustomForm* f : ChildrenOf(Client))
    if (IsZoomed(f->Handle()) && f->windowState_ == wsMaximized && !Dying(f)) {
      f->ApplyMDIState();
      if (!IsWindow(Client)) return;
    }
}

namespace {

LRESULT MdiClientProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_CREATE:
      g_clients[h] = TClientState{};
      break;
    case WM_NCDESTROY:
      g_clients.erase(h);
      break;
    case WM_PARENTNOTIFY: {
      auto child = reinterpret_cast<HWND>(lp);
      if (LOWORD(wp) == WM_CREATE && child && GetParent(child) == h &&
          (GetWindowLong(child, GWL_EXSTYLE) & WS_EX_MDICHILD) && !GetProp(child, kChildProcProp)) {
        LONG_PTR old = SetWindowLongPtr(child, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MdiChildProc));
        SetProp(child, kChildProcProp, reinterpret_cast<HANDLE>(old));
        WatchTitle(FindControl(child));
        if (auto it = g_clients.find(h); it != g_clients.end()) it->second.created.push_back(child);
      } else if (LOWORD(wp) == WM_DESTROY && child && GetParent(child) == h) {
        // A closing child is never told it lost activation; the next one is told it won.
        if (auto it = g_clients.find(h); it != g_clients.end())
          std::erase(it->second.created, child);
        if (auto it = g_clients.find(h); it != g_clients.end() && it->second.active == child) {
          it->second.active = nullptr;
          // By the window's style: the form may be half gone by now.
          it->second.handOnMaximized = IsZoomed(child) != FALSE;
        }
        PostMessage(h, kSyncActive, 0, 0);
      } else if (LOWORD(wp) == WM_LBUTTONDOWN || LOWORD(wp) == WM_RBUTTONDOWN || LOWORD(wp) == WM_MBUTTONDOWN) {
        // A press anywhere in a child brings it up, even while the frame is active.
        POINT pt = LParamToPoint(lp);
        ClientToScreen(h, &pt);
        for (TCustomForm* f : ChildrenOf(h)) {
          RECT r;
          if (!IsWindowVisible(f->Handle()) || !GetWindowRect(f->Handle(), &r)) continue;
          if (pt.X < r.Left || pt.X >= r.Right || pt.Y < r.Top || pt.Y >= r.Bottom) continue;
          if (f != ChildrenOf(h).front()) SetWindowPos(f->Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
          break;
        }
      }
      return 0;
    }
    case kSyncActive:
      SyncActive(h);
      if (IsWindow(h)) UpdateClientScrollBars(h);
      return 0;
    case WM_SIZE:
      FitMaximizedMDIChildrenOf(h);
      if (IsWindow(h)) ArrangeClientIcons(h);
      break;
    case WM_HSCROLL:
    case WM_VSCROLL:
      ScrollClient(h, m == WM_HSCROLL ? SB_HORZ : SB_VERT, int(LOWORD(wp)));
      return 0;
    case WM_MDIGETACTIVE: {
      auto it = g_clients.find(h);
      return reinterpret_cast<LRESULT>(it != g_clients.end() ? it->second.active : nullptr);
    }
    case WM_MDINEXT:
      StepChildren(h, lp != 0);
      return 0;
    default:
      break;
  }
  return DefWindowProc(h, m, wp, lp);
}

void EnsureClientClass() {
  WNDCLASS probe;
  if (GetClassInfo(nullptr, kMDIClientClass, &probe)) return;
  WNDCLASS wc;
  wc.lpfnWndProc = MdiClientProc;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(std::uintptr_t(COLOR_APPWORKSPACE + 1));
  wc.lpszClassName = kMDIClientClass;
  RegisterClass(&wc);
}

// Normal-state children, the ones Cascade and Tile place; a maximized one
// is restored first, a minimized one is left where it lies.
std::vector<TCustomForm*> Arrangeable(HWND client) {
  std::vector<TCustomForm*> out;
  for (TCustomForm* f : ChildrenOf(client)) {
    if (!IsWindowVisible(f->Handle()) || f->WindowState() == wsMinimized) continue;
    if (f->WindowState() == wsMaximized) f->SetWindowState(wsNormal);
    out.push_back(f);
  }
  return out;
}

}  // namespace

TCustomForm* MergedMDIChild(const TCustomForm* Frame) {
  if (!FrameHasMenuBar(Frame) || !Frame->HandleAllocated() || !Frame->ClientHandle()) return nullptr;
  auto it = g_clients.find(Frame->ClientHandle());
  if (it == g_clients.end() || !it->second.active || !IsWindow(it->second.active)) return nullptr;
  auto* child = dynamic_cast<TCustomForm*>(FindControl(it->second.active));
  if (!child || Dying(child) || !IsZoomed(child->Handle()) || child->windowState_ != wsMaximized ||
      !IsWindowVisible(child->Handle()) || IsIconic(child->Handle()))
    return nullptr;
  if (!(GetWindowLong(child->Handle(), GWL_STYLE) & WS_SYSMENU)) return nullptr;
  return child;
}

void TCustomForm::CreateMDIClient() {
  EnsureClientClass();
  RECT r;
  GetClientRect(Handle(), &r);
  clientHandle_ = CreateWindowEx(WS_EX_CLIENTEDGE, kMDIClientClass, "",
                                 WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0, r.Width(),
                                 r.Height(), Handle(), nullptr, nullptr, nullptr);
  WatchTitle(this);
  Realign();
}

void TCustomForm::AlignControls(TControl* AControl, TRect& Rect) {
  auto alive = AliveToken();
  TScrollingWinControl::AlignControls(AControl, Rect);
  if (!*alive || !clientHandle_ || !IsWindow(clientHandle_)) return;
  // Tool bars, status bars and panels lie beside the client window, never
  // over it; its new size refits a maximized child (WM_SIZE).
  SetWindowPos(clientHandle_, nullptr, Rect.Left, Rect.Top, std::max(0, Rect.Width()), std::max(0, Rect.Height()),
               SWP_NOZORDER | SWP_NOACTIVATE);
}

int TCustomForm::MDIChildCount() const { return int(ChildrenOf(clientHandle_).size()); }

TCustomForm* TCustomForm::MDIChildren(int i) const {
  auto list = ChildrenOf(clientHandle_);
  if (i < 0 || i >= int(list.size())) throw EListError("List index out of bounds (" + std::to_string(i) + ")");
  return list[size_t(i)];
}

TCustomForm* TCustomForm::ActiveMDIChild() const {
  for (TCustomForm* f : ChildrenOf(clientHandle_))
    if (f->Visible()) return f;
  return nullptr;
}

namespace {

// Holds activation still while several children move, then settles it once.
class TActivationHold {
 public:
  explicit TActivationHold(HWND client) : client_(client) {
    auto it = g_clients.find(client);
    if (it != g_clients.end() && !it->second.syncing) held_ = it->second.syncing = true;
  }
  ~TActivationHold() {
    if (!held_) return;
    auto it = g_clients.find(client_);
    if (it == g_clients.end()) return;
    it->second.syncing = false;
    SyncActive(client_);
  }
  TActivationHold(const TActivationHold&) = delete;
  TActivationHold& operator=(const TActivationHold&) = delete;

 private:
  HWND client_;
  bool held_ = false;
};

}  // namespace

// The window layer carries the state out, so however a child is maximized,
// minimized or restored (the form, a window command, ShowWindow) it keeps
// the one set of bounds a restore gives back, and an icon's.
void TCustomForm::ApplyMDIState() {
  if (!HandleAllocated()) return;
  const HWND h = Handle(), client = GetParent(h);
  auto alive = AliveToken();
  switch (windowState_) {
    case wsMinimized:
      if (!IsIconic(h)) ShowWindow(h, SW_MINIMIZE);
      break;
    case wsMaximized:
      // Also when maximized already: fitted again to the client.
      ShowWindow(h, SW_SHOWMAXIMIZED);
      break;
    case wsNormal:
      if (IsIconic(h) || IsZoomed(h)) ShowWindow(h, SW_RESTORE);
      break;
  }
  if (!*alive) return;
  // A window made anew takes over the bounds its predecessor kept.
  const RECT kept = std::exchange(mdiRestoreKept_, TRect{});
  if (!kept.IsEmpty() && windowState_ != wsNormal && HandleAllocated()) SetRestoredRect(Handle(), &kept);
  if (IsWindow(client)) UpdateFrameTitle(client);
}

void TCustomForm::MDIMaximizedPlace(MINMAXINFO& Info) {
  if (!HandleAllocated()) return;
  const HWND h = Handle();
  if (!FrameHasMenuBar(FrameOf(GetParent(h)))) return;
  // With the frame's menu bar taking the icon and buttons, the child's
  // frame and caption lie outside the client window: only its client shows,
  // its scroll bars inside. The window says what its frame is for the style
  // it is maximized with.
  RECT probe = Bounds(0, 0, Info.ptMaxSize.X, Info.ptMaxSize.Y);
  SendMessage(h, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&probe));
  const LONG style = GetWindowLong(h, GWL_STYLE);
  const int left = probe.Left, top = probe.Top;
  const int right = Info.ptMaxSize.X - probe.Right - ((style & WS_VSCROLL) ? GetSystemMetrics(SM_CXVSCROLL) : 0);
  const int bottom = Info.ptMaxSize.Y - probe.Bottom - ((style & WS_HSCROLL) ? GetSystemMetrics(SM_CYHSCROLL) : 0);
  Info.ptMaxPosition = POINT{Info.ptMaxPosition.X - left, Info.ptMaxPosition.Y - top};
  Info.ptMaxSize = POINT{Info.ptMaxSize.X + left + std::max(0, right), Info.ptMaxSize.Y + top + std::max(0, bottom)};
}

void TCustomForm::RefreshMDIWindowList() {
  for (auto& [item, alive] : mdiListed_)
    if (*alive) {
      if (item->Parent()) item->Parent()->Remove(item);
      delete item;
    }
  mdiListed_.clear();
  auto it = g_clients.find(clientHandle_);
  if (!windowMenu_ || it == g_clients.end()) return;
  std::vector<HWND> shown;
  for (HWND h : it->second.created)
    if (IsWindow(h) && IsWindowVisible(h) && !Dying(dynamic_cast<TCustomForm*>(FindControl(h)))) shown.push_back(h);
  if (shown.empty()) return;
  auto add = [this](TMenuItem* item) {
    windowMenu_->Add(item);
    mdiListed_.emplace_back(item, item->AliveToken());
  };
  if (windowMenu_->Count() > 0) {
    auto* line = new TMenuItem(nullptr);
    line->SetCaption(cLineCaption);
    add(line);
  }
  // Windows numbers the first nine children in the order they came.
  const HWND client = clientHandle_;
  auto bringUp = [client](HWND child) {
    if (!child || !IsWindow(child) || GetParent(child) != client) return;
    auto* f = dynamic_cast<TCustomForm*>(FindControl(child));
    if (!f || Dying(f)) return;
    if (f->WindowState() == wsMinimized) f->SetWindowState(wsNormal);
    SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  };
  for (std::size_t i = 0; i < shown.size() && i < 9; ++i) {
    auto* item = new TMenuItem(nullptr);
    item->SetCaption(std::string(1, '&').append(std::to_string(i + 1)).append(" ").append(FindControl(shown[i])->Caption()));
    item->SetChecked(shown[i] == it->second.active);
    item->OnClick = [bringUp, child = shown[i]](TObject*) { bringUp(child); };
    add(item);
  }
  if (shown.size() > 9) {
    auto* more = new TMenuItem(nullptr);
    more->SetCaption(StockText("&More Windows..."));
    more->OnClick = [bringUp, client](TObject*) {
      auto it = g_clients.find(client);
      if (it == g_clients.end()) return;
      std::vector<HWND> all;
      for (HWND h : it->second.created)
        if (IsWindow(h) && IsWindowVisible(h) && !Dying(dynamic_cast<TCustomForm*>(FindControl(h)))) all.push_back(h);
      bringUp(SelectMDIWindow(all, it->second.active));
    };
    add(more);
  }
}

namespace {

// A normal child to place, and whether it is still one to place: a handler
// may have freed, hidden, minimized or maximized it meanwhile.
struct TPlaced {
  TCustomForm* form;
  std::shared_ptr<const bool> alive;
  bool Here() const {
    if (!*alive || Dying(form) || !form->HandleAllocated()) return false;
    const HWND h = form->Handle();
    return IsWindowVisible(h) && !IsIconic(h) && !IsZoomed(h);
  }
};

using TPlaceChildren = std::function<void(const std::vector<TPlaced>&, const RECT&)>;

// Windows lays the icons out first and arranges the normal children above
// their rows. Placing them may take the client's scroll bars away, which
// gives the client a new size: then they are placed again for that.
void ArrangeAboveIcons(HWND client, const TPlaceChildren& place) {
  if (!client || !IsWindow(client)) return;
  TActivationHold hold(client);
  for (int round = 0; round < 3; ++round) {
    std::vector<TPlaced> list;
    for (TCustomForm* f : Arrangeable(client)) list.push_back(TPlaced{f, f->AliveToken()});
    if (!IsWindow(client)) return;
    ArrangeClientIcons(client);
    if (!IsWindow(client)) return;
    const RECT area = AboveIcons(client);
    place(list, area);
    if (!IsWindow(client) || AboveIcons(client) == area) return;
  }
}

}  // namespace

void TCustomForm::Cascade() {
  ArrangeAboveIcons(clientHandle_, [](const std::vector<TPlaced>& children, const RECT& r) {
    const std::vector<TPlaced> list(children.rbegin(), children.rend());  // the active child ends on top
    const int w = r.Width() * 2 / 3, h = r.Height() * 2 / 3;
    // A child that would reach past the area starts the run again at the corner.
    const int run = std::max(1, std::min((r.Width() - w) / kCascadeStep, (r.Height() - h) / kCascadeStep) + 1);
    int i = 0;
    for (const TPlaced& p : list) {
      if (!p.Here()) continue;
      const int step = i++ % run;
      p.form->SetBounds(r.Left + step * kCascadeStep, r.Top + step * kCascadeStep, w, h);
      if (p.Here()) SetWindowPos(p.form->Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
  });
}

void TCustomForm::Tile() {
  ArrangeAboveIcons(clientHandle_, [](const std::vector<TPlaced>& list, const RECT& r) {
    if (list.empty()) return;
    const int n = int(list.size());
    const int cols = int(std::ceil(std::sqrt(double(n))));
    const int rows = (n + cols - 1) / cols;
    for (int i = 0; i < n; ++i) {
      const TPlaced& p = list[size_t(i)];
      if (!p.Here()) continue;
      const int c = i % cols, row = i / cols;
      const int x0 = r.Width() * c / cols, x1 = r.Width() * (c + 1) / cols;
      const int y0 = r.Height() * row / rows, y1 = r.Height() * (row + 1) / rows;
      p.form->SetBounds(r.Left + x0, r.Top + y0, x1 - x0, y1 - y0);
    }
  });
}

void TCustomForm::Next() { StepChildren(clientHandle_, false); }

void TCustomForm::Previous() { StepChildren(clientHandle_, true); }

void TCustomForm::ArrangeIcons() { ArrangeClientIcons(clientHandle_); }
