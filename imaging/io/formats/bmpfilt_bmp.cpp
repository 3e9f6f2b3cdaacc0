// BMP reading and writing.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/core/base/vqzutils_containers.h"
#include "imaging/core/base/vqzutils_budget.h"
#include "imaging/core/colour/neurquant.h"
#include "imaging/core/colour/pictoraproc_bitdepth.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/io/formats/bmpfilt.h"
#include "imaging/io/formats/bmpfilt_dib.h"
#include "imaging/io/formats/bmpfilt_rle.h"
#include "imaging/io/component/pictoraio_params.h"
#include "platform/graphics/BmpFormat.h"
#include "platform/graphics/ByteReader.h"
#include "platform/rtl/compute/ParallelRows.h"

namespace {

// The file header's 14 bytes: the "BM" type, the file size, four reserved bytes and the offset of
// the pixels from the file's start.
constexpr int kBmpFileHeaderSize = 14;
// The core header: its size, then 16-bit width, height, planes and depth; it is read as BmpVersion
// 2 and has 3-byte palette entries.
constexpr int kBmpCoreSize = 12;
constexpr int kBmpInfoSize = 40;
// Headers of any other size are read up to this many bytes, and the rest is skipped; 64 is
// reported as BmpVersion 3 and 40 as 1.
constexpr int kBmpLongSize = 64;

// A count of 0 or less reads nothing and returns 0, so callers can compare the result with the
// count they asked for.
std::int64_t BmpReadUpTo(TStream& s, void* buf, std::int64_t n) { return n > 0 ? s.Read(buf, n) : 0; }

// Counts the run of set bits that starts at the lowest set bit: 0x03E0 shifts out five zeros to
// 0x1F and gives 5. For a mask with gaps, only that lowest run is counted.
int BmpMaskWidth(std::uint32_t m) {
  if (!m) return 0;
  while (!(m & 1)) m >>= 1;
  int w = 0;
  while (m & 1) {
    ++w;
    m >>= 1;
  }
  return w;
}

}  // namespace

// Pixels per metre to dots per inch: 3780 / 100 * 2.54 = 96.01, rounded to 96. Zero or negative
// values, and any that round to 0, give the library's default.
int BmpDpiFromPpm(std::int32_t ppm) {
  const long d = std::lround(ppm / 100.0 * 2.54);
  return d > 0 ? int(d) : kIODefaultDpi;
}

// Only a 16-bit decoder does any setup. Each channel's mask is cut to the low 16 bits and split
// into a shift (low_) and a field (field_). For example, 0x03E0 gives a shift of 5 and a field of
// 31.
TBmpRowDecoder::TBmpRowDecoder(int width, int bits, const TRGBPixel* palette, bool indexed,
                               const std::uint32_t* masks, bool packedBits)
    : width_(width), bits_(bits), palette_(palette), indexed_(indexed), packedBits_(packedBits) {
  if (bits != 16) return;
  if (masks)
    for (int i = 0; i < 3; ++i) masks_[i] = masks[i];
  for (int i = 0; i < 3; ++i) {
    std::uint32_t m = masks_[i] & 0xFFFF;
    int low = 0;
    while (m && !(m & 1)) m >>= 1, ++low;
    const int w = BmpMaskWidth(m);
    low_[i] = low;
    field_[i] = w ? (1u << w) - 1 : 0;
    // Repeating the bits makes the largest value 255, as other readers do.
    for (std::uint32_t v = 0; w && w < 8 && v <= field_[i]; ++v) {
      std::uint32_t r = 0;
      int n = 0;
      for (; n < 8; n += w) r = r << w | v;
      scale_[i][v] = Byte(r >> (n - 8));
    }
  }
}

// Converts one padded file row into one image row. The output is packed bits copied as they are,
// one palette index per byte, or three bytes per pixel written in the order blue, green, red. In
// 1- and 4-bit rows, the first pixel sits in the high bits of its byte.
void TBmpRowDecoder::operator()(const Byte* in, Byte* out) const {
  const int w = width_;
  const TRGBPixel* palette = palette_;
  switch (bits_) {
    case 1:
      if (packedBits_) {
        std::memcpy(out, in, std::size_t((w + 7) / 8));
        break;
      }
      for (int x = 0; x < w; ++x) {
        const Byte i = (in[x >> 3] >> (7 - (x & 7))) & 1;
        if (indexed_) {
          out[x] = i;
        } else {
          out[x * 3] = palette[i].b, out[x * 3 + 1] = palette[i].g, out[x * 3 + 2] = palette[i].r;
        }
      }
      break;
    case 4:
      for (int x = 0; x < w; ++x) {
        const Byte i = (x & 1) ? (in[x / 2] & 15) : (in[x / 2] >> 4);
        if (indexed_) {
          out[x] = i;
        } else {
          out[x * 3] = palette[i].b, out[x * 3 + 1] = palette[i].g, out[x * 3 + 2] = palette[i].r;
        }
      }
      break;
    case 8:
      if (indexed_) {
        std::memcpy(out, in, std::size_t(w));
      } else {
        for (int x = 0; x < w; ++x)
          out[x * 3] = palette[in[x]].b, out[x * 3 + 1] = palette[in[x]].g, out[x * 3 + 2] = palette[in[x]].r;
      }
      break;
    case 16:
      for (int x = 0; x < w; ++x) {
        // A 16-bit pixel is a little-endian word. Channel 0, the first mask, goes to the third
        // output byte.
        const std::uint32_t p = std::uint32_t(in[x * 2] | (in[x * 2 + 1] << 8));
        for (int c = 0; c < 3; ++c) {
          const std::uint32_t f = field_[c], v = (p >> low_[c]) & f;
          // Fields of 8 bits or more are shifted down to their top 8 bits; narrower ones use the
          // scale table.
          out[x * 3 + 2 - c] = f < 255 ? scale_[c][v] : Byte(v >> (BmpMaskWidth(f) - 8));
        }
      }
      break;
    case 24: std::memcpy(out, in, std::size_t(w) * 3); break;
    case 32:
      // The fourth byte of each 32-bit pixel is dropped.
      for (int x = 0; x < w; ++x) out[x * 3] = in[x * 4], out[x * 3 + 1] = in[x * 4 + 1], out[x * 3 + 2] = in[x * 4 + 2];
      break;
    default: break;
  }
}

void LoadBmpImage(TStream& Stream, TVQBitmap* Bitmap, int Size, bool NoFileHeader, bool ParamsOnly,
                  TVQProgressRec& Progress, TIOParamsVals& Params) {
  bool dummyAbort = false;
  // With no abort flag from the caller, a local one is used, so the code below can set it without
  // checks.
  bool& abortFlag = Progress.Aborting ? *Progress.Aborting : dummyAbort;
  const std::int64_t start = Stream.Position();
  std::uint8_t fh[kBmpFileHeaderSize] = {};
  std::uint32_t pixelOffset = 0;
  // Without a file header, a header is built from the stream's size, and the pixel offset stays 0,
  // so the pixels are read right after the palette.
  if (NoFileHeader) {
    fh[0] = 'B';
    fh[1] = 'M';
    PutU32(fh + 2, std::uint32_t(std::min<std::int64_t>(Stream.Size(), 0xFFFFFFFF)));
  } else if (BmpReadUpTo(Stream, fh, kBmpFileHeaderSize) != kBmpFileHeaderSize) {
    abortFlag = true;
    return;
  }
  TByteReader f(fh, sizeof fh);
  const std::uint16_t type = f.U16();
  const std::uint32_t fileSize = f.U32();
  f.Skip(4);
  pixelOffset = NoFileHeader ? 0 : f.U32();
  std::int64_t size = Size;
  // A size from the caller wins; otherwise, the header's file size is used when it is above 0.
  if (size < 1 && fileSize > 0) size = fileSize;
  if (type != 0x4D42) {
    abortFlag = true;
    return;
  }
  std::uint8_t hs[4] = {};
  if (BmpReadUpTo(Stream, hs, 4) != 4) {
    abortFlag = true;
    return;
  }
  // The header's size is peeked at and the stream moved back, so each header read below starts at
  // the size field it skips.
  Stream.Seek(-4, soCurrent);
  const std::uint32_t headerSize = TByteReader(hs, 4).U32();
  // The colour map is cleared first, so a load that aborts before a palette is read leaves none.
  Params.SetColorMap(nullptr, 0);
  // Lookups go through a full table so an index past the file's palette
  // yields black.
  TRGBPixel palette[256] = {};
  int colorCount = 0;
  std::int64_t width = 0, height = 0;
  int bits = 0;
  std::uint32_t compression = 0, imageSize = 0;
  bool topDown = false;
  // The 5-5-5 layout is what 16-bit pixels use unless bitfield masks are read.
  std::uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
  if (headerSize == kBmpCoreSize) {
    std::uint8_t h[kBmpCoreSize] = {};
    BmpReadUpTo(Stream, h, kBmpCoreSize);
    TByteReader r(h, sizeof h);
    r.Skip(4);
    width = r.U16();
    height = r.U16();
    r.Skip(2);
    bits = r.U16();
    Params.BmpVersion = 2;
    Params.SetDpiX(kIODefaultDpi);
    Params.SetDpiY(kIODefaultDpi);
    if (bits >= 1 && bits <= 8) {
      colorCount = 1 << bits;
      std::uint8_t raw[256 * 3] = {};
      BmpReadUpTo(Stream, raw, colorCount * 3);
      for (int i = 0; i < colorCount; ++i) palette[i] = TRGBPixel{raw[i * 3], raw[i * 3 + 1], raw[i * 3 + 2]};
    }
  } else {
    // The depth lies at offset 14, so a shorter header cannot give it.
    if (headerSize < 16) {  // too short to hold the depth
      abortFlag = true;
      return;
    }
    std::uint8_t h[kBmpLongSize] = {};
    // A header between 16 and 64 bytes is read to its end only, and the fields past it stay 0: a
    // 16-byte header reads as uncompressed, with no colour count.
    BmpReadUpTo(Stream, h, std::min<std::uint32_t>(kBmpLongSize, headerSize));
    if (headerSize > kBmpLongSize) Stream.Seek(std::int64_t(headerSize) - kBmpLongSize, soCurrent);
    Params.BmpVersion = headerSize == kBmpLongSize ? 3 : headerSize == kBmpInfoSize ? 1 : 0;
    TByteReader r(h, sizeof h);
    r.Skip(4);
    width = r.I32();
    height = r.I32();
    r.Skip(2);
    bits = r.U16();
    compression = r.U32();
    imageSize = r.U32();
    const std::int32_t ppmX = r.I32(), ppmY = r.I32();
    std::uint32_t used = r.U32();
    // A negative height marks rows stored top to bottom.
    if (height < 0) {
      height = -height;
      topDown = true;
    }
    Params.SetDpiX(BmpDpiFromPpm(ppmX));
    Params.SetDpiY(BmpDpiFromPpm(ppmY));
    // More than 256 colours counts as none. No count on an 8-bit or shallower image means the full
    // 1 << bits. A palette listed for a deeper image is still read, so the stream moves past it.
    if (used > 256) used = 0;
    if (used == 0 && bits <= 8) used = 1u << bits;
    if (used > 0) {
      colorCount = int(used);
      std::uint8_t raw[256 * 4] = {};
      BmpReadUpTo(Stream, raw, colorCount * 4);
      for (int i = 0; i < colorCount; ++i) palette[i] = TRGBPixel{raw[i * 4], raw[i * 4 + 1], raw[i * 4 + 2]};
    }
    // For bitfield compression, headers of 52 bytes or more already hold the three masks at offset
    // 40; otherwise, the next 12 bytes of the stream are read as the masks.
    if (compression == 3) {
      // Longer headers carry the masks themselves.
      std::uint8_t m[12] = {};
      if (headerSize >= 52)
        std::memcpy(m, h + 40, 12);
      else
        BmpReadUpTo(Stream, m, 12);
      TByteReader mr(m, sizeof m);
      for (auto& v : masks) v = mr.U32();
    }
  }
  if (colorCount > 0) Params.SetColorMap(palette, colorCount);
  // Compression values other than 0 to 3 leave BmpCompression as it was.
  if (compression == 0 || compression == 3)
    Params.BmpCompression = 0;
  else if (compression == 1 || compression == 2)
    Params.BmpCompression = 1;
  // The pixel offset counts from where the BMP starts. It is checked against the stream before
  // seeking, so an offset past the data aborts.
  if (pixelOffset != 0) {
    // A stream read as it comes is measured no further than it must be.
    if (!StreamHolds(Stream, start + std::int64_t(pixelOffset))) {
      abortFlag = true;
      return;
    }
    Stream.SetPosition(start + pixelOffset);
  }
  // Without a known size, the header's image size is the run-length data's length. Example: size
  // 5000, with the position 1078 bytes past the start, leaves 3922 bytes; the result is then
  // capped at what the stream holds.
  std::int64_t rleLength = size >= 1 ? size - (Stream.Position() - start) : std::int64_t(imageSize);
  rleLength = StreamBytesLeftUpTo(Stream, std::max<std::int64_t>(rleLength, 0));
  // A negative width is refused. The pixel budget is checked only when both sides are above 0.
  if (width < 0 || (width > 0 && height > 0 && !VQBudgetAllowsPixels(width, height))) {
    abortFlag = true;
    return;
  }
  Params.Width = int(width);
  Params.Height = int(height);
  const bool native = Params.NativePixelFormat;
  switch (bits) {
    case 1: Params.BitsPerSample = 1, Params.SamplesPerPixel = 1; break;
    case 4: Params.BitsPerSample = 4, Params.SamplesPerPixel = 1; break;
    case 8: Params.BitsPerSample = 8, Params.SamplesPerPixel = 1; break;
    // 16-bit pixels report 5 bits per sample whatever their masks are.
    case 16: Params.BitsPerSample = 5, Params.SamplesPerPixel = 3; break;
    case 24:
    case 32: Params.BitsPerSample = 8, Params.SamplesPerPixel = 3; break;
    default: break;
  }
  // A parameters-only read stops here, so a header with zero sides still fills Params without
  // aborting.
  if (ParamsOnly || !Bitmap) return;
  // A header without pixels describes no picture: nothing is loaded.
  if (width == 0 || height == 0) {
    abortFlag = true;
    return;
  }
  const int w = int(width), hgt = int(height);
  // Run-length records are read first: those that cannot write the
  // picture they claim are refused before it is allocated.
  const bool rle = (bits == 8 && compression == 1) || (bits == 4 && compression == 2);
  std::vector<Byte> data;
  if (rle) {
    // The buffer is sized to the expected length, capped at the largest int, then shrunk to the
    // bytes actually read.
    data.resize(std::size_t(std::min<std::int64_t>(rleLength, 0x7FFFFFFF)));
    data.resize(std::size_t(std::max<std::int64_t>(0, BmpReadUpTo(Stream, data.data(), std::int64_t(data.size())))));
    if (!BmpRleCanFill(data.data(), data.size(), bits == 4, w, hgt)) {
      abortFlag = true;
      return;
    }
  }
  // 1 bit stays 1 bit when its colours are black and white (flipped when
  // white comes first); other two colours are a palette like any other.
  const bool flipBits = bits == 1 && palette[0] == TRGBPixel{255, 255, 255} && palette[1] == TRGBPixel{0, 0, 0};
  const bool packedBits = bits == 1 && (flipBits || (palette[0] == TRGBPixel{0, 0, 0} &&
                                                     palette[1] == TRGBPixel{255, 255, 255}));
  // Palette pixels stay indices only when the caller asks for the native format; otherwise, they
  // are expanded to 24-bit colour.
  const bool indexed = (bits == 1 || bits == 4 || bits == 8) && !packedBits && native;
  Bitmap->Allocate(w, hgt, packedBits ? vqBits1 : indexed ? vqPalette8 : vqRGB24);
  // Depths outside 1, 4, 8, 16, 24 and 32 leave the allocated bitmap as it is.
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return;
  if (indexed) {
    for (int i = 0; i < colorCount; ++i) Bitmap->SetPaletteColor(i, palette[i]);
    // The file's own count, as far as the depth can index it.
    const int inUse = std::clamp(colorCount, 1, 1 << bits);
    Bitmap->PaletteColors = inUse;
    Bitmap->SetPaletteCount(inUse);
  }
  const double per = 100.0 / hgt;
  Progress.Per = per;
  if (rle) {
    const int n = int(data.size());
    // The palette is passed to the decoders only when the bitmap holds 24-bit colour.
    const TRGBPixel* pal = indexed ? nullptr : palette;
    if (bits == 8)
      DecodeRle8(Bitmap, data.data(), n, topDown, Progress, pal);
    else
      DecodeRle4(Bitmap, data.data(), n, topDown, Progress, pal);
    return;
  }
  const bool plain = compression == 0 || (bits == 16 && compression == 3) || bits == 24 || bits == 32;
  if (!plain) return;
  // File rows are padded to 4 bytes: a width of 3 at 24 bits is 72 bits, so (72 + 31) / 32 = 3
  // words, or 12 bytes.
  const std::int64_t rowLen = ((width * bits + 31) / 32) * 4;
  // One file row into one image row; the depth is fixed for the whole image.
  const TBmpRowDecoder convert(w, bits, palette, indexed, masks, packedBits);
  // Rows are read a band at a time (about 4 MB) and converted on all cores.
  const int band = int(std::clamp<std::int64_t>((std::int64_t(1) << 22) / rowLen, 1, hgt));
  std::vector<Byte> block(std::size_t(rowLen * band));
  const bool fileBacked = Bitmap->Location() == vqTempFile;
  for (int k0 = 0; k0 < hgt;) {
    int rows = 0;
    const int want = std::min(band, hgt - k0);
    // Progress is reported for each row of the band. Once abortFlag is set, no more rows are
    // counted, so the band ends early.
    while (rows < want) {
      if (Progress.OnProgress) Progress.OnProgress(Progress.Sender, int((k0 + rows) * per));
      if (abortFlag) break;
      ++rows;
    }
    const std::int64_t got = std::max<std::int64_t>(0, BmpReadUpTo(Stream, block.data(), rowLen * rows));
    // A short read ends the image; a partial last row gets zeros.
    const int full = int(got / rowLen), done = std::min(rows, full + (got % rowLen ? 1 : 0));
    if (got % rowLen) std::fill(block.begin() + got, block.begin() + std::int64_t(done) * rowLen, Byte(0));
    auto convertRows = [&](int b, int e) {
      for (int i = b; i < e; ++i) {
        const int k = k0 + i;
        // Bottom-up files put file row k at image row hgt - 1 - k.
        convert(block.data() + std::int64_t(i) * rowLen, Bitmap->GetScanline(topDown ? k : hgt - 1 - k));
      }
    };
    // A file-backed image holds one row at a time.
    if (fileBacked)
      convertRows(0, done);
    else
      ParallelRows(done, convertRows);
    // A short read, or an abort partway through a band, ends the image after the rows already
    // converted.
    if (done < want) break;
    k0 += rows;
  }
  if (flipBits) InvertBitmapBits(Bitmap);
}

namespace {

// The largest index a palette picture's pixels use.
int BmpLargestIndex(TVQBitmap& picture) {
  const int w = picture.GetWidth();
  Byte largest = 0;
  TVQViewAccessScope readOnly(picture, vqRead);
  // Only the first width bytes of each row are scanned. A picture with no rows gives 0.
  for (int y = 0; y < picture.GetHeight(); ++y) {
    const Byte* row = picture.GetScanline(y);
    largest = std::max(largest, *std::max_element(row, row + w));
  }
  return largest;
}

}  // namespace

void SaveBmpImage(TStream& Stream, TVQBitmap* Bitmap, TIOParamsVals& Params, TVQProgressRec& Progress) {
  bool dummyAbort = false;
  bool& abortFlag = Progress.Aborting ? *Progress.Aborting : dummyAbort;
  if (!Bitmap || Bitmap->IsEmpty()) {
    abortFlag = true;
    return;
  }
  // Only depths 1, 4, 8 and 24 are written: any other BitsPerSample gives 8 for one sample per
  // pixel and 24 otherwise.
  const int depth = (Params.BitsPerSample == 1 || Params.BitsPerSample == 4) ? Params.BitsPerSample
                    : Params.SamplesPerPixel == 1                             ? 8
                                                                              : 24;
  const std::int64_t start = Stream.Position();
  const int w = Bitmap->GetWidth(), h = Bitmap->GetHeight();
  const bool core = Params.BmpVersion == 2;
  // BmpVersion 2 writes the core header and 3 the 64-byte one; any other version writes the
  // 40-byte header.
  const int headerSize = core ? kBmpCoreSize : Params.BmpVersion == 3 ? kBmpLongSize : kBmpInfoSize;
  // A core header holds 16-bit sizes; larger images would come out wrong.
  if (core && (w > 0xFFFF || h > 0xFFFF)) {
    abortFlag = true;
    return;
  }
  // Run-length output needs a non-core header and 4 or 8 bits. 4 bits is written as compression 2
  // and 8 bits as 1.
  const bool rle = Params.BmpCompression == 1 && !core && (depth == 4 || depth == 8);
  std::uint8_t fh[kBmpFileHeaderSize] = {'B', 'M'};
  std::uint8_t hd[kBmpLongSize] = {};
  PutU32(hd, std::uint32_t(headerSize));
  if (core) {
    PutU16(hd + 4, std::uint16_t(w));
    PutU16(hd + 6, std::uint16_t(h));
    PutU16(hd + 8, 1);
  } else {
    PutU32(hd + 4, std::uint32_t(w));
    PutU32(hd + 8, std::uint32_t(h));
    PutU16(hd + 12, 1);
    PutU32(hd + 16, rle ? (depth == 4 ? 2u : 1u) : 0u);
    PutU32(hd + 24, IODotsPerMetre(Params.DpiX()));
    PutU32(hd + 28, IODotsPerMetre(Params.DpiY()));
    PutU32(hd + 32, depth <= 8 ? (1u << depth) : 0u);
    PutU32(hd + 36, 1u << depth);
  }
  // The headers go out first with the depth, sizes and pixel offset still zero. They are written
  // again at the end, once these are known, so the stream must allow seeking back.
  SafeStreamWrite(&Stream, abortFlag, fh, kBmpFileHeaderSize);
  SafeStreamWrite(&Stream, abortFlag, hd, headerSize);
  if (abortFlag) return;

  // The image the rows come from, converted where the depth needs it.
  std::unique_ptr<TVQBitmap> copy;
  TVQBitmap* src = Bitmap;
  const TVQPixelFormat fmt = Bitmap->GetPixelFormat();
  auto convertedCopy = [&](TVQPixelFormat to) {
    copy = std::make_unique<TVQBitmap>();
    copy->Assign(Bitmap);
    copy->SetPixelFormat(to);
    src = copy.get();
  };
  TRGBPixel pal[256] = {};
  int palCount = 0;
  std::unique_ptr<TVQQuantizer> quant;
  // Formats without a path of their own to the output depth go through
  // 24 bits first.
  if (fmt != vqBits1 && fmt != vqPalette8 && fmt != vqGray8 && fmt != vqRGB24) convertedCopy(vqRGB24);
  if (depth == 1) {
    // The 1-bit palette is black (the zeroed entry) and white; a picture that is not already
    // bilevel is reduced to those two colours.
    palCount = 2;
    pal[1] = TRGBPixel{255, 255, 255};
    if (fmt != vqBits1) {
      copy = BilevelBitmap(src, pal[0], pal[1]);
      src = copy.get();
    }
  } else if (depth == 24) {
    if (src->GetPixelFormat() != vqRGB24) convertedCopy(vqRGB24);
  } else {
    palCount = 1 << depth;
    // A palette picture whose indices the depth holds keeps them; any other
    // picture whose colours fit keeps its colours.
    if (!(src->GetPixelFormat() == vqPalette8 && BmpLargestIndex(*src) < palCount) &&
        src->GetPixelFormat() != vqRGB24)
      convertedCopy(vqRGB24);
    if (src->GetPixelFormat() == vqPalette8)
      quant = std::make_unique<TVQQuantizer>(src, pal, palCount, -1);
    else
      quant = std::make_unique<TVQQuantizer>(src, pal, palCount, TVQQuantizer::TExactFirst{});
  }
  if (palCount > 0) {
    Params.SetColorMap(pal, palCount);
    std::vector<Byte> raw;
    for (int i = 0; i < palCount; ++i) {
      raw.push_back(pal[i].b);
      raw.push_back(pal[i].g);
      raw.push_back(pal[i].r);
      // Core palette entries take 3 bytes; other headers add a zero fourth byte.
      if (!core) raw.push_back(0);
    }
    SafeStreamWrite(&Stream, abortFlag, raw.data(), std::int64_t(raw.size()));
  }
  const std::int64_t dataStart = Stream.Position();
  const std::int64_t rowLen = ((std::int64_t(w) * depth + 31) / 32) * 4;
  // Run-length rows get a buffer of width * 10 + 2 bytes; plain rows use their padded length.
  std::vector<Byte> out(std::size_t(rle ? std::int64_t(w) * 10 + 2 : rowLen));
  std::vector<Byte> idx(std::size_t(depth == 4 || depth == 8 ? w : 0));
  const double per = 100.0 / h;
  Progress.Per = per;
  const bool srcIndexed = src->GetPixelFormat() == vqPalette8;
  for (int r = 0; r < h && !abortFlag; ++r) {
    if (Progress.OnProgress) Progress.OnProgress(Progress.Sender, int(r * per));
    if (abortFlag) break;
    // Rows are written from the bottom of the picture up, as the positive height in the header
    // says.
    const Byte* in = src->GetScanline(h - 1 - r);
    std::int64_t n = rowLen;
    if (depth == 1 || depth == 24) {
      std::fill(out.begin(), out.end(), Byte(0));
      std::memcpy(out.data(), in, std::size_t(depth == 1 ? (w + 7) / 8 : w * 3));
    } else {
      if (srcIndexed)
        std::memcpy(idx.data(), in, std::size_t(w));
      else
        quant->ColorIndexRow(in, w, idx.data());
      if (depth == 4)
        for (auto& i : idx) i &= 15;
      if (rle) {
        n = depth == 8 ? EncodeRle8Row(idx.data(), w, out.data()) : EncodeRle4Row(idx.data(), w, out.data());
      } else {
        std::fill(out.begin(), out.end(), Byte(0));
        if (depth == 8)
          std::memcpy(out.data(), idx.data(), std::size_t(w));
        else
          for (int x = 0; x < w; ++x) out[std::size_t(x / 2)] |= Byte((x & 1) ? idx[std::size_t(x)] : idx[std::size_t(x)] << 4);
      }
    }
    SafeStreamWrite(&Stream, abortFlag, out.data(), n);
  }
  if (rle && !abortFlag) {
    const Byte eob[2] = {0, 1};
    // The end-of-bitmap code follows the last encoded row.
    SafeStreamWrite(&Stream, abortFlag, eob, 2);
  }
  if (abortFlag) return;
  const std::int64_t end = Stream.Position();
  PutU32(fh + 2, std::uint32_t(end - start));
  // Both the file size and the pixel offset count from where this BMP starts in the stream.
  PutU32(fh + 10, std::uint32_t(dataStart - start));
  if (core) {
    PutU16(hd + 10, std::uint16_t(depth));
  } else {
    PutU16(hd + 14, std::uint16_t(depth));
    // The image size covers the pixel data only, since dataStart lies past the palette.
    PutU32(hd + 20, std::uint32_t(end - dataStart));
  }
  Stream.SetPosition(start);
  SafeStreamWrite(&Stream, abortFlag, fh, kBmpFileHeaderSize);
  SafeStreamWrite(&Stream, abortFlag, hd, headerSize);
  // The stream is left at the end of the written BMP.
  Stream.SetPosition(end);
}
