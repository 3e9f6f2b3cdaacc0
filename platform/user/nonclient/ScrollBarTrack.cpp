// The scroll-bar tracking loop and the "SCROLLBAR" control class.
#include "platform/gdi/Gdi.h"
#include "platform/user/windows/DefWindowProc.h"
#include "platform/user/input/Input.h"
#include "platform/user/input/MessageQueue.h"
#include "platform/user/paint/Paint.h"
#include "platform/user/nonclient/ScrollBarsInternal.h"
#include "platform/user/input/Timers.h"
#include "platform/user/windows/Window.h"
#include "platform/user/windows/WindowClass.h"
#include "platform/user/windows/WindowPos.h"

namespace {

// Auto-repeat of arrow and page presses.
constexpr UINT kFirstRepeatMs = 200;
// The first repeat waits kFirstRepeatMs, and each later tick rearms the same timer at kRepeatMs.
constexpr UINT kRepeatMs = 50;
// The loop consumes only WM_TIMER messages that carry this id for the tracked window.
constexpr std::uintptr_t kRepeatTimerId = 0xFFF5C011;

// Converts a screen point into the coordinates ScrollBarGeometry uses: client-relative for a
// control, window-relative for a window's own bars.
POINT BarLocal(const WND* w, int bar, POINT screen) {
  POINT o = bar == SB_CTL ? ClientOriginScreen(w) : WindowOriginScreen(w);
  return POINT{screen.X - o.X, screen.Y - o.Y};
}

// Distance of a local point from the start of the bar, measured along its axis.
int Along(const TBarGeometry& g, POINT local) { return g.vertical ? local.Y - g.rect.Top : local.X - g.rect.Left; }

// Scroll code for a pressed arrow or page area. The thumb gives -1, and the thumb path never sends
// it because it uses its own codes.
int CodeFor(TBarPart part) {
  switch (part) {
    case TBarPart::LeftArrow: return SB_LINEUP;
    case TBarPart::RightArrow: return SB_LINEDOWN;
    case TBarPart::PageLeft: return SB_PAGEUP;
    case TBarPart::PageRight: return SB_PAGEDOWN;
    default: return -1;
  }
}

// Changes the highlighted part and repaints only when it differs, so mouse moves that stay in the
// same state cause no redraw.
void SetPressed(WND* w, int bar, TBarPart part) {
  TScrollBarData* d = ScrollBarData(w, bar, false);
  if (!d || d->pressed == part) return;
  d->pressed = part;
  RedrawScrollBar(w, bar);
}

}  // namespace

// Runs a modal loop while the left button holds a scroll-bar part, with mouse capture on w. Arrows
// and page areas send their code once at the press and again on each repeat-timer tick. The thumb
// sends SB_THUMBTRACK for each changed position and SB_THUMBPOSITION on release. Every exit from
// the loop ends with SB_ENDSCROLL, and a WM_QUIT seen inside the loop is posted again after
// cleanup.
void TrackScrollBar(WND* w, int bar, POINT screen) {
  TScrollBarData* d = ScrollBarData(w, bar, false);
  if (!d || d->arrows == ESB_DISABLE_BOTH) return;
  TBarGeometry g = ScrollBarGeometry(w, bar);
  const TBarPart part = ScrollBarPartAt(g, BarLocal(w, bar, screen));
  // A press on a disabled arrow, or on no part at all (including the track of a bar with no
  // thumb), starts nothing.
  if (part == TBarPart::None || (part == TBarPart::LeftArrow && (d->arrows & ESB_DISABLE_LTUP)) ||
      (part == TBarPart::RightArrow && (d->arrows & ESB_DISABLE_RTDN)))
    return;
  // Handlers that run during the loop can destroy w, so each step after a send or dispatch checks
  // w->dead before touching it.
  TWindowPin pin(w);
  // A control tells its parent (or owner), naming itself in lParam.
  WND* target = bar == SB_CTL ? (w->IsChild() ? w->parent : w->owner) : w;
  // notify sends nothing once the target handle no longer carries the serial it had at the start.
  const std::uint64_t targetSerial = target ? target->serial : 0;
  const HWND targetHandle = HandleOf(target);
  const UINT msg = g.vertical ? WM_VSCROLL : WM_HSCROLL;
  const LPARAM lp = bar == SB_CTL ? reinterpret_cast<LPARAM>(HandleOf(w)) : 0;
  auto notify = [&](int code, int pos) {
    if (target && WindowSerial(targetHandle) == targetSerial) SendMessage(targetHandle, msg, MAKEWPARAM(code, pos), lp);
  };
  const int code = CodeFor(part);
  const bool thumb = part == TBarPart::Thumb;
  // Offset of the press inside the thumb, kept so the thumb moves with the cursor instead of
  // jumping its start to it. A press 5 pixels into the thumb keeps the thumb's start at the cursor
  // minus 5.
  const int grab = thumb ? Along(g, BarLocal(w, bar, screen)) - g.thumbPos : 0;
  POINT cursor = screen;

  SetCapture(HandleOf(w));
  d->pressed = part;
  if (thumb) {
    d->tracking = true;
    // While tracking, the thumb is drawn at trackPos; pos itself is not changed here.
    d->trackPos = d->pos;
  }
  RedrawScrollBar(w, bar);
  if (!thumb) {
    notify(code, 0);
    // The first notification has just been sent, so the timer starts with the longer delay.
    if (!w->dead) SetTimer(HandleOf(w), kRepeatTimerId, kFirstRepeatMs, nullptr);
  }
  bool quit = false;
  int quitCode = 0;
  MSG m;
  // Besides the explicit breaks below, the loop ends when w is destroyed or loses capture.
  while (!w->dead && GetCapture() == HandleOf(w)) {
    if (!PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      WaitMessage();
      continue;
    }
    if (m.message == WM_QUIT) {
      quit = true;
      // WM_QUIT is held and reposted after cleanup so that an outer loop still sees it.
      quitCode = int(m.wParam);
      break;
    }
    if (m.message == WM_TIMER && m.hwnd == HandleOf(w) && m.wParam == kRepeatTimerId) {
      // A release that never came here (a loop run by a scroll handler
      // took it) ends the tracking too.
      if (GetKeyState(VK_LBUTTON) >= 0) break;
      SetTimer(HandleOf(w), kRepeatTimerId, kRepeatMs, nullptr);
      // Repeats only while the cursor is on the part pressed: a page click
      // stops once the thumb has come under the cursor.
      if (ScrollBarPartAt(ScrollBarGeometry(w, bar), BarLocal(w, bar, cursor)) == part) notify(code, 0);
      continue;
    }
    if (m.message == WM_MOUSEMOVE && m.hwnd == HandleOf(w)) {
      cursor = m.pt;
      g = ScrollBarGeometry(w, bar);
      // Geometry and data are fetched again because a scroll handler may have changed the range,
      // the position or the bar itself.
      d = ScrollBarData(w, bar, false);
      if (!d) break;
      if (thumb) {
        int pos = ScrollPosFromThumb(*d, g, Along(g, BarLocal(w, bar, cursor)) - grab);
        if (pos != d->trackPos) {
          d->trackPos = pos;
          RedrawScrollBar(w, bar);
          notify(SB_THUMBTRACK, pos);
        }
      } else {
        // Moving off the pressed part removes its highlight and moving back restores it; the timer
        // likewise repeats only while the cursor is on that part.
        SetPressed(w, bar, ScrollBarPartAt(g, BarLocal(w, bar, cursor)) == part ? part : TBarPart::None);
      }
      continue;
    }
    if (m.message == WM_LBUTTONUP && m.hwnd == HandleOf(w)) break;
    // Other mouse messages are swallowed while tracking; everything else is dispatched so that
    // timers and painting keep working.
    if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) continue;
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  if (!w->dead) KillTimer(HandleOf(w), kRepeatTimerId);
  if (!w->dead && GetCapture() == HandleOf(w)) ReleaseCapture();
  // The data is looked up again after each send, since the handler may have removed it or
  // destroyed w.
  if (!w->dead && (d = ScrollBarData(w, bar, false))) {
    d->pressed = TBarPart::None;
    if (thumb) notify(SB_THUMBPOSITION, d->trackPos);
    if (!w->dead && (d = ScrollBarData(w, bar, false))) {
      d->tracking = false;
      RedrawScrollBar(w, bar);
    }
  }
  notify(SB_ENDSCROLL, 0);
  if (quit) PostQuitMessage(quitCode);
}

// Maps a non-client hit code to its bar; any code other than HTVSCROLL is treated as the
// horizontal bar.
void TrackWindowScrollBar(WND* w, int hit, POINT screen) {
  int bar = hit == HTVSCROLL ? SB_VERT : SB_HORZ;
  if (ScrollBarVisible(w, bar)) TrackScrollBar(w, bar, screen);
}

namespace {

// The scroll request a key makes, or -1.
int KeyScrollCode(WPARAM vk) {
  switch (vk) {
    case VK_LEFT: case VK_UP: return SB_LINEUP;
    case VK_RIGHT: case VK_DOWN: return SB_LINEDOWN;
    case VK_PRIOR: return SB_PAGEUP;
    case VK_NEXT: return SB_PAGEDOWN;
    case VK_HOME: return SB_TOP;
    case VK_END: return SB_BOTTOM;
  }
  return -1;
}

// Returns the old position when setting the range moved it, and 0 otherwise.
LRESULT SetRange(HWND h, int minPos, int maxPos, BOOL redraw) {
  const int before = GetScrollPos(h, SB_CTL);
  SetScrollRange(h, SB_CTL, minPos, maxPos, redraw);
  const int after = GetScrollPos(h, SB_CTL);
  return after != before ? before : 0;
}

// Window procedure of the SCROLLBAR class. SBM_ messages map onto the scroll API with SB_CTL on
// the control itself, keys become scroll notifications to the parent, and a button press runs
// TrackScrollBar.
LRESULT ScrollBarControlProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  WND* w = LiveWindow(h);
  if (!w) return 0;
  switch (m) {
    case SBM_SETPOS: return SetScrollPos(h, SB_CTL, int(wp), lp != 0);
    case SBM_GETPOS: return GetScrollPos(h, SB_CTL);
    case SBM_SETRANGE: return SetRange(h, int(wp), int(lp), FALSE);
    case SBM_SETRANGEREDRAW: return SetRange(h, int(wp), int(lp), TRUE);
    case SBM_GETRANGE: {
      int lo = 0, hi = 0;
      GetScrollRange(h, SB_CTL, &lo, &hi);
      // wParam and lParam are optional pointers that receive the low and high ends of the range.
      if (int* p = reinterpret_cast<int*>(wp)) *p = lo;
      if (int* p = reinterpret_cast<int*>(lp)) *p = hi;
      return 0;
    }
    case SBM_ENABLE_ARROWS: return EnableScrollBar(h, SB_CTL, UINT(wp));
    case SBM_SETSCROLLINFO: return SetScrollInfo(h, SB_CTL, reinterpret_cast<const SCROLLINFO*>(lp), wp != 0);
    case SBM_GETSCROLLINFO: return GetScrollInfo(h, SB_CTL, reinterpret_cast<SCROLLINFO*>(lp));
    case SBM_GETSCROLLBARINFO:
      return GetScrollBarInfo(h, OBJID_CLIENT, reinterpret_cast<SCROLLBARINFO*>(lp));
    case WM_GETDLGCODE: return 0x0001;  // DLGC_WANTARROWS
    case WM_KEYDOWN: {
      const int code = KeyScrollCode(wp);
      HWND parent = GetParent(h);
      // A scrolling key sends its request and then SB_ENDSCROLL; the second send is skipped if the
      // first destroyed either window.
      if (code < 0 || !parent) return 0;
      const UINT msg = (w->style & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
      TWindowPin pin(w);
      SendMessage(parent, msg, WPARAM(code), reinterpret_cast<LPARAM>(h));
      if (!w->dead && IsWindow(parent)) SendMessage(parent, msg, SB_ENDSCROLL, reinterpret_cast<LPARAM>(h));
      return 0;
    }
    // Creates the control's data now, so later SBM_ calls find an empty range rather than no data.
    case WM_CREATE: ScrollBarData(w, SB_CTL, true); return 0;
    case WM_ERASEBKGND: return 1;  // WM_PAINT covers every pixel
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      if (dc) DrawScrollBar(dc, w, SB_CTL, ScrollBarGeometry(w, SB_CTL));
      EndPaint(h, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      POINT p = LParamToPoint(lp);
      // The press arrives in client coordinates and is converted to the screen coordinates
      // TrackScrollBar expects.
      ClientToScreen(h, &p);
      TrackScrollBar(w, SB_CTL, p);
      return 0;
    }
    case WM_ENABLE: InvalidateRect(h, nullptr, FALSE); return 0;
  }
  return DefWindowProc(h, m, wp, lp);
}

// Registers the class during static initialization; the flag exists only to run the lambda.
[[maybe_unused]] const bool g_scrollBarClassRegistered = [] {
  WNDCLASS wc;
  wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = ScrollBarControlProc;
  wc.lpszClassName = "SCROLLBAR";
  return RegisterClass(&wc) != 0;
}();

}  // namespace
