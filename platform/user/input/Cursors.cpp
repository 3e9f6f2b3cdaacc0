/*
 * Draws stock cursors and icons on first use and keeps the process-wide cursor state: the current
 * cursor, the show counter and the clip rectangle. LoadCursor and LoadIcon turn an integer
 * resource id into a 32 x 32 GdiIcon. Each id is drawn once under one lock, cached in a per-loader
 * map, and its handle is returned on every later call. SetCursor, ShowCursor and DestroyCursor
 * tell the current display only when what it shows changes. ClipCursor stores a clip narrowed to
 * the virtual screen, and ClampToCursorClip applies that clip to pointer positions. IconToArgb
 * turns icon pixels and mask into ARGB for PassIconToDisplay.
 */
#include "platform/user/input/Cursors.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/gdi/Gdi.h"
#include "platform/graphics/Icon.h"
#include "platform/rtl/core/Exceptions.h"
#include "platform/user/input/Input.h"
#include "platform/user/system/SysMetrics.h"
#include "platform/user/windows/WindowInternal.h"

namespace {

// Set by SetCursor and read by GetCursor; DestroyCursor clears it when the current cursor is
// freed.
HCURSOR g_current = nullptr;
// The cursor shows while this is zero or more, so it starts visible; one ShowCursor(FALSE) from 0
// makes it -1 and hides it.
int g_showCount = 0;
// Empty means no clip, and ClampToCursorClip then returns points unchanged.
std::optional<RECT> g_cursorClip;

constexpr int kStockSize = 32;
// Plain 0xRRGGBB with no alpha byte; IconToArgb adds opaque alpha for unmasked pixels.
constexpr std::uint32_t kBlack = 0x000000, kWhite = 0xFFFFFF;

// A shared 32 x 32 picture, fully transparent until drawn on.
GdiIcon* NewStock(bool isIcon, int systemId, POINT hotSpot) {
  auto icon = std::make_unique<GdiIcon>();
  icon->isIcon = isIcon;
  icon->systemId = systemId;
  icon->hotSpot = hotSpot;
  icon->width = icon->height = kStockSize;
  icon->stock = true;  // DestroyCursor / DestroyIcon leave it alone
  icon->color.assign(kStockSize * kStockSize, 0);
  // A mask of 1 marks a pixel transparent, so the new picture is fully clear; Put clears the mask
  // bit of each pixel it paints.
  icon->mask.assign(kStockSize * kStockSize, 1);
  GdiIcon* raw = icon.release();
  GdiAddIcon(raw);
  return raw;
}

// Points outside the picture are dropped, so shapes may run past the edges; the hand cursor's
// cross around (6, 0) starts at x = -2 and y = -8 and is clipped.
void Put(GdiIcon* icon, int x, int y, std::uint32_t rgb) {
  if (x < 0 || y < 0 || x >= icon->width || y >= icon->height) return;
  // Row-major: pixel (x, y) is at y * width + x.
  const std::size_t i = std::size_t(y) * std::size_t(icon->width) + std::size_t(x);
  icon->mask[i] = 0;
  icon->color[i] = rgb;
}

// Half-open on both axes, x0 <= x < x1 and y0 <= y < y1, so an empty or inverted range paints
// nothing.
void Fill(GdiIcon* icon, int x0, int y0, int x1, int y1, std::uint32_t rgb) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) Put(icon, x, y, rgb);
}

// Pixels whose centre lies within radius r of (16, 16).
void Disc(GdiIcon* icon, int r, std::uint32_t rgb) {
  for (int y = 0; y < kStockSize; ++y)
    for (int x = 0; x < kStockSize; ++x) {
      // Doubled coordinates keep the test in integers: a pixel centre at x + 0.5, measured from 16
      // and doubled, is 2x + 1 - 32, and the radius doubles to 2r.
      const int dx = 2 * x + 1 - kStockSize, dy = 2 * y + 1 - kStockSize;
      if (dx * dx + dy * dy <= 4 * r * r) Put(icon, x, y, rgb);
    }
}

// Pointing cursors have their hot spot at the tip, IDC_UPARROW at the top centre, and IDC_HAND at
// (6, 0); every other id is centred.
POINT CursorHotSpot(int id) {
  switch (id) {
    case IDC_ARROW: case IDC_APPSTARTING: case IDC_HELP: return POINT{0, 0};
    case IDC_UPARROW: return POINT{16, 0};
    case IDC_HAND: return POINT{6, 0};
  }
  return POINT{16, 16};
}

// Plain pictures: an arrow for the pointing cursors, a cross through the
// hot spot for the others.
void DrawCursor(GdiIcon* c, int id) {
  const POINT h = c->hotSpot;
  // Only hot spot (0, 0) gets the arrow. Row y spans x = 0 .. y/2 + 1, black at both ends and
  // along row 16, white between; row 10, for example, is black at x = 0 and 6 and white at 1..5.
  if (h.X == 0 && h.Y == 0) {
    for (int y = 0; y < 17; ++y)
      for (int x = 0; x <= y / 2 + 1 && x < 12; ++x)
        Put(c, x, y, (x == 0 || x == y / 2 + 1 || y == 16) ? kBlack : kWhite);
    return;
  }
  (void)id;
  // White three-pixel bars 17 long go down first, then one-pixel black bars 15 long over their
  // middles, giving a black cross outlined in white.
  Fill(c, h.X - 8, h.Y - 1, h.X + 9, h.Y + 2, kWhite);
  Fill(c, h.X - 1, h.Y - 8, h.X + 2, h.Y + 9, kWhite);
  Fill(c, h.X - 7, h.Y, h.X + 8, h.Y + 1, kBlack);
  Fill(c, h.X, h.Y - 7, h.X + 1, h.Y + 8, kBlack);
}

void DrawStockIcon(GdiIcon* icon, int id) {
  switch (id) {
    case IDI_HAND:  // a red disc with a white cross
      Disc(icon, 15, 0xC00000);
      // Two diagonals three pixels wide through the centre: the first runs down to the right, the
      // second down to the left.
      for (int i = -6; i <= 6; ++i)
        for (int t = -1; t <= 1; ++t) {
          Put(icon, 16 + i + t, 16 + i, kWhite);
          Put(icon, 16 + i + t, 15 - i, kWhite);
        }
      break;
    case IDI_QUESTION:  // a blue disc with a white question mark
      Disc(icon, 15, 0x0050C0);
      Fill(icon, 11, 7, 21, 10, kWhite);
      Fill(icon, 18, 10, 21, 15, kWhite);
      Fill(icon, 14, 14, 21, 17, kWhite);
      Fill(icon, 14, 17, 17, 20, kWhite);
      Fill(icon, 14, 22, 17, 25, kWhite);
      break;
    case IDI_EXCLAMATION:  // a yellow triangle with a black bar and dot
      // Each row is 2 * half wide about x = 16, with half growing by one every two rows: row 2
      // covers x 15..16 and row 29 covers 2..29.
      for (int y = 2; y < 30; ++y) {
        const int half = (y - 2) / 2 + 1;
        Fill(icon, 16 - half, y, 16 + half, y + 1, 0xF0C000);
      }
      Fill(icon, 15, 10, 17, 21, kBlack);
      Fill(icon, 15, 24, 17, 26, kBlack);
      break;
    case IDI_ASTERISK:  // a blue disc with a white "i"
      Disc(icon, 15, 0x0050C0);
      Fill(icon, 14, 7, 18, 11, kWhite);
      Fill(icon, 14, 13, 18, 25, kWhite);
      break;
    case IDI_SHIELD:  // a blue shield
      for (int y = 3; y < 30; ++y) {
        // Full width (x 4..27) down to row 15, then one pixel narrower on each side per row; by
        // row 28 the range is empty, so the point ends at row 27 (x 15..16).
        const int inset = y < 16 ? 0 : (y - 16);
        Fill(icon, 4 + inset, y, 28 - inset, y + 1, 0x2060C0);
      }
      break;
    default:  // IDI_APPLICATION, IDI_WINLOGO: a window with a title bar
      // Nested fills: a black frame, a navy title band in rows 5..9 and a white body in rows
      // 10..26, leaving a one-pixel black border.
      Fill(icon, 2, 4, 30, 28, kBlack);
      Fill(icon, 3, 5, 29, 10, 0x000080);
      Fill(icon, 3, 10, 29, 27, kWhite);
      break;
  }
}

// One lock for both tables, held while drawing, so no caller gets a picture that is still being
// painted.
std::mutex g_stockLock;

GdiIcon* Stock(std::map<int, GdiIcon*>& table, int id, bool isIcon) {
  std::lock_guard<std::mutex> lock(g_stockLock);
  // operator[] inserts a null slot on the first lookup of an id; the test below fills it in.
  GdiIcon*& slot = table[id];
  if (!slot) {
    // Icons get systemId 0 and a centred hot spot; cursors keep their id and the hot spot from
    // CursorHotSpot.
    slot = NewStock(isIcon, isIcon ? 0 : id, isIcon ? POINT{16, 16} : CursorHotSpot(id));
    if (isIcon) DrawStockIcon(slot, id);
    else DrawCursor(slot, id);
  }
  return slot;
}

int ResourceId(HINSTANCE instance, const char* name) {
  auto id = reinterpret_cast<std::uintptr_t>(name);
  // Only an integer name from 1 to 0xFFFF with no instance is a system id. A module instance, a
  // null name or a real string pointer gives 0, which neither loader accepts.
  return (instance || id == 0 || id > 0xFFFF) ? 0 : int(id);
}

// The rectangle that covers all monitors, as the system metrics report it.
RECT VirtualScreen() {
  return Bounds(GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN));
}

}  // namespace

// Ids outside the listed set give null; each listed id yields the same handle on every call.
HCURSOR LoadCursor(HINSTANCE instance, const char* name) {
  // Never freed: shared for the process, and still reachable at exit.
  static auto* system = new std::map<int, GdiIcon*>;
  const int id = ResourceId(instance, name);
  switch (id) {
    case IDC_ARROW: case IDC_IBEAM: case IDC_WAIT: case IDC_CROSS: case IDC_UPARROW: case IDC_SIZENWSE:
    case IDC_SIZENESW: case IDC_SIZEWE: case IDC_SIZENS: case IDC_SIZEALL: case IDC_NO: case IDC_HAND:
    case IDC_APPSTARTING: case IDC_HELP: break;
    default: return nullptr;
  }
  return Stock(*system, id, false)->handle;
}

HICON LoadIcon(HINSTANCE instance, const char* name) {
  static auto* icons = new std::map<int, GdiIcon*>;
  const int id = ResourceId(instance, name);
  if (id < IDI_APPLICATION || id > IDI_SHIELD) return nullptr;
  // IDI_WINLOGO shares the IDI_APPLICATION entry and handle; any other id in the range without its
  // own case gets the default picture.
  return Stock(*icons, id == IDI_WINLOGO ? IDI_APPLICATION : id, true)->handle;
}

HCURSOR LoadCursorFromFile(const char* fileName) {
  // Null or empty file names fail at once, and any exception during loading is turned into a null
  // result.
  if (!fileName || !*fileName) return nullptr;
  try {
    TIcon file;
    file.LoadFromFile(fileName);
    if (file.Empty()) return nullptr;
    // The handle is taken out of `file` before it goes out of scope, and returned.
    HCURSOR h = file.ReleaseHandle();
    GdiIcon* c = GdiIconFromHandle(h);
    if (!c) return nullptr;
    if (c->isIcon) {
      // An .ico file loads as a cursor pointing at its centre.
      c->isIcon = false;
    }
    return h;
  } catch (const std::exception&) {
    return nullptr;
  }
}

HCURSOR CreateCursor(HINSTANCE, int xHot, int yHot, int width, int height, const void* andPlane,
                     const void* xorPlane) {
  // Both planes are required, and each side must be from 1 to 256.
  if (!andPlane || !xorPlane || width <= 0 || height <= 0 || width > 256 || height > 256) return nullptr;
  // Rows are padded to 16-bit words: a width of 20 needs 2 words, so 4 bytes per row, and each
  // plane holds rowBytes * height bytes read from the caller.
  const std::size_t rowBytes = std::size_t((width + 15) / 16) * 2;
  const std::size_t plane = rowBytes * std::size_t(height);
  std::vector<Byte> bits(2 * plane);
  std::copy_n(static_cast<const Byte*>(andPlane), plane, bits.begin());
  std::copy_n(static_cast<const Byte*>(xorPlane), plane, bits.begin() + std::ptrdiff_t(plane));
  // One monochrome bitmap twice the height, with the AND plane on top and the XOR plane below it.
  HBITMAP mask = CreateBitmap(width, 2 * height, 1, 1, bits.data());
  if (!mask) return nullptr;
  ICONINFO ii;
  ii.fIcon = FALSE;
  // The hot spot is clamped into the picture: xHot 40 on width 32 becomes 31, and a negative value
  // becomes 0.
  ii.xHotspot = DWORD(std::clamp(xHot, 0, width - 1));
  ii.yHotspot = DWORD(std::clamp(yHot, 0, height - 1));
  ii.hbmMask = mask;
  HCURSOR c = CreateIconIndirect(&ii);
  DeleteObject(mask);
  return c;
}

BOOL DestroyCursor(HCURSOR cursor) {
  if (cursor && cursor == g_current) g_current = nullptr;  // never left pointing at freed memory
  GdiIcon* icon = GdiIconFromHandle(cursor);
  // The display hears only of non-stock cursors, since stock pictures outlive DestroyIcon.
  if (TDisplay* d = CurrentDisplay(); d && icon && !icon->stock) d->CursorDestroyed(cursor);
  return DestroyIcon(cursor);
}

HCURSOR CopyCursor(HCURSOR cursor) { return CopyIcon(cursor); }

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR old = g_current;
  g_current = cursor;
  // Setting the cursor that is already current returns it without telling the display.
  if (TDisplay* d = CurrentDisplay(); d && cursor != old) d->CursorChanged();
  return old;
}

HCURSOR GetCursor() { return g_current; }

int ShowCursor(BOOL show) {
  const bool wasVisible = g_showCount >= 0;
  const int count = show ? ++g_showCount : --g_showCount;
  // The display is told only when the counter crosses between -1 and 0: from 0, hiding gives -1
  // and a call, and hiding again gives -2 and no call.
  if (TDisplay* d = CurrentDisplay(); d && wasVisible != (count >= 0)) d->SetCursorVisible(count >= 0);
  return count;
}

BOOL ClipCursor(const RECT* r) {
  if (!r) {
    g_cursorClip.reset();
    return TRUE;
  }
  const RECT screen = VirtualScreen();
  // The requested rectangle is intersected with the virtual screen; an empty intersection fails
  // and leaves the old clip as it was.
  RECT c{std::max(r->Left, screen.Left), std::max(r->Top, screen.Top), std::min(r->Right, screen.Right),
         std::min(r->Bottom, screen.Bottom)};
  if (c.Right <= c.Left || c.Bottom <= c.Top) return FALSE;
  g_cursorClip = c;
  // The pointer moves inside at once.
  const POINT p = InputCursorPos();
  // The pointer is moved only if it lies outside the new clip.
  if (ClampToCursorClip(p) != p) InputMouseMove(p);
  return TRUE;
}

BOOL GetClipCursor(RECT* r) {
  if (!r) return FALSE;
  *r = g_cursorClip ? *g_cursorClip : VirtualScreen();
  return TRUE;
}

POINT ClampToCursorClip(POINT p) {
  if (!g_cursorClip) return p;
  // Right and Bottom are exclusive, hence the - 1: with a clip of {0, 0, 100, 50}, the point (120,
  // -5) becomes (99, 0).
  return POINT{std::clamp(p.X, g_cursorClip->Left, g_cursorClip->Right - 1), std::clamp(p.Y, g_cursorClip->Top, g_cursorClip->Bottom - 1)};
}

bool IconToArgb(HICON icon, std::vector<std::uint32_t>& out, int& width, int& height) {
  GdiIcon* i = GdiIconFromHandle(icon);
  if (!i || i->width <= 0 || i->height <= 0) return false;
  width = i->width;
  height = i->height;
  out.resize(i->color.size());
  for (std::size_t k = 0; k < out.size(); ++k) {
    const std::uint32_t c = i->color[k];
    if (i->hasAlpha) out[k] = c;
    else out[k] = i->mask[k] ? 0u : (c | 0xFF000000u);  // masked pixels are clear
  }
  return true;
}

void PassIconToDisplay(WND* w) {
  TDisplay* d = CurrentDisplay();
  // Only top-level windows with a native window get an icon; a bigIcon that cannot be read clears
  // it.
  if (!d || w->IsChild() || !w->native) return;
  std::vector<std::uint32_t> argb;
  int width = 0, height = 0;
  if (!IconToArgb(w->bigIcon, argb, width, height)) {
    d->SetIcon(w->native, nullptr);
    return;
  }
  Surface s;
  // The surface points into `argb`, which lasts until SetIcon returns; rows are width * 4 bytes
  // apart.
  s.top = reinterpret_cast<Byte*>(argb.data());
  s.pitch = std::ptrdiff_t(width) * 4;
  s.width = width;
  s.height = height;
  d->SetIcon(w->native, &s);
}

// Maps a hit-test code to a cursor id: the borders and corners get sizing cursors, HTCLIENT gives
// 0 (an id LoadCursor refuses), and everything else gets the arrow.
int CursorForHitTest(int hit) {
  switch (hit) {
    case HTLEFT: case HTRIGHT: return IDC_SIZEWE;
    case HTTOP: case HTBOTTOM: return IDC_SIZENS;
    case HTTOPLEFT: case HTBOTTOMRIGHT: return IDC_SIZENWSE;
    case HTTOPRIGHT: case HTBOTTOMLEFT: return IDC_SIZENESW;
    case HTCLIENT: return 0;
  }
  return IDC_ARROW;
}
