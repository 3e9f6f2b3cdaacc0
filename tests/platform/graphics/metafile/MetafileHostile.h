// Small metafiles that ask for a lot of drawing: many records each filling
// a large target, or one record whose box or glyphs cover it many times.
// The tests load them under a pixel budget; the hostile-input benchmark
// times them.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/platform/graphics/metafile/MetafileBuilder.h"

namespace mfhostile {

using Bytes = std::vector<std::uint8_t>;

// EMF records and stock objects used below.
constexpr std::uint32_t kEmrSelectObject = 37, kEmrCreateBrush = 39, kEmrRectangle = 43, kEmrStretchDiBits = 81,
                        kEmrExtCreateFontW = 82, kEmrExtTextOutW = 84, kEmrPolyline16 = 87, kEmrCreatePen = 38;
constexpr std::int32_t kNullPen = std::int32_t(0x80000008u);

// A red solid brush selected and the null pen.
inline void EmfRedBrush(TEmfBuilder& e) {
  e.Add(kEmrCreateBrush, {1, 0, 0x0000FF, 0}).Add(kEmrSelectObject, {1}).Add(kEmrSelectObject, {kNullPen});
}

// An EMF of side x side pixels and `count` rectangles each covering it.
inline Bytes EmfRectangles(int side, int count) {
  TEmfBuilder e(side, side);
  EmfRedBrush(e);
  for (int i = 0; i < count; ++i) e.Add(kEmrRectangle, {0, 0, side, side});
  return e.Bytes();
}

// An EMF of side x side pixels and `count` StretchDIBits records, each a
// one-pixel blue DIB stretched over the whole target.
inline Bytes EmfStretchedDibs(int side, int count) {
  TEmfBuilder e(side, side);
  for (int i = 0; i < count; ++i) {
    Bytes body;
    for (std::int32_t v : {0, 0, side, side}) TEmfBuilder::Put32(body, std::uint32_t(v));  // bounds
    // Destination, source corner and size, then where the DIB lies in the record.
    for (std::int32_t v : {0, 0, 0, 0, 1, 1, 80, 40, 120, 4, 0, 0x00CC0020, side, side})
      TEmfBuilder::Put32(body, std::uint32_t(v));
    for (std::int32_t v : {40, 1, 1}) TEmfBuilder::Put32(body, std::uint32_t(v));
    TEmfBuilder::Put16(body, 1);
    TEmfBuilder::Put16(body, 24);
    for (int k = 0; k < 6; ++k) TEmfBuilder::Put32(body, 0);
    TEmfBuilder::Put32(body, 0x0000FF);  // the pixel's blue, green and red, and padding
    e.Raw(kEmrStretchDiBits, body);
  }
  return e.Bytes();
}

// A placeable WMF of side x side pixels and `count` rectangles covering it.
inline Bytes WmfRectangles(int side, int count) {
  TWmfBuilder w(side, side, 4);
  // A red brush in slot 0 and a null pen in slot 1, both selected.
  w.Add(0x02FC, {0, 0xFF, 0, 0}).Add(0x012D, {0}).Add(0x02FA, {5, 0, 0, 0, 0}).Add(0x012D, {1});
  for (int i = 0; i < count; ++i) w.Add(0x041B, {std::int16_t(side), std::int16_t(side), 0, 0});
  return w.Bytes();
}

// An EMF of side x side pixels writing `count` records of `chars`
// characters each from (x, 0): placed near the right edge, every glyph is
// rasterised though few show. The records' fonts are `height` pixels tall
// and taller, in `sizes` sizes taken in turn (many sizes: few glyphs come
// from a cache).
inline Bytes EmfLongText(int side, int count, int chars, int height, int sizes, int x) {
  TEmfBuilder e(side, side);
  for (int i = 0; i < count; ++i) {
    Bytes font;
    TEmfBuilder::Put32(font, 1);
    for (std::int32_t v : {-(height + i % sizes), 0, 0, 0, 400}) TEmfBuilder::Put32(font, std::uint32_t(v));
    for (int k = 0; k < 8; ++k) font.push_back(0);
    for (char c : std::string("DejaVu Sans")) TEmfBuilder::Put16(font, std::uint16_t(c));
    font.resize(4 + 20 + 8 + 64, 0);
    e.Raw(kEmrExtCreateFontW, font).Add(kEmrSelectObject, {1});
    Bytes body;
    for (std::int32_t v : {0, 0, 0, 0, 1, 0, 0}) TEmfBuilder::Put32(body, std::uint32_t(v));  // bounds, mode, scales
    // The reference point, then the string after the header.
    for (std::int32_t v : {x, 0, chars, 76, 0, 0, 0, 0, 0, 0}) TEmfBuilder::Put32(body, std::uint32_t(v));
    for (int k = 0; k < chars; ++k) TEmfBuilder::Put16(body, std::uint16_t(0x41 + k % 26));
    e.Raw(kEmrExtTextOutW, body);
  }
  return e.Bytes();
}

// An EMF of side x side pixels with polylines of `points` points in all,
// `each` a record, running from the top edge to the bottom and back, drawn
// with a pen `pen` pixels wide: every segment crosses every row.
inline Bytes EmfZigzag(int side, int points, int pen, int each = 0) {
  if (each <= 0) each = points;
  TEmfBuilder e(side, side);
  e.Add(kEmrCreatePen, {1, 0, pen, 0, 0}).Add(kEmrSelectObject, {1});
  for (int first = 0; first < points; first += each) {
    const int n = std::min(each, points - first);
    Bytes body;
    for (std::int32_t v : {0, 0, side, side, n}) TEmfBuilder::Put32(body, std::uint32_t(v));
    for (int i = first; i < first + n; ++i) {
      TEmfBuilder::Put16(body, std::uint16_t(std::int16_t(i % side)));
      TEmfBuilder::Put16(body, std::uint16_t(std::int16_t(i % 2 ? side : 0)));
    }
    e.Raw(kEmrPolyline16, body);
  }
  return e.Bytes();
}

// Records that each cost the GDI little, by the thousand or the million: a
// play runs every one of them, and a render in bands runs them once a band.
enum class TCheapRecords {
  EmptyExclusions,     // ExcludeClipRect of an empty rectangle
  ClipsAndPixels,      // IntersectClipRect of the whole picture, then a pixel
  OffsetsBackAndForth, // OffsetClipRgn by +1, then by -1, on a clip of the picture
  SavesOnManyRects,    // SaveDC, on a clip of `clipRects` rectangles
};

// The ExtSelectClipRgn body of `rects` 2 x 2 squares on a grid 4 pixels
// apart, `perRow` a row, banded as a region keeps them.
inline Bytes EmfSquaresRegion(int rects, int perRow, int mode) {
  Bytes r;
  const std::int32_t rows = (rects + perRow - 1) / perRow;
  for (std::int32_t v : {32 + 16 * rects, mode, 32, 1, rects, 16 * rects, 0, 0, 4 * perRow, 4 * rows})
    TEmfBuilder::Put32(r, std::uint32_t(v));
  for (int i = 0; i < rects; ++i) {
    const std::int32_t x = (i % perRow) * 4, y = (i / perRow) * 4;
    for (std::int32_t v : {x, y, x + 2, y + 2}) TEmfBuilder::Put32(r, std::uint32_t(v));
  }
  return r;
}

// An EMF of w x h pixels and `count` cheap records of the kind (a pair
// counts as two), then, with `lastPixel`, a red pixel in the bottom row.
inline Bytes EmfCheapRecords(int w, int h, int count, TCheapRecords kind, int clipRects = 0, bool lastPixel = false) {
  constexpr std::uint32_t kOffsetClip = 26, kExclude = 29, kIntersect = 30, kSaveDc = 33, kSetPixel = 15,
                          kSelectClipRegion = 75;
  TEmfBuilder e(w, h);
  if (kind == TCheapRecords::SavesOnManyRects)
    e.Raw(kSelectClipRegion, EmfSquaresRegion(clipRects, std::max(w / 4, 1), 5));  // RGN_COPY
  // A clip for the offsets to move.
  if (kind == TCheapRecords::OffsetsBackAndForth) e.Add(kIntersect, {0, 0, w, h});
  for (int i = 0; i < count; ++i) switch (kind) {
      case TCheapRecords::EmptyExclusions: e.Add(kExclude, {5, 5, 5, 5}); break;
      case TCheapRecords::ClipsAndPixels:
        if (i % 2)
          e.Add(kSetPixel, {i % w, (i / w) % h, 0x0000FF});
        else
          e.Add(kIntersect, {0, 0, w, h});
        break;
      case TCheapRecords::OffsetsBackAndForth: e.Add(kOffsetClip, {i % 2 ? -1 : 1, i % 2 ? -1 : 1}); break;
      case TCheapRecords::SavesOnManyRects: e.Add(kSaveDc, {}); break;
    }
  if (lastPixel) {
    // Back to the clip playing began with, which holds the pixel.
    if (kind == TCheapRecords::SavesOnManyRects) e.Add(kSelectClipRegion, {0, 5});
    e.Add(kSetPixel, {w - 1, h - 1, 0x0000FF});
  }
  return e.Bytes();
}

// Point lists above the picture, far from every band: each record costs
// reading and mapping its points, and a curve's would cost its flattening.
enum class TPointRecord { Polyline, Polygon, PolyBezier };

// The i-th of `points` points above a side-wide picture: zigzags from one
// side to the other and down by a row at each turn, so every curve between
// them is long enough to flatten into its most points.
inline std::pair<std::int32_t, std::int32_t> PointAbove(int side, int i) {
  return {i % 2 ? std::min(3 * side, 32000) : 0, -1000 - (i / 2) % 30000};
}

// An EMF of side x side pixels and `count` records of the kind, `points`
// points each, above it: the 16-bit forms, or with `wide` the 32-bit ones.
inline Bytes EmfPointsAbove(int side, int count, int points, TPointRecord kind, bool wide = false) {
  constexpr std::uint32_t k16[] = {87, 86, 85}, k32[] = {4, 3, 2};
  const std::uint32_t type = (wide ? k32 : k16)[int(kind)];
  TEmfBuilder e(side, side);
  EmfRedBrush(e);
  e.Add(kEmrSelectObject, {std::int32_t(0x80000007u)});  // the black pen
  for (int r = 0; r < count; ++r) {
    Bytes body;
    for (std::int32_t v : {0, -32000, std::min(3 * side, 32000), -1000, points}) TEmfBuilder::Put32(body, std::uint32_t(v));
    for (int i = 0; i < points; ++i) {
      const auto [x, y] = PointAbove(side, i);
      if (wide) {
        TEmfBuilder::Put32(body, std::uint32_t(x));
        TEmfBuilder::Put32(body, std::uint32_t(y));
      } else {
        TEmfBuilder::Put16(body, std::uint16_t(std::int16_t(x)));
        TEmfBuilder::Put16(body, std::uint16_t(std::int16_t(y)));
      }
    }
    e.Raw(type, body);
  }
  return e.Bytes();
}

// The i-th of `points` points beside a side x side picture: the first half
// down its left, the rest along below it, and where they meet a point off
// its corner, the end of a curve: the box of them all covers the picture,
// yet no segment and no curve between them reaches it.
inline std::pair<std::int32_t, std::int32_t> PointBeside(int side, int points, int i) {
  const int corner = points / 6 * 3;
  const int far = std::min(10000, 30000 - side);
  if (i == corner) return {-50, side + 50};
  if (i < corner) return {-50 - (i % 3 == 1 ? far : 0), i % side};
  return {i % side, side + 50 + (i % 3 == 1 ? far : 0)};
}

// An EMF of side x side pixels and `count` polylines or curves of `points`
// points each, beside it (PointBeside), in the default one-pixel pen.
inline Bytes EmfPointsBeside(int side, int count, int points, TPointRecord kind) {
  TEmfBuilder e(side, side);
  for (int r = 0; r < count; ++r) {
    Bytes body;
    for (std::int32_t v : {0, 0, 0, 0, points}) TEmfBuilder::Put32(body, std::uint32_t(v));
    for (int i = 0; i < points; ++i) {
      const auto [x, y] = PointBeside(side, points, i);
      TEmfBuilder::Put16(body, std::uint16_t(std::int16_t(x)));
      TEmfBuilder::Put16(body, std::uint16_t(std::int16_t(y)));
    }
    e.Raw(kind == TPointRecord::PolyBezier ? 85 : kEmrPolyline16, body);
  }
  return e.Bytes();
}

// The WMF twins: polylines or polygons of `points` points above a placeable
// picture of side x side pixels, or polylines beside it.
inline Bytes WmfPointsAbove(int side, int count, int points, TPointRecord kind, bool beside = false) {
  TWmfBuilder w(side, side, 4);
  w.Add(0x02FC, {0, 0xFF, 0, 0}).Add(0x012D, {0});
  for (int r = 0; r < count; ++r) {
    Bytes body;
    TEmfBuilder::Put16(body, std::uint16_t(points));
    for (int i = 0; i < points; ++i) {
      const auto [x, y] = beside ? PointBeside(side, points, i) : PointAbove(side, i);
      TEmfBuilder::Put16(body, std::uint16_t(std::int16_t(x)));
      TEmfBuilder::Put16(body, std::uint16_t(std::int16_t(y)));
    }
    w.Raw(kind == TPointRecord::Polygon ? 0x0324 : 0x0325, body);
  }
  return w.Bytes();
}

// An ordinary drawing, as a plan or a map exports it: `count` short lines
// in a one-pixel black pen (or filled squares) of `length` pixels, spread
// over a side x side picture on a grid, turning in four directions. The
// EMF writes each line as a two-point Polyline16 and each square as a
// four-point Polygon16; the WMF writes a line as a two-point Polyline, or
// with `pairs` as MoveTo and LineTo.
inline std::pair<std::int32_t, std::int32_t> GridCell(int side, int count, int i) {
  int across = 1;
  while (std::int64_t(across) * across < count) ++across;
  const int step = std::max(side / across, 1);
  return {(i % across) * step + step / 4, (i / across) * step + step / 4};
}

inline Bytes EmfShortLines(int side, int count, int length, bool squares = false) {
  TEmfBuilder e(side, side);
  // Squares are filled without an outline.
  e.Add(kEmrCreateBrush, {1, 0, 0x00C08040, 0}).Add(kEmrSelectObject, {1});
  if (squares) e.Add(kEmrSelectObject, {kNullPen});
  for (int i = 0; i < count; ++i) {
    const auto [x, y] = GridCell(side, count, i);
    Bytes body;
    for (std::int32_t v : {x, y, x + length, y + length, squares ? 4 : 2}) TEmfBuilder::Put32(body, std::uint32_t(v));
    auto put = [&](int px, int py) {
      TEmfBuilder::Put16(body, std::uint16_t(std::int16_t(px)));
      TEmfBuilder::Put16(body, std::uint16_t(std::int16_t(py)));
    };
    if (squares) {
      put(x, y);
      put(x + length, y);
      put(x + length, y + length);
      put(x, y + length);
      e.Raw(86, body);
    } else {
      const int turn = i % 4;
      put(x, y);
      put(x + (turn == 1 ? 0 : length), y + (turn == 0 ? 0 : turn == 3 ? -length : length));
      e.Raw(kEmrPolyline16, body);
    }
  }
  return e.Bytes();
}

inline Bytes WmfShortLines(int side, int count, int length, bool pairs = false) {
  TWmfBuilder w(side, side, 4);
  for (int i = 0; i < count; ++i) {
    const auto [x, y] = GridCell(side, count, i);
    const int turn = i % 4;
    const int ex = x + (turn == 1 ? 0 : length), ey = y + (turn == 0 ? 0 : turn == 3 ? -length : length);
    auto v = [](int c) { return std::int16_t(c); };
    if (pairs)
      w.Add(0x0214, {v(y), v(x)}).Add(0x0213, {v(ey), v(ex)});
    else
      w.Add(0x0325, {2, v(x), v(y), v(ex), v(ey)});
  }
  return w.Bytes();
}

}  // namespace mfhostile
