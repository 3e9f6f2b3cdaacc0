// A palette PNG written by libpng itself, for tests of the readers and of
// what a view shows of such files.
#pragma once
#include <png.h>

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/core/base/vqzdefs.h"

// Indices of bits (1, 2, 4 or 8) a pixel, one index a byte in, the rows
// top first; empty when libpng refuses. Given alphas go into a tRNS chunk
// (the entries after them opaque).
inline std::vector<std::uint8_t> PngPaletteFile(int bits, const std::vector<TRGBPixel>& entries, int w, int h,
                                                const std::vector<std::uint8_t>& indices, bool interlaced = false,
                                                const std::vector<std::uint8_t>& alphas = {}) {
  std::vector<std::uint8_t> out;
  std::vector<png_color> plte;
  for (const TRGBPixel& c : entries) plte.push_back(png_color{c.r, c.g, c.b});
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
  png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), bits, PNG_COLOR_TYPE_PALETTE,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, plte.data(), int(plte.size()));
  if (!alphas.empty()) png_set_tRNS(png, info, alphas.data(), int(alphas.size()), nullptr);
  png_write_info(png, info);
  png_set_packing(png);
  const int passes = png_set_interlace_handling(png);
  for (int pass = 0; pass < passes; ++pass)
    for (int y = 0; y < h; ++y) png_write_row(png, indices.data() + std::size_t(y) * std::size_t(w));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}
