/*
 * Plays metafile drawing records onto a GDI device context, keeping its own copy of the drawing
 * state (map mode, window and viewport, world transform, pen, brush, font, current position and
 * saved states) and mapping record coordinates to device points through one matrix (world, then
 * page, then playback) that is cached until a mapping call clears it. Each drawing call either
 * adds flattened figures to the path being recorded or draws at once, creating the GDI pen, brush
 * and font from the state just before the call and deleting the ones they replace. When a pixel
 * bound is in force, every call first estimates its cost in solid-fill pixels from the cached clip
 * box, the shape's box, edge rows and region bands, and a call that does not fit ends all later
 * drawing. Regions and clips are costed from their band and rectangle counts before GDI makes
 * them. The constructor saves the DC and its clip so that the destructor and ResetClip can return
 * to them.
 */
#include "platform/graphics/metafile/MetafilePlayer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <span>

#include "platform/rtl/text/CodePage.h"

namespace {

constexpr double kMfPi = 3.14159265358979323846;
// Pen widths and text heights beyond this many pixels are drawn at it.
constexpr double kMfMaxToolPixels = 1 << 15;
// What drawing costs, in pixels of a solid fill, where a pixel or a step
// costs more than one (measured on the GDI's own loops): a one-pixel pen
// plots its lines pixel by pixel; a wide pen merges each segment into the
// stroke's shape, a row at a time; a filler steps every edge row by row;
// patterns look each pixel up; blends, keyed and masked blits take each
// source pixel apart; a region frame erodes the region pass by pass, each
// pass walking all its bands.
constexpr std::uint64_t kMfLineStepPixels = 40;
constexpr std::uint64_t kMfMergeRowPixels = 5;
constexpr std::uint64_t kMfEdgeRowPixels = 4;
constexpr std::uint64_t kMfPatternWeight = 2;
constexpr std::uint64_t kMfBlendWeight = 8;
constexpr std::uint64_t kMfKeyedWeight = 2;
constexpr std::uint64_t kMfMaskWeight = 4;
constexpr std::uint64_t kMfErosionBandPixels = 64;
// What regions cost, in pixels of a solid fill: a clipping call walks the
// clip region and the region it combines, makes the new one and the
// effective clip from it, band by band, each band an allocation; a drawing
// through a clip of several rectangles a row walks each of them on every
// row it touches; a region made from a list of rectangles is a union of
// halves, each level walking what it made.
constexpr std::uint64_t kMfClipBandPixels = 64;
constexpr std::uint64_t kMfClipRectPixels = 8;
constexpr std::uint64_t kMfClipSpanPixels = 6;
constexpr std::uint64_t kMfRegionRectPixels = 12;
// A region's memory: a band's bookkeeping and allocation, a rectangle's
// edges. The play keeps no region larger than this, nor makes one.
constexpr std::uint64_t kMfRegionBandBytes = 80, kMfRegionRectBytes = 8;
// 48 << 20 is 50,331,648 bytes; at 80 bytes a band, a region of bands alone reaches it at about
// 629,000 bands.
constexpr std::uint64_t kMfMaxRegionBytes = std::uint64_t(48) << 20;
// The widest region frame the GDI draws.
constexpr int kMfMaxFrame = 4096;
// Saved states kept at most; deeper saves are ignored with their restores.
constexpr std::size_t kMfMaxSavedStates = 4096;

// Maps NaN and infinities to 0 so the clamps and roundings after it always see a number.
double MfFinite(double v) { return std::isfinite(v) ? v : 0; }

// Rounded half up, within the GDI's range; NaN and infinities give 0. Every
// point drawn passes here, so the floor is taken without a library call.
[[gnu::always_inline]] inline int MfClampInt(double v) {
  const double lim = double(kGdiCoordLimit);
  // The negated test is also true for NaN, which compares false with everything; a finite value
  // past the limit keeps its sign at the limit, anything else becomes 0.
  if (!(std::fabs(v) <= lim)) v = std::isfinite(v) ? std::copysign(lim, v) : 0;
  // int() truncates toward zero, which for a negative w is one too high; subtracting one when the
  // truncation lies above w gives the floor. For v = -2.7: w = -2.2, i = -2, -2 > -2.2, so -3; for
  // v = -2.5: w = -2.0, i = -2, so -2; for v = 2.5: w = 3.0, so 3.
  const double w = v + 0.5;
  const int i = int(w);
  return i - (double(i) > w);
}

// A count of flattening steps from a length, within [lo, hi].
int MfSteps(double v, int lo, int hi) { return int(std::clamp(MfFinite(v), double(lo), double(hi))); }

// Device pixels per logical unit of the fixed map modes, in millimetres.
double MfUnitMm(int mode) {
  // Returns the size of one logical unit in millimetres, which PageMatrix multiplies by the
  // reference device's pixels per millimetre; MM_TWIPS gives 25.4 / 1440, about 0.0176 mm. MM_TEXT
  // and the two scalable modes give 0, which PageMatrix reads as no fixed unit.
  switch (mode) {
    case MM_LOMETRIC: return 0.1;
    case MM_HIMETRIC: return 0.01;
    case MM_LOENGLISH: return 0.254;
    case MM_HIENGLISH: return 0.0254;
    case MM_TWIPS: return 25.4 / 1440;
    default: return 0;
  }
}

}  // namespace

// Matrices act on row vectors (x, y, 1): the result maps a point as a does and then as b does, so
// a's translation is carried through b's linear part before b's own is added.
TMfMatrix MfCompose(const TMfMatrix& a, const TMfMatrix& b) {
  TMfMatrix r;
  r.M11 = a.M11 * b.M11 + a.M12 * b.M21;
  r.M12 = a.M11 * b.M12 + a.M12 * b.M22;
  r.M21 = a.M21 * b.M11 + a.M22 * b.M21;
  r.M22 = a.M21 * b.M12 + a.M22 * b.M22;
  r.Dx = a.Dx * b.M11 + a.Dy * b.M21 + b.Dx;
  r.Dy = a.Dx * b.M12 + a.Dy * b.M22 + b.Dy;
  return r;
}

// Copies a little-endian packed header and colour table into out, accepting only uncompressed or
// bit-field images of positive width and nonzero height; any failed check returns false and may
// leave out partly written. out.Bits points into bits without copying it, so bits must outlive
// every use of out.
bool MfReadDib(const std::uint8_t* info, std::size_t infoSize, const std::uint8_t* bits, std::size_t bitsSize,
               UINT usage, TMfDib& out) {
  // Bytes are assembled explicitly, so the result does not depend on the host's byte order; every
  // offset read lies below 40, which the size check below guarantees.
  auto u32 = [&](std::size_t o) {
    return std::uint32_t(info[o]) | (std::uint32_t(info[o + 1]) << 8) | (std::uint32_t(info[o + 2]) << 16) |
           (std::uint32_t(info[o + 3]) << 24);
  };
  auto u16 = [&](std::size_t o) { return std::uint16_t(info[o] | (info[o + 1] << 8)); };
  if (!info || !bits || infoSize < 40) return false;
  const std::uint32_t headerSize = u32(0);
  // Longer headers are accepted but only their first 40 bytes are read; biSize is written as 40 so
  // GDI reads the copy as a plain header.
  if (headerSize < 40 || headerSize > infoSize) return false;
  BITMAPINFOHEADER& h = out.Info.bmiHeader;
  h.biSize = 40;
  h.biWidth = LongInt(u32(4));
  h.biHeight = LongInt(u32(8));
  h.biPlanes = u16(12);
  h.biBitCount = u16(14);
  h.biCompression = u32(16);
  h.biSizeImage = u32(20);
  h.biXPelsPerMeter = LongInt(u32(24));
  h.biYPelsPerMeter = LongInt(u32(28));
  h.biClrUsed = u32(32);
  h.biClrImportant = u32(36);
  if (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) return false;
  // A negative height marks a top-down image; INT32_MIN is refused because its absolute value has
  // no positive int.
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return false;
  // The pixels a record may carry: 2^26, as a picture inside a picture.
  const std::int64_t pixels = std::int64_t(h.biWidth) * std::abs(std::int64_t(h.biHeight));
  // For example 8192 x 8192 is exactly 2^26 and passes, while 8193 x 8192 is refused.
  if (pixels > (std::int64_t(1) << 26)) return false;
  std::size_t colours = 0;
  if (h.biBitCount <= 8) {
    // A biClrUsed of 0 means the full table: 256 entries at 8 bits, 16 at 4 bits, 2 at 1 bit.
    colours = h.biClrUsed ? h.biClrUsed : (std::size_t(1) << h.biBitCount);
    if (colours > 256) return false;
  } else if (h.biCompression == BI_BITFIELDS) {
    // The three DWORD channel masks are read like colour entries; above 8 bits without bit fields
    // no table is read at all.
    colours = 3;
  }
  // Two-byte palette indexes only apply to images of 8 bits or fewer; deeper images always carry
  // RGB entries.
  const std::size_t entry = usage == DIB_PAL_COLORS && h.biBitCount <= 8 ? 2 : 4;
  std::size_t tableAt = headerSize;
  // A 40-byte header with bit fields keeps its masks after it; longer
  // headers hold them inside.
  if (h.biCompression == BI_BITFIELDS && headerSize > 40) {
    if (headerSize < 52) return false;
    // Here the masks sit at offsets 40 to 51 inside the header, so the table read starts at 40
    // rather than after the header.
    tableAt = 40;
  }
  // The min keeps the unsigned subtraction from wrapping; with infoSize 40, tableAt 40 and 256
  // four-byte entries, 1024 bytes are needed and none remain, so the call fails.
  if (colours * entry > infoSize - std::min<std::size_t>(tableAt, infoSize) || tableAt > infoSize) return false;
  // Entries past the ones copied read as zero rather than keeping a previous image's colours.
  for (RGBQUAD& q : out.Info.bmiColors) q = RGBQUAD{};
  for (std::size_t i = 0; i < colours; ++i) {
    const std::uint8_t* p = info + tableAt + i * entry;
    if (entry == 2) {
      // Palette indexes are read by GDI as a WORD array over the table.
      std::memcpy(reinterpret_cast<std::uint8_t*>(out.Info.bmiColors) + i * 2, p, 2);
    } else {
      out.Info.bmiColors[i].rgbBlue = p[0];
      out.Info.bmiColors[i].rgbGreen = p[1];
      out.Info.bmiColors[i].rgbRed = p[2];
      out.Info.bmiColors[i].rgbReserved = p[3];
    }
  }
  const std::int64_t need = DibImageSize(h);
  // The pixel bytes the header calls for must all be present; a size of zero or less is refused
  // too.
  if (need <= 0 || std::uint64_t(need) > bitsSize) return false;
  out.Bits = bits;
  out.Usage = entry == 2 ? DIB_PAL_COLORS : DIB_RGB_COLORS;
  return true;
}

// ---- construction ------------------------------------------------------------------

TMetafilePlayer::TMetafilePlayer(HDC dc, int objectCount) : dc_(dc) {
  // The level is kept so the destructor can return the DC to the state it had before the first
  // record.
  savedLevel_ = ::SaveDC(dc_);
  initialClip_ = CreateRectRgn(0, 0, 0, 0);
  // GetClipRgn reports 1 only when the DC has a clip region; otherwise hadClip_ stays false and
  // ResetClip removes the clip entirely.
  hadClip_ = initialClip_ && GetClipRgn(dc_, initialClip_) == 1;
  // The object table is between 0 and 65536 slots, whatever count the caller passes.
  objects_.resize(std::size_t(std::clamp(objectCount, 0, 1 << 16)));
  st_.Font.Log.lfHeight = 0;
}

// Restoring first puts the DC's earlier objects back, so the pens, brushes and fonts deleted next
// are no longer selected.
TMetafilePlayer::~TMetafilePlayer() {
  if (savedLevel_ > 0) ::RestoreDC(dc_, savedLevel_);
  FreeTools();
  if (initialClip_) ::DeleteObject(initialClip_);
}

// Deletes whichever GDI tools were last created and clears the handles so a second call does
// nothing.
void TMetafilePlayer::FreeTools() {
  if (pen_) ::DeleteObject(pen_);
  if (brush_) ::DeleteObject(brush_);
  if (brushBitmap_) ::DeleteObject(brushBitmap_);
  if (font_) ::DeleteObject(font_);
  pen_ = nullptr;
  brush_ = nullptr;
  brushBitmap_ = nullptr;
  font_ = nullptr;
}

// ---- mapping ------------------------------------------------------------------------

void TMetafilePlayer::SetPlayback(const TMfMatrix& m) {
  playback_ = m;
  // playback_ is the last stage of the composed transform, so the cache must be rebuilt on the
  // next Transform.
  transformKnown_ = false;
}

void TMetafilePlayer::SetReferenceDevice(double pxPerMmX, double pxPerMmY) {
  // A zero, negative or non-finite density is ignored and the previous one stays.
  if (std::isfinite(pxPerMmX) && pxPerMmX > 0) pxPerMmX_ = pxPerMmX;
  if (std::isfinite(pxPerMmY) && pxPerMmY > 0) pxPerMmY_ = pxPerMmY;
  transformKnown_ = false;
}

void TMetafilePlayer::SetMapMode(int mode) {
  // Modes outside MM_TEXT through MM_ANISOTROPIC are ignored, as GDI ignores them.
  if (mode < MM_TEXT || mode > MM_ANISOTROPIC) return;
  st_.MapMode = mode;
  transformKnown_ = false;
  // Switching to a fixed mode resets both extents to 1, so extents set under an earlier scalable
  // mode do not carry into a later one.
  if (mode != MM_ISOTROPIC && mode != MM_ANISOTROPIC) {
    st_.WindowExt = {1, 1};
    st_.ViewportExt = {1, 1};
  }
}

void TMetafilePlayer::SetWindowOrg(double x, double y) {
  st_.WindowOrg = {x, y};
  transformKnown_ = false;
}
void TMetafilePlayer::SetViewportOrg(double x, double y) {
  st_.ViewportOrg = {x, y};
  transformKnown_ = false;
}
void TMetafilePlayer::OffsetWindowOrg(double dx, double dy) {
  SetWindowOrg(st_.WindowOrg.X + dx, st_.WindowOrg.Y + dy);
}
void TMetafilePlayer::OffsetViewportOrg(double dx, double dy) {
  SetViewportOrg(st_.ViewportOrg.X + dx, st_.ViewportOrg.Y + dy);
}

// Extents only count in the two scalable modes, and a zero extent is
// refused, as GDI refuses it.
void TMetafilePlayer::SetWindowExt(double x, double y) {
  if (x == 0 || y == 0 || !std::isfinite(x) || !std::isfinite(y)) return;
  if (st_.MapMode == MM_ISOTROPIC || st_.MapMode == MM_ANISOTROPIC) st_.WindowExt = {x, y};
  transformKnown_ = false;
}
void TMetafilePlayer::SetViewportExt(double x, double y) {
  if (x == 0 || y == 0 || !std::isfinite(x) || !std::isfinite(y)) return;
  if (st_.MapMode == MM_ISOTROPIC || st_.MapMode == MM_ANISOTROPIC) st_.ViewportExt = {x, y};
  transformKnown_ = false;
}
void TMetafilePlayer::ScaleWindowExt(double xNum, double xDen, double yNum, double yDen) {
  // A zero denominator ignores the call; a zero numerator yields a zero extent, which SetWindowExt
  // refuses. Extents of 100 scaled by 3/2 become 150.
  if (xDen == 0 || yDen == 0) return;
  SetWindowExt(st_.WindowExt.X * xNum / xDen, st_.WindowExt.Y * yNum / yDen);
}
void TMetafilePlayer::ScaleViewportExt(double xNum, double xDen, double yNum, double yDen) {
  if (xDen == 0 || yDen == 0) return;
  SetViewportExt(st_.ViewportExt.X * xNum / xDen, st_.ViewportExt.Y * yNum / yDen);
}

void TMetafilePlayer::SetWorldTransform(const TMfMatrix& m) {
  // Any non-finite entry leaves the world transform unchanged.
  for (double v : {m.M11, m.M12, m.M21, m.M22, m.Dx, m.Dy})
    if (!std::isfinite(v)) return;
  // A singular transform would collapse everything; GDI refuses it.
  if (m.Det() == 0) return;
  st_.World = m;
  transformKnown_ = false;
}

void TMetafilePlayer::ModifyWorldTransform(const TMfMatrix& m, int mode) {
  // Mode 1 resets to the identity, 2 applies m before the current world transform, 3 applies it
  // after, and 4 replaces it; all go through SetWorldTransform's checks.
  switch (mode) {
    case 1: SetWorldTransform(TMfMatrix{}); break;
    case 2: SetWorldTransform(MfCompose(m, st_.World)); break;
    case 3: SetWorldTransform(MfCompose(st_.World, m)); break;
    case 4: SetWorldTransform(m); break;
    default: break;
  }
}

// Device = (logical - window origin) x scale + viewport origin on each axis. Fixed modes scale by
// the unit size times the device density, negated on y because their y runs up; MM_TEXT keeps
// scale 1.
TMfMatrix TMetafilePlayer::PageMatrix() const {
  double sx = 1, sy = 1;
  const TState& s = st_;
  if (const double mm = MfUnitMm(s.MapMode); mm > 0) {
    sx = mm * pxPerMmX_;
    // For MM_LOMETRIC at 4 pixels per millimetre, sx = 0.4 and sy = -0.4; a window origin of (100,
    // 0) then gives Dx = -40.
    sy = -mm * pxPerMmY_;
  } else if (s.MapMode == MM_ANISOTROPIC || s.MapMode == MM_ISOTROPIC) {
    sx = s.ViewportExt.X / s.WindowExt.X;
    sy = s.ViewportExt.Y / s.WindowExt.Y;
    if (s.MapMode == MM_ISOTROPIC) {
      // Both axes take the smaller scale, each keeping its sign.
      const double m = std::min(std::fabs(sx), std::fabs(sy));
      sx = std::copysign(m, sx);
      sy = std::copysign(m, sy);
    }
  }
  TMfMatrix p;
  p.M11 = sx;
  p.M22 = sy;
  p.Dx = s.ViewportOrg.X - s.WindowOrg.X * sx;
  p.Dy = s.ViewportOrg.Y - s.WindowOrg.Y * sy;
  return p;
}

// Although const, the method fills the cached matrix on demand; every setter that changes the
// world, page or playback mapping clears transformKnown_ so the next call here recomposes it.
const TMfMatrix& TMetafilePlayer::Transform() const {
  if (!transformKnown_) {
    transform_ = MfCompose(MfCompose(st_.World, PageMatrix()), playback_);
    transformKnown_ = true;
    // The pen's pixel width depends on the scale, so it is recomputed after any new transform.
    penKnown_ = false;
  }
  return transform_;
}

TMfPoint TMetafilePlayer::ToDevice(TMfPoint p) const { return Transform().Apply(p); }

// Every point drawn or tested passes here.
[[gnu::always_inline]] inline POINT TMetafilePlayer::ToDc(TMfPoint d) const {
  return POINT{MfClampInt(d.X), MfClampInt(d.Y)};
}

// The square root of the determinant's magnitude is the mean scale of the two axes: scales 2 and 8
// give a determinant of 16 and a linear scale of 4.
double TMetafilePlayer::LinearScale() const {
  const double s = std::sqrt(std::fabs(Transform().Det()));
  return std::isfinite(s) ? s : 0;
}

// ---- objects ------------------------------------------------------------------------

bool TMetafilePlayer::PutObject(int index, TMfObject obj) {
  // An index outside the table is refused and the slot contents are left as they were.
  if (index < 0 || std::size_t(index) >= objects_.size()) return false;
  objects_[std::size_t(index)] = std::move(obj);
  return true;
}

// Takes the lowest empty slot; a full table refuses the object.
bool TMetafilePlayer::AddObject(TMfObject obj) {
  for (TMfObject& o : objects_)
    if (o.Kind == TMfObjectKind::Empty) {
      o = std::move(obj);
      return true;
    }
  return false;
}

void TMetafilePlayer::SelectObject(int index) {
  if (index < 0 || std::size_t(index) >= objects_.size()) return;
  const TMfObject& o = objects_[std::size_t(index)];
  // Selecting copies the object's description, so deleting or replacing the slot later leaves the
  // selected tool unchanged; regions and empty slots select nothing.
  switch (o.Kind) {
    case TMfObjectKind::Pen: st_.Pen = o.Pen; break;
    case TMfObjectKind::Brush: st_.Brush = o.Brush; break;
    case TMfObjectKind::Font: st_.Font = o.Font; break;
    default: break;
  }
}

void TMetafilePlayer::SelectStockObject(int stock) {
  // Each stock brush or pen starts from a default description, so no pattern, width or hatch of
  // the previous tool remains.
  auto brush = [&](COLORREF c, UINT style = BS_SOLID) {
    st_.Brush = TMfBrush{};
    st_.Brush.Style = style;
    st_.Brush.Color = c;
  };
  auto pen = [&](COLORREF c, UINT style = PS_SOLID) {
    st_.Pen = TMfPen{};
    st_.Pen.Style = style;
    st_.Pen.Color = c;
  };
  switch (stock) {
    case WHITE_BRUSH: brush(0xFFFFFF); break;
    case LTGRAY_BRUSH: brush(0xC0C0C0); break;
    case 2: brush(0x808080); break;  // GRAY_BRUSH
    case 3: brush(0x404040); break;  // DKGRAY_BRUSH
    case 4: brush(0); break;         // BLACK_BRUSH
    case NULL_BRUSH: brush(0, BS_NULL); break;
    case 6: pen(0xFFFFFF); break;  // WHITE_PEN
    case BLACK_PEN: pen(0); break;
    case NULL_PEN: pen(0, PS_NULL); break;
    case DC_BRUSH: brush(0xFFFFFF); break;
    case DC_PEN: pen(0); break;
    default:
      // Stock fonts all reset the font to a default description; DEFAULT_PALETTE lies inside the
      // font range and is skipped.
      if (stock >= OEM_FIXED_FONT && stock <= DEFAULT_GUI_FONT && stock != DEFAULT_PALETTE) st_.Font = TMfFont{};
      break;
  }
}

void TMetafilePlayer::DeleteObject(int index) {
  if (index < 0 || std::size_t(index) >= objects_.size()) return;
  // Clearing the slot also makes it free again for AddObject; the tool already selected stays in
  // the state.
  objects_[std::size_t(index)] = TMfObject{};
}

// ---- tools ------------------------------------------------------------------------

int TMetafilePlayer::PenPixels() const {
  // Called first so that a recomposed transform clears penKnown_ before the cached width is used.
  Transform();  // a new transform forgets the width
  if (!penKnown_ || penWidth_ != st_.Pen.Width) {
    const double w = std::min(std::fabs(MfFinite(st_.Pen.Width * LinearScale())), kMfMaxToolPixels);
    // A width of 3 at a linear scale of 2.5 gives 7.5 and so 8 pixels; width 0 gives the minimum
    // of 1, and widths are capped at 32768.
    penPixels_ = std::max(1, int(std::floor(w + 0.5)));
    penWidth_ = st_.Pen.Width;
    penKnown_ = true;
  }
  return penPixels_;
}

void TMetafilePlayer::UsePen(bool visible) {
  HPEN made;
  const UINT style = st_.Pen.Style & PS_STYLE_MASK;
  if (!visible || style == PS_NULL) {
    made = CreatePen(PS_NULL, 0, 0);
  } else {
    // Styles beyond PS_INSIDEFRAME are drawn solid; the high byte of the colour is dropped.
    int s = style <= PS_INSIDEFRAME ? int(style) : PS_SOLID;
    made = CreatePen(s, PenPixels(), st_.Pen.Color & 0xFFFFFF);
  }
  ::SelectObject(dc_, made);
  if (pen_) ::DeleteObject(pen_);
  pen_ = made;
}

void TMetafilePlayer::UseBrush(bool visible) {
  HBRUSH made = nullptr;
  HBITMAP bitmap = nullptr;
  const TMfBrush& b = st_.Brush;
  if (!visible || b.Style == BS_NULL) {
    LOGBRUSH lb;
    lb.lbStyle = BS_NULL;
    made = CreateBrushIndirect(&lb);
  } else if (b.Style == BS_HATCHED && b.Hatch >= HS_HORIZONTAL && b.Hatch <= HS_DIAGCROSS) {
    // Hatch indexes outside the GDI range fall through to the solid brush below.
    made = CreateHatchBrush(b.Hatch, b.Color & 0xFFFFFF);
  } else if (b.Style == BS_DIBPATTERN && b.PatternInfo && b.PatternBits) {
    // The pattern bitmap is kept beside the brush and deleted with it when the next brush replaces
    // it.
    bitmap = CreateDIBitmap(dc_, &b.PatternInfo->bmiHeader, CBM_INIT, b.PatternBits->data(), b.PatternInfo.get(),
                            DIB_RGB_COLORS);
    if (bitmap) made = CreatePatternBrush(bitmap);
  }
  // Any style left unmatched, or a pattern whose bitmap or brush could not be made, draws as a
  // solid brush of the colour.
  if (!made) made = CreateSolidBrush(b.Color & 0xFFFFFF);
  ::SelectObject(dc_, made);
  if (brush_) ::DeleteObject(brush_);
  if (brushBitmap_) ::DeleteObject(brushBitmap_);
  brush_ = made;
  brushBitmap_ = bitmap;
}

void TMetafilePlayer::UseFont() {
  LOGFONT lf = st_.Font.Log;
  const TMfMatrix t = Transform();
  // The height is scaled by the length of the transform's y axis and the width by its x axis, so
  // shears and rotations keep the glyph size.
  const double sy = std::hypot(t.M21, t.M22), sx = std::hypot(t.M11, t.M12);
  auto scaled = [](double v, double s) {
    double d = std::clamp(MfFinite(v * s), -kMfMaxToolPixels, kMfMaxToolPixels);
    int r = int(std::floor(std::fabs(d) + 0.5));
    // A nonzero request never rounds to 0, which GDI would read as its default size: a height of 1
    // at scale 0.2 stays 1, and the sign is kept.
    if (v != 0 && r == 0) r = 1;
    return v < 0 ? -r : r;
  };
  lf.lfHeight = scaled(lf.lfHeight, sy);
  lf.lfWidth = scaled(lf.lfWidth, sx);
  // The baseline turns by the escapement (tenths of a degree, counter-
  // clockwise as seen) and with a world transform that rotates; a mirroring
  // mapping keeps the text readable, as GDI does, and adds no turn.
  double angle = MfFinite(double(lf.lfEscapement));
  // Only a transform that keeps orientation adds its rotation; the minus on M12 makes the angle
  // counter-clockwise as seen with y running down.
  if (t.Det() > 0) angle += MfFinite(std::atan2(-t.M12, t.M11)) * 1800 / kMfPi;
  angle = std::fmod(angle, 3600.0);
  // Escapement -450 gives fmod -450 and then 3150; 3600 gives 0.
  int tenths = int(std::lround(angle < 0 ? angle + 3600 : angle)) % 3600;
  lf.lfEscapement = tenths;
  lf.lfOrientation = tenths;
  // Glyph edges stay hard, so a colour key marks exactly what was drawn.
  lf.lfQuality = NONANTIALIASED_QUALITY;
  HFONT made = CreateFontIndirect(&lf);
  // If the font cannot be made, the previous font and its turned flag stay in use.
  if (!made) return;
  fontTurned_ = tenths != 0;
  ::SelectObject(dc_, made);
  if (font_) ::DeleteObject(font_);
  font_ = made;
}

// Pushes the state's drawing attributes into the DC before each draw; the arc direction is set
// counter-clockwise here and changed only by ArcShape for its own call.
void TMetafilePlayer::UseAttributes() {
  ::SetROP2(dc_, st_.Rop2);
  ::SetPolyFillMode(dc_, st_.PolyFillMode);
  ::SetBkMode(dc_, st_.BkMode);
  ::SetBkColor(dc_, st_.BkColor);
  ::SetTextColor(dc_, st_.TextColor);
  ::SetStretchBltMode(dc_, st_.StretchMode);
  ::SetArcDirection(dc_, AD_COUNTERCLOCKWISE);
}

// ---- work ----------------------------------------------------------------------------

bool TMetafilePlayer::ClipBox(RECT& clip) const {
  // The clip box is cached until a clipping call, a restore, an offset or a reset clears
  // clipKnown_; an ERROR result makes every later cost 0 and every MeetsClip false.
  if (!clipKnown_) {
    const int kind = GetClipBox(dc_, &clipBox_);
    clipFound_ = kind != ERROR;
    // Both empty and single-rectangle clips count as simple, so SpanWork charges nothing for them.
    clipSimple_ = kind != COMPLEXREGION;
    clipKnown_ = true;
  }
  clip = clipBox_;
  return clipFound_;
}

bool TMetafilePlayer::MeetsClip(const TMfBox& box) const {
  RECT clip{};
  // Comparisons are strict, so a box that only touches the clip's edge counts as outside.
  return ClipBox(clip) && box.Left < clip.Right && box.Right > clip.Left && box.Top < clip.Bottom &&
         box.Bottom > clip.Top;
}

// Without a pixel bound every rectangle may draw; with one, all four corners are mapped, since a
// rotated rectangle's box is not spanned by two of them.
bool TMetafilePlayer::RectMayDraw(TMfPoint a, TMfPoint b) const {
  if (!pixelLimited_) return true;
  const TMfMatrix& t = Transform();
  TMfBox box;
  for (TMfPoint c : {a, b, TMfPoint{a.X, b.Y}, TMfPoint{b.X, a.Y}}) box.Add(ToDc(t.Apply(c)));
  // Padding by the pen's reach keeps a stroke whose shape lies just outside the clip but whose
  // width crosses it.
  box.Pad(PenReach());
  return MeetsClip(box);
}

bool TMetafilePlayer::PointsMayDraw(const POINT* pts, std::size_t n) const {
  if (!pixelLimited_) return true;
  TMfBox box;
  for (std::size_t i = 0; i < n; ++i) box.Add(pts[i]);
  box.Pad(PenReach());
  return MeetsClip(box);
}

std::uint64_t TMetafilePlayer::ClippedPixels(const TMfBox& box) const {
  RECT clip{};
  if (!ClipBox(clip)) return 0;
  // Computed in 64 bits so wide boxes cannot overflow: box (0,0)-(100,50) in clip (20,10)-(60,200)
  // gives 40 x 40 = 1600 pixels.
  const std::int64_t l = std::max<std::int64_t>(box.Left, clip.Left), r = std::min<std::int64_t>(box.Right, clip.Right);
  const std::int64_t t = std::max<std::int64_t>(box.Top, clip.Top), b = std::min<std::int64_t>(box.Bottom, clip.Bottom);
  if (r <= l || b <= t) return 0;
  return std::uint64_t(r - l) * std::uint64_t(b - t);
}

std::uint64_t TMetafilePlayer::ShapeWork(const TMfBox& box) const {
  const std::uint64_t inside = ClippedPixels(box);
  // Span work is charged only when some pixel of the box is inside the clip.
  return inside ? inside + SpanWork(box) : 0;
}

std::uint64_t TMetafilePlayer::SpanWork(const TMfBox& box) const {
  // A clip of one rectangle has no more than one on any row.
  RECT clip{};
  // Nothing is charged for a simple clip, a missing clip or an empty box.
  if (!ClipBox(clip) || clipSimple_ || box.Left >= box.Right || box.Top >= box.Bottom) return 0;
  // The box's 64-bit edges are clamped into a RECT's int range before GdiClipExtraSpans measures
  // it.
  auto side = [](std::int64_t v) { return int(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); };
  const RECT r{side(box.Left), side(box.Top), side(box.Right), side(box.Bottom)};
  return kMfClipSpanPixels * GdiClipExtraSpans(dc_, r);
}

namespace {

// Ten bands and 30 rectangles come to 800 + 240 = 1040 bytes.
std::uint64_t MfRegionBytes(RegionSize s) { return s.bands * kMfRegionBandBytes + s.rects * kMfRegionRectBytes; }

// A region's work past one rectangle: the call itself is paid apart.
std::uint64_t MfRegionExcess(RegionSize s) {
  // Three bands and five rectangles cost 64 x 2 + 8 x 4 = 160 pixels beyond the first band and
  // rectangle.
  return kMfClipBandPixels * (s.bands > 1 ? s.bands - 1 : 0) + kMfClipRectPixels * (s.rects > 1 ? s.rects - 1 : 0);
}

}  // namespace

bool TMetafilePlayer::AffordRegionWork(std::initializer_list<RegionSize> walked, RegionSize made, std::uint64_t extra) {
  if (!pixelLimited_) return true;
  // A region too large to make marks the bound spent, so every later call is refused too.
  if (MfRegionBytes(made) > kMfMaxRegionBytes) {
    pixelsSpent_ = true;
    return false;
  }
  // The cost is the call, the excess of the region made, the excess of each region walked, and
  // whatever extra the caller adds.
  std::uint64_t work = kRegionCallPixels + MfRegionExcess(made) + extra;
  for (RegionSize w : walked) work += MfRegionExcess(w);
  return Afford(work);
}

bool TMetafilePlayer::TakeRegionRects(std::uint64_t n) {
  if (!pixelLimited_) return true;
  // The cap is 48 MiB over 8 bytes, 6,291,456 rectangles; each accepted rectangle is taken as two
  // points.
  if (n > kMfMaxRegionBytes / kMfRegionRectBytes) {
    pixelsSpent_ = true;
    return false;
  }
  return TakePoints(2 * n);
}

bool TMetafilePlayer::AffordClip(HRGN rgn, int mode) {
  if (!pixelLimited_) return true;
  // Combining walks the current clip and the new region and makes the combined one.
  return AffordRegionWork({GdiClipRegionSize(dc_), GdiRegionSizeOf(rgn)}, GdiClipCombinedSize(dc_, rgn, mode), 0);
}

bool TMetafilePlayer::Afford(std::uint64_t pixels) {
  if (!pixelLimited_) return true;
  // Once any charge fails, pixelsSpent_ stays set and all later charges fail, however small.
  if (pixelsSpent_ || pixels > pixelsLeft_) {
    pixelsSpent_ = true;
    return false;
  }
  pixelsLeft_ -= pixels;
  pixelsTaken_ += pixels;
  return true;
}

// The walking cost is paid even when nothing is drawn; a work of 0 means nothing reaches the clip,
// so the call is refused without charging the draw.
bool TMetafilePlayer::Draws(std::uint64_t work, std::uint64_t walked) {
  if (!Afford(walked)) return false;
  return work != 0 && Afford(kDrawCallPixels + work);
}

// Each flattened point is charged as a segment before the points are made.
bool TMetafilePlayer::AffordCurve(std::size_t points) { return !pixelLimited_ || Afford(points * kSegmentPixels); }

// One pixel beyond the pen's width, so boxes padded by it cover the stroke's rounded edges.
int TMetafilePlayer::PenReach() const { return PenPixels() + 1; }

// Hatched and pattern brushes look each pixel up and cost twice a solid fill.
std::uint64_t TMetafilePlayer::FillWeight() const {
  return st_.Brush.Style == BS_HATCHED || st_.Brush.Style == BS_DIBPATTERN ? kMfPatternWeight : 1;
}

// Adds to walked the cost of walking every segment and returns the cost of drawing them through
// the clip, or 0 when none reaches it; n points make n segments when closed and n - 1 when open,
// and a single point is one segment from itself to itself.
std::uint64_t TMetafilePlayer::StrokeWork(const POINT* pts, std::size_t n, bool closed,
                                          std::uint64_t& walked) const {
  if (n == 0 || (st_.Pen.Style & PS_STYLE_MASK) == PS_NULL) return 0;
  RECT clip{};
  if (!ClipBox(clip)) return 0;
  const int pen = PenPixels(), reach = PenReach();
  std::uint64_t work = 0, merged = 0, steps = 0;
  bool touches = false;
  // The max keeps one segment for a single point, which then pairs with itself through the modulo.
  const std::size_t segments = std::max<std::size_t>(closed ? n : n - 1, 1);
  walked += kSegmentPixels * segments;
  for (std::size_t i = 0; i < segments; ++i) {
    // A wide pen merges each segment into the stroke's shape so far,
    // walking every row of it, also for a segment outside the clip.
    work += kMfMergeRowPixels * merged;
    const POINT p = pts[i], q = pts[(i + 1) % n];
    if (pen <= 1) {
      // A one-pixel pen steps along the segment's longer side wherever
      // that side lies across the clip, on the clip's rows or not.
      const bool across = std::llabs(std::int64_t(q.X) - p.X) >= std::llabs(std::int64_t(q.Y) - p.Y);
      // A segment from (0,0) to (100,10) is wider than tall and so stepped along x.
      const std::int64_t lo = across ? std::min(p.X, q.X) : std::min(p.Y, q.Y),
                         hi = across ? std::max(p.X, q.X) : std::max(p.Y, q.Y);
      const std::int64_t from = std::max<std::int64_t>(lo, across ? clip.Left : clip.Top),
                         to = std::min<std::int64_t>(hi + 1, across ? clip.Right : clip.Bottom);
      // With a clip from x = 20 to 60, that segment steps from 20 to min(101, 60), 40 steps,
      // costing 40 x 40 = 1600 pixels.
      if (to > from) steps += std::uint64_t(to - from);
    }
    TMfBox seg;
    seg.Add(p);
    seg.Add(q);
    seg.Pad(reach);
    const std::int64_t w = std::min<std::int64_t>(seg.Right, clip.Right) - std::max<std::int64_t>(seg.Left, clip.Left);
    const std::int64_t h = std::min<std::int64_t>(seg.Bottom, clip.Bottom) - std::max<std::int64_t>(seg.Top, clip.Top);
    // A segment whose padded box misses the clip adds no area, but wide pens already paid its
    // merge above.
    if (w <= 0 || h <= 0) continue;
    touches = true;
    work += SpanWork(seg);
    if (pen > 1) {
      work += std::uint64_t(w) * std::uint64_t(h);
      // The clipped rows this segment adds are what every later segment must merge with.
      merged += std::uint64_t(h);
    }
  }
  // Nothing is drawn when no segment reaches the clip.
  return touches ? work + kMfLineStepPixels * steps : 0;
}

// Adds to walked the cost of walking every edge and returns the cost of filling the figures: the
// clipped area of their common box times the brush weight, plus edge rows and clip spans; with no
// area inside, the edge rows are still charged.
std::uint64_t TMetafilePlayer::FillWork(const POINT* pts, const int* counts, std::size_t figures,
                                        std::uint64_t& walked) const {
  RECT clip{};
  if (!ClipBox(clip)) return 0;
  TMfBox box;
  std::uint64_t edges = 0;
  std::size_t at = 0;
  for (std::size_t f = 0; f < figures; ++f) {
    // A negative count takes no points.
    const std::size_t n = std::size_t(std::max(counts[f], 0));
    walked += kSegmentPixels * n;
    for (std::size_t i = 0; i < n; ++i) {
      const POINT p = pts[at + i], q = pts[at + (i + 1) % n];
      box.Add(p);
      // The filler steps each edge through the clip's rows it crosses.
      const std::int64_t y0 = std::max<std::int64_t>(std::min(p.Y, q.Y), clip.Top);
      const std::int64_t y1 = std::min<std::int64_t>(std::max(p.Y, q.Y), clip.Bottom);
      if (y1 > y0) edges += std::uint64_t(y1 - y0);
    }
    at += n;
  }
  const std::uint64_t inside = ClippedPixels(box);
  return inside ? inside * FillWeight() + kMfEdgeRowPixels * edges + SpanWork(box) : kMfEdgeRowPixels * edges;
}

// ---- figures ------------------------------------------------------------------------

void TMetafilePlayer::DrawFigures(const std::vector<TMfFigure>& figs, bool fill, bool stroke) {
  std::vector<POINT> pts;
  std::vector<int> counts;
  if (fill)
    for (const TMfFigure& f : figs) {
      if (f.Pts.size() < 2) continue;
      for (const TMfPoint& p : f.Pts) pts.push_back(ToDc(p));
      counts.push_back(int(f.Pts.size()));
    }
  // Each outline as drawn: closed ones end where they began.
  std::vector<std::vector<POINT>> lines;
  if (stroke)
    for (const TMfFigure& f : figs) {
      if (f.Pts.empty()) continue;
      std::vector<POINT>& line = lines.emplace_back();
      for (const TMfPoint& p : f.Pts) line.push_back(ToDc(p));
      if (f.Closed) line.push_back(line.front());
    }
  if (pixelLimited_) {
    // The outlines hold every point the fill does.
    bool near = PointsMayDraw(pts.data(), pts.size());
    for (const std::vector<POINT>& line : lines) near = near || PointsMayDraw(line.data(), line.size());
    // Nothing is charged when neither the fill nor any outline comes near the clip.
    if (!near) return;
    std::uint64_t walked = 0;
    std::uint64_t work = FillWork(pts.data(), counts.data(), counts.size(), walked);
    for (const std::vector<POINT>& line : lines) work += StrokeWork(line.data(), line.size(), false, walked);
    if (!Draws(work, walked)) return;
  }
  UseAttributes();
  if (!counts.empty()) {
    // The fill is drawn with a null pen so that the outlines drawn afterwards with the real pen
    // are not drawn twice.
    UsePen(false);
    UseBrush(true);
    ::PolyPolygon(dc_, pts.data(), counts.data(), int(counts.size()));
  }
  if (stroke) {
    UsePen(true);
    for (const std::vector<POINT>& line : lines)
      if (line.size() >= 2) ::Polyline(dc_, line.data(), int(line.size()));
  }
}

void TMetafilePlayer::AddToPath(std::vector<TMfFigure> figs) {
  for (TMfFigure& f : figs) {
    // The first figure that would pass kMaxPathPoints is dropped with every figure after it.
    if (pathPoints_ + f.Pts.size() > kMaxPathPoints) return;
    pathPoints_ += f.Pts.size();
    path_.push_back(std::move(f));
  }
}

std::vector<TMfPoint> TMetafilePlayer::EllipsePoints(TMfPoint a, TMfPoint b) const {
  const TMfPoint da = ToDevice(a), db = ToDevice(b);
  // The radius is half the device-space diagonal of the bounding corners, so the step count
  // follows the drawn size.
  const double r = std::hypot(db.X - da.X, db.Y - da.Y) / 2;
  // A diagonal of 200 pixels gives r = 100 and 6 x 10 = 60 points; small ellipses keep 16 and
  // large ones stop at 1024.
  const int n = MfSteps(std::sqrt(r) * 6, 16, 1024);
  const double cx = (a.X + b.X) / 2, cy = (a.Y + b.Y) / 2, rx = (b.X - a.X) / 2, ry = (b.Y - a.Y) / 2;
  const TMfMatrix& t = Transform();
  std::vector<TMfPoint> pts(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double ang = 2 * kMfPi * i / n;
    // Points are made in record space and then mapped, so a sheared or rotated mapping carries the
    // ellipse with it; the first point is at the right end of the horizontal axis.
    pts[std::size_t(i)] = t.Apply({cx + rx * std::cos(ang), cy + ry * std::sin(ang)});
  }
  return pts;
}

std::vector<TMfPoint> TMetafilePlayer::BezierPoints(TMfPoint p0, TMfPoint p1, TMfPoint p2, TMfPoint p3) const {
  const TMfMatrix& t = Transform();
  const TMfPoint d0 = t.Apply(p0), d1 = t.Apply(p1), d2 = t.Apply(p2), d3 = t.Apply(p3);
  // The control polygon's length in device pixels bounds the curve's length: 400 pixels gives 2 x
  // 20 = 40 points, between 1 and 128.
  const double len = std::hypot(d1.X - d0.X, d1.Y - d0.Y) + std::hypot(d2.X - d1.X, d2.Y - d1.Y) +
                     std::hypot(d3.X - d2.X, d3.Y - d2.Y);
  const int n = MfSteps(std::sqrt(len) * 2, 1, 128);
  std::vector<TMfPoint> pts(static_cast<std::size_t>(n));
  // The start point is left out, so consecutive segments do not repeat their shared point; the
  // points returned are already device coordinates.
  for (int i = 1; i <= n; ++i) {
    const double s = double(i) / n, u = 1 - s;
    const double a = u * u * u, b = 3 * u * u * s, c = 3 * u * s * s, d = s * s * s;
    pts[std::size_t(i - 1)] = {a * d0.X + b * d1.X + c * d2.X + d * d3.X, a * d0.Y + b * d1.Y + c * d2.Y + d * d3.Y};
  }
  return pts;
}

// ---- drawing ------------------------------------------------------------------------

void TMetafilePlayer::MoveTo(TMfPoint p) {
  st_.Pos = p;
  // In a path, each move starts a new open figure of one point.
  if (inPath_) AddToPath({TMfFigure{{ToDevice(p)}, false}});
}

void TMetafilePlayer::LineTo(TMfPoint p) { PolylineTo(std::span(&p, 1)); }

void TMetafilePlayer::PolylineTo(std::span<const TMfPoint> pts) {
  if (pts.empty()) return;
  const TMfMatrix& t = Transform();
  if (inPath_) {
    // When no open figure exists, one is started at the current position, so the lines continue
    // from it.
    if (path_.empty() || path_.back().Closed) AddToPath({TMfFigure{{t.Apply(st_.Pos)}, false}});
    // AddToPath may refuse the new figure at the point cap, which leaves the path empty.
    if (path_.empty()) return;
    for (const TMfPoint& p : pts) {
      if (pathPoints_ >= kMaxPathPoints) break;
      path_.back().Pts.push_back(t.Apply(p));
      ++pathPoints_;
    }
  } else {
    // The member buffer is reused from call to call, so drawing does not allocate each time.
    std::vector<POINT>& dc = dcPoints_;
    dc.resize(pts.size() + 1);
    // The current position is the first point, so a single point draws one line from it.
    dc[0] = ToDc(t.Apply(st_.Pos));
    for (std::size_t i = 0; i < pts.size(); ++i) dc[i + 1] = ToDc(t.Apply(pts[i]));
    std::uint64_t walked = 0;
    if (!pixelLimited_ ||
        (PointsMayDraw(dc.data(), dc.size()) && Draws(StrokeWork(dc.data(), dc.size(), false, walked), walked))) {
      UseAttributes();
      UsePen(true);
      ::Polyline(dc_, dc.data(), int(dc.size()));
    }
  }
  // The position moves to the last point whether or not anything was drawn or recorded.
  st_.Pos = pts.back();
}

namespace {

// The figures whose points are there, and the points they take.
std::size_t MfWholeFigures(std::span<const TMfPoint> pts, std::span<const std::uint32_t> counts, std::size_t& total) {
  std::size_t figures = 0;
  total = 0;
  while (figures < counts.size() && counts[figures] <= pts.size() - total) total += counts[figures++];
  return figures;
}

}  // namespace

// Figures whose counts run past the points given are dropped; figures of fewer than two points
// keep their points in the run but are not drawn.
void TMetafilePlayer::Polyline(std::span<const TMfPoint> pts, std::span<const std::uint32_t> counts) {
  std::size_t total = 0;
  counts = counts.first(MfWholeFigures(pts, counts, total));
  const TMfMatrix& t = Transform();
  if (inPath_) {
    std::vector<TMfFigure> figs;
    std::size_t at = 0;
    for (std::uint32_t c : counts) {
      TMfFigure f;
      for (std::size_t i = 0; i < c; ++i) f.Pts.push_back(t.Apply(pts[at + i]));
      at += c;
      figs.push_back(std::move(f));
    }
    AddToPath(std::move(figs));
    return;
  }
  std::vector<POINT>& dc = dcPoints_;
  dc.resize(total);
  for (std::size_t i = 0; i < total; ++i) dc[i] = ToDc(t.Apply(pts[i]));
  if (pixelLimited_) {
    if (!PointsMayDraw(dc.data(), total)) return;
    std::uint64_t work = 0, walked = 0;
    std::size_t at = 0;
    for (std::uint32_t c : counts) {
      if (c >= 2) work += StrokeWork(dc.data() + at, c, false, walked);
      at += c;
    }
    if (!Draws(work, walked)) return;
  }
  UseAttributes();
  UsePen(true);
  std::size_t at = 0;
  for (std::uint32_t c : counts) {
    if (c >= 2) ::Polyline(dc_, dc.data() + at, int(c));
    at += c;
  }
}

// Like Polyline, but each figure is closed and drawn filled and outlined in one PolyPolygon call
// with the selected pen and brush.
void TMetafilePlayer::Polygon(std::span<const TMfPoint> pts, std::span<const std::uint32_t> counts) {
  std::size_t total = 0;
  counts = counts.first(MfWholeFigures(pts, counts, total));
  const TMfMatrix& t = Transform();
  if (inPath_) {
    std::vector<TMfFigure> figs;
    std::size_t at = 0;
    for (std::uint32_t c : counts) {
      TMfFigure f;
      f.Closed = true;
      for (std::size_t i = 0; i < c; ++i) f.Pts.push_back(t.Apply(pts[at + i]));
      at += c;
      figs.push_back(std::move(f));
    }
    AddToPath(std::move(figs));
    return;
  }
  // Figures of fewer than two points are left out.
  std::vector<POINT>& dc = dcPoints_;
  dc.clear();
  std::vector<int> n;
  std::size_t at = 0;
  // at advances past skipped figures too, so the figures after them read their own points.
  for (std::uint32_t c : counts) {
    if (c >= 2) {
      for (std::size_t i = 0; i < c; ++i) dc.push_back(ToDc(t.Apply(pts[at + i])));
      n.push_back(int(c));
    }
    at += c;
  }
  if (n.empty()) return;
  if (pixelLimited_) {
    if (!PointsMayDraw(dc.data(), dc.size())) return;
    std::uint64_t walked = 0;
    std::uint64_t work = FillWork(dc.data(), n.data(), n.size(), walked);
    at = 0;
    for (int count : n) {
      work += StrokeWork(dc.data() + at, std::size_t(count), true, walked);
      at += std::size_t(count);
    }
    if (!Draws(work, walked)) return;
  }
  UseShapeTools();
  ::PolyPolygon(dc_, dc.data(), n.data(), int(n.size()));
}

void TMetafilePlayer::PolyBezier(std::span<const TMfPoint> pts) {
  if (pts.empty()) return;
  const TMfMatrix& t = Transform();
  // A curve lies within the box of its control points: one outside the
  // clip is left before it is flattened.
  if (!inPath_ && pixelLimited_) {
    // Only points in whole segments are used: 8 points give 7, and fewer than 4 give only the
    // start.
    const std::size_t used = pts.size() < 4 ? 1 : (pts.size() - 1) / 3 * 3 + 1;
    std::vector<POINT>& control = dcPoints_;
    control.resize(used);
    for (std::size_t i = 0; i < used; ++i) control[i] = ToDc(t.Apply(pts[i]));
    if (!PointsMayDraw(control.data(), control.size())) return;
  }
  TMfFigure f;
  f.Pts.push_back(t.Apply(pts[0]));
  // Segments are taken three points at a time, sharing each end with the next start, and stop once
  // the figure reaches the path point cap.
  for (std::size_t i = 1; i + 2 < pts.size() && f.Pts.size() < kMaxPathPoints; i += 3) {
    std::vector<TMfPoint> seg = BezierPoints(pts[i - 1], pts[i], pts[i + 1], pts[i + 2]);
    // A segment that cannot be paid for drops the whole curve, including segments already
    // flattened.
    if (!AffordCurve(seg.size())) return;
    f.Pts.insert(f.Pts.end(), seg.begin(), seg.end());
  }
  if (inPath_) {
    AddToPath({std::move(f)});
    return;
  }
  std::vector<POINT>& dc = dcPoints_;
  dc.resize(f.Pts.size());
  for (std::size_t i = 0; i < f.Pts.size(); ++i) dc[i] = ToDc(f.Pts[i]);
  std::uint64_t walked = 0;
  if (pixelLimited_ && !Draws(StrokeWork(dc.data(), dc.size(), false, walked), walked)) return;
  UseAttributes();
  UsePen(true);
  // A curve of one point is not drawn.
  if (dc.size() >= 2) ::Polyline(dc_, dc.data(), int(dc.size()));
}

void TMetafilePlayer::PolyBezierTo(std::span<const TMfPoint> pts) {
  // Points past the last whole multiple of three are ignored: 7 points use 6.
  const std::size_t whole = (pts.size() / 3) * 3;
  if (whole == 0) return;
  // The current position becomes the first control point, so the curve starts from it.
  std::vector<TMfPoint> all{st_.Pos};
  all.insert(all.end(), pts.begin(), pts.begin() + std::ptrdiff_t(whole));
  if (inPath_) {
    const TMfMatrix& t = Transform();
    if (path_.empty() || path_.back().Closed) AddToPath({TMfFigure{{t.Apply(st_.Pos)}, false}});
    if (path_.empty()) return;
    for (std::size_t i = 1; i + 2 < all.size(); i += 3) {
      std::vector<TMfPoint> seg = BezierPoints(all[i - 1], all[i], all[i + 1], all[i + 2]);
      // The first segment over the cap or the bound stops the run; segments already added stay in
      // the path.
      if (pathPoints_ + seg.size() > kMaxPathPoints || !AffordCurve(seg.size())) break;
      pathPoints_ += seg.size();
      path_.back().Pts.insert(path_.back().Pts.end(), seg.begin(), seg.end());
    }
  } else {
    PolyBezier(all);
  }
  // The position moves to the last control point used, even when later segments were not added.
  st_.Pos = pts[whole - 1];
}

// Records the figure in the path while one is being recorded, otherwise fills (when asked) and
// strokes it at once.
void TMetafilePlayer::PathOrDraw(TMfFigure f, bool fill) {
  if (inPath_)
    AddToPath({std::move(f)});
  else
    DrawFigures({f}, fill, true);
}

bool TMetafilePlayer::AffordRegion(HRGN rgn, std::uint64_t weight, std::uint64_t extra) {
  if (!pixelLimited_) return true;
  RECT r{};
  // An empty region draws nothing and is refused without any charge.
  if (GetRgnBox(rgn, &r) == NULLREGION) return false;
  TMfBox box;
  box.Add(POINT{r.Left, r.Top});
  box.Add(POINT{r.Right, r.Bottom});
  const std::uint64_t inside = ClippedPixels(box);
  // The region's box through the clip gives the area; extra carries the region's own walking cost.
  return inside != 0 && Draws(inside * weight + extra + SpanWork(box));
}

bool TMetafilePlayer::AffordRect(POINT a, POINT b, std::uint64_t weight) {
  if (!pixelLimited_) return true;
  TMfBox box;
  box.Add(a);
  box.Add(b);
  const std::uint64_t inside = ClippedPixels(box);
  // A rectangle wholly outside the clip passes 0 work, which Draws refuses.
  return Draws(inside ? inside * weight + SpanWork(box) : 0);
}

bool TMetafilePlayer::AffordShape(POINT a, POINT b) {
  if (!pixelLimited_) return true;
  TMfBox box;
  box.Add(a);
  box.Add(b);
  box.Pad(PenReach());
  const std::uint64_t inside = ClippedPixels(box);
  // The box is padded by the pen's reach because the outline is drawn around the filled area.
  return Draws(inside ? inside * FillWeight() + SpanWork(box) : 0);
}

void TMetafilePlayer::UseShapeTools() {
  UseAttributes();
  UsePen(true);
  UseBrush(true);
}

void TMetafilePlayer::Rectangle(TMfPoint a, TMfPoint b) {
  const TMfMatrix t = Transform();
  // Under a rotating or shearing mapping, or in a path, the rectangle becomes a closed four-point
  // figure.
  if (inPath_ || !t.AxisAligned()) {
    TMfFigure f;
    f.Closed = true;
    for (TMfPoint p : {a, TMfPoint{b.X, a.Y}, b, TMfPoint{a.X, b.Y}}) f.Pts.push_back(t.Apply(p));
    PathOrDraw(std::move(f), true);
    return;
  }
  const POINT p = ToDc(t.Apply(a)), q = ToDc(t.Apply(b));
  if (!AffordShape(p, q)) return;
  UseShapeTools();
  ::Rectangle(dc_, std::min(p.X, q.X), std::min(p.Y, q.Y), std::max(p.X, q.X), std::max(p.Y, q.Y));
}

void TMetafilePlayer::Ellipse(TMfPoint a, TMfPoint b) {
  const TMfMatrix t = Transform();
  if (inPath_ || !t.AxisAligned()) {
    // Drawing is skipped before flattening when the mapped bounding rectangle misses the clip.
    if (!inPath_ && !RectMayDraw(a, b)) return;
    TMfFigure f{EllipsePoints(a, b), true};
    if (!AffordCurve(f.Pts.size())) return;
    PathOrDraw(std::move(f), true);
    return;
  }
  const POINT p = ToDc(t.Apply(a)), q = ToDc(t.Apply(b));
  if (!AffordShape(p, q)) return;
  UseShapeTools();
  ::Ellipse(dc_, std::min(p.X, q.X), std::min(p.Y, q.Y), std::max(p.X, q.X), std::max(p.Y, q.Y));
}

void TMetafilePlayer::RoundRect(TMfPoint a, TMfPoint b, double w, double h) {
  const TMfMatrix t = Transform();
  if (inPath_ || !t.AxisAligned()) {
    if (!inPath_ && !RectMayDraw(a, b)) return;
    // Four quarter ellipses of the corner size, flattened.
    const double l = std::min(a.X, b.X), r = std::max(a.X, b.X), tp = std::min(a.Y, b.Y), bt = std::max(a.Y, b.Y);
    // The corner radii are half the given sizes, limited to half the rectangle: a 100 x 40
    // rectangle with 60 x 60 corners gets rx = 30, ry = 20.
    const double rx = std::min(std::fabs(w) / 2, (r - l) / 2), ry = std::min(std::fabs(h) / 2, (bt - tp) / 2);
    // Corners run top-right, top-left, bottom-left, bottom-right, each quarter turning a further
    // 90 degrees, with y subtracted so the outline turns counter-clockwise as seen.
    const TMfPoint centres[4] = {{r - rx, tp + ry}, {l + rx, tp + ry}, {l + rx, bt - ry}, {r - rx, bt - ry}};
    TMfFigure f;
    f.Closed = true;
    constexpr int kSteps = 16;
    // Four quarters of 17 points each give 68 points.
    for (int c = 0; c < 4; ++c)
      for (int i = 0; i <= kSteps; ++i) {
        const double ang = kMfPi / 2 * (c + double(i) / kSteps);
        f.Pts.push_back(t.Apply({centres[c].X + rx * std::cos(ang), centres[c].Y - ry * std::sin(ang)}));
      }
    if (!AffordCurve(f.Pts.size())) return;
    PathOrDraw(std::move(f), true);
    return;
  }
  const POINT p = ToDc(t.Apply(a)), q = ToDc(t.Apply(b));
  if (!AffordShape(p, q)) return;
  UseShapeTools();
  ::RoundRect(dc_, std::min(p.X, q.X), std::min(p.Y, q.Y), std::max(p.X, q.X), std::max(p.Y, q.Y),
              MfClampInt(std::fabs(w * t.M11)), MfClampInt(std::fabs(h * t.M22)));
}

void TMetafilePlayer::ArcShape(ArcKind kind, TMfPoint a, TMfPoint b, TMfPoint start, TMfPoint end) {
  const TMfMatrix t = Transform();
  // Counter-clockwise in the picture's own orientation; a mapping that
  // mirrors it turns the direction round on the target.
  bool clockwise = st_.ArcDirection == AD_CLOCKWISE;
  if (kind != ArcKind::ArcTo && !inPath_ && t.AxisAligned()) {
    const POINT p = ToDc(t.Apply(a)), q = ToDc(t.Apply(b)), s = ToDc(t.Apply(start)), e = ToDc(t.Apply(end));
    // A mirroring mapping reverses the turn on the device, so GDI is asked for the opposite
    // direction; the flattened path below needs no flip because its points are mapped with the
    // mirror.
    if (t.Det() < 0) clockwise = !clockwise;
    if (!AffordShape(p, q)) return;
    UseAttributes();
    UsePen(true);
    UseBrush(true);
    ::SetArcDirection(dc_, clockwise ? AD_CLOCKWISE : AD_COUNTERCLOCKWISE);
    const int l = std::min(p.X, q.X), tp = std::min(p.Y, q.Y), r = std::max(p.X, q.X), bt = std::max(p.Y, q.Y);
    if (kind == ArcKind::Arc)
      ::Arc(dc_, l, tp, r, bt, s.X, s.Y, e.X, e.Y);
    else if (kind == ArcKind::Pie)
      ::Pie(dc_, l, tp, r, bt, s.X, s.Y, e.X, e.Y);
    else
      ::Chord(dc_, l, tp, r, bt, s.X, s.Y, e.X, e.Y);
    return;
  }
  // The arc and its chord or wedge lie within the ellipse's rectangle.
  if (kind != ArcKind::ArcTo && !inPath_ && !RectMayDraw(a, b)) return;
  // Flattened in record space: angles measured with y down, the way the
  // record's coordinates run.
  const double cx = (a.X + b.X) / 2, cy = (a.Y + b.Y) / 2, rx = std::fabs(b.X - a.X) / 2,
               ry = std::fabs(b.Y - a.Y) / 2;
  // Angles are taken with y negated, so they run counter-clockwise as the record is seen with y
  // down.
  double a0 = std::atan2(-(start.Y - cy), start.X - cx), a1 = std::atan2(-(end.Y - cy), end.X - cx);
  double sweep = clockwise ? a0 - a1 : a1 - a0;
  while (sweep <= 0) sweep += 2 * kMfPi;
  const TMfPoint da = t.Apply(a), db = t.Apply(b);
  const double rDev = std::hypot(db.X - da.X, db.Y - da.Y) / 2;
  // Steps follow the full ellipse's count times the fraction swept: a 100-pixel radius gives 60
  // for a full turn and 15 for a quarter, at least 4.
  const int n = MfSteps(std::sqrt(rDev) * 6 * sweep / (2 * kMfPi), 4, 1024);
  if (!AffordCurve(std::size_t(n) + 1)) return;
  std::vector<TMfPoint> pts;
  for (int i = 0; i <= n; ++i) {
    const double ang = a0 + (clockwise ? -sweep : sweep) * i / n;
    pts.push_back({cx + rx * std::cos(ang), cy - ry * std::sin(ang)});
  }
  if (kind == ArcKind::ArcTo) {
    // Through PolylineTo the arc is joined to the current position by a line and leaves the
    // position at its end.
    PolylineTo(pts);
    return;
  }
  TMfFigure f;
  for (const TMfPoint& p : pts) f.Pts.push_back(t.Apply(p));
  // A pie adds the centre, so the closed figure runs from the arc's end to the centre and back to
  // its start.
  if (kind == ArcKind::Pie) f.Pts.push_back(t.Apply({cx, cy}));
  f.Closed = kind != ArcKind::Arc;
  PathOrDraw(std::move(f), kind != ArcKind::Arc);
}

void TMetafilePlayer::SetPixel(TMfPoint p, COLORREF c) {
  if (inPath_) return;
  const POINT d = ToDc(ToDevice(p));
  if (pixelLimited_) {
    TMfBox box;
    box.Add(d);
    // A point outside the clip is not drawn; one inside costs the call and one pixel.
    if (!MeetsClip(box) || !Afford(kDrawCallPixels + 1)) return;
  }
  ::SetPixelV(dc_, d.X, d.Y, c & 0xFFFFFF);
}

void TMetafilePlayer::PatBlt(TMfPoint a, TMfPoint b, DWORD rop) {
  if (inPath_) return;
  const POINT p = ToDc(ToDevice(a)), q = ToDc(ToDevice(b));
  if (!AffordRect(p, q, FillWeight())) return;
  UseAttributes();
  UseBrush(true);
  ::PatBlt(dc_, std::min(p.X, q.X), std::min(p.Y, q.Y), std::abs(q.X - p.X), std::abs(q.Y - p.Y), rop);
}

// Maps a picture's destination corners to the device; under an axis-aligned mapping the corners
// keep their order, so a mirror shows as q before p. Returns false when the rounded rectangle has
// no width or height.
bool TMetafilePlayer::PictureRect(TMfPoint a, TMfPoint b, POINT& p, POINT& q) const {
  const TMfMatrix t = Transform();
  if (t.AxisAligned()) {
    p = ToDc(t.Apply(a));
    q = ToDc(t.Apply(b));
  } else {
    // A rotated picture lands on its bounding box.
    double l = 1e300, tp = 1e300, r = -1e300, bt = -1e300;
    for (TMfPoint c : {a, b, TMfPoint{a.X, b.Y}, TMfPoint{b.X, a.Y}}) {
      const TMfPoint d = t.Apply(c);
      l = std::min(l, d.X);
      r = std::max(r, d.X);
      tp = std::min(tp, d.Y);
      bt = std::max(bt, d.Y);
    }
    p = ToDc({l, tp});
    q = ToDc({r, bt});
  }
  return p.X != q.X && p.Y != q.Y;
}

void TMetafilePlayer::Dib(TMfPoint a, TMfPoint b, int sx, int sy, int sw, int sh, const TMfDib& dib, DWORD rop) {
  if (inPath_ || sw == 0 || sh == 0) return;
  POINT p, q;
  // The extents passed to StretchDIBits may be negative after a mirroring mapping, and the image
  // is then mirrored on the device.
  if (!PictureRect(a, b, p, q) || !AffordRect(p, q, 1)) return;
  UseAttributes();
  // The brush is selected because the raster operation may combine the pattern with the image.
  UseBrush(true);
  ::StretchDIBits(dc_, p.X, p.Y, q.X - p.X, q.Y - p.Y, sx, sy, sw, sh, dib.Bits, &dib.Info, dib.Usage, rop);
}

namespace {

// A memory DC holding a record's DIB as a DIB section, the source of the
// blits that take a DC.
class TMfSourceDc {
 public:
  // Copies the record's pixels into a new DIB section and selects it into a compatible memory DC;
  // if any step fails, Dc() stays null and callers return without drawing.
  TMfSourceDc(HDC like, const TMfDib& dib) {
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(like, &dib.Info, dib.Usage, &bits, nullptr, 0);
    const std::int64_t bytes = DibImageSize(dib.Info.bmiHeader);
    if (!bitmap_ || !bits || bytes <= 0) return;
    std::memcpy(bits, dib.Bits, std::size_t(bytes));
    dc_ = CreateCompatibleDC(like);
    if (dc_) old_ = ::SelectObject(dc_, bitmap_);
  }
  ~TMfSourceDc() {
    // The previous bitmap is put back before the DC is deleted, and the section is deleted only
    // once no DC holds it.
    if (dc_) {
      ::SelectObject(dc_, old_);
      DeleteDC(dc_);
    }
    if (bitmap_) ::DeleteObject(bitmap_);
  }
  TMfSourceDc(const TMfSourceDc&) = delete;
  TMfSourceDc& operator=(const TMfSourceDc&) = delete;
  HDC Dc() const { return dc_; }
  HBITMAP Bitmap() const { return bitmap_; }

 private:
  HBITMAP bitmap_ = nullptr;
  HDC dc_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

// The destination corners as a rectangle of positive size.
void MfNormalise(POINT& p, POINT& q) {
  if (p.X > q.X) std::swap(p.X, q.X);
  if (p.Y > q.Y) std::swap(p.Y, q.Y);
}

}  // namespace

void TMetafilePlayer::GradientFill(const std::vector<TMfVertex>& vertices, const std::vector<std::uint32_t>& indexes,
                                   DWORD mode) {
  const bool rects = mode == GRADIENT_FILL_RECT_H || mode == GRADIENT_FILL_RECT_V;
  if (inPath_ || vertices.empty() || (!rects && mode != GRADIENT_FILL_TRIANGLE)) return;
  // GDI refuses the whole call for one index out of range.
  for (std::uint32_t i : indexes)
    if (i >= vertices.size()) return;
  const TMfMatrix t = Transform();
  auto vertex = [&](TMfPoint at, const TMfVertex& colour) {
    const POINT d = ToDc(t.Apply(at));
    TRIVERTEX v;
    v.x = d.X;
    v.y = d.Y;
    v.Red = colour.Red;
    v.Green = colour.Green;
    v.Blue = colour.Blue;
    v.Alpha = colour.Alpha;
    return v;
  };
  // Each shape fills its own box.
  auto box = [](std::initializer_list<const TRIVERTEX*> corners) {
    TMfBox b;
    for (const TRIVERTEX* v : corners) b.Add(POINT{v->x, v->y});
    return b;
  };
  std::vector<TRIVERTEX> dv;
  std::vector<GRADIENT_TRIANGLE> tris;
  if (rects && t.AxisAligned()) {
    for (const TMfVertex& v : vertices) dv.push_back(vertex(v.P, v));
    // Indexes are taken in pairs; an odd last index is ignored.
    std::vector<GRADIENT_RECT> mesh(indexes.size() / 2);
    for (std::size_t i = 0; i < mesh.size(); ++i) mesh[i] = GRADIENT_RECT{indexes[2 * i], indexes[2 * i + 1]};
    if (mesh.empty()) return;
    if (pixelLimited_) {
      std::uint64_t work = 0;
      for (const GRADIENT_RECT& r : mesh) work += ShapeWork(box({&dv[r.UpperLeft], &dv[r.LowerRight]}));
      if (!Draws(work)) return;
    }
    ::GradientFill(dc_, dv.data(), UINT(dv.size()), mesh.data(), UINT(mesh.size()), mode);
    return;
  }
  if (rects) {
    // A turned rectangle is two triangles: its colour runs linearly across
    // (or down) it, as it does over triangles.
    for (std::size_t i = 0; i + 1 < indexes.size(); i += 2) {
      // Under a turned mapping each rectangle gets its own four vertices, so colours can differ
      // per corner without changing the shared vertex list.
      const TMfVertex& u = vertices[indexes[i]];
      const TMfVertex& w = vertices[indexes[i + 1]];
      const bool across = mode == GRADIENT_FILL_RECT_H;
      const TMfPoint corners[4] = {u.P, {w.P.X, u.P.Y}, w.P, {u.P.X, w.P.Y}};
      const auto first = DWORD(dv.size());
      for (int c = 0; c < 4; ++c) {
        // For a horizontal gradient the right corners (1 and 2) take w's colour; for a vertical
        // one the bottom corners (2 and 3) do.
        const bool second = across ? (c == 1 || c == 2) : (c >= 2);
        dv.push_back(vertex(corners[c], second ? w : u));
      }
      tris.push_back(GRADIENT_TRIANGLE{first, first + 1, first + 2});
      tris.push_back(GRADIENT_TRIANGLE{first, first + 2, first + 3});
    }
  } else {
    for (const TMfVertex& v : vertices) dv.push_back(vertex(v.P, v));
    // Indexes are taken in threes; one or two left over are ignored.
    for (std::size_t i = 0; i + 2 < indexes.size(); i += 3)
      tris.push_back(GRADIENT_TRIANGLE{indexes[i], indexes[i + 1], indexes[i + 2]});
  }
  if (tris.empty() || dv.empty()) return;
  if (pixelLimited_) {
    std::uint64_t work = 0;
    for (const GRADIENT_TRIANGLE& g : tris)
      work += ShapeWork(box({&dv[g.Vertex1], &dv[g.Vertex2], &dv[g.Vertex3]}));
    if (!Draws(work)) return;
  }
  ::GradientFill(dc_, dv.data(), UINT(dv.size()), tris.data(), UINT(tris.size()), GRADIENT_FILL_TRIANGLE);
}

void TMetafilePlayer::AlphaBlend(TMfPoint a, TMfPoint b, int sx, int sy, int sw, int sh, const TMfDib& dib,
                                 BLENDFUNCTION blend) {
  POINT p, q;
  if (inPath_ || sw <= 0 || sh <= 0 || !PictureRect(a, b, p, q)) return;
  // The destination is made of positive size, so extents passed on are never negative.
  MfNormalise(p, q);
  if (!AffordRect(p, q, kMfBlendWeight)) return;
  const TMfSourceDc source(dc_, dib);
  if (!source.Dc()) return;
  ::AlphaBlend(dc_, p.X, p.Y, q.X - p.X, q.Y - p.Y, source.Dc(), sx, sy, sw, sh, blend);
}

void TMetafilePlayer::TransparentBlt(TMfPoint a, TMfPoint b, int sx, int sy, int sw, int sh, const TMfDib& dib,
                                     COLORREF key) {
  POINT p, q;
  if (inPath_ || sw <= 0 || sh <= 0 || !PictureRect(a, b, p, q)) return;
  MfNormalise(p, q);
  if (!AffordRect(p, q, kMfKeyedWeight)) return;
  const TMfSourceDc source(dc_, dib);
  if (!source.Dc()) return;
  ::TransparentBlt(dc_, p.X, p.Y, q.X - p.X, q.Y - p.Y, source.Dc(), sx, sy, sw, sh, key & 0xFFFFFF);
}

void TMetafilePlayer::MaskBlt(TMfPoint a, TMfPoint b, int sx, int sy, const TMfDib* source, const TMfDib& mask,
                              int mx, int my, DWORD rop4) {
  POINT p, q;
  if (inPath_ || !PictureRect(a, b, p, q)) return;
  MfNormalise(p, q);
  // The mask is a bitmap of one bit a pixel; its colours do not count.
  if (mask.Info.bmiHeader.biBitCount != 1 || !AffordRect(p, q, kMfMaskWeight)) return;
  const TMfSourceDc maskBits(dc_, mask);
  std::unique_ptr<TMfSourceDc> from;
  // Without a source image no source DC is passed, for raster operations that read only the
  // destination and pattern.
  if (source) {
    from = std::make_unique<TMfSourceDc>(dc_, *source);
    if (!from->Dc()) return;
  }
  // Only the mask's bitmap is used, so its memory DC is not needed.
  if (!maskBits.Bitmap()) return;
  UseAttributes();
  UseBrush(true);
  ::MaskBlt(dc_, p.X, p.Y, q.X - p.X, q.Y - p.Y, from ? from->Dc() : nullptr, sx, sy, maskBits.Bitmap(), mx, my,
            rop4);
}

void TMetafilePlayer::Text(TMfPoint ref, const std::string& utf8, const std::vector<double>& dx, UINT options,
                           const TMfPoint* rect) {
  if (inPath_) return;
  UseAttributes();
  UseFont();
  const TMfMatrix t = Transform();
  const double sx = std::hypot(t.M11, t.M12);
  // With TA_UPDATECP the text starts at the state's position rather than the reference point, and
  // the player moves that position itself; the flag is cleared in the DC so GDI does not move its
  // own.
  const bool update = (st_.TextAlign & TA_UPDATECP) != 0;
  ::SetTextAlign(dc_, st_.TextAlign & ~TA_UPDATECP);
  // The extra spacing is scaled by the length of the x axis, like the advances.
  const int extra = MfClampInt(st_.CharExtra * sx);
  ::SetTextCharacterExtra(dc_, extra);
  const POINT at = ToDc(t.Apply(update ? st_.Pos : ref));
  RECT box{};
  const RECT* boxp = nullptr;
  const UINT opts = options & (ETO_OPAQUE | ETO_CLIPPED);
  // The rectangle is used only when the record has one and asks for opaque or clipped output.
  if (rect && opts) {
    const POINT p = ToDc(t.Apply(rect[0])), q = ToDc(t.Apply(rect[1]));
    box = RECT{std::min(p.X, q.X), std::min(p.Y, q.Y), std::max(p.X, q.X), std::max(p.Y, q.Y)};
    boxp = &box;
  }
  // Advances are placed from their running sum, so rounding never adds up.
  std::vector<int> adv;
  if (!dx.empty()) {
    double sum = 0;
    int placed = 0;
    for (double d : dx) {
      sum += MfFinite(d) * sx;
      // Advances 10.4, 10.4, 10.4 at scale 1 sum to 10.4, 20.8, 31.2, placed at 10, 21, 31, giving
      // 10, 11, 10.
      const int next = MfClampInt(sum);
      adv.push_back(next - placed);
      placed = next;
    }
  }
  // Text wholly outside the clip is not drawn, but a run that moves the
  // position is still measured.
  bool visible = true;
  if (pixelLimited_ &&
      !Afford(kDrawCallPixels + TextWork(at, utf8, adv, extra, boxp && (opts & ETO_OPAQUE) ? boxp : nullptr, update, visible)))
    return;
  // A run with nothing inside the clip is still charged for measuring when it moves the position.
  if (visible)
    ::ExtTextOut(dc_, at.X, at.Y, boxp ? opts : 0, boxp, utf8.data(), UINT(utf8.size()), adv.empty() ? nullptr : adv.data());
  if (update) {
    SIZE size{};
    // The extent is in device pixels; dividing by the x scale turns it back into record units
    // along the baseline.
    if (GetTextExtentPoint32(dc_, utf8.data(), int(utf8.size()), &size) && sx > 0)
      st_.Pos = {st_.Pos.X + size.cx / sx, st_.Pos.Y};
  }
}

// Estimates the cost of drawing a run from the font's cell size rather than its glyphs: a box
// around the run at its alignment, clipped, plus each character's cell rasterised; visible reports
// whether the box or the opaque rectangle reaches the clip.
std::uint64_t TMetafilePlayer::TextWork(POINT at, const std::string& utf8, const std::vector<int>& adv, int extra,
                                        const RECT* opaque, bool measured, bool& visible) const {
  visible = false;
  TEXTMETRIC tm{};
  if (!GetTextMetrics(dc_, &tm)) return 0;
  std::uint64_t chars = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx, so only lead bytes are counted: six bytes of
  // a five-letter word with one accented letter count 5.
  for (char c : utf8) chars += (std::uint8_t(c) & 0xC0) != 0x80;
  // The cell is the widest of the maximum and average widths, and at least one pixel each way.
  const std::int64_t cellW = std::max<std::int64_t>({tm.tmMaxCharWidth, tm.tmAveCharWidth, 1});
  const std::int64_t cellH = std::max<std::int64_t>(tm.tmHeight, 1);
  // The pens run from 0 through the advances' sums; without advances the
  // run is at most a widest character (and the extra) each, which needs
  // no glyph to know.
  std::int64_t lo = 0, hi = 0, width = 0;
  if (!adv.empty()) {
    // Advances may be negative, so the run's left end can lie before the start point: advances 10,
    // -30 give lo = -20, hi = 10.
    for (int d : adv) {
      width += d;
      lo = std::min(lo, width);
      hi = std::max(hi, width);
    }
  } else {
    width = hi = std::int64_t(chars) * (cellW + std::abs(std::int64_t(extra)));
  }
  TMfBox box;
  if (fontTurned_) {
    // A turned run lies within its length and a cell of the point.
    const std::int64_t reach = std::max(-lo, hi) + cellW + cellH;
    box = TMfBox{at.X - reach, at.Y - reach, at.X + reach, at.Y + reach};
  } else {
    // Aligned right or centred, the run ends at or straddles the point.
    const UINT align = st_.TextAlign;
    std::int64_t shift = 0;
    // TA_CENTER includes TA_RIGHT's bit, and TA_BASELINE includes TA_BOTTOM's, so the combined
    // values are tested first and by equality.
    if ((align & TA_CENTER) == TA_CENTER)
      shift = -width / 2;
    else if (align & TA_RIGHT)
      shift = -width;
    std::int64_t top = 0;  // TA_TOP: the cell hangs below the point
    if ((align & TA_BASELINE) == TA_BASELINE)
      top = -tm.tmAscent;
    else if (align & TA_BOTTOM)
      top = -cellH;
    // A cell of room round it for overhangs, accents and bearings.
    box = TMfBox{at.X + shift + lo - cellW, at.Y + top - cellH, at.X + shift + hi + cellW, at.Y + top + 2 * cellH};
  }
  std::uint64_t inside = ShapeWork(box);
  if (opaque) inside += ShapeWork(TMfBox{opaque->Left, opaque->Top, opaque->Right, opaque->Bottom});
  visible = inside != 0;
  // Every glyph drawn or measured is rasterised whole before it is clipped.
  return (visible || measured ? chars * std::uint64_t(cellW) * std::uint64_t(cellH) : 0) + inside;
}

// ---- paths ----------------------------------------------------------------------------

void TMetafilePlayer::BeginPath() {
  // Any earlier path is discarded when a new one begins.
  path_.clear();
  pathPoints_ = 0;
  inPath_ = true;
}

void TMetafilePlayer::AbortPath() {
  path_.clear();
  pathPoints_ = 0;
  inPath_ = false;
}

void TMetafilePlayer::CloseFigure() {
  if (!inPath_ || path_.empty() || path_.back().Closed) return;
  path_.back().Closed = true;
  if (!path_.back().Pts.empty()) {
    // GDI's position after closing is the figure's start.
    const TMfPoint d = path_.back().Pts.front();
    // The first point is in device space; the transform's inverse returns it to record space for
    // the current position. A singular transform leaves the position where it was.
    TMfMatrix inv;
    const TMfMatrix t = Transform();
    const double det = t.Det();
    if (det != 0) {
      inv.M11 = t.M22 / det;
      inv.M12 = -t.M12 / det;
      inv.M21 = -t.M21 / det;
      inv.M22 = t.M11 / det;
      inv.Dx = -(t.Dx * inv.M11 + t.Dy * inv.M21);
      inv.Dy = -(t.Dx * inv.M12 + t.Dy * inv.M22);
      st_.Pos = inv.Apply(d);
    }
  }
}

void TMetafilePlayer::FillPath() {
  // Ignored while a path is being recorded; afterwards the path is discarded whether or not
  // anything was drawn.
  if (inPath_) return;
  DrawFigures(path_, true, false);
  AbortPath();
}

void TMetafilePlayer::StrokePath() {
  if (inPath_) return;
  DrawFigures(path_, false, true);
  AbortPath();
}

void TMetafilePlayer::StrokeAndFillPath() {
  if (inPath_) return;
  DrawFigures(path_, true, true);
  AbortPath();
}

void TMetafilePlayer::SelectClipPath(int mode) {
  // Modes outside RGN_AND through RGN_COPY leave the path in place.
  if (inPath_ || mode < RGN_AND || mode > RGN_COPY) return;
  std::vector<POINT> pts;
  std::vector<int> counts;
  for (const TMfFigure& f : path_) {
    // Figures of fewer than three points enclose no area and are left out.
    if (f.Pts.size() < 3) continue;
    for (const TMfPoint& p : f.Pts) pts.push_back(ToDc(p));
    counts.push_back(int(f.Pts.size()));
  }
  AbortPath();
  if (counts.empty()) return;
  // The path's points are in the player's device space, but clip regions are in the DC's device
  // units, so the DC's own mapping is applied too.
  LPtoDP(dc_, pts.data(), int(pts.size()));
  SelectClipPolygon(pts, counts, st_.PolyFillMode, mode);
}

void TMetafilePlayer::SelectClipPolygon(const std::vector<POINT>& pts, const std::vector<int>& counts, int fillMode,
                                        int mode) {
  if (pixelLimited_) {
    // The region has a band for each row the figures span and, on each
    // row, an edge of the figures for each crossing; making it walks both.
    std::int64_t top = INT64_MAX, bottom = INT64_MIN;
    std::uint64_t crossings = 0;
    std::size_t at = 0;
    for (int n : counts) {
      for (int i = 0; i < n; ++i) {
        const POINT p = pts[at + std::size_t(i)], q = pts[at + std::size_t((i + 1) % n)];
        top = std::min<std::int64_t>(top, p.Y);
        bottom = std::max<std::int64_t>(bottom, p.Y);
        crossings += std::uint64_t(std::abs(std::int64_t(q.Y) - p.Y));
      }
      at += std::size_t(n);
    }
    // The GDI refuses figures taller than it scan converts, at no cost.
    const std::int64_t rows = std::max<std::int64_t>(bottom - top, 0);
    // A 100-row square has two vertical edges of 100 rows, 200 crossings, and so 100 bands and 101
    // rectangles.
    const RegionSize made{std::uint64_t(rows), crossings / 2 + 1};
    // Figures taller than kGdiMaxShapeRows are not charged; otherwise a refused charge leaves the
    // clip unchanged.
    if (rows <= kGdiMaxShapeRows && !AffordRegionWork({RegionSize{0, pts.size()}}, made, kMfEdgeRowPixels * crossings))
      return;
  }
  HRGN rgn = CreatePolyPolygonRgn(pts.data(), counts.data(), int(counts.size()), fillMode);
  if (!rgn) return;
  // The new region is deleted after selecting, since the DC keeps its own copy of the clip.
  if (AffordClip(rgn, mode)) SelectClip(rgn, mode);
  ::DeleteObject(rgn);
}

// ---- regions -------------------------------------------------------------------------------

HRGN TMetafilePlayer::MakeRegion(const std::vector<TMfRect>& rects, bool device) {
  // Builds a region from rectangles already in page space, mapped through the playback matrix and,
  // for clipping, the DC's mapping; each rectangle is normalised, and a region the bound refuses
  // returns null.
  std::vector<std::uint8_t> data(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
  RGNDATAHEADER h;
  h.nCount = DWORD(rects.size());
  std::memcpy(data.data(), &h, sizeof h);
  std::vector<RECT> mapped(rects.size());
  for (std::size_t i = 0; i < rects.size(); ++i) {
    POINT p[2] = {ToDc(playback_.Apply({rects[i].Left, rects[i].Top})),
                  ToDc(playback_.Apply({rects[i].Right, rects[i].Bottom}))};
    if (device) LPtoDP(dc_, p, 2);
    mapped[i] = RECT{std::min(p[0].X, p[1].X), std::min(p[0].Y, p[1].Y), std::max(p[0].X, p[1].X),
                     std::max(p[0].Y, p[1].Y)};
  }
  if (pixelLimited_ && !AffordUnion(mapped)) return nullptr;
  if (!mapped.empty())
    std::memcpy(data.data() + sizeof(RGNDATAHEADER), mapped.data(), mapped.size() * sizeof(RECT));
  return ExtCreateRegion(nullptr, DWORD(data.size()), reinterpret_cast<const RGNDATA*>(data.data()));
}

bool TMetafilePlayer::AffordUnion(const std::vector<RECT>& rects) {
  const std::uint64_t n = rects.size();
  // A list already in region band order is taken in one pass, costing its rectangles once.
  if (Region::IsBanded(rects.data(), rects.size())) {
    // Already a region's bands: made in one pass, as large as the list.
    std::uint64_t bands = n ? 1 : 0;
    // Each change of top starts a band: tops 0, 0, 10 make two bands.
    for (std::size_t i = 1; i < rects.size(); ++i) bands += rects[i].Top != rects[i - 1].Top;
    return AffordRegionWork({RegionSize{0, n}}, RegionSize{bands, n}, kMfRegionRectPixels * n);
  }
  // Any other list is a union of halves. The union has a band between each
  // two edges' rows, and in it at most a rectangle for each one the band
  // crosses: rectangles that overlap or stand side by side can make far
  // more than the list holds. Each level of halves holds no more than that.
  std::vector<int> ys;
  ys.reserve(rects.size() * 2);
  for (const RECT& r : rects)
    if (r.Right > r.Left && r.Bottom > r.Top) {
      ys.push_back(r.Top);
      ys.push_back(r.Bottom);
    }
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  // Rectangles (0,0,10,10) and (5,5,15,15) give edges 0, 5, 10, 15 and three bands, and each spans
  // two of them, four rectangles in all.
  RegionSize made{ys.empty() ? 0 : ys.size() - 1, 0};
  std::uint64_t parts = 0;
  for (const RECT& r : rects)
    if (r.Right > r.Left && r.Bottom > r.Top) {
      ++parts;
      made.rects += std::uint64_t(std::lower_bound(ys.begin(), ys.end(), r.Bottom) -
                                  std::lower_bound(ys.begin(), ys.end(), r.Top));
    }
  std::uint64_t levels = 1;
  while ((std::uint64_t(1) << levels) < parts) ++levels;
  return AffordRegionWork({RegionSize{0, n}}, made, kMfRegionRectPixels * levels * (made.rects + made.bands + n));
}

// Maps a region slot's rectangles through the world and page mappings only; MakeRegion adds the
// playback mapping later. A slot that holds no region returns false and leaves rects unchanged.
bool TMetafilePlayer::RegionObject(int index, std::vector<TMfRect>& rects) const {
  if (index < 0 || std::size_t(index) >= objects_.size()) return false;
  const TMfObject& o = objects_[std::size_t(index)];
  if (o.Kind != TMfObjectKind::Region) return false;
  // Record coordinates through the page mapping; a WMF has no world
  // transform, so rectangles stay rectangles.
  const TMfMatrix page = MfCompose(st_.World, PageMatrix());
  rects.clear();
  for (const TMfRect& r : o.Region) {
    const TMfPoint a = page.Apply({r.Left, r.Top}), b = page.Apply({r.Right, r.Bottom});
    rects.push_back({std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)});
  }
  return true;
}

TMfPoint TMetafilePlayer::PageSize(double w, double h) const {
  const TMfMatrix page = MfCompose(st_.World, PageMatrix());
  // Only the axes' lengths count, so translation does not change a size; a rotation keeps it.
  return {w * std::hypot(page.M11, page.M12), h * std::hypot(page.M21, page.M22)};
}

void TMetafilePlayer::SelectClipRegion(const std::vector<TMfRect>& rects, int mode) {
  if (mode < RGN_AND || mode > RGN_COPY) return;
  HRGN rgn = MakeRegion(rects, true);
  if (!rgn) return;
  if (AffordClip(rgn, mode)) SelectClip(rgn, mode);
  ::DeleteObject(rgn);
}

TMfBrush TMetafilePlayer::SelectRegionBrush(std::int64_t brush) {
  const TMfBrush selected = st_.Brush;
  // Values from 2^31 up select the stock object numbered brush - 2^31; smaller non-negative values
  // select a slot, clamped to 65536, which is past any slot and so selects nothing; negative
  // values select nothing.
  if (brush >= 0x80000000LL)
    SelectStockObject(int(brush - 0x80000000LL));
  else if (brush >= 0)
    SelectObject(int(std::min<std::int64_t>(brush, 1 << 16)));
  // The previous brush is returned so the caller can put it back once the region is drawn.
  return selected;
}

void TMetafilePlayer::FillRegion(const std::vector<TMfRect>& rects, std::int64_t brush) {
  if (inPath_) return;
  const TMfBrush selected = SelectRegionBrush(brush);
  HRGN rgn = MakeRegion(rects, false);
  if (rgn && !AffordRegion(rgn, FillWeight(), RegionWalk(rgn))) {
    ::DeleteObject(rgn);
    rgn = nullptr;
  }
  if (rgn) {
    UseAttributes();
    UseBrush(true);
    PaintRgn(dc_, rgn);
    ::DeleteObject(rgn);
  }
  // The brush is restored whether or not the region was drawn.
  st_.Brush = selected;
}

void TMetafilePlayer::FrameRegion(const std::vector<TMfRect>& rects, std::int64_t brush, double w, double h) {
  if (inPath_) return;
  const TMfBrush selected = SelectRegionBrush(brush);
  HRGN rgn = MakeRegion(rects, false);
  // Widths of the reference device's pixels, as the region's own.
  auto side = [](double v, double scale) {
    return int(std::clamp(std::floor(std::fabs(MfFinite(v * scale)) + 0.5), 1.0, kMfMaxToolPixels));
  };
  // A width of 2 under a playback scale of 1.5 gives 3 pixels; widths are between 1 and 32768.
  const int fw = side(w, std::hypot(playback_.M11, playback_.M12)), fh = side(h, std::hypot(playback_.M21, playback_.M22));
  // The GDI erodes the region once for every pixel of the frame's widths,
  // each pass walking all its bands, wherever they lie. The frame lies
  // inside the region.
  const std::uint64_t erosion = rgn && fw <= kMfMaxFrame && fh <= kMfMaxFrame
                                    ? kMfErosionBandPixels * std::uint64_t(2 * fw + 2 * fh) *
                                          (GdiRegionSizeOf(rgn).rects + 1)
                                    : 0;
  if (rgn && AffordRegion(rgn, FillWeight(), erosion)) {
    UseAttributes();
    UseBrush(true);
    ::FrameRgn(dc_, rgn, brush_, fw, fh);
  }
  if (rgn) ::DeleteObject(rgn);
  st_.Brush = selected;
}

void TMetafilePlayer::InvertRegion(const std::vector<TMfRect>& rects) {
  if (inPath_) return;
  HRGN rgn = MakeRegion(rects, false);
  if (!rgn) return;
  if (AffordRegion(rgn, 1, RegionWalk(rgn))) ::InvertRgn(dc_, rgn);
  ::DeleteObject(rgn);
}

// ---- clipping and states -----------------------------------------------------------------

void TMetafilePlayer::SelectClip(HRGN rgn, int mode) {
  // Any clipping change clears the cached clip box so the next cost reads the new one.
  ExtSelectClipRgn(dc_, rgn, mode);
  clipKnown_ = false;
}

std::uint64_t TMetafilePlayer::RegionWalk(HRGN rgn) const { return MfRegionExcess(GdiRegionSizeOf(rgn)); }

void TMetafilePlayer::ApplyClipRect(TMfPoint a, TMfPoint b, bool intersect) {
  const TMfMatrix t = Transform();
  const int mode = intersect ? RGN_AND : RGN_DIFF;
  // An axis-aligned rectangle becomes a rectangle region; a turned one becomes a four-point
  // polygon clipped the same way.
  if (t.AxisAligned()) {
    POINT p[2] = {ToDc(t.Apply(a)), ToDc(t.Apply(b))};
    LPtoDP(dc_, p, 2);
    HRGN rgn = CreateRectRgn(p[0].X, p[0].Y, p[1].X, p[1].Y);
    if (!rgn) return;
    if (AffordClip(rgn, mode)) SelectClip(rgn, mode);
    ::DeleteObject(rgn);
    return;
  }
  std::vector<POINT> pts;
  for (TMfPoint c : {a, TMfPoint{b.X, a.Y}, b, TMfPoint{a.X, b.Y}}) pts.push_back(ToDc(t.Apply(c)));
  LPtoDP(dc_, pts.data(), 4);
  SelectClipPolygon(pts, {4}, ALTERNATE, mode);
}

void TMetafilePlayer::IntersectClipRect(TMfPoint a, TMfPoint b) { ApplyClipRect(a, b, true); }
void TMetafilePlayer::ExcludeClipRect(TMfPoint a, TMfPoint b) { ApplyClipRect(a, b, false); }

void TMetafilePlayer::OffsetClip(double dx, double dy) {
  // The clip region is copied, moved and made the effective clip again.
  const RegionSize cur = GdiClipRegionSize(dc_);
  if (!AffordRegionWork({cur}, cur, 0)) return;
  const TMfMatrix t = Transform();
  ::OffsetClipRgn(dc_, MfClampInt(dx * t.M11 + dy * t.M21), MfClampInt(dx * t.M12 + dy * t.M22));
  clipKnown_ = false;
}

void TMetafilePlayer::ResetClip() {
  // The clip goes back to the one the DC had when the player was made, or to none if it had none.
  if (!AffordRegionWork({GdiClipRegionSize(dc_)}, hadClip_ ? GdiRegionSizeOf(initialClip_) : RegionSize{}, 0)) return;
  ::SelectClipRgn(dc_, hadClip_ ? initialClip_ : nullptr);
  clipKnown_ = false;
}

// A saved state shares the clip region with the DC's until a clipping call
// replaces it, so saving costs the same whatever the region's size.
void TMetafilePlayer::SaveDC() {
  // Saves beyond the cap are ignored, and their restores are ignored with them since RestoreDC
  // counts only states kept here; a failed GDI save keeps no state either.
  if (saved_.size() >= kMfMaxSavedStates || !Afford(kSaveStatePixels)) return;
  if (::SaveDC(dc_) == 0) return;
  saved_.push_back(st_);
}

void TMetafilePlayer::RestoreDC(int level) {
  const std::int64_t depth = std::int64_t(saved_.size());
  // A negative level pops that many states; a positive one names an absolute level from 1. With
  // three saved states, level 2 pops 2 and level -1 pops 1; a level past the depth gives pop below
  // 1 and is ignored.
  const std::int64_t pop = level < 0 ? -std::int64_t(level) : depth - level + 1;
  if (level == 0 || pop < 1 || pop > depth) return;
  ::RestoreDC(dc_, -int(pop));
  st_ = saved_[std::size_t(depth - pop)];
  transformKnown_ = false;
  clipKnown_ = false;
  saved_.resize(std::size_t(depth - pop));
  // The restored clip region is made the effective clip again before the
  // next record draws: counted now, so a spent bound ends the play first.
  const RegionSize restored = GdiClipRegionSize(dc_);
  // The result is not checked: a failed charge marks the bound spent, so the next record is
  // refused.
  AffordRegionWork({restored}, restored, 0);
}
