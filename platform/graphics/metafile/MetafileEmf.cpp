// EMF records onto the player. Offsets inside a record (strings, DIBs,
// advances) count from the record's start and are checked against its size.
#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/graphics/metafile/MetafileFormat.h"
#include "platform/graphics/metafile/MetafilePlayer.h"
#include "platform/rtl/text/CodePage.h"

namespace {

// EMF record type numbers that EmfRecord handles. Any type not listed here falls to its default
// case and is skipped without drawing.
enum : std::uint32_t {
  kEmrPolyBezier = 2,
  kEmrPolygon = 3,
  kEmrPolyline = 4,
  kEmrPolyBezierTo = 5,
  kEmrPolylineTo = 6,
  kEmrPolyPolyline = 7,
  kEmrPolyPolygon = 8,
  kEmrSetWindowExtEx = 9,
  kEmrSetWindowOrgEx = 10,
  kEmrSetViewportExtEx = 11,
  kEmrSetViewportOrgEx = 12,
  kEmrSetPixelV = 15,
  kEmrSetMapMode = 17,
  kEmrSetBkMode = 18,
  kEmrSetPolyFillMode = 19,
  kEmrSetRop2 = 20,
  kEmrSetStretchBltMode = 21,
  kEmrSetTextAlign = 22,
  kEmrSetTextColor = 24,
  kEmrSetBkColor = 25,
  kEmrOffsetClipRgn = 26,
  kEmrMoveToEx = 27,
  kEmrExcludeClipRect = 29,
  kEmrIntersectClipRect = 30,
  kEmrScaleViewportExtEx = 31,
  kEmrScaleWindowExtEx = 32,
  kEmrSaveDc = 33,
  kEmrRestoreDc = 34,
  kEmrSetWorldTransform = 35,
  kEmrModifyWorldTransform = 36,
  kEmrSelectObject = 37,
  kEmrCreatePen = 38,
  kEmrCreateBrushIndirect = 39,
  kEmrDeleteObject = 40,
  kEmrEllipse = 42,
  kEmrRectangle = 43,
  kEmrRoundRect = 44,
  kEmrArc = 45,
  kEmrChord = 46,
  kEmrPie = 47,
  kEmrCreatePalette = 49,
  kEmrLineTo = 54,
  kEmrArcTo = 55,
  kEmrSetArcDirection = 57,
  kEmrBeginPath = 59,
  kEmrEndPath = 60,
  kEmrCloseFigure = 61,
  kEmrFillPath = 62,
  kEmrStrokeAndFillPath = 63,
  kEmrStrokePath = 64,
  kEmrSelectClipPath = 67,
  kEmrAbortPath = 68,
  kEmrFillRgn = 71,
  kEmrFrameRgn = 72,
  kEmrInvertRgn = 73,
  kEmrPaintRgn = 74,
  kEmrExtSelectClipRgn = 75,
  kEmrBitBlt = 76,
  kEmrStretchBlt = 77,
  kEmrMaskBlt = 78,
  kEmrSetDiBitsToDevice = 80,
  kEmrStretchDiBits = 81,
  kEmrExtCreateFontIndirectW = 82,
  kEmrExtTextOutA = 83,
  kEmrExtTextOutW = 84,
  kEmrPolyBezier16 = 85,
  kEmrPolygon16 = 86,
  kEmrPolyline16 = 87,
  kEmrPolyBezierTo16 = 88,
  kEmrPolylineTo16 = 89,
  kEmrPolyPolyline16 = 90,
  kEmrPolyPolygon16 = 91,
  kEmrCreateMonoBrush = 93,
  kEmrCreateDibPatternBrushPt = 94,
  kEmrExtCreatePen = 95,
  kEmrAlphaBlend = 114,
  kEmrTransparentBlt = 116,
  kEmrGradientFill = 118,
};

// A SelectObject index with this bit set names a stock object. The bits left after clearing it are
// the stock number passed to the player.
constexpr std::uint32_t kEmfStockObject = 0x80000000;
// Each record opens with a 32-bit type and a 32-bit byte size, and the size counts these 8 bytes
// too. PlayEmfRecords stops once fewer than this remain.
constexpr std::size_t kEmfRecordHeader = 8;

// A record: its whole bytes (header included, for offsets) and a reader
// positioned after the header.
struct TEmfRecord {
  // Points at the record's type field, so offsets stored in the record, which count from its
  // start, index Data directly.
  const std::uint8_t* Data;
  std::size_t Size;
  // Bounded by Size - 8, so a read past the record's end fails and PlayEmfRecords abandons the
  // rest of that record.
  TByteReader R;
  // Where poly records read their points, kept from one record to the next.
  std::vector<TMfPoint>& Points;
  // A signed 32-bit field as a double, used for coordinates, lengths and scale factors.
  double L() { return R.I32(); }
  TMfPoint Pt() {
    const double x = R.I32();
    return {x, double(R.I32())};
  }
  TMfPoint Pt16() {
    const double x = R.I16();
    return {x, double(R.I16())};
  }
  void Rect(TMfPoint& a, TMfPoint& b) {
    a = Pt();
    b = Pt();
  }
  // Keeps the low 24 bits and drops the top byte, so whatever a file stores there never reaches
  // the player.
  COLORREF Color() { return R.U32() & 0xFFFFFF; }
  // [offset, offset + bytes) of the record, or null when outside it.
  const std::uint8_t* At(std::uint64_t offset, std::uint64_t bytes) const {
    // Written so it cannot overflow: offset is checked against Size first, then bytes against the
    // room after it. With Size 100, offset 90 and bytes 20, the check sees 20 > 10 and returns
    // null. With offset 100 and bytes 0 it returns the empty range at the end.
    if (offset > Size || bytes > Size - offset) return nullptr;
    return Data + offset;
  }
};

// Six 32-bit IEEE floats in the order M11, M12, M21, M22, Dx, Dy. Blt records also call this only
// to step over their source transform, discarding the result.
TMfMatrix EmfXform(TByteReader& r) {
  auto f = [&] {
    const std::uint32_t v = r.U32();
    float x;
    std::memcpy(&x, &v, 4);
    return double(x);
  };
  TMfMatrix m;
  m.M11 = f();
  m.M12 = f();
  m.M21 = f();
  m.M22 = f();
  m.Dx = f();
  m.Dy = f();
  return m;
}

// Points of a poly record: bounds, then a count and the points; none, the
// play ending, when the bound has no room for them.
std::span<const TMfPoint> EmfPoints(TEmfRecord& e, std::uint32_t n, bool small, TMetafilePlayer& pl) {
  // The product is taken in 64 bits so a huge count cannot wrap. A count needing more bytes than
  // the record has left throws, and the record is skipped.
  if (std::uint64_t(n) * (small ? 4 : 8) > e.R.Left()) TByteReader::Fail();
  // An empty span is the refusal signal. Callers compare its size with n and draw nothing when
  // they differ.
  if (!pl.TakePoints(n)) return {};
  std::vector<TMfPoint>& pts = e.Points;
  // Reuses the shared vector so its capacity carries from record to record. The returned span
  // points into it and is only valid until the next poly record.
  pts.resize(n);
  const std::uint8_t* q = e.R.Take(std::size_t(n) * (small ? 4 : 8));
  // Little-endian bytes assembled by hand and made signed through the int16/int32 casts, so bytes
  // FF FF give -1.
  auto i16 = [](const std::uint8_t* b) { return double(std::int16_t(std::uint16_t(b[0] | (b[1] << 8)))); };
  auto i32 = [](const std::uint8_t* b) {
    return double(std::int32_t(std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) |
                               (std::uint32_t(b[3]) << 24)));
  };
  // A point is two int16 values (4 bytes) in the 16-bit records and two int32 values (8 bytes)
  // otherwise.
  for (std::size_t i = 0; i < n; ++i)
    pts[i] = small ? TMfPoint{i16(q + 4 * i), i16(q + 4 * i + 2)} : TMfPoint{i32(q + 8 * i), i32(q + 8 * i + 4)};
  return pts;
}

// A DIB named by offsets and sizes of its header and bits.
bool EmfDib(const TEmfRecord& e, std::uint32_t offBmi, std::uint32_t cbBmi, std::uint32_t offBits,
            std::uint32_t cbBits, UINT usage, TMfDib& dib) {
  // Both ranges must lie inside the record. A zero-sized header is refused here, while a zero bits
  // size is left for MfReadDib to judge.
  const std::uint8_t* bmi = e.At(offBmi, cbBmi);
  const std::uint8_t* bits = e.At(offBits, cbBits);
  if (!bmi || !bits || cbBmi == 0) return false;
  return MfReadDib(bmi, cbBmi, bits, cbBits, usage, dib);
}

// A region's rectangles: a 32-byte header (size, type, count, bytes,
// bounds) and the count's rectangles, all inside `bytes`; none, the play
// ending, when the bound has no room for them.
std::vector<TMetafilePlayer::TMfRect> EmfRegion(TByteReader& r, std::uint32_t bytes, TMetafilePlayer& pl) {
  // The region must cover at least its 32-byte header and fit in what the record has left, or the
  // record is skipped.
  if (bytes > r.Left() || bytes < 32) TByteReader::Fail();
  // A sub-reader over exactly `bytes`, so rectangle reads cannot run into the fields after the
  // region. The outer reader moves past the whole region at once.
  TByteReader g(r.Take(bytes), bytes);
  // Size and type are not used.
  g.U32();
  g.U32();
  const std::uint32_t count = g.U32();
  // Skips the byte-count field (4 bytes) and the bounds (16 bytes).
  g.Skip(20);
  // Each rectangle is four int32 values, 16 bytes. For example, 3 rectangles need 48 bytes after
  // the header.
  if (std::uint64_t(count) * 16 > g.Left()) TByteReader::Fail();
  if (!pl.TakeRegionRects(count)) return {};
  std::vector<TMetafilePlayer::TMfRect> rects(count);
  for (auto& rc : rects) {
    rc.Left = g.I32();
    rc.Top = g.I32();
    rc.Right = g.I32();
    rc.Bottom = g.I32();
  }
  return rects;
}

// UTF-16LE to UTF-8; one advance position per character (pairs joined).
std::string EmfWideText(const std::uint8_t* s, std::size_t units, const std::vector<double>& dxIn,
                        std::vector<double>& dxOut) {
  std::string out;
  for (std::size_t i = 0; i < units; ++i) {
    char32_t c = char32_t(s[2 * i] | (s[2 * i + 1] << 8));
    // Characters beyond the advance array get an advance of 0.
    double adv = i < dxIn.size() ? dxIn[i] : 0;
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units) {
      const char32_t lo = char32_t(s[2 * i + 2] | (s[2 * i + 3] << 8));
      if (lo >= 0xDC00 && lo < 0xE000) {
        // Worked example: units D83D then DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The
        // two units' advances are summed into one.
        c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
        ++i;
        if (i < dxIn.size()) adv += dxIn[i];
      }
    }
    // An unpaired high unit, or a low unit standing alone, becomes U+FFFD.
    if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;
    // A NUL unit ends the text, so dxOut keeps one entry per character before it.
    if (c == 0) break;
    AppendUtf8(out, c);
    dxOut.push_back(adv);
  }
  return out;
}

// The fields after bounds, graphics mode and scales form the text block: reference point,
// character count, string offset, options, clip rectangle and advance-array offset.
void EmfText(TEmfRecord& e, bool wide, TMetafilePlayer& pl) {
  e.R.Skip(16);  // bounds
  e.R.U32();     // graphics mode
  e.R.U32();     // x scale
  e.R.U32();     // y scale
  const TMfPoint ref = e.Pt();
  const std::uint32_t chars = e.R.U32(), offString = e.R.U32(), options = e.R.U32();
  TMfPoint rect[2];
  e.Rect(rect[0], rect[1]);
  const std::uint32_t offDx = e.R.U32();
  // Taken in 64 bits. Wide text takes 2 bytes per character, 8-bit text one.
  const std::uint64_t bytes = std::uint64_t(chars) * (wide ? 2 : 1);
  const std::uint8_t* s = e.At(offString, bytes);
  // A string outside the record drops the text. So does a refused budget, which charges each
  // character as one point.
  if (!s || !pl.TakePoints(chars)) return;
  std::vector<double> dx;
  // Advances are read only when their offset is non-zero and the whole array of chars int32 values
  // fits in the record; otherwise dx stays empty.
  if (const std::uint8_t* d = offDx ? e.At(offDx, std::uint64_t(chars) * 4) : nullptr) {
    TByteReader dr(d, std::size_t(chars) * 4);
    dx.resize(chars);
    for (double& v : dx) v = dr.I32();
  }
  std::vector<double> adv;
  std::string text;
  if (wide) {
    text = EmfWideText(s, chars, dx, adv);
  } else {
    const std::string_view raw(reinterpret_cast<const char*>(s), chars);
    text = DecodeText8(raw);
    // 8-bit advances follow the bytes; they fit only when each byte is a
    // character.
    if (text.size() == chars) adv = dx;
  }
  // EmfWideText pads with zeros when dx is empty. Clearing here passes no advances at all instead
  // of all-zero ones.
  if (dx.empty()) adv.clear();
  pl.Text(ref, text, adv, options, rect);
}

// The fixed part of the font's LOGFONT: five int32 values, eight bytes, then a 64-byte face of 32
// UTF-16 units. A record too short for it throws from Take.
TMfObject EmfFont(TEmfRecord& e) {
  TMfObject o;
  o.Kind = TMfObjectKind::Font;
  LOGFONT& lf = o.Font.Log;
  lf.lfHeight = e.R.I32();
  lf.lfWidth = e.R.I32();
  lf.lfEscapement = e.R.I32();
  lf.lfOrientation = e.R.I32();
  lf.lfWeight = e.R.I32();
  lf.lfItalic = e.R.U8();
  lf.lfUnderline = e.R.U8();
  lf.lfStrikeOut = e.R.U8();
  lf.lfCharSet = e.R.U8();
  lf.lfOutPrecision = e.R.U8();
  lf.lfClipPrecision = e.R.U8();
  lf.lfQuality = e.R.U8();
  lf.lfPitchAndFamily = e.R.U8();
  const std::uint8_t* face = e.R.Take(64);
  std::size_t n = 0;
  while (n < 32 && (face[2 * n] | face[2 * n + 1])) ++n;
  std::vector<double> none, unused;
  // The face runs up to its first NUL unit or 32 units. The UTF-8 result is cut to LF_FACEBYTES -
  // 1 bytes before being copied in.
  std::string name = EmfWideText(face, n, none, unused);
  name.resize(std::min<std::size_t>(name.size(), LF_FACEBYTES - 1));
  std::copy(name.begin(), name.end(), lf.lfFaceName);
  return o;
}

// Reads one record's parameters in file order through e.R and calls the matching player method.
// Running out of bytes throws to PlayEmfRecords, which skips the record.
void EmfRecord(std::uint32_t type, TEmfRecord& e, TMetafilePlayer& pl) {
  TMfPoint a, b;
  switch (type) {
    case kEmrSetWindowExtEx: a = e.Pt(); pl.SetWindowExt(a.X, a.Y); break;
    case kEmrSetWindowOrgEx: a = e.Pt(); pl.SetWindowOrg(a.X, a.Y); break;
    case kEmrSetViewportExtEx: a = e.Pt(); pl.SetViewportExt(a.X, a.Y); break;
    case kEmrSetViewportOrgEx: a = e.Pt(); pl.SetViewportOrg(a.X, a.Y); break;
    case kEmrScaleViewportExtEx:
    case kEmrScaleWindowExtEx: {
      // Read as numerator and denominator for x, then for y.
      const double xNum = e.L(), xDen = e.L(), yNum = e.L(), yDen = e.L();
      if (type == kEmrScaleWindowExtEx)
        pl.ScaleWindowExt(xNum, xDen, yNum, yDen);
      else
        pl.ScaleViewportExt(xNum, xDen, yNum, yDen);
      break;
    }
    case kEmrSetMapMode: pl.SetMapMode(int(e.R.U32())); break;
    case kEmrSetBkMode: pl.SetBkMode(int(e.R.U32())); break;
    case kEmrSetPolyFillMode: pl.SetPolyFillMode(int(e.R.U32())); break;
    case kEmrSetRop2: pl.SetRop2(int(e.R.U32())); break;
    case kEmrSetStretchBltMode: pl.SetStretchMode(int(e.R.U32())); break;
    case kEmrSetTextAlign: pl.SetTextAlign(e.R.U32()); break;
    case kEmrSetTextColor: pl.SetTextColor(e.Color()); break;
    case kEmrSetBkColor: pl.SetBkColor(e.Color()); break;
    case kEmrSetArcDirection: pl.SetArcDirection(int(e.R.U32())); break;
    case kEmrSetPixelV: {
      a = e.Pt();
      pl.SetPixel(a, e.Color());
      break;
    }
    case kEmrOffsetClipRgn: a = e.Pt(); pl.OffsetClip(a.X, a.Y); break;
    case kEmrMoveToEx: pl.MoveTo(e.Pt()); break;
    case kEmrLineTo: pl.LineTo(e.Pt()); break;
    case kEmrExcludeClipRect: e.Rect(a, b); pl.ExcludeClipRect(a, b); break;
    case kEmrIntersectClipRect: e.Rect(a, b); pl.IntersectClipRect(a, b); break;
    case kEmrSaveDc: pl.SaveDC(); break;
    case kEmrRestoreDc: pl.RestoreDC(e.R.I32()); break;
    case kEmrSetWorldTransform: pl.SetWorldTransform(EmfXform(e.R)); break;
    case kEmrModifyWorldTransform: {
      const TMfMatrix m = EmfXform(e.R);
      pl.ModifyWorldTransform(m, int(e.R.U32()));
      break;
    }
    case kEmrSelectObject: {
      const std::uint32_t index = e.R.U32();
      // A stock index has the high bit set. Other indexes from 0x10000 up are ignored, matching
      // the bound used when objects are created.
      if (index & kEmfStockObject)
        pl.SelectStockObject(int(index & ~kEmfStockObject));
      else if (index < 0x10000)
        pl.SelectObject(int(index));
      break;
    }
    case kEmrDeleteObject: {
      const std::uint32_t index = e.R.U32();
      // Index 0 is the metafile itself; stock objects are never deleted.
      if (index > 0 && index < 0x10000) pl.DeleteObject(int(index));
      break;
    }
    case kEmrCreatePen: {
      // Index 0 and indexes from 0x10000 up are never stored. The fields are still read, so the
      // record is consumed the same way either way.
      const std::uint32_t index = e.R.U32();
      TMfObject o;
      o.Kind = TMfObjectKind::Pen;
      o.Pen.Style = e.R.U32();
      o.Pen.Width = e.L();
      // The pen width is stored as a point; its y part is not used.
      e.L();
      o.Pen.Color = e.Color();
      if (index > 0 && index < 0x10000) pl.PutObject(int(index), o);
      break;
    }
    case kEmrExtCreatePen: {
      const std::uint32_t index = e.R.U32();
      e.R.Skip(16);  // the optional DIB's offsets and sizes
      TMfObject o;
      o.Kind = TMfObjectKind::Pen;
      o.Pen.Style = e.R.U32();
      // Width is read unsigned here, unlike CreatePen's signed width.
      o.Pen.Width = e.R.U32();
      const std::uint32_t brushStyle = e.R.U32();
      o.Pen.Color = e.Color();
      // A pen whose brush style is BS_NULL is treated as a null pen.
      if (brushStyle == BS_NULL) o.Pen.Style = PS_NULL;
      // Geometric pens scale with the mapping; cosmetic ones stay one pixel.
      if ((o.Pen.Style & PS_TYPE_MASK) != PS_GEOMETRIC) o.Pen.Width = 0;
      if (index > 0 && index < 0x10000) pl.PutObject(int(index), o);
      break;
    }
    case kEmrCreateBrushIndirect: {
      const std::uint32_t index = e.R.U32();
      TMfObject o;
      o.Kind = TMfObjectKind::Brush;
      o.Brush.Style = e.R.U32();
      o.Brush.Color = e.Color();
      // Only the hatch field's low byte is kept.
      o.Brush.Hatch = int(e.R.U32() & 0xFF);
      // Any brush style other than solid, null or hatched is drawn as a solid brush in its colour.
      if (o.Brush.Style != BS_SOLID && o.Brush.Style != BS_NULL && o.Brush.Style != BS_HATCHED)
        o.Brush.Style = BS_SOLID;
      if (index > 0 && index < 0x10000) pl.PutObject(int(index), o);
      break;
    }
    case kEmrCreateDibPatternBrushPt:
    case kEmrCreateMonoBrush: {
      const std::uint32_t index = e.R.U32(), usage = e.R.U32();
      const std::uint32_t offBmi = e.R.U32(), cbBmi = e.R.U32(), offBits = e.R.U32(), cbBits = e.R.U32();
      TMfObject o;
      o.Kind = TMfObjectKind::Brush;
      TMfDib dib;
      // Only DIB_RGB_COLORS patterns with a readable DIB become pattern brushes. Otherwise the
      // object keeps TMfObject's default brush fields, but the index is still filled.
      if (usage == DIB_RGB_COLORS && EmfDib(e, offBmi, cbBmi, offBits, cbBits, DIB_RGB_COLORS, dib)) {
        o.Brush.Style = BS_DIBPATTERN;
        o.Brush.PatternInfo = std::make_shared<BITMAPINFO>(dib.Info);
        // DibImageSize decides how many bytes are copied from the bits. The shared pointers let
        // copies of the object share the header and pixels.
        const std::size_t bytes = std::size_t(DibImageSize(dib.Info.bmiHeader));
        o.Brush.PatternBits = std::make_shared<std::vector<std::uint8_t>>(dib.Bits, dib.Bits + bytes);
      }
      if (index > 0 && index < 0x10000) pl.PutObject(int(index), o);
      break;
    }
    case kEmrExtCreateFontIndirectW: {
      const std::uint32_t index = e.R.U32();
      TMfObject o = EmfFont(e);
      if (index > 0 && index < 0x10000) pl.PutObject(int(index), o);
      break;
    }
    case kEmrCreatePalette: {
      const std::uint32_t index = e.R.U32();
      TMfObject o;
      // Palettes are never used for drawing, but the object occupies its index so a later select
      // or delete of it finds something.
      o.Kind = TMfObjectKind::Other;
      if (index > 0 && index < 0x10000) pl.PutObject(int(index), o);
      break;
    }
    case kEmrEllipse: e.Rect(a, b); pl.Ellipse(a, b); break;
    case kEmrRectangle: e.Rect(a, b); pl.Rectangle(a, b); break;
    case kEmrRoundRect: {
      e.Rect(a, b);
      const TMfPoint corner = e.Pt();
      pl.RoundRect(a, b, corner.X, corner.Y);
      break;
    }
    case kEmrArc:
    case kEmrChord:
    case kEmrPie:
    case kEmrArcTo: {
      e.Rect(a, b);
      const TMfPoint start = e.Pt(), end = e.Pt();
      using K = TMetafilePlayer::ArcKind;
      // Picks the player's arc kind from the record type; every type other than the first three
      // maps to ArcTo.
      const K kind = type == kEmrArc ? K::Arc : type == kEmrChord ? K::Chord : type == kEmrPie ? K::Pie : K::ArcTo;
      pl.ArcShape(kind, a, b, start, end);
      break;
    }
    case kEmrPolyBezier:
    case kEmrPolygon:
    case kEmrPolyline:
    case kEmrPolyBezierTo:
    case kEmrPolylineTo:
    case kEmrPolyBezier16:
    case kEmrPolygon16:
    case kEmrPolyline16:
    case kEmrPolyBezierTo16:
    case kEmrPolylineTo16: {
      // The 16-bit types 85 to 89 sit 83 above their 32-bit forms 2 to 6. So kind maps, for
      // example, 86 (Polygon16) to 3 (Polygon).
      const bool small = type >= kEmrPolyBezier16;
      const std::uint32_t kind = small ? type - (kEmrPolyBezier16 - kEmrPolyBezier) : type;
      e.R.Skip(16);  // bounds
      const std::uint32_t n = e.R.U32();
      const std::span<const TMfPoint> pts = EmfPoints(e, n, small, pl);
      // Fewer points than n means the point budget refused the record, so nothing is drawn.
      if (pts.size() != n) break;
      switch (kind) {
        case kEmrPolyBezier: pl.PolyBezier(pts); break;
        // A single polygon, passed as a one-element count list holding n.
        case kEmrPolygon: pl.Polygon(pts, std::span(&n, 1)); break;
        case kEmrPolyline: pl.Polyline(pts, std::span(&n, 1)); break;
        case kEmrPolyBezierTo: pl.PolyBezierTo(pts); break;
        default: pl.PolylineTo(pts); break;
      }
      break;
    }
    case kEmrPolyPolyline:
    case kEmrPolyPolygon:
    case kEmrPolyPolyline16:
    case kEmrPolyPolygon16: {
      const bool small = type >= kEmrPolyPolyline16;
      e.R.Skip(16);
      const std::uint32_t polys = e.R.U32(), total = e.R.U32();
      // The per-polygon count array must fit before it is read. Each count is charged as one
      // point.
      if (std::uint64_t(polys) * 4 > e.R.Left()) TByteReader::Fail();
      if (!pl.TakePoints(polys)) break;
      std::vector<std::uint32_t> counts(polys);
      std::uint64_t sum = 0;
      for (std::uint32_t& c : counts) sum += (c = e.R.U32());
      // Counts must add up to the stated total, or the record is dropped. Counts 3 and 4 need a
      // total of 7. The sum is 64-bit so wrapped counts cannot match.
      if (sum != total) TByteReader::Fail();
      const std::span<const TMfPoint> pts = EmfPoints(e, total, small, pl);
      if (pts.size() != total) break;
      if (type == kEmrPolyPolygon || type == kEmrPolyPolygon16)
        pl.Polygon(pts, counts);
      else
        pl.Polyline(pts, counts);
      break;
    }
    case kEmrBeginPath: pl.BeginPath(); break;
    case kEmrEndPath: pl.EndPath(); break;
    case kEmrCloseFigure: pl.CloseFigure(); break;
    case kEmrFillPath: pl.FillPath(); break;
    case kEmrStrokeAndFillPath: pl.StrokeAndFillPath(); break;
    case kEmrStrokePath: pl.StrokePath(); break;
    case kEmrAbortPath: pl.AbortPath(); break;
    case kEmrSelectClipPath: pl.SelectClipPath(int(e.R.U32())); break;
    case kEmrExtSelectClipRgn: {
      const std::uint32_t cb = e.R.U32(), mode = e.R.U32();
      // No region with the copy mode goes back to the clip playing began with.
      if (cb != 0)
        pl.SelectClipRegion(EmfRegion(e.R, cb, pl), int(mode));
      else if (mode == RGN_COPY)
        pl.ResetClip();
      break;
    }
    case kEmrFillRgn:
    case kEmrPaintRgn: {
      e.R.Skip(16);  // bounds
      const std::uint32_t cb = e.R.U32();
      // PaintRgn has no brush field. -1 marks that, and no 32-bit index read as unsigned can equal
      // it.
      const std::int64_t brush = type == kEmrFillRgn ? std::int64_t(e.R.U32()) : -1;
      pl.FillRegion(EmfRegion(e.R, cb, pl), brush);
      break;
    }
    case kEmrFrameRgn: {
      e.R.Skip(16);  // bounds
      const std::uint32_t cb = e.R.U32(), brush = e.R.U32();
      // Width and height of the frame drawn around the region.
      const double w = e.L(), h = e.L();
      pl.FrameRegion(EmfRegion(e.R, cb, pl), brush, w, h);
      break;
    }
    case kEmrInvertRgn: {
      e.R.Skip(16);  // bounds
      const std::uint32_t cb = e.R.U32();
      pl.InvertRegion(EmfRegion(e.R, cb, pl));
      break;
    }
    case kEmrGradientFill: {
      e.R.Skip(16);  // bounds
      const std::uint32_t vertices = e.R.U32(), shapes = e.R.U32(), mode = e.R.U32();
      // Each vertex is 16 bytes: an int32 point, then four 16-bit colour channels.
      if (std::uint64_t(vertices) * 16 > e.R.Left()) TByteReader::Fail();
      const std::uint64_t each = mode == GRADIENT_FILL_TRIANGLE ? 3 : 2;
      // A triangle takes 3 indexes and any other mode 2, each 4 bytes. These are checked against
      // the bytes left after the vertices. For example, 4 vertices and 2 triangles need 64 + 24
      // bytes.
      if (std::uint64_t(shapes) * each * 4 > e.R.Left() - std::uint64_t(vertices) * 16) TByteReader::Fail();
      // The budget charges the vertices plus every index.
      if (!pl.TakePoints(vertices + std::uint64_t(shapes) * each)) break;
      std::vector<TMetafilePlayer::TMfVertex> v(vertices);
      for (TMetafilePlayer::TMfVertex& x : v) {
        x.P = e.Pt();
        x.Red = e.R.U16();
        x.Green = e.R.U16();
        x.Blue = e.R.U16();
        x.Alpha = e.R.U16();
      }
      std::vector<std::uint32_t> indexes(std::size_t(shapes * each));
      for (std::uint32_t& i : indexes) i = e.R.U32();
      pl.GradientFill(v, indexes, mode);
      break;
    }
    case kEmrAlphaBlend:
    case kEmrTransparentBlt: {
      // StretchBlt's layout, the raster operation's place holding the
      // blend function or the transparent colour.
      e.R.Skip(16);
      // Destination x, y, width and height in logical units.
      const double x = e.L(), y = e.L(), w = e.L(), h = e.L();
      const std::uint32_t how = e.R.U32();
      const int sx = e.R.I32(), sy = e.R.I32();
      EmfXform(e.R);
      e.R.U32();  // source background colour
      const UINT usage = e.R.U32();
      const std::uint32_t offBmi = e.R.U32(), cbBmi = e.R.U32(), offBits = e.R.U32(), cbBits = e.R.U32();
      const int sw = e.R.I32(), sh = e.R.I32();
      TMfDib dib;
      // RectMayDraw runs first, so a record that cannot show skips decoding its DIB.
      if (!pl.RectMayDraw({x, y}, {x + w, y + h}) || !EmfDib(e, offBmi, cbBmi, offBits, cbBits, usage, dib)) break;
      if (type == kEmrAlphaBlend) {
        BLENDFUNCTION blend;
        // The 32-bit field holds the blend function with BlendOp in its lowest byte.
        blend.BlendOp = Byte(how);
        blend.BlendFlags = Byte(how >> 8);
        blend.SourceConstantAlpha = Byte(how >> 16);
        blend.AlphaFormat = Byte(how >> 24);
        pl.AlphaBlend({x, y}, {x + w, y + h}, sx, sy, sw, sh, dib, blend);
      } else {
        pl.TransparentBlt({x, y}, {x + w, y + h}, sx, sy, sw, sh, dib, how);
      }
      break;
    }
    case kEmrMaskBlt: {
      e.R.Skip(16);
      const double x = e.L(), y = e.L(), w = e.L(), h = e.L();
      const DWORD rop4 = e.R.U32();
      const int sx = e.R.I32(), sy = e.R.I32();
      EmfXform(e.R);
      e.R.U32();  // source background colour
      const UINT usage = e.R.U32();
      const std::uint32_t offBmi = e.R.U32(), cbBmi = e.R.U32(), offBits = e.R.U32(), cbBits = e.R.U32();
      const int mx = e.R.I32(), my = e.R.I32();
      const UINT maskUsage = e.R.U32();
      const std::uint32_t offMask = e.R.U32(), cbMask = e.R.U32(), offMaskBits = e.R.U32(), cbMaskBits = e.R.U32();
      TMfDib source, mask;
      // A zero header size means the record carries no source bitmap.
      const bool withSource = cbBmi != 0;
      // Drawing reads the source at the destination's size, so w and h double as the source
      // extent.
      if (!pl.RectMayDraw({x, y}, {x + w, y + h})) break;
      if (withSource && !EmfDib(e, offBmi, cbBmi, offBits, cbBits, usage, source)) break;
      // Without a mask the foreground operation covers the whole rectangle.
      if (cbMask == 0 && withSource)
        pl.Dib({x, y}, {x + w, y + h}, sx, sy, int(w), int(h), source, rop4 & 0xFFFFFF);
      else if (cbMask == 0)
        pl.PatBlt({x, y}, {x + w, y + h}, rop4 & 0xFFFFFF);
      else if (EmfDib(e, offMask, cbMask, offMaskBits, cbMaskBits, maskUsage, mask))
        pl.MaskBlt({x, y}, {x + w, y + h}, sx, sy, withSource ? &source : nullptr, mask, mx, my, rop4);
      break;
    }
    case kEmrBitBlt:
    case kEmrStretchBlt: {
      e.R.Skip(16);
      const double x = e.L(), y = e.L(), w = e.L(), h = e.L();
      const DWORD rop = e.R.U32();
      const int sx = e.R.I32(), sy = e.R.I32();
      EmfXform(e.R);
      e.R.U32();  // source background colour
      const UINT usage = e.R.U32();
      const std::uint32_t offBmi = e.R.U32(), cbBmi = e.R.U32(), offBits = e.R.U32(), cbBits = e.R.U32();
      // BitBlt copies the source at the destination's size; only StretchBlt stores its own source
      // size.
      int sw = int(w), sh = int(h);
      if (type == kEmrStretchBlt) {
        sw = e.R.I32();
        sh = e.R.I32();
      }
      TMfDib dib;
      if (!pl.RectMayDraw({x, y}, {x + w, y + h})) break;
      // With no bitmap, the raster operation uses only pattern and destination, so PatBlt handles
      // it.
      if (cbBmi == 0)
        pl.PatBlt({x, y}, {x + w, y + h}, rop);
      else if (EmfDib(e, offBmi, cbBmi, offBits, cbBits, usage, dib))
        pl.Dib({x, y}, {x + w, y + h}, sx, sy, sw, sh, dib, rop);
      break;
    }
    case kEmrStretchDiBits: {
      e.R.Skip(16);
      const double x = e.L(), y = e.L();
      // The field order differs from StretchBlt: the source rectangle comes before the DIB fields,
      // and the destination size comes at the very end.
      const int sx = e.R.I32(), sy = e.R.I32(), sw = e.R.I32(), sh = e.R.I32();
      const std::uint32_t offBmi = e.R.U32(), cbBmi = e.R.U32(), offBits = e.R.U32(), cbBits = e.R.U32();
      const UINT usage = e.R.U32();
      const DWORD rop = e.R.U32();
      const double w = e.L(), h = e.L();
      TMfDib dib;
      if (pl.RectMayDraw({x, y}, {x + w, y + h}) && EmfDib(e, offBmi, cbBmi, offBits, cbBits, usage, dib))
        pl.Dib({x, y}, {x + w, y + h}, sx, sy, sw, sh, dib, rop);
      break;
    }
    case kEmrSetDiBitsToDevice: {
      e.R.Skip(16);
      const double x = e.L(), y = e.L();
      const int sx = e.R.I32(), sy = e.R.I32(), sw = e.R.I32(), sh = e.R.I32();
      const std::uint32_t offBmi = e.R.U32(), cbBmi = e.R.U32(), offBits = e.R.U32(), cbBits = e.R.U32();
      const UINT usage = e.R.U32();
      TMfDib dib;
      // There is no destination size, so the source size serves for both rectangles and the
      // operation is always SRCCOPY.
      if (pl.RectMayDraw({x, y}, {x + sw, y + sh}) && EmfDib(e, offBmi, cbBmi, offBits, cbBits, usage, dib))
        pl.Dib({x, y}, {x + sw, y + sh}, sx, sy, sw, sh, dib, SRCCOPY);
      break;
    }
    case kEmrExtTextOutA: EmfText(e, false, pl); break;
    case kEmrExtTextOutW: EmfText(e, true, pl); break;
    default: break;  // comments, palettes, colour management: skipped
  }
}

}  // namespace

// Walks the records from the first one, header record included, through one shared point buffer.
// It stops at the end record, at a malformed size or when the player refuses more records.
void PlayEmfRecords(const std::uint8_t* data, std::size_t size, TMetafilePlayer& player) {
  TByteReader r(data, size);
  std::vector<TMfPoint> points;
  while (r.Left() >= kEmfRecordHeader) {
    const std::size_t at = r.Pos();
    const std::uint32_t type = r.U32(), bytes = r.U32();
    // A size below 8 would leave Seek inside the current record or loop forever. A size past the
    // data would read beyond it. TakeRecord refuses once the player's record limit is spent.
    if (bytes < kEmfRecordHeader || bytes > r.Left() + kEmfRecordHeader || type == kEmrEof || !player.TakeRecord())
      break;
    TEmfRecord e{data + at, bytes, TByteReader(data + at + kEmfRecordHeader, bytes - kEmfRecordHeader), points};
    try {
      // The header record is not replayed; it only describes the picture.
      if (type != kEmrHeader) EmfRecord(type, e, player);
    } catch (const EInvalidGraphic&) {
      // A record too short for its parameters draws nothing.
    }
    // Moves by the record's stated size, not where the reader stopped. This skips unread fields
    // and padding, and still advances after a record that threw partway through.
    r.Seek(at + bytes);
  }
}
