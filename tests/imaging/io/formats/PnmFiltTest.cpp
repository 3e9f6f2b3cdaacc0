// The PNM and WBMP readers and writers, on hand-written files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/core/base/vqzdefs.h"
#include "imaging/core/base/vqzutils_progress.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/io/formats/bmpfilt.h"
#include "imaging/io/formats/bmpfilt_pnm.h"
#include "imaging/io/component/pictoraio.h"
#include "imaging/io/component/pictoraio_params.h"
#include "platform/rtl/compute/ParallelRows.h"
#include "platform/rtl/files/Streams.h"

namespace {

// Holds everything one load produces: the bitmap, the parameter block the reader fills, the abort
// flag the reader raises through the progress record, and each percentage reported, in order.
struct TPnmLoaded {
  TVQBitmap img;
  TIOParamsVals params{nullptr};
  bool aborted = false;
  std::vector<int> progress;
};

// Copies the bytes into a memory stream and runs the PNM or WBMP reader on it. The progress record
// points back into out, so the flag and the percentages can be checked after the call; paramsOnly
// passes straight to the reader.
void PnmLoadInto(TPnmLoaded& out, const std::string& bytes, bool wbmp, bool paramsOnly = false) {
  TMemoryStream s;
  s.Write(bytes.data(), std::int64_t(bytes.size()));
  // The write leaves the position at the end, so the reader would find no bytes without this
  // rewind.
  s.SetPosition(0);
  TVQProgressRec p;
  p.Aborting = &out.aborted;
  // The lambda keeps a reference to out, so out must outlive the load; with four rows, for
  // example, it collects 25, 50, 75 and 100.
  p.OnProgress = [&out](TObject*, int per) { out.progress.push_back(per); };
  if (wbmp)
    LoadWbmpImage(s, &out.img, out.params, paramsOnly, p);
  else
    LoadPnmImage(s, &out.img, out.params, paramsOnly, p);
}

// R, G, B of every pixel, rows from the top.
std::vector<int> PnmRgb(TVQBitmap& img) {
  // Works only on 24-bit images: PnmRgb takes three bytes a pixel from each scanline.
  std::vector<int> v;
  for (int y = 0; y < img.GetHeight(); ++y)
    for (int x = 0; x < img.GetWidth(); ++x) {
      const Byte* p = img.GetScanline(y) + x * 3;
      // Scanlines hold blue first, so the bytes are reversed into red, green, blue.
      v.insert(v.end(), {p[2], p[1], p[0]});
    }
  return v;
}

// "W" for a set (white) bit, "B" for a clear one, "/" between rows.
std::string PnmBits(TVQBitmap& img) {
  std::string s;
  for (int y = 0; y < img.GetHeight(); ++y) {
    // A separator goes before every row but the first, so a 3 x 2 image gives "WBW/BBW".
    if (y) s += '/';
    const Byte* p = img.GetScanline(y);
    // Bit x sits in byte x >> 3, most significant bit first: x = 9 reads byte 1 under mask 0x80 >>
    // 1 = 0x40.
    for (int x = 0; x < img.GetWidth(); ++x) s += (p[x >> 3] & (0x80 >> (x & 7))) ? 'W' : 'B';
  }
  return s;
}

std::string PnmSaved(TMemoryStream& s) {
  // Takes the whole stream, from byte 0 to Size, whatever its position.
  return std::string(static_cast<const char*>(s.Memory()), std::size_t(s.Size()));
}

// One hand-written file and its decode: a non-empty bits string selects the 1-bit check, otherwise
// rgb is compared.
struct TPnmCase {
  const char* name;
  bool wbmp;
  std::string bytes;
  int width, height;
  std::string bits;         // 1-bit images
  std::vector<int> rgb;     // 24-bit images
  // A maxval above 255 needs two bytes a sample, so the block must report 16 bits.
  int bitsPerSample, samplesPerPixel;
};

TEST(PnmFiltTest, ReadsEveryKindWithHandWorkedPixels) {
  const std::string b255 = std::string(1, char(255));
  // Samples scale as v * 255 / maxval, rounded down: 7 of 15 gives 119, 50 of 100 gives 127, 500
  // of 1000 (0x01F4) gives 127, and 0x8000 of 65535 gives 127. A value past maxval, 99 of 15,
  // reads as 255. In P1 and P4 a 1 is black, so P4's 0xA0 reads BWB; in WBMP a set bit is white,
  // so the same byte reads WBW. Nine-wide P4 rows take two bytes each.
  const TPnmCase cases[] = {
      {"P5 maxval 255", false, std::string("P5\n3 1\n255\n") + '\0' + char(128) + char(255), 3, 1, "",
       {0, 0, 0, 128, 128, 128, 255, 255, 255}, 8, 1},
      {"P2 maxval 15", false, "P2 2 1 15 15 7", 2, 1, "", {255, 255, 255, 119, 119, 119}, 8, 1},
      {"P5 maxval 100 every row", false, std::string("P5 2 2 100\n") + char(100) + char(50) + '\0' + char(100), 2, 2,
       "", {255, 255, 255, 127, 127, 127, 0, 0, 0, 255, 255, 255}, 8, 1},
      {"P3 with comments anywhere", false, "P3\n# hi there \n2#c\n1 # c2\n255\n1 2 3\n#x\n4 5 6", 2, 1, "",
       {1, 2, 3, 4, 5, 6}, 8, 3},
      {"P6 maxval 255", false, std::string("P6 2 1 255\n") + char(10) + char(20) + char(30) + char(40) + char(50) + char(60),
       2, 1, "", {10, 20, 30, 40, 50, 60}, 8, 3},
      {"P6 maxval 15 scaled", false, std::string("P6 1 1 15\n") + char(15) + char(7) + '\0', 1, 1, "", {255, 119, 0}, 8, 3},
      {"P6 maxval 65535 two bytes", false,
       std::string("P6 1 1 65535\n") + b255 + b255 + char(0x80) + '\0' + '\0' + b255, 1, 1, "", {255, 127, 0}, 16, 3},
      {"P5 maxval 1000 two bytes", false, std::string("P5 2 1 1000\n") + char(0x01) + char(0xF4) + char(0x03) + char(0xE8),
       2, 1, "", {127, 127, 127, 255, 255, 255}, 16, 1},
      {"P2 maxval 1000 text", false, "P2 1 1 1000 500", 1, 1, "", {127, 127, 127}, 16, 1},
      {"P2 value past maxval", false, "P2 1 1 15 99", 1, 1, "", {255, 255, 255}, 8, 1},
      {"P1 with separators", false, "P1 3 2\n0 1 0\n1 1 0\n", 3, 2, "WBW/BBW", {}, 1, 1},
      {"P1 packed digits", false, "P1 3 2\n010110", 3, 2, "WBW/BBW", {}, 1, 1},
      {"P4 set bit black", false, std::string("P4 3 2\n") + char(0xA0) + char(0x40), 3, 2, "BWB/WBW", {}, 1, 1},
      {"P4 nine wide", false, std::string("P4 9 1\n") + '\0' + char(0x80), 9, 1, "WWWWWWWWB", {}, 1, 1},
      {"WBMP set bit white", true, std::string(2, '\0') + char(3) + char(1) + char(0xA0), 3, 1, "WBW", {}, 1, 1},
  };
  for (const TPnmCase& c : cases) {
    // Names the failing case in each assertion message.
    SCOPED_TRACE(c.name);
    TPnmLoaded l;
    PnmLoadInto(l, c.bytes, c.wbmp);
    EXPECT_FALSE(l.aborted);
    // The size is asserted before the pixel walks, which assume it.
    ASSERT_EQ(l.img.GetWidth(), c.width);
    ASSERT_EQ(l.img.GetHeight(), c.height);
    EXPECT_EQ(l.params.Width, c.width);
    EXPECT_EQ(l.params.BitsPerSample, c.bitsPerSample);
    EXPECT_EQ(l.params.SamplesPerPixel, c.samplesPerPixel);
    // Every case expects the default resolution, since none of these files carries one.
    EXPECT_EQ(l.params.DpiX(), kIODefaultDpi);
    // The pixel format is asserted first, because each helper reads bytes in the layout of one
    // format only.
    if (c.bits.empty()) {
      ASSERT_EQ(l.img.GetPixelFormat(), vqRGB24);
      EXPECT_EQ(PnmRgb(l.img), c.rgb);
    } else {
      ASSERT_EQ(l.img.GetPixelFormat(), vqBits1);
      EXPECT_EQ(PnmBits(l.img), c.bits);
    }
  }
}

TEST(PnmFiltTest, CommentsReachTheBlockAndProgressCountsRows) {
  TPnmLoaded l;
  // The comment lines lose their "# " and their trailing spaces, so "# first one  " becomes "first
  // one". With four rows, progress moves 25 points a row.
  PnmLoadInto(l, "P2\n# first one  \n2 4\n# second\n255\n1 2 3 4 5 6 7 8", false);
  EXPECT_FALSE(l.aborted);
  ASSERT_EQ(l.params.PxmComments->Count(), 2);
  EXPECT_EQ(l.params.PxmComments->Strings(0), "first one");
  EXPECT_EQ(l.params.PxmComments->Strings(1), "second");
  EXPECT_EQ(l.progress, (std::vector<int>{25, 50, 75, 100}));
}

TEST(PnmFiltTest, WbmpMultiByteSizes) {
  // 200 = 1 × 128 + 72; rows of 25 bytes.
  std::string f = std::string(2, '\0') + char(0x81) + char(0x48) + char(2);
  std::string rows(50, '\0');
  // The first pixel of row 0 is white, and rows[49]'s low bit is the last pixel of row 1.
  rows[0] = char(0x80);
  rows[49] = char(0x01);
  TPnmLoaded l;
  PnmLoadInto(l, f + rows, true);
  EXPECT_FALSE(l.aborted);
  ASSERT_EQ(l.img.GetWidth(), 200);
  ASSERT_EQ(l.img.GetHeight(), 2);
  const std::string bits = PnmBits(l.img);
  EXPECT_EQ(bits.substr(0, 2), "WB");
  EXPECT_EQ(bits.substr(bits.size() - 2), "BW");
  TPnmLoaded only;
  // With only the header and paramsOnly set, the width is filled in, the image stays empty and no
  // abort is raised.
  PnmLoadInto(only, f, true, true);
  EXPECT_FALSE(only.aborted);
  EXPECT_EQ(only.params.Width, 200);
  EXPECT_TRUE(only.img.IsEmpty());
}

// Short files fall short of the bytes their headers ask for. "P6 two bytes short" needs 6 bytes
// and has 5. "P4 short" needs two 2-byte rows and has 3 bytes. "P1 past 2^28 pixels" has 16385² =
// 268,468,225, just over 268,435,456.
TEST(PnmFiltTest, HostileAndShortFilesSetTheAbortFlag) {
  const struct {
    const char* name;
    bool wbmp;
    std::string bytes;
  } cases[] = {
      {"empty", false, ""},
      {"magic only", false, "P5"},
      {"unknown magic", false, "P7 1 1 255\n\x01"},
      {"no magic", false, "Q5 1 1 255\n\x01"},
      {"zero width", false, "P5 0 1 255\n\x01"},
      {"maxval 0", false, "P5 1 1 0\n\x01"},
      {"maxval 65536", false, "P5 1 1 65536\n\x01\x01"},
      {"maxval missing", false, "P5 1 1"},
      {"width past 32 bits", false, "P5 99999999999 1 255\n\x01"},
      {"width with letters", false, "P5 1x 1 255\n\x01"},
      {"past 2^28 pixels", false, "P5 20000 20000 255\n\x01"},
      {"P1 past 2^28 pixels", false, "P1 16385 16385 0"},
      {"P2 short", false, "P2 2 1 255 5"},
      {"P3 short", false, "P3 1 1 255 5 6"},
      {"P1 short", false, "P1 3 1 01"},
      {"P5 short", false, "P5 2 2 255\n\x01\x02\x03"},
      {"P6 two bytes short", false, std::string("P6 1 1 65535\n") + std::string(5, 'a')},
      {"P4 short", false, "P4 9 2\n\x01\x02\x03"},
      {"WBMP fixed header 1", true, std::string(1, '\0') + "\x01\x01\x01\x80"},
      {"WBMP type 1", true, "\x01" + std::string(1, '\0') + "\x01\x01\x80"},
      {"WBMP size past four bytes", true, std::string(2, '\0') + "\x81\x81\x81\x81\x01\x01"},
      {"WBMP size cut off", true, std::string(2, '\0') + "\x81"},
      {"WBMP past 2^28 pixels", true, std::string(2, '\0') + "\xFF\xFF\x7F\x40"},
      {"WBMP rows short", true, std::string(2, '\0') + "\x09\x02\x01\x02\x03"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TPnmLoaded l;
    PnmLoadInto(l, c.bytes, c.wbmp);
    // Each of these cases, from the empty file to the cut-off rows, must be reported through the
    // flag.
    EXPECT_TRUE(l.aborted);
  }
}

TEST(PnmFiltTest, WritesPnmBytes) {
  TVQBitmap rgb;
  rgb.Allocate(2, 1, vqRGB24);
  // This gives red, green, blue of 1, 2, 3 and 4, 5, 6.
  const Byte px[6] = {3, 2, 1, 6, 5, 4};  // stored blue first
  std::copy(px, px + 6, rgb.GetScanline(0));
  TVQProgressRec p;
  bool aborted = false;
  p.Aborting = &aborted;
  {
    TIOParamsVals params(nullptr);
    params.BitsPerSample = 8;
    params.SamplesPerPixel = 3;
    // The block's 8 bits and 3 samples, together with the comment, give the "P6 \n# hello\n"
    // start.
    params.PxmComments->Add("hello");
    TMemoryStream s;
    SavePnmImage(s, &rgb, params, p);
    EXPECT_EQ(PnmSaved(s), std::string("P6 \n# hello\n2 1 255\n\x01\x02\x03\x04\x05\x06"));
  }
  {
    // A grey picture: the library's grey weights give the value itself.
    TVQBitmap one;
    one.Allocate(1, 1, vqRGB24);
    Byte* q = one.GetScanline(0);
    q[0] = q[1] = q[2] = 167;
    TIOParamsVals params(nullptr);
    TMemoryStream s;
    // The block is left unset; the grey picture alone leads to P5 and its single sample 0xA7,
    // which is 167.
    SavePnmImage(s, &one, params, p);
    EXPECT_EQ(PnmSaved(s), std::string("P5 1 1 255\n\xA7"));
  }
  {
    TVQBitmap bits;
    bits.Allocate(3, 1, vqBits1);
    bits.GetScanline(0)[0] = 0xA0;  // white, black, white
    TIOParamsVals params(nullptr);
    TMemoryStream s;
    SavePnmImage(s, &bits, params, p);
    // PBM stores black as 1, so 0xA0 is inverted to 0x5F, and the three padding bits are written
    // as 1s too.
    EXPECT_EQ(PnmSaved(s), std::string("P4 3 1\n\x5F"));
  }
  // One flag is shared by all three saves, so it checks that none of them aborted.
  EXPECT_FALSE(aborted);
}

// The kind written follows the picture, whatever the block says: a block
// keeps describing the file the picture was loaded from.
TEST(PnmFiltTest, KindFollowsThePictureNotTheBlock) {
  struct TKindCase {
    const char* name;
    TVQPixelFormat format;
    bool grey;
    int blockBits, blockSamples;
    char kind;
  } cases[] = {
      {"colour under a grey block", vqRGB24, false, 8, 1, '6'},
      {"colour palette under a grey block", vqPalette8, false, 8, 1, '6'},
      {"colour under a one-bit block", vqRGB24, false, 1, 1, '6'},
      {"grey under a colour block", vqRGB24, true, 8, 3, '5'},
      {"palette of greys under a colour block", vqPalette8, true, 8, 3, '5'},
      {"grey bytes under a colour block", vqGray8, true, 8, 3, '5'},
      {"black and white in 24 bits under a one-bit block", vqRGB24, true, 1, 1, '5'},
      {"bits under a colour block", vqBits1, true, 8, 3, '4'},
  };
  for (const TKindCase& c : cases) {
    SCOPED_TRACE(c.name);
    TVQBitmap rgb;
    rgb.Allocate(4, 2, vqRGB24);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) {
        Byte* px = rgb.GetScanline(y) + 3 * x;
        // A checkerboard: v is 255 where x + y is odd. Grey cases put v in all three channels.
        // Colour cases vary them, for example 40, 200, 91 at x = 1, y = 0.
        const Byte v = (x + y) % 2 ? 255 : 0;
        px[0] = c.grey ? v : Byte(40 * x);
        px[1] = c.grey ? v : Byte(200 - 30 * y);
        px[2] = c.grey ? v : Byte(90 + x);
      }
    TVQBitmap image;
    image.Assign(&rgb);
    // The format change is made on image; rgb stays the reference for the read-back compare.
    if (c.format != vqRGB24) image.SetPixelFormat(c.format);
    TIOParamsVals params(nullptr);
    params.BitsPerSample = c.blockBits;
    // The block is set to contradict the picture in every case.
    params.SamplesPerPixel = c.blockSamples;
    bool aborted = false;
    TVQProgressRec p;
    p.Aborting = &aborted;
    TMemoryStream s;
    SavePnmImage(s, &image, params, p);
    ASSERT_FALSE(aborted);
    const std::string out = PnmSaved(s);
    EXPECT_EQ(out.substr(0, 2), std::string("P") + c.kind);
    // Read back, every pixel is the picture's.
    TPnmLoaded l;
    PnmLoadInto(l, out, false);
    ASSERT_FALSE(l.aborted);
    // A P4 file reads back as 1-bit, which PnmRgb cannot walk, so bits are compared instead.
    if (c.kind == '4')
      EXPECT_EQ(PnmBits(l.img), PnmBits(image));
    else
      EXPECT_EQ(PnmRgb(l.img), PnmRgb(rgb));
  }
}

// Sides over 255 are written whole: WBMP sizes are multi-byte integers.
TEST(PnmFiltTest, WritesWbmpBytesOfEverySize) {
  TVQProgressRec p;
  bool aborted = false;
  p.Aborting = &aborted;
  {
    TVQBitmap bits;
    bits.Allocate(10, 5, vqBits1);
    // A 10-wide row takes two bytes. Row 4 therefore starts at 4 header bytes + 4 × 2 = byte 12.
    // WBMP keeps set bits white, so 0x81 is written as it is.
    bits.GetScanline(4)[0] = 0x81;
    TMemoryStream s;
    SaveWbmpImage(s, &bits, p);
    const std::string out = PnmSaved(s);
    ASSERT_EQ(out.size(), 4u + 5u * 2u);
    EXPECT_EQ(out.substr(0, 4), std::string("\0\0\x0A\x05", 4));
    EXPECT_EQ(Byte(out[12]), 0x81);
  }
  {
    TVQBitmap big;
    big.Allocate(257, 193, vqBits1);
    big.GetScanline(0)[0] = 0x80;
    // x = 256 lies in byte 256 / 8 = 32, under mask 0x80.
    big.GetScanline(192)[32] = 0x80;  // x = 256, the last pixel
    TMemoryStream s;
    SaveWbmpImage(s, &big, p);
    const std::string out = PnmSaved(s);
    // 257 = 0x82 0x01, 193 = 0x81 0x41; rows of 33 bytes.
    ASSERT_EQ(out.size(), 6u + 193u * 33u);
    EXPECT_EQ(out.substr(0, 6), std::string("\0\0\x82\x01\x81\x41", 6));
    EXPECT_EQ(Byte(out[6]), 0x80);
    EXPECT_EQ(Byte(out[6 + 192 * 33 + 32]), 0x80);
    TPnmLoaded l;
    PnmLoadInto(l, out, true);
    ASSERT_FALSE(l.aborted);
    EXPECT_EQ(PnmBits(l.img), PnmBits(big));
  }
  {
    // A 24-bit picture is converted on a copy; the caller's stays.
    TVQBitmap wide;
    wide.Allocate(300, 2, vqRGB24);
    TMemoryStream s;
    SaveWbmpImage(s, &wide, p);
    // 300 = 2 × 128 + 44 gives 0x82 0x2C, and the height 2 follows.
    EXPECT_EQ(PnmSaved(s).substr(0, 5), std::string("\0\0\x82\x2C\x02", 5));
    // The conversion to one bit must not change the caller's picture.
    EXPECT_EQ(wide.GetPixelFormat(), vqRGB24);
  }
  EXPECT_FALSE(aborted);
}

TEST(PnmFiltTest, RoundTrips) {
  TVQBitmap rgb;
  rgb.Allocate(7, 5, vqRGB24);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 21; ++x) rgb.GetScanline(y)[x] = Byte(y * 37 + x * 11);
  TVQBitmap bits;
  bits.Allocate(13, 3, vqBits1);
  // Thirteen pixels need two bytes a row; the comma sets both bytes in one statement.
  for (int y = 0; y < 3; ++y) bits.GetScanline(y)[0] = Byte(0x5A + y), bits.GetScanline(y)[1] = Byte(0xC8 >> y);
  TVQProgressRec p;
  bool aborted = false;
  p.Aborting = &aborted;
  for (TVQBitmap* img : {&rgb, &bits}) {
    for (bool wbmp : {false, true}) {
      // WBMP holds one bit a pixel, so a 24-bit picture could not come back unchanged.
      if (wbmp && img == &rgb) continue;
      TIOParamsVals params(nullptr);
      TMemoryStream s;
      if (wbmp)
        SaveWbmpImage(s, img, p);
      else
        SavePnmImage(s, img, params, p);
      s.SetPosition(0);
      TPnmLoaded l;
      PnmLoadInto(l, PnmSaved(s), wbmp);
      EXPECT_FALSE(l.aborted);
      if (img == &rgb)
        EXPECT_EQ(PnmRgb(l.img), PnmRgb(rgb));
      else
        EXPECT_EQ(PnmBits(l.img), PnmBits(bits));
    }
  }
  EXPECT_FALSE(aborted);
}

TEST(PnmFiltTest, SameImageForAnyThreadCount) {
  // 700 rows of 3000 two-byte samples span more than one read band.
  const int w = 1000, h = 700;
  // Sample i is (i × 7919) mod 4096, which repeats every 4096 samples: one
  // period written byte by byte, the rest copied from it.
  std::string period;
  for (int i = 0; i < 4096; ++i) {
    // v ranges over 0..4095, matching the header's maxval, so each sample takes two bytes, high
    // byte first.
    const int v = i * 7919 % 4096;
    period += char(v >> 8);
    period += char(v & 255);
  }
  const std::string head = "P6 " + std::to_string(w) + " " + std::to_string(h) + " 4095\n";
  // 1000 × 700 × 3 × 2 = 4,200,000 bytes.
  const std::size_t dataBytes = std::size_t(w) * h * 3 * 2;
  std::string f = head;
  while (f.size() - head.size() + period.size() <= dataBytes) f += period;
  f.append(period, 0, dataBytes - (f.size() - head.size()));
  std::string first;
  for (int threads : {1, 2, 3, 8}) {
    SCOPED_TRACE(threads);
    SetParallelThreadCount(threads);
    TPnmLoaded l;
    PnmLoadInto(l, f, false);
    EXPECT_FALSE(l.aborted);
    ASSERT_EQ(l.img.GetWidth(), w);
    ASSERT_EQ(l.img.GetHeight(), h);
    // B, G, R rows from the top, compared whole.
    std::string bgr;
    // Rows are stored blue, green, red, so red sample i of the file sits at bgr[i + 2].
    for (int y = 0; y < h; ++y) bgr.append(reinterpret_cast<const char*>(l.img.GetScanline(y)), std::size_t(w) * 3);
    // Sample 3 of the last row (the red of its second pixel): v = (i × 7919)
    // mod 4096, then × 255 div 4095.
    const int i = (h - 1) * w * 3 + 3;
    // Here i = 2,097,003, and i × 7919 overflows 32 bits, hence int64. The value is 3,813, which
    // scales to 237.
    EXPECT_EQ(Byte(bgr[std::size_t(i) + 2]), std::int64_t(i) * 7919 % 4096 * 255 / 4095);
    // The first thread count's bytes become the reference for all the later ones.
    if (first.empty())
      first = bgr;
    else
      EXPECT_TRUE(bgr == first) << "the bytes differ from one thread's";
  }
  // Reset, so that the setting of 8 is not left behind for later tests.
  SetParallelThreadCount(0);
}

// A colour GIF (an 8-bit palette file whose block says one 8-bit sample)
// saved under a .ppm name stays colour.
TEST(PnmFiltTest, AColourPaletteFileSavedAsPpmStaysColour) {
  StartImagingLibrary();
  char dir[] = "/tmp/lumiqa_pnmsave_XXXXXX";
  // mkdtemp replaces the XXXXXX with a unique name and creates the folder.
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string saved = std::string(dir) + "/x.ppm";
  TPictoraIO io(nullptr);
  io.LoadFromFile(std::string(LUMIQA_TEST_DATA) + "/gif/gs_src.gif");
  ASSERT_FALSE(io.Aborting);
  ASSERT_EQ(io.Parameters()->SamplesPerPixel, 1);
  TVQBitmap loaded;
  loaded.Assign(io.Image());
  // A 24-bit copy of the loaded picture, to compare with the saved file once it is read back.
  loaded.SetPixelFormat(vqRGB24);
  io.SaveToFile(saved);
  EXPECT_FALSE(io.Aborting);
  TPictoraIO back(nullptr);
  back.LoadFromFile(saved);
  ASSERT_FALSE(back.Aborting);
  // Read back, the file has three samples: the save ignored the block's single sample.
  EXPECT_EQ(back.Parameters()->SamplesPerPixel, 3);
  EXPECT_EQ(PnmRgb(*back.Image()), PnmRgb(loaded));
  // The file must go first, since rmdir removes only an empty folder.
  unlink(saved.c_str());
  rmdir(dir);
  EndImagingLibrary();
}

TEST(PnmFiltTest, ComponentReachesBothFilters) {
  StartImagingLibrary();
  InstallBmpFilter();
  TVQBitmap img;
  img.Allocate(2, 1, vqRGB24);
  const Byte px[6] = {3, 2, 1, 6, 5, 4};
  std::copy(px, px + 6, img.GetScanline(0));
  TMemoryStream pnm, wbmp;
  {
    TPictoraIO io(nullptr);
    io.SetAttachedBitmap(&img);
    io.Parameters()->PxmComments->Add("kept");
    // Both saves come from the same component and the same attached picture.
    io.SavePxmToStream(&pnm);
    EXPECT_FALSE(io.Aborting);
    io.SaveWbmpToStream(&wbmp);
    EXPECT_FALSE(io.Aborting);
  }
  // The component's output matches the bytes that SavePnmImage writes directly.
  EXPECT_EQ(PnmSaved(pnm), std::string("P6 \n# kept\n2 1 255\n\x01\x02\x03\x04\x05\x06"));
  // The WBMP header gives width 2 and height 1.
  EXPECT_EQ(PnmSaved(wbmp).substr(0, 4), std::string("\0\0\x02\x01", 4));
  {
    TVQBitmap back;
    TPictoraIO io(nullptr);
    io.SetAttachedBitmap(&back);
    // The save left the stream at its end, so it is rewound before loading.
    pnm.SetPosition(0);
    io.LoadPxmFromStream(&pnm);
    EXPECT_FALSE(io.Aborting);
    EXPECT_EQ(PnmRgb(back), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(io.Parameters()->PxmComments->Strings(0), "kept");
    wbmp.SetPosition(0);
    io.LoadWbmpFromStream(&wbmp);
    EXPECT_FALSE(io.Aborting);
    // Loading the WBMP into the same attached bitmap gives the width of 2 again.
    EXPECT_EQ(back.GetWidth(), 2);
  }
  EndImagingLibrary();
}

}  // namespace
