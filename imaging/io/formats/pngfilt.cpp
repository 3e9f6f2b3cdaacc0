#include "imaging/io/formats/pngfilt.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/core/base/vqzutils_budget.h"
#include "imaging/core/colour/pictoraproc_bitdepth.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/io/component/pictoraio_filters.h"
#include "imaging/io/component/pictoraio_formats.h"
#include "imaging/io/component/pictoraio_params.h"

namespace {

// Sides and chunk sizes past these are refused before anything is allocated.
constexpr png_uint_32 kPngrMaxSide = 65535;
// Deflate gives at most 1032 bytes for one byte of data (258-byte matches
// in codes of under two bits): a header whose rows need more than that of
// the bytes left is a claim the file cannot hold.
constexpr std::uint64_t kPngrMostInflate = 1032;
constexpr png_alloc_size_t kPngrMaxChunk = png_alloc_size_t(8) << 20;
// Chunks without data cost a header each and carry nothing: a file of more
// is refused, so the work follows the data.
constexpr int kPngrMostEmptyChunks = 1024;
// libpng asks for a few bytes at a time (a chunk's header, its CRC): the
// stream is read in blocks of this size.
constexpr std::size_t kPngrReadBlock = 64 * 1024;

// Chunks libpng would otherwise decode (and, for zTXt and iCCP, inflate);
// the filter keeps none of them.
const png_byte kPngrIgnored[] = {'t', 'E', 'X', 't', 0, 'z', 'T', 'X', 't', 0, 'i', 'T', 'X', 't', 0,
                                 'c', 'H', 'R', 'M', 0, 's', 'R', 'G', 'B', 0, 'i', 'C', 'C', 'P', 0,
                                 't', 'I', 'M', 'E', 0};

// Everything the libpng frames touch is plain data: libpng leaves through
// longjmp, which must not pass over objects with destructors.
struct TPngrState {
  TStream* stream = nullptr;
  // Bytes read from the stream ahead of libpng: block[taken .. held).
  Byte* block = nullptr;
  std::size_t held = 0, taken = 0;
  int emptyChunks = 0;
  bool* aborting = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  bool noAlphaMask = false;
  bool native = false;
  TRGBPixel screenBackground;
  bool fileBackground = false;
  TRGBPixel background;
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colorType = 0, interlace = 0, passes = 1, channels = 0;
  png_size_t rowBytes = 0;
  // 1-bit rows read packed into a 1-bit image: grey files and palette
  // files whose two colours are black and white (flipped when white comes
  // first), neither with a tRNS chunk when a mask is asked. Other 1-bit
  // palettes are colours like any palette's.
  bool packedBits = false;
  bool flipBits = false;
  // Palette indices of 1, 2 and 4 bits one to a byte, for a native read.
  bool indexBytes = false;
  // A native read of a file with tRNS: each index's (or 8-bit grey
  // level's) alpha, for the mask.
  bool nativeAlpha = false;
  Byte alphaOf[256] = {};
  // Rows phase.
  TVQBitmap* image = nullptr;
  TVQMask* mask = nullptr;
  Byte* alphaRow = nullptr;
  TVQProgressRec* progress = nullptr;
};

void PngrError(png_structp png, png_const_charp) {
  auto* s = static_cast<TPngrState*>(png_get_error_ptr(png));
  *s->aborting = true;
  png_longjmp(png, 1);
}

void PngrWarning(png_structp, png_const_charp) {}

void PngrRead(png_structp png, png_bytep data, png_size_t length) {
  auto* s = static_cast<TPngrState*>(png_get_io_ptr(png));
  bool ok = true;
  png_bytep to = data;
  png_size_t left = length;
  try {
    while (ok && left > 0) {
      if (s->taken == s->held) {
        // Long reads (image data) go straight to libpng's buffer.
        if (left >= kPngrReadBlock) {
          ok = ReadExact(s->stream, to, std::int64_t(left));
          break;
        }
        const std::int64_t got = s->stream->Read(s->block, std::int64_t(kPngrReadBlock));
        ok = got > 0;
        s->held = ok ? std::size_t(got) : 0;
        s->taken = 0;
        continue;
      }
      const std::size_t n = std::min(left, s->held - s->taken);
      std::memcpy(to, s->block + s->taken, n);
      s->taken += n;
      to += n;
      left -= n;
    }
  } catch (...) {
    ok = false;
  }
  if (!ok) png_error(png, "short read");
  if ((png_get_io_state(png) & PNG_IO_CHUNK_HDR) && length == 8 && data[0] == 0 && data[1] == 0 && data[2] == 0 &&
      data[3] == 0 && ++s->emptyChunks > kPngrMostEmptyChunks)
    png_error(png, "too many empty chunks");
}

// Where libpng is in the stream: the stream's position less what is read
// ahead; -1 when the stream cannot tell.
std::int64_t PngrPosition(const TPngrState& s) {
  const std::int64_t at = s.stream->Position();
  return at < 0 ? -1 : at - std::int64_t(s.held - s.taken);
}

Byte PngrTo8(png_uint_16 v, int depth) {
  if (depth == 16) return Byte(v >> 8);
  if (depth >= 8) return Byte(v);
  const int top = (1 << depth) - 1;
  return Byte(std::min<int>(v, top) * 255 / top);
}

// The rows before filtering take height x (1 + row bytes) inflated bytes
// (interlaced ones a little more): no fewer can come from the bytes left.
bool PngrDataCanHold(TPngrState& s) {
  const std::int64_t at = PngrPosition(s);
  if (at < 0) return true;
  const int channels = png_get_channels(s.png, s.info);
  const std::uint64_t rowBytes = (std::uint64_t(s.width) * std::uint64_t(channels) * std::uint64_t(s.bitDepth) + 7) / 8;
  const std::uint64_t raw = std::uint64_t(s.height) * (rowBytes + 1);
  // A stream read as it comes is read no further than that.
  const std::uint64_t need = raw / kPngrMostInflate;
  return need <= std::uint64_t(INT64_MAX - at) && StreamHolds(*s.stream, at + std::int64_t(need));
}

bool PngrHeader(TPngrState& s) {
  s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, PngrError, PngrWarning);
  if (!s.png) return false;
  s.info = png_create_info_struct(s.png);
  if (!s.info) return false;
  if (setjmp(png_jmpbuf(s.png))) return false;
  png_set_user_limits(s.png, kPngrMaxSide, kPngrMaxSide);
  png_set_chunk_malloc_max(s.png, kPngrMaxChunk);
  png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_NEVER, kPngrIgnored, int(sizeof kPngrIgnored / 5));
  png_set_read_fn(s.png, &s, PngrRead);
  png_read_info(s.png, s.info);
  png_get_IHDR(s.png, s.info, &s.width, &s.height, &s.bitDepth, &s.colorType, &s.interlace, nullptr, nullptr);
  if (!VQBudgetAllowsPixels(s.width, s.height) || !PngrDataCanHold(s)) return false;
  const int depth = s.bitDepth, ct = s.colorType;
  // Packed rows have no room for the transparency a tRNS chunk gives the
  // mask; without a mask they are read as before, nothing composed.
  const bool trns = !s.noAlphaMask && png_get_valid(s.png, s.info, PNG_INFO_tRNS) != 0;
  if (depth == 1 && ct == PNG_COLOR_TYPE_GRAY && !trns) {
    s.packedBits = true;
  } else if (depth == 1 && ct == PNG_COLOR_TYPE_PALETTE && !trns) {
    png_colorp plte = nullptr;
    int count = 0;
    png_get_PLTE(s.png, s.info, &plte, &count);
    // An index past the file's entries reads black, as lookups elsewhere.
    auto entry = [&](int i) { return i < count && plte ? plte[i] : png_color{0, 0, 0}; };
    auto is = [](png_color c, png_byte v) { return c.red == v && c.green == v && c.blue == v; };
    const png_color c0 = entry(0), c1 = entry(1);
    s.flipBits = is(c0, 255) && is(c1, 0);
    s.packedBits = s.flipBits || (is(c0, 0) && is(c1, 255));
  }
  // 1-bit rows go in packed as they are, so nothing is composed on them.
  if (s.noAlphaMask && !s.packedBits) {
    png_color_16p bk = nullptr;
    if (png_get_bKGD(s.png, s.info, &bk) && bk) {
      s.fileBackground = true;
      if (ct == PNG_COLOR_TYPE_PALETTE) {
        s.background = {Byte(bk->blue), Byte(bk->green), Byte(bk->red)};
      } else if (ct & PNG_COLOR_MASK_COLOR) {
        s.background = {PngrTo8(bk->blue, depth), PngrTo8(bk->green, depth), PngrTo8(bk->red, depth)};
      } else {
        const Byte g = PngrTo8(bk->gray, depth);
        s.background = {g, g, g};
      }
      png_set_background(s.png, bk, PNG_BACKGROUND_GAMMA_FILE, 1, 1.0);
    } else {
      // The colour is given at the image's own sample size.
      const int scale = depth == 16 ? 257 : 1;
      png_color_16 b{};
      b.red = png_uint_16(s.screenBackground.r * scale);
      b.green = png_uint_16(s.screenBackground.g * scale);
      b.blue = png_uint_16(s.screenBackground.b * scale);
      b.gray = b.green;
      png_set_background(s.png, &b, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
    }
  }
  // Palette files of any depth keep their indices, 8-bit grey ones their
  // levels; the rest is expanded to 24 bits.
  const bool keepNative = s.native && !s.packedBits &&
                          ((depth <= 8 && ct == PNG_COLOR_TYPE_PALETTE) || (depth == 8 && ct == PNG_COLOR_TYPE_GRAY));
  s.indexBytes = keepNative && depth < 8;
  if (keepNative && trns) {
    png_bytep alphas = nullptr;
    int count = 0;
    png_color_16p grey = nullptr;
    png_get_tRNS(s.png, s.info, &alphas, &count, &grey);
    std::fill(std::begin(s.alphaOf), std::end(s.alphaOf), Byte(255));
    if (ct == PNG_COLOR_TYPE_PALETTE) {
      for (int i = 0; alphas && i < std::min(count, 256); ++i) s.alphaOf[i] = alphas[i];
    } else if (grey && grey->gray <= 255) {
      s.alphaOf[grey->gray] = 0;
    }
    s.nativeAlpha = true;
  }
  if (s.indexBytes) png_set_packing(s.png);
  if (!keepNative && !s.packedBits) {
    // Expanding also turns a tRNS chunk into alpha, so transparency of
    // grey and RGB files reaches the mask as well.
    if (ct == PNG_COLOR_TYPE_PALETTE || (ct == PNG_COLOR_TYPE_GRAY && depth < 8) ||
        png_get_valid(s.png, s.info, PNG_INFO_tRNS))
      png_set_expand(s.png);
    if (depth == 16) png_set_strip_16(s.png);
    if (depth < 8) png_set_packing(s.png);
    if (!(ct & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(s.png);
    png_set_bgr(s.png);
  }
  s.passes = png_set_interlace_handling(s.png);
  png_read_update_info(s.png, s.info);
  s.channels = png_get_channels(s.png, s.info);
  s.rowBytes = png_get_rowbytes(s.png, s.info);
  return true;
}

void PngrStepProgress(TPngrState& s) {
  TVQProgressRec* p = s.progress;
  p->Val += 1;
  ReportProgress(p, int(p->Per * p->Val));
}

bool PngrRows(TPngrState& s) {
  if (setjmp(png_jmpbuf(s.png))) return false;
  const int w = int(s.width);
  for (int pass = 0; pass < s.passes; ++pass) {
    for (int y = 0; y < int(s.height); ++y) {
      Byte* row = s.image->GetScanline(y);
      if (s.alphaRow) {
        Byte* m = s.mask->GetScanline(y);
        Byte* a = s.alphaRow;
        // Later passes add their pixels to what the earlier ones left.
        for (int x = 0; x < w; ++x, a += 4) {
          a[0] = row[3 * x];
          a[1] = row[3 * x + 1];
          a[2] = row[3 * x + 2];
          a[3] = m[x];
        }
        png_read_row(s.png, s.alphaRow, nullptr);
        a = s.alphaRow;
        for (int x = 0; x < w; ++x, a += 4) {
          row[3 * x] = a[0];
          row[3 * x + 1] = a[1];
          row[3 * x + 2] = a[2];
          m[x] = a[3];
        }
      } else {
        png_read_row(s.png, row, nullptr);
      }
      PngrStepProgress(s);
      if (*s.aborting) return false;
    }
  }
  png_read_end(s.png, nullptr);
  return true;
}

// The mask of a native read from its indices or levels, once every
// interlace pass is in; full while no pixel is transparent.
void PngrNativeMask(const TPngrState& s, TVQBitmap& image, TVQMask& mask) {
  const int w = int(s.width);
  bool full = true;
  for (int y = 0; y < int(s.height); ++y) {
    const Byte* row = image.GetScanline(y);
    Byte* m = mask.GetScanline(y);
    Byte least = 255;
    for (int x = 0; x < w; ++x) {
      m[x] = s.alphaOf[row[x]];
      least = std::min(least, m[x]);
    }
    full = full && least == 255;
  }
  mask.Full = full;
}

// Bytes a row of the format takes from libpng.
png_size_t PngrFormatRowBytes(TVQPixelFormat format, int width, int channels) {
  switch (format) {
    case vqBits1: return png_size_t((width + 7) / 8);
    case vqPalette8:
    case vqGray8: return png_size_t(width);
    default: return png_size_t(width) * std::size_t(channels);
  }
}

void PngLoadFilter(TStream& Stream, TVQBitmap* Image, TIOParamsVals* Params, TVQFilterLoadArgs& Args,
                   TVQProgressRec& Progress) {
  LoadPngImage(Stream, Image, Params, Args.NoAlphaMask, Args.Mask, Args.ParamsOnly, Progress);
}

void PngSaveFilter(TStream& Stream, TVQBitmap* Image, TIOParamsVals* Params, TVQFilterSaveArgs& Args,
                   TVQProgressRec& Progress) {
  SavePngImage(Stream, Image, Params, Args.AlphaMask, Progress);
}

const bool kPngrRegistered = [] {
  RegisterPngFilter();
  return true;
}();

}  // namespace

void RegisterPngFilter() { SetBuiltInFilter(ioPNG, PngLoadFilter, PngSaveFilter); }

bool IsPngStream(TStream* Stream) {
  TStreamPositionGuard guard(Stream);
  png_byte signature[8];
  if (!ReadExact(Stream, signature, sizeof signature)) return false;
  // Four bytes decide, as the reader's own check does: "\x89PNG".
  return png_sig_cmp(signature, 0, 4) == 0;
}

void LoadPngImage(TStream& Stream, TVQBitmap* Bitmap, TIOParamsVals* Params, bool NoAlphaMask,
                  std::unique_ptr<TVQMask>& Mask, bool ParamsOnly, TVQProgressRec& Progress) {
  bool localAbort = false;
  std::vector<Byte> block(kPngrReadBlock);
  TPngrState s;
  s.stream = &Stream;
  s.block = block.data();
  s.aborting = Progress.Aborting ? Progress.Aborting : &localAbort;
  s.noAlphaMask = NoAlphaMask;
  s.native = Params->NativePixelFormat;
  s.screenBackground = Params->PngBackground;
  s.progress = &Progress;
  bool ok = PngrHeader(s);
  std::vector<Byte> alphaRow;
  if (ok) {
    if (s.fileBackground) Params->PngBackground = s.background;
    Params->Width = std::int32_t(s.width);
    Params->Height = std::int32_t(s.height);
    Params->BitsPerSample = s.bitDepth;
    switch (s.colorType) {
      case PNG_COLOR_TYPE_RGB: Params->SamplesPerPixel = 3; break;
      case PNG_COLOR_TYPE_GRAY_ALPHA: Params->SamplesPerPixel = 2; break;
      case PNG_COLOR_TYPE_RGB_ALPHA: Params->SamplesPerPixel = 4; break;
      default: Params->SamplesPerPixel = 1; break;
    }
    png_uint_32 ppmX = 0, ppmY = 0;
    int unit = 0;
    int dpiX = 0, dpiY = 0;
    if (png_get_pHYs(s.png, s.info, &ppmX, &ppmY, &unit) && unit == PNG_RESOLUTION_METER) {
      dpiX = int(std::lround(ppmX * 2.54 / 100));
      dpiY = int(std::lround(ppmY * 2.54 / 100));
    }
    Params->SetDpiX(dpiX > 0 ? dpiX : kIODefaultDpi);
    Params->SetDpiY(dpiY > 0 ? dpiY : kIODefaultDpi);
    Params->SetColorMap(nullptr, 0);
    png_colorp plte = nullptr;
    int count = 0;
    if (s.colorType == PNG_COLOR_TYPE_PALETTE && png_get_PLTE(s.png, s.info, &plte, &count) && count > 0) {
      std::vector<TRGBPixel> map(static_cast<std::size_t>(count));
      for (int i = 0; i < count; ++i) map[std::size_t(i)] = {plte[i].blue, plte[i].green, plte[i].red};
      Params->SetColorMap(map.data(), count);
    }
    Params->PngInterlaced = s.interlace != PNG_INTERLACE_NONE;
  }
  if (ok && !ParamsOnly) {
    try {
      TVQPixelFormat format = vqRGB24;
      if (s.packedBits) {
        format = vqBits1;
      } else if (Params->NativePixelFormat && (s.bitDepth == 8 || s.indexBytes) && s.channels == 1) {
        format = s.colorType == PNG_COLOR_TYPE_PALETTE ? vqPalette8 : vqGray8;
      }
      const bool alpha = s.channels == 4 && !NoAlphaMask && format == vqRGB24;
      const bool nativeAlpha = s.nativeAlpha && (format == vqPalette8 || format == vqGray8);
      // What libpng will write must be exactly what a row of the bitmap
      // (or of the alpha buffer) holds.
      const png_size_t expected = PngrFormatRowBytes(format, int(s.width), alpha ? 4 : s.channels);
      const bool shapeOk = format == vqRGB24 ? (s.channels == 3 || alpha) : s.channels == 1;
      if (!shapeOk || expected != s.rowBytes) {
        ok = false;
      } else {
        Bitmap->Allocate(int(s.width), int(s.height), format);
        if (Bitmap->GetRowLength() < int(s.rowBytes) && !alpha) ok = false;
        if (format == vqPalette8) {
          // A palette file says how many entries it uses; a grey one uses them all.
          if (s.colorType == PNG_COLOR_TYPE_PALETTE) Bitmap->SetPaletteCount(std::clamp(Params->ColorMapCount(), 1, 256));
          const TRGBPixel* map = Params->ColorMap();
          for (int i = 0; i < 256; ++i)
            Bitmap->SetPaletteColor(i, i < Params->ColorMapCount() ? map[i] : TRGBPixel{});
        }
        if (alpha || nativeAlpha) {
          if (!Mask) Mask = std::make_unique<TVQMask>();
          Mask->AllocateBits(int(s.width), int(s.height), 8);
        }
        if (alpha) {
          // Interlace passes add to what the mask holds.
          Mask->Fill(255);
          alphaRow.assign(s.rowBytes, 0);
          s.alphaRow = alphaRow.data();
          s.mask = Mask.get();
        }
        s.image = Bitmap;
        Progress.Val = 0;
        Progress.Per = 100.0 / (double(s.height) * s.passes);
        if (ok) ok = PngrRows(s);
        // Flipped once all passes are in: an interlaced file's later passes
        // add their pixels to the rows the earlier ones left.
        if (ok && s.flipBits) InvertBitmapBits(Bitmap);
        if (alpha && Mask) Mask->Full = false;
        if (ok && nativeAlpha) PngrNativeMask(s, *Bitmap, *Mask);
      }
    } catch (...) {
      ok = false;
    }
  }
  if (s.png) png_destroy_read_struct(&s.png, s.info ? &s.info : nullptr, nullptr);
  // The stream is left where libpng stopped, not where the block did.
  if (s.held > s.taken) {
    try {
      Stream.Seek(-std::int64_t(s.held - s.taken), soCurrent);
    } catch (...) {
    }
  }
  if (!ok) *s.aborting = true;
}
