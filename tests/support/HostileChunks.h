// Files whose cost a reader could take from a count rather than from its
// data: many empty chunks, skips that fill nothing, components or areas a
// few bytes claim. Tests check each is refused or loaded within the budget;
// the hostile-input benchmark measures them.
#pragma once
#include <cstdint>

#include "tests/support/HostileFiles.h"

namespace hostile {

// A 1 x 1 grey PNG whose image data is `count` empty IDAT chunks.
inline Bytes PngEmptyIdat(std::uint32_t count) {
  Bytes b{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  PutBE32(ihdr, 1);
  PutBE32(ihdr, 1);
  ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});
  PngChunk(b, "IHDR", ihdr);
  Bytes empty;
  PngChunk(empty, "IDAT", {});
  b.reserve(b.size() + std::size_t(count) * empty.size() + 12);
  for (std::uint32_t i = 0; i < count; ++i) b.insert(b.end(), empty.begin(), empty.end());
  PngChunk(b, "IEND", {});
  return b;
}

inline void PutFourcc(Bytes& b, const char* id) { b.insert(b.end(), id, id + 4); }

// An AVI of one 24-bit w x h video stream whose movi list holds `empty`
// chunks without data, and no index (built in one buffer, so that a
// measurement's process holds little else).
inline Bytes AviEmptyChunks(std::uint32_t empty, int w = 4, int h = 4) {
  auto chunk = [](Bytes& to, const char* id, const Bytes& body) {
    PutFourcc(to, id);
    Put32(to, std::uint32_t(body.size()));
    to.insert(to.end(), body.begin(), body.end());
    if (body.size() & 1) to.push_back(0);
  };
  Bytes strf;
  Put32(strf, 40);
  Put32(strf, std::uint32_t(w));
  Put32(strf, std::uint32_t(h));
  Put16(strf, 1);
  Put16(strf, 24);
  for (int i = 0; i < 6; ++i) Put32(strf, 0);
  Bytes strh;
  PutFourcc(strh, "vids");
  PutFourcc(strh, "DIB ");
  for (int i = 0; i < 3; ++i) Put32(strh, 0);
  Put32(strh, 1);   // scale
  Put32(strh, 25);  // rate
  for (int i = 0; i < 6; ++i) Put32(strh, 0);
  Put16(strh, 0);
  Put16(strh, 0);
  Put16(strh, unsigned(w));
  Put16(strh, unsigned(h));
  Bytes strl;
  PutFourcc(strl, "strl");
  chunk(strl, "strh", strh);
  chunk(strl, "strf", strf);
  Bytes hdrl;
  PutFourcc(hdrl, "hdrl");
  chunk(hdrl, "avih", Bytes(56, 0));
  chunk(hdrl, "LIST", strl);
  Bytes riff;
  PutFourcc(riff, "AVI ");
  chunk(riff, "LIST", hdrl);
  Bytes b;
  PutFourcc(b, "RIFF");
  Put32(b, std::uint32_t(riff.size() + 12 + std::size_t(empty) * 8));
  b.insert(b.end(), riff.begin(), riff.end());
  PutFourcc(b, "LIST");
  Put32(b, 4 + empty * 8);
  PutFourcc(b, "movi");
  const Bytes none{'0', '0', 'd', 'c', 0, 0, 0, 0};
  b.reserve(b.size() + std::size_t(empty) * 8);
  for (std::uint32_t i = 0; i < empty; ++i) b.insert(b.end(), none.begin(), none.end());
  return b;
}

// An 8-bit run-length BMP of w x h with a grey palette around the records
// given (which should end with the end of the bitmap).
inline Bytes Rle8Bmp(std::int32_t w, std::int32_t h, const Bytes& data) {
  const std::uint32_t offset = 14 + 40 + 1024;
  Bytes b{'B', 'M'};
  Put32(b, offset + std::uint32_t(data.size()));
  Put32(b, 0);
  Put32(b, offset);
  Put32(b, 40);
  Put32(b, std::uint32_t(w));
  Put32(b, std::uint32_t(h));
  Put16(b, 1);
  Put16(b, 8);
  Put32(b, 1);  // BI_RLE8
  Put32(b, std::uint32_t(data.size()));
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, 256);
  Put32(b, 0);
  for (int i = 0; i < 256; ++i) Put32(b, std::uint32_t(i * 0x010101));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// An 8-bit run-length BMP of w x h whose data is `records` end-of-line
// records, each after a run of `run` pixels (none when 0), and the end of
// the bitmap.
inline Bytes Rle8Lines(std::int32_t w, std::int32_t h, std::uint32_t records, std::uint8_t run = 0) {
  Bytes data;
  for (std::uint32_t i = 0; i < records; ++i) {
    if (run) data.insert(data.end(), {run, std::uint8_t(i)});
    data.insert(data.end(), {0, 0});
  }
  data.insert(data.end(), {0, 1});
  return Rle8Bmp(w, h, data);
}

// An 8-bit run-length BMP of w x h with a run of 255 pixels at the start of
// every `every`-th row (2 to 255), the rows between passed over by a delta:
// on a picture narrower than the runs each writes only its row's few
// pixels, however many it claims.
inline Bytes Rle8RunsAndDeltas(std::int32_t w, std::int32_t h, std::uint8_t every) {
  Bytes data;
  for (std::int64_t y = 0; y + every < h; y += every)
    data.insert(data.end(), {255, 0x55, 0, 0, 0, 2, 0, std::uint8_t(every - 1)});
  data.insert(data.end(), {0, 1});
  return Rle8Bmp(w, h, data);
}

inline void PutBE16(Bytes& b, unsigned v) {
  b.push_back(std::uint8_t(v >> 8));
  b.push_back(std::uint8_t(v));
}

// A JPEG 2000 code stream of one w x h tile, `components` 8-bit
// components, no wavelet levels and one layer, whose packets are all empty:
// `packets` bytes of zeros (one a component gives every packet its header).
inline Bytes J2kEmpty(std::uint32_t w, std::uint32_t h, unsigned components, std::uint32_t packets) {
  Bytes b{0xFF, 0x4F, 0xFF, 0x51};
  PutBE16(b, 38 + 3 * components);
  PutBE16(b, 0);
  PutBE32(b, w);
  PutBE32(b, h);
  PutBE32(b, 0);
  PutBE32(b, 0);
  PutBE32(b, w);
  PutBE32(b, h);
  PutBE32(b, 0);
  PutBE32(b, 0);
  PutBE16(b, components);
  for (unsigned i = 0; i < components; ++i) b.insert(b.end(), {7, 1, 1});
  // COD: LRCP, one layer, no colour transform, no levels, 64 x 64 blocks,
  // the reversible wavelet.
  b.insert(b.end(), {0xFF, 0x52, 0, 12, 0, 0, 0, 1, 0, 0, 4, 4, 0, 1});
  // QCD: no quantisation, two guard bits, one band.
  b.insert(b.end(), {0xFF, 0x5C, 0, 4, 0x40, 0x40});
  b.insert(b.end(), {0xFF, 0x90, 0, 10, 0, 0});
  PutBE32(b, 12 + 2 + packets);
  b.insert(b.end(), {0, 1, 0xFF, 0x93});
  b.insert(b.end(), packets, 0);
  b.insert(b.end(), {0xFF, 0xD9});
  return b;
}

}  // namespace hostile
