// Region objects and painting through them. Region coordinates are logical
// units taken as device units; painting calls map them through the DC.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiInternal.h"
#include "platform/gdi/ShapeRegions.h"

namespace {

constexpr DWORD kMaxRects = 1u << 24;
bool TallerThanLimit(std::int64_t t, std::int64_t b) { return (b > t ? b - t : t - b) > kGdiMaxShapeRows; }

HRGN NewRegion(Region&& r) {
  auto* g = new GdiRegion;
  g->rgn = std::move(r);
  return GdiPublish<HRGN>(g);
}

RECT Ordered(int l, int t, int r, int b) { return RECT{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)}; }

// Region in logical units -> surface coordinates of a DC.
Region ToSurface(const DeviceContext& dc, const Region& r) {
  Region s = r;
  s.Offset(dc.SX(0), dc.SY(0));
  return s;
}

}  // namespace

HRGN CreateRectRgn(int l, int t, int r, int b) { return NewRegion(Region(Ordered(l, t, r, b))); }

// A null rectangle pointer gives a null handle instead of a region.
HRGN CreateRectRgnIndirect(const RECT* r) { return r ? CreateRectRgn(r->Left, r->Top, r->Right, r->Bottom) : nullptr; }

// Height is tested on the raw corners before they are ordered; the test uses the absolute
// difference, so either order gives the same answer.
HRGN CreateRoundRectRgn(int l, int t, int r, int b, int w, int h) {
  if (TallerThanLimit(t, b)) return nullptr;
  RECT o = Ordered(l, t, r, b);
  // Negative corner-ellipse sizes are treated as their absolute values.
  return NewRegion(RoundRectRegion(o.Left, o.Top, o.Right, o.Bottom, std::abs(w), std::abs(h)));
}

HRGN CreateEllipticRgn(int l, int t, int r, int b) {
  if (TallerThanLimit(t, b)) return nullptr;
  RECT o = Ordered(l, t, r, b);
  return NewRegion(EllipseRegion(o.Left, o.Top, o.Right, o.Bottom));
}

HRGN CreateEllipticRgnIndirect(const RECT* r) {
  return r ? CreateEllipticRgn(r->Left, r->Top, r->Right, r->Bottom) : nullptr;
}

HRGN CreatePolyPolygonRgn(const POINT* pts, const int* counts, int polys, int fillMode) {
  // Null arrays, a polygon count of zero or less, or a fill mode other than ALTERNATE or WINDING
  // give a null handle.
  if (!pts || !counts || polys <= 0 || (fillMode != ALTERNATE && fillMode != WINDING)) return nullptr;
  std::int64_t total = 0;
  // Counts are summed in 64 bits before any point is read, refusing a negative count or a running
  // total past kMaxPoints; pts must then hold that many points.
  for (int i = 0; i < polys; ++i) {
    if (counts[i] < 0) return nullptr;
    total += counts[i];
    if (total > kMaxPoints) return nullptr;
  }
  std::vector<PointF> fp(static_cast<size_t>(total));
  std::int64_t minY = 0, maxY = 0;
  for (std::int64_t i = 0; i < total; ++i) {
    fp[size_t(i)] = PointF{double(pts[i].X), double(pts[i].Y)};
    // The first point seeds both bounds through the `i ?` test; with zero points both stay 0, the
    // height test passes, and PolygonRegion finds no edges and returns an empty region.
    minY = i ? std::min<std::int64_t>(minY, pts[i].Y) : pts[i].Y;
    maxY = i ? std::max<std::int64_t>(maxY, pts[i].Y) : pts[i].Y;
  }
  if (TallerThanLimit(minY, maxY)) return nullptr;
  return NewRegion(PolygonRegion(fp, std::vector<int>(counts, counts + polys), fillMode));
}

HRGN CreatePolygonRgn(const POINT* pts, int count, int fillMode) {
  // A single polygon is passed as a one-element count array made from the address of count.
  return CreatePolyPolygonRgn(pts, &count, 1, fillMode);
}

int CombineRgn(HRGN hd, HRGN ha, HRGN hb, int mode) {
  GdiRegion* d = GdiCheck(hd, OBJ_REGION);
  GdiRegion* a = GdiCheck(ha, OBJ_REGION);
  // Only the destination and first source are checked here, because RGN_COPY reads nothing from
  // hb, which may then be null.
  if (!d || !a || mode < RGN_AND || mode > RGN_COPY) return ERROR;
  if (mode == RGN_COPY) {
    d->rgn = a->rgn;
    return d->rgn.Complexity();
  }
  GdiRegion* b = GdiCheck(hb, OBJ_REGION);
  if (!b) return ERROR;
  // Indexed by mode - RGN_AND, so this relies on RGN_AND, RGN_OR, RGN_XOR and RGN_DIFF being
  // consecutive in that order, with RGN_COPY above them.
  static const Region::Op ops[] = {Region::Op::And, Region::Op::Or, Region::Op::Xor, Region::Op::Diff};
  d->rgn = Region::Combine(a->rgn, b->rgn, ops[mode - RGN_AND]);
  return d->rgn.Complexity();
}

int OffsetRgn(HRGN h, int dx, int dy) {
  GdiRegion* r = GdiCheck(h, OBJ_REGION);
  if (!r) return ERROR;
  r->rgn.Offset(dx, dy);
  return r->rgn.Complexity();
}

BOOL PtInRegion(HRGN h, int x, int y) {
  GdiRegion* r = GdiCheck(h, OBJ_REGION);
  return r && r->rgn.Contains(x, y);
}

BOOL RectInRegion(HRGN h, const RECT* rc) {
  GdiRegion* r = GdiCheck(h, OBJ_REGION);
  if (!r || !rc) return FALSE;
  // The rectangle is ordered first, so a rectangle given with swapped corners is tested the same
  // as its normal form.
  return r->rgn.Intersects(Ordered(rc->Left, rc->Top, rc->Right, rc->Bottom));
}

BOOL EqualRgn(HRGN ha, HRGN hb) {
  GdiRegion* a = GdiCheck(ha, OBJ_REGION);
  GdiRegion* b = GdiCheck(hb, OBJ_REGION);
  // A bad handle returns ERROR, not FALSE.
  if (!a || !b) return ERROR;
  return a->rgn == b->rgn;
}

int GetRgnBox(HRGN h, RECT* box) {
  GdiRegion* r = GdiCheck(h, OBJ_REGION);
  if (!r || !box) return ERROR;
  *box = r->rgn.Box();
  return r->rgn.Complexity();
}

RegionSize GdiRegionSizeOf(HRGN h) {
  GdiRegion* r = GdiCheck(h, OBJ_REGION);
  // An invalid handle yields a value-initialised RegionSize.
  if (!r) return {};
  return r->rgn.Size();
}

BOOL SetRectRgn(HRGN h, int l, int t, int r, int b) {
  GdiRegion* g = GdiCheck(h, OBJ_REGION);
  if (!g) return FALSE;
  g->rgn.SetRect(Ordered(l, t, r, b));
  return TRUE;
}

DWORD GetRegionData(HRGN h, DWORD size, RGNDATA* out) {
  GdiRegion* r = GdiCheck(h, OBJ_REGION);
  if (!r) return 0;
  std::vector<RECT> rects = r->rgn.Rects();
  DWORD need = DWORD(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
  // A null buffer asks only for the size: for 3 rectangles that is sizeof(RGNDATAHEADER) + 3 *
  // sizeof(RECT). A nonzero size smaller than that returns 0 and writes nothing.
  if (!out) return need;
  if (size < need) return 0;
  RGNDATAHEADER hd;
  hd.nCount = DWORD(rects.size());
  hd.nRgnSize = DWORD(rects.size() * sizeof(RECT));
  hd.rcBound = r->rgn.Box();
  std::memcpy(&out->rdh, &hd, sizeof hd);
  // The rectangles go straight after the header; the header is written with memcpy, so out needs
  // no particular alignment.
  if (!rects.empty()) std::memcpy(reinterpret_cast<Byte*>(out) + sizeof(RGNDATAHEADER), rects.data(), hd.nRgnSize);
  return need;
}

HRGN ExtCreateRegion(const void* xform, DWORD size, const RGNDATA* data) {
  if (!data || size < sizeof(RGNDATAHEADER)) return nullptr;
  XFORM xf;
  if (xform) {
    std::memcpy(&xf, xform, sizeof xf);
    // Scale and translation only: a rotated or sheared rectangle is no
    // rectangle, and a region of them is not supported.
    if (xf.eM12 != 0 || xf.eM21 != 0) return nullptr;
    // Infinite or NaN factors are refused before they can reach the rounding and clamping below.
    for (float v : {xf.eM11, xf.eM22, xf.eDx, xf.eDy})
      if (!std::isfinite(v)) return nullptr;
  }
  RGNDATAHEADER hd;
  std::memcpy(&hd, &data->rdh, sizeof hd);
  // Only rectangle data is accepted, and the count cap keeps the allocation below bounded whatever
  // the header claims.
  if (hd.iType != RDH_RECTANGLES || hd.nCount > kMaxRects) return nullptr;
  // Summed in 64 bits so a huge nCount cannot wrap; size must cover the header and every rectangle
  // it declares.
  if (std::uint64_t(sizeof(RGNDATAHEADER)) + std::uint64_t(hd.nCount) * sizeof(RECT) > size) return nullptr;
  std::vector<RECT> rects(hd.nCount);
  if (hd.nCount)
    std::memcpy(rects.data(), reinterpret_cast<const Byte*>(data) + sizeof(RGNDATAHEADER), hd.nCount * sizeof(RECT));
  if (xform) {
    // Edges map to the nearest whole pixel; a negative scale flips the rectangle.
    auto map = [](LongInt v, float m, float d) {
      // Rounds half up, then clamps to ±kGdiCoordLimit before converting to int, so an
      // out-of-range product never reaches the cast. With m = 1.5 and d = 0, v = 3 gives 5 and v =
      // -3 gives -4.
      double x = std::floor(double(v) * m + d + 0.5);
      return int(std::clamp(x, double(-kGdiCoordLimit), double(kGdiCoordLimit)));
    };
    for (RECT& r : rects) {
      int l = map(r.Left, xf.eM11, xf.eDx), rr = map(r.Right, xf.eM11, xf.eDx);
      int t = map(r.Top, xf.eM22, xf.eDy), b = map(r.Bottom, xf.eM22, xf.eDy);
      // After a negative scale the edges come out swapped: m = -1 maps Left 2 and Right 5 to -2
      // and -5, which this reorders to -5..-2.
      r = RECT{std::min(l, rr), std::min(t, b), std::max(l, rr), std::max(t, b)};
    }
  }
  return NewRegion(Region::FromRects(rects.data(), rects.size()));
}

BOOL FillRgn(HDC h, HRGN hr, HBRUSH hb) {
  DeviceContext* dc = GdiCheckDC(h);
  GdiRegion* r = GdiCheck(hr, OBJ_REGION);
  GdiBrush* b = GdiCheck(hb, OBJ_BRUSH);
  if (!dc || !r || !b) return FALSE;
  // FillRgn always copies the given brush. PaintRgn uses the DC's current brush and ROP2.
  // InvertRgn uses R2_NOT, where the solid colour does not matter.
  PaintRegion(*dc, ToSurface(*dc, r->rgn), BrushPaint(*dc, b), R2_COPYPEN);
  return TRUE;
}

BOOL PaintRgn(HDC h, HRGN hr) {
  DeviceContext* dc = GdiCheckDC(h);
  GdiRegion* r = GdiCheck(hr, OBJ_REGION);
  if (!dc || !r) return FALSE;
  PaintRegion(*dc, ToSurface(*dc, r->rgn), BrushPaint(*dc, dc->st.brush), dc->st.rop2);
  return TRUE;
}

BOOL InvertRgn(HDC h, HRGN hr) {
  DeviceContext* dc = GdiCheckDC(h);
  GdiRegion* r = GdiCheck(hr, OBJ_REGION);
  if (!dc || !r) return FALSE;
  PaintRegion(*dc, ToSurface(*dc, r->rgn), SolidPaint(0), R2_NOT);
  return TRUE;
}

BOOL FrameRgn(HDC h, HRGN hr, HBRUSH hb, int w, int hh) {
  DeviceContext* dc = GdiCheckDC(h);
  GdiRegion* r = GdiCheck(hr, OBJ_REGION);
  GdiBrush* b = GdiCheck(hb, OBJ_BRUSH);
  // Limiting w and hh to 0..4096 bounds the shift-and-intersect loops below to at most 16384
  // combines.
  if (!dc || !r || !b || w < 0 || hh < 0 || w > 4096 || hh > 4096) return FALSE;
  // The frame is the region minus its own erosion: pixels whose w x h
  // neighbourhood leaves the region.
  Region eroded = r->rgn;
  // A pixel survives only if every pixel up to w columns left and right of it is also in the
  // region, and, in the next loop, every pixel up to hh rows above and below; a size of 0 leaves
  // that axis unchanged.
  for (int dx = -w; dx <= w; ++dx) {
    if (dx == 0) continue;
    Region s = r->rgn;
    s.Offset(dx, 0);
    eroded = Region::Combine(eroded, s, Region::Op::And);
  }
  for (int dy = -hh; dy <= hh; ++dy) {
    if (dy == 0) continue;
    Region s = r->rgn;
    s.Offset(0, dy);
    eroded = Region::Combine(eroded, s, Region::Op::And);
  }
  // Example: a region spanning x 0..10 with w = 1 erodes to 1..9, so the frame is columns 0 and 9.
  Region frame = Region::Combine(r->rgn, eroded, Region::Op::Diff);
  PaintRegion(*dc, ToSurface(*dc, frame), BrushPaint(*dc, b), R2_COPYPEN);
  return TRUE;
}
