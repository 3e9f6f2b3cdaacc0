// Device contexts: creation, state, selection, saving and clipping, plus the
// two primitives the text engine draws with.
#include "platform/gdi/DeviceContext.h"

#include <algorithm>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiInternal.h"

namespace {

// Takes one reference on each of the five objects a state names. Every copy of a state that the DC
// keeps (the current one and each entry on the saved stack) is balanced by exactly one
// ReleaseState.
void RefState(const DcState& s) {
  GdiAddRef(s.pen);
  GdiAddRef(s.brush);
  GdiAddRef(s.font);
  GdiAddRef(s.bitmap);
  GdiAddRef(s.palette);
}
// Drops the references RefState took. DeleteDC calls it once per state; RestoreDC calls it for
// each state it discards.
void ReleaseState(const DcState& s) {
  GdiRelease(s.pen);
  GdiRelease(s.brush);
  GdiRelease(s.font);
  GdiRelease(s.bitmap);
  GdiRelease(s.palette);
}

// Stock pen, brush, font and palette, with no references taken yet. Callers call RefState only
// once the DC has a handle, so a later DeleteDC releases what was added.
DcState DefaultState() {
  DcState s;
  s.pen = static_cast<GdiPen*>(GdiStock(BLACK_PEN));
  s.brush = static_cast<GdiBrush*>(GdiStock(WHITE_BRUSH));
  s.font = static_cast<GdiFont*>(GdiStock(SYSTEM_FONT));
  s.palette = static_cast<GdiPalette*>(GdiStock(DEFAULT_PALETTE));
  return s;
}

// Whole device in device coordinates: what "no clip region" stands for.
RECT DeviceBounds(const DeviceContext& dc) {
  // The surface rectangle shifted back by the origin. EffectiveClip adds the origin again, so this
  // covers exactly the surface. For example, an 800x600 surface at origin (100,50) gives
  // {-100,-50,700,550}.
  RECT r{0, 0, dc.surface.width, dc.surface.height};
  r.Left -= dc.origin.X;
  r.Right -= dc.origin.X;
  r.Top -= dc.origin.Y;
  r.Bottom -= dc.origin.Y;
  return r;
}

// The clip region combined with `r`; no clip region stands for the device.
void CombineClip(DeviceContext& dc, const Region& r, Region::Op op) {
  // Builds a new shared region instead of changing the old one. SaveDC copies the shared pointer,
  // so saved states still see the clip they were saved with. With no clip, the device rectangle is
  // used: an And keeps r inside the device, and a Diff subtracts r from the whole device.
  dc.st.clip = std::make_shared<const Region>(
      dc.st.clip ? Region::Combine(*dc.st.clip, r, op) : Region::Combine(Region(DeviceBounds(dc)), r, op));
}

// Whether any state of the DC, current or saved, still holds the bitmap.
bool Holds(const DeviceContext& dc, const GdiBitmap* bm) {
  // Used so that a bitmap's selectedInto link is cleared only when neither the current state nor
  // any saved state still names it.
  if (dc.st.bitmap == bm) return true;
  for (const DcState& s : dc.saved)
    if (s.bitmap == bm) return true;
  return false;
}

// Takes no reference; the caller owns that. The stock bitmap's selectedInto is never written. The
// clip cache is invalidated because EffectiveClip starts from the surface size.
void AttachBitmap(DeviceContext& dc, GdiBitmap* bm) {
  dc.st.bitmap = bm;
  if (!bm->stock) bm->selectedInto = &dc;
  dc.surface = bm->surface;
  dc.InvalidateClip();
}

// The complexity of the full effective clip (surface, visible region and clip together), not of
// st.clip alone.
int ClipResult(DeviceContext& dc) { return dc.EffectiveClip().Complexity(); }

}  // namespace

// Cached until InvalidateClip sets clipDirty, so anything that changes surface, origin, visRgn or
// st.clip must invalidate it. st.clip is held in device coordinates and is moved by origin into
// surface coordinates; visRgn is used as it is. The returned reference is the cache itself.
const Region& DeviceContext::EffectiveClip() {
  if (!clipDirty) return effClip;
  effClip.SetRect(RECT{0, 0, surface.width, surface.height});
  if (visRgn) effClip = Region::Combine(effClip, *visRgn, Region::Op::And);
  if (st.clip) {
    if (origin.X == 0 && origin.Y == 0) {
      effClip = Region::Combine(effClip, *st.clip, Region::Op::And);
    } else {
      Region c = *st.clip;
      c.Offset(origin.X, origin.Y);
      effClip = Region::Combine(effClip, c, Region::Op::And);
    }
  }
  clipDirty = false;
  return effClip;
}

// A top byte of 0x01 selects a palette entry by its low 16 bits. For example, 0x01000003 gives
// entry 3. With no palette or an index out of range the result is black. Any other value keeps
// only its low 24 bits.
COLORREF DeviceContext::Resolve(COLORREF c) const {
  if ((c >> 24) == 0x01) {
    // PALETTEINDEX: an entry of the selected palette.
    unsigned i = c & 0xFFFF;
    if (st.palette && i < st.palette->entries.size()) {
      const PALETTEENTRY& e = st.palette->entries[i];
      return RGB(e.peRed, e.peGreen, e.peBlue);
    }
    return 0;
  }
  return c & 0xFFFFFF;
}

// Corners are reordered after mapping, so a rectangle given right-to-left or bottom-to-top still
// comes out with Left <= Right and Top <= Bottom.
RECT LogicalToSurface(const DeviceContext& dc, const RECT& r) {
  RECT s{dc.SX(r.Left), dc.SY(r.Top), dc.SX(r.Right), dc.SY(r.Bottom)};
  if (s.Left > s.Right) std::swap(s.Left, s.Right);
  if (s.Top > s.Bottom) std::swap(s.Top, s.Bottom);
  return s;
}

bool IsMonoBitmapDC(const DeviceContext& dc) { return dc.st.bitmap && dc.st.bitmap->monochrome; }

// ---- Creation -----------------------------------------------------------------
HDC CreateCompatibleDC(HDC dc) {
  // The given DC is only checked, not copied from. The new DC starts with the stock bitmap and its
  // surface, and takes its references only if a handle was issued.
  if (dc && !GdiCheckDC(dc)) return nullptr;
  auto* d = new DeviceContext;
  d->kind = OBJ_MEMDC;
  d->st = DefaultState();
  GdiBitmap* bm = GdiStockBitmap();
  d->st.bitmap = bm;
  d->surface = bm->surface;
  HDC handle = GdiEnterDC(d);
  if (handle) RefState(d->st);
  return handle;
}

// Accepts only valid 32-bit surfaces. The optional visible region is copied into visRgn in surface
// coordinates. Kind OBJ_DC makes SelectObject refuse bitmaps for it.
HDC CreateSurfaceDC(const Surface& surface, POINT origin, const Region* visible) {
  if (!surface.Valid() || surface.bpp != 32) return nullptr;
  auto* d = new DeviceContext;
  d->kind = OBJ_DC;
  d->surface = surface;
  d->origin = origin;
  if (visible) d->visRgn = *visible;
  d->st = DefaultState();
  HDC handle = GdiEnterDC(d);
  if (handle) RefState(d->st);
  return handle;
}

// Only surface DCs are moved. A null visible region removes the visible-region limit altogether.
// The clip cache is invalidated because both origin and visRgn feed EffectiveClip.
void SetSurfaceDCOrigin(HDC h, POINT origin, const Region* visible) {
  DeviceContext* dc = GdiCheckDC(h);
  if (!dc || dc->kind != OBJ_DC) return;
  dc->origin = origin;
  if (visible)
    dc->visRgn = *visible;
  else
    dc->visRgn.reset();
  dc->InvalidateClip();
}

// The handle is removed first. Then every selectedInto link back to this DC, in the current or a
// saved state, is cleared so those bitmaps can be selected elsewhere, and each state releases its
// references once.
BOOL DeleteDC(HDC h) {
  DeviceContext* dc = GdiCheckDC(h);
  if (!dc) return FALSE;
  GdiLeaveDC(dc);
  if (dc->st.bitmap && dc->st.bitmap->selectedInto == dc) dc->st.bitmap->selectedInto = nullptr;
  for (const DcState& s : dc->saved) {
    if (s.bitmap && s.bitmap->selectedInto == dc) s.bitmap->selectedInto = nullptr;
    ReleaseState(s);
  }
  ReleaseState(dc->st);
  delete dc;
  return TRUE;
}

// ---- Saving -------------------------------------------------------------------
int SaveDC(HDC h) {
  // The pushed copy gets its own references, so the current state can change freely. Returns the
  // new depth, 1 after the first save.
  DeviceContext* dc = GdiCheckDC(h);
  if (!dc) return 0;
  RefState(dc->st);
  dc->saved.push_back(dc->st);
  return int(dc->saved.size());
}

// Positive levels are absolute and negative ones count back from the top. With three saves, -1
// targets 3 and -2 targets 2; 0 or a level past the stack fails. States above the target are
// released and dropped, the target becomes current, and the old current state's references are
// released.
BOOL RestoreDC(HDC h, int level) {
  DeviceContext* dc = GdiCheckDC(h);
  if (!dc) return FALSE;
  int n = int(dc->saved.size());
  int target = level < 0 ? n + level + 1 : level;  // -1: the last save
  if (target < 1 || target > n) return FALSE;
  while (int(dc->saved.size()) > target) {
    ReleaseState(dc->saved.back());
    dc->saved.pop_back();
  }
  DcState s = std::move(dc->saved.back());
  dc->saved.pop_back();
  GdiBitmap* oldBm = dc->st.bitmap;
  ReleaseState(dc->st);
  dc->st = std::move(s);  // keeps the references taken by SaveDC
  // Reattaching refreshes the surface copy and clip cache from the restored bitmap.
  if (dc->st.bitmap) AttachBitmap(*dc, dc->st.bitmap);
  if (oldBm && oldBm != dc->st.bitmap && !Holds(*dc, oldBm) && oldBm->selectedInto == dc)
    oldBm->selectedInto = nullptr;
  dc->InvalidateClip();
  return TRUE;
}

// ---- Origins --------------------------------------------------------------------
namespace {
// The member pointer picks which origin changes. Offsets are summed in 64 bits and clamped, so
// (INT_MAX, 0) offset by 10 stays at the clamp rather than wrapping. The old value is reported
// before the change.
BOOL SetOrg(HDC h, POINT DcState::*field, int x, int y, POINT* old, bool offset) {
  DeviceContext* dc = GdiCheckDC(h);
  if (!dc) return FALSE;
  POINT& p = dc->st.*field;
  if (old) *old = p;
  p = offset ? POINT{GdiClampCoord(std::int64_t(p.X) + x), GdiClampCoord(std::int64_t(p.Y) + y)}
             : POINT{GdiClampCoord(x), GdiClampCoord(y)};
  return TRUE;
}
BOOL GetOrg(HDC h, POINT DcState::*field, POINT* out) {
  DeviceContext* dc = GdiCheckDC(h);
  if (!dc || !out) return FALSE;
  *out = dc->st.*field;
  return TRUE;
}
}  // namespace

BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* old) { return SetOrg(dc, &DcState::viewportOrg, x, y, old, false); }
BOOL OffsetViewportOrgEx(HDC dc, int x, int y, POINT* old) { return SetOrg(dc, &DcState::viewportOrg, x, y, old, true); }
BOOL GetViewportOrgEx(HDC dc, POINT* p) { return GetOrg(dc, &DcState::viewportOrg, p); }
BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* old) { return SetOrg(dc, &DcState::windowOrg, x, y, old, false); }
BOOL OffsetWindowOrgEx(HDC dc, int x, int y, POINT* old) { return SetOrg(dc, &DcState::windowOrg, x, y, old, true); }
BOOL GetWindowOrgEx(HDC dc, POINT* p) { return GetOrg(dc, &DcState::windowOrg, p); }
BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT* old) { return SetOrg(dc, &DcState::brushOrg, x, y, old, false); }
BOOL GetBrushOrgEx(HDC dc, POINT* p) { return GetOrg(dc, &DcState::brushOrg, p); }

BOOL LPtoDP(HDC h, POINT* pts, int count) {
  DeviceContext* dc = GdiCheckDC(h);
  if (!dc || (!pts && count > 0) || count < 0) return FALSE;
  for (int i = 0; i < count; ++i) pts[i] = dc->LPtoDP(pts[i]);
  return TRUE;
}

// Inverse of the origin translation: logical = device + windowOrg - viewportOrg. For example, with
// viewport origin (10,0), device point (15,5) becomes (5,5). The sum is clamped the same way
// SetOrg clamps.
BOOL DPtoLP(HDC h, POINT* pts, int count) {
  DeviceContext* dc = GdiCheckDC(h);
  if (!dc || (!pts && count > 0) || count < 0) return FALSE;
  for (int i = 0; i < count; ++i)
    pts[i] = POINT{GdiClampCoord(std::int64_t(pts[i].X) + dc->st.windowOrg.X - dc->st.viewportOrg.X),
                   GdiClampCoord(std::int64_t(pts[i].Y) + dc->st.windowOrg.Y - dc->st.viewportOrg.Y)};
  return TRUE;
}

// Fixed answers apart from the resolution, which comes from the surface size.
int GetDeviceCaps(HDC h, int index) {
  DeviceContext* dc = GdiCheckDC(h);
  if (!dc) return 0;
  switch (index) {
    case HORZRES: return dc->surface.width;
    case VERTRES: return dc->surface.height;
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case SIZEPALETTE: return 0;
    case RASTERCAPS: return 0x0001 | 0x0008 | 0x0800 | 0x0200;  // bitblt, bitmap64, stretchblt, dibtodev
    default: return 0;
  }
}

// ---- Selection --------------------------------------------------------------------
HGDIOBJ SelectObject(HDC h, HGDIOBJ obj) {
  // Pen, brush and font return the old handle before releasing the old object. The new object is
  // referenced before the old one is released, so selecting the object already selected never lets
  // its count reach zero in between. Selecting a region returns its clip complexity as a handle.
  // Types not listed here, palettes included, return null.
  DeviceContext* dc = GdiCheckDC(h);
  GdiObject* o = GdiCheckObject(obj);
  if (!dc || !o) return nullptr;
  GdiObject* old = nullptr;
  switch (o->type) {
    case OBJ_PEN: old = dc->st.pen; dc->st.pen = static_cast<GdiPen*>(o); break;
    case OBJ_BRUSH: old = dc->st.brush; dc->st.brush = static_cast<GdiBrush*>(o); break;
    case OBJ_FONT: old = dc->st.font; dc->st.font = static_cast<GdiFont*>(o); break;
    case OBJ_BITMAP: {
      auto* bm = static_cast<GdiBitmap*>(o);
      // Only memory DCs hold bitmaps, and a bitmap sits in one DC at a time.
      if (dc->kind != OBJ_MEMDC) return nullptr;
      // A non-stock bitmap already selected into another DC is refused. Reselecting it into the
      // same DC is allowed.
      if (!bm->stock && bm->selectedInto && bm->selectedInto != dc) return nullptr;
      GdiBitmap* oldBm = dc->st.bitmap;
      GdiAddRef(bm);
      AttachBitmap(*dc, bm);
      // The stock bitmap sits in every fresh DC on every thread: never written.
      if (oldBm && oldBm != bm && !oldBm->stock && !Holds(*dc, oldBm)) oldBm->selectedInto = nullptr;
      // The handle is taken before GdiRelease, which may free the old bitmap.
      HGDIOBJ oldHandle = GdiHandleOf<HGDIOBJ>(oldBm);
      GdiRelease(oldBm);
      return oldHandle;
    }
    case OBJ_REGION: {
      int r = SelectClipRgn(h, static_cast<HRGN>(obj));
      if (r == ERROR) return HGDI_ERROR;
      return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(r));
    }
    default: return nullptr;
  }
  HGDIOBJ oldHandle = GdiHandleOf<HGDIOBJ>(old);
  GdiAddRef(o);
  GdiRelease(old);
  return oldHandle;
}

HGDIOBJ GetCurrentObject(HDC h, UINT type) {
  DeviceContext* dc = GdiCheckDC(h);
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_PEN: return GdiHandleOf<HGDIOBJ>(dc->st.pen);
    case OBJ_BRUSH: return GdiHandleOf<HGDIOBJ>(dc->st.brush);
    case OBJ_FONT: return GdiHandleOf<HGDIOBJ>(dc->st.font);
    case OBJ_BITMAP: return GdiHandleOf<HGDIOBJ>(dc->st.bitmap);
    case OBJ_PAL: return GdiHandleOf<HGDIOBJ>(dc->st.palette);
    default: return nullptr;
  }
}

// ---- Attributes -----------------------------------------------------------------
namespace {
// Returns the previous value, or `fail` for a bad handle. The callers below range-check first, so
// an out-of-range mode returns 0 and leaves the state unchanged.
template <class T> T SetAttr(HDC h, T DcState::*field, T v, T fail) {
  DeviceContext* dc = GdiCheckDC(h);
  if (!dc) return fail;
  T old = dc->st.*field;
  dc->st.*field = v;
  return old;
}
template <class T> T GetAttr(HDC h, T DcState::*field, T fail) {
  DeviceContext* dc = GdiCheckDC(h);
  return dc ? dc->st.*field : fail;
}
}  // namespace

COLORREF SetTextColor(HDC dc, COLORREF c) { return SetAttr(dc, &DcState::textColor, c, CLR_INVALID); }
COLORREF GetTextColor(HDC dc) { return GetAttr(dc, &DcState::textColor, CLR_INVALID); }
COLORREF SetBkColor(HDC dc, COLORREF c) { return SetAttr(dc, &DcState::bkColor, c, CLR_INVALID); }
COLORREF GetBkColor(HDC dc) { return GetAttr(dc, &DcState::bkColor, CLR_INVALID); }
int SetBkMode(HDC dc, int mode) {
  if (mode != TRANSPARENT && mode != OPAQUE) return 0;
  return SetAttr(dc, &DcState::bkMode, mode, 0);
}
int GetBkMode(HDC dc) { return GetAttr(dc, &DcState::bkMode, 0); }
int SetROP2(HDC dc, int rop2) {
  if (rop2 < R2_BLACK || rop2 > R2_WHITE) return 0;
  return SetAttr(dc, &DcState::rop2, rop2, 0);
}
int GetROP2(HDC dc) { return GetAttr(dc, &DcState::rop2, 0); }
int SetStretchBltMode(HDC dc, int mode) {
  if (mode < BLACKONWHITE || mode > HALFTONE) return 0;
  return SetAttr(dc, &DcState::stretchMode, mode, 0);
}
int GetStretchBltMode(HDC dc) { return GetAttr(dc, &DcState::stretchMode, 0); }
int SetPolyFillMode(HDC dc, int mode) {
  if (mode != ALTERNATE && mode != WINDING) return 0;
  return SetAttr(dc, &DcState::polyFillMode, mode, 0);
}
int GetPolyFillMode(HDC dc) { return GetAttr(dc, &DcState::polyFillMode, 0); }
int SetArcDirection(HDC dc, int dir) {
  if (dir != AD_COUNTERCLOCKWISE && dir != AD_CLOCKWISE) return 0;
  return SetAttr(dc, &DcState::arcDirection, dir, 0);
}
int GetArcDirection(HDC dc) { return GetAttr(dc, &DcState::arcDirection, 0); }
UINT SetTextAlign(HDC dc, UINT a) { return SetAttr(dc, &DcState::textAlign, a, UINT(GDI_ERROR)); }
UINT GetTextAlign(HDC dc) { return GetAttr(dc, &DcState::textAlign, UINT(GDI_ERROR)); }
// int(0x80000000) is the failure value for an invalid handle.
int SetTextCharacterExtra(HDC dc, int e) { return SetAttr(dc, &DcState::charExtra, e, int(0x80000000)); }
int GetTextCharacterExtra(HDC dc) { return GetAttr(dc, &DcState::charExtra, int(0x80000000)); }

// ---- Clipping -------------------------------------------------------------------
int ExtSelectClipRgn(HDC h, HRGN hr, int mode) {
  DeviceContext* dc = GdiCheckDC(h);
  // Modes run from RGN_AND to RGN_COPY. The ops table is indexed by mode - RGN_AND, so its order
  // follows the constants for And, Or, Xor and Diff, with RGN_COPY handled separately.
  if (!dc || mode < RGN_AND || mode > RGN_COPY) return ERROR;
  GdiRegion* r = hr ? GdiCheck(hr, OBJ_REGION) : nullptr;
  if (hr && !r) return ERROR;
  // A null region is accepted only with RGN_COPY and removes the clip, which then stands for the
  // whole device.
  if (!r) {
    if (mode != RGN_COPY) return ERROR;
    dc->st.clip.reset();
  } else if (mode == RGN_COPY) {
    // The region is copied, so later changes to the region object do not reach the DC.
    dc->st.clip = std::make_shared<const Region>(r->rgn);
  } else {
    static const Region::Op ops[] = {Region::Op::And, Region::Op::Or, Region::Op::Xor, Region::Op::Diff};
    CombineClip(*dc, r->rgn, ops[mode - RGN_AND]);
  }
  dc->InvalidateClip();
  return ClipResult(*dc);
}

int SelectClipRgn(HDC dc, HRGN r) { return ExtSelectClipRgn(dc, r, RGN_COPY); }

int IntersectClipRect(HDC h, int l, int t, int r, int b) {
  DeviceContext* dc = GdiCheckDC(h);
  if (!dc) return ERROR;
  // LPtoDP rather than SX/SY, because st.clip is kept in device coordinates and the origin is
  // added later by EffectiveClip.
  POINT a = dc->LPtoDP({l, t}), c = dc->LPtoDP({r, b});
  RECT rc{std::min(a.X, c.X), std::min(a.Y, c.Y), std::max(a.X, c.X), std::max(a.Y, c.Y)};
  CombineClip(*dc, Region(rc), Region::Op::And);
  dc->InvalidateClip();
  return ClipResult(*dc);
}

int ExcludeClipRect(HDC h, int l, int t, int r, int b) {
  DeviceContext* dc = GdiCheckDC(h);
  if (!dc) return ERROR;
  POINT a = dc->LPtoDP({l, t}), c = dc->LPtoDP({r, b});
  RECT rc{std::min(a.X, c.X), std::min(a.Y, c.Y), std::max(a.X, c.X), std::max(a.Y, c.Y)};
  CombineClip(*dc, Region(rc), Region::Op::Diff);
  dc->InvalidateClip();
  return ClipResult(*dc);
}

int OffsetClipRgn(HDC h, int dx, int dy) {
  DeviceContext* dc = GdiCheckDC(h);
  if (!dc) return ERROR;
  // Copies before offsetting so that saved states sharing the region keep theirs. With no clip
  // there is nothing to move, but the complexity is still returned.
  if (dc->st.clip && (dx || dy)) {
    auto moved = std::make_shared<Region>(*dc->st.clip);
    moved->Offset(dx, dy);
    dc->st.clip = std::move(moved);
  }
  dc->InvalidateClip();
  return ClipResult(*dc);
}

int GetClipBox(HDC h, RECT* out) {
  DeviceContext* dc = GdiCheckDC(h);
  if (!dc || !out) return ERROR;
  const Region& clip = dc->EffectiveClip();
  if (clip.IsEmpty()) {
    *out = RECT{};
    return NULLREGION;
  }
  RECT b = clip.Box();
  // Converts the surface-coordinate box back to logical coordinates: subtract origin and viewport
  // origin, add window origin. For example, box left 120 with origin 100, viewport 10 and window 0
  // gives 10.
  int dx = -dc->origin.X - dc->st.viewportOrg.X + dc->st.windowOrg.X;
  int dy = -dc->origin.Y - dc->st.viewportOrg.Y + dc->st.windowOrg.Y;
  *out = RECT{b.Left + dx, b.Top + dy, b.Right + dx, b.Bottom + dy};
  return clip.Complexity();
}

// Returns -1 for a bad handle and 0 when the DC has no clip, leaving the region untouched.
// Otherwise it copies the device-coordinate clip, not the effective one, and returns 1.
int GetClipRgn(HDC h, HRGN hr) {
  DeviceContext* dc = GdiCheckDC(h);
  GdiRegion* r = GdiCheck(hr, OBJ_REGION);
  if (!dc || !r) return -1;
  if (!dc->st.clip) return 0;
  r->rgn = *dc->st.clip;
  return 1;
}

RegionSize GdiClipRegionSize(HDC h) {
  DeviceContext* dc = GdiCheckDC(h);
  if (!dc || !dc->st.clip) return {};
  return dc->st.clip->Size();
}

RegionSize GdiClipCombinedSize(HDC h, HRGN hr, int mode) {
  DeviceContext* dc = GdiCheckDC(h);
  GdiRegion* r = GdiCheck(hr, OBJ_REGION);
  if (!dc || !r || mode < RGN_AND || mode > RGN_COPY) return {};
  if (mode == RGN_COPY) return r->rgn.Size();
  static const Region::Op ops[] = {Region::Op::And, Region::Op::Or, Region::Op::Xor, Region::Op::Diff};
  return Region::CombinedSize(dc->st.clip ? *dc->st.clip : Region(DeviceBounds(*dc)), r->rgn, ops[mode - RGN_AND]);
}

std::uint64_t GdiClipExtraSpans(HDC h, const RECT& r) {
  DeviceContext* dc = GdiCheckDC(h);
  if (!dc) return 0;
  const RECT s = LogicalToSurface(*dc, r);
  return dc->EffectiveClip().ExtraSpans(s.Top, s.Bottom);
}

BOOL PtVisible(HDC h, int x, int y) {
  DeviceContext* dc = GdiCheckDC(h);
  if (!dc) return FALSE;
  return dc->EffectiveClip().Contains(dc->SX(x), dc->SY(y));
}

BOOL RectVisible(HDC h, const RECT* r) {
  DeviceContext* dc = GdiCheckDC(h);
  if (!dc || !r) return FALSE;
  return dc->EffectiveClip().Intersects(LogicalToSurface(*dc, *r));
}

// ---- Text-engine primitives ---------------------------------------------------
void GdiFillSolidRect(HDC h, const RECT& r, COLORREF c) {
  DeviceContext* dc = GdiCheckDC(h);
  if (!dc) return;
  PaintRect(*dc, LogicalToSurface(*dc, r), SolidPaint(ColorToPixel(dc->Resolve(c))), R2_COPYPEN);
}

// The mask has one byte per pixel, with rows maskStride bytes apart and at least w long. With
// coverage false, any nonzero byte paints the full colour. Otherwise each channel is blended as
// (c*a + d*(255-a) + 127)/255. For example, a=128, c=255, d=0 gives 32767/255 = 128.
void GdiBlendMask(HDC h, int x, int y, const std::uint8_t* mask, int maskStride, int w, int hgt, COLORREF c,
                  bool coverage) {
  DeviceContext* dc = GdiCheckDC(h);
  if (!dc || !mask || w <= 0 || hgt <= 0 || maskStride < w) return;
  const std::uint32_t col = ColorToPixel(dc->Resolve(c));
  const std::uint32_t cr = (col >> 16) & 0xFF, cg = (col >> 8) & 0xFF, cb = col & 0xFF;
  const int sx = dc->SX(x), sy = dc->SY(y);
  const Region& clip = dc->EffectiveClip();
  std::vector<std::uint32_t> buf(static_cast<size_t>(w));
  for (int row = 0; row < hgt; ++row) {
    // A null band means the row has no visible pixels.
    const Region::Band* band = clip.BandAt(sy + row);
    if (!band) continue;
    const std::uint8_t* m = mask + std::ptrdiff_t(row) * maskStride;
    // Band edges come in start/end pairs. Each span is cut to the mask's columns, so only clipped
    // pixels are read and written.
    for (size_t i = 0; i + 1 < band->xs.size(); i += 2) {
      int a = std::max(sx, band->xs[i]), b = std::min(sx + w, band->xs[i + 1]);
      if (a >= b) continue;
      int n = b - a;
      const std::uint8_t* mm = m + (a - sx);
      // The destination is read first, so pixels with a zero mask byte are written back unchanged
      // and partial coverage blends over what is already there.
      ReadPixelRow(dc->surface, sy + row, a, n, buf.data());
      for (int k = 0; k < n; ++k) {
        unsigned al = mm[k];
        if (!al) continue;
        if (!coverage || al == 255) {
          buf[size_t(k)] = col;
          continue;
        }
        std::uint32_t d = buf[size_t(k)];
        unsigned inv = 255 - al;
        unsigned r = (cr * al + ((d >> 16) & 0xFF) * inv + 127) / 255;
        unsigned g = (cg * al + ((d >> 8) & 0xFF) * inv + 127) / 255;
        unsigned bl = (cb * al + (d & 0xFF) * inv + 127) / 255;
        buf[size_t(k)] = (r << 16) | (g << 8) | bl;
      }
      WritePixelRow(dc->surface, sy + row, a, n, buf.data());
    }
  }
}
