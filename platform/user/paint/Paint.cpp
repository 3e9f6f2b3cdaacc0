/*
 * Keeps each window's update region and pending-paint flags, hands out DCs that draw into the
 * top-level window's pixel surface, and shows the drawn parts on the display. Invalidate and
 * Validate change update regions down the window tree, and FindWindowToPaint and PaintNow choose
 * who gets WM_PAINT. BeginPaint sends WM_NCPAINT and WM_ERASEBKGND and returns a clipped DC. Every
 * DC is listed in DCs(), so UpdateWindowDCs can recompute its clip after geometry changes and
 * ForgetWindowDCs can detach it. ReleaseDC adds a DC's visible region to the surface's dirty
 * region, which PresentDirtySurfaces later pushes to the display.
 */
#include "platform/user/paint/Paint.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/user/input/MessageQueue.h"
#include "platform/user/windows/Window.h"
#include "platform/user/windows/WindowPos.h"
#include "platform/user/windows/WindowInternal.h"

namespace {

// One handed-out DC with the inputs Recompute needs to rebuild its clip and origin.
struct TWindowDC {
  HDC dc = nullptr;
  WND* w = nullptr;  // nullptr: screen DC, or the window is gone
  bool client = true;
  bool clipChildren = false;
  bool clipSiblings = false;
  std::optional<Region> extra;    // intersect, local (client or window) coordinates
  std::optional<Region> exclude;  // subtract, local coordinates
  bool lockOk = false;            // DCX_LOCKWINDOWUPDATE: draws while locked
};

// Entries are added by MakeDC and GetDCEx and removed only by ReleaseDC.
std::vector<TWindowDC>& DCs() {
  static std::vector<TWindowDC> dcs;
  return dcs;
}

std::uint32_t g_dummyPixel = 0;
// One-pixel target for DCs whose window is gone, so later drawing lands in g_dummyPixel rather
// than in a released pixel block.
Surface DummySurface() {
  Surface s;
  s.top = reinterpret_cast<Byte*>(&g_dummyPixel);
  s.pitch = 4;
  s.width = s.height = 1;
  return s;
}

RECT WindowBox(const WND* w) { return Bounds(0, 0, w->rect.Width(), w->rect.Height()); }

// Null when the window has no valid region object.
const Region* RegionOf(const WND* w) {
  GdiRegion* r = GdiCheck(w->region, OBJ_REGION);
  return r ? &r->rgn : nullptr;
}

// A window's shape (rectangle and region) in surface coordinates.
Region ShapeInSurface(const WND* w) {
  POINT o = WindowOriginInSurface(w);
  Region r(Bounds(o.X, o.Y, w->rect.Width(), w->rect.Height()));
  if (const Region* wr = RegionOf(w)) {
    Region shaped = *wr;
    shaped.Offset(o.X, o.Y);
    r = Region::Combine(r, shaped, Region::Op::And);
  }
  return r;
}

// The sibling list runs from the top of the Z-order, so only the siblings before cur are
// subtracted; rgn is in surface coordinates.
void SubtractHigherSiblings(Region& rgn, WND* cur) {
  auto& sibs = SiblingList(cur);
  for (WND* s : sibs) {
    if (s == cur) break;
    if (s->style & WS_VISIBLE) rgn = Region::Combine(rgn, ShapeInSurface(s), Region::Op::Diff);
  }
}

// With the window at (10,20) in the surface and the client starting at (4,30) in the window,
// client point (0,0) maps to (14,50).
Region LocalToSurface(const Region& local, const WND* w, bool client) {
  Region r = local;
  POINT o = WindowOriginInSurface(w);
  if (client) {
    RECT c = ClientInWindow(w);
    o.X += c.Left;
    o.Y += c.Top;
  }
  r.Offset(o.X, o.Y);
  return r;
}

// The clip is the visible region narrowed by the extra and exclude regions, and it is empty while
// updates are locked unless the DC allows it. The surface pointer is set again because
// EnsureSurface may have moved the pixels.
void Recompute(TWindowDC& rec) {
  if (!rec.w) return;
  WND* top = TopLevelOf(rec.w);
  Region vis = VisibleRegion(rec.w, rec.client, rec.clipChildren, rec.clipSiblings);
  if (rec.extra) vis = Region::Combine(vis, LocalToSurface(*rec.extra, rec.w, rec.client), Region::Op::And);
  if (rec.exclude) vis = Region::Combine(vis, LocalToSurface(*rec.exclude, rec.w, rec.client), Region::Op::Diff);
  if (!rec.lockOk && IsUpdateLocked(rec.w)) vis.Clear();
  POINT o = WindowOriginInSurface(rec.w);
  if (rec.client) {
    RECT c = ClientInWindow(rec.w);
    o.X += c.Left;
    o.Y += c.Top;
  }
  if (DeviceContext* dc = GdiCheckDC(rec.dc)) dc->surface = top->surface;
  SetSurfaceDCOrigin(rec.dc, o, &vis);
}

// The DC starts with an empty clip; Recompute then sets the real clip and origin, and listing the
// record lets later geometry changes reach it.
HDC MakeDC(WND* w, bool client, bool clipChildren, bool clipSiblings, std::optional<Region> extra,
           std::optional<Region> exclude = std::nullopt, bool lockOk = false) {
  WND* top = TopLevelOf(w);
  EnsureSurface(top);
  Region empty;
  HDC dc = CreateSurfaceDC(top->surface, POINT{0, 0}, &empty);
  if (!dc) return nullptr;
  TWindowDC rec{dc, w, client, clipChildren, clipSiblings, std::move(extra), std::move(exclude), lockOk};
  Recompute(rec);
  DCs().push_back(std::move(rec));
  return dc;
}

bool NeedsPaint(const WND* w) { return !w->update.IsEmpty() || w->internalPaint; }

// Depth-first, parents before children; an invisible window hides its whole subtree.
WND* FindInTree(WND* w) {
  if (!(w->style & WS_VISIBLE)) return nullptr;
  if (NeedsPaint(w)) return w;
  for (WND* c : w->children)
    if (WND* p = FindInTree(c)) return p;
  return nullptr;
}

// Default follows the window's WS_CLIPCHILDREN, All always descends, None never does.
enum class Kids { Default, All, None };

bool WantsChildren(const WND* w, Kids kids) {
  return kids == Kids::All || (kids == Kids::Default && !(w->style & WS_CLIPCHILDREN));
}

// area0 is in window coordinates and is clipped to the window box, and to the client unless frame
// is set. For a child at (5,5) in a client starting at (4,30), window point (20,40) becomes child
// point (11,5).
void Invalidate(WND* w, const Region& area0, bool erase, bool frame, Kids kids) {
  if (!IsReallyVisible(w)) return;
  Region area = Region::Combine(area0, Region(WindowBox(w)), Region::Op::And);
  if (!frame) area.IntersectRect(ClientInWindow(w));
  if (area.IsEmpty()) return;
  w->update = Region::Combine(w->update, area, Region::Op::Or);
  if (erase) w->erasePending = true;
  // RDW_FRAME always brings a WM_NCPAINT, as on Windows.
  if (frame || !Region::Combine(area, Region(ClientInWindow(w)), Region::Op::Diff).IsEmpty()) w->ncPending = true;
  if (!WantsChildren(w, kids)) return;
  // A window that does not clip its children paints over all its
  // descendants there, not only over the children: each of them repaints,
  // whatever its own WS_CLIPCHILDREN says.
  RECT c = ClientInWindow(w);
  for (WND* k : w->children) {
    if (!(k->style & WS_VISIBLE)) continue;
    Region part = area;
    part.Offset(-(c.Left + k->rect.Left), -(c.Top + k->rect.Top));
    Invalidate(k, part, erase, true, Kids::All);
  }
}

// With no area, everything is validated, internal paint included; once the update region is empty,
// all pending erase and frame flags go too. Children are reached even when hidden.
void Validate(WND* w, const std::optional<Region>& area, Kids kids) {
  if (area) {
    w->update = Region::Combine(w->update, *area, Region::Op::Diff);
  } else {
    w->update.Clear();
    w->internalPaint = false;
  }
  if (w->update.IsEmpty()) w->erasePending = w->ncPending = w->erasedEarly = false;
  if (!WantsChildren(w, kids)) return;
  RECT c = ClientInWindow(w);
  for (WND* k : w->children) {
    std::optional<Region> part;
    if (area) {
      part = *area;
      part->Offset(-(c.Left + k->rect.Left), -(c.Top + k->rect.Top));
    }
    Validate(k, part, kids == Kids::None ? Kids::Default : kids);
  }
}

// The children are copied because WM_PAINT may create or destroy children.
void PaintNow(WND* w, bool children) {
  if (!IsLive(w) || !IsReallyVisible(w)) return;
  TWindowPin pin(w);
  if (NeedsPaint(w)) SendMessage(HandleOf(w), WM_PAINT, 0, 0);
  if (!children || w->dead) return;
  std::vector<WND*> kids = w->children;
  for (WND* k : kids)
    if (IsLive(k)) PaintNow(k, true);
}

// The caret is drawn on only for the present and off again, and its area joins the dirty region so
// it shows. Dirty is cleared even when nothing was presented.
void PresentSurface(TDisplay* d, WND* t) {
  if (t->dirty.IsEmpty()) return;
  // Per-pixel layered windows show their UpdateLayeredWindow content.
  if (d && t->native && (t->style & WS_VISIBLE) && !t->perPixel) {
    Region caret = ToggleCaretOverlay(t);
    if (!caret.IsEmpty()) t->dirty = Region::Combine(t->dirty, caret, Region::Op::Or);
    d->Present(t->native, t->surface, t->dirty.Rects());
    if (!caret.IsEmpty()) ToggleCaretOverlay(t);
  }
  t->dirty.Clear();
}

// Whoever asks to paint now (often before long work) expects to see the
// result now, not when the queue next runs dry.
void UpdateNow(WND* w, bool children) {
  if (!IsLive(w) || !IsReallyVisible(w)) return;
  TWindowPin pin(w);
  PaintNow(w, children);
  if (w->dead) return;
  WND* top = TopLevelOf(w);
  if (top && IsLive(top)) PresentSurface(CurrentDisplay(), top);
}

// Update region within the client area, in client coordinates.
Region ClientUpdate(const WND* w) {
  RECT c = ClientInWindow(w);
  Region r = Region::Combine(w->update, Region(c), Region::Op::And);
  r.Offset(-c.Left, -c.Top);
  return r;
}

// The update region reaches into the frame (window coordinates).
bool FrameInvalid(const WND* w) {
  return !Region::Combine(w->update, Region(ClientInWindow(w)), Region::Op::Diff).IsEmpty();
}

// WM_NCPAINT paints the frame: its part of the update region is done.
void SendNcPaint(WND* w) {
  w->ncPending = false;
  // Only the client part of the update region is left for WM_PAINT.
  w->update.IntersectRect(ClientInWindow(w));
  SendMessage(HandleOf(w), WM_NCPAINT, 1, 0);
}

// A parent without WS_CLIPCHILDREN paints over its descendants' frames too,
// however they clip theirs. Descendants that repaint afterwards (their
// update region is pending) get the covered part of their frame back, so
// their WM_PAINT brings the WM_NCPAINT that redraws it, and erase again a
// background they erased ahead of the parent.
void ReclaimCoveredFrames(WND* w, const Region& surfaceArea) {
  for (WND* k : w->children) {
    if (!(k->style & WS_VISIBLE)) continue;
    if (NeedsPaint(k)) {
      POINT o = WindowOriginInSurface(k);
      // The covered part goes from surface to window coordinates by subtracting the window's
      // origin.
      Region frame = Region::Combine(ShapeInSurface(k), surfaceArea, Region::Op::And);
      frame.Offset(-o.X, -o.Y);
      if (k->erasedEarly && !Region::Combine(frame, k->update, Region::Op::And).IsEmpty()) k->erasePending = true;
      frame = Region::Combine(frame, Region(ClientInWindow(k)), Region::Op::Diff);
      if (!frame.IsEmpty()) k->update = Region::Combine(k->update, frame, Region::Op::Or);
    }
    ReclaimCoveredFrames(k, surfaceArea);
  }
}

// Only a parent that does not clip its children paints over them, so only such a parent needs
// this.
void ReclaimFramesUnder(WND* w, const Region& clientArea) {
  if (!(w->style & WS_CLIPCHILDREN) && !w->children.empty() && !clientArea.IsEmpty())
    ReclaimCoveredFrames(w, LocalToSurface(clientArea, w, true));
}

// A region argument wins over a rectangle; both are in client coordinates and become window
// coordinates. With neither, the whole window is taken when frame is set, otherwise the client
// area.
Region RegionFromArgs(WND* w, const RECT* r, HRGN rgn, bool frame) {
  RECT c = ClientInWindow(w);
  Region area;
  if (GdiRegion* g = GdiCheck(rgn, OBJ_REGION)) {
    area = g->rgn;
    area.Offset(c.Left, c.Top);
  } else if (r) {
    area = Region(RECT{r->Left + c.Left, r->Top + c.Top, r->Right + c.Left, r->Bottom + c.Top});
  } else {
    area = Region(frame ? WindowBox(w) : c);
  }
  return area;
}

}  // namespace

// Walking up, each parent's client area and shape clip the region; an ancestor's higher siblings
// are removed only when that ancestor has WS_CLIPSIBLINGS, while for w itself the clipSiblings
// argument decides.
Region VisibleRegion(WND* w, bool client, bool clipChildren, bool clipSiblings) {
  if (!IsReallyVisible(w)) return Region();
  POINT o = WindowOriginInSurface(w);
  Region rgn = ShapeInSurface(w);
  if (client) {
    RECT c = ClientInWindow(w);
    rgn.IntersectRect(Bounds(o.X + c.Left, o.Y + c.Top, c.Width(), c.Height()));
  }
  if (clipSiblings && w->IsChild()) SubtractHigherSiblings(rgn, w);
  for (WND* cur = w; cur->IsChild(); cur = cur->parent) {
    WND* p = cur->parent;
    if (cur != w && (cur->style & WS_CLIPSIBLINGS)) SubtractHigherSiblings(rgn, cur);
    POINT po = WindowOriginInSurface(p);
    RECT pc = ClientInWindow(p);
    rgn.IntersectRect(Bounds(po.X + pc.Left, po.Y + pc.Top, pc.Width(), pc.Height()));
    rgn = Region::Combine(rgn, ShapeInSurface(p), Region::Op::And);
  }
  if (clipChildren) {
    // A child shows only inside its parent's client area: a part lying out
    // over the frame (an icon under a scroll bar that just came) covers none of it.
    RECT c = ClientInWindow(w);
    const RECT clientInSurface = Bounds(o.X + c.Left, o.Y + c.Top, c.Width(), c.Height());
    for (WND* k : w->children)
      if (k->style & WS_VISIBLE) {
        Region shown = ShapeInSurface(k);
        shown.IntersectRect(clientInSurface);
        rgn = Region::Combine(rgn, shown, Region::Op::Diff);
      }
  }
  return rgn;
}

// A window without a region contains every point of its rectangle.
bool WindowRegionContains(const WND* w, POINT p) {
  const Region* r = RegionOf(w);
  return !r || r->Contains(p.X, p.Y);
}

namespace {

// Resizes the surface inside the block it already has: rows move towards
// their new places (narrower rows from the top, wider ones from the
// bottom, so no row is overwritten before it has moved) and what is new
// is cleared.
void ResizeSurfaceInPlace(std::vector<std::uint32_t>& pixels, int oldW, int oldH, int wdt, int hgt) {
  const std::size_t need = std::size_t(wdt) * std::size_t(hgt);
  const int cw = std::min(wdt, oldW), ch = std::min(hgt, oldH);
  // Growing first lets rows move to later offsets without leaving the block.
  if (need > pixels.size()) pixels.resize(need);  // past the old pixels: no source is touched
  std::uint32_t* p = pixels.data();
  const auto moveRow = [&](int y) {
    std::uint32_t* to = p + std::ptrdiff_t(y) * wdt;
    std::memmove(to, p + std::ptrdiff_t(y) * oldW, std::size_t(cw) * 4);
    std::fill(to + cw, to + wdt, 0u);
  };
  // Narrowing top-down keeps each destination y*wdt at or below its source y*oldW, so no unmoved
  // row is hit; widening runs bottom-up for the mirror reason.
  if (wdt <= oldW)
    for (int y = 0; y < ch; ++y) moveRow(y);
  else
    for (int y = ch - 1; y >= 0; --y) moveRow(y);
  // Rows below the shared height start black; the final resize trims a shrinking block.
  std::fill(p + std::ptrdiff_t(ch) * wdt, p + need, 0u);
  pixels.resize(need);
}

}  // namespace

void EnsureSurface(WND* top) {
  // A window of zero width or height still gets a 1x1 surface.
  int wdt = std::max(1, top->rect.Width()), hgt = std::max(1, top->rect.Height());
  if (top->surface.width == wdt && top->surface.height == hgt && !top->pixels.empty()) return;
  // The part both sizes share keeps its pixels and the rest starts black,
  // each pixel written once (not cleared first and then copied over).
  // A size the block holds (a window sized a pixel smaller and back, as
  // skinned frames do to lay out again, or dragged smaller) reuses it, so
  // no fresh memory is touched; a block more than twice what the window
  // needs is given back.
  const std::size_t need = std::size_t(wdt) * std::size_t(hgt);
  // With capacity 10000, a need of 6000 reuses the block and a need of 4000 allocates a smaller
  // one.
  if (!top->pixels.empty() && need <= top->pixels.capacity() && need >= top->pixels.capacity() / 2) {
    ResizeSurfaceInPlace(top->pixels, top->surface.width, top->surface.height, wdt, hgt);
  } else {
    std::vector<std::uint32_t> pixels;
    pixels.reserve(need);
    const int cw = top->pixels.empty() ? 0 : std::min(wdt, top->surface.width);
    const int ch = top->pixels.empty() ? 0 : std::min(hgt, top->surface.height);
    for (int y = 0; y < ch; ++y) {
      const auto row = top->pixels.begin() + std::ptrdiff_t(y) * top->surface.width;
      pixels.insert(pixels.end(), row, row + cw);
      pixels.resize(pixels.size() + std::size_t(wdt - cw), 0);
    }
    pixels.resize(need, 0);
    top->pixels.swap(pixels);
  }
  top->surface = Surface{};
  top->surface.top = reinterpret_cast<Byte*>(top->pixels.data());
  top->surface.pitch = std::ptrdiff_t(wdt) * 4;
  top->surface.width = wdt;
  top->surface.height = hgt;
  top->surface.bpp = 32;
  // The whole surface is dirty, and every DC on this window is pointed at the new pixels.
  top->dirty = Region(Bounds(0, 0, wdt, hgt));
  UpdateWindowDCs(top);
}

void InvalidateWindowArea(WND* w, const Region& area, bool erase, bool frame, bool children) {
  Invalidate(w, area, erase, frame, children ? Kids::Default : Kids::None);
}

// parentCoords are in the parent's client coordinates and are turned into its window coordinates.
void InvalidateParentArea(WND* w, const RECT& parentCoords) {
  WND* p = w->parent;
  RECT c = ClientInWindow(p);
  Region area(RECT{parentCoords.Left + c.Left, parentCoords.Top + c.Top, parentCoords.Right + c.Left,
                   parentCoords.Bottom + c.Top});
  Invalidate(p, area, true, false, Kids::Default);
}

void InvalidateExposed(WND* w, const Region& area) { Invalidate(w, area, true, true, Kids::All); }

// The area is moved into surface coordinates for SubtractHigherSiblings and moved back, then made
// window-relative for the parent.
void InvalidateUncovered(WND* w, const Region& parentCoords) {
  WND* p = w->parent;
  Region area = parentCoords;
  // Siblings above a window that clips its siblings never lay under it.
  if (w->style & WS_CLIPSIBLINGS) {
    const POINT po = WindowOriginInSurface(p);
    const RECT pc = ClientInWindow(p);
    area.Offset(po.X + pc.Left, po.Y + pc.Top);
    SubtractHigherSiblings(area, w);
    area.Offset(-(po.X + pc.Left), -(po.Y + pc.Top));
  }
  if (area.IsEmpty()) return;
  const RECT c = ClientInWindow(p);
  area.Offset(c.Left, c.Top);
  Invalidate(p, area, true, false, Kids::All);
}

// A frame repaint comes before the erase. erasedEarly lets ReclaimCoveredFrames redo this erase if
// a parent paints over it, and a zero WM_ERASEBKGND result later sets fErase in BeginPaint.
void ErasePendingNow(WND* w) {
  TWindowPin pin(w);
  if (w->ncPending || FrameInvalid(w)) {
    SendNcPaint(w);
    if (w->dead) return;
  }
  if (w->erasePending) {
    w->erasePending = false;
    Region area = ClientUpdate(w);
    ReclaimFramesUnder(w, area);
    HDC dc = MakeDC(w, true, (w->style & WS_CLIPCHILDREN) != 0, (w->style & WS_CLIPSIBLINGS) != 0, area);
    LRESULT r = SendMessage(HandleOf(w), WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    ReleaseDC(HandleOf(w), dc);
    if (!w->dead) w->erasedEarly = true;
    if (!r && !w->dead) w->eraseFailed = true;
  }
}

WND* FindWindowToPaint() {
  for (WND* t : TopLevelWindows())
    if (WND* w = FindInTree(t)) return w;
  return nullptr;
}

void PresentDirtySurfaces() {
  TDisplay* d = CurrentDisplay();
  for (WND* t : TopLevelWindows()) PresentSurface(d, t);
}

// For a top-level window this catches DCs on all its descendants; for a child, only DCs on that
// very window.
void ForgetWindowDCs(WND* w) {
  for (TWindowDC& rec : DCs()) {
    if (!rec.w || (rec.w != w && TopLevelOf(rec.w) != w)) continue;
    // Drawing through a DC that outlives its window goes nowhere.
    rec.w = nullptr;
    Region empty;
    if (DeviceContext* dc = GdiCheckDC(rec.dc)) dc->surface = DummySurface();
    SetSurfaceDCOrigin(rec.dc, POINT{0, 0}, &empty);
  }
}

void UpdateWindowDCs(WND* top) {
  for (TWindowDC& rec : DCs())
    if (rec.w && TopLevelOf(rec.w) == top) Recompute(rec);
}

BOOL InvalidateRect(HWND hwnd, const RECT* r, BOOL erase) {
  return RedrawWindow(hwnd, r, nullptr, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}

BOOL InvalidateRgn(HWND hwnd, HRGN rgn, BOOL erase) {
  return RedrawWindow(hwnd, nullptr, rgn, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}

// Validating by rectangle or region leaves the children alone.
BOOL ValidateRect(HWND hwnd, const RECT* r) { return RedrawWindow(hwnd, r, nullptr, RDW_VALIDATE | RDW_NOCHILDREN); }
BOOL ValidateRgn(HWND hwnd, HRGN rgn) { return RedrawWindow(hwnd, nullptr, rgn, RDW_VALIDATE | RDW_NOCHILDREN); }

BOOL RedrawWindow(HWND hwnd, const RECT* r, HRGN rgn, UINT flags) {
  // With no window, every live top-level window is redrawn from a copy of the list, as redraws may
  // change it.
  if (!hwnd) {
    std::vector<WND*> tops = TopLevelWindows();
    for (WND* t : tops)
      if (IsLive(t)) RedrawWindow(HandleOf(t), r, rgn, flags);
    return TRUE;
  }
  WND* w = LiveWindow(hwnd);
  if (!w) return FALSE;
  TWindowPin pin(w);
  Kids kids = (flags & RDW_ALLCHILDREN) ? Kids::All : (flags & RDW_NOCHILDREN) ? Kids::None : Kids::Default;
  if (flags & RDW_INVALIDATE) {
    Invalidate(w, RegionFromArgs(w, r, rgn, (flags & RDW_FRAME) != 0), (flags & RDW_ERASE) != 0,
               (flags & RDW_FRAME) != 0, kids);
  } else if (flags & RDW_VALIDATE) {
    std::optional<Region> area;
    if (r || rgn) area = RegionFromArgs(w, r, rgn, false);
    Validate(w, area, kids);
    if (flags & RDW_NOFRAME) w->ncPending = false;
  }
  if (flags & RDW_INTERNALPAINT) w->internalPaint = true;
  if (flags & RDW_NOINTERNALPAINT) w->internalPaint = false;
  if (flags & RDW_NOERASE) w->erasePending = false;
  // With RDW_UPDATENOW each window erases in its own WM_PAINT, parents
  // first, so none erases ahead of a parent that then paints over it.
  if ((flags & RDW_ERASENOW) && !(flags & RDW_UPDATENOW)) {
    ErasePendingNow(w);
    if (w->dead) return TRUE;
    // Erasing descends only with RDW_ALLCHILDREN, each child handling its own subtree.
    if (kids == Kids::All) {
      std::vector<WND*> list = w->children;
      for (WND* k : list)
        if (IsLive(k)) RedrawWindow(HandleOf(k), nullptr, nullptr, RDW_ERASENOW | RDW_ALLCHILDREN);
    }
  }
  if (flags & RDW_UPDATENOW) UpdateNow(w, kids != Kids::None);
  return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
  WND* w = LiveWindow(hwnd);
  if (!w) return FALSE;
  UpdateNow(w, true);
  return TRUE;
}

// The rectangle is in client coordinates and is zeroed when nothing is invalid.
BOOL GetUpdateRect(HWND hwnd, RECT* r, BOOL erase) {
  WND* w = LiveWindow(hwnd);
  if (!w) return FALSE;
  if (erase) ErasePendingNow(w);
  if (w->dead) return FALSE;
  Region u = ClientUpdate(w);
  if (r) *r = u.IsEmpty() ? RECT{} : u.Box();
  return u.IsEmpty() ? FALSE : TRUE;
}

int GetUpdateRgn(HWND hwnd, HRGN rgn, BOOL erase) {
  WND* w = LiveWindow(hwnd);
  GdiRegion* g = GdiCheck(rgn, OBJ_REGION);
  if (!w || !g) return ERROR;
  if (erase) ErasePendingNow(w);
  if (w->dead) return ERROR;
  g->rgn = ClientUpdate(w);
  return g->rgn.Complexity();
}

// The state is cleared before WM_ERASEBKGND, so anything invalidated during the erase or the paint
// stays for a later WM_PAINT. fErase is TRUE when an earlier erase failed or this one returns 0.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  WND* w = LiveWindow(hwnd);
  if (!w || !ps) return nullptr;
  TWindowPin pin(w);
  if (w->ncPending || FrameInvalid(w)) {
    SendNcPaint(w);
    if (w->dead) return nullptr;
  }
  Region area = ClientUpdate(w);
  ReclaimFramesUnder(w, area);
  bool erase = w->erasePending;
  bool eraseFailed = w->eraseFailed;
  w->update.Clear();
  w->internalPaint = false;
  w->erasePending = false;
  w->eraseFailed = false;
  w->erasedEarly = false;
  HDC dc = MakeDC(w, true, (w->style & WS_CLIPCHILDREN) != 0, (w->style & WS_CLIPSIBLINGS) != 0, area);
  *ps = PAINTSTRUCT{};
  ps->hdc = dc;
  ps->rcPaint = area.IsEmpty() ? RECT{} : area.Box();
  ps->fErase = eraseFailed ? TRUE : FALSE;
  if (erase) ps->fErase = SendMessage(HandleOf(w), WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
  return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (!ps) return FALSE;
  ReleaseDC(hwnd, ps->hdc);
  return TRUE;
}

// With no window the DC is a memory DC listed without a window. The clip region comes in screen
// coordinates and is made local; when both flags are set it is intersected.
HDC GetDCEx(HWND hwnd, HRGN clip, DWORD flags) {
  if (!hwnd) {
    HDC dc = CreateCompatibleDC(nullptr);
    if (dc) DCs().push_back(TWindowDC{dc, nullptr, true, false, false, std::nullopt, std::nullopt, false});
    return dc;
  }
  WND* w = LiveWindow(hwnd);
  if (!w) return nullptr;
  bool client = !(flags & DCX_WINDOW);
  std::optional<Region> extra, exclude;
  if (GdiRegion* g = GdiCheck(clip, OBJ_REGION); g && (flags & (DCX_INTERSECTRGN | DCX_EXCLUDERGN))) {
    Region local = g->rgn;
    POINT o = client ? ClientOriginScreen(w) : WindowOriginScreen(w);
    local.Offset(-o.X, -o.Y);
    if (flags & DCX_INTERSECTRGN) extra = local;
    else exclude = local;
  }
  return MakeDC(w, client, (flags & DCX_CLIPCHILDREN) != 0, (flags & DCX_CLIPSIBLINGS) != 0, extra, exclude,
                (flags & DCX_LOCKWINDOWUPDATE) != 0);
}

HDC GetDC(HWND hwnd) {
  WND* w = hwnd ? LiveWindow(hwnd) : nullptr;
  if (hwnd && !w) return nullptr;
  DWORD flags = 0;
  if (w && (w->style & WS_CLIPCHILDREN)) flags |= DCX_CLIPCHILDREN;
  if (w && (w->style & WS_CLIPSIBLINGS)) flags |= DCX_CLIPSIBLINGS;
  return GetDCEx(hwnd, nullptr, flags);
}

HDC GetWindowDC(HWND hwnd) {
  WND* w = LiveWindow(hwnd);
  if (!w) return nullptr;
  DWORD flags = DCX_WINDOW;
  if (w->style & WS_CLIPCHILDREN) flags |= DCX_CLIPCHILDREN;
  if (w->style & WS_CLIPSIBLINGS) flags |= DCX_CLIPSIBLINGS;
  return GetDCEx(hwnd, nullptr, flags);
}

// The DC's visible region is marked dirty, as anything in it may have been drawn. An unlisted DC
// returns 0.
int ReleaseDC(HWND, HDC dc) {
  auto& dcs = DCs();
  auto it = std::find_if(dcs.begin(), dcs.end(), [&](const TWindowDC& r) { return r.dc == dc; });
  if (it == dcs.end()) return 0;
  if (it->w) {
    WND* top = TopLevelOf(it->w);
    if (DeviceContext* d = GdiCheckDC(dc); d && d->visRgn) top->dirty = Region::Combine(top->dirty, *d->visRgn, Region::Op::Or);
  }
  DeleteDC(dc);
  dcs.erase(it);
  return 1;
}

HWND WindowFromDC(HDC dc) {
  for (const TWindowDC& r : DCs())
    if (r.dc == dc) return HandleOf(r.w);
  return nullptr;
}

// The window owns its region: the previous one is deleted unless it is passed again. An invalid
// region handle fails with ERROR_INVALID_PARAMETER.
int SetWindowRgn(HWND hwnd, HRGN rgn, BOOL redraw) {
  WND* w = LiveWindow(hwnd);
  if (!w) return 0;
  if (rgn && !GdiCheck(rgn, OBJ_REGION)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  TWindowPin pin(w);
  const Region* oldShape = RegionOf(w);
  // Copied before the old region object can be deleted below.
  const Region before = oldShape ? *oldShape : Region(WindowBox(w));
  if (w->region && w->region != rgn) DeleteObject(w->region);
  w->region = rgn;
  // Only a top-level window with a native window shapes it on the display.
  if (!w->IsChild() && w->native && CurrentDisplay()) CurrentDisplay()->SetShape(w->native, RegionOf(w));
  UpdateWindowDCs(TopLevelOf(w));
  SetWindowPos(HandleOf(w), nullptr, 0, 0, 0, 0,
               SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | (redraw ? 0 : SWP_NOREDRAW));
  if (redraw && !w->dead && IsReallyVisible(w)) {
    if (w->IsChild()) InvalidateParentArea(w, w->rect);
    Invalidate(w, Region(WindowBox(w)), true, true, Kids::Default);
    // What the old region hid comes into view for every descendant there,
    // frames included: they painted clipped by it (a window sized before
    // its region follows).
    const Region* newShape = RegionOf(w);
    const Region shown =
        Region::Combine(newShape ? *newShape : Region(WindowBox(w)), before, Region::Op::Diff);
    if (!shown.IsEmpty()) Invalidate(w, shown, true, true, Kids::All);
  }
  return 1;
}

// ERROR when the window has no region or rgn is not a region.
int GetWindowRgn(HWND hwnd, HRGN rgn) {
  WND* w = LiveWindow(hwnd);
  GdiRegion* g = GdiCheck(rgn, OBJ_REGION);
  const Region* own = w ? RegionOf(w) : nullptr;
  if (!g || !own) return ERROR;
  g->rgn = *own;
  return g->rgn.Complexity();
}

// Only top-level windows own a surface; it is sized to the window first.
const Surface* WindowSurface(HWND hwnd) {
  WND* w = LiveWindow(hwnd);
  if (!w || w->IsChild()) return nullptr;
  EnsureSurface(w);
  return &w->surface;
}
