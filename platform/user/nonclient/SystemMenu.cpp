/*
 * Gives each window a lazily built system menu and the small menu API that works on it. A menu is
 * a list of items in a TMenuData, and its HMENU resolves through a process-wide handle table.
 * GetSystemMenu fills a new menu from the window's styles, and the Get/Enable/Insert/Remove
 * functions find items by position or by command. OpenWindowMenu refreshes the item states and
 * runs the menu loop messages around the installed tracker. It then posts the chosen command, and
 * WindowCommandEnabled lets callers check a command against the same item states.
 */
#include "platform/user/nonclient/SystemMenu.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/rtl/core/HandleTable.h"
#include "platform/user/input/Input.h"
#include "platform/user/input/MessageQueue.h"
#include "platform/user/windows/Window.h"
#include "platform/user/windows/WindowInternal.h"
#include "platform/rtl/text/StockTexts.h"

// One menu entry; state holds only the flag bits below, and separators keep id 0 and empty text.
struct TMenuItemData {
  UINT id = 0;
  UINT state = 0;  // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_SEPARATOR, MF_DEFAULT
  std::string text;
};

// The constructor registers the object in the handle table and the destructor removes that entry,
// so an HMENU resolves exactly while its TMenuData lives; a copy would share the handle and remove
// the entry a second time.
struct TMenuData {
  TMenuData();
  ~TMenuData();
  TMenuData(const TMenuData&) = delete;
  TMenuData& operator=(const TMenuData&) = delete;
  std::vector<TMenuItemData> items;
  HMENU handle = nullptr;
};

namespace {

// Kind tag the handle table is created with for menu handles.
constexpr unsigned kMenuHandleKind = 5;

// Allocated once and never deleted, so menus destroyed late in static teardown can still remove
// their entries.
THandleTable& Menus() {
  static THandleTable* menus = new THandleTable(kMenuHandleKind);
  return *menus;
}

// Empty until SetWindowMenuTracker installs one; OpenWindowMenu then opens no menu.
TWindowMenuTracker& Tracker() {
  static TWindowMenuTracker tracker;
  return tracker;
}

// Callers treat a null result as an invalid or released menu handle.
TMenuData* MenuOf(HMENU h) {
  return static_cast<TMenuData*>(Menus().Find(HandleBits(h)));
}

// The index of an item named by command or position, or -1.
int Find(const TMenuData* m, UINT item, UINT flags) {
  // By position the item is its own index when in range, so UINT(-1) is never found; by command,
  // the first non-separator item with that id wins.
  if (flags & MF_BYPOSITION) return item < m->items.size() ? int(item) : -1;
  for (std::size_t i = 0; i < m->items.size(); ++i)
    if (!(m->items[i].state & MF_SEPARATOR) && m->items[i].id == item) return int(i);
  return -1;
}

// The bits GetMenuState reports; other flag bits in state are masked off.
constexpr UINT kStateBits = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR | MF_DEFAULT;

// A plain overlapped window gets Restore, Move, Size, Minimize, Maximize, a separator and Close; a
// dialog with a sizing frame gets Move, Size, separator, Close. An empty text marks a separator
// and skips the StockText lookup.
void Fill(TMenuData& m, const WND* w) {
  const bool boxes = (w->style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) != 0;
  const bool sizing = (w->style & WS_THICKFRAME) != 0;
  auto add = [&](UINT id, const char* text, UINT state = 0) {
    m.items.push_back(TMenuItemData{id, state, *text ? StockText(text) : std::string()});
  };
  // A window without minimize and maximize boxes (a dialog) is only moved,
  // sized when its frame sizes, and closed.
  if (boxes) add(UINT(SC_RESTORE), "&Restore");
  add(UINT(SC_MOVE), "&Move");
  if (boxes || sizing) add(UINT(SC_SIZE), "&Size");
  if (boxes) {
    add(UINT(SC_MINIMIZE), "Mi&nimize");
    add(UINT(SC_MAXIMIZE), "Ma&ximize");
  }
  add(0, "", MF_SEPARATOR);
  // Close is the default item and starts grayed when the class has CS_NOCLOSE.
  const UINT close = MF_DEFAULT | ((w->cls->wc.style & CS_NOCLOSE) ? MF_GRAYED : 0);
  // An MDI child closes and hands on with the document keys.
  if (w->exStyle & WS_EX_MDICHILD) {
    add(UINT(SC_CLOSE), "&Close\tCtrl+F4", close);
    add(0, "", MF_SEPARATOR);
    add(UINT(SC_NEXTWINDOW), "Nex&t\tCtrl+F6");
  } else {
    add(UINT(SC_CLOSE), "&Close\tAlt+F4", close);
  }
}

// Enabling clears both gray and disabled bits, while disabling sets only MF_GRAYED; a command the
// menu lacks (SC_RESTORE in a dialog) is ignored.
void SetEnabled(TMenuData& m, WPARAM command, bool enabled) {
  int i = Find(&m, UINT(command), MF_BYCOMMAND);
  if (i < 0) return;
  UINT& state = m.items[std::size_t(i)].state;
  state = enabled ? state & ~(MF_GRAYED | MF_DISABLED) : state | MF_GRAYED;
}

// The window commands that make sense in the window's state; Close keeps
// what the program set, as it is the one programs turn off.
void UpdateStates(TMenuData& m, const WND* w) {
  // A maximized window with a thick frame and both boxes gets Restore on, Move off, Size off,
  // Minimize on, Maximize off.
  const bool max = (w->style & WS_MAXIMIZE) != 0, min = (w->style & WS_MINIMIZE) != 0;
  SetEnabled(m, SC_RESTORE, max || min);
  SetEnabled(m, SC_MOVE, !max);
  SetEnabled(m, SC_SIZE, (w->style & WS_THICKFRAME) && !max && !min);
  SetEnabled(m, SC_MINIMIZE, (w->style & WS_MINIMIZEBOX) && !min);
  SetEnabled(m, SC_MAXIMIZE, (w->style & WS_MAXIMIZEBOX) && !max);
}

}  // namespace

TMenuData::TMenuData() : handle(HandleValue<void>(Menus().Add(this))) {}
TMenuData::~TMenuData() { Menus().Remove(HandleBits(handle)); }

// Reverting drops this window's reference, so once no loop holds the menu its handle stops
// resolving; the next call builds a fresh menu from the current styles.
HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
  WND* w = LiveWindow(hwnd);
  if (!w) return nullptr;
  if (revert) {
    w->sysMenu.reset();
    return nullptr;
  }
  if (!w->sysMenu) {
    w->sysMenu = std::make_shared<TMenuData>();
    Fill(*w->sysMenu, w);
  }
  return w->sysMenu->handle;
}

BOOL IsMenu(HMENU menu) { return MenuOf(menu) != nullptr; }

// -1 for a handle that does not resolve.
int GetMenuItemCount(HMENU menu) {
  const TMenuData* m = MenuOf(menu);
  return m ? int(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int pos) {
  const TMenuData* m = MenuOf(menu);
  if (!m || pos < 0 || std::size_t(pos) >= m->items.size()) return UINT(-1);
  return m->items[std::size_t(pos)].id;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  const TMenuData* m = MenuOf(menu);
  int i = m ? Find(m, item, flags) : -1;
  return i < 0 ? UINT(-1) : m->items[std::size_t(i)].state & kStateBits;
}

// With no buffer or max <= 0 it returns the full length without copying. Otherwise it truncates to
// max - 1 characters plus a terminator: "&Move" with max 3 yields "&M" and returns 2. A missing
// item returns 0.
int GetMenuString(HMENU menu, UINT item, char* text, int max, UINT flags) {
  const TMenuData* m = MenuOf(menu);
  int i = m ? Find(m, item, flags) : -1;
  if (i < 0) return 0;
  const std::string& s = m->items[std::size_t(i)].text;
  if (!text || max <= 0) return int(s.size());
  std::size_t n = std::min(s.size(), std::size_t(max - 1));
  std::memcpy(text, s.data(), n);
  text[n] = 0;
  return int(n);
}

// The last argument carries both the lookup flag and the new gray/disabled bits. The result is the
// old gray/disabled bits, or -1 when the item is not found; an item that was MF_GRAYED returns
// MF_GRAYED.
BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable) {
  TMenuData* m = MenuOf(menu);
  int i = m ? Find(m, item, enable) : -1;
  if (i < 0) return -1;
  UINT& state = m->items[std::size_t(i)].state;
  BOOL previous = BOOL(state & (MF_GRAYED | MF_DISABLED));
  state = (state & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  return previous;
}

BOOL RemoveMenu(HMENU menu, UINT item, UINT flags) {
  TMenuData* m = MenuOf(menu);
  int i = m ? Find(m, item, flags) : -1;
  if (i < 0) return FALSE;
  m->items.erase(m->items.begin() + i);
  return TRUE;
}

// Items own no submenus, so deleting and removing are the same.
BOOL DeleteMenu(HMENU menu, UINT item, UINT flags) { return RemoveMenu(menu, item, flags); }

// Popups and owner-draw items are refused; an unknown anchor appends at the end, and MF_DEFAULT is
// not taken from flags.
BOOL InsertMenu(HMENU menu, UINT before, UINT flags, UINT_PTR id, const char* text) {
  TMenuData* m = MenuOf(menu);
  if (!m || (flags & (MF_POPUP | MF_OWNERDRAW))) return FALSE;
  int at = Find(m, before, flags);
  if (at < 0) at = int(m->items.size());
  TMenuItemData d;
  d.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR);
  if (!(flags & MF_SEPARATOR)) {
    // Only the low 16 bits of the id are kept.
    d.id = UINT(id & 0xFFFF);
    d.text = text ? text : "";
  }
  m->items.insert(m->items.begin() + at, std::move(d));
  return TRUE;
}

BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR id, const char* text) {
  // Position UINT(-1) is never found, so the item always goes to the end.
  return InsertMenu(menu, UINT(-1), flags | MF_BYPOSITION, id, text);
}

// An existing menu's item state decides; without a menu or the item, only Close can be off,
// through CS_NOCLOSE.
bool WindowCommandEnabled(WND* w, WPARAM command) {
  if (w->sysMenu) {
    UINT state = GetMenuState(w->sysMenu->handle, UINT(command), MF_BYCOMMAND);
    if (state != UINT(-1)) return !(state & (MF_GRAYED | MF_DISABLED));
  }
  return command != SC_CLOSE || !(w->cls->wc.style & CS_NOCLOSE);
}

void SetWindowMenuTracker(TWindowMenuTracker tracker) { Tracker() = std::move(tracker); }

// After every message the window is checked for death, as its procedure may destroy it; a dead
// window gets no WM_EXITMENULOOP and no command.
void OpenWindowMenu(WND* w, bool byKeyboard) {
  if (!IsLive(w) || !(w->style & WS_SYSMENU)) return;
  TWindowPin pin(w);
  HMENU menu = GetSystemMenu(HandleOf(w), FALSE);
  // Kept alive for the loop: the program may revert or replace the menu meanwhile.
  std::shared_ptr<TMenuData> keep = w->sysMenu;
  UpdateStates(*keep, w);
  // The loop is entered before the menu is prepared, as a menu bar's is
  // (wParam FALSE: not a TrackPopupMenu), and left after it closed.
  SendMessage(HandleOf(w), WM_ENTERMENULOOP, FALSE, 0);
  if (w->dead) return;
  UINT command = 0;
  SendMessage(HandleOf(w), WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
  if (!w->dead && IsMenu(menu)) SendMessage(HandleOf(w), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(0, TRUE));
  if (!w->dead && IsMenu(menu) && Tracker()) {
    // Copied so that a tracker calling SetWindowMenuTracker during its own run is not replaced
    // while running.
    TWindowMenuTracker tracker = Tracker();
    command = tracker(HandleOf(w), menu, WindowMenuAnchor(w), byKeyboard);
  }
  if (w->dead) return;
  SendMessage(HandleOf(w), WM_EXITMENULOOP, FALSE, 0);
  if (!command || w->dead) return;
  // A command goes out only once the menu has closed, as any chosen item's.
  POINT pt{};
  if (!byKeyboard) GetCursorPos(&pt);
  // A mouse-opened menu carries the cursor position in lParam; a keyboard one carries 0.
  PostMessage(HandleOf(w), WM_SYSCOMMAND, WPARAM(command), byKeyboard ? 0 : PointToLParam(pt));
}
