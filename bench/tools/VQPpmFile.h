// Binary PPM files (P6, maxval 255) in and out of 24-bit images, for the
// whole-process tools that are compared with other programs.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/tools/SwapRedBlue.h"
#include "bench/tools/VQColorPicture.h"
#include "imaging/core/base/vqzdefs.h"
#include "imaging/core/raster/vqzutils_bitmap.h"

inline std::unique_ptr<TVQBitmap> NewMemoryBitmap() {
  // A default threshold spares the constructor reading the free memory.
  const Int64 automatic = DefaultMemoryThreshold;
  DefaultMemoryThreshold = INT64_MAX;
  auto b = std::make_unique<TVQBitmap>();
  DefaultMemoryThreshold = automatic;
  b->MemoryThreshold = INT64_MAX;
  b->SetLocation(vqMemoryBuffer);
  return b;
}

// Whole rows a read or write of the PPM file moves: about a quarter of a
// megabyte. A system call a row cost the kernel twice the time of the
// writing itself; a larger buffer costs more page faults than it saves.
inline int PpmRowsPerCall(std::size_t rowBytes) {
  return int(std::max<std::size_t>(1, (std::size_t(256) << 10) / rowBytes));
}

// Null when the file is anything else, or larger than 100000 on a side.
inline std::unique_ptr<TVQBitmap> ReadPPM(const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return nullptr;
  char magic[3] = {};
  long w = 0, h = 0, maxval = 0;
  std::unique_ptr<TVQBitmap> b;
  if (std::fscanf(f, "%2s %ld %ld %ld", magic, &w, &h, &maxval) == 4 && std::strcmp(magic, "P6") == 0 &&
      maxval == 255 && w > 0 && h > 0 && w <= 100000 && h <= 100000 && std::fgetc(f) != EOF) {
    b = NewMemoryBitmap();
    b->Allocate(int(w), int(h), vqRGB24);
    const std::size_t rowBytes = std::size_t(w) * 3;
    const int batch = PpmRowsPerCall(rowBytes);
    std::vector<std::uint8_t> rows(rowBytes * std::size_t(std::min<long>(batch, h)));
    for (int y = 0; y < h;) {
      const int n = int(std::min<long>(batch, h - y));
      if (std::fread(rows.data(), rowBytes, std::size_t(n), f) != std::size_t(n)) {
        b.reset();
        break;
      }
      for (int i = 0; i < n; ++i, ++y) SwapRedBlue(rows.data() + rowBytes * std::size_t(i), b->GetScanline(y), int(w));
    }
  }
  std::fclose(f);
  return b;
}

// Any pixel format goes out as 24-bit colour: rows of other formats are
// narrower than the three bytes a pixel the swap reads.
inline bool WritePPM(TVQBitmap& b, const char* path) {
  if (b.GetPixelFormat() != vqRGB24) b.SetPixelFormat(vqRGB24);
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  const int w = b.GetWidth(), h = b.GetHeight();
  std::fprintf(f, "P6\n%d %d\n255\n", w, h);
  const std::size_t rowBytes = std::size_t(w) * 3;
  const int batch = PpmRowsPerCall(rowBytes);
  std::vector<std::uint8_t> rows(rowBytes * std::size_t(std::min(batch, std::max(h, 1))));
  bool ok = true;
  for (int y = 0; y < h && ok;) {
    const int n = std::min(batch, h - y);
    for (int i = 0; i < n; ++i, ++y) SwapRedBlue(b.GetScanline(y), rows.data() + rowBytes * std::size_t(i), w);
    ok = std::fwrite(rows.data(), rowBytes, std::size_t(n), f) == std::size_t(n);
  }
  return std::fclose(f) == 0 && ok;
}

// A photo-like picture of w x h as a PPM file.
inline int WritePhotoPPM(const char* path, int w, int h) {
  auto b = NewMemoryBitmap();
  b->Allocate(w, h, vqRGB24);
  PaintColourPhoto(w, h, [&](int y) { return b->GetScanline(y); });
  return WritePPM(*b, path) ? 0 : 1;
}
