/*
 * Turns a stream format record into a decoder for one of four codecs and a packed DIB buffer whose
 * header and colour table Open writes once. Decode then rewrites only the rows for each chunk. Raw
 * rows are copied, or converted from bit fields to 24 bits. Run-length chunks draw over the
 * current picture. JPEG chunks go to AviDecodeJpeg, which writes the rows downward through a
 * negative pitch. Decode, Clear and Row all rely on the strides, rowsAt_ and buffer that Open
 * sets.
 */
#include "platform/sys/AviFrames.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/sys/AviFile.h"

namespace {

constexpr DWORD kAviBiRgb = 0;
constexpr DWORD kAviBiRle8 = 1;
constexpr DWORD kAviBiRle4 = 2;
constexpr DWORD kAviBiBitfields = 3;
// The size of the info header. Width, height, bit count, compression and colours used are read
// from it at offsets 4, 8, 14, 16 and 32.
constexpr std::size_t kAviInfoHeader = 40;

DWORD AviGetU32(const Byte* p) { return DWORD(p[0]) | (DWORD(p[1]) << 8) | (DWORD(p[2]) << 16) | (DWORD(p[3]) << 24); }
Word AviGetU16(const Byte* p) { return Word(p[0] | (p[1] << 8)); }
void AviPutU32(Byte* p, DWORD v) {
  for (int i = 0; i < 4; ++i) p[i] = Byte(v >> (8 * i));
}
void AviPutU16(Byte* p, Word v) {
  p[0] = Byte(v);
  p[1] = Byte(v >> 8);
}

// Rows are padded to 4 bytes. For example, width 3 at 24 bits gives (72 + 31) / 32 * 4 = 12 bytes,
// and width 5 at 4 bits gives 4 bytes.
std::uint64_t AviStride(std::uint64_t width, int bits) { return (width * unsigned(bits) + 31) / 32 * 4; }

bool AviIsRawCode(DWORD c) {
  return c == kAviBiRgb || c == mmioFOURCC('D', 'I', 'B', ' ') || c == mmioFOURCC('R', 'G', 'B', ' ') ||
         c == mmioFOURCC('R', 'A', 'W', ' ');
}
bool AviIsRleCode(DWORD c) { return c == mmioFOURCC('m', 'r', 'l', 'e') || c == mmioFOURCC('M', 'R', 'L', 'E'); }
bool AviIsMjpegCode(DWORD c) { return c == mmioFOURCC('M', 'J', 'P', 'G') || c == mmioFOURCC('m', 'j', 'p', 'g'); }

}  // namespace

bool TAviFrameDecoder::Open(const Byte* strf, std::size_t size, std::uint64_t maxPixels) {
  if (!strf || size < kAviInfoHeader) return false;
  const DWORD headerSize = AviGetU32(strf);
  // A header longer than 40 bytes is allowed; its colour table or masks then start at headerSize.
  if (headerSize < kAviInfoHeader || headerSize > size) return false;
  const std::int32_t width = std::int32_t(AviGetU32(strf + 4));
  const std::int32_t height = std::int32_t(AviGetU32(strf + 8));
  const int bits = AviGetU16(strf + 14);
  const DWORD compression = AviGetU32(strf + 16);
  const DWORD colorsUsed = AviGetU32(strf + 32);
  // INT32_MIN is refused because negating it overflows.
  if (width <= 0 || height == 0 || height == INT32_MIN) return false;
  width_ = width;
  topDown_ = height < 0;
  height_ = topDown_ ? -height : height;
  // The product is taken in 64 bits and checked before anything is allocated.
  if (std::uint64_t(width_) * std::uint64_t(height_) > maxPixels) return false;
  inBits_ = bits;

  convertMasks_ = false;
  if (AviIsRawCode(compression)) {
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    codec_ = TAviCodec::Raw;
    outBits_ = bits;
  } else if (compression == kAviBiBitfields) {
    if (bits != 16 && bits != 32) return false;
    // The masks follow a 40-byte header; longer headers hold them inside.
    const Byte* m = nullptr;
    // Masks come after the header when 12 bytes remain; otherwise they sit at offsets 40 to 51 of
    // a header of at least 52 bytes.
    if (size - headerSize >= 12)
      m = strf + headerSize;
    else if (headerSize >= 52)
      m = strf + kAviInfoHeader;
    else
      return false;
    const DWORD red = AviGetU32(m), green = AviGetU32(m + 4), blue = AviGetU32(m + 8);
    // The masks are stored blue, green, red so that channel c lands in output byte c of a B,G,R
    // pixel.
    masks_[0] = blue;
    masks_[1] = green;
    masks_[2] = red;
    codec_ = TAviCodec::Raw;
    outBits_ = bits;
    const bool is555 = bits == 16 && red == 0x7C00 && green == 0x03E0 && blue == 0x001F;
    const bool is888 = bits == 32 && red == 0xFF0000 && green == 0xFF00 && blue == 0xFF;
    // 5-5-5 and 8-8-8 keep their depth and are copied unchanged; any other layout is rescaled to
    // 24 bits.
    if (!is555 && !is888) {
      for (int c = 0; c < 3; ++c) {
        const DWORD mask = masks_[c];
        if (bits == 16 && mask > 0xFFFF) return false;
        shifts_[c] = mask ? std::countr_zero(mask) : 0;
        const DWORD value = mask >> shifts_[c];
        // For example, mask 0x07E0 shifts by 5 to 0x3F and is accepted. Mask 0x0F0F leaves 0xF0F,
        // and 0xF0F & 0xF10 is nonzero, so it is refused. A zero mask is accepted and its channel
        // comes out 0.
        if ((value & (value + 1)) != 0) return false;  // not one run of bits
        maxima_[c] = value;
      }
      convertMasks_ = true;
      outBits_ = 24;
    }
  } else if ((compression == kAviBiRle8 || AviIsRleCode(compression)) && bits == 8) {
    codec_ = TAviCodec::Rle8;
    outBits_ = 8;
  } else if ((compression == kAviBiRle4 || AviIsRleCode(compression)) && bits == 4) {
    codec_ = TAviCodec::Rle4;
    outBits_ = 4;
  } else if (AviIsMjpegCode(compression)) {
    codec_ = TAviCodec::Mjpeg;
    outBits_ = 24;
  } else {
    return false;
  }
  // Run-length and JPEG pictures are stored bottom-up only.
  if (topDown_ && codec_ != TAviCodec::Raw) return false;

  inStride_ = std::size_t(AviStride(std::uint64_t(width_), inBits_));
  outStride_ = std::size_t(AviStride(std::uint64_t(width_), outBits_));
  // At 8 bits there are 256 entries, so the rows start at 40 + 1024 = 1064.
  const std::size_t tableEntries = outBits_ <= 8 ? std::size_t(1) << outBits_ : 0;
  const std::size_t rowsBytes = outStride_ * std::size_t(height_);
  rowsAt_ = kAviInfoHeader + tableEntries * 4;
  const std::uint64_t pixels = std::uint64_t(width_) * std::uint64_t(height_);
  switch (codec_) {
    case TAviCodec::Raw: maxChunk_ = inStride_ * std::size_t(height_); break;
    // A literal run costs at most a byte and a half per pixel over its
    // pixels; a JPEG picture stays well under twice its raw size.
    case TAviCodec::Rle8:
    case TAviCodec::Rle4: maxChunk_ = std::size_t(pixels * 2 + std::uint64_t(height_) * 4 + 65536); break;
    case TAviCodec::Mjpeg: maxChunk_ = std::size_t(pixels * 6 + 65536); break;
  }

  // The buffer starts zeroed, so rows begin black and table entries that are not copied stay 0.
  dib_.assign(rowsAt_ + rowsBytes, 0);
  Byte* h = dib_.data();
  AviPutU32(h, kAviInfoHeader);
  AviPutU32(h + 4, DWORD(width_));
  AviPutU32(h + 8, DWORD(height_));
  AviPutU16(h + 12, 1);
  AviPutU16(h + 14, Word(outBits_));
  AviPutU32(h + 16, kAviBiRgb);
  AviPutU32(h + 20, DWORD(rowsBytes));
  AviPutU32(h + 32, DWORD(tableEntries));
  if (tableEntries) {
    // Entries the stream format leaves out stay black.
    std::size_t entries = colorsUsed && colorsUsed < tableEntries ? colorsUsed : tableEntries;
    // The table is cut to what the record actually holds after its header.
    entries = std::min(entries, (size - headerSize) / 4);
    std::memcpy(h + kAviInfoHeader, strf + headerSize, entries * 4);
    // The reserved fourth byte of each table entry is cleared.
    for (std::size_t i = 0; i < entries; ++i) h[kAviInfoHeader + i * 4 + 3] = 0;
  }
  return true;
}

// Only the rows are zeroed; the header and colour table are kept.
void TAviFrameDecoder::Clear() { std::memset(dib_.data() + rowsAt_, 0, dib_.size() - rowsAt_); }

bool TAviFrameDecoder::Decode(const Byte* data, std::size_t size, bool key) {
  switch (codec_) {
    case TAviCodec::Raw: return DecodeRaw(data, size);
    case TAviCodec::Rle8:
    case TAviCodec::Rle4:
      // Non-key frames draw over the previous picture, so frames must be fed in order from the
      // last key frame.
      if (key) Clear();
      DecodeRle(data, size);
      return true;
    case TAviCodec::Mjpeg:
      Clear();
      // JPEG's top row is the DIB's last row, so the call passes that row with a negative pitch.
      // Clearing first leaves any uncovered part of a smaller picture black.
      return AviDecodeJpeg(data, size, Row(height_ - 1), -std::ptrdiff_t(outStride_), width_, height_);
  }
  return false;
}

bool TAviFrameDecoder::DecodeRaw(const Byte* data, std::size_t size) {
  // For example, width 3 at 24 bits needs 9 bytes per row against a 12-byte stride.
  const std::size_t rowBytes = (std::size_t(width_) * unsigned(inBits_) + 7) / 8;
  // The last row's padding may be missing.
  if (size < inStride_ * std::size_t(height_ - 1) + rowBytes) return false;
  for (int y = 0; y < height_; ++y) {
    // Top-down sources are read in reverse so that output row 0 is the bottom row.
    const Byte* src = data + inStride_ * std::size_t(topDown_ ? height_ - 1 - y : y);
    Byte* dst = Row(y);
    if (!convertMasks_) {
      std::memcpy(dst, src, rowBytes);
      continue;
    }
    const int step = inBits_ / 8;
    for (int x = 0; x < width_; ++x, src += step, dst += 3) {
      const DWORD v = step == 2 ? DWORD(AviGetU16(src)) : AviGetU32(src);
      for (int c = 0; c < 3; ++c) {
        const std::uint64_t max = maxima_[c];
        const std::uint64_t part = (v & masks_[c]) >> shifts_[c];
        // Rounds to 0..255. For example, a 5-bit part 16 with maximum 31 gives (4080 + 15) / 31 =
        // 132.
        dst[c] = max ? Byte((part * 255 + max / 2) / max) : 0;
      }
    }
  }
  return true;
}

// Runs, literals, line ends and jumps as in run-length DIBs; pixels nothing
// reaches keep what the picture held. Everything is clipped to the picture
// and the data's end simply ends the frame.
void TAviFrameDecoder::DecodeRle(const Byte* data, std::size_t size) {
  const bool four = codec_ == TAviCodec::Rle4;
  // At 4 bits, even pixels use the high nibble and odd pixels the low one.
  auto put = [&](int x, int y, Byte v) {
    Byte* row = Row(y);
    if (!four) {
      row[x] = v;
    } else if (x & 1) {
      row[x / 2] = Byte((row[x / 2] & 0xF0) | (v & 0x0F));
    } else {
      row[x / 2] = Byte((row[x / 2] & 0x0F) | (v << 4));
    }
  };
  int x = 0, y = 0;
  std::size_t i = 0;
  // Each code takes two bytes. A y past the picture, which a jump can cause, ends the frame.
  while (i + 2 <= size && y < height_) {
    const Byte n = data[i], c = data[i + 1];
    i += 2;
    if (n) {
      const int count = std::min<int>(n, width_ - x);
      if (!four) {
        std::memset(Row(y) + x, c, std::size_t(std::max(count, 0)));
      } else {
        // A 4-bit run alternates the high and low nibble of c.
        for (int k = 0; k < count; ++k) put(x + k, y, Byte(k & 1 ? c & 0x0F : c >> 4));
      }
      x = std::min(x + n, width_);
    } else if (c == 0) {
      x = 0;
      ++y;
    } else if (c == 1) {
      break;
    } else if (c == 2) {
      if (i + 2 > size) break;
      x = std::min(x + data[i], width_);
      y += data[i + 1];
      i += 2;
    } else {
      // At 4 bits, for example, c = 5 pixels take 3 bytes.
      const std::size_t bytes = four ? (std::size_t(c) + 1) / 2 : c;
      const std::size_t have = std::min(bytes, size - i);
      // A literal cut short by the data's end draws only the pixels it holds.
      const int pixels = int(four ? std::min<std::size_t>(c, have * 2) : have);
      for (int k = 0; k < pixels && x + k < width_; ++k) {
        const Byte v = four ? Byte(k & 1 ? data[i + k / 2] & 0x0F : data[i + k / 2] >> 4) : data[i + k];
        put(x + k, y, v);
      }
      x = std::min(x + c, width_);
      // Literals are padded to an even byte count, so the 3 bytes above advance i by 4.
      i += (bytes + 1) & ~std::size_t(1);
    }
  }
}
