// TGA reading and writing.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/base/vqzdefs.h"
#include "imaging/core/base/vqzutils_budget.h"
#include "imaging/core/base/vqzutils_containers.h"
#include "imaging/core/colour/neurquant.h"
#include "imaging/core/colour/pictoraproc_bitdepth.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/core/raster/vqzutils_mask.h"
#include "imaging/io/component/pictoraio_formats.h"
#include "imaging/io/component/pictoraio_params.h"
#include "imaging/io/formats/vqtgafil.h"
#include "platform/graphics/ByteReader.h"

namespace {

constexpr int kTgaHdrSize = 18;
constexpr int kTgaFooterSize = 26;
// Length of the extension area read and written here; the writer also stores it in the area's
// first two bytes.
constexpr int kTgaExtSize = 495;
constexpr char kTgaSignature[] = "TRUEVISION-XFILE.";  // 17 characters and the zero
constexpr int kTgaFieldChars = 40;                      // 41-byte text fields keep their zero
constexpr std::size_t kTgaMaxIdChars = 254;             // the ID length byte counts the zero

// Days from 1899-12-30, the zero of the library's date numbers.
std::int64_t TgaDaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Months count from March so the leap day ends the year; an era is 400 years of 146097 days, and
  // the final constants rebase the count onto the library's zero. Example: 1900-01-01 gives 2.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + std::int64_t(doe) - 719468 + 25569;
}

// Inverse of TgaDaysFromCivil: 2 gives 1900-01-01; negative day numbers also work, since era
// rounds toward minus infinity.
void TgaCivilFromDays(std::int64_t z, int& y, int& m, int& d) {
  z += 719468 - 25569;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = int(doy - (153 * mp + 2) / 5 + 1);
  m = int(mp < 10 ? mp + 3 : mp - 9);
  y = int(std::int64_t(yoe) + era * 400 + (m <= 2));
}

// Only the day is checked against its month; February 29 passes only in leap years (2000 is one,
// 1900 is not). The caller must keep m within 1 to 12.
bool TgaDayExists(int y, int m, int d) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return d <= kDays[m - 1] + (m == 2 && leap);
}

// Text runs to the first zero byte or to n bytes, whichever comes first.
std::string TgaText(const std::uint8_t* p, std::size_t n) {
  std::size_t len = 0;
  while (len < n && p[len]) ++len;
  return std::string(reinterpret_cast<const char*>(p), len);
}

// Reads through an 8 KB buffer; a short read marks the input as ended.
class TTgaInput {
 public:
  explicit TTgaInput(TStream& s) : s_(s) {}
  // Copies n bytes across as many refills as needed; returns false once the stream yields nothing,
  // with the bytes copied so far already in dst.
  bool Read(std::uint8_t* dst, std::int64_t n) {
    while (n > 0) {
      if (at_ == filled_ && !Fill()) return false;
      const std::int64_t k = std::min(n, filled_ - at_);
      std::memcpy(dst, buf_ + at_, std::size_t(k));
      dst += k;
      at_ += k;
      n -= k;
    }
    return true;
  }
  // Skips by reading into a scratch buffer, so no seek is needed.
  bool Skip(std::int64_t n) {
    std::uint8_t tmp[256];
    while (n > 0) {
      const std::int64_t k = std::min<std::int64_t>(n, sizeof tmp);
      if (!Read(tmp, k)) return false;
      n -= k;
    }
    return true;
  }

 private:
  // A short read is kept; only a read that returns nothing ends the input.
  bool Fill() {
    const std::int64_t n = s_.Read(buf_, sizeof buf_);
    if (n <= 0) return false;
    filled_ = n;
    at_ = 0;
    return true;
  }
  TStream& s_;
  std::uint8_t buf_[8192];
  std::int64_t filled_ = 0;
  std::int64_t at_ = 0;
};

// Run-length packets may run on across rows; the packet state lives here.
struct TTgaRle {
  int left = 0;  // pixels still owed by the current packet
  bool run = false;
  // The repeated pixel of a run packet, up to 4 bytes.
  std::uint8_t value[4] = {};
};

// One row's raw pixel values, bpp bytes each. False when the data ends.
bool TgaReadRow(TTgaInput& in, bool rle, TTgaRle& st, std::uint8_t* row, int width, int bpp) {
  // Uncompressed rows are read straight; otherwise packets are decoded: header 0x85 is a run of 6
  // copies of one pixel, 0x05 six literal pixels.
  if (!rle) return in.Read(row, std::int64_t(width) * bpp);
  for (int x = 0; x < width;) {
    if (st.left == 0) {
      std::uint8_t h = 0;
      if (!in.Read(&h, 1)) return false;
      st.run = h & 0x80;
      st.left = (h & 0x7F) + 1;
      if (st.run && !in.Read(st.value, bpp)) return false;
    }
    // A packet longer than the rest of the row is split, and st carries the remainder into the
    // next row.
    const int k = std::min(st.left, width - x);
    if (st.run) {
      for (int i = 0; i < k; ++i) std::memcpy(row + std::size_t(x + i) * bpp, st.value, std::size_t(bpp));
    } else if (!in.Read(row + std::size_t(x) * bpp, std::int64_t(k) * bpp)) {
      return false;
    }
    st.left -= k;
    x += k;
  }
  return true;
}

// 5-bit samples over the full range (31 is 255), rounded down as ImageMagick
// and Pillow read them.
inline Byte Tga5(unsigned v) { return Byte((v & 0x1F) * 255 / 31); }
// Bits 0-4, 5-9 and 10-14 fill the pixel's fields in the same order as a 24-bit entry's three
// bytes; bit 15 is ignored. 0x7FFF gives 255, 255, 255 and a field of 16 gives 131.
inline TRGBPixel Tga16(std::uint16_t v) {
  return TRGBPixel{Tga5(v), Tga5(v >> 5), Tga5(v >> 10)};
}

// Types 1, 2, 3 and their run-length forms, a depth with a decoder (4
// passes the content test but has none: refused, not left blank), sides
// within the budget; no run-length 1-bit data.
bool TgaHeaderUsable(const std::uint8_t* hd) {
  const int imageType = hd[2];
  // Header fields are little-endian: width at bytes 12-13, height at 14-15, depth at 16.
  const int width = hd[12] | hd[13] << 8, height = hd[14] | hd[15] << 8, depth = hd[16];
  const bool typeOk = imageType == 1 || imageType == 2 || imageType == 3 || imageType == 9 || imageType == 10 ||
                      imageType == 11;
  const bool depthOk = depth == 1 || depth == 8 || depth == 16 || depth == 24 || depth == 32;
  return typeOk && depthOk && width != 0 && height != 0 && VQBudgetAllowsPixels(width, height) &&
         !(depth == 1 && imageType >= 9);
}

}  // namespace

// Reads the header twice: once directly to vet it before asking for the stream's size, then again
// through the buffered reader after the footer is read. Params are reset to defaults before the
// optional extension area overwrites them, so a file without one keeps no earlier image's values.
void LoadTgaImage(TStream& Stream, TVQBitmap* Bitmap, TIOParamsVals& Params, bool NoAlphaMask,
                  std::unique_ptr<TVQMask>& Mask, bool ParamsOnly, TVQProgressRec& Progress) {
  bool dummyAbort = false;
  bool& abortFlag = Progress.Aborting ? *Progress.Aborting : dummyAbort;
  const std::int64_t start = Stream.Position();
  // The header first: the footer lies at the stream's end, and a stream
  // read as it comes is measured only when it starts as a picture does.
  std::uint8_t first[kTgaHdrSize];
  if (!ReadExact(&Stream, first, kTgaHdrSize) || !TgaHeaderUsable(first)) {
    abortFlag = true;
    return;
  }
  const std::int64_t end = Stream.Size();

  Params.TgaAuthor.clear();
  Params.TgaJobName.clear();
  Params.TgaDate = IOToday();
  Params.TgaBackground = TRGBPixel{};
  Params.TgaAspectRatio = 1.0;
  Params.TgaGamma = 2.2;
  // The footer is looked for only when at least header plus footer bytes follow start; its
  // signature at byte 8, compared with its zero, marks a file that has one.
  if (end - start >= kTgaHdrSize + kTgaFooterSize) {
    std::uint8_t foot[kTgaFooterSize] = {};
    Stream.SetPosition(end - kTgaFooterSize);
    if (ReadExact(&Stream, foot, kTgaFooterSize) && std::memcmp(foot + 8, kTgaSignature, 18) == 0) {
      const std::uint32_t extOffset = TByteReader(foot, 4).U32();
      std::uint8_t ext[kTgaExtSize] = {};
      // The extension offset counts from start and must leave room for the whole 495-byte area
      // before the stream's end.
      if (extOffset > 0 && std::int64_t(extOffset) + kTgaExtSize <= end - start) {
        Stream.SetPosition(start + extOffset);
        if (ReadExact(&Stream, ext, kTgaExtSize)) {
          TByteReader e(ext, sizeof ext);
          Params.TgaAuthor = TgaText(ext + 2, 41);
          e.Seek(367);
          // Month, day, year, hour, minute and second; any impossible field keeps today's date.
          // Example: 1900-01-01 12:00:00 gives 2.5.
          const int mo = e.U16(), d = e.U16(), y = e.U16(), hh = e.U16(), mi = e.U16(), se = e.U16();
          if (mo && d && y && y < 2500 && mo <= 12 && d <= 31 && hh < 24 && mi < 60 && se < 60 &&
              TgaDayExists(y, mo, d))
            Params.TgaDate = double(TgaDaysFromCivil(y, unsigned(mo), unsigned(d))) + (hh * 3600 + mi * 60 + se) / 86400.0;
          Params.TgaJobName = TgaText(ext + 379, 41);
          Params.TgaBackground = TRGBPixel{ext[473], ext[472], ext[471]};
          e.Seek(474);
          const int an = e.U16(), ad = e.U16(), gn = e.U16(), gd = e.U16();
          // A zero numerator or denominator keeps the defaults 1.0 and 2.2.
          if (an && ad) Params.TgaAspectRatio = double(an) / ad;
          if (gn && gd) Params.TgaGamma = double(gn) / gd;
        }
      }
    }
  }

  // Back to start for the buffered pass, which does all further reads.
  Stream.SetPosition(start);
  TTgaInput in(Stream);
  std::uint8_t hd[kTgaHdrSize];
  if (!in.Read(hd, kTgaHdrSize)) {
    abortFlag = true;
    return;
  }
  TByteReader h(hd, sizeof hd);
  const int idLength = h.U8(), mapType = h.U8(), imageType = h.U8();
  const int mapFirst = h.U16(), mapLength = h.U16(), mapEntrySize = h.U8();
  Params.TgaXPos = h.U16();
  Params.TgaYPos = h.U16();
  const int width = h.U16(), height = h.U16(), depth = h.U8(), descriptor = h.U8();
  const bool rle = imageType >= 9;
  // Checked again on the bytes actually parsed, since this pass reads them anew.
  if (!TgaHeaderUsable(hd)) {
    abortFlag = true;
    return;
  }
  // An idLength of 0 gives an empty id and a zero-byte read.
  std::vector<std::uint8_t> id(std::size_t(idLength), 0);
  if (!in.Read(id.data(), idLength)) {
    abortFlag = true;
    return;
  }
  Params.TgaImageId = TgaText(id.data(), id.size());

  TRGBPixel table[256];
  // Fallback colours for indices no map sets: a fixed ramp built from the index's low 2, middle 3
  // and high 3 bits.
  for (int i = 0; i < 256; ++i)
    table[i] = TRGBPixel{Byte(60 + 64 * (i & 3)), Byte(28 + 32 * ((i >> 2) & 7)), Byte(28 + 32 * (i >> 5))};
  if (mapType == 1) {
    // Entry size in bits rounded up to bytes: 15 and 16 give 2, 24 gives 3, 32 gives 4.
    const int entryBytes = (mapEntrySize + 7) / 8;
    std::uint8_t v[4] = {};
    for (int i = 0; i < mapLength; ++i) {
      // Wider entries are skipped; running out of data while skipping only ends the map loop.
      if (entryBytes > 4) {
        if (!in.Skip(entryBytes)) break;
        continue;
      }
      if (!in.Read(v, entryBytes)) {
        abortFlag = true;
        return;
      }
      // Entries past the 256-entry table are read over and dropped.
      const int at = mapFirst + i;
      if (at > 255) continue;
      // Other entry sizes are read but leave the fallback colour.
      if (mapEntrySize == 15 || mapEntrySize == 16)
        table[at] = Tga16(std::uint16_t(v[0] | v[1] << 8));
      else if (mapEntrySize == 24 || mapEntrySize == 32)
        table[at] = TRGBPixel{v[0], v[1], v[2]};
    }
    // At most 256 entries are reported, counted from the map length, not from mapFirst.
    Params.SetColorMap(table, std::min(mapLength, 256));
    Params.TgaGrayscale = false;
  } else if (depth == 8) {
    // 8-bit data without a map is read as grey, value for value.
    for (int i = 0; i < 256; ++i) table[i] = TRGBPixel{Byte(i), Byte(i), Byte(i)};
    Params.SetColorMap(nullptr, 0);
    Params.TgaGrayscale = true;
  } else {
    Params.SetColorMap(nullptr, 0);
    Params.TgaGrayscale = false;
  }
  Params.TgaCompressed = rle;
  Params.Width = width;
  Params.Height = height;
  Params.SetDpiX(kIODefaultDpi);
  Params.SetDpiY(kIODefaultDpi);
  switch (depth) {
    case 1: Params.BitsPerSample = 1, Params.SamplesPerPixel = 1; break;
    case 8: Params.BitsPerSample = 8, Params.SamplesPerPixel = 1; break;
    // 16-bit pixels are reported as three 5-bit samples.
    case 16: Params.BitsPerSample = 5, Params.SamplesPerPixel = 3; break;
    case 24: Params.BitsPerSample = 8, Params.SamplesPerPixel = 3; break;
    default: Params.BitsPerSample = 8, Params.SamplesPerPixel = 4; break;
  }
  // With ParamsOnly, or no bitmap, only the header fields are filled and no pixels are read.
  if (ParamsOnly || !Bitmap) return;

  Bitmap->Allocate(width, height, depth == 1 ? vqBits1 : vqRGB24);
  TVQMask* mask = nullptr;
  // Bit 3 of the descriptor (8 alpha bits) with 32-bit pixels fills an 8-bit mask, preset opaque
  // in case reading stops early.
  if (depth == 32 && (descriptor & 8) && !NoAlphaMask) {
    if (!Mask) Mask = std::make_unique<TVQMask>();
    Mask->AllocateBits(width, height, 8);
    Mask->Fill(255);
    Mask->Full = false;
    mask = Mask.get();
  }
  // Bit 5 set means rows run top to bottom, clear means the first row is the bottom one; bit 4
  // mirrors each row.
  const bool topDown = descriptor & 0x20;
  const bool mirror = descriptor & 0x10;
  const int bpp = depth == 1 ? 1 : depth / 8;
  const int rowBytes = depth == 1 ? (width + 7) / 8 : width * bpp;
  std::vector<std::uint8_t> raw(std::size_t(rowBytes) + 4);
  std::vector<Byte> alpha(std::size_t(width), 255);
  TTgaRle st;
  const double per = 100.0 / height;
  Progress.Per = per;
  for (int r = 0; r < height && !abortFlag; ++r) {
    const int y = topDown ? r : height - 1 - r;
    if (depth == 1) {
      if (!in.Read(raw.data(), rowBytes)) {
        abortFlag = true;
        break;
      }
      // 1-bit rows are stored as the bytes read, one bit per pixel, since the bitmap keeps that
      // layout.
      std::memcpy(Bitmap->GetScanline(y), raw.data(), std::size_t(rowBytes));
    } else {
      if (!TgaReadRow(in, rle, st, raw.data(), width, bpp)) {
        abortFlag = true;
        break;
      }
      Byte* out = Bitmap->GetScanline(y);
      const std::uint8_t* p = raw.data();
      for (int x = 0; x < width; ++x, p += bpp) {
        const int dx = mirror ? width - 1 - x : x;
        TRGBPixel c;
        if (depth == 8)
          c = table[p[0]];
        else if (depth == 16)
          c = Tga16(std::uint16_t(p[0] | p[1] << 8));
        else
          c = TRGBPixel{p[0], p[1], p[2]};
        // Scanline bytes are written blue, green, red.
        out[dx * 3] = c.b;
        out[dx * 3 + 1] = c.g;
        out[dx * 3 + 2] = c.r;
        if (depth == 32) alpha[std::size_t(dx)] = p[3];
      }
      if (mask) std::memcpy(mask->GetScanline(y), alpha.data(), std::size_t(width));
    }
    // Progress after each row: with height 200, per is 0.5 and row 100 reports 50.
    if (Progress.OnProgress) Progress.OnProgress(Progress.Sender, int((r + 1) * per));
  }
}

namespace {

// Run-length codes one row of pixels of bpp bytes.
void TgaEncodeRow(const std::uint8_t* px, int width, int bpp, std::vector<std::uint8_t>& out) {
  // Example: pixels A A A B C D D give 0x82 A, then 0x01 B C, then 0x81 D.
  auto same = [&](int a, int b) { return std::memcmp(px + a * bpp, px + b * bpp, std::size_t(bpp)) == 0; };
  int x = 0;
  while (x < width) {
    int run = 1;
    while (x + run < width && run < 128 && same(x, x + run)) ++run;
    // Two or more equal pixels become a run packet of 0x80 | (count-1) and one pixel, at most 128
    // pixels.
    if (run >= 2) {
      out.push_back(std::uint8_t(0x80 | (run - 1)));
      out.insert(out.end(), px + x * bpp, px + (x + 1) * bpp);
      x += run;
      continue;
    }
    int n = 1;  // raw pixels end where a pair of equal pixels begins
    while (x + n < width && n < 128 && !(x + n + 1 < width && same(x + n, x + n + 1))) ++n;
    out.push_back(std::uint8_t(n - 1));
    out.insert(out.end(), px + x * bpp, px + (x + n) * bpp);
    x += n;
  }
}

void TgaPutDate(std::uint8_t* p, double date) {
  if (!(date >= -693593.0 && date < 2958466.0)) return;  // outside years 1 to 9999
  const double days = std::floor(date);
  int y = 0, m = 0, d = 0;
  TgaCivilFromDays(std::int64_t(days), y, m, d);
  // Seconds are rounded and capped at 86399 so a time just before midnight cannot become hour 24.
  const int secs = std::min(86399, int(std::lround((date - days) * 86400.0)));
  const int v[6] = {m, d, y, secs / 3600, secs / 60 % 60, secs % 60};
  for (int i = 0; i < 6; ++i) PutU16(p + 2 * i, std::uint16_t(v[i]));
}

// A ratio as value × 10000 over 10000, kept within the 16-bit field.
void TgaPutRatio(std::uint8_t* p, double v) {
  // Example: 2.2 is stored as 22000 over 10000; 7.0 is clamped to 65535 over 10000.
  const double n = std::clamp(std::trunc(v * 10000.0), 0.0, 65535.0);
  PutU16(p, std::uint16_t(n));
  PutU16(p + 2, 10000);
}

}  // namespace

// Writes the header, the image ID with its zero byte, a colour map for non-grey indices, the pixel
// rows top-down, then the extension area and the footer.
void SaveTgaImage(TStream& Stream, TVQBitmap* Bitmap, TIOParamsVals& Params, TVQMask* Mask,
                  TVQProgressRec& Progress) {
  bool dummyAbort = false;
  bool& abortFlag = Progress.Aborting ? *Progress.Aborting : dummyAbort;
  if (!Bitmap || Bitmap->IsEmpty()) return;
  const TVQPixelFormat fmt = Bitmap->GetPixelFormat();
  // Only 1-bit and RGB24 bitmaps are written; other formats return without setting the abort flag.
  if (fmt != vqRGB24 && fmt != vqBits1) return;
  TVQBitmap* src = Bitmap;
  std::unique_ptr<TVQBitmap> copy;
  if (fmt != vqRGB24) {
    copy = std::make_unique<TVQBitmap>();
    copy->Assign(Bitmap);
    copy->SetPixelFormat(vqRGB24);
    src = copy.get();
  }
  const int w = src->GetWidth(), hgt = src->GetHeight();
  // One-sample requests are written as 8-bit indices (1 and 4 bits with 2
  // and 16 colours): readers decode 8 bits, where 1- and 4-bit TGAs are lost.
  // Transparency goes out as 32 bits even then, since an index has none.
  const int bits = Params.BitsPerSample;
  // Alpha is used only with an 8-bit mask that is not full and covers the whole image.
  const bool alpha = Mask && !Mask->Full && Mask->BitCount() == 8 && Mask->Width() >= w && Mask->Height() >= hgt;
  const bool indexed = !alpha && Params.SamplesPerPixel == 1 && (bits == 1 || bits == 4 || bits == 8);
  // Run-length coding is turned off for 32-bit output and for 1- and 4-bit requests, and Params
  // keeps that change.
  if (alpha || (indexed && bits != 8)) Params.TgaCompressed = false;
  const bool grey = indexed && bits == 8 && Params.TgaGrayscale;
  const int depth = indexed ? 8 : alpha ? 32 : 24;
  const int bpp = depth / 8;
  const bool rle = Params.TgaCompressed;
  const std::int64_t start = Stream.Position();
  TRGBPixel pal[256] = {};
  // 1 << bits gives 2, 16 or 256 entries.
  const int palCount = indexed ? 1 << bits : 0;
  std::unique_ptr<TVQQuantizer> quant;
  Byte greyOf[256] = {};
  std::unique_ptr<TVQBitmap> twoColour;  // 1-bit requests: its bits are the indices
  if (indexed && bits == 1) {
    // 1-bit requests take each pixel's index from a two-colour bitmap's bits.
    twoColour = BilevelBitmap(src, pal[0], pal[1]);
  } else if (indexed) {
    // A picture whose colours fit keeps them, greys too.
    quant = std::make_unique<TVQQuantizer>(src, pal, palCount, TVQQuantizer::TExactFirst{});
  }
  if (indexed) {
    Params.SetColorMap(pal, palCount);
    // Each palette entry's grey is its weighted channel sum over 100, used when greyscale output
    // replaces indices by values.
    for (int i = 0; i < palCount; ++i)
      greyOf[i] = Byte(std::clamp(
          (pal[i].r * GrayWeightRed + pal[i].g * GrayWeightGreen + pal[i].b * GrayWeightBlue) / 100, 0, 255));
  }

  const std::string id = Params.TgaImageId.substr(0, kTgaMaxIdChars);
  std::uint8_t hd[kTgaHdrSize] = {};
  // The ID length counts the zero written after the text, so an empty ID still writes one byte.
  hd[0] = std::uint8_t(id.size() + 1);
  // Colour-mapped output: map type 1, image type 1 or 9, palCount 24-bit entries starting at index
  // 0.
  if (indexed && !grey) {
    hd[1] = 1;
    hd[2] = rle ? 9 : 1;
    PutU16(hd + 5, std::uint16_t(palCount));
    hd[7] = 24;
  } else {
    // Grey output gives type 3 or 11, truecolour 2 or 10.
    hd[2] = grey ? (rle ? 11 : 3) : (rle ? 10 : 2);
  }
  PutU16(hd + 8, std::uint16_t(Params.TgaXPos));
  PutU16(hd + 10, std::uint16_t(Params.TgaYPos));
  PutU16(hd + 12, std::uint16_t(w));
  PutU16(hd + 14, std::uint16_t(hgt));
  hd[16] = std::uint8_t(depth);
  // 0x20 marks top-down rows; 8 declares eight alpha bits.
  hd[17] = std::uint8_t(0x20 | (alpha ? 8 : 0));
  SafeStreamWrite(&Stream, abortFlag, hd, kTgaHdrSize);
  SafeStreamWrite(&Stream, abortFlag, id.c_str(), std::int64_t(id.size()) + 1);
  if (indexed && !grey) {
    std::vector<std::uint8_t> map;
    // Map entries go out blue, green, red.
    for (int i = 0; i < palCount; ++i) map.insert(map.end(), {pal[i].b, pal[i].g, pal[i].r});
    SafeStreamWrite(&Stream, abortFlag, map.data(), std::int64_t(map.size()));
  }

  std::vector<std::uint8_t> row(std::size_t(w) * bpp);
  std::vector<std::uint8_t> packed;
  const double per = 100.0 / hgt;
  Progress.Per = per;
  for (int y = 0; y < hgt; ++y) {
    const Byte* in = src->GetScanline(y);
    if (twoColour) {
      const Byte* b = twoColour->GetScanline(y);
      // One byte per index, unpacked most significant bit first.
      for (int x = 0; x < w; ++x) row[std::size_t(x)] = (b[x >> 3] >> (7 - (x & 7))) & 1;
      if (grey)
        for (auto& v : row) v = greyOf[v];
    } else if (indexed) {
      quant->ColorIndexRow(in, w, row.data());
      if (grey)
        for (auto& v : row) v = greyOf[v];
    } else if (alpha) {
      const Byte* m = Mask->GetScanline(y);
      for (int x = 0; x < w; ++x) {
        // Each pixel's three scanline bytes go out as stored, then its mask byte.
        std::memcpy(&row[std::size_t(x) * 4], in + x * 3, 3);
        row[std::size_t(x) * 4 + 3] = m[x];
      }
    } else {
      std::memcpy(row.data(), in, row.size());
    }
    if (rle) {
      packed.clear();
      // Each row is coded on its own, so no packet spans two rows.
      TgaEncodeRow(row.data(), w, bpp, packed);
      SafeStreamWrite(&Stream, abortFlag, packed.data(), std::int64_t(packed.size()));
    } else {
      SafeStreamWrite(&Stream, abortFlag, row.data(), std::int64_t(row.size()));
    }
    if (Progress.OnProgress) Progress.OnProgress(Progress.Sender, int((y + 1) * per));
  }

  std::uint8_t ext[kTgaExtSize] = {};
  // The area's first field holds its own size.
  PutU16(ext, kTgaExtSize);
  const std::string author = Params.TgaAuthor.substr(0, kTgaFieldChars);
  const std::string job = Params.TgaJobName.substr(0, kTgaFieldChars);
  // The area starts zeroed, so text cut to 40 characters keeps a terminating zero in each 41-byte
  // field.
  std::memcpy(ext + 2, author.data(), author.size());
  std::memcpy(ext + 379, job.data(), job.size());
  TgaPutDate(ext + 367, Params.TgaDate);
  ext[471] = Params.TgaBackground.r;
  ext[472] = Params.TgaBackground.g;
  ext[473] = Params.TgaBackground.b;
  TgaPutRatio(ext + 474, Params.TgaAspectRatio);
  TgaPutRatio(ext + 478, Params.TgaGamma);
  // The extension offset is measured from where the TGA starts, as the reader expects.
  const std::int64_t extAt = Stream.Position() - start;
  SafeStreamWrite(&Stream, abortFlag, ext, kTgaExtSize);
  std::uint8_t foot[kTgaFooterSize] = {};
  PutU32(foot, std::uint32_t(extAt));
  // The signature is copied with its zero, 18 bytes; footer bytes 4 to 7 stay zero.
  std::memcpy(foot + 8, kTgaSignature, 18);
  SafeStreamWrite(&Stream, abortFlag, foot, kTgaFooterSize);
}
