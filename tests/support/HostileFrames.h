// Small files of many frames, pages or entries, or of frames spread over a
// screen they do not fill: what a hostile user hands the multi-frame loads.
// Tests check that each is refused or loaded within the resource budget;
// the hostile-input benchmark measures them.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/support/HostileFiles.h"

namespace hostile {

struct GifRect {
  int x = 0, y = 0, w = 1, h = 1;
};

// A GIF whose first six bytes are `signature`, a screen of screenW x
// screenH and one frame per rectangle, each with a few bytes of LZW data.
inline Bytes GifFrames(const char* signature, int screenW, int screenH, const std::vector<GifRect>& frames) {
  Bytes b(signature, signature + 6);
  Put16(b, unsigned(screenW));
  Put16(b, unsigned(screenH));
  b.insert(b.end(), {0, 0, 0});
  for (const GifRect& r : frames) {
    b.push_back(',');
    Put16(b, unsigned(r.x));
    Put16(b, unsigned(r.y));
    Put16(b, unsigned(r.w));
    Put16(b, unsigned(r.h));
    b.push_back(0);
    b.insert(b.end(), {2, 3, 0x04, 0x00, 0x05, 0});
  }
  b.push_back(';');
  return b;
}

// A GIF89a of 1 x 1 whose `comments` comment extensions of one character
// come before `frames` frames of 1 x 1.
inline Bytes GifCommentsAndFrames(int comments, int frames) {
  Bytes b = GifFrames("GIF89a", 1, 1, std::vector<GifRect>(std::size_t(frames)));
  Bytes c;
  for (int i = 0; i < comments; ++i) c.insert(c.end(), {0x21, 0xFE, 1, 'x', 0});
  b.insert(b.begin() + 13, c.begin(), c.end());
  return b;
}

// The data of an icon entry: a 32-bit DIB of side x side, all one colour,
// opaque, its mask rows after the colour rows.
inline Bytes IcoDib32(int side) {
  Bytes b;
  Put32(b, 40);
  Put32(b, std::uint32_t(side));
  Put32(b, std::uint32_t(side) * 2);
  Put16(b, 1);
  Put16(b, 32);
  b.insert(b.end(), 24, 0);
  for (int i = 0; i < side * side; ++i) b.insert(b.end(), {0x40, 0x80, 0xC0, 0xFF});
  b.insert(b.end(), std::size_t(side) * std::size_t((side + 31) / 32 * 4), 0);
  return b;
}

// An 8-bit grey PNG of side x side (side at most 255), its rows in stored
// deflate blocks: a real picture, the kind every large icon entry holds.
inline Bytes IcoPng(int side) {
  Bytes raw;
  for (int y = 0; y < side; ++y) {
    raw.push_back(0);
    for (int x = 0; x < side; ++x) raw.push_back(std::uint8_t(x ^ y));
  }
  Bytes z{0x78, 0x01};
  for (std::size_t at = 0; at < raw.size();) {
    const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
    z.push_back(at + n == raw.size() ? 1 : 0);
    Put16(z, unsigned(n));
    Put16(z, unsigned(~n & 0xFFFF));
    z.insert(z.end(), raw.begin() + std::ptrdiff_t(at), raw.begin() + std::ptrdiff_t(at + n));
    at += n;
  }
  std::uint32_t a = 1, s = 0;
  for (std::uint8_t v : raw) {
    a = (a + v) % 65521;
    s = (s + a) % 65521;
  }
  PutBE32(z, s << 16 | a);
  Bytes b{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  PutBE32(ihdr, std::uint32_t(side));
  PutBE32(ihdr, std::uint32_t(side));
  ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});
  PngChunk(b, "IHDR", ihdr);
  PngChunk(b, "IDAT", z);
  PngChunk(b, "IEND", {});
  return b;
}

// An icon file of `count` directory entries of side x side (256 written as
// 0), all naming the one copy of `entry` after the directory.
inline Bytes IcoRepeated(const Bytes& entry, int side, int count) {
  Bytes b{0, 0, 1, 0};
  Put16(b, unsigned(count));
  const std::uint32_t data = 6 + 16 * std::uint32_t(count);
  for (int i = 0; i < count; ++i) {
    b.insert(b.end(), {std::uint8_t(side), std::uint8_t(side), 0, 0});
    Put16(b, 1);
    Put16(b, 32);
    Put32(b, std::uint32_t(entry.size()));
    Put32(b, data);
  }
  b.insert(b.end(), entry.begin(), entry.end());
  return b;
}

// A run-length PCX of w x h, all white: one bit in one plane, or (rgb)
// eight bits in three planes; runs of 63 bytes carried from row to row,
// about 1/32 of a byte a sample.
inline Bytes PcxWhite(int w, int h, bool rgb = false) {
  const int bits = rgb ? 8 : 1, planes = rgb ? 3 : 1;
  const int bpl = (w * bits + 15) / 16 * 2;
  Bytes b(128, 0);
  b[0] = 10;
  b[1] = 5;
  b[2] = 1;
  b[3] = std::uint8_t(bits);
  b[8] = std::uint8_t(w - 1), b[9] = std::uint8_t((w - 1) >> 8);
  b[10] = std::uint8_t(h - 1), b[11] = std::uint8_t((h - 1) >> 8);
  b[12] = b[14] = 72;
  b[19] = b[20] = b[21] = 255;  // palette entry 1: white
  b[65] = std::uint8_t(planes);
  b[66] = std::uint8_t(bpl), b[67] = std::uint8_t(bpl >> 8);
  for (std::int64_t left = std::int64_t(bpl) * planes * h; left > 0; left -= 63)
    b.insert(b.end(), {std::uint8_t(0xC0 | std::min<std::int64_t>(left, 63)), 0xFF});
  return b;
}

// A DCX of `count` pages (at most 1024), every offset naming the one copy
// of `page` after the table.
inline Bytes DcxRepeated(const Bytes& page, int count) {
  Bytes b;
  Put32(b, 987654321u);
  const std::uint32_t at = 4 + 4 * std::uint32_t(count < 1024 ? count + 1 : count);
  for (int i = 0; i < count; ++i) Put32(b, at);
  if (count < 1024) Put32(b, 0);
  b.insert(b.end(), page.begin(), page.end());
  return b;
}

// A little-endian TIFF of `pages` pages of w x h, grey at eight bits or
// white at one, every page naming the one PackBits strip after the
// directories (runs of 128 bytes, two bytes each): a few bytes a page that
// decode to w x h pixels each.
inline Bytes TiffPagesSharingOneStrip(int pages, std::uint32_t w, std::uint32_t h, int bits = 8) {
  Bytes b{'I', 'I', 42, 0};
  Put32(b, 8);
  constexpr std::uint32_t kEntries = 9, kDir = 2 + kEntries * 12 + 4;
  const std::uint32_t strip = 8 + kDir * std::uint32_t(pages);
  const std::uint32_t rowBytes = bits == 1 ? (w + 7) / 8 : w;
  Bytes row;
  for (std::uint32_t left = rowBytes; left > 0;) {
    const std::uint32_t n = std::min<std::uint32_t>(left, 128);
    row.insert(row.end(), {std::uint8_t(257 - n), std::uint8_t(bits == 1 ? 0xFF : 0x80)});
    left -= n;
  }
  const auto stripBytes = std::uint32_t(row.size()) * h;
  b.reserve(strip + stripBytes);
  for (int i = 0; i < pages; ++i) {
    const std::uint32_t at = 8 + kDir * std::uint32_t(i);
    // Tag, type (3 short, 4 long), value.
    const std::uint32_t tags[kEntries][3] = {{256, 4, w},     {257, 4, h},        {258, 3, std::uint32_t(bits)},
                                             {259, 3, 32773}, {262, 3, 1},        {273, 4, strip},
                                             {277, 3, 1},     {278, 4, h},        {279, 4, stripBytes}};
    Put16(b, kEntries);
    for (const auto& e : tags) {
      Put16(b, e[0]);
      Put16(b, e[1]);
      Put32(b, 1);
      Put32(b, e[2]);
    }
    Put32(b, i + 1 < pages ? at + kDir : 0);
  }
  for (std::uint32_t y = 0; y < h; ++y) b.insert(b.end(), row.begin(), row.end());
  return b;
}

}  // namespace hostile
