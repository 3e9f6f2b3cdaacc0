// TIFF files of JPEG data whose strips or tiles, on every page, all hold
// one JPEG stream: legitimate layouts whose decoding work grows with their
// pieces and pages rather than with their bytes, for the tests of the
// load-wide JPEG budget.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/graphics/jpeg/JpegCodec.h"

namespace jpegtiff {

using Bytes = std::vector<std::uint8_t>;

// A 16 x 16 picture of one colour as the framework's encoder writes it
// (4:2:0, so one MCU of four luma and two chroma blocks): sequential, or
// progressive in libjpeg's ten scans.
inline Bytes Jpeg16(bool progressive) {
  std::vector<std::uint8_t> rows(16 * 16 * 3);
  for (std::size_t i = 0; i < rows.size(); i += 3) rows[i] = 40, rows[i + 1] = 120, rows[i + 2] = 200;
  TJpegEncodeOptions o;
  o.Progressive = progressive;
  return EncodeJpegRows(rows.data(), 16 * 3, 16, 16, false, o);
}

// The stream split as TIFF writers keep it beside JPEGTables: the tables
// before its first scan as a tables-only stream, and the stream without
// them.
struct TSplit {
  Bytes tables, stream;
};
inline TSplit SplitTables(const Bytes& jpeg) {
  TSplit out;
  out.tables = {0xFF, 0xD8};
  out.stream = {0xFF, 0xD8};
  std::size_t at = 2;
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
    const std::size_t end = at + 2 + std::size_t(jpeg[at + 2] << 8 | jpeg[at + 3]);
    Bytes& to = jpeg[at + 1] == 0xDB || jpeg[at + 1] == 0xC4 ? out.tables : out.stream;
    to.insert(to.end(), jpeg.begin() + std::ptrdiff_t(at), jpeg.begin() + std::ptrdiff_t(std::min(end, jpeg.size())));
    at = end;
  }
  out.stream.insert(out.stream.end(), jpeg.begin() + std::ptrdiff_t(std::min(at, jpeg.size())), jpeg.end());
  out.tables.insert(out.tables.end(), {0xFF, 0xD9});
  return out;
}

enum class TPieces { Strips, Tiles, OldStyle };

// How the pieces are laid out beyond their sizes.
struct TLayout {
  Bytes tables;               // written as JPEGTables when not empty
  bool copies = false;        // each piece has its own copy of the stream
  std::uint32_t listed = 0;   // pieces listed (0: as many as the picture takes)
  bool rowsPerStrip = true;   // strips: RowsPerStrip written
  // Strips and tiles: 6 writes them as old-style JPEG without an
  // interchange-format stream, as some writers lay such files out.
  std::uint32_t compression = 7;
};

// A little-endian TIFF of `pages` pages of w x h, each in pieces of pw x ph
// (strips: pw is w) all pointing at jpeg, which the file holds once unless
// the layout asks for copies; or, old-style, each page that stream alone.
inline Bytes Tiff(const Bytes& jpeg, TPieces kind, std::uint32_t w, std::uint32_t h, std::uint32_t pw,
                  std::uint32_t ph, int pages = 1, const TLayout& layout = {}) {
  Bytes b{'I', 'I', 42, 0, 0, 0, 0, 0};
  auto put16 = [&](unsigned v) { b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); };
  auto put32 = [&](std::uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  auto patch32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
  };
  const std::uint32_t data = 8;
  b.insert(b.end(), jpeg.begin(), jpeg.end());
  const std::uint32_t pieces = layout.listed ? layout.listed
                               : kind == TPieces::Tiles ? ((w + pw - 1) / pw) * ((h + ph - 1) / ph)
                                                        : (h + ph - 1) / ph;
  // Piece i's stream: the first copy, or its own.
  std::vector<std::uint32_t> at(pieces, data);
  for (std::uint32_t i = 1; layout.copies && i < pieces; ++i) {
    at[i] = std::uint32_t(b.size());
    b.insert(b.end(), jpeg.begin(), jpeg.end());
  }
  std::uint32_t tables = 0;
  if (!layout.tables.empty()) {
    tables = std::uint32_t(b.size());
    b.insert(b.end(), layout.tables.begin(), layout.tables.end());
  }
  std::size_t link = 4;  // where the offset of the next directory goes
  for (int page = 0; page < pages; ++page) {
    if (b.size() % 2) b.push_back(0);
    const auto bits = std::uint32_t(b.size());
    put16(8), put16(8), put16(8);
    const auto offsets = std::uint32_t(b.size());
    for (std::uint32_t i = 0; i < pieces; ++i) put32(at[i]);
    const auto counts = std::uint32_t(b.size());
    for (std::uint32_t i = 0; i < pieces; ++i) put32(std::uint32_t(jpeg.size()));
    // Tag, type (3: short, 4: long), count, value or offset.
    std::vector<std::vector<std::uint32_t>> e = {{256, 4, 1, w}, {257, 4, 1, h}, {258, 3, 3, bits}, {262, 3, 1, 6},
                                                 {277, 3, 1, 3}};
    const bool one = pieces == 1;
    if (kind == TPieces::Strips) {
      e.insert(e.end(), {{259, 3, 1, layout.compression}, {273, 4, pieces, one ? data : offsets},
                         {279, 4, pieces, one ? std::uint32_t(jpeg.size()) : counts}});
      if (layout.rowsPerStrip) e.push_back({278, 4, 1, ph});
    } else if (kind == TPieces::Tiles) {
      e.insert(e.end(), {{259, 3, 1, layout.compression}, {322, 4, 1, pw}, {323, 4, 1, ph}, {324, 4, pieces, one ? data : offsets},
                         {325, 4, pieces, one ? std::uint32_t(jpeg.size()) : counts}});
    } else {
      e.insert(e.end(), {{259, 3, 1, 6}, {512, 3, 1, 1}, {513, 4, 1, data}, {514, 4, 1, std::uint32_t(jpeg.size())}});
    }
    if (kind != TPieces::OldStyle && tables)
      e.push_back({347, 7, std::uint32_t(layout.tables.size()), tables});
    std::sort(e.begin(), e.end());
    const auto ifd = std::uint32_t(b.size());
    patch32(link, ifd);
    put16(unsigned(e.size()));
    for (const auto& t : e) {
      put16(t[0]);
      put16(t[1]);
      put32(t[2]);
      if (t[1] == 3 && t[2] == 1) {
        put16(t[3]);
        put16(0);
      } else {
        put32(t[3]);
      }
    }
    link = b.size();
    put32(0);
  }
  return b;
}

}  // namespace jpegtiff
