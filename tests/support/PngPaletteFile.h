// Palette and grey PNGs written by libpng itself, for tests of the readers
// and of what a view shows of such files.
#pragma once
#include <png.h>

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/core/base/vqzdefs.h"

// A PNG of one sample a pixel of bits (1, 2, 4 or 8), one sample a byte
// in, the rows top first, after `chunks` set what goes before them; empty
// when libpng refuses.
template <class Chunks>
std::vector<std::uint8_t> PngOneSampleFile(int bits, int colourType, int w, int h,
                                           const std::vector<std::uint8_t>& samples, bool interlaced, Chunks chunks) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        auto* v = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
        v->insert(v->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), bits, colourType,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  chunks(png, info);
  png_write_info(png, info);
  png_set_packing(png);
  const int passes = png_set_interlace_handling(png);
  for (int pass = 0; pass < passes; ++pass)
    for (int y = 0; y < h; ++y) png_write_row(png, samples.data() + std::size_t(y) * std::size_t(w));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Indices of bits (1, 2, 4 or 8) a pixel, one index a byte in, the rows
// top first; empty when libpng refuses. Given alphas go into a tRNS chunk
// (the entries after them opaque).
inline std::vector<std::uint8_t> PngPaletteFile(int bits, const std::vector<TRGBPixel>& entries, int w, int h,
                                                const std::vector<std::uint8_t>& indices, bool interlaced = false,
                                                const std::vector<std::uint8_t>& alphas = {}) {
  std::vector<png_color> plte;
  for (const TRGBPixel& c : entries) plte.push_back(png_color{c.r, c.g, c.b});
  return PngOneSampleFile(bits, PNG_COLOR_TYPE_PALETTE, w, h, indices, interlaced, [&](png_structp png, png_infop info) {
    png_set_PLTE(png, info, plte.data(), int(plte.size()));
    if (!alphas.empty()) png_set_tRNS(png, info, alphas.data(), int(alphas.size()), nullptr);
  });
}

// Grey levels of bits (1, 2, 4 or 8) a pixel, one a byte in, the rows top
// first, with a tRNS chunk naming the level `clear` when it is 0 or more.
inline std::vector<std::uint8_t> PngGreyFile(int bits, int w, int h, const std::vector<std::uint8_t>& levels,
                                             int clear) {
  return PngOneSampleFile(bits, PNG_COLOR_TYPE_GRAY, w, h, levels, false, [&](png_structp png, png_infop info) {
    png_color_16 key{};
    key.gray = png_uint_16(clear);
    if (clear >= 0) png_set_tRNS(png, info, nullptr, 0, &key);
  });
}
