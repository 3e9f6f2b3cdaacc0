// TIFF strips and tiles: each strip or tile read whole, its rows
// decompressed one at a time, the predictor undone, the samples spread to
// bytes and converted into the bitmap's rows and the alpha mask.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "imaging/core/base/vqzutils_containers.h"
#include "imaging/core/base/vqzutils_budget.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/core/raster/vqzutils_mask.h"
#include "imaging/io/component/pictoraio.h"
#include "imaging/io/component/pictoraio_params.h"
#include "imaging/io/formats/jpegfilt.h"
#include "imaging/io/coders/giflzw.h"
#include "imaging/io/coders/tifccitt.h"
#include "imaging/io/tiff/tiffilt_internal.h"

namespace {

// Decoded rows larger than this are refused.
constexpr std::int64_t kTiffMaxRowBytes = std::int64_t(1) << 28;
// A picture up to this size may claim more than its data holds (the rest
// stays 0, as for a cut file).
constexpr std::uint64_t kTiffBeyondDataPixels = std::uint64_t(1) << 20;
// Coded data may take more bytes than the rows it decodes to (CCITT codes
// of one-pixel runs, JPEG at its finest), but never this many times more:
// a coded strip is read no further than that, its own headers besides, and
// all strips together, shared bytes counted each time, no further than
// that many times the picture's bytes and a megabyte.
constexpr std::int64_t kTiffMostCodedRatio = 16;
constexpr std::int64_t kTiffCodedHeaderSlack = 1024;
constexpr std::int64_t kTiffDecodeSlack = std::int64_t(1) << 20;
// Most bytes one byte of data decodes to: PackBits (two bytes for 128).
constexpr std::uint64_t kTiffPackBitsMost = 64;
// A cut file still loads while its data holds half of its picture.
constexpr std::uint64_t kTiffCutFileSlack = 2;
// Zero bytes after every strip, so that a code reader looking a few bytes
// ahead stays inside the buffer.
constexpr int kTiffStripPad = 16;

// Row colour encodings of IOConvertRow.
enum : Byte { kTiffRcRGB = 0, kTiffRcBGR = 1, kTiffRcCMYK = 2, kTiffRcCMYK6 = 3, kTiffRcLab = 4,
              kTiffRcRGB16LE = 6, kTiffRcRGB16BE = 7 };

bool TiffIsCcitt(int c) { return c >= 2 && c <= 4; }

// a x b for sizes (both at least 0), held at the largest value.
std::int64_t TiffSizeProduct(std::int64_t a, std::int64_t b) {
  return a != 0 && b > INT64_MAX / a ? INT64_MAX : a * b;
}

constexpr int kTiffLzwClear = 256, kTiffLzwEnd = 257, kTiffLzwFirstFree = 258, kTiffLzwCodes = 4096;

// The bytes an LZW strip decodes to, by the rules of the strips' coder
// (codes of 9 to 12 bits, most significant bit first, widened one code
// early), up to its end code, its last whole code or a code the coder
// refuses. Only the strings' lengths are followed.
std::int64_t TiffLzwDecodedBytes(const Byte* d, std::int64_t size) {
  std::vector<std::uint16_t> length(kTiffLzwCodes, 1);
  int next = kTiffLzwFirstFree, width = 9, prev = -1;
  std::int64_t bit = 0, out = 0;
  while (bit + width <= size * 8) {
    const std::int64_t at = bit >> 3;
    std::uint32_t w = 0;
    for (int i = 0; i < 3; ++i) w = w << 8 | (at + i < size ? d[at + i] : 0u);
    const int code = int((w << (bit & 7) & 0xFFFFFF) >> (24 - width));
    bit += width;
    if (code == kTiffLzwClear) {
      next = kTiffLzwFirstFree, width = 9, prev = -1;
      continue;
    }
    if (code == kTiffLzwEnd || code > next || (code == next && prev < 0)) break;
    if (prev >= 0) {
      if (next >= kTiffLzwCodes - 1) break;
      length[std::size_t(next)] = std::uint16_t(length[std::size_t(prev)] + 1);
      ++next;
      width = next >= 2047 ? 12 : next >= 1023 ? 11 : next >= 511 ? 10 : 9;
    }
    out += code < 256 ? 1 : length[std::size_t(code)];
    prev = code;
  }
  return out;
}

// The rows of one strip or tile (or one plane of it).
class TTiffRowSource {
 public:
  TTiffRowSource(TTIFFVars& v, int width, std::int64_t rowBytes) : v_(v), width_(width), rowBytes_(rowBytes) {}
  ~TTiffRowSource() { EndLzw(); }
  TTiffRowSource(const TTiffRowSource&) = delete;
  TTiffRowSource& operator=(const TTiffRowSource&) = delete;

  // Reads the strip at offset: count bytes, or the rest of the stream when
  // count is 0, but no more than most; the bytes past the end of the
  // stream are not there. False when the strip starts past the end or
  // holds nothing.
  bool Load(std::uint32_t offset, std::uint32_t count, std::int64_t most) {
    EndLzw();
    at_ = 0;
    bit_ = 0;
    given_ = 0;
    lzwBytes_ = -1;
    const std::int64_t want = std::min(count ? std::int64_t(count) : v_.End - (v_.Base + offset), most);
    if (!TiffReadAt(v_, offset, want, data_) || data_.empty()) return false;
    size_ = std::int64_t(data_.size());
    data_.resize(data_.size() + kTiffStripPad, 0);
    if (TiffIsCcitt(v_.Compression)) ref_.assign(std::size_t(rowBytes_), 0xFF);
    return true;
  }

  // True when the strip's data holds no further row: all of it decoded, or
  // what is left only ends lines or pads.
  bool Ended() {
    switch (v_.Compression) {
      case 3:
      case 4: return CcittRestIsEmpty();
      case 5:
        if (lzwBytes_ < 0) lzwBytes_ = TiffLzwDecodedBytes(data_.data(), size_);
        return TiffSizeProduct(given_, rowBytes_) >= lzwBytes_;
      default: return at_ >= size_;
    }
  }

  // One decoded row of rowBytes into out; false when the data cannot be
  // decoded.
  bool Next(Byte* out) {
    ++given_;
    const Byte* d = data_.data();
    switch (v_.Compression) {
      case 1: {
        const std::int64_t n = std::clamp<std::int64_t>(size_ - at_, 0, rowBytes_);
        if (n > 0) std::memcpy(out, d + at_, std::size_t(n));
        if (n < rowBytes_) std::memset(out + n, 0, std::size_t(rowBytes_ - n));
        at_ += rowBytes_;
        return true;
      }
      case 2: {
        const std::int64_t from = std::min(at_, size_);
        at_ = from + std::min(size_ - from, DecodeCcittHuffman(out, d + from, size_ - from, v_.FillOrder, width_));
        return true;
      }
      case 3:
        if (v_.T4Options & 1)
          bit_ = DecodeCcitt2D(out, d, size_, v_.T4Options & 4, v_.FillOrder, bit_, ref_.data(), width_);
        else
          bit_ = DecodeCcitt1D(out, d, size_, v_.FillOrder, bit_, width_);
        return true;
      case 4:
        bit_ = DecodeCcitt2D(out, d, size_, v_.T4Options & 4, v_.FillOrder, bit_, ref_.data(), width_);
        return true;
      case 5: {
        const void* row = v_.LzwDecompress(d, size_, int(rowBytes_), &lzw_);
        if (!row) return false;
        std::memcpy(out, row, std::size_t(rowBytes_));
        return true;
      }
      case 32773: return PackBits(out);
      default: return false;
    }
  }

 private:
  bool PackBits(Byte* out) {
    const Byte* d = data_.data();
    std::int64_t o = 0;
    while (o < rowBytes_ && at_ < size_) {
      const auto n = std::int8_t(d[at_++]);
      if (n >= 0) {
        const std::int64_t k = n + 1;
        const std::int64_t take = std::min({k, rowBytes_ - o, std::max<std::int64_t>(size_ - at_, 0)});
        std::memcpy(out + o, d + at_, std::size_t(take));
        o += take;
        at_ += k;
      } else if (n != -128) {
        if (at_ >= size_) break;
        const Byte b = d[at_++];
        const std::int64_t k = std::min<std::int64_t>(1 - n, rowBytes_ - o);
        std::memset(out + o, b, std::size_t(k));
        o += k;
      }
    }
    if (o < rowBytes_) std::memset(out + o, 0, std::size_t(rowBytes_ - o));
    return true;
  }

  // From bit_ on: nothing but zero bits and ends of line (000000000001, in
  // two-dimensional Group 3 each with its tag bit), as closes a strip.
  bool CcittRestIsEmpty() const {
    const bool tagged = v_.Compression == 3 && (v_.T4Options & 1);
    const std::int64_t end = size_ * 8;
    auto one = [&](std::int64_t at) {
      const Byte b = data_[std::size_t(at >> 3)];
      return ((v_.FillOrder == 1 ? b >> (7 - (at & 7)) : b >> (at & 7)) & 1) != 0;
    };
    for (std::int64_t at = std::max<std::int64_t>(bit_, 0);;) {
      const std::int64_t zeros = at;
      while (at < end && !one(at)) ++at;
      if (at >= end) return true;
      if (at - zeros < 11) return false;
      at += tagged ? 2 : 1;
    }
  }

  void EndLzw() {
    if (lzw_ && v_.LzwDecompress) v_.LzwDecompress(nullptr, 0, 0, &lzw_);
    lzw_ = nullptr;
  }

  TTIFFVars& v_;
  int width_;
  std::int64_t rowBytes_;
  std::vector<Byte> data_;
  std::int64_t size_ = 0;
  std::int64_t at_ = 0;
  std::int64_t bit_ = 0;
  std::int64_t given_ = 0;     // rows decoded from this strip
  std::int64_t lzwBytes_ = -1;  // what its LZW data decodes to, once asked
  std::vector<Byte> ref_;
  void* lzw_ = nullptr;
};

// Turns decoded rows into bitmap rows; the layout is fixed for the image.
class TTiffRowConverter {
 public:
  TTiffRowConverter(TTIFFVars& v, TVQPixelFormat format) : v_(v), format_(format) {
    const int b = v.BitsPerSample, ph = v.Photometric;
    spread_ = b >= 1 && b < 8 && format != vqBits1 && !TiffIsCcitt(v.Compression);
    // Grey and colour samples of fewer bits take the whole byte range;
    // palette indices stay as they are.
    if (spread_ && ph != 3) {
      const int top = (1 << b) - 1;
      for (int i = 0; i <= top; ++i) scale_[i] = Byte(i * 255 / top);
    } else {
      for (int i = 0; i < 256; ++i) scale_[i] = Byte(i);
    }
    for (int i = 0; i < 256; ++i) palette_[i] = i < v.ColorMapCount ? v.ColorMap[i] : TRGBPixel{};
    molli_ = v.Software.compare(0, 15, "Look@Molli v1.1") == 0;
    const int c = v.Compression;
    invertBits_ = (ph == 0 && (c == 1 || c > 4)) || (ph == 1 && TiffIsCcitt(c));
  }

  bool Spread() const { return spread_; }

  // Whether Convert has a rule for the layout; the others are refused
  // rather than left blank.
  bool Known() const {
    const int S = v_.SamplesPerPixel, B = v_.BitsPerSample, P = v_.Photometric;
    if (format_ == vqBits1) return true;
    const bool wide = B == 16;
    return (P == 2 && S >= 3 && (B <= 8 || wide)) || (P == 2 && S == 1 && wide) ||
           (P == 3 && (S == 1 || S == 2) && B <= 8) || ((P == 0 || P == 1) && (S == 1 || S == 2) && B <= 8) ||
           ((P == 0 || P == 1) && S == 1 && wide) || (P == 5 && (S == 4 || S == 6) && B == 8) ||
           (P == 8 && S == 3 && B == 8);
  }

  // Undoes the horizontal differencing of one row of count pixels of
  // samples samples.
  void UndoPredictor(Byte* row, int count, int samples) const {
    if (v_.Predictor != 2 || v_.Compression != 5) return;
    const int n = count * samples;
    if (v_.BitsPerSample == 8 && samples == 3) {
      // The three running sums in registers rather than read back.
      Byte a = row[0], b = row[1], c = row[2];
      for (int x = 1; x < count; ++x) {
        Byte* q = row + 3 * x;
        q[0] = a = Byte(q[0] + a);
        q[1] = b = Byte(q[1] + b);
        q[2] = c = Byte(q[2] + c);
      }
    } else if (v_.BitsPerSample == 8) {
      for (int i = samples; i < n; ++i) row[i] = Byte(row[i] + row[i - samples]);
    } else if (v_.BitsPerSample == 16) {
      const bool big = v_.BigEndian;
      auto get = [&](int i) { return big ? row[2 * i] << 8 | row[2 * i + 1] : row[2 * i] | row[2 * i + 1] << 8; };
      for (int i = samples; i < n; ++i) {
        const auto s = std::uint16_t(get(i) + get(i - samples));
        row[2 * i] = Byte(big ? s >> 8 : s);
        row[2 * i + 1] = Byte(big ? s : s >> 8);
      }
    }
  }

  // One sample a byte from packed samples of fewer than 8 bits.
  void SpreadSamples(const Byte* in, Byte* out, int samples) const {
    const int b = v_.BitsPerSample;
    std::int64_t bit = 0;
    for (int i = 0; i < samples; ++i, bit += b) {
      int value = 0;
      for (int k = 0; k < b; ++k) {
        const std::int64_t at = bit + k;
        value = value << 1 | ((in[at >> 3] >> (7 - (at & 7))) & 1);
      }
      out[i] = scale_[value];
    }
  }

  // Converts count pixels of s (one byte a sample below 16 bits) into the
  // bitmap row and the mask row (nil when no mask is filled). s may be
  // changed.
  void Convert(Byte* s, Byte* out, Byte* mask, int count) const {
    const int S = v_.SamplesPerPixel, B = v_.BitsPerSample, P = v_.Photometric;
    TIOParamsVals* params = v_.Params;
    if (format_ == vqBits1) {
      const int bytes = (count + 7) / 8;
      if (invertBits_)
        for (int i = 0; i < bytes; ++i) out[i] = Byte(~s[i]);
      else
        std::memcpy(out, s, std::size_t(bytes));
      return;
    }
    const bool wide = B == 16;
    const int hi = v_.BigEndian ? 0 : 1;  // the high byte of a 16-bit sample
    auto u16 = [&](const Byte* p) { return v_.BigEndian ? p[0] << 8 | p[1] : p[0] | p[1] << 8; };
    if (P == 2 && S >= 3 && !wide) {
      if (S == 3) {
        IOConvertRow(s, kTiffRcRGB, out, kTiffRcBGR, count, params);
        return;
      }
      for (int x = 0; x < count; ++x, s += S, out += 3) {
        out[0] = s[2], out[1] = s[1], out[2] = s[0];
        if (mask && S == 4) mask[x] = s[3];
      }
      return;
    }
    if (P == 2 && S >= 3 && wide) {
      if (S == 3) {
        IOConvertRow(s, v_.BigEndian ? kTiffRcRGB16BE : kTiffRcRGB16LE, out, kTiffRcBGR, count, params);
        return;
      }
      for (int x = 0; x < count; ++x, s += 2 * S, out += 3) {
        out[0] = s[4 + hi], out[1] = s[2 + hi], out[2] = s[hi];
        if (mask && S == 4) mask[x] = s[6 + hi];
      }
      return;
    }
    if (P == 2 && S == 1 && wide) {
      for (int x = 0; x < count; ++x, s += 2, out += 3) {
        const int p = u16(s);
        out[2] = Byte(((p >> 10) & 31) * 8), out[1] = Byte(((p >> 5) & 31) * 8), out[0] = Byte((p & 31) * 8);
      }
      return;
    }
    if (P == 3 && (S == 1 || S == 2) && !wide) {
      for (int x = 0; x < count; ++x, s += S) {
        if (format_ == vqPalette8) {
          out[x] = s[0];
        } else {
          const TRGBPixel& c = palette_[s[0]];
          out[3 * x] = c.b, out[3 * x + 1] = c.g, out[3 * x + 2] = c.r;
        }
        // Alpha as stored: 0 is transparent.
        if (mask && S == 2) mask[x] = s[1];
      }
      return;
    }
    if ((P == 0 || P == 1) && (S == 1 || S == 2) && !wide) {
      const bool alpha = mask && S == 2 && (v_.ExtraSamples == 1 || v_.ExtraSamples == 2);
      for (int x = 0; x < count; ++x, s += S) {
        const Byte g = P == 0 ? Byte(255 - s[0]) : s[0];
        if (format_ == vqGray8) {
          out[x] = g;
        } else {
          out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = g;
        }
        if (alpha) mask[x] = s[1];
      }
      return;
    }
    if ((P == 0 || P == 1) && S == 1 && wide) {
      for (int x = 0; x < count; ++x, s += 2) {
        int g = u16(s);
        if (P == 0) g = 65535 - g;
        if (format_ == vqGray16) {
          const auto w = std::uint16_t(g);
          std::memcpy(out + 2 * x, &w, 2);
        } else {
          const Byte b = Byte(g >> (molli_ ? 4 : 8));
          out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = b;
        }
      }
      return;
    }
    if (P == 5 && S == 4 && !wide) {
      for (int i = 0; i < count * 4; ++i) s[i] = Byte(~s[i]);
      if (format_ == vqCMYK)
        std::memcpy(out, s, std::size_t(count) * 4);
      else
        IOConvertRow(s, kTiffRcCMYK, out, kTiffRcBGR, count, params);
      return;
    }
    if (P == 5 && S == 6 && !wide) {
      IOConvertRow(s, kTiffRcCMYK6, out, kTiffRcBGR, count, params);
      return;
    }
    if (P == 8 && S == 3 && !wide) IOConvertRow(s, kTiffRcLab, out, kTiffRcBGR, count, params);
  }

 private:
  TTIFFVars& v_;
  TVQPixelFormat format_;
  bool spread_ = false;
  bool molli_ = false;
  bool invertBits_ = false;
  Byte scale_[256] = {};
  TRGBPixel palette_[256] = {};
};

// Bytes a pixel takes in a bitmap row (1-bit: 0, handled by eight).
int TiffPixelBytes(TVQPixelFormat f) {
  switch (f) {
    case vqPalette8:
    case vqGray8: return 1;
    case vqGray16: return 2;
    case vqRGB24: return 3;
    case vqCMYK: return 4;
    default: return 0;
  }
}

}  // namespace

void TiffFillMissingCounts(TTIFFVars& v) {
  const bool tiled = (v.TileWidth > 0 || v.TileLength > 0) && !v.TileOffsets.empty();
  const auto& offsets = tiled ? v.TileOffsets : v.StripOffsets;
  auto& counts = tiled ? v.TileByteCounts : v.StripByteCounts;
  if (counts.size() >= offsets.size() && std::find(counts.begin(), counts.end(), 0u) == counts.end()) return;
  std::vector<std::uint32_t> starts(offsets);
  std::sort(starts.begin(), starts.end());
  counts.resize(offsets.size(), 0);
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    const std::int64_t at = v.Base + offsets[i];
    if (counts[i] != 0 || at >= v.End) continue;
    const auto next = std::upper_bound(starts.begin(), starts.end(), offsets[i]);
    const std::int64_t end = next == starts.end() ? v.End : std::min<std::int64_t>(v.End, v.Base + *next);
    counts[i] = std::uint32_t(std::min<std::int64_t>(end - at, UINT32_MAX));
  }
}

void TiffAddJpegWarnings(TIOParamsVals& image, const TIOParamsVals& piece) {
  if (piece.JpegWarningCount <= 0) return;
  image.JpegWarningCount = piece.JpegWarningCount > INT32_MAX - image.JpegWarningCount
                               ? INT32_MAX
                               : image.JpegWarningCount + piece.JpegWarningCount;
  image.JpegLastWarning = piece.JpegLastWarning;
}

std::int64_t TiffMostPieceBytes(const TTIFFVars& v, std::int64_t rows, std::int64_t rowBytes) {
  const std::int64_t plain = TiffSizeProduct(std::max<std::int64_t>(rows, 0), std::max<std::int64_t>(rowBytes, 0));
  if (v.Compression == 1) return plain;
  const std::int64_t coded = TiffSizeProduct(plain, kTiffMostCodedRatio);
  return std::min(coded, INT64_MAX - kTiffCodedHeaderSlack) + kTiffCodedHeaderSlack;
}

bool TiffDataCanFill(const TTIFFVars& v) {
  // The pieces as the decoder takes them: tiles, or strips of RowsPerStrip
  // rows (per plane), or strips whose rows their data gives.
  const bool tiled = v.TileWidth > 0 || v.TileLength > 0;
  const auto& offsets = tiled && !v.TileOffsets.empty() ? v.TileOffsets : v.StripOffsets;
  const auto& counts = tiled && !v.TileOffsets.empty() ? v.TileByteCounts : v.StripByteCounts;
  const std::int64_t W = std::max(v.Width, 0), H = std::max(v.Length, 0);
  const std::int64_t bitsPerSample = std::max(v.BitsPerSample, 1), samples = std::max(v.SamplesPerPixel, 1);
  auto rowBytesOf = [&](std::int64_t width, std::int64_t n) { return (width * n * bitsPerSample + 7) / 8; };
  const bool planar = !tiled && v.PlanarConfig == 2 && samples > 1;
  const std::int64_t TW = std::max(v.TileWidth, 1), TL = std::max(v.TileLength, 1);
  const std::int64_t across = (W + TW - 1) / TW, down = (H + TL - 1) / TL;
  const std::int64_t pieceRow = tiled ? rowBytesOf(TW, samples) : rowBytesOf(W, planar ? 1 : samples);
  const std::int64_t picture = tiled ? TiffSizeProduct(TiffSizeProduct(across, down), TiffSizeProduct(TL, pieceRow))
                                     : TiffSizeProduct(H, rowBytesOf(W, samples));
  const std::int64_t limit = std::min(TiffSizeProduct(picture, kTiffMostCodedRatio), INT64_MAX / 2) + kTiffDecodeSlack;
  const std::size_t perPlane =
      planar ? std::max<std::size_t>(offsets.size() / std::size_t(samples), 1) : offsets.size();
  const std::int64_t rps = std::max<std::int64_t>(v.RowsPerStrip, 1);
  std::int64_t bytes = 0;
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    std::int64_t rows = H;
    if (tiled) {
      if (std::int64_t(i) >= across * down) break;
      rows = TL;
    } else if (!v.RowsFromData) {
      const std::int64_t first = std::int64_t(i % perPlane) * rps;
      if (first >= H) continue;
      rows = std::min(rps, H - first);
    }
    const std::int64_t at = v.Base + offsets[i];
    if (at >= v.End) continue;
    const std::int64_t rest = v.End - at;
    const std::int64_t stored = i < counts.size() && counts[i] ? std::min<std::int64_t>(counts[i], rest) : rest;
    bytes += std::min(stored, TiffMostPieceBytes(v, rows, pieceRow));
    if (bytes > limit) return false;
  }
  const std::uint64_t pixels = std::uint64_t(std::max(v.Width, 0)) * std::uint64_t(std::max(v.Length, 0));
  if (pixels <= kTiffBeyondDataPixels) return true;
  const std::uint64_t b = std::uint64_t(bytes) * kTiffCutFileSlack;
  const auto need = std::uint64_t(TiffSizeProduct(H, rowBytesOf(W, samples)));
  switch (v.Compression) {
    case 1: return need <= b;
    case 32773: return need / kTiffPackBitsMost <= b;
    case 5: return need <= LzwMostOutput(bytes, 9) * kTiffCutFileSlack;
    // Every coded row takes a bit at least.
    case 2:
    case 3:
    case 4: return std::uint64_t(v.Length) / 8 <= b;
    // Every 8 x 8 block of a JPEG stream takes a bit at least.
    case 6:
    case 7: return pixels / (64 * 8) <= b;
    default: return true;
  }
}

namespace {

// The JPEG strips or tiles of an image in the order they decode, where
// each goes and how many of its bytes are read: what the decode and the
// weighing before it both follow.
struct TTiffJpegPieces {
  explicit TTiffJpegPieces(const TTIFFVars& v)
      : v_(v), tiled(v.TileWidth > 0 || v.TileLength > 0), fromData(v.RowsFromData && !tiled),
        offsets(tiled && !v.TileOffsets.empty() ? v.TileOffsets : v.StripOffsets), W(v.Width), H(v.Length),
        TW(tiled ? v.TileWidth : W),
        TL(tiled      ? v.TileLength
           : fromData ? H
                      : int(std::min<std::int64_t>(std::max<std::int64_t>(v.RowsPerStrip, 1), H))) {
    valid = TW > 0 && TL > 0 && v.PlanarConfig != 2;
    if (!valid) return;
    across = int((std::int64_t(W) + TW - 1) / TW);
    const int down = int((std::int64_t(H) + TL - 1) / TL);
    total = fromData ? offsets.size() : std::min(offsets.size(), std::size_t(across) * std::size_t(down));
  }

  // Strips whose rows their data gives end once they reach the last row.
  bool Done(int next) const { return fromData && next >= H; }
  std::uint32_t Offset(std::size_t i) const { return offsets[i]; }
  int X0(std::size_t i) const { return int(i % std::size_t(across)) * TW; }
  int Y0(std::size_t i, int next) const { return fromData ? next : int(i / std::size_t(across)) * TL; }
  // The bytes of piece i read for the stream, starting at row y0.
  std::int64_t Want(std::size_t i, int y0) const {
    const std::uint32_t count = tiled && !v_.TileByteCounts.empty()
                                    ? (i < v_.TileByteCounts.size() ? v_.TileByteCounts[i] : 0)
                                    : (i < v_.StripByteCounts.size() ? v_.StripByteCounts[i] : 0);
    const std::int64_t most = TiffMostPieceBytes(
        v_, std::min(TL, H - y0), (std::int64_t(TW) * v_.SamplesPerPixel * v_.BitsPerSample + 7) / 8);
    return std::min(count ? std::int64_t(count) : v_.End - (v_.Base + offsets[i]), most);
  }
  // The rows of the picture a piece at row y0 gives the image.
  int Height(int pictureHeight, int y0) const { return std::min({pictureHeight, TL, H - y0}); }

  const TTIFFVars& v_;
  bool tiled, fromData;
  const std::vector<std::uint32_t>& offsets;
  int W, H, TW, TL;
  bool valid = false;
  int across = 1;
  std::size_t total = 0;
};

}  // namespace

bool TiffJpegWithinWork(TTIFFVars& v) {
  const TTiffJpegPieces pieces(v);
  if (!pieces.valid) return true;  // the decode refuses the layout itself
  const std::uint64_t left = v.Work->JpegBlockVisits;
  TVQMemStream tables(v.JpegTables.data(), std::int64_t(v.JpegTables.size()));
  // Pieces of the same bytes (offset and length) are weighed once; every
  // use counts, since every use decodes.
  std::map<std::pair<std::uint32_t, std::int64_t>, TJpegStreamWeight> weighed;
  std::vector<Byte> data;
  std::uint64_t visits = 0;
  int next = 0;
  for (std::size_t i = 0; i < pieces.total && !pieces.Done(next); ++i) {
    const int y0 = pieces.Y0(i, next);
    const std::int64_t at = v.Base + pieces.Offset(i), want = pieces.Want(i, y0);
    if (at >= v.End || want <= 0) continue;
    const auto key = std::make_pair(pieces.Offset(i), std::min(want, v.End - at));
    auto found = weighed.find(key);
    if (found == weighed.end()) {
      if (!TiffReadAt(v, pieces.Offset(i), want, data) || data.empty()) continue;
      TVQMemStream in(data.data(), std::int64_t(data.size()));
      tables.Seek(0, soBeginning);
      found = weighed.emplace(key, WeighJpegStream(&in, v.JpegTables.empty() ? nullptr : &tables, left)).first;
    }
    const TJpegStreamWeight& w = found->second;
    if (w.TooMuch) return false;
    // The decode stops at a stream it refuses: the pieces after it cost
    // nothing.
    if (!w.Starts) return true;
    visits += w.Visits;
    if (visits > left) return false;
    next = y0 + pieces.Height(w.Height, y0);
  }
  return true;
}

namespace {

class TTiffDecoder {
 public:
  TTiffDecoder(TTIFFVars& v, TVQBitmap* b, TVQProgressRec& p)
      : v_(v), bmp_(b), progress_(p), abort_(p.Aborting ? *p.Aborting : dummy_),
        format_(b->GetPixelFormat()), conv_(v, format_) {}

  void Run() {
    if (v_.Compression == 7) {
      Jpeg();
      return;
    }
    const int S = v_.SamplesPerPixel, B = v_.BitsPerSample;
    if (B < 1 || B > 16 || (B > 8 && B != 16) || S < 1 ||
        (TiffIsCcitt(v_.Compression) && (S != 1 || B != 1)) || !conv_.Known()) {
      abort_ = true;
      return;
    }
    if (v_.TileWidth > 0 || v_.TileLength > 0)
      Tiles();
    else
      Strips();
  }

 private:

  std::int64_t RowBytes(int width, int samples) const {
    return (std::int64_t(width) * samples * v_.BitsPerSample + 7) / 8;
  }

  // Working rows for count pixels: decoded, spread to bytes, and a chunky
  // row built from planes.
  bool Buffers(int count) {
    const std::int64_t row = RowBytes(count, v_.SamplesPerPixel);
    const std::int64_t spread = std::int64_t(count) * v_.SamplesPerPixel * (v_.BitsPerSample == 16 ? 2 : 1);
    if (row > kTiffMaxRowBytes || spread > kTiffMaxRowBytes) return false;
    raw_.assign(std::size_t(std::max(row, spread) + 8), 0);
    samples_.assign(std::size_t(spread + 8), 0);
    return true;
  }

  // The decoded raw_ row of count pixels into out and mask.
  void Finish(int count, Byte* out, Byte* mask) {
    conv_.UndoPredictor(raw_.data(), count, v_.SamplesPerPixel);
    Byte* s = raw_.data();
    if (conv_.Spread()) {
      conv_.SpreadSamples(raw_.data(), samples_.data(), count * v_.SamplesPerPixel);
      s = samples_.data();
    }
    conv_.Convert(s, out, mask, count);
  }

  void Report(std::int64_t done, std::int64_t total) {
    if (progress_.OnProgress && total > 0) progress_.OnProgress(progress_.Sender, int(done * 100 / total));
  }

  void Strips() {
    const int W = v_.Width, H = v_.Length, S = v_.SamplesPerPixel;
    if (!Buffers(W)) {
      abort_ = true;
      return;
    }
    if (v_.StripOffsets.empty()) return;
    const std::int64_t rps = std::max<std::int64_t>(v_.RowsPerStrip, 1);
    progress_.Per = 100.0 / H;
    Byte* mrow = nullptr;
    if (v_.PlanarConfig == 2 && S > 1) {
      // One strip a plane for each band of rows, the planes' rows merged
      // into chunky rows; samples of fewer bits are spread to a byte each
      // first.
      const bool narrow = v_.BitsPerSample < 8;
      const std::size_t perPlane = v_.StripOffsets.size() / std::size_t(S);
      const int sb = std::max(v_.BitsPerSample / 8, 1);
      const std::int64_t planeRow = RowBytes(W, 1);
      std::vector<std::unique_ptr<TTiffRowSource>> planes;
      for (int k = 0; k < S; ++k) planes.push_back(std::make_unique<TTiffRowSource>(v_, W, planeRow));
      std::vector<Byte> plane(std::size_t(planeRow + 8)), spread(narrow ? std::size_t(W) : 0);
      std::int64_t next = 0;  // the first row of a strip whose rows its data gives
      for (std::size_t i = 0; i < perPlane && !abort_; ++i) {
        const std::int64_t first = v_.RowsFromData ? next : std::int64_t(i) * rps;
        if (first >= H) break;
        const std::int64_t rows = v_.RowsFromData ? H - first : std::min<std::int64_t>(rps, H - first);
        std::vector<bool> loaded(static_cast<std::size_t>(S), false);
        bool any = false;
        for (int k = 0; k < S; ++k) {
          const std::size_t at = std::size_t(k) * perPlane + i;
          loaded[std::size_t(k)] =
              planes[std::size_t(k)]->Load(v_.StripOffsets[at], Count(at), TiffMostPieceBytes(v_, rows, planeRow));
          any = any || loaded[std::size_t(k)];
        }
        if (v_.RowsFromData && !any) continue;
        // Rows from the data go on while a plane has some left.
        auto planesEnded = [&] {
          for (int k = 0; k < S; ++k)
            if (loaded[std::size_t(k)] && !planes[std::size_t(k)]->Ended()) return false;
          return true;
        };
        int r = 0;
        for (; r < rows && !abort_ && !(v_.RowsFromData && planesEnded()); ++r) {
          for (int k = 0; k < S; ++k) {
            std::fill(plane.begin(), plane.end(), Byte(0));
            if (loaded[std::size_t(k)] && !planes[std::size_t(k)]->Next(plane.data())) {
              abort_ = true;
              return;
            }
            if (v_.Predictor == 2) conv_.UndoPredictor(plane.data(), W, 1);
            if (narrow) {
              conv_.SpreadSamples(plane.data(), spread.data(), W);
              for (int x = 0; x < W; ++x) samples_[std::size_t(x) * S + std::size_t(k)] = spread[std::size_t(x)];
            } else {
              for (int x = 0; x < W; ++x)
                std::memcpy(&raw_[(std::size_t(x) * S + std::size_t(k)) * std::size_t(sb)],
                            &plane[std::size_t(x) * std::size_t(sb)], std::size_t(sb));
            }
          }
          const int y = int(first) + r;
          mrow = v_.Mask ? v_.Mask->GetScanline(y) : nullptr;
          conv_.Convert(narrow ? samples_.data() : raw_.data(), bmp_->GetScanline(y), mrow, W);
          Report(y + 1, H);
        }
        next = first + r;
      }
      return;
    }
    const std::int64_t rowBytes = RowBytes(W, S);
    TTiffRowSource src(v_, W, rowBytes);
    std::int64_t next = 0;  // the first row of a strip whose rows its data gives
    for (std::size_t i = 0; i < v_.StripOffsets.size() && !abort_; ++i) {
      const std::int64_t first = v_.RowsFromData ? next : std::int64_t(i) * rps;
      if (first >= H) break;
      const std::int64_t rows = v_.RowsFromData ? H - first : std::min<std::int64_t>(rps, H - first);
      if (!src.Load(v_.StripOffsets[i], Count(i), TiffMostPieceBytes(v_, rows, rowBytes))) continue;
      int r = 0;
      for (; r < rows && !abort_ && !(v_.RowsFromData && src.Ended()); ++r) {
        if (!src.Next(raw_.data())) {
          abort_ = true;
          return;
        }
        const int y = int(first) + r;
        mrow = v_.Mask ? v_.Mask->GetScanline(y) : nullptr;
        Finish(W, bmp_->GetScanline(y), mrow);
        Report(y + 1, H);
      }
      next = first + r;
    }
  }

  // JPEG: each strip or tile is one JPEG stream (with the tables stream
  // when there is one), decoded into a 24-bit bitmap and copied to its
  // place; progress goes by strips or tiles. Strips whose rows their data
  // gives follow each other by their pictures' heights.
  void Jpeg() {
    const TTiffJpegPieces pieces(v_);
    if (format_ != vqRGB24 || !pieces.valid) {
      abort_ = true;
      return;
    }
    const int W = v_.Width;
    // RGB data is marked as such in its stream (an Adobe marker), which the
    // codec turns into blue, green, red itself; asking it for the samples
    // as stored would make it refuse the stream.
    TVQMemStream tables(v_.JpegTables.data(), std::int64_t(v_.JpegTables.size()));
    std::vector<Byte> data;
    int next = 0;  // the first row of a strip whose rows its data gives
    for (std::size_t i = 0; i < pieces.total && !abort_ && !pieces.Done(next); ++i) {
      const int x0 = pieces.X0(i), y0 = pieces.Y0(i, next);
      if (!TiffReadAt(v_, pieces.Offset(i), pieces.Want(i, y0), data) || data.empty()) continue;
      TVQMemStream in(data.data(), std::int64_t(data.size()));
      TVQBitmap part;
      part.SetLocation(vqMemoryBuffer);
      TIOParamsVals scratch(nullptr);
      TVQProgressRec p;
      p.Aborting = &abort_;
      if (pieces.total == 1) p = progress_;
      tables.Seek(0, soBeginning);
      LoadJpegStream(&in, v_.JpegTables.empty() ? nullptr : &tables, &part, false, false, p, scratch, true, v_.Work);
      if (v_.Params) TiffAddJpegWarnings(*v_.Params, scratch);
      if (abort_) return;
      if (part.GetPixelFormat() != vqRGB24) part.SetPixelFormat(vqRGB24);
      const int w = std::min({part.GetWidth(), pieces.TW, W - x0}), h = pieces.Height(part.GetHeight(), y0);
      next = y0 + h;
      for (int y = 0; y < h; ++y) {
        const Byte* src = part.GetScanline(y);
        Byte* dst = bmp_->GetScanline(y0 + y) + std::size_t(x0) * 3;
        std::memcpy(dst, src, std::size_t(w) * 3);
      }
      if (pieces.total > 1) Report(std::int64_t(i) + 1, std::int64_t(pieces.total));
    }
  }

  std::uint32_t Count(std::size_t i) const { return i < v_.StripByteCounts.size() ? v_.StripByteCounts[i] : 0; }
  std::uint32_t TileCount(std::size_t i) const {
    const auto& c = v_.TileOffsets.empty() ? v_.StripByteCounts : v_.TileByteCounts;
    return i < c.size() ? c[i] : 0;
  }

  // Each tile's rows are decoded into a tile-wide row and the part inside
  // the image is copied to its place, so the bitmap never grows by a tile.
  // Progress counts the image rows of each finished row of tiles.
  void Tiles() {
    const int W = v_.Width, H = v_.Length, TW = v_.TileWidth, TL = v_.TileLength, S = v_.SamplesPerPixel;
    const int pb = TiffPixelBytes(format_);
    if (TW <= 0 || TL <= 0 || v_.PlanarConfig == 2 || !VQBudgetAllowsPixels(TW, TL) ||
        (format_ == vqBits1 ? TW % 8 != 0 : pb == 0) || !Buffers(TW)) {
      abort_ = true;
      return;
    }
    const auto& offsets = v_.TileOffsets.empty() ? v_.StripOffsets : v_.TileOffsets;
    const int across = int((std::int64_t(W) + TW - 1) / TW), down = int((std::int64_t(H) + TL - 1) / TL);
    const std::size_t rowOut = format_ == vqBits1 ? std::size_t(TW / 8) : std::size_t(TW) * std::size_t(pb);
    std::vector<Byte> out(rowOut + 8), mask(std::size_t(TW) + 8);
    TTiffRowSource src(v_, TW, RowBytes(TW, S));
    progress_.Per = 100.0 / H;
    for (int ty = 0; ty < down && !abort_; ++ty) {
      for (int tx = 0; tx < across && !abort_; ++tx) {
        const std::size_t i = std::size_t(ty) * std::size_t(across) + std::size_t(tx);
        if (i >= offsets.size() || !src.Load(offsets[i], TileCount(i), TiffMostPieceBytes(v_, TL, RowBytes(TW, S))))
          continue;
        const int x0 = tx * TW, visible = std::min(TW, W - x0);
        for (int r = 0; r < TL && !abort_; ++r) {
          const int y = ty * TL + r;
          if (y >= H) break;
          if (!src.Next(raw_.data())) {
            abort_ = true;
            return;
          }
          if (v_.Mask) std::fill(mask.begin(), mask.end(), Byte(255));
          Finish(TW, out.data(), v_.Mask ? mask.data() : nullptr);
          Byte* row = bmp_->GetScanline(y);
          if (format_ == vqBits1)
            std::memcpy(row + x0 / 8, out.data(), std::size_t((visible + 7) / 8));
          else
            std::memcpy(row + std::size_t(x0) * std::size_t(pb), out.data(), std::size_t(visible) * std::size_t(pb));
          if (v_.Mask) std::memcpy(v_.Mask->GetScanline(y) + x0, mask.data(), std::size_t(visible));
        }
      }
      Report(std::min<std::int64_t>(std::int64_t(ty + 1) * TL, H), H);
    }
  }

  TTIFFVars& v_;
  TVQBitmap* bmp_;
  TVQProgressRec& progress_;
  bool dummy_ = false;
  bool& abort_;
  TVQPixelFormat format_;
  TTiffRowConverter conv_;
  std::vector<Byte> raw_, samples_;
};

}  // namespace

void TiffDecodeImage(TTIFFVars& v, TVQBitmap* Bitmap, TVQProgressRec& Progress) {
  TTiffDecoder(v, Bitmap, Progress).Run();
}
