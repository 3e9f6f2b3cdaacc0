// TIFF writing: one little-endian image with its tags, as a new file or
// linked into an existing chain; with no bitmap only the metadata tags (the
// EXIF block).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "imaging/core/base/vqzutils_containers.h"
#include "imaging/core/colour/neurquant.h"
#include "imaging/core/colour/pictoraproc_bitdepth.h"
#include "imaging/core/metadata/vqzutils_annot.h"
#include "imaging/core/metadata/vqzutils_metadata.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/io/component/pictoraio.h"
#include "imaging/io/component/pictoraio_formats.h"
#include "imaging/io/component/pictoraio_params.h"
#include "imaging/io/coders/tifccitt.h"
#include "imaging/io/formats/jpegfilt.h"
#include "imaging/io/tiff/tiffilt.h"
#include "platform/graphics/ByteReader.h"

namespace {

// Target size of one strip in bytes. Rows per strip come from it: an RGB image 1000 pixels wide
// has 3000-byte rows, so 1000 rows give 3,000,000 / 524288 = 5 strips of 200 rows.
constexpr std::int64_t kTiffStripBytes = 524288;

// Flags given to IOConvertRow to name the source layout (3-byte B,G,R pixels) and the target
// layout of converted rows.
enum : Byte { kTiffWcBGR = 1, kTiffWcCMYK = 2, kTiffWcLab = 4 };

// Truncates toward zero and clamps to ±1e15, so the int64 cast cannot overflow; NaN and infinities
// give 0. For example, 299.9 gives 299.
std::int64_t TiffTrunc(double v) { return std::isfinite(v) ? std::int64_t(std::clamp(std::trunc(v), -1e15, 1e15)) : 0; }

// One 12-byte IFD entry before it is laid out. Value holds either the value itself (4 bytes or
// less, left-aligned and zero-padded) or the file offset where a longer value was written.
struct TTiffWEntry {
  std::uint16_t Tag, Type;
  std::uint32_t Count;
  Byte Value[4];
};

// The pending tags of one IFD; values that do not fit in an entry are
// written at once and the entry gets their position.
class TTiffTagList {
 public:
  // The stream and abort flag are held by reference, so both must outlive the list. Out-of-line
  // values are written as soon as they are added, so entries must be added while the stream sits
  // where that data may go, and before WriteIfd.
  TTiffTagList(TStream& s, bool& abort) : s_(s), abort_(abort) {}

  // Values of 4 bytes or less are stored in the entry. Larger ones, such as any 8-byte rational,
  // are written at the current stream position, and that position (cut to 32 bits) becomes the
  // entry value. With zero bytes the entry value stays zero.
  void Add(std::uint16_t tag, std::uint16_t type, std::uint32_t count, const void* data, std::size_t bytes) {
    TTiffWEntry e{tag, type, count, {}};
    if (bytes <= 4) {
      if (bytes) std::memcpy(e.Value, data, bytes);
    } else {
      PutU32(e.Value, std::uint32_t(s_.Position()));
      SafeStreamWrite(&s_, abort_, data, std::int64_t(bytes));
    }
    entries_.push_back(e);
  }
  // Type 4, a 32-bit value that always fits in the entry.
  void Long(std::uint16_t tag, std::uint32_t v) {
    Byte b[4];
    PutU32(b, v);
    Add(tag, 4, 1, b, 4);
  }
  // Type 3. The value is cut to 16 bits, so 70000 would be stored as 4464.
  void Short(std::uint16_t tag, std::uint32_t v) {
    Byte b[2];
    PutU16(b, std::uint16_t(v));
    Add(tag, 3, 1, b, 2);
  }
  // Two shorts (4 bytes) stay in the entry; three or more are written out of line.
  void Shorts(std::uint16_t tag, const std::vector<std::uint32_t>& v) {
    std::vector<Byte> b(v.size() * 2);
    for (std::size_t i = 0; i < v.size(); ++i) PutU16(&b[2 * i], std::uint16_t(v[i]));
    Add(tag, 3, std::uint32_t(v.size()), b.data(), b.size());
  }
  void Longs(std::uint16_t tag, const std::vector<std::uint32_t>& v) {
    std::vector<Byte> b(v.size() * 4);
    for (std::size_t i = 0; i < v.size(); ++i) PutU32(&b[4 * i], v[i]);
    // Arrays go at the current position even when one value would fit.
    TTiffWEntry e{tag, 4, std::uint32_t(v.size()), {}};
    // A one-element array fits in the entry. Any other size, including empty, takes the
    // out-of-line path with the current position.
    if (v.size() == 1) {
      std::memcpy(e.Value, b.data(), 4);
    } else {
      PutU32(e.Value, std::uint32_t(s_.Position()));
      SafeStreamWrite(&s_, abort_, b.data(), std::int64_t(b.size()));
    }
    entries_.push_back(e);
  }
  // Doubles as numerator and denominator: the denominator starts at
  // 1,000,000 and shrinks by tens until the numerator fits.
  void Rationals(std::uint16_t tag, const double* v, int n, bool isSigned = false) {
    std::vector<Byte> b(std::size_t(n) * 8);
    for (int i = 0; i < n; ++i) {
      const double x = std::isfinite(v[i]) ? v[i] : 0;
      // Example: 0.5 keeps den 1,000,000 and gives 500000/1000000. 5000 times 1,000,000 exceeds
      // the limit, so den drops to 100,000 and the result is 500000000/100000. Non-finite input is
      // written as 0.
      std::int64_t den = 1000000;
      while (den > 1 && std::fabs(x * double(den)) > 2147483640.0) den /= 10;
      // The upper clamp is the largest signed or unsigned 32-bit value, depending on which
      // rational type is written.
      const double num = std::clamp(std::nearbyint(x * double(den)), -2147483648.0, isSigned ? 2147483647.0 : 4294967295.0);
      PutU32(&b[std::size_t(i) * 8], std::uint32_t(std::int64_t(num)));
      PutU32(&b[std::size_t(i) * 8 + 4], std::uint32_t(den));
    }
    // Type 10 for signed rationals, type 5 for unsigned. At 8 bytes each, they always go out of
    // line.
    Add(tag, isSigned ? 10 : 5, std::uint32_t(n), b.data(), b.size());
  }
  void Rational(std::uint16_t tag, double v, bool isSigned = false) { Rationals(tag, &v, 1, isSigned); }
  // The numerator is clamped to the unsigned 32-bit range, so a negative resolution is written as
  // 0/den.
  void RationalParts(std::uint16_t tag, std::int64_t num, std::uint32_t den) {
    Byte b[8];
    PutU32(b, std::uint32_t(std::clamp<std::int64_t>(num, 0, UINT32_MAX)));
    PutU32(b + 4, den);
    Add(tag, 5, 1, b, 8);
  }
  // Empty text adds no tag. The count includes the added NUL, so "abc" (count 4) fits in the
  // entry, while "abcd" (count 5) is written out of line.
  void Ascii(std::uint16_t tag, const std::string& text) {
    if (text.empty()) return;
    std::string z = text;
    z.push_back('\0');
    Add(tag, 2, std::uint32_t(z.size()), z.data(), z.size());
  }
  // Type 7 with no terminator. The count is exactly the text length, and empty text adds no tag.
  void UndefinedText(std::uint16_t tag, const std::string& text) {
    if (text.empty()) return;
    Add(tag, 7, std::uint32_t(text.size()), text.data(), text.size());
  }

  // Pads to an even position and writes the IFD; returns its position.
  std::int64_t WriteIfd(std::uint32_t next) {
    // IFDs must start on an even offset, so a single zero byte is written when the out-of-line
    // data left the position odd.
    if (s_.Position() % 2) {
      const Byte zero = 0;
      SafeStreamWrite(&s_, abort_, &zero, 1);
    }
    const std::int64_t at = s_.Position();
    // Entries are sorted by ascending tag, as readers expect. The sort is stable, so a repeated
    // tag keeps its insertion order. The entry list is not cleared, so each list should write its
    // IFD once.
    std::stable_sort(entries_.begin(), entries_.end(), [](const TTiffWEntry& a, const TTiffWEntry& b) { return a.Tag < b.Tag; });
    // Entry count, 12 bytes per entry, and the next-IFD link. Ten entries give 2 + 120 + 4 = 126
    // bytes.
    std::vector<Byte> b(2 + entries_.size() * 12 + 4);
    PutU16(b.data(), std::uint16_t(entries_.size()));
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      Byte* p = &b[2 + i * 12];
      PutU16(p, entries_[i].Tag);
      PutU16(p + 2, entries_[i].Type);
      PutU32(p + 4, entries_[i].Count);
      std::memcpy(p + 8, entries_[i].Value, 4);
    }
    PutU32(&b[b.size() - 4], next);
    SafeStreamWrite(&s_, abort_, b.data(), std::int64_t(b.size()));
    // The caller stores this position in whatever points at the IFD: a parent tag, the header, or
    // the link of an earlier IFD.
    return at;
  }

 private:
  TStream& s_;
  bool& abort_;
  std::vector<TTiffWEntry> entries_;
};

// Main-IFD tags go into t. The EXIF fields go into a second list e, whose out-of-line values and
// IFD are written to the stream right away. Only e's position is then added to t, so the sub-IFD
// lands before the main IFD.
void TiffWriteExifTags(TTiffTagList& t, TStream& s, bool& abort, TIOParamsVals& p) {
  t.Ascii(270, p.ExifImageDescription);
  // Resolutions are written as truncated whole numbers over 1, so 299.9 becomes 299/1.
  t.RationalParts(282, TiffTrunc(p.ExifXResolution), 1);
  t.RationalParts(283, TiffTrunc(p.ExifYResolution), 1);
  t.Short(274, std::uint32_t(p.TiffOrientation()));
  // The same fixed unit value that the non-EXIF path writes.
  t.Short(296, 2);
  t.Ascii(305, p.ExifSoftware);
  t.Ascii(271, p.ExifMake);
  t.Ascii(272, p.ExifModel);
  t.Ascii(306, p.ExifDateTime);
  t.Rationals(318, p.ExifWhitePoint, 2);
  t.Short(531, std::uint32_t(p.ExifYCbCrPositioning));
  t.Rationals(319, p.ExifPrimaryChromaticities, 6);
  t.Rationals(529, p.ExifYCbCrCoefficients, 3);
  t.Rationals(532, p.ExifReferenceBlackWhite, 6);
  t.Ascii(33432, p.ExifCopyright);
  TTiffTagList e(s, abort);
  e.Rational(33434, p.ExifExposureTime);
  e.Rational(33437, p.ExifFNumber);
  e.Short(34850, std::uint32_t(p.ExifExposureProgram));
  // The two ISO values fit in the entry.
  e.Shorts(34855, {std::uint32_t(p.ExifISOSpeedRatings[0]), std::uint32_t(p.ExifISOSpeedRatings[1])});
  e.UndefinedText(36864, p.ExifVersion);
  e.Ascii(36867, p.ExifDateTimeOriginal);
  e.Ascii(36868, p.ExifDateTimeDigitized);
  e.Rational(37122, p.ExifCompressedBitsPerPixel);
  // The three values that may be negative are signed rationals.
  e.Rational(37377, p.ExifShutterSpeedValue, true);
  e.Rational(37378, p.ExifApertureValue);
  e.Rational(37379, p.ExifBrightnessValue, true);
  e.Rational(37380, p.ExifExposureBiasValue, true);
  e.Rational(37381, p.ExifMaxApertureValue);
  e.Rational(37382, p.ExifSubjectDistance);
  e.Short(37383, std::uint32_t(p.ExifMeteringMode));
  e.Short(37384, std::uint32_t(p.ExifLightSource));
  e.Short(37385, std::uint32_t(p.ExifFlash));
  e.Rational(37386, p.ExifFocalLength);
  e.Ascii(37520, p.ExifSubsecTime);
  e.Ascii(37521, p.ExifSubsecTimeOriginal);
  e.Ascii(37522, p.ExifSubsecTimeDigitized);
  e.UndefinedText(40960, p.ExifFlashPixVersion);
  e.Short(40961, std::uint32_t(p.ExifColorSpace));
  e.Short(40962, std::uint32_t(p.ExifPixelXDimension));
  e.Short(40963, std::uint32_t(p.ExifPixelYDimension));
  e.Ascii(40964, p.ExifRelatedSoundFile);
  e.Rational(41486, p.ExifFocalPlaneXResolution);
  e.Rational(41487, p.ExifFocalPlaneYResolution);
  e.Short(41488, std::uint32_t(p.ExifFocalPlaneResolutionUnit));
  e.Rational(41493, p.ExifExposureIndex);
  e.Short(41495, std::uint32_t(p.ExifSensingMethod));
  e.Short(41728, std::uint32_t(p.ExifFileSource));
  e.Short(41729, std::uint32_t(p.ExifSceneType));
  // The code prefix and the comment are joined into one NUL-terminated ASCII value.
  e.Ascii(37510, p.ExifUserCommentCode + p.ExifUserComment);
  // The sub-IFD has no next IFD (link 0), and its position is the value of this pointer tag.
  t.Long(34665, std::uint32_t(e.WriteIfd(0)));
}

// PackBits: runs of 4 or more equal bytes (up to 128) as 1 - length and the
// byte, everything else as literals of up to 128.
void TiffPackBits(const Byte* row, std::int64_t n, std::vector<Byte>& out) {
  // Each call codes one row on its own. Example: A A A A A B C. The run of five gives 0xFC (1 - 5)
  // and A, then the literals give 0x01, B, C. Runs of 2 or 3 are left as literals, since a run
  // costs 2 bytes.
  std::int64_t lit = 0;  // start of the pending literals
  auto flush = [&](std::int64_t end) {
    while (lit < end) {
      // Literal headers hold count - 1 (0 to 127), so long literal stretches are split into chunks
      // of at most 128.
      const std::int64_t k = std::min<std::int64_t>(128, end - lit);
      out.push_back(Byte(k - 1));
      out.insert(out.end(), row + lit, row + lit + k);
      lit += k;
    }
  };
  std::int64_t i = 0;
  while (i < n) {
    // The run is capped at 128, so 1 - run stays between -127 and -3.
    std::int64_t run = 1;
    while (i + run < n && run < 128 && row[i + run] == row[i]) ++run;
    if (run >= 4) {
      flush(i);
      out.push_back(Byte(1 - run));
      out.push_back(row[i]);
      i += run;
      // Literals restart after the run, so flush never copies run bytes again.
      lit = i;
    } else {
      i += run;
    }
  }
  flush(n);
}

// Where a new image goes in an existing chain: the link to rewrite and
// what it held.
struct TTiffLink {
  // Stream offset of the 4-byte link to overwrite with the new IFD's position.
  std::int64_t At = -1;
  // The value that link held. It becomes the new IFD's next link, so the rest of the chain stays
  // reachable.
  std::uint32_t Old = 0;
};



// Samples of bits (below 8) each, most significant bit first; the last
// byte is padded with zero bits.
void TiffPackSamples(const Byte* samples, int count, int bits, Byte* out) {
  // Example with bits 4 and samples 1, 2, 3: 0x12 is written after the second sample, and the
  // third leaves 0x3 pending, written as 0x30. out must hold (count * bits + 7) / 8 bytes. Only
  // the low 8 bits of pending reach each output byte.
  const unsigned mask = (1u << bits) - 1;
  unsigned pending = 0;
  int held = 0;
  for (int x = 0; x < count; ++x) {
    pending = pending << bits | (samples[x] & mask);
    held += bits;
    if (held >= 8) {
      held -= 8;
      *out++ = Byte(pending >> held);
    }
  }
  if (held > 0) *out = Byte(pending << (8 - held));
}

// A grey picture of at most 16 levels, not all of them on the 4-bit ramp
// (multiples of 17, as readers stretch 4-bit grey), so that 4-bit grey
// would change them: its levels as a palette and each level's index. False
// when 4-bit grey keeps the picture or cannot hold its levels anyway.
bool TiffGreyPalette(TVQBitmap* rgb, Byte index[256], TRGBPixel* palette) {
  // Only the first byte of each 3-byte pixel is read. The caller uses this only on pictures the
  // quantizer found grey.
  bool used[256] = {};
  const int w = rgb->GetWidth(), h = rgb->GetHeight();
  {
    TVQViewAccessScope readOnly(*rgb, vqRead);
    for (int y = 0; y < h; ++y) {
      const Byte* row = rgb->GetScanline(y);
      for (int x = 0; x < w; ++x) used[row[3 * x]] = true;
    }
  }
  int count = 0;
  bool offRamp = false;
  for (int v = 0; v < 256; ++v) {
    if (!used[v]) continue;
    // A 17th distinct level means 16 palette entries cannot hold the picture.
    if (count == 16) return false;
    // Levels {0, 17, 255} all lie on the ramp, so the result is false and 4-bit grey is used; {0,
    // 100} gives true. Indices follow ascending level order, and unused levels keep index 0.
    offRamp = offRamp || v % 17 != 0;
    index[v] = Byte(count);
    palette[count++] = TRGBPixel{Byte(v), Byte(v), Byte(v)};
  }
  // Unused palette entries are zeroed, since the colour map writes all 16.
  for (int i = count; i < 16; ++i) palette[i] = TRGBPixel{};
  return offRamp;
}

// Little-endian read: bytes 08 00 00 00 give 8.
std::uint32_t TiffLinkValue(const Byte* b) {
  return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

// The image's tags and strips; false when a write failed.
bool TiffWriteImage(TStream& s, TVQBitmap* bitmap, TTiffTagList& tags, TVQProgressRec& progress, TIOParamsVals& p) {
  // Without an abort pointer, failures go to a local flag, which the return value still reports.
  bool dummyAbort = false;
  bool& abortFlag = progress.Aborting ? *progress.Aborting : dummyAbort;
  TVQBitmap* src = bitmap;
  std::unique_ptr<TVQBitmap> owned;
  // Assign copies from src before owned is replaced. The old copy may be what src points at, so
  // this order matters.
  auto copyAs = [&](TVQPixelFormat f) {
    auto c = std::make_unique<TVQBitmap>();
    c->Assign(src);
    c->SetPixelFormat(f);
    owned = std::move(c);
    src = owned.get();
  };
  // Working copies of the request. The values actually written are stored back into p further
  // down.
  int bps = p.BitsPerSample, spp = p.SamplesPerPixel, ph = p.TiffPhotometric, tc = p.TiffCompression;
  // One sample a pixel goes out at a depth readers take (1, 4, 8 or 16
  // bits): a palette picture's index depth, 3 bits for eight colours,
  // rounds up.
  if (spp == 1 && bps >= 2 && bps <= 7) bps = bps <= 4 ? 4 : 8;
  // Bilevel means one 1-bit sample per pixel.
  const bool bilevel = bps == 1 && spp == 1;
  TRGBPixel pal[256] = {};
  int palCount = 0;
  // Two colours other than black and white keep them in a 2-entry palette;
  // the fax codings hold black and white only.
  bool twoColours = false;
  // A non-1-bit source is reduced to two colours by BilevelBitmap. Requests 1 to 4 (the fax
  // codings) keep black and white, with no palette.
  if (bilevel && src->GetPixelFormat() != vqBits1) {
    TRGBPixel c0, c1;
    owned = BilevelBitmap(src, c0, c1);
    src = owned.get();
    twoColours = !(c0 == TRGBPixel{0, 0, 0} && c1 == TRGBPixel{255, 255, 255}) && (tc < 1 || tc > 4);
    pal[0] = c0;
    pal[1] = c1;
  } else if (!bilevel && src->GetPixelFormat() == vqBits1) {
    // A 1-bit source with a deeper request is expanded to 24-bit first.
    copyAs(vqRGB24);
  }
  TVQPixelFormat fmt = src->GetPixelFormat();
  // Grey and palette images the request fits are written as they are;
  // formats without rows of their own in the file become 24-bit.
  const bool native = spp == 1 && ((fmt == vqGray8 && bps == 8) || (fmt == vqGray16 && bps == 16) ||
                                   (fmt == vqPalette8 && bps == 8));
  // For example, Gray8 asked for at 4 bits becomes RGB24 here and goes through the quantizer
  // below.
  if (fmt != vqBits1 && fmt != vqRGB24 && !native) copyAs(vqRGB24);
  fmt = src->GetPixelFormat();

  std::unique_ptr<TVQQuantizer> quant;
  // Indices of grey levels written as a palette (greyPalette).
  Byte greyIndex[256] = {};
  bool greyPalette = false;
  // ph follows the request; wp is the value put in the file. A wp of 8 is reported back in p as 7.
  int wp = 2;  // the written photometric
  if (fmt == vqBits1) {
    bps = spp = 1;
    if (twoColours) {
      wp = ph = 3;
      palCount = 2;
    }
  } else if (native) {
    // Rows written as they are allow only request 5 or 8 as compression; anything else is written
    // uncompressed.
    if (tc != 5 && tc != 8) tc = 0;
    wp = ph = fmt == vqPalette8 ? 3 : 1;
    if (fmt == vqPalette8) {
      palCount = 256;
      for (int i = 0; i < 256; ++i) src->GetPaletteColor(i, pal[i]);
    }
  } else if (spp == 1 && (bps == 4 || bps == 8 || bps == 16)) {
    // 16 entries for 4 bits; 256 for 8 or 16 bits.
    palCount = std::min(1 << std::min(bps, 8), 256);
    quant = std::make_unique<TVQQuantizer>(src, pal, palCount, -1);
    if (tc != 5 && tc != 8) tc = 0;
    // Grey 4-bit output whose levels fall off the ramp is written as a palette. Other grey output
    // is written as grey at bps, and colour output becomes a palette of at most 8 bits.
    if (quant->Grey() && bps == 4 && TiffGreyPalette(src, greyIndex, pal)) {
      greyPalette = true;
      wp = ph = 3;
    } else if (quant->Grey()) {
      wp = ph = 1;
    } else {
      wp = ph = 3;
      if (bps == 16) bps = 8;
    }
  } else {
    // RGB path. Requests 5 and 7 pick 4-sample (converted) and 3-sample (converted) rows; every
    // other request becomes 3-sample RGB.
    if (ph == 3 || ph == 0 || ph == 1 || ph == 6 || ph == 4) ph = 2;
    bps = 8;
    if (ph == 5) {
      wp = 5, spp = 4;
    } else if (ph == 7) {
      wp = 8, spp = 3;
    } else {
      wp = ph = 2, spp = 3;
    }
  }
  // Compression: CCITT only for 1-bit images, LZW only with a coder.
  int comp = 1, t4 = 0;
  // Maps the request to the compression tag value: 1 to 2, 2 and 3 to 3 (3 also sets t4), 4 to 4,
  // 5 to 5, and 8 to PackBits. Other values, including the JPEG request 7, give 1 here.
  switch (tc) {
    case 1: comp = 2; break;
    case 2: comp = 3; break;
    case 3: comp = 3, t4 = 1; break;
    case 4: comp = 4; break;
    case 5: comp = 5; break;
    case 8: comp = 32773; break;
    default: comp = 1; break;
  }
  // JPEG takes 24-bit images only (grey and palette requests dropped it
  // above); its colour space decides what is written.
  Byte jpegSpace = 0;
  // JPEG applies only to 24-bit pictures that took neither the quantizer nor the native path. Its
  // colour-space choice sets the written photometric and sample count.
  if (tc == 7 && fmt == vqRGB24 && !quant && !native) {
    comp = 7;
    bps = 8;
    switch (p.TiffJpegColorSpace) {
      case 1: wp = 1, spp = 1, jpegSpace = 1; break;
      case 2: wp = 6, spp = 3, jpegSpace = 2; break;
      case 3: wp = 5, spp = 4, jpegSpace = 3; break;
      default: wp = 2, spp = 3, jpegSpace = 0; break;
    }
  }
  TVQTiffLzwCompressProc lzw = p.TiffLzwCompress ? p.TiffLzwCompress : DefTiffLzwCompress;
  // LZW without a coder falls back to uncompressed.
  if (comp == 5 && !lzw) comp = 1;
  const bool ccitt = comp >= 2 && comp <= 4;
  // Fax coding on anything but 1-bit rows falls back to uncompressed, and the request is cleared.
  if (ccitt && fmt != vqBits1) comp = 1, t4 = 0, tc = 0;
  if (!(comp >= 2 && comp <= 4)) t4 = 0;
  // Horizontal differencing is used only for LZW on 8-bit, 3-sample RGB rows.
  const int predictor = comp == 5 && wp == 2 && bps == 8 && spp == 3 ? 2 : 1;
  p.BitsPerSample = bps;
  p.SamplesPerPixel = spp;
  p.TiffCompression = Byte(tc);
  p.TiffPhotometric = Byte(wp == 8 ? 7 : wp);
  // A black-and-white 1-bit image reports 0 under the fax codings (whose rows are inverted below)
  // and 1 otherwise.
  if (fmt == vqBits1 && !twoColours) p.TiffPhotometric = ccitt ? 0 : 1;

  const int W = src->GetWidth(), H = src->GetHeight();
  tags.Long(256, std::uint32_t(W));
  tags.Long(257, std::uint32_t(H));
  // One short for 1-bit, grey and palette images; otherwise spp shorts of 8.
  if (fmt == vqBits1 || wp == 1 || wp == 3)
    tags.Short(258, std::uint32_t(bps));
  else
    tags.Shorts(258, std::vector<std::uint32_t>(std::size_t(spp), 8));
  tags.Short(259, std::uint32_t(comp));
  tags.Short(262, fmt == vqBits1 && !twoColours ? (ccitt ? 0u : 1u) : std::uint32_t(wp));
  tags.Ascii(269, p.TiffDocumentName);
  if (ccitt) {
    // Tags written only with the fax codings.
    tags.Short(266, 1);
    tags.Short(284, 1);
    tags.Short(327, 0);
  }

  if (comp == 7) {
    // One strip holding a whole JPEG stream, tables included.
    tags.Long(278, std::uint32_t(H));
    TIOParamsVals jp(nullptr);
    jp.JpegQuality = p.TiffJpegQuality;
    jp.JpegColorSpace = jpegSpace;
    const std::int64_t at = s.Position();
    try {
      // The stream's start and end positions give the strip offset and size. Tags are added even
      // after an encoder exception, then the function returns false.
      SaveJpegStream(&s, src, jp, progress, true);
    } catch (const EVQJpegException&) {
      abortFlag = true;
    }
    tags.Long(273, std::uint32_t(at));
    tags.Long(279, std::uint32_t(s.Position() - at));
    if (abortFlag) return false;
  } else {
    // Strips of about 512 KB of rows.
    std::int64_t rowBytes = 0;
    // Bytes per row. For W = 10: 1-bit gives 2, 4-bit palette gives 5, and RGB gives 30.
    if (fmt == vqBits1)
      rowBytes = (W + 7) / 8;
    else if (native)
      rowBytes = std::int64_t(W) * (fmt == vqGray16 ? 2 : 1);
    else
      rowBytes = (std::int64_t(W) * bps * spp + 7) / 8;
    const std::int64_t strips = std::max<std::int64_t>(std::int64_t(H) * rowBytes / kTiffStripBytes, 1);
    // With H = 1001 in the 5-strip example, rps is 200, so a sixth strip holds the last row.
    const int rps = int(std::max<std::int64_t>(H / strips, 1));
    tags.Long(278, std::uint32_t(rps));
    std::vector<std::uint32_t> offsets, counts;
    // Both buffers have 8 spare bytes. work holds one palette index per pixel.
    std::vector<Byte> row(std::size_t(rowBytes) + 8), work(std::size_t(W) * 4 + 8);
    TMemoryStream strip;
    std::vector<Byte> packed;
    // Encoder state carried from row to row: ref is the previous row for 2D coding and is released
    // with delete[] after the loop. The pending fields hold partial output bits.
    Byte* ref = nullptr;
    int pendingBits = 0;
    Byte pendingByte = 0;
    void* lzwState = nullptr;
    // Each encoder is flushed with a null row and its state reset. The strip's offset and size are
    // recorded before its bytes are copied into s, and the buffer is then cleared for the next
    // strip.
    auto closeStrip = [&] {
      if (comp == 3 && t4) EncodeCcitt1D(nullptr, W, &strip, abortFlag, ref, pendingBits, pendingByte);
      if (comp == 3 && !t4) EncodeCcittRow1D(nullptr, W, &strip, abortFlag, pendingBits, pendingByte);
      if (comp == 4) EncodeCcitt2D(nullptr, W, &strip, abortFlag, ref, pendingBits, pendingByte);
      if (comp == 5 && lzwState) lzw(nullptr, 0, &strip, &lzwState);
      lzwState = nullptr;
      pendingBits = 0;
      offsets.push_back(std::uint32_t(s.Position()));
      counts.push_back(std::uint32_t(strip.Size()));
      SafeStreamWrite(&s, abortFlag, strip.Memory(), strip.Size());
      strip.Clear();
    };
    // Percent per row: with H = 200, row 100 reports 50.
    const double per = 100.0 / H;
    progress.Per = per;
    for (int y = 0; y < H && !abortFlag; ++y) {
      Byte* in = src->GetScanline(y);
      Byte* r = row.data();
      if (fmt == vqBits1) {
        if (ccitt)
          for (std::int64_t i = 0; i < rowBytes; ++i) r[i] = Byte(~in[i]);
        else
          std::memcpy(r, in, std::size_t(rowBytes));
      } else if (native) {
        if (fmt == vqGray16)
          for (int x = 0; x < W; ++x) {
            // memcpy reads the sample in memory order, and PutU16 stores it in file order.
            std::uint16_t v;
            std::memcpy(&v, in + 2 * x, 2);
            PutU16(r + 2 * x, v);
          }
        else
          std::memcpy(r, in, std::size_t(W));
      } else if (quant) {
        // A grey palette maps each level through greyIndex; other pictures map through the
        // quantizer.
        if (greyPalette)
          for (int x = 0; x < W; ++x) work[std::size_t(x)] = greyIndex[in[3 * x]];
        else
          quant->ColorIndexRow(in, W, work.data());
        if (bps == 8) {
          std::memcpy(r, work.data(), std::size_t(W));
        } else if (bps == 16) {
          // Levels to 16 bits by 257, so white is 65535.
          for (int x = 0; x < W; ++x) PutU16(r + 2 * x, std::uint16_t(work[std::size_t(x)] * 257));
        } else {
          TiffPackSamples(work.data(), W, bps, r);
        }
      } else if (wp == 5) {
        // Converted rows have every byte inverted after conversion.
        IOConvertRow(in, kTiffWcBGR, r, kTiffWcCMYK, W, &p);
        for (int i = 0; i < W * 4; ++i) r[i] = Byte(~r[i]);
      } else if (wp == 8) {
        IOConvertRow(in, kTiffWcBGR, r, kTiffWcLab, W, &p);
      } else {
        // Source pixels are B,G,R and are swapped to R,G,B.
        for (int x = 0; x < W; ++x) r[3 * x] = in[3 * x + 2], r[3 * x + 1] = in[3 * x + 1], r[3 * x + 2] = in[3 * x];
        if (predictor == 2)
          for (std::int64_t i = std::int64_t(W) * 3 - 1; i >= 3; --i) r[i] = Byte(r[i] - r[i - 3]);
      }
      switch (comp) {
        case 2: EncodeCcittHuffman(r, W, &strip, abortFlag); break;
        case 3:
          if (t4)
            EncodeCcitt1D(r, W, &strip, abortFlag, ref, pendingBits, pendingByte);
          else
            EncodeCcittRow1D(r, W, &strip, abortFlag, pendingBits, pendingByte);
          break;
        case 4: EncodeCcitt2D(r, W, &strip, abortFlag, ref, pendingBits, pendingByte); break;
        // LZW state persists across the rows of one strip and is finished in closeStrip.
        case 5: lzw(r, int(rowBytes), &strip, &lzwState); break;
        case 32773:
          packed.clear();
          TiffPackBits(r, rowBytes, packed);
          strip.WriteBuffer(packed.data(), std::int64_t(packed.size()));
          break;
        default: strip.WriteBuffer(r, rowBytes); break;
      }
      // A strip closes after every rps rows and after the last row.
      if ((y + 1) % rps == 0 || y + 1 == H) closeStrip();
      if (progress.OnProgress) progress.OnProgress(progress.Sender, int(y * per));
    }
    // State is left here only when abort cut the loop short inside a strip; this finishes it.
    if (lzwState) lzw(nullptr, 0, &strip, &lzwState);
    delete[] ref;
    // One strip fits its offset and count in the entries; several strips go out of line as arrays.
    if (offsets.size() == 1) {
      tags.Long(273, offsets[0]);
      tags.Long(279, counts[0]);
    } else {
      tags.Longs(273, offsets);
      tags.Longs(279, counts);
    }
    if (abortFlag) return false;
  }

  tags.Short(277, std::uint32_t(fmt == vqBits1 ? 1 : spp));
  if (predictor == 2) tags.Short(317, 2);
  tags.Ascii(285, p.TiffPageName);
  // Positions are written as value * 10000 over 10000, so 3 becomes 30000/10000.
  if (p.TiffXPos) tags.RationalParts(286, std::int64_t(p.TiffXPos) * 10000, 10000);
  if (p.TiffYPos) tags.RationalParts(287, std::int64_t(p.TiffYPos) * 10000, 10000);
  tags.Long(292, std::uint32_t(t4));
  if (comp == 3 || comp == 4) tags.Long(293, 0);
  tags.Long(254, 0);
  // The page number and page count fit in one entry.
  tags.Shorts(297, {std::uint32_t(p.TiffPageNumber), std::uint32_t(p.TiffPageCount)});
  if (p.IptcInfo && p.IptcInfo->GetCount() > 0) {
    Byte* block = nullptr;
    int length = 0;
    p.IptcInfo->SaveToBuffer(block, length, false);
    std::vector<Byte> b(block, block + length);
    delete[] block;
    // The IPTC block is padded to a multiple of 4 and written as LONGs: 10 bytes become 12, with a
    // count of 3.
    b.resize((b.size() + 3) / 4 * 4, 0);
    tags.Add(33723, 4, std::uint32_t(b.size() / 4), b.data(), b.size());
  }
  if (p.ImagingAnnot && p.ImagingAnnot->Count() > 0) {
    Byte* block = nullptr;
    Int64 length = 0;
    WriteImagingAnnotations(p.ImagingAnnot.get(), block, length);
    if (block && length > 0) tags.Add(32932, 1, std::uint32_t(length), block, std::size_t(length));
    delete[] block;
  }
  if (wp == 3) {
    // The map holds n reds, then n greens, then n blues, so a two-colour 1-bit palette gives 6
    // shorts.
    const int n = 1 << bps;
    std::vector<std::uint32_t> map(std::size_t(n) * 3, 0);
    // Full intensity is 65535: readers that divide by 257 get the bytes
    // back, and so do those that take the high byte.
    for (int i = 0; i < n && i < 256; ++i) {
      map[std::size_t(i)] = pal[i].r * 257u;
      map[std::size_t(n + i)] = pal[i].g * 257u;
      map[std::size_t(2 * n + i)] = pal[i].b * 257u;
    }
    tags.Shorts(320, map);
  }
  return !abortFlag;
}

}  // namespace

// Returns the image count: 1 for a new file, or the existing IFDs plus one when appending. Append
// returns 0 and sets the abort flag when the stream does not start with the little-endian 'II'
// mark.
int SaveTiffImage(TStream& Stream, bool Append, TVQBitmap* Bitmap, TVQProgressRec& Progress, TIOParamsVals& Params) {
  bool dummyAbort = false;
  bool& abortFlag = Progress.Aborting ? *Progress.Aborting : dummyAbort;
  TIOParamsVals& p = Params;
  const std::int64_t start = Stream.Position();
  int images = 1;
  TTiffLink link;
  if (Append) {
    Byte h[8] = {};
    if (!ReadExact(&Stream, h, 4) || h[0] != 'I' || h[1] != 'I') {
      abortFlag = true;
      return 0;
    }
    // Walk the chain from the header's link; a link past the stream or one
    // seen before ends it.
    const std::int64_t size = Stream.Size();
    // The header's first link sits 4 bytes after its start.
    std::int64_t at = start + 4;
    std::set<std::uint32_t> seen;
    int n = 0;
    for (;;) {
      Byte b[4] = {};
      Stream.Seek(at, soBeginning);
      std::uint32_t value = ReadExact(&Stream, b, 4) ? TiffLinkValue(b) : 0;
      // A link is dropped when it points too close to the end to hold an entry count, or when it
      // points back at an IFD already visited.
      if (value && (std::int64_t(value) + 2 > size || !seen.insert(value).second)) value = 0;
      const int index = std::max(p.TiffImageIndex, 0);
      // A negative index counts as 0. Chain of 2 IFDs: index 0 takes the header link, so the new
      // image comes first; index 1 takes the first IFD's link, inserting between the two; index 5
      // takes the last IFD's zero link, appending at the end.
      if (n == index || (value == 0 && index > n)) link = {at, value};
      if (value == 0) break;
      Byte c[2] = {};
      Stream.Seek(value, soBeginning);
      if (!ReadExact(&Stream, c, 2)) break;
      // The next link follows the count and the 12-byte entries.
      at = std::int64_t(value) + 2 + std::int64_t(c[0] | c[1] << 8) * 12;
      ++n;
    }
    images = n + 1;
    // New data is written at the end of the stream.
    Stream.Seek(0, soEnd);
  } else {
    // Little-endian header whose first link is zero until it is patched after the IFD is written.
    const Byte h[8] = {'I', 'I', 42, 0, 0, 0, 0, 0};
    SafeStreamWrite(&Stream, abortFlag, h, 8);
  }

  TTiffTagList tags(Stream, abortFlag);
  if (p.ExifPresent) {
    TiffWriteExifTags(tags, Stream, abortFlag, p);
  } else {
    tags.Ascii(270, p.TiffImageDescription);
    tags.RationalParts(282, p.DpiX(), 1);
    tags.RationalParts(283, p.DpiY(), 1);
    tags.Short(296, 2);
  }

  // Without a bitmap, or with an empty one, the IFD carries only the metadata tags.
  if (Bitmap && !Bitmap->IsEmpty()) {
    // On failure no IFD is written and no link is patched.
    if (!TiffWriteImage(Stream, Bitmap, tags, Progress, p)) return images;
  }
  if (abortFlag) return images;
  // Appending keeps the old link value as next, so later images stay reachable.
  const std::int64_t ifd = tags.WriteIfd(Append ? link.Old : 0);
  if (abortFlag) return images;
  const std::int64_t end = Stream.Position();
  Byte v[4];
  PutU32(v, std::uint32_t(ifd));
  // The header link for a new file, or the chosen link when appending, now points at the new IFD.
  Stream.Seek(Append ? link.At : start + 4, soBeginning);
  SafeStreamWrite(&Stream, abortFlag, v, 4);
  Stream.Seek(end, soBeginning);
  return images;
}
