// Writing half of the PNG filter.
#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <memory>
#include <vector>

#include "imaging/core/colour/neurquant.h"
#include "imaging/core/colour/pictoraproc_bitdepth.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/io/component/pictoraio_params.h"
#include "imaging/io/formats/pngfilt.h"

namespace {

// Plain data only: libpng leaves its frames through longjmp.
struct TPngwState {
  TStream* stream = nullptr;
  bool* aborting = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  TVQBitmap* image = nullptr;
  TVQMask* mask = nullptr;  // set when the output carries alpha
  Byte* rowBuffer = nullptr;
  // Palette and grey output from a 24-bit image: one index a pixel, w x h.
  const Byte* indices = nullptr;
  // tRNS: the alphas of the first palette entries (the others opaque).
  png_byte alphas[256] = {};
  int alphaCount = 0;
  // tRNS of grey output: the level of the transparent pixels; -1 for none.
  int transparentGrey = -1;
  // bKGD of indexed and grey output (the index, or the grey at the output
  // depth); -1 writes none.
  int backgroundIndex = -1;
  int backgroundGrey = -1;
  int width = 0, height = 0;
  int colorType = PNG_COLOR_TYPE_RGB, bitDepth = 8;
  bool interlace = false;
  int filter = 0, compression = 5;
  int dpiX = 0, dpiY = 0;
  TRGBPixel background;
  png_color palette[256] = {};
  int paletteCount = 0;
  TVQProgressRec* progress = nullptr;
};

void PngwError(png_structp png, png_const_charp) {
  auto* s = static_cast<TPngwState*>(png_get_error_ptr(png));
  *s->aborting = true;
  png_longjmp(png, 1);
}

void PngwWarning(png_structp, png_const_charp) {}

void PngwWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* s = static_cast<TPngwState*>(png_get_io_ptr(png));
  std::int64_t written = 0;
  try {
    written = s->stream->Write(data, std::int64_t(length));
  } catch (...) {
    written = -1;
  }
  // The writer stops after the current row.
  if (written != std::int64_t(length)) *s->aborting = true;
}

void PngwFlush(png_structp) {}

bool PngwRun(TPngwState& s) {
  s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &s, PngwError, PngwWarning);
  if (!s.png) return false;
  s.info = png_create_info_struct(s.png);
  if (!s.info) return false;
  if (setjmp(png_jmpbuf(s.png))) return false;
  png_set_write_fn(s.png, &s, PngwWrite, PngwFlush);
  png_set_IHDR(s.png, s.info, png_uint_32(s.width), png_uint_32(s.height), s.bitDepth, s.colorType,
               s.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (s.colorType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(s.png, s.info, s.palette, s.paletteCount);
  if (s.alphaCount > 0) png_set_tRNS(s.png, s.info, s.alphas, s.alphaCount, nullptr);
  if (s.transparentGrey >= 0) {
    png_color_16 key{};
    key.gray = png_uint_16(s.transparentGrey);
    png_set_tRNS(s.png, s.info, nullptr, 0, &key);
  }
  if (s.dpiX > 0 && s.dpiY > 0)
    png_set_pHYs(s.png, s.info, IODotsPerMetre(s.dpiX), IODotsPerMetre(s.dpiY), PNG_RESOLUTION_METER);
  switch (s.filter) {
    case 0: png_set_filter(s.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE); break;
    case 1: png_set_filter(s.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB); break;
    case 2: png_set_filter(s.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_PAETH); break;
    default: break;
  }
  if (s.colorType & PNG_COLOR_MASK_COLOR && s.colorType != PNG_COLOR_TYPE_PALETTE) {
    png_color_16 bk{};
    bk.red = s.background.r;
    bk.green = s.background.g;
    bk.blue = s.background.b;
    png_set_bKGD(s.png, s.info, &bk);
  } else if (s.colorType == PNG_COLOR_TYPE_PALETTE && s.backgroundIndex >= 0) {
    png_color_16 bk{};
    bk.index = png_byte(s.backgroundIndex);
    png_set_bKGD(s.png, s.info, &bk);
  } else if (s.colorType == PNG_COLOR_TYPE_GRAY && s.backgroundGrey >= 0) {
    png_color_16 bk{};
    bk.gray = png_uint_16(s.backgroundGrey);
    png_set_bKGD(s.png, s.info, &bk);
  }
  png_set_compression_level(s.png, s.compression < 0 ? 0 : s.compression > 9 ? 9 : s.compression);
  png_write_info(s.png, s.info);
  if (s.colorType & PNG_COLOR_MASK_COLOR) png_set_bgr(s.png);
  // Rows of one byte a sample below 8 bits.
  if (s.bitDepth < 8 && s.indices) png_set_packing(s.png);
  const int passes = png_set_interlace_handling(s.png);
  TVQProgressRec* p = s.progress;
  p->Val = 0;
  p->Per = 100.0 / (double(s.height) * passes);
  for (int pass = 0; pass < passes && !*s.aborting; ++pass) {
    for (int y = 0; y < s.height && !*s.aborting; ++y) {
      Byte* row = nullptr;
      if (s.indices) {
        row = const_cast<Byte*>(s.indices) + std::size_t(y) * std::size_t(s.width);
        if (s.bitDepth == 16) {
          for (int x = 0; x < s.width; ++x) s.rowBuffer[2 * x] = s.rowBuffer[2 * x + 1] = row[x];
          row = s.rowBuffer;
        }
      } else {
        row = s.image->GetScanline(y);
      }
      if (s.mask) {
        const Byte* m = s.mask->GetScanline(y);
        Byte* o = s.rowBuffer;
        for (int x = 0; x < s.width; ++x, o += 4) {
          o[0] = row[3 * x];
          o[1] = row[3 * x + 1];
          o[2] = row[3 * x + 2];
          o[3] = m[x];
        }
        row = s.rowBuffer;
      }
      png_write_row(s.png, row);
      p->Val += 1;
      ReportProgress(p, int(p->Per * p->Val));
    }
  }
  if (!*s.aborting) png_write_end(s.png, s.info);
  return !*s.aborting;
}

// Whether the mask holds alphas between clear and opaque.
bool PngwSoftAlpha(TVQMask& mask, int width, int height) {
  for (int y = 0; y < height; ++y) {
    const Byte* m = mask.GetScanline(y);
    for (int x = 0; x < width; ++x)
      if (m[x] != 0 && m[x] != 255) return true;
  }
  return false;
}

// Palette output of 2 or 4 bits of a palette picture whose indices the
// depth holds: its own entries and indices, as a native read gave them.
// Greys the depth holds go out as grey instead.
bool PngwOwnIndices(TPngwState& s, TVQBitmap& picture, int bits, std::vector<Byte>& indices) {
  indices.resize(std::size_t(s.width) * std::size_t(s.height));
  bool used[256] = {};
  for (int y = 0; y < s.height; ++y) {
    const Byte* row = picture.GetScanline(y);
    for (int x = 0; x < s.width; ++x) used[row[x]] = true;
    std::copy(row, row + s.width, indices.begin() + std::ptrdiff_t(y) * s.width);
  }
  const int largest = int(std::find(std::rbegin(used), std::rend(used), true).base() - std::begin(used)) - 1;
  if (largest >= 1 << bits) return false;
  const int top = (1 << bits) - 1;
  bool onRamp = true;
  for (int i = 0; i <= largest && onRamp; ++i) {
    TRGBPixel c;
    picture.GetPaletteColor(i, c);
    onRamp = !used[i] || (c.r == c.g && c.g == c.b && c.r * top % 255 == 0);
  }
  if (onRamp) return false;
  s.colorType = PNG_COLOR_TYPE_PALETTE;
  s.bitDepth = bits;
  s.paletteCount = std::clamp(picture.PaletteCount(), largest + 1, 1 << bits);
  for (int i = 0; i < s.paletteCount; ++i) {
    TRGBPixel c;
    picture.GetPaletteColor(i, c);
    s.palette[i] = {c.r, c.g, c.b};
  }
  s.indices = indices.data();
  return true;
}

// Grey output of a grey picture whose pixels are clear or opaque: the
// clear ones take a level no opaque pixel has (theirs when they share one),
// which tRNS names. False when the opaque pixels use every level.
bool PngwGreyWithKey(TPngwState& s, TVQMask& mask, std::vector<Byte>& levels) {
  bool opaque[256] = {};
  int theirs = -1;
  for (int y = 0; y < s.height; ++y) {
    const Byte* g = s.image->GetScanline(y);
    const Byte* m = mask.GetScanline(y);
    for (int x = 0; x < s.width; ++x) {
      if (m[x] == 255)
        opaque[g[x]] = true;
      else if (theirs < 0)
        theirs = g[x];
    }
  }
  int key = theirs >= 0 && !opaque[theirs] ? theirs : -1;
  for (int v = 0; v < 256 && key < 0; ++v)
    if (!opaque[v]) key = v;
  if (key < 0) return false;
  levels.resize(std::size_t(s.width) * std::size_t(s.height));
  for (int y = 0; y < s.height; ++y) {
    const Byte* g = s.image->GetScanline(y);
    const Byte* m = mask.GetScanline(y);
    Byte* out = levels.data() + std::size_t(y) * std::size_t(s.width);
    for (int x = 0; x < s.width; ++x) out[x] = m[x] == 255 ? g[x] : Byte(key);
  }
  s.colorType = PNG_COLOR_TYPE_GRAY;
  s.transparentGrey = key;
  s.indices = levels.data();
  return true;
}

// Palette output of a picture with soft transparency: each colour and alpha
// of its pixels an entry (all clear pixels one entry, the background), the
// ones not opaque first so the tRNS chunk holds only them, at the least
// depth that holds the entries and the request. False past 256 entries.
bool PngwSoftPalette(TPngwState& s, TVQMask& mask, int bits, TRGBPixel background, std::vector<Byte>& indices) {
  constexpr std::size_t kSlots = 1024;  // a quarter full at most
  std::vector<std::uint32_t> keys;      // alpha << 24 | red << 16 | green << 8 | blue; 0 for clear
  std::vector<std::int16_t> slots(kSlots, -1);
  indices.assign(std::size_t(s.width) * std::size_t(s.height), 0);
  for (int y = 0; y < s.height; ++y) {
    const Byte* p = s.image->GetScanline(y);
    const Byte* m = mask.GetScanline(y);
    Byte* out = indices.data() + std::size_t(y) * std::size_t(s.width);
    for (int x = 0; x < s.width; ++x, p += 3) {
      const std::uint32_t key =
          m[x] == 0 ? 0 : std::uint32_t(m[x]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
      std::size_t at = (key * 2654435761u) >> 22;
      while (slots[at] >= 0 && keys[std::size_t(slots[at])] != key) at = (at + 1) & (kSlots - 1);
      if (slots[at] < 0) {
        if (keys.size() == 256) return false;
        slots[at] = std::int16_t(keys.size());
        keys.push_back(key);
      }
      out[x] = Byte(slots[at]);
    }
  }
  // Clear first, then the other alphas, then the opaque entries, each in
  // the order the pixels show them.
  const int n = int(keys.size());
  auto rank = [&](int i) { return keys[std::size_t(i)] == 0 ? 0 : keys[std::size_t(i)] >> 24 < 255 ? 1 : 2; };
  std::vector<int> order(std::size_t(n), 0);
  for (int i = 0; i < n; ++i) order[std::size_t(i)] = i;
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return rank(a) < rank(b); });
  Byte to[256] = {};
  s.alphaCount = 0;
  for (int e = 0; e < n; ++e) {
    const int i = order[std::size_t(e)];
    const std::uint32_t k = keys[std::size_t(i)];
    to[i] = Byte(e);
    s.palette[e] = k == 0 ? png_color{background.r, background.g, background.b}
                          : png_color{Byte(k >> 16), Byte(k >> 8), Byte(k)};
    if (rank(i) < 2) s.alphas[s.alphaCount++] = Byte(k >> 24);
  }
  for (Byte& v : indices) v = to[v];
  s.colorType = PNG_COLOR_TYPE_PALETTE;
  s.paletteCount = n;
  s.bitDepth = std::min(bits, 8);
  while (1 << s.bitDepth < n) s.bitDepth *= 2;
  s.backgroundIndex = keys[std::size_t(order[0])] == 0 ? 0 : -1;
  s.indices = indices.data();
  return true;
}

}  // namespace

void SavePngImage(TStream& Stream, TVQBitmap* Bitmap, TIOParamsVals* Params, TVQMask* Mask,
                  TVQProgressRec& Progress) {
  bool localAbort = false;
  TPngwState s;
  s.stream = &Stream;
  s.aborting = Progress.Aborting ? Progress.Aborting : &localAbort;
  s.progress = &Progress;
  std::unique_ptr<TVQBitmap> copy;
  std::vector<Byte> rowBuffer;
  std::vector<Byte> indices;
  bool ok = true;
  try {
    s.width = Bitmap->GetWidth();
    s.height = Bitmap->GetHeight();
    if (s.width <= 0 || s.height <= 0 || Bitmap->GetPixelFormat() == vqNull) {
      ok = false;
    } else {
      // The output follows the image's own pixel format; the parameter
      // block only picks among the paths that format allows.
      const TVQPixelFormat format = Bitmap->GetPixelFormat();
      const bool hasAlpha = Mask && !Mask->Full && Mask->Width() >= s.width && Mask->Height() >= s.height &&
                            Mask->BitCount() == 8;
      const bool soft = hasAlpha && PngwSoftAlpha(*Mask, s.width, s.height);
      s.image = Bitmap;
      // Depths the output can take: palette at most 8 bits, grey 1 to 16.
      int bits = Params->BitsPerSample;
      bits = bits <= 1 ? 1 : bits <= 2 ? 2 : bits <= 4 ? 4 : bits <= 8 ? 8 : 16;
      if (Params->SamplesPerPixel == 1 && bits == 1 && !hasAlpha) {
        s.colorType = PNG_COLOR_TYPE_GRAY;
        s.bitDepth = 1;
        if (format != vqBits1) {
          // Two colours other than black and white (or one) are a palette
          // of one bit.
          TRGBPixel c0, c1;
          copy = BilevelBitmap(Bitmap, c0, c1);
          s.image = copy.get();
          if (!(c0 == TRGBPixel{0, 0, 0} && c1 == TRGBPixel{255, 255, 255})) {
            s.colorType = PNG_COLOR_TYPE_PALETTE;
            s.paletteCount = 2;
            s.palette[0] = {c0.r, c0.g, c0.b};
            s.palette[1] = {c1.r, c1.g, c1.b};
          }
        }
      } else if (format == vqGray8 && Params->SamplesPerPixel == 1 && bits == 8 && !hasAlpha) {
        s.colorType = PNG_COLOR_TYPE_GRAY;
      } else if (format == vqGray8 && Params->SamplesPerPixel == 1 && bits == 8 && hasAlpha && !soft &&
                 PngwGreyWithKey(s, *Mask, indices)) {
        // The levels and their key are set.
      } else if (format == vqPalette8 && Params->SamplesPerPixel == 1 && bits < 8 && !hasAlpha &&
                 PngwOwnIndices(s, *Bitmap, bits, indices)) {
        // The picture's entries and indices are set.
      } else if (format == vqPalette8 && Params->SamplesPerPixel == 1 && bits == 8 && !hasAlpha) {
        s.colorType = PNG_COLOR_TYPE_PALETTE;
        s.paletteCount = 256;
        for (int i = 0; i < 256; ++i) {
          TRGBPixel c;
          Bitmap->GetPaletteColor(i, c);
          s.palette[i] = {c.r, c.g, c.b};
        }
      } else {
        if (format != vqRGB24) {
          copy = std::make_unique<TVQBitmap>();
          copy->Assign(Bitmap);
          copy->ConvertPixelFormat(vqRGB24);
          s.image = copy.get();
        }
        // Soft transparency is kept whole: in a palette of each colour and
        // alpha, or as RGBA when no palette holds them.
        const bool softPalette =
            soft && Params->SamplesPerPixel == 1 && PngwSoftPalette(s, *Mask, bits, Params->PngBackground, indices);
        if (Params->SamplesPerPixel == 1 && !soft) {
          // Indexed output through the quantizer, which keeps the colours
          // of a picture that has no more than the output holds.
          const int depth = hasAlpha ? 8 : std::min(bits, 8);
          const int colours = hasAlpha ? std::min(1 << std::min(bits, 8), 255) : 1 << depth;
          // Past the colours the depth holds, the narrow quantizer is the
          // one of a narrower palette below, and the 256-colour one tells
          // grey pictures.
          TRGBPixel map[256] = {}, narrowMap[256] = {};
          TVQQuantizer exactFirst(s.image, depth < 8 ? narrowMap : map, colours,
                                  TVQQuantizer::TExactFirst{hasAlpha ? Mask : nullptr});
          const bool exact = exactFirst.HasExactTable();
          if (exact && depth < 8) std::copy(narrowMap, narrowMap + 256, map);
          std::unique_ptr<TVQQuantizer> wide;
          if (!exact && !hasAlpha && depth < 8) wide = std::make_unique<TVQQuantizer>(s.image, map, 256, -1);
          const TVQQuantizer& quantizer = wide ? *wide : exactFirst;
          indices.assign(std::size_t(s.width) * std::size_t(s.height), 0);
          TVQQuantizer::TRowCache cache;
          for (int y = 0; y < s.height; ++y)
            quantizer.ColorIndexRow(s.image->GetScanline(y), s.width, indices.data() + std::size_t(y) * s.width, &cache);
          // Grey output at `bits` holds the levels v x (2^bits - 1) / 255
          // exactly; 16 bits hold every level.
          const int top = bits == 16 ? 255 : (1 << bits) - 1;
          bool onRamp = exact && !hasAlpha;
          for (int i = 0; onRamp && i < exactFirst.ExactCount(); ++i)
            onRamp = map[i].r == map[i].g && map[i].g == map[i].b && map[i].r * top % 255 == 0;
          if (hasAlpha) {
            s.colorType = PNG_COLOR_TYPE_PALETTE;
            s.bitDepth = 8;
            s.alphaCount = 1;
            s.paletteCount = std::min((exact ? exactFirst.ExactCount() : quantizer.ColorCount()) + 1, 256);
            // The background is entry 0 itself.
            s.backgroundIndex = 0;
            s.palette[0] = {Params->PngBackground.r, Params->PngBackground.g, Params->PngBackground.b};
            for (int i = 1; i < s.paletteCount; ++i) s.palette[i] = {map[i - 1].r, map[i - 1].g, map[i - 1].b};
            for (int y = 0; y < s.height; ++y) {
              const Byte* m = Mask->GetScanline(y);
              Byte* row = indices.data() + std::size_t(y) * s.width;
              for (int x = 0; x < s.width; ++x) row[x] = m[x] == 255 ? Byte(row[x] + 1) : 0;
            }
          } else if (onRamp) {
            // Grey levels the depth holds: each index becomes its level.
            s.colorType = PNG_COLOR_TYPE_GRAY;
            s.bitDepth = bits;
            Byte level[256] = {};
            for (int i = 0; i < exactFirst.ExactCount(); ++i)
              level[i] = Byte(bits == 16 ? map[i].r : map[i].r * top / 255);
            for (Byte& v : indices) v = level[v];
            if (bits == 16) rowBuffer.assign(std::size_t(s.width) * 2, 0);
            const TRGBPixel bg = Params->PngBackground;
            const int grey = (bg.r * 21 + bg.g * 71 + bg.b * 8) / 100;
            s.backgroundGrey = bits == 16 ? grey * 257 : (grey * top + 127) / 255;
          } else if (exact) {
            s.colorType = PNG_COLOR_TYPE_PALETTE;
            s.bitDepth = depth;
            s.paletteCount = exactFirst.ExactCount();
            for (int i = 0; i < s.paletteCount; ++i) s.palette[i] = {map[i].r, map[i].g, map[i].b};
            if (depth == 8) {
              const TRGBPixel bg = Params->PngBackground;
              s.backgroundIndex = quantizer.ColorIndex((std::uint32_t(bg.r) << 16) | (std::uint32_t(bg.g) << 8) | bg.b);
            }
          } else if (quantizer.Grey()) {
            // The index is the grey level; narrower depths keep its top bits.
            s.colorType = PNG_COLOR_TYPE_GRAY;
            s.bitDepth = bits;
            if (bits < 8)
              for (Byte& v : indices) v = Byte(v >> (8 - bits));
            if (bits == 16) rowBuffer.assign(std::size_t(s.width) * 2, 0);
            const TRGBPixel bg = Params->PngBackground;
            const int level = (bg.r * 21 + bg.g * 71 + bg.b * 8) / 100;
            s.backgroundGrey = bits == 16 ? level * 257 : level >> (8 - std::min(bits, 8));
          } else {
            // A narrower palette holds only as many colours as its depth.
            s.colorType = PNG_COLOR_TYPE_PALETTE;
            s.bitDepth = depth;
            if (depth < 8) {
              TVQQuantizer::TRowCache narrowCache;
              for (int y = 0; y < s.height; ++y)
                exactFirst.ColorIndexRow(s.image->GetScanline(y), s.width, indices.data() + std::size_t(y) * s.width,
                                         &narrowCache);
              std::copy(narrowMap, narrowMap + 256, map);
              s.paletteCount = 1 << depth;
            } else {
              s.paletteCount = 256;
            }
            for (int i = 0; i < s.paletteCount; ++i) s.palette[i] = {map[i].r, map[i].g, map[i].b};
            if (depth == 8) {
              const TRGBPixel bg = Params->PngBackground;
              s.backgroundIndex = quantizer.ColorIndex((std::uint32_t(bg.r) << 16) | (std::uint32_t(bg.g) << 8) | bg.b);
            }
          }
          s.indices = indices.data();
          s.rowBuffer = rowBuffer.empty() ? nullptr : rowBuffer.data();
        } else if (!softPalette) {
          s.colorType = hasAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
          if (hasAlpha) {
            s.mask = Mask;
            rowBuffer.assign(std::size_t(s.width) * 4, 0);
            s.rowBuffer = rowBuffer.data();
          }
        }
      }
      s.interlace = Params->PngInterlaced;
      s.filter = Params->PngFilter;
      s.compression = Params->PngCompression;
      s.dpiX = Params->DpiX();
      s.dpiY = Params->DpiY();
      s.background = Params->PngBackground;
      ok = PngwRun(s);
    }
  } catch (...) {
    ok = false;
  }
  if (s.png) png_destroy_write_struct(&s.png, s.info ? &s.info : nullptr);
  if (!ok) *s.aborting = true;
}
