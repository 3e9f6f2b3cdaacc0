/*
 * Answers metric, colour and parameter queries from the monitor list and from fixed numbers.
 * Screen, work-area and virtual-screen sizes are looked up again through the monitor functions on
 * every call, so they follow the current monitors. Frame, caption and control sizes are constants,
 * some derived from others. System-colour brushes are made on first use and cached for the
 * process, and beeps are counted whether or not a display is installed to sound them.
 */
#include "platform/user/system/SysMetrics.h"

#include "platform/gdi/Gdi.h"
#include "platform/graphics/SysColors.h"
#include "platform/user/system/Display.h"
#include "platform/user/system/Monitors.h"

namespace {
// Counts every MessageBeep call, with or without a display, and is never reset.
int g_beeps = 0;

// Takes the monitor holding the origin, or the primary one when none does; work selects rcWork
// instead of rcMonitor.
RECT PrimaryMonitor(bool work) {
  MONITORINFO mi;
  GetMonitorInfo(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &mi);
  return work ? mi.rcWork : mi.rcMonitor;
}

struct TVirtualScreen {
  RECT r{};
  int count = 0;
};

// EnumDisplayMonitors callback: the first monitor seeds the rectangle, later ones widen it to the
// bounding box, and count tallies them. For example, {0,0,1280,1024} and {1280,0,2560,1024} give
// {0,0,2560,1024} with count 2. Returning TRUE keeps the enumeration going.
BOOL Accumulate(HMONITOR, HDC, RECT* r, LPARAM lp) {
  auto* v = reinterpret_cast<TVirtualScreen*>(lp);
  if (v->count++ == 0) {
    v->r = *r;
  } else {
    v->r.Left = std::min(v->r.Left, r->Left);
    v->r.Top = std::min(v->r.Top, r->Top);
    v->r.Right = std::max(v->r.Right, r->Right);
    v->r.Bottom = std::max(v->r.Bottom, r->Bottom);
  }
  return TRUE;
}

// Enumerates afresh on each call; when no monitor is reported, count stays 0 and r stays all zero.
TVirtualScreen MonitorUnion() {
  TVirtualScreen v;
  EnumDisplayMonitors(nullptr, nullptr, Accumulate, reinterpret_cast<LPARAM>(&v));
  return v;
}
}  // namespace

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN: return PrimaryMonitor(false).Width();
    case SM_CYSCREEN: return PrimaryMonitor(false).Height();
    case SM_CXFULLSCREEN: return PrimaryMonitor(true).Width();
    // Minus the caption height (SM_CYCAPTION, 23).
    case SM_CYFULLSCREEN: return PrimaryMonitor(true).Height() - 23;
    // A maximised window's frame (SM_CXFRAME, 8) hangs off both sides, so this is the work width
    // plus 2 * 8.
    case SM_CXMAXIMIZED: return PrimaryMonitor(true).Width() + 16;
    case SM_CYMAXIMIZED: return PrimaryMonitor(true).Height() + 16;
    case SM_CXVSCROLL: case SM_CYHSCROLL: case SM_CYVSCROLL: case SM_CXHSCROLL: return 17;
    case SM_CYVTHUMB: case SM_CXHTHUMB: return 17;
    case SM_CYCAPTION: return 23;
    case SM_CYSMCAPTION: return 19;
    case SM_CXBORDER: case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME: case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME: case SM_CYFRAME: return 8;
    case SM_CXEDGE: case SM_CYEDGE: return 2;
    case SM_CXICON: case SM_CYICON: case SM_CXCURSOR: case SM_CYCURSOR: return 32;
    case SM_CXSMICON: case SM_CYSMICON: return 16;
    case SM_CYMENU: return 20;
    case SM_CXSIZE: case SM_CYSIZE: return 23;
    // A minimized MDI child: a caption bar with its frame.
    case SM_CXMINIMIZED: return 160;
    // Caption plus top and bottom frame: 23 + 2 * 8 = 39, the same as SM_CYMIN.
    case SM_CYMINIMIZED: return GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFRAME);
    case SM_CXMIN: return 136;
    case SM_CYMIN: return 39;
    case SM_CXMINTRACK: return 136;
    case SM_CYMINTRACK: return 39;
    case SM_CXDOUBLECLK: case SM_CYDOUBLECLK: return 4;
    case SM_CXDRAG: case SM_CYDRAG: return 4;
    case SM_CXMOUSEHOVER: case SM_CYMOUSEHOVER: return 4;
    case SM_SWAPBUTTON: return 0;
    // Each of these five enumerates the monitors again.
    case SM_CMONITORS: return MonitorUnion().count;
    case SM_XVIRTUALSCREEN: return MonitorUnion().r.Left;
    case SM_YVIRTUALSCREEN: return MonitorUnion().r.Top;
    case SM_CXVIRTUALSCREEN: return MonitorUnion().r.Width();
    case SM_CYVIRTUALSCREEN: return MonitorUnion().r.Height();
  }
  // Any index not listed above answers 0.
  return 0;
}

COLORREF GetSysColor(int index) { return SysColorToRGB(index); }

HBRUSH GetSysColorBrush(int index) {
  // Shared for the whole process and filled lazily, one slot per colour index; entries are never
  // released.
  static HBRUSH brushes[SysColorCount] = {};
  // An index out of range gives nullptr rather than a brush.
  if (index < 0 || index >= SysColorCount) return nullptr;
  if (!brushes[index]) brushes[index] = CreateSolidBrush(SysColorToRGB(index));
  return brushes[index];
}

BOOL SystemParametersInfo(UINT action, UINT, void* pv, UINT) {
  // pv must point to the type each action writes; a null pv gives FALSE and nothing is written.
  switch (action) {
    case SPI_GETWORKAREA:
      if (!pv) return FALSE;
      *static_cast<RECT*>(pv) = PrimaryMonitor(true);
      return TRUE;
    case SPI_GETDRAGFULLWINDOWS:
    case SPI_GETMENUANIMATION:
    case SPI_GETCOMBOBOXANIMATION:
    case SPI_GETTOOLTIPANIMATION:
      if (!pv) return FALSE;
      *static_cast<BOOL*>(pv) = action == SPI_GETDRAGFULLWINDOWS ? TRUE : FALSE;
      return TRUE;
    case SPI_GETMENUSHOWDELAY:
      if (!pv) return FALSE;
      *static_cast<DWORD*>(pv) = 400;
      return TRUE;
    case SPI_GETMOUSEHOVERTIME:
      if (!pv) return FALSE;
      *static_cast<UINT*>(pv) = 400;
      return TRUE;
    case SPI_GETWHEELSCROLLLINES:
      if (!pv) return FALSE;
      *static_cast<UINT*>(pv) = 3;
      return TRUE;
  }
  // Any other action returns FALSE without touching pv.
  return FALSE;
}

BOOL MessageBeep(UINT) {
  ++g_beeps;
  // The display sounds the bell only when one is installed; the count above rises either way.
  if (TDisplay* d = CurrentDisplay()) d->Bell();
  return TRUE;
}
int MessageBeepCount() { return g_beeps; }
