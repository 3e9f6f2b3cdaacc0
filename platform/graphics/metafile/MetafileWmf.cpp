// WMF records onto the player. Parameters are 16-bit words stored in the
// reverse of the call's argument order (y before x, bottom before top).
#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/graphics/metafile/MetafileFormat.h"
#include "platform/graphics/metafile/MetafilePlayer.h"
#include "platform/rtl/text/CodePage.h"

namespace {

// Record function numbers as the WMF records carry them; WmfRecord switches on them, and any
// number it has no case for is skipped.
enum : std::uint16_t {
  kWmfSaveDc = 0x001E,
  kWmfRealizePalette = 0x0035,
  kWmfSetPalEntries = 0x0037,
  kWmfCreatePalette = 0x00F7,
  kWmfSetBkMode = 0x0102,
  kWmfSetMapMode = 0x0103,
  kWmfSetRop2 = 0x0104,
  kWmfSetPolyFillMode = 0x0106,
  kWmfSetStretchBltMode = 0x0107,
  kWmfSetTextCharExtra = 0x0108,
  kWmfRestoreDc = 0x0127,
  kWmfInvertRegion = 0x012A,
  kWmfPaintRegion = 0x012B,
  kWmfSelectObject = 0x012D,
  kWmfSetTextAlign = 0x012E,
  kWmfDibCreatePatternBrush = 0x0142,
  kWmfDeleteObject = 0x01F0,
  kWmfCreatePatternBrush = 0x01F9,
  kWmfSetBkColor = 0x0201,
  kWmfSetTextColor = 0x0209,
  kWmfSetViewportOrg = 0x020D,
  kWmfSetViewportExt = 0x020E,
  kWmfOffsetWindowOrg = 0x020F,
  kWmfOffsetViewportOrg = 0x0211,
  kWmfLineTo = 0x0213,
  kWmfMoveTo = 0x0214,
  kWmfOffsetClipRgn = 0x0220,
  kWmfFillRegion = 0x0228,
  kWmfCreatePenIndirect = 0x02FA,
  kWmfCreateFontIndirect = 0x02FB,
  kWmfCreateBrushIndirect = 0x02FC,
  kWmfPolygon = 0x0324,
  kWmfPolyline = 0x0325,
  kWmfScaleWindowExt = 0x0410,
  kWmfFrameRegion = 0x0429,
  kWmfScaleViewportExt = 0x0412,
  kWmfExcludeClipRect = 0x0415,
  kWmfIntersectClipRect = 0x0416,
  kWmfEllipse = 0x0418,
  kWmfRectangle = 0x041B,
  kWmfSetPixel = 0x041F,
  kWmfTextOut = 0x0521,
  kWmfPolyPolygon = 0x0538,
  kWmfRoundRect = 0x061C,
  kWmfPatBlt = 0x061D,
  kWmfCreateRegion = 0x06FF,
  kWmfArc = 0x0817,
  kWmfPie = 0x081A,
  kWmfChord = 0x0830,
  kWmfDibBitBlt = 0x0940,
  kWmfExtTextOut = 0x0A32,
  kWmfDibStretchBlt = 0x0B41,
  kWmfSetDibToDev = 0x0D33,
  kWmfStretchDib = 0x0F43,
};

// Reads words from a record's parameters.
struct TWmfParams {
  // R covers only this record's parameters, from past the record header to the record's end, so a
  // read beyond them throws EInvalidGraphic and the rest of the record is dropped.
  TByteReader R;
  // Where poly records read their points, kept from one record to the next.
  std::vector<TMfPoint>& Points;
  // One signed 16-bit word as a double, so negative coordinates keep their sign: the bytes FF FF
  // read as -1.
  double S() { return R.I16(); }
  // Single points are stored y first. YX reads y, then x, and returns them as (x, y): the words
  // 20, 10 give the point (10, 20).
  TMfPoint YX() {
    const double y = R.I16();
    return {R.I16() * 1.0, y};
  }
  // For the fields stored x first, such as the opaque rectangle of ExtTextOut.
  TMfPoint XY() {
    const double x = R.I16();
    return {x, R.I16() * 1.0};
  }
  // The top byte of the 32-bit colour is masked off, so only red, green and blue reach the player.
  COLORREF Color() { return R.U32() & 0xFFFFFF; }
};

// Four words bottom, right, top, left: the rectangle's corners.
void WmfRect(TWmfParams& p, TMfPoint& a, TMfPoint& b) {
  // The stored order puts the bottom-right corner first, so b is read before a. The corners are
  // not sorted, so a rectangle given upside down keeps its corners as given.
  b.Y = p.S();
  b.X = p.S();
  a.Y = p.S();
  a.X = p.S();
}

// None, the play ending, when the bound has no room for them.
std::span<const TMfPoint> WmfPoints(TWmfParams& p, std::size_t n, TMetafilePlayer& pl) {
  // Each point is two words, four bytes. The count is checked against what remains before anything
  // is taken, so a count larger than the record fails the record instead of growing the vector.
  if (n * 4 > p.R.Left()) TByteReader::Fail();
  // The points are paid for before they are read. An empty span tells the caller to draw nothing,
  // and TakePoints has then ended the play.
  if (!pl.TakePoints(n)) return {};
  // The vector shared through TWmfParams is resized in place, so a run of poly records reuses one
  // allocation. The span returned stays valid only until the next call refills it.
  std::vector<TMfPoint>& pts = p.Points;
  pts.resize(n);
  const std::uint8_t* q = p.R.Take(n * 4);
  // A little-endian word reinterpreted as int16, so a high byte of 0x80 or more gives a negative
  // value.
  auto i16 = [](const std::uint8_t* b) { return double(std::int16_t(std::uint16_t(b[0] | (b[1] << 8)))); };
  // In these arrays each point is x then y, unlike the single points of other records.
  for (std::size_t i = 0; i < n; ++i) pts[i] = TMfPoint{i16(q + 4 * i), i16(q + 4 * i + 2)};
  return pts;
}

// The DIB at the reader's position, up to the record's end.
bool WmfDib(TWmfParams& p, UINT usage, TMfDib& dib) {
  // The DIB runs from the reader's position to the record's end. The reader itself is not
  // advanced.
  const std::uint8_t* at = p.R.Data() + p.R.Pos();
  const std::size_t left = p.R.Left();
  // The fields below are read at their fixed offsets in a 40-byte BITMAPINFOHEADER: the size at 0,
  // the bit count at 14, the compression at 16 (its low two bytes only) and the colours used at
  // 32.
  if (left < 40) return false;
  const std::uint32_t hs = std::uint32_t(at[0]) | (std::uint32_t(at[1]) << 8) | (std::uint32_t(at[2]) << 16) |
                           (std::uint32_t(at[3]) << 24);
  const std::uint16_t bpp = std::uint16_t(at[14] | (at[15] << 8));
  const std::uint32_t compression = std::uint32_t(at[16]) | (std::uint32_t(at[17]) << 8);
  const std::uint32_t used = std::uint32_t(at[32]) | (std::uint32_t(at[33]) << 8) | (std::uint32_t(at[34]) << 16) |
                             (std::uint32_t(at[35]) << 24);
  // The header must be at least the 40 bytes read here and must fit in what remains of the record.
  if (hs < 40 || hs > left) return false;
  std::uint64_t colours = 0;
  // At 8 bits or fewer the table has biClrUsed entries, or 2^bpp when that is 0, so 4 bpp with 0
  // used gives 16. BI_BITFIELDS with a 40-byte header adds three masks. Other depths have no table
  // here.
  if (bpp <= 8)
    colours = used ? used : (std::uint64_t(1) << bpp);
  else if (compression == BI_BITFIELDS && hs == 40)
    colours = 3;
  // With DIB_PAL_COLORS the table holds 16-bit palette indexes, two bytes each, instead of
  // four-byte RGBQUADs.
  const std::uint64_t entry = usage == DIB_PAL_COLORS && bpp <= 8 ? 2 : 4;
  const std::uint64_t infoSize = hs + colours * entry;
  // The rows start right after the table. MfReadDib then checks that the bytes left cover the
  // header's rows.
  if (colours > 256 || infoSize > left) return false;
  return MfReadDib(at, std::size_t(infoSize), at + infoSize, left - std::size_t(infoSize), usage, dib);
}

// 8-bit text: UTF-8 when valid, else code page 936.
std::string WmfText(TWmfParams& p, std::size_t count) {
  // Take fails the record when fewer than count bytes remain.
  const std::uint8_t* s = p.R.Take(count);
  return DecodeText8(std::string_view(reinterpret_cast<const char*>(s), count));
}

// The record holds five signed words, eight single bytes and then up to 32 bytes of face name,
// which ends at a zero byte or at the record's end.
TMfObject WmfFont(TWmfParams& p) {
  TMfObject o;
  o.Kind = TMfObjectKind::Font;
  LOGFONT& lf = o.Font.Log;
  lf.lfHeight = p.R.I16();
  lf.lfWidth = p.R.I16();
  lf.lfEscapement = p.R.I16();
  lf.lfOrientation = p.R.I16();
  lf.lfWeight = p.R.I16();
  lf.lfItalic = p.R.U8();
  lf.lfUnderline = p.R.U8();
  lf.lfStrikeOut = p.R.U8();
  lf.lfCharSet = p.R.U8();
  lf.lfOutPrecision = p.R.U8();
  lf.lfClipPrecision = p.R.U8();
  lf.lfQuality = p.R.U8();
  lf.lfPitchAndFamily = p.R.U8();
  std::string face;
  for (int i = 0; i < 32 && p.R.Left() > 0; ++i) {
    const char c = char(p.R.U8());
    if (!c) break;
    face.push_back(c);
  }
  // After decoding to UTF-8, the name is cut to LF_FACEBYTES - 1 bytes so it fits lfFaceName with
  // a byte to spare.
  face = DecodeText8(face);
  face.resize(std::min<std::size_t>(face.size(), LF_FACEBYTES - 1));
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  return o;
}

// A region object: a header with the bounds, then scans of a top, a
// bottom and pairs of left and right edges. A region without scans is its
// bounds. Its rectangles are counted and paid for before they are read;
// none are kept, the play ending, when the bound has no room for them.
TMfObject WmfRegion(TWmfParams& p, TMetafilePlayer& pl) {
  TMfObject o;
  o.Kind = TMfObjectKind::Region;
  // These 10 bytes are skipped unread.
  p.R.Skip(10);  // chain, type, object count, size
  const std::uint16_t scans = p.R.U16();
  p.R.U16();  // the longest scan
  const double left = p.S(), top = p.S(), right = p.S(), bottom = p.S();
  // A region without scans still yields one rectangle, its bounds, so the count starts at 1 then
  // and at 0 otherwise.
  std::uint64_t count = scans == 0;
  // A copy of the reader walks the scans to count rectangles without moving p.R, so the bound is
  // charged before any is stored. A scan is its edge count, its top and bottom, two bytes per edge
  // and the count again: a scan of 4 edges adds 2 rectangles.
  TByteReader walk = p.R;
  for (std::uint16_t i = 0; i < scans; ++i) {
    const std::uint16_t edges = walk.U16();
    walk.Skip(4 + 2 * std::uint64_t(edges) + 2);
    count += edges / 2;
  }
  // When refused, the object keeps Kind Region but holds no rectangles.
  if (!pl.TakeRegionRects(count)) return o;
  o.Region.reserve(count);
  if (scans == 0) o.Region.push_back({left, top, right, bottom});
  for (std::uint16_t i = 0; i < scans; ++i) {
    const std::uint16_t edges = p.R.U16();
    const double t = p.S(), b = p.S();
    // The edges and the trailing count word must fit in what remains before any edge of this scan
    // is read.
    if (std::size_t(edges) * 2 + 2 > p.R.Left()) TByteReader::Fail();
    // Edges pair up as left and right. An odd last edge is read and dropped below.
    for (std::uint16_t k = 0; k + 1 < edges; k += 2) {
      const double l = p.S(), r = p.S();
      o.Region.push_back({l, t, r, b});
    }
    if (edges % 2) p.S();
    p.R.U16();  // the count again
  }
  return o;
}

// Reads one record's parameters in their stored order and calls the player. Any read past the
// parameters throws out to PlayWmfRecords.
void WmfRecord(std::uint16_t function, TWmfParams& p, TMetafilePlayer& pl) {
  TMfPoint a, b;
  switch (function) {
    case kWmfSaveDc: pl.SaveDC(); break;
    // Signed, since a negative level counts back from the current one.
    case kWmfRestoreDc: pl.RestoreDC(p.R.I16()); break;
    case kWmfSetBkMode: pl.SetBkMode(p.R.U16()); break;
    case kWmfSetMapMode: {
      // The picture always fills the playing rectangle: only the two
      // scalable modes are taken.
      const int mode = p.R.U16();
      // Any other mode is dropped, and the current map mode stays.
      if (mode == MM_ISOTROPIC || mode == MM_ANISOTROPIC) pl.SetMapMode(mode);
      break;
    }
    case kWmfSetRop2: pl.SetRop2(p.R.U16()); break;
    case kWmfSetPolyFillMode: pl.SetPolyFillMode(p.R.U16()); break;
    case kWmfSetStretchBltMode: pl.SetStretchMode(p.R.U16()); break;
    case kWmfSetTextCharExtra: pl.SetTextCharExtra(p.R.I16()); break;
    case kWmfSetTextAlign: pl.SetTextAlign(p.R.U16()); break;
    case kWmfSetBkColor: pl.SetBkColor(p.Color()); break;
    case kWmfSetTextColor: pl.SetTextColor(p.Color()); break;
    case kWmfSetWindowOrg: a = p.YX(); pl.SetWindowOrg(a.X, a.Y); break;
    case kWmfSetWindowExt: a = p.YX(); pl.SetWindowExt(a.X, a.Y); break;
    case kWmfSetViewportOrg: a = p.YX(); pl.SetViewportOrg(a.X, a.Y); break;
    case kWmfSetViewportExt: a = p.YX(); pl.SetViewportExt(a.X, a.Y); break;
    case kWmfOffsetWindowOrg: a = p.YX(); pl.OffsetWindowOrg(a.X, a.Y); break;
    case kWmfOffsetViewportOrg: a = p.YX(); pl.OffsetViewportOrg(a.X, a.Y); break;
    case kWmfScaleWindowExt:
    case kWmfScaleViewportExt: {
      // Stored in reverse of the call: the y denominator first, the x numerator last.
      const double yDen = p.S(), yNum = p.S(), xDen = p.S(), xNum = p.S();
      if (function == kWmfScaleWindowExt)
        pl.ScaleWindowExt(xNum, xDen, yNum, yDen);
      else
        pl.ScaleViewportExt(xNum, xDen, yNum, yDen);
      break;
    }
    case kWmfLineTo: pl.LineTo(p.YX()); break;
    case kWmfMoveTo: pl.MoveTo(p.YX()); break;
    case kWmfOffsetClipRgn: a = p.YX(); pl.OffsetClip(a.X, a.Y); break;
    case kWmfExcludeClipRect: WmfRect(p, a, b); pl.ExcludeClipRect(a, b); break;
    case kWmfIntersectClipRect: WmfRect(p, a, b); pl.IntersectClipRect(a, b); break;
    case kWmfEllipse: WmfRect(p, a, b); pl.Ellipse(a, b); break;
    case kWmfRectangle: WmfRect(p, a, b); pl.Rectangle(a, b); break;
    case kWmfRoundRect: {
      // The corner height and width are stored before the rectangle.
      const double h = p.S(), w = p.S();
      WmfRect(p, a, b);
      pl.RoundRect(a, b, w, h);
      break;
    }
    case kWmfArc:
    case kWmfPie:
    case kWmfChord: {
      // The end point is stored before the start point.
      const TMfPoint end = p.YX(), start = p.YX();
      WmfRect(p, a, b);
      pl.ArcShape(function == kWmfArc   ? TMetafilePlayer::ArcKind::Arc
                  : function == kWmfPie ? TMetafilePlayer::ArcKind::Pie
                                        : TMetafilePlayer::ArcKind::Chord,
                  a, b, start, end);
      break;
    }
    case kWmfSetPixel: {
      // The colour is stored first here, then the point.
      const COLORREF c = p.Color();
      pl.SetPixel(p.YX(), c);
      break;
    }
    case kWmfPolygon:
    case kWmfPolyline: {
      // Held as a uint32_t so that span(&n, 1) is the single figure count that Polygon and
      // Polyline take.
      const std::uint32_t n = p.R.U16();
      const std::span<const TMfPoint> pts = WmfPoints(p, n, pl);
      if (pts.size() != n) break;
      if (function == kWmfPolygon)
        pl.Polygon(pts, std::span(&n, 1));
      else
        pl.Polyline(pts, std::span(&n, 1));
      break;
    }
    case kWmfPolyPolygon: {
      const std::uint16_t polys = p.R.U16();
      std::vector<std::uint32_t> counts(polys);
      std::size_t total = 0;
      // Every polygon count must fit before any is read. The counts are then paid for as points.
      if (std::size_t(polys) * 2 > p.R.Left()) TByteReader::Fail();
      if (!pl.TakePoints(polys)) break;
      // total is at most 65535 counts of 65535, which fits in size_t. WmfPoints checks it against
      // the bytes left.
      for (std::uint32_t& c : counts) total += (c = p.R.U16());
      const std::span<const TMfPoint> pts = WmfPoints(p, total, pl);
      if (pts.size() == total) pl.Polygon(pts, counts);
      break;
    }
    case kWmfPatBlt: {
      // The raster operation is a 32-bit value. The second corner is the point plus the stored
      // width and height.
      const DWORD rop = p.R.U32();
      const double h = p.S(), w = p.S();
      a = p.YX();
      pl.PatBlt(a, {a.X + w, a.Y + h}, rop);
      break;
    }
    case kWmfTextOut: {
      // The byte count is paid for as points before the string is read.
      const std::uint16_t n = p.R.U16();
      if (!pl.TakePoints(n)) break;
      std::string text = WmfText(p, n);
      // An odd string is padded to a whole word, so the point that follows starts at an even
      // offset.
      if (n % 2) p.R.U8();
      pl.Text(p.YX(), text, {}, 0, nullptr);
      break;
    }
    case kWmfExtTextOut: {
      // Stored as the point, the count, the options, the rectangle if either flag asks for one,
      // the string padded to a word, and then optional advances, one signed word per byte.
      const TMfPoint at = p.YX();
      const std::uint16_t n = p.R.U16(), options = p.R.U16();
      if (!pl.TakePoints(n)) break;
      TMfPoint rect[2];
      const bool hasRect = (options & (ETO_OPAQUE | ETO_CLIPPED)) != 0;
      if (hasRect) {
        rect[0] = p.XY();
        rect[1] = p.XY();
      }
      const std::uint8_t* raw = p.R.Take(n);
      if (n % 2 && p.R.Left() > 0) p.R.U8();
      const std::string_view bytes(reinterpret_cast<const char*>(raw), n);
      std::string text = DecodeText8(bytes);
      // Advances are per byte; a two-byte character takes the sum of its pair.
      std::vector<double> dx;
      // Advances are taken only when enough bytes remain for all n of them.
      if (p.R.Left() >= std::size_t(n) * 2) {
        std::vector<double> perByte(n);
        for (double& d : perByte) d = p.R.I16();
        const bool utf8 = IsValidUtf8(bytes);
        // Bytes are grouped into characters as the text decoding does: UTF-8 sequences when the
        // bytes are valid, else a byte of 0x81 or above with its follower. The bytes B0 A1 41 with
        // advances 8, 8, 6 give dx {16, 6}.
        for (std::size_t i = 0; i < n;) {
          std::size_t len = 1;
          if (utf8) {
            char32_t cp;
            len = std::max<std::size_t>(1, DecodeUtf8Char(bytes, i, cp));
          } else if (std::uint8_t(bytes[i]) >= 0x81 && i + 1 < n) {
            len = 2;
          }
          double sum = 0;
          for (std::size_t k = i; k < i + len && k < n; ++k) sum += perByte[k];
          dx.push_back(sum);
          i += len;
        }
        // A character the decoder split differently leaves the advances out.
        std::size_t chars = 0;
        // Counts the decoded characters by skipping UTF-8 continuation bytes, those of the form
        // 10xxxxxx.
        for (std::size_t i = 0; i < text.size(); ++i) chars += (std::uint8_t(text[i]) & 0xC0) != 0x80;
        if (chars != dx.size()) dx.clear();
      }
      pl.Text(at, text, dx, options, hasRect ? rect : nullptr);
      break;
    }
    case kWmfSelectObject: pl.SelectObject(p.R.U16()); break;
    case kWmfDeleteObject: pl.DeleteObject(p.R.U16()); break;
    case kWmfCreatePenIndirect: {
      TMfObject o;
      o.Kind = TMfObjectKind::Pen;
      o.Pen.Style = p.R.U16();
      // The width comes from the first word of a point; the second word is read and unused.
      o.Pen.Width = p.S();
      p.S();
      o.Pen.Color = p.Color();
      pl.AddObject(o);
      break;
    }
    case kWmfCreateBrushIndirect: {
      TMfObject o;
      o.Kind = TMfObjectKind::Brush;
      o.Brush.Style = p.R.U16();
      o.Brush.Color = p.Color();
      o.Brush.Hatch = p.R.U16();
      // Any other style becomes solid in the record's colour.
      if (o.Brush.Style != BS_SOLID && o.Brush.Style != BS_NULL && o.Brush.Style != BS_HATCHED)
        o.Brush.Style = BS_SOLID;
      pl.AddObject(o);
      break;
    }
    case kWmfDibCreatePatternBrush: {
      TMfObject o;
      o.Kind = TMfObjectKind::Brush;
      p.R.U16();  // style
      const UINT usage = p.R.U16();
      TMfDib dib;
      // Only DIB_RGB_COLORS patterns are kept. Otherwise the brush keeps the TMfBrush defaults, a
      // solid white.
      if (usage == DIB_RGB_COLORS && WmfDib(p, usage, dib)) {
        o.Brush.Style = BS_DIBPATTERN;
        o.Brush.PatternInfo = std::make_shared<BITMAPINFO>(dib.Info);
        // The rows are copied so the brush outlives the record's bytes. MfReadDib has checked that
        // DibImageSize bytes are there.
        const std::size_t bytes = std::size_t(DibImageSize(dib.Info.bmiHeader));
        o.Brush.PatternBits = std::make_shared<std::vector<std::uint8_t>>(dib.Bits, dib.Bits + bytes);
      }
      pl.AddObject(o);
      break;
    }
    case kWmfCreateFontIndirect: pl.AddObject(WmfFont(p)); break;
    // Objects the player does not draw with still take their slot, so the
    // indexes of later objects stay right.
    case kWmfCreateRegion: {
      TMfObject o;
      // The failure is caught here, not in PlayWmfRecords, so that AddObject still runs and the
      // indexes of later objects hold.
      try {
        o = WmfRegion(p, pl);
      } catch (const EInvalidGraphic&) {
        // A region cut short still takes its slot, drawing nothing.
        o = TMfObject{};
        o.Kind = TMfObjectKind::Other;
      }
      pl.AddObject(std::move(o));
      break;
    }
    case kWmfFillRegion:
    case kWmfFrameRegion: {
      // The brush index widens to the int64 that FillRegion and FrameRegion take.
      const int region = p.R.U16(), brush = p.R.U16();
      std::vector<TMetafilePlayer::TMfRect> rects;
      if (!pl.RegionObject(region, rects)) break;
      if (function == kWmfFillRegion) {
        pl.FillRegion(rects, brush);
      } else {
        // The frame's height and width follow the indexes. PageSize turns them into
        // reference-device pixels, the units region rectangles use.
        const double h = p.S(), w = p.S();
        const TMfPoint size = pl.PageSize(w, h);
        pl.FrameRegion(rects, brush, size.X, size.Y);
      }
      break;
    }
    case kWmfPaintRegion:
    case kWmfInvertRegion: {
      std::vector<TMetafilePlayer::TMfRect> rects;
      if (!pl.RegionObject(p.R.U16(), rects)) break;
      if (function == kWmfPaintRegion)
        pl.FillRegion(rects, -1);
      else
        pl.InvertRegion(rects);
      break;
    }
    case kWmfCreatePalette:
    case kWmfCreatePatternBrush: {
      TMfObject o;
      // The pattern brush draws nothing (BS_NULL), while the palette is an Other object; either
      // way the slot is taken.
      o.Kind = function == kWmfCreatePatternBrush ? TMfObjectKind::Brush : TMfObjectKind::Other;
      if (o.Kind == TMfObjectKind::Brush) o.Brush.Style = BS_NULL;
      pl.AddObject(o);
      break;
    }
    case kWmfStretchDib: {
      // Stored as the operation, the usage, the source rectangle bottom first, the destination
      // size, the point and then the DIB.
      const DWORD rop = p.R.U32();
      const UINT usage = p.R.U16();
      const int sh = p.R.I16(), sw = p.R.I16(), sy = p.R.I16(), sx = p.R.I16();
      const double dh = p.S(), dw = p.S();
      a = p.YX();
      TMfDib dib;
      // RectMayDraw runs before WmfDib, so under a bound a picture that cannot reach the clip is
      // never parsed.
      if (pl.RectMayDraw(a, {a.X + dw, a.Y + dh}) && WmfDib(p, usage, dib))
        pl.Dib(a, {a.X + dw, a.Y + dh}, sx, sy, sw, sh, dib, rop);
      break;
    }
    case kWmfDibStretchBlt:
    case kWmfDibBitBlt: {
      const bool stretch = function == kWmfDibStretchBlt;
      // The record without a bitmap is three words shorter and is a PatBlt.
      const std::size_t params = stretch ? 20 : 16;
      // Without a bitmap the parameters end after the fixed words plus one reserved word (22 bytes
      // when stretched, 18 when not). Anything more is taken as the DIB.
      const bool withDib = p.R.Left() > params + 2;
      const DWORD rop = p.R.U32();
      int sh = 0, sw = 0;
      if (stretch) {
        sh = p.R.I16();
        sw = p.R.I16();
      }
      const int sy = p.R.I16(), sx = p.R.I16();
      // That reserved word appears only in the form without a bitmap.
      if (!withDib) p.R.U16();
      const double dh = p.S(), dw = p.S();
      a = p.YX();
      // BitBlt copies one to one, so the source size equals the destination's.
      if (!stretch) {
        sw = int(dw);
        sh = int(dh);
      }
      TMfDib dib;
      if (!withDib)
        pl.PatBlt(a, {a.X + dw, a.Y + dh}, rop);
      else if (pl.RectMayDraw(a, {a.X + dw, a.Y + dh}) && WmfDib(p, DIB_RGB_COLORS, dib))
        pl.Dib(a, {a.X + dw, a.Y + dh}, sx, sy, sw, sh, dib, rop);
      break;
    }
    case kWmfSetDibToDev: {
      // The scan count and start scan are skipped, and the whole DIB is drawn.
      const UINT usage = p.R.U16();
      p.R.U16();  // scan count
      p.R.U16();  // start scan
      const int sy = p.R.I16(), sx = p.R.I16();
      const int h = p.R.I16(), w = p.R.I16();
      a = p.YX();
      TMfDib dib;
      if (pl.RectMayDraw(a, {a.X + w, a.Y + h}) && WmfDib(p, usage, dib))
        pl.Dib(a, {a.X + w, a.Y + h}, sx, sy, w, h, dib, SRCCOPY);
      break;
    }
    default: break;  // escapes, palettes, clipping to region objects: skipped
  }
}

}  // namespace

// Plays records until the end record, a size that is too small or runs past the data, or a spent
// limit. Each record moves on by its own declared size.
void PlayWmfRecords(const std::uint8_t* data, std::size_t size, TMetafilePlayer& player) {
  TByteReader r(data, size);
  r.Skip(kWmfHeaderSize);
  std::vector<TMfPoint> points;
  while (r.Left() >= kWmfRecordHeaderBytes) {
    const std::size_t at = r.Pos();
    // The record size counts 16-bit words, the header included.
    const std::uint32_t words = r.U32();
    const std::uint16_t function = r.U16();
    const std::uint64_t bytes = std::uint64_t(words) * 2;
    // A record of fewer than 3 words cannot hold its own header, so it ends the play like one that
    // runs past the data.
    if (words < 3 || bytes > r.Left() + kWmfRecordHeaderBytes || function == kWmfEof || !player.TakeRecord()) break;
    // Each record gets a reader over its parameters alone, while the points vector is shared
    // across all records.
    TWmfParams p{TByteReader(data + at + kWmfRecordHeaderBytes, std::size_t(bytes) - kWmfRecordHeaderBytes), points};
    try {
      WmfRecord(function, p, player);
    } catch (const EInvalidGraphic&) {
      // A record too short for its parameters draws nothing.
    }
    // Seeking by the declared size makes unread parameters or padding not shift the next record.
    r.Seek(at + bytes);
  }
}
