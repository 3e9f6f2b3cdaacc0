// Notification-area icons on X11: a small window per icon, docked into the
// system tray by the freedesktop protocol (a dock request to the owner of
// _NET_SYSTEM_TRAY_S<screen>, which embeds it by XEmbed). Clicks on it go
// back to the icon's window as its callback message. Trays show no tips of
// their own for embedded icons: the tip is a window of ours, its text drawn
// by the platform's own text path.
#include "platform/backend/x11/X11State.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/Text.h"

#include "platform/user/input/MessageQueue.h"
#include "platform/user/input/Input.h"
#include "platform/user/system/NotifyIcon.h"
#include "platform/user/windows/Window.h"

namespace {

constexpr long kSystemTrayRequestDock = 0;
constexpr long kXEmbedMapped = 1;
constexpr int kTrayIconSize = 22;

Atom TrayAtom(TX11State& s, const std::string& name) { return XInternAtom(s.dpy, name.c_str(), False); }

Atom TraySelection(TX11State& s) { return TrayAtom(s, "_NET_SYSTEM_TRAY_S" + std::to_string(s.screen)); }

Window TrayManager(TX11State& s) { return XGetSelectionOwner(s.dpy, TraySelection(s)); }

// A tray announces itself to the root window when it starts: watched from
// the first icon on, so icons come (back) when a tray (re)starts.
void TrayWatchRoot(TX11State& s) {
  // Only the first call changes the root's mask; later icons find the flag set and return at once.
  if (s.trayWatching) return;
  s.trayWatching = true;
  XWindowAttributes wa{};
  // The client's current root mask is read and widened, so root events selected elsewhere in the
  // backend keep arriving.
  XGetWindowAttributes(s.dpy, s.root, &wa);
  XSelectInput(s.dpy, s.root, wa.your_event_mask | StructureNotifyMask);
}

// Both the classic WM_NAME and the UTF-8 _NET_WM_NAME are set, so a reader of either sees the tip
// text.
void TrayName(TX11State& s, Window w, const std::string& tip) {
  XStoreName(s.dpy, w, tip.c_str());
  XChangeProperty(s.dpy, w, s.atoms.netWmName, s.atoms.utf8String, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(tip.data()), int(tip.size()));
}

// A straight 0x00RRGGBB colour as a pixel of the screen's visual.
unsigned long TrayPixel(const Visual* v, std::uint32_t rgb) {
  // Puts an 8-bit channel under a visual mask: it finds the mask's lowest set bit and the length
  // of the run, keeps that many top bits of the value and shifts them into place. For mask 0xF800
  // and value 0xFF: shift 11, bits 5, 0xFF >> 3 = 31, giving 0xF800.
  auto place = [](unsigned long mask, unsigned value) {
    // A visual without this channel contributes nothing to the pixel.
    if (!mask) return 0ul;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    int bits = 0;
    while ((mask >> (shift + bits)) & 1) ++bits;
    // A run wider than 8 bits takes the value unshifted at the run's low end.
    return (static_cast<unsigned long>(value >> (8 - std::min(bits, 8))) << shift) & mask;
  };
  return place(v->red_mask, (rgb >> 16) & 0xFF) | place(v->green_mask, (rgb >> 8) & 0xFF) |
         place(v->blue_mask, rgb & 0xFF);
}

// The icon scaled to the window, its clear pixels left to the tray's
// background.
void TrayPaint(TX11State& s, Window w, const TX11TrayIcon& t) {
  // Clearing to the ParentRelative background first means pixels skipped below show the tray
  // behind the icon.
  XClearWindow(s.dpy, w);
  if (t.argb.empty() || t.iconWidth <= 0 || t.iconHeight <= 0) return;
  GC gc = XCreateGC(s.dpy, w, 0, nullptr);
  // The picture fills the largest centred square of the window; a 24x22 window gives side 22 at ox
  // 1, oy 0.
  const int side = std::min(t.width, t.height);
  const int ox = (t.width - side) / 2, oy = (t.height - side) / 2;
  for (int y = 0; y < side; ++y) {
    // Nearest-neighbour scaling: for a 16-pixel icon in a side of 22, y = 21 reads row 21 * 16 /
    // 22 = 15.
    const int sy = y * t.iconHeight / side;
    for (int x = 0; x < side; ++x) {
      const std::uint32_t c = t.argb[std::size_t(sy) * std::size_t(t.iconWidth) + std::size_t(x * t.iconWidth / side)];
      // Alpha is a threshold, not a blend: pixels under half opacity are skipped.
      if ((c >> 24) < 128) continue;
      // The top byte is dropped before the colour is mapped to the visual; one foreground change
      // and one point request per drawn pixel.
      XSetForeground(s.dpy, gc, TrayPixel(s.visual, c & 0xFFFFFF));
      XDrawPoint(s.dpy, w, gc, ox + x, oy + y);
    }
  }
  XFreeGC(s.dpy, gc);
}

// The size every tray is told the icon wants: its square, also as the base
// and least size, which trays that size by the hints (GTK's) go by.
void TraySizeHints(TX11State& s, Window w) {
  XSizeHints hints{};
  hints.flags = PSize | PMinSize | PBaseSize;
  hints.width = hints.height = kTrayIconSize;
  hints.min_width = hints.min_height = kTrayIconSize;
  hints.base_width = hints.base_height = kTrayIconSize;
  XSetWMNormalHints(s.dpy, w, &hints);
}

// The tip's picture: its text in the font the platform's tips use, drawn by
// the platform's text path (so every script the fonts cover shows), black
// on the info colour, 4 and 3 pixels of margin.
void TrayRenderTip(TX11TrayIcon& t) {
  // Reset first, so any early return leaves an empty picture, which TrayShowTip takes as nothing
  // to show.
  t.tipPixels.clear();
  t.tipWidth = t.tipHeight = 0;
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return;
  // The old font is kept so it can go back into the DC before the DC is deleted.
  const HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  constexpr UINT kFormat = DT_SINGLELINE | DT_NOPREFIX | DT_LEFT | DT_TOP;
  RECT text{0, 0, 0, 0};
  // With DT_CALCRECT nothing is drawn; the rect only grows to the text's extent.
  DrawText(dc, t.tip.c_str(), int(t.tip.size()), &text, kFormat | DT_CALCRECT);
  // The extent is capped at 4096 by 256, then the margins are added: 8 across and 6 down. A 100x16
  // text gives a 108x22 picture.
  const int w = std::min(text.Width(), 4096) + 8, h = std::min(text.Height(), 256) + 6;
  BITMAPINFO bmi;
  bmi.bmiHeader.biWidth = w;
  // A negative height makes the section top-down, so memory runs from the top row and rows copy
  // into tipPixels in picture order.
  bmi.bmiHeader.biHeight = -h;
  bmi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bmp && bits) {
    const HGDIOBJ oldBitmap = SelectObject(dc, bmp);
    // The same info colour TrayShowTip gives the window background, so the window matches the
    // picture before the first Expose paints it.
    HBRUSH back = CreateSolidBrush(RGB(0xFF, 0xFF, 0xE1));
    RECT all{0, 0, w, h};
    FillRect(dc, &all, back);
    DeleteObject(back);
    // Transparent mode keeps the text's cells from repainting the background behind the glyphs.
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    RECT at{4, 3, w - 4, h - 3};
    DrawText(dc, t.tip.c_str(), int(t.tip.size()), &at, kFormat);
    const auto* first = static_cast<const std::uint32_t*>(bits);
    // Exactly w * h values: a 32-bit row is w * 4 bytes, already a multiple of 4, so there is no
    // row padding.
    t.tipPixels.assign(first, first + std::size_t(w) * std::size_t(h));
    t.tipWidth = w;
    t.tipHeight = h;
    SelectObject(dc, oldBitmap);
  }
  if (bmp) DeleteObject(bmp);
  SelectObject(dc, oldFont);
  DeleteDC(dc);
}

// The tip in a small window below the pointer.
void TrayShowTip(TX11State& s, TX11TrayIcon& t, int rootX, int rootY) {
  // An empty tip shows nothing, and an existing tip window is kept, so repeated EnterNotify never
  // stacks windows.
  if (t.tip.empty() || t.tipWindow) return;
  TrayRenderTip(t);
  if (t.tipPixels.empty()) return;
  const int w = t.tipWidth, h = t.tipHeight;
  XSetWindowAttributes a{};
  // Override-redirect keeps the window manager from framing or placing the tip.
  a.override_redirect = True;
  a.background_pixel = TrayPixel(s.visual, 0xFFFFE1);
  a.border_pixel = TrayPixel(s.visual, 0x000000);
  const int screenW = DisplayWidth(s.dpy, s.screen), screenH = DisplayHeight(s.dpy, s.screen);
  // Clamped so the tip and its 1-pixel borders stay on screen across; screen 1920, w 108, pointer
  // x 1900 gives x = 1810.
  const int x = std::max(0, std::min(rootX, screenW - w - 2));
  // Normally 20 pixels below the pointer; if that runs past the bottom edge it goes 8 pixels above
  // instead, never above 0. Screen 1080, y 1070, h 22 gives y = 1040.
  const int y = rootY + 20 + h > screenH ? std::max(0, rootY - h - 8) : rootY + 20;
  t.tipWindow = XCreateWindow(s.dpy, s.root, x, y, unsigned(w), unsigned(h), 1, CopyFromParent, InputOutput,
                              CopyFromParent, CWOverrideRedirect | CWBackPixel | CWBorderPixel, &a);
  TrayName(s, t.tipWindow, t.tip);
  // Only Expose is selected: HandleX11Tray matches it to this icon and TrayPaintTip puts the
  // picture.
  XSelectInput(s.dpy, t.tipWindow, ExposureMask);
  XMapRaised(s.dpy, t.tipWindow);
  XFlush(s.dpy);
}

void TrayHideTip(TX11State& s, TX11TrayIcon& t) {
  if (!t.tipWindow) return;
  XDestroyWindow(s.dpy, t.tipWindow);
  // Zeroed so TrayShowTip can make a new window and HandleX11Tray stops matching events to the old
  // id.
  t.tipWindow = 0;
  XFlush(s.dpy);
}

void TrayPaintTip(TX11State& s, const TX11TrayIcon& t) {
  if (t.tipPixels.empty()) return;
  // With a null data pointer Xlib still works out bits_per_pixel and bytes_per_line for the depth;
  // the buffer is attached afterwards.
  XImage* img = XCreateImage(s.dpy, s.visual, unsigned(s.depth), ZPixmap, 0, nullptr, unsigned(t.tipWidth),
                             unsigned(t.tipHeight), 32, 0);
  if (!img) return;
  // Rows in this machine's order; Xlib swaps them for the server if needed.
  if constexpr (std::endian::native == std::endian::little) img->byte_order = LSBFirst;
  else img->byte_order = MSBFirst;
  // Sized from Xlib's own row pitch, which can exceed tipWidth * 4 with padding.
  std::vector<char> data(std::size_t(img->bytes_per_line) * std::size_t(t.tipHeight));
  img->data = data.data();
  for (int y = 0; y < t.tipHeight; ++y) {
    const std::uint32_t* row = t.tipPixels.data() + std::size_t(y) * std::size_t(t.tipWidth);
    // With s.directPixels set and 32-bit image pixels, a row is copied as it is; otherwise each
    // pixel goes through TrayPixel and XPutPixel.
    if (s.directPixels && img->bits_per_pixel == 32) {
      std::memcpy(img->data + std::ptrdiff_t(y) * img->bytes_per_line, row, std::size_t(t.tipWidth) * 4);
      continue;
    }
    for (int x = 0; x < t.tipWidth; ++x) XPutPixel(img, x, y, TrayPixel(s.visual, row[x] & 0xFFFFFF));
  }
  GC gc = XCreateGC(s.dpy, t.tipWindow, 0, nullptr);
  XPutImage(s.dpy, t.tipWindow, gc, img, 0, 0, 0, 0, unsigned(t.tipWidth), unsigned(t.tipHeight));
  XFreeGC(s.dpy, gc);
  img->data = nullptr;  // the vector owns the pixels
  XDestroyImage(img);
}

Window TrayFind(TX11State& s, HWND hwnd, UINT id) {
  // A linear scan; a pair of hwnd and id has at most one window, since Add refuses a second and
  // Modify never changes the pair.
  for (const auto& [w, t] : s.trayIcons)
    if (t.hwnd == hwnd && t.id == id) return w;
  return 0;
}

void TrayPost(const TX11TrayIcon& t, UINT mouseMessage) {
  // The icon id goes in wParam and the mouse message in lParam, on the callback message the caller
  // asked for.
  PostMessage(t.hwnd, t.callbackMessage, WPARAM(t.id), LPARAM(mouseMessage));
}

}  // namespace

// False for an Add of an existing icon or with no tray running, and for a Modify or Delete of an
// unknown one.
bool X11TrayIcon(TX11State& s, TTrayOp op, const TTrayIconRec& icon) {
  Window w = TrayFind(s, icon.hwnd, icon.id);
  switch (op) {
    case TTrayOp::Add: {
      if (w) return false;
      // Root watching starts even if the Add then fails for lack of a tray, so a tray that starts
      // later is still noticed.
      TrayWatchRoot(s);
      const Window manager = TrayManager(s);
      if (!manager) return false;
      XSetWindowAttributes a{};
      // ParentRelative lets the tray's background show through the pixels TrayPaint skips.
      a.background_pixmap = ParentRelative;
      // Crossings drive the tip, motion and buttons drive the callbacks, and StructureNotify
      // brings the size the tray gives the window.
      a.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | StructureNotifyMask |
                     EnterWindowMask | LeaveWindowMask;
      // Created unmapped on the root at the protocol size; the tray embeds it through XEmbed.
      w = XCreateWindow(s.dpy, s.root, 0, 0, kTrayIconSize, kTrayIconSize, 0, CopyFromParent, InputOutput,
                        CopyFromParent, CWBackPixmap | CWEventMask, &a);
      const long info[2] = {0, kXEmbedMapped};
      const Atom xembedInfo = TrayAtom(s, "_XEMBED_INFO");
      XChangeProperty(s.dpy, w, xembedInfo, xembedInfo, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(info), 2);
      TrayName(s, w, icon.tip);
      TraySizeHints(s, w);
      // The record is keyed by the X window, which is how HandleX11Tray finds it for each event.
      TX11TrayIcon& t = s.trayIcons[w];
      t.hwnd = icon.hwnd;
      t.id = icon.id;
      t.callbackMessage = icon.callbackMessage;
      t.argb = icon.argb;
      t.iconWidth = icon.width;
      t.iconHeight = icon.height;
      t.tip = icon.tip;
      XEvent ev{};
      ev.xclient.type = ClientMessage;
      ev.xclient.window = manager;
      ev.xclient.message_type = TrayAtom(s, "_NET_SYSTEM_TRAY_OPCODE");
      ev.xclient.format = 32;
      ev.xclient.data.l[0] = CurrentTime;
      ev.xclient.data.l[1] = kSystemTrayRequestDock;
      ev.xclient.data.l[2] = long(w);
      // An empty event mask sends the event only to the client that created the manager window.
      XSendEvent(s.dpy, manager, False, NoEventMask, &ev);
      XFlush(s.dpy);
      return true;
    }
    case TTrayOp::Modify: {
      if (!w) return false;
      TX11TrayIcon& t = s.trayIcons[w];
      t.callbackMessage = icon.callbackMessage;
      t.argb = icon.argb;
      t.iconWidth = icon.width;
      t.iconHeight = icon.height;
      // A changed tip takes the shown one down; the new text is rendered the next time the pointer
      // enters.
      if (t.tip != icon.tip) TrayHideTip(s, t);
      t.tip = icon.tip;
      TrayName(s, w, icon.tip);
      // Repainted at once with the new picture, at the size last recorded from ConfigureNotify.
      TrayPaint(s, w, t);
      XFlush(s.dpy);
      return true;
    }
    case TTrayOp::Delete:
      if (!w) return false;
      // The tip goes before the record is erased, since its window id lives in the record.
      TrayHideTip(s, s.trayIcons[w]);
      s.trayIcons.erase(w);
      XDestroyWindow(s.dpy, w);
      XFlush(s.dpy);
      return true;
  }
  return false;
}

void FreeX11TrayIcons(TX11State& s) {
  // The map is cleared after the loop, not during it, so the iteration stays valid.
  for (auto& [w, t] : s.trayIcons) {
    TrayHideTip(s, t);
    XDestroyWindow(s.dpy, w);
  }
  s.trayIcons.clear();
}

bool HandleX11Tray(TX11State& s, XEvent& ev) {
  // A tray that takes this screen's selection announces it with a MANAGER ClientMessage on the
  // root, the selection atom in data.l[1].
  if (ev.type == ClientMessage && ev.xclient.window == s.root && ev.xclient.format == 32 &&
      ev.xclient.message_type == TrayAtom(s, "MANAGER") && Atom(ev.xclient.data.l[1]) == TraySelection(s)) {
    // A new tray: the icons docked into the one before are gone with it.
    FreeX11TrayIcons(s);
    NotifyAreaRestarted();
    return true;
  }
  // Tip windows are not map keys, so they are found by a scan; every event on one is consumed
  // here.
  for (auto& [w, t] : s.trayIcons)
    if (t.tipWindow && t.tipWindow == ev.xany.window) {
      // Count 0 marks the last Expose of a series, so the picture is put once per series.
      if (ev.type == Expose && ev.xexpose.count == 0) TrayPaintTip(s, t);
      return true;
    }
  auto it = s.trayIcons.find(ev.xany.window);
  if (it == s.trayIcons.end()) return false;
  TX11TrayIcon& t = it->second;
  switch (ev.type) {
    case Expose:
      if (ev.xexpose.count == 0) TrayPaint(s, ev.xany.window, t);
      break;
    case ConfigureNotify:
      // The tray's size, at least 1, kept for TrayPaint's scaling.
      t.width = std::max(ev.xconfigure.width, 1);
      t.height = std::max(ev.xconfigure.height, 1);
      break;
    case EnterNotify: TrayShowTip(s, t, ev.xcrossing.x_root, ev.xcrossing.y_root); break;
    case LeaveNotify: TrayHideTip(s, t); break;
    case MotionNotify:
      // The global pointer position is updated before the message is posted, so a handler reading
      // it sees this move.
      InputMouseMove(POINT{ev.xmotion.x_root, ev.xmotion.y_root});
      TrayPost(t, WM_MOUSEMOVE);
      break;
    case ButtonPress: {
      TrayHideTip(s, t);
      const unsigned b = ev.xbutton.button;
      // Only buttons 1 to 3 map to messages; presses of any other button still take the tip down
      // but post nothing.
      if (b < 1 || b > 3) break;
      InputMouseMove(POINT{ev.xbutton.x_root, ev.xbutton.y_root});
      // A double click is the same button pressed again within the double-click time of the
      // previous press.
      const bool dbl = b == t.lastButton && ev.xbutton.time - t.lastPress <= Time(GetDoubleClickTime());
      // After a double click lastButton resets to 0, so a third quick press counts as a plain
      // press.
      t.lastButton = dbl ? 0 : b;
      t.lastPress = ev.xbutton.time;
      // Indexed by button - 1: 1 left, 2 middle, 3 right.
      static constexpr UINT down[3] = {WM_LBUTTONDOWN, WM_MBUTTONDOWN, WM_RBUTTONDOWN};
      static constexpr UINT dblclk[3] = {WM_LBUTTONDBLCLK, WM_MBUTTONDBLCLK, WM_RBUTTONDBLCLK};
      TrayPost(t, dbl ? dblclk[b - 1] : down[b - 1]);
      break;
    }
    case ButtonRelease: {
      const unsigned b = ev.xbutton.button;
      if (b < 1 || b > 3) break;
      static constexpr UINT up[3] = {WM_LBUTTONUP, WM_MBUTTONUP, WM_RBUTTONUP};
      TrayPost(t, up[b - 1]);
      break;
    }
    default: break;
  }
  // Every event on an icon window is consumed, whether or not a case handled it.
  return true;
}

// 0 when no icon matches the pair.
std::uintptr_t TX11Display::TrayWindowOf(HWND hwnd, UINT id) const { return TrayFind(*s_, hwnd, id); }
