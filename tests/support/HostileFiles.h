// Small files that claim large pictures: what a hostile user hands the
// readers. Tests check that each is refused or loaded within the resource
// budget; the hostile-input benchmark measures them; the fuzz seeds keep
// them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphics/jpeg/JpegCodec.h"

namespace hostile {

using Bytes = std::vector<std::uint8_t>;

inline void Put16(Bytes& b, unsigned v) {
  b.push_back(std::uint8_t(v));
  b.push_back(std::uint8_t(v >> 8));
}
inline void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
inline void PutBE32(Bytes& b, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(std::uint8_t(v >> s));
}

// A GIF screen of screenW x screenH and `frames` frames of w x h at (x, y),
// each with a few bytes of LZW data (code size 2).
inline Bytes Gif(int screenW, int screenH, int w, int h, int frames = 1, int x = 0, int y = 0) {
  Bytes b{'G', 'I', 'F', '8', '9', 'a'};
  Put16(b, unsigned(screenW));
  Put16(b, unsigned(screenH));
  b.insert(b.end(), {0, 0, 0});
  for (int i = 0; i < frames; ++i) {
    b.push_back(',');
    Put16(b, unsigned(x));
    Put16(b, unsigned(y));
    Put16(b, unsigned(w));
    Put16(b, unsigned(h));
    b.push_back(0);
    // Clear, then index 0 a few times, then the end code.
    b.insert(b.end(), {2, 3, 0x04, 0x00, 0x05, 0});
  }
  b.push_back(';');
  return b;
}

// A little-endian 8-bit grey TIFF of w x h, uncompressed, whose one strip
// holds `strip` bytes.
inline Bytes Tiff(std::uint32_t w, std::uint32_t h, std::uint32_t strip = 10) {
  Bytes b{'I', 'I', 42, 0};
  Put32(b, 8);
  const std::uint16_t tags[][2] = {{256, 4}, {257, 4}, {258, 3}, {259, 3}, {262, 3},
                                   {273, 4}, {277, 3}, {278, 4}, {279, 4}};
  const std::uint32_t entries = sizeof tags / sizeof tags[0];
  const std::uint32_t data = 8 + 2 + entries * 12 + 4;
  const std::uint32_t values[] = {w, h, 8, 1, 1, data, 1, h, strip};
  Put16(b, entries);
  for (std::uint32_t i = 0; i < entries; ++i) {
    Put16(b, tags[i][0]);
    Put16(b, tags[i][1]);
    Put32(b, 1);
    if (tags[i][1] == 3) {
      Put16(b, values[i]);
      Put16(b, 0);
    } else {
      Put32(b, values[i]);
    }
  }
  Put32(b, 0);
  b.insert(b.end(), strip, 0x80);
  return b;
}

inline std::uint32_t Crc32(const std::uint8_t* p, std::size_t n) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return c ^ 0xFFFFFFFFu;
}

inline void PngChunk(Bytes& b, const char* type, const Bytes& body) {
  PutBE32(b, std::uint32_t(body.size()));
  const std::size_t from = b.size();
  b.insert(b.end(), type, type + 4);
  b.insert(b.end(), body.begin(), body.end());
  PutBE32(b, Crc32(b.data() + from, b.size() - from));
}

// An 8-bit grey PNG of w x h whose image data is one stored deflate block
// of a few zero bytes.
inline Bytes Png(std::uint32_t w, std::uint32_t h) {
  Bytes b{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  PutBE32(ihdr, w);
  PutBE32(ihdr, h);
  ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});
  PngChunk(b, "IHDR", ihdr);
  PngChunk(b, "IDAT", {0x78, 0x01, 0x01, 0x08, 0x00, 0xF7, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0});
  PngChunk(b, "IEND", {});
  return b;
}

// An icon file of one entry holding `entry` (a PNG stream, say).
inline Bytes Ico(const Bytes& entry) {
  Bytes b{0, 0, 1, 0, 1, 0, 0, 0, 0, 0};
  Put16(b, 1);
  Put16(b, 32);
  Put32(b, std::uint32_t(entry.size()));
  Put32(b, 22);
  b.insert(b.end(), entry.begin(), entry.end());
  return b;
}

// A progressive JPEG of 16 x 16 whose frame header claims w x h: the data
// of one small picture under the header of a large one.
inline Bytes ProgressiveJpeg(int w, int h) {
  std::vector<std::uint8_t> rows(16 * 16 * 3, 128);
  TJpegEncodeOptions o;
  o.Progressive = true;
  Bytes b = EncodeJpegRows(rows.data(), 16 * 3, 16, 16, false, o);
  for (std::size_t i = 0; i + 8 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == 0xC2) {
      b[i + 5] = std::uint8_t(h >> 8);
      b[i + 6] = std::uint8_t(h);
      b[i + 7] = std::uint8_t(w >> 8);
      b[i + 8] = std::uint8_t(w);
      break;
    }
  return b;
}

// A placeable WMF whose box is w x h pixels (at 96 pixels an inch) and that
// draws nothing.
inline Bytes Wmf(int w, int h) {
  Bytes b;
  Put32(b, 0x9AC6CDD7u);
  Put16(b, 0);
  Put16(b, 0);
  Put16(b, 0);
  // 48 units an inch: the box is half the pixels.
  Put16(b, unsigned(w / 2));
  Put16(b, unsigned(h / 2));
  Put16(b, 48);
  Put32(b, 0);
  Put16(b, 0);
  Put16(b, 1);
  Put16(b, 9);
  Put16(b, 0x300);
  Put32(b, 9 + 3);
  Put16(b, 0);
  Put32(b, 3);
  Put16(b, 0);
  Put32(b, 3);
  Put16(b, 0);
  return b;
}

// A PNM header of the kind ('1' to '6') claiming w x h, and a few bytes.
inline Bytes Pnm(char kind, int w, int h) {
  const std::string head = std::string("P") + kind + "\n" + std::to_string(w) + " " + std::to_string(h) +
                           (kind == '1' || kind == '4' ? "\n" : "\n255\n");
  Bytes b(head.begin(), head.end());
  b.insert(b.end(), 16, '1');
  return b;
}

// A WBMP header claiming w x h (sides below 2^14), and a few bytes.
inline Bytes Wbmp(int w, int h) {
  Bytes b{0, 0};
  for (int v : {w, h}) {
    b.push_back(std::uint8_t(0x80 | (v >> 7)));
    b.push_back(std::uint8_t(v & 0x7F));
  }
  b.insert(b.end(), 16, 0xFF);
  return b;
}

// Nearly 16 MB of line breaks (the most an ini may hold) and one key at
// the end.
inline std::string BlankLinesIni() { return std::string((std::size_t(16) << 20) - 16, '\n') + "[s]\nk=v\n"; }

}  // namespace hostile
