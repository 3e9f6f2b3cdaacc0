// The JPEG 2000 filter: files made by OpenJPEG's own tools read to the
// pixels those tools decode, our files read back, the encoder's options,
// progress, abort and hostile input.
#include <gtest/gtest.h>
#include <openjpeg.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "imaging/core/base/vqzdefs.h"
#include "imaging/core/base/vqzutils_progress.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/io/component/pictoraio.h"
#include "imaging/io/component/pictoraio_filters.h"
#include "imaging/io/component/pictoraio_formats.h"
#include "imaging/io/component/pictoraio_params.h"
#include "imaging/io/formats/vqj2000.h"
#include "imaging/io/formats/vqj2000_stream.h"
#include "platform/rtl/core/Exceptions.h"
#include "platform/rtl/files/FileUtils.h"
#include "platform/rtl/compute/ParallelRows.h"
#include "platform/rtl/files/Streams.h"
#include "tests/imaging/core/BitmapTestSupport.h"
#include "tests/support/ThreadCount.h"
#include "tests/support/HostileChunks.h"

namespace {

using J2kBytes = std::vector<std::uint8_t>;

// Reads the whole fixture from the jpeg2000 folder under LUMIQA_TEST_DATA into memory. A file that
// cannot be opened yields no bytes, so the test that uses it fails on the empty input.
J2kBytes J2kFixture(const std::string& name) {
  std::ifstream f(std::string(LUMIQA_TEST_DATA) + "/jpeg2000/" + name, std::ios::binary);
  return J2kBytes(std::istreambuf_iterator<char>(f), {});
}

// The abort flag and the progress calls of one filter call; the hook may
// set the flag from a progress call.
struct TJ2kRun {
  // Shared by address with the filter through Rec. The filter sets it to report a failure, and a
  // hook may set it to ask for a stop.
  bool abort = false;
  std::vector<int> progress;
  std::function<void(TJ2kRun&)> hook;
  // The record points at this object's abort field and captures this object, so the object must
  // stay where it is until the filter call that uses the record returns.
  TVQProgressRec Rec() {
    TVQProgressRec p;
    p.Aborting = &abort;
    // Each percentage is stored before the hook runs, so a hook that tests progress.size() counts
    // the call in progress. For example, size() == 4 is first true on the fourth call.
    p.OnProgress = [this](TObject*, int per) {
      progress.push_back(per);
      if (hook) hook(*this);
    };
    return p;
  }
};

// The result of one load: the picture and the parameter block the filter fills, built here with no
// owner.
struct TJ2kLoaded : TJ2kRun {
  TVQBitmap image;
  TIOParamsVals params{nullptr};
};

// Loads from the stream's current position. Whether only the header is read depends on paramsOnly.
void J2kLoadFrom(TStream& s, TJ2kLoaded& out, bool paramsOnly = false) {
  TVQProgressRec p = out.Rec();
  LoadJ2kImage(s, &out.image, out.params, paramsOnly, p);
}

// Puts `at` filler bytes of 0xEE before the file and leaves the stream positioned just after them.
// For example, at = 37 gives 37 filler bytes, then the file, with the position at 37. A reader
// that started at offset zero would meet the filler.
void J2kLoad(const J2kBytes& bytes, TJ2kLoaded& out, bool paramsOnly = false, std::int64_t at = 0) {
  TMemoryStream s;
  const J2kBytes pad(std::size_t(at), 0xEE);
  // Nothing is written when at is zero.
  if (at) s.Write(pad.data(), at);
  s.Write(bytes.data(), std::int64_t(bytes.size()));
  s.SetPosition(at);
  J2kLoadFrom(s, out, paramsOnly);
}

// Writes from the stream's current position and reports through run's abort flag and progress
// list.
void J2kSaveInto(TStream& s, TVQBitmap& img, TIOParamsVals& params, int format, TJ2kRun& run) {
  TVQProgressRec p = run.Rec();
  SaveJ2kImage(s, &img, params, format, p);
}

// The memory stream starts empty, so everything from offset 0 to Size is what the save wrote. The
// tests expect an aborted save to leave it empty.
J2kBytes J2kSave(TVQBitmap& img, TIOParamsVals& params, int format, TJ2kRun& run) {
  TMemoryStream s;
  J2kSaveInto(s, img, params, format, run);
  const auto* m = static_cast<const std::uint8_t*>(s.Memory());
  return J2kBytes(m, m + s.Size());
}

// For callers that hold only a flag. The flag's value goes into the run, so a caller can preset
// it. The save runs with no hook, and the run's final flag is copied back.
J2kBytes J2kSave(TVQBitmap& img, TIOParamsVals& params, int format, bool& abort) {
  TJ2kRun run;
  run.abort = abort;
  J2kBytes b = J2kSave(img, params, format, run);
  abort = run.abort;
  return b;
}

// Pixels top row first as 0xRRGGBB (1-bit images: 0 or 1).
std::vector<std::uint32_t> J2kPixels(TVQBitmap& img) {
  // Rows top to bottom. For vqBits1, pixel x is bit 7 - (x & 7) of byte x >> 3, so x = 10 is bit 5
  // of byte 1. Any other format is read as three bytes a pixel, stored blue, green, red, and
  // packed as 0xRRGGBB.
  std::vector<std::uint32_t> v;
  for (int y = 0; y < img.GetHeight(); ++y) {
    const Byte* r = img.GetScanline(y);
    for (int x = 0; x < img.GetWidth(); ++x) {
      // The format is tested for every pixel; only vqBits1 takes the bit path.
      if (img.GetPixelFormat() == vqBits1)
        v.push_back((r[x >> 3] >> (7 - (x & 7))) & 1);
      else
        v.push_back(std::uint32_t(r[x * 3 + 2]) << 16 | std::uint32_t(r[x * 3 + 1]) << 8 | r[x * 3]);
    }
  }
  return v;
}

// The inverse of J2kPixels for vqRGB24. The callback's 0xRRGGBB is stored as blue, green, red
// bytes, so J2kPixels on the result returns the callback's low 24 bits.
void J2kFill(TVQBitmap& img, int w, int h, const std::function<std::uint32_t(int, int)>& rgb) {
  img.Allocate(w, h, vqRGB24);
  for (int y = 0; y < h; ++y) {
    Byte* r = img.GetScanline(y);
    for (int x = 0; x < w; ++x) {
      const std::uint32_t c = rgb(x, y);
      r[x * 3] = Byte(c), r[x * 3 + 1] = Byte(c >> 8), r[x * 3 + 2] = Byte(c >> 16);
    }
  }
}

// A 1-bit picture with the pixels `set` says black.
void J2kFillBits(TVQBitmap& img, int w, int h, const std::function<bool(int, int)>& set) {
  // Bits are only ever set with OR, never cleared. Pixels that `set` rejects keep whatever the
  // allocation left in them.
  img.Allocate(w, h, vqBits1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (set(x, y)) img.GetScanline(y)[x >> 3] |= Byte(0x80 >> (x & 7));
}

// A fixed value for each coordinate pair, so a source and its expected pixels always agree. The
// mask keeps it within 24 bits for vqRGB24.
std::uint32_t J2kNoise(int x, int y) {
  std::uint32_t v = std::uint32_t(x) * 73856093u ^ std::uint32_t(y) * 19349663u;
  v ^= v >> 13;
  v *= 0x5bd1e995u;
  return (v ^ (v >> 15)) & 0xFFFFFF;
}

// ---- files of OpenJPEG's tools ----------------------------------------------------

// The planes the tools' decoder wrote (component after component, each at
// its own size, little-endian above 8 bits) as the filter shows them.
struct TJ2kCrossCase {
  // The code stream's name. The .raw file of decoded planes has the same name up to its first dot.
  const char* file;
  int width, height;
  int planes;             // components in the .raw file
  int prec;
  bool sgnd;
  // J2kExpected uses this step for every plane after the first, not only planes 1 and 2.
  int sub;                // chroma step of planes 1 and 2
  // The BitsPerSample and SamplesPerPixel that both a full load and a header-only load must
  // report.
  int bits, samples;      // BitsPerSample and SamplesPerPixel read
  // The expected pixels are then 0 or 1, taken from plane 0 being nonzero, and the picture must
  // load as vqBits1.
  bool oneBit;
};

// Signed samples are first shifted up by 2^(prec-1), so -128 at 8 bits becomes 0. At 8 bits or
// more, the top eight bits are kept: 16-bit 0xABCD gives 0xAB. Below 8 bits, the value is scaled
// to 0..255 with rounding. At 4 bits (m = 15), 15 gives (3825 + 7) / 15 = 255 and 1 gives 262 / 15
// = 17 (0x11).
std::uint32_t J2kTo8(std::int64_t v, int prec, bool sgnd) {
  if (sgnd) v += std::int64_t(1) << (prec - 1);
  const std::int64_t m = (std::int64_t(1) << prec) - 1;
  return prec >= 8 ? std::uint32_t(v >> (prec - 8)) : std::uint32_t((v * 255 + m / 2) / m);
}

// Reads the planes in order. Each plane is ceil(width / step) by ceil(height / step) samples, one
// byte each up to 8 bits and two little-endian bytes above. For sub.j2k, 16 x 12 with step 2, the
// chroma planes are 8 x 6. Signed values are sign-extended from the stored byte width, not from
// prec.
std::vector<std::uint32_t> J2kExpected(const TJ2kCrossCase& c) {
  const J2kBytes raw = J2kFixture(std::string(c.file).substr(0, std::string(c.file).find('.')) + ".raw");
  const int bytes = c.prec > 8 ? 2 : 1;
  std::vector<std::vector<std::int64_t>> planes;
  std::size_t at = 0;
  for (int i = 0; i < c.planes; ++i) {
    const int step = i == 0 ? 1 : c.sub;
    const int pw = (c.width + step - 1) / step, ph = (c.height + step - 1) / step;
    std::vector<std::int64_t> p;
    for (int k = 0; k < pw * ph; ++k, at += std::size_t(bytes)) {
      // at() throws if the .raw file is shorter than the case's sizes claim.
      std::int64_t v = bytes == 2 ? raw.at(at) | raw.at(at + 1) << 8 : raw.at(at);
      // For one byte, 200 becomes 200 - 256 = -56; for two bytes, the threshold is 32768.
      if (c.sgnd && v >= (std::int64_t(1) << (8 * bytes - 1))) v -= std::int64_t(1) << (8 * bytes);
      p.push_back(v);
    }
    planes.push_back(p);
  }
  // Every byte must be used, so wrong sizes or a wrong plane count show up as a failure here, not
  // as shifted pixels.
  EXPECT_EQ(at, raw.size()) << c.file;
  std::vector<std::uint32_t> out;
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) {
      // Each pixel takes the sample at (x / step, y / step), with no interpolation. With step 2
      // and a plane 8 wide, pixel (5, 3) reads sample index 1 * 8 + 2 = 10.
      auto sample = [&](int i) {
        const int step = i == 0 ? 1 : c.sub;
        const int pw = (c.width + step - 1) / step;
        return J2kTo8(planes[std::size_t(i)][std::size_t((y / step) * pw + x / step)], c.prec, c.sgnd);
      };
      // 1-bit files give 0 or 1. One sample is copied into all three channels by multiplying by
      // 0x010101. Otherwise planes 0, 1 and 2 become red, green and blue, so a fourth plane
      // (rgba.j2k) plays no part.
      if (c.oneBit)
        out.push_back(planes[0][std::size_t(y * c.width + x)] != 0);
      else if (c.samples == 1)
        out.push_back(sample(0) * 0x010101u);
      else
        out.push_back(sample(0) << 16 | sample(1) << 8 | sample(2));
    }
  return out;
}

// Each file is loaded in full and then header-only. Both must agree on size, depth and samples;
// only the full load is checked pixel by pixel. rgba.j2k has four planes but must report three
// samples.
TEST(J2kCrossRead, FilesOfOpenJpegToolsReadToTheirPixels) {
  const TJ2kCrossCase cases[] = {
      {"rgb_lossless.j2k", 29, 19, 3, 8, false, 1, 8, 3, false},
      {"rgb_lossy.j2k", 29, 19, 3, 8, false, 1, 8, 3, false},
      {"rgb_irrev.j2k", 29, 19, 3, 8, false, 1, 8, 3, false},
      {"rgb_tiled_rlcp.j2k", 29, 19, 3, 8, false, 1, 8, 3, false},
      {"rgb.jp2", 29, 19, 3, 8, false, 1, 8, 3, false},
      {"offset.j2k", 29, 19, 3, 8, false, 1, 8, 3, false},
      {"rgba.j2k", 14, 10, 4, 8, false, 1, 8, 3, false},
      {"sub.j2k", 16, 12, 3, 8, false, 2, 8, 3, false},
      {"grey8.jp2", 31, 13, 1, 8, false, 1, 8, 1, false},
      {"grey16.jp2", 17, 11, 1, 16, false, 1, 16, 1, false},
      {"grey4.j2k", 13, 7, 1, 4, false, 1, 4, 1, false},
      {"signed.j2k", 12, 10, 1, 8, true, 1, 8, 1, false},
      {"bits1.j2k", 35, 9, 1, 1, false, 1, 1, 1, true},
  };
  for (const TJ2kCrossCase& c : cases) {
    SCOPED_TRACE(c.file);
    TJ2kLoaded r;
    J2kLoad(J2kFixture(c.file), r);
    ASSERT_FALSE(r.abort);
    EXPECT_EQ(r.params.Width, c.width);
    EXPECT_EQ(r.params.Height, c.height);
    EXPECT_EQ(r.params.BitsPerSample, c.bits);
    EXPECT_EQ(r.params.SamplesPerPixel, c.samples);
    EXPECT_EQ(r.image.GetPixelFormat(), c.oneBit ? vqBits1 : vqRGB24);
    EXPECT_EQ(J2kPixels(r.image), J2kExpected(c));
    TJ2kLoaded header;
    J2kLoad(J2kFixture(c.file), header, true);
    ASSERT_FALSE(header.abort);
    EXPECT_EQ(header.params.Width, c.width);
    EXPECT_EQ(header.params.Height, c.height);
    EXPECT_EQ(header.params.BitsPerSample, c.bits);
    EXPECT_EQ(header.params.SamplesPerPixel, c.samples);
  }
}

TEST(J2kCrossRead, NarrowSamplesReachWhite) {
  // The 4-bit file's values run 0 to 15; 15 must read as 255, not 240.
  TJ2kLoaded r;
  J2kLoad(J2kFixture("grey4.j2k"), r);
  ASSERT_FALSE(r.abort);
  const std::vector<std::uint32_t> px = J2kPixels(r.image);
  EXPECT_EQ(px[51], 0xFFFFFFu);  // x 12, y 3: 15
  EXPECT_EQ(px[1], 0x111111u);   // 1
}

// The colour map and resolution set beforehand show that a header-only read resets the block
// rather than merging into it. The read must also leave the image empty and make no progress
// calls.
TEST(J2kRead, HeaderOnlyFillsTheBlockAndLeavesTheImage) {
  TJ2kLoaded r;
  const TRGBPixel map[2] = {{1, 2, 3}, {4, 5, 6}};
  r.params.SetColorMap(map, 2);
  r.params.SetDpiX(72);
  J2kLoad(J2kFixture("grey16.jp2"), r, true);
  ASSERT_FALSE(r.abort);
  EXPECT_EQ(r.params.Width, 17);
  EXPECT_EQ(r.params.Height, 11);
  EXPECT_EQ(r.params.BitsPerSample, 16);
  EXPECT_EQ(r.params.SamplesPerPixel, 1);
  EXPECT_EQ(r.params.DpiX(), kIODefaultDpi);
  EXPECT_EQ(r.params.ColorMapCount(), 0);
  EXPECT_TRUE(r.image.IsEmpty());
  EXPECT_TRUE(r.progress.empty());
}

// 37 filler bytes come before the file, so the reader must begin at the stream's position rather
// than at offset zero.
TEST(J2kRead, ReadsFromTheStreamsPosition) {
  TJ2kLoaded r;
  J2kLoad(J2kFixture("rgb.jp2"), r, false, 37);
  ASSERT_FALSE(r.abort);
  EXPECT_EQ(J2kPixels(r.image), J2kExpected({"rgb.jp2", 29, 19, 3, 8, false, 1, 8, 3, false}));
}

// The bitmap is backed by a temporary file. The load must keep that location, and the same bitmap
// must then save and reload to the same pixels. The progress record here sets only Aborting.
TEST(J2kRead, FileBackedPicturesReadAndWrite) {
  const std::vector<std::uint32_t> expected = J2kExpected({"rgb.jp2", 29, 19, 3, 8, false, 1, 8, 3, false});
  auto img = bitmaptest::NewBitmap(vqTempFile);
  TMemoryStream s;
  const J2kBytes b = J2kFixture("rgb.jp2");
  s.Write(b.data(), std::int64_t(b.size()));
  s.SetPosition(0);
  TIOParamsVals params(nullptr);
  bool abort = false;
  TVQProgressRec p;
  p.Aborting = &abort;
  LoadJ2kImage(s, img.get(), params, false, p);
  ASSERT_FALSE(abort);
  ASSERT_EQ(img->Location(), vqTempFile);
  EXPECT_EQ(J2kPixels(*img), expected);
  TIOParamsVals out(nullptr);
  const J2kBytes saved = J2kSave(*img, out, kJ2kFormatJpc, abort);
  ASSERT_FALSE(abort);
  TJ2kLoaded r;
  J2kLoad(saved, r);
  ASSERT_FALSE(r.abort);
  EXPECT_EQ(J2kPixels(r.image), expected);
}

// One call per row, reporting the share of rows before it. The 13 rows of grey8.jp2 give 0, 7, 15,
// 23, ... 92, and 100 never appears.
TEST(J2kRead, ProgressAfterEachRow) {
  TJ2kLoaded r;
  J2kLoad(J2kFixture("grey8.jp2"), r);
  ASSERT_FALSE(r.abort);
  std::vector<int> expected;
  for (int y = 0; y < 13; ++y) expected.push_back(y * 100 / 13);
  EXPECT_EQ(r.progress, expected);
}

// The hook assigns rather than sets, so calls 1 to 3 leave the flag false and the fourth turns it
// on. The load must then stop with no further progress call.
TEST(J2kRead, AbortFromProgressStopsTheRows) {
  TJ2kLoaded r;
  r.hook = [](TJ2kRun& run) { run.abort = run.progress.size() == 4; };
  J2kLoad(J2kFixture("rgb_lossless.j2k"), r);
  EXPECT_TRUE(r.abort);
  EXPECT_EQ(r.progress.size(), 4u);
}

// Sets the abort flag once the reader has taken some bytes, as a user's
// cancel during decoding does.
class TJ2kCancellingStream : public TMemoryStream {
 public:
  // Must point at a flag before the first Read.
  bool* flag = nullptr;
  std::int64_t after = 0;
  // The flag is set after the read completes, so the caller gets its bytes and meets the abort
  // only at its next check.
  std::int64_t Read(void* buffer, std::int64_t count) override {
    const std::int64_t n = TMemoryStream::Read(buffer, count);
    if (Position() > after) *flag = true;
    return n;
  }
};

// Cancelling once 100 bytes have been read must end the load before any row is reported, which is
// why progress stays empty.
TEST(J2kRead, AbortWhileDecodingEndsTheRead) {
  const J2kBytes b = J2kFixture("rgb_tiled_rlcp.j2k");
  TJ2kCancellingStream s;
  s.Write(b.data(), std::int64_t(b.size()));
  s.SetPosition(0);
  TJ2kLoaded r;
  s.flag = &r.abort;
  s.after = 100;
  J2kLoadFrom(s, r);
  EXPECT_TRUE(r.abort);
  EXPECT_TRUE(r.progress.empty());
}

// Limits are absolute stream positions, so bytes written before a read limit is set are not
// affected. In the quiet mode, a read or write that would cross a limit is cut short to what fits
// (zero once past it). With raise, it throws EReadError or EWriteError instead.
class TJ2kFailingStream : public TMemoryStream {
 public:
  std::int64_t readLimit = std::numeric_limits<std::int64_t>::max();
  std::int64_t writeLimit = std::numeric_limits<std::int64_t>::max();
  bool raise = false;
  std::int64_t Read(void* buffer, std::int64_t count) override {
    // For example, position 190, count 20 and limit 200 give a read of 10 bytes.
    if (Position() + count > readLimit) {
      if (raise) throw EReadError("disk gone");
      count = std::max<std::int64_t>(0, readLimit - Position());
    }
    return TMemoryStream::Read(buffer, count);
  }
  std::int64_t Write(const void* buffer, std::int64_t count) override {
    if (Position() + count > writeLimit) {
      if (raise) throw EWriteError("disk full");
      count = std::max<std::int64_t>(0, writeLimit - Position());
    }
    return TMemoryStream::Write(buffer, count);
  }
};

// Reading stops at byte 200. A short read and a thrown error must both end as the abort flag with
// nothing thrown out of the load.
TEST(J2kRead, StreamErrorsEndWithTheAbortFlag) {
  const J2kBytes b = J2kFixture("rgb.jp2");
  for (bool raise : {false, true}) {
    SCOPED_TRACE(raise);
    TJ2kFailingStream s;
    s.Write(b.data(), std::int64_t(b.size()));
    s.SetPosition(0);
    s.readLimit = 200;
    s.raise = raise;
    TJ2kLoaded r;
    EXPECT_NO_THROW(J2kLoadFrom(s, r));
    EXPECT_TRUE(r.abort);
  }
}

// Each file is cut to 3, 12 and 40 bytes, to half its size, and to all but its last three bytes.
// Every cut must abort rather than return a partly filled picture.
TEST(J2kRead, TruncatedFilesEndWithTheAbortFlag) {
  for (const char* name : {"rgb_lossless.j2k", "rgb.jp2", "grey16.jp2", "rgb_tiled_rlcp.j2k", "bits1.j2k"}) {
    const J2kBytes whole = J2kFixture(name);
    for (std::size_t keep : {std::size_t(3), std::size_t(12), std::size_t(40), whole.size() / 2, whole.size() - 3}) {
      SCOPED_TRACE(std::string(name) + " cut to " + std::to_string(keep));
      TJ2kLoaded r;
      J2kLoad(J2kBytes(whole.begin(), whole.begin() + std::ptrdiff_t(keep)), r);
      EXPECT_TRUE(r.abort);
    }
  }
}

// Offsets of the SIZ fields in a code stream that starts FF 4F FF 51.
constexpr std::size_t kJ2kSizX = 8, kJ2kSizY = 12, kJ2kSizTileX = 24, kJ2kSizTileY = 28, kJ2kSizComps = 40;
// The first component's Ssiz byte. Its low seven bits hold the precision minus one and its top bit
// the sign, so 38 claims 39 unsigned bits.
constexpr std::size_t kJ2kSizPrec = 42;

// Big-endian, as code stream fields are: 65535 is stored as 00 00 FF FF.
void J2kPut32(J2kBytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (24 - 8 * i));
}

// Each case damages one field of an intact file. Changing b[1] breaks the FF 4F start marker, and
// the zero component count is a 16-bit field.
TEST(J2kRead, DamagedHeadersEndWithTheAbortFlag) {
  const J2kBytes good = J2kFixture("rgb_lossless.j2k");
  struct TDamage {
    const char* what;
    std::function<void(J2kBytes&)> damage;
  };
  const TDamage cases[] = {
      {"no signature", [](J2kBytes& b) { b[1] = 0x4E; }},
      {"zero width", [](J2kBytes& b) { J2kPut32(b, kJ2kSizX, 0); }},
      {"no components", [](J2kBytes& b) { b[kJ2kSizComps] = 0, b[kJ2kSizComps + 1] = 0; }},
      {"precision 39", [](J2kBytes& b) { b[kJ2kSizPrec] = 38; }},
      {"zero tile size", [](J2kBytes& b) { J2kPut32(b, kJ2kSizTileX, 0); }},
  };
  for (const TDamage& c : cases) {
    SCOPED_TRACE(c.what);
    J2kBytes b = good;
    c.damage(b);
    TJ2kLoaded r;
    J2kLoad(b, r);
    EXPECT_TRUE(r.abort);
  }
  // A JP2 box claiming more bytes than the file has.
  J2kBytes jp2 = J2kFixture("rgb.jp2");
  // Offset 12 is the length field of the box after the JP2 file's 12-byte signature box.
  J2kPut32(jp2, 12, 0x7FFFFFF0);
  TJ2kLoaded r;
  J2kLoad(jp2, r);
  EXPECT_TRUE(r.abort);
}

TEST(J2kRead, MoreTilesThanBytesAreRefused) {
  // 29 x 65535 in 8 x 8 tiles needs 32768 tile parts; the file has room for
  // a few hundred.
  for (const char* name : {"rgb_lossless.j2k", "rgb.jp2"}) {
    SCOPED_TRACE(name);
    J2kBytes b = J2kFixture(name);
    // Where the code stream starts inside this JP2 fixture. The assertion checks that the SIZ
    // marker's second byte is found there before any field is patched.
    const std::size_t at = std::string(name).find(".jp2") != std::string::npos ? 0x55 : 0;
    ASSERT_EQ(b[at + 3], 0x51);
    // With width 29, 8 x 8 tiles give ceil(29 / 8) = 4 columns and ceil(65535 / 8) = 8192 rows, 4
    // * 8192 = 32768 tiles.
    J2kPut32(b, at + kJ2kSizY, 65535);
    J2kPut32(b, at + kJ2kSizTileX, 8);
    J2kPut32(b, at + kJ2kSizTileY, 8);
    // The refusal must come on the header-only path too, not only when tiles are decoded.
    for (bool paramsOnly : {true, false}) {
      TJ2kLoaded r;
      J2kLoad(b, r, paramsOnly);
      EXPECT_TRUE(r.abort);
    }
  }
}

// One 20000 x 20000 tile claims 400 million pixels from a file of a few bytes. Both modes must
// abort and leave the picture unallocated.
TEST(J2kRead, HugeImagesAreRefusedBeforeDecoding) {
  J2kBytes b = J2kFixture("grey4.j2k");
  // grey4.j2k must be a bare code stream so the SIZ offsets apply from byte 0.
  ASSERT_EQ(b[3], 0x51);
  J2kPut32(b, kJ2kSizX, 20000);
  J2kPut32(b, kJ2kSizY, 20000);
  J2kPut32(b, kJ2kSizTileX, 20000);
  J2kPut32(b, kJ2kSizTileY, 20000);
  for (bool paramsOnly : {true, false}) {
    TJ2kLoaded r;
    J2kLoad(b, r, paramsOnly);
    EXPECT_TRUE(r.abort);
    EXPECT_TRUE(r.image.IsEmpty());
  }
}

// Wavelet coding of nothing takes a byte a packet, so a few bytes can claim
// any area and, three bytes each, any number of components. A claim past a
// small picture's must come with bytes for it: such claims are refused
// before the codec builds anything, while the same kind of stream for a
// small picture loads.
TEST(J2kRead, ClaimsWithoutTheirDataAreRefused) {
  // Width 0 marks a claim that must be refused. Otherwise the loaded picture must have that width.
  struct ClaimCase {
    const char* name;
    J2kBytes bytes;
    int width;  // of the picture loaded; 0: refused
  };
  const ClaimCase cases[] = {
      {"8000 x 8000 in 90 bytes", hostile::J2kEmpty(8000, 8000, 1, 1), 0},
      {"9000 x 9000 of three components in 90 bytes", hostile::J2kEmpty(9000, 9000, 3, 3), 0},
      {"16384 components of one pixel", hostile::J2kEmpty(1, 1, 16384, 16384), 0},
      {"1000 x 1000 in 90 bytes", hostile::J2kEmpty(1000, 1000, 1, 1), 1000},
      {"four components of one pixel", hostile::J2kEmpty(1, 1, 4, 4), 1},
  };
  for (const ClaimCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool paramsOnly : {true, false}) {
      TJ2kLoaded r;
      J2kLoad(c.bytes, r, paramsOnly);
      // Abort is expected exactly when the case is marked refused.
      EXPECT_EQ(r.abort, c.width == 0) << paramsOnly;
      // A refused claim must leave Width at 0 even on the header-only path.
      EXPECT_EQ(r.params.Width, c.width) << paramsOnly;
      // An empty image counts as width 0, so one comparison covers both refused and loaded cases.
      if (!paramsOnly) EXPECT_EQ(r.image.IsEmpty() ? 0 : r.image.GetWidth(), c.width);
    }
  }
}

// A plain picture really codes into a few hundred bytes; the bound on claims
// must not refuse what the writer itself makes of one. On one thread: what
// the bound lets through does not depend on the count (the bytes and pixels
// do not either, J2kWrite.SameBytesAndPixelsForAnyThreadCount), and under
// the sanitizers the rows of this picture cost three times the processor
// time on eight.
TEST(J2kRead, APlainPictureOfFewBytesStillLoads) {
  const TThreadCountScope oneThread(1);
  TVQBitmap img;
  img.Allocate(2000, 2500, vqRGB24);
  img.Fill(TColor(0x3070B0));
  TIOParamsVals params(nullptr);
  bool abort = false;
  const J2kBytes bytes = J2kSave(img, params, kJ2kFormatJp2, abort);
  ASSERT_FALSE(abort);
  // 2000 x 2500 is 5,000,000 pixels, about 9766 bytes at one byte for every 512. The file must
  // stay under 2000 bytes.
  ASSERT_LT(bytes.size(), 2000u);  // far under a byte for every 512 pixels
  TJ2kLoaded r;
  J2kLoad(bytes, r, false);
  EXPECT_FALSE(r.abort);
  EXPECT_EQ(r.image.IsEmpty() ? 0 : r.image.GetWidth(), 2000);
}

// ---- colour models made through the codec itself ----------------------------------

struct TJ2kPlaneDef {
  // dx and dy are the plane's sampling steps across and down. prec and sgnd give its bit depth and
  // whether it is signed.
  int dx, dy, prec;
  bool sgnd;
  std::function<int(int, int)> value;  // at sample (i, j)
};

// Builds an OpenJPEG image directly from the plane definitions, bypassing the filter's writer.
// This makes colour models the writer does not produce, such as YCbCr with subsampled chroma. It
// encodes through the filter's stream adapter and returns the bytes up to the end the adapter
// recorded.
J2kBytes J2kEncodeWithCodec(int w, int h, OPJ_COLOR_SPACE space, const std::vector<TJ2kPlaneDef>& defs,
                            OPJ_CODEC_FORMAT format) {
  std::vector<opj_image_cmptparm_t> parts(defs.size());
  for (std::size_t i = 0; i < defs.size(); ++i) {
    parts[i] = {};
    parts[i].dx = OPJ_UINT32(defs[i].dx);
    parts[i].dy = OPJ_UINT32(defs[i].dy);
    // Plane size rounds up: width 5 with dx 2 gives 3 samples.
    parts[i].w = OPJ_UINT32((w + defs[i].dx - 1) / defs[i].dx);
    parts[i].h = OPJ_UINT32((h + defs[i].dy - 1) / defs[i].dy);
    parts[i].prec = OPJ_UINT32(defs[i].prec);
    parts[i].sgnd = defs[i].sgnd;
  }
  TJ2kImagePtr image(opj_image_create(OPJ_UINT32(parts.size()), parts.data(), space));
  image->x1 = OPJ_UINT32(w);
  image->y1 = OPJ_UINT32(h);
  for (std::size_t i = 0; i < defs.size(); ++i)
    for (OPJ_UINT32 j = 0; j < parts[i].h; ++j)
      for (OPJ_UINT32 k = 0; k < parts[i].w; ++k)
        image->comps[i].data[j * parts[i].w + k] = defs[i].value(int(k), int(j));
  opj_cparameters_t setup;
  opj_set_default_encoder_parameters(&setup);
  setup.numresolution = 2;
  // With the multi-component transform off, the values are stored as given, so YCbCr samples reach
  // the file untouched and the reader's own conversion is what gets tested.
  setup.tcp_mct = 0;
  TMemoryStream out;
  bool abort = false;
  TJ2kIO io;
  io.Stream = &out;
  io.Aborting = &abort;
  TJ2kCodecPtr codec(opj_create_compress(format));
  J2kRouteMessages(codec.get(), io);
  EXPECT_TRUE(opj_setup_encoder(codec.get(), &setup, image.get()));
  {
    TJ2kStreamPtr s = J2kWriteStream(io);
    EXPECT_TRUE(opj_start_compress(codec.get(), image.get(), s.get()) && opj_encode(codec.get(), s.get()) &&
                opj_end_compress(codec.get(), s.get()));
  }
  EXPECT_FALSE(abort);
  const auto* m = static_cast<const std::uint8_t*>(out.Memory());
  // io.End, not the stream's Size, bounds the copy.
  return J2kBytes(m, m + io.End);
}

TEST(J2kColour, YccTablesHoldTheStandardFigures) {
  const TJ2kYccTables& t = J2kYccTables();
  EXPECT_EQ(t.CrR[128], 0);
  EXPECT_EQ(t.CrR[255], 178);
  EXPECT_EQ(t.CrR[0], -179);
  EXPECT_EQ(t.CbB[0], -227);
  EXPECT_EQ(t.CbB[255], 225);
  EXPECT_EQ(t.CrG[255], -91);
  EXPECT_EQ(t.CrG[0], 91);
  EXPECT_EQ(t.CbG[255], -44);
  EXPECT_EQ(t.CbG[0], 44);
}

// Worked case Y 100, Cb 200, Cr 50. R = 100 - 109 clamps to 0. G = 100 - 24.8 + 55.7 = 131 (0x83).
// B = 100 + 127.6 = 228 (0xE4).
TEST(J2kColour, YccReadsThroughTheTables) {
  struct TYcc {
    int y, cb, cr;
    std::uint32_t rgb;
  };
  // 128 128 128 is grey; others: R = Y + 1.402 (Cr - 128), G = Y - 0.344 (Cb
  // - 128) - 0.714 (Cr - 128), B = Y + 1.772 (Cb - 128), clamped.
  const TYcc cases[] = {{128, 128, 128, 0x808080}, {100, 200, 50, 0x0083E4}, {30, 255, 255, 0xD000FF},
                        {200, 0, 0, 0x15FF00}};
  for (const TYcc& c : cases) {
    SCOPED_TRACE(c.rgb);
    const J2kBytes b = J2kEncodeWithCodec(
        4, 4, OPJ_CLRSPC_SYCC,
        {{1, 1, 8, false, [&](int, int) { return c.y; }}, {1, 1, 8, false, [&](int, int) { return c.cb; }},
         {1, 1, 8, false, [&](int, int) { return c.cr; }}},
        OPJ_CODEC_JP2);
    TJ2kLoaded r;
    J2kLoad(b, r);
    ASSERT_FALSE(r.abort);
    EXPECT_EQ(J2kPixels(r.image), std::vector<std::uint32_t>(16, c.rgb));
  }
}

// A 5 x 3 picture has 3 x 2 chroma samples. Pixel (4, 2) reads sample (2, 1), so Cb = 128 + 80 +
// 10 = 218.
TEST(J2kColour, SubsampledChromaIsReadAtHalfTheCoordinates) {
  // Cb and Cr vary by sample; each 2 x 2 block of pixels shares one.
  const J2kBytes b = J2kEncodeWithCodec(5, 3, OPJ_CLRSPC_SYCC,
                                        {{1, 1, 8, false, [](int, int) { return 128; }},
                                         {2, 2, 8, false, [](int i, int j) { return 128 + 40 * i + 10 * j; }},
                                         {2, 2, 8, false, [](int, int) { return 128; }}},
                                        OPJ_CODEC_JP2);
  TJ2kLoaded r;
  J2kLoad(b, r);
  ASSERT_FALSE(r.abort);
  const TJ2kYccTables& t = J2kYccTables();
  std::vector<std::uint32_t> expected;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      const int cb = 128 + 40 * (x / 2) + 10 * (y / 2);
      // Y and Cr are 128 everywhere, so red stays 128 and Cr adds nothing to green. Only Cb's
      // table entries move green and blue.
      const auto c = [](int v) { return std::uint32_t(std::clamp(v, 0, 255)); };
      expected.push_back(c(128) << 16 | c(128 + t.CbG[std::size_t(cb)]) << 8 | c(128 + t.CbB[std::size_t(cb)]));
    }
  EXPECT_EQ(J2kPixels(r.image), expected);
}

// The second component is a constant 255. It must not count as a sample or change the grey, which
// runs 10 + i + 3j: pixel (2, 1) is 15 (0x0F).
TEST(J2kColour, GreyWithAlphaReadsTheGrey) {
  const J2kBytes b = J2kEncodeWithCodec(3, 2, OPJ_CLRSPC_GRAY,
                                        {{1, 1, 8, false, [](int i, int j) { return 10 + i + 3 * j; }},
                                         {1, 1, 8, false, [](int, int) { return 255; }}},
                                        OPJ_CODEC_J2K);
  TJ2kLoaded r;
  J2kLoad(b, r);
  ASSERT_FALSE(r.abort);
  EXPECT_EQ(r.params.SamplesPerPixel, 1);
  EXPECT_EQ(J2kPixels(r.image), (std::vector<std::uint32_t>{0x0A0A0A, 0x0B0B0B, 0x0C0C0C, 0x0D0D0D, 0x0E0E0E,
                                                             0x0F0F0F}));
}

// The JP2 colour box's enumerated colour space, changed in place.
void J2kSetEnumeratedSpace(J2kBytes& b, std::uint32_t space) {
  const std::string text(b.begin(), b.end());
  const std::size_t colr = text.find("colr");
  ASSERT_NE(colr, std::string::npos);
  ASSERT_EQ(b[colr + 4], 1);
  for (int i = 0; i < 4; ++i) b[colr + 7 + std::size_t(i)] = std::uint8_t(space >> (24 - 8 * i));
}

// Each file is refused both when fully loaded and when only its header is read.
TEST(J2kColour, OtherColourModelsAndMissingComponentsAbort) {
  const auto value = [](int, int) { return 9; };
  const std::vector<TJ2kPlaneDef> four = {
      {1, 1, 8, false, value}, {1, 1, 8, false, value}, {1, 1, 8, false, value}, {1, 1, 8, false, value}};
  // CMYK (12) and e-sYCC (24) have no place in a 24-bit picture; an sRGB file
  // with one component has no green or blue.
  J2kBytes cmyk = J2kEncodeWithCodec(4, 4, OPJ_CLRSPC_SRGB, four, OPJ_CODEC_JP2);
  J2kSetEnumeratedSpace(cmyk, 12);
  J2kBytes esycc = J2kEncodeWithCodec(4, 4, OPJ_CLRSPC_SRGB, four, OPJ_CODEC_JP2);
  J2kSetEnumeratedSpace(esycc, 24);
  J2kBytes lonely = J2kEncodeWithCodec(4, 4, OPJ_CLRSPC_SRGB, {{1, 1, 8, false, value}}, OPJ_CODEC_JP2);
  for (const J2kBytes* b : {&cmyk, &esycc, &lonely})
    for (bool paramsOnly : {false, true}) {
      TJ2kLoaded r;
      J2kLoad(*b, r, paramsOnly);
      EXPECT_TRUE(r.abort);
    }
  // The same four components named sRGB read as colour, the fourth dropped.
  const J2kBytes rgba = J2kEncodeWithCodec(4, 4, OPJ_CLRSPC_SRGB, four, OPJ_CODEC_JP2);
  TJ2kLoaded r;
  J2kLoad(rgba, r);
  EXPECT_FALSE(r.abort);
  EXPECT_EQ(r.params.SamplesPerPixel, 3);
}

TEST(J2kColour, HeaderOnlyReadsKnowTheColourModel) {
  // A YCbCr file says three samples; its header read decodes one pixel.
  const J2kBytes b = J2kEncodeWithCodec(
      6, 6, OPJ_CLRSPC_SYCC,
      {{1, 1, 12, false, [](int, int) { return 7; }}, {2, 2, 12, false, [](int, int) { return 2048; }},
       {2, 2, 12, false, [](int, int) { return 2048; }}},
      OPJ_CODEC_JP2);
  TJ2kLoaded r;
  J2kLoad(b, r, true);
  ASSERT_FALSE(r.abort);
  EXPECT_EQ(r.params.SamplesPerPixel, 3);
  EXPECT_EQ(r.params.BitsPerSample, 12);
  EXPECT_EQ(r.params.Width, 6);
  EXPECT_TRUE(r.image.IsEmpty());
}

// ---- writing ------------------------------------------------------------------------

TEST(J2kWrite, LosslessRoundTripsInBothContainers) {
  TVQBitmap img;
  J2kFill(img, 41, 27, J2kNoise);
  const std::vector<std::uint32_t> source = J2kPixels(img);
  for (int format : {kJ2kFormatJp2, kJ2kFormatJpc}) {
    SCOPED_TRACE(format);
    TIOParamsVals params(nullptr);
    bool abort = false;
    const J2kBytes b = J2kSave(img, params, format, abort);
    ASSERT_FALSE(abort);
    TMemoryStream s;
    s.Write(b.data(), std::int64_t(b.size()));
    s.SetPosition(0);
    EXPECT_TRUE(format == kJ2kFormatJp2 ? IsJp2Stream(&s) : IsJ2kStream(&s));
    TJ2kLoaded r;
    J2kLoad(b, r);
    ASSERT_FALSE(r.abort);
    EXPECT_EQ(J2kPixels(r.image), source);
  }
}

// Column 0 is forced white so the top of every range is exercised. Space 0 writes grey and spaces
// 1 and 2 colour. A depth of 0 or 40 falls back to 8 bits.
TEST(J2kWrite, DepthsAndColourSpaces) {
  TVQBitmap img;
  J2kFill(img, 9, 5, [](int x, int y) { return J2kNoise(x, y) | (x == 0 ? 0xFFFFFF : 0); });
  struct TDepthCase {
    int bits, space;
    int readBits, readSamples;
  };
  const TDepthCase cases[] = {{8, 1, 8, 3}, {8, 2, 8, 3}, {8, 0, 8, 1}, {16, 1, 16, 3},
                              {4, 0, 4, 1}, {12, 1, 12, 3}, {0, 1, 8, 3}, {40, 0, 8, 1}};
  for (const TDepthCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits, space " + std::to_string(c.space));
    TIOParamsVals params(nullptr);
    params.BitsPerSample = c.bits;
    params.J2kColorSpace = Byte(c.space);
    bool abort = false;
    const J2kBytes b = J2kSave(img, params, kJ2kFormatJpc, abort);
    ASSERT_FALSE(abort);
    TJ2kLoaded r;
    J2kLoad(b, r);
    ASSERT_FALSE(r.abort);
    EXPECT_EQ(r.params.BitsPerSample, c.readBits);
    EXPECT_EQ(r.params.SamplesPerPixel, c.readSamples);
    // Each value v is written as round(v / 255 x m) and read back to 8 bits.
    const int m = (1 << c.readBits) - 1;
    const auto back = [&](int v) {
      // Worked at 4 bits (m = 15): v = 100 stores (1500 + 127) / 255 = 6 and reads back (6 * 255 +
      // 7) / 15 = 102. v = 255 stores 15 and reads 255. At 12 bits, 255 stores 4095, and 4095 >> 4
      // = 255.
      const std::int64_t s = (std::int64_t(v) * m + 127) / 255;
      return c.readBits >= 8 ? std::uint32_t(s >> (c.readBits - 8)) : std::uint32_t((s * 255 + m / 2) / m);
    };
    std::vector<std::uint32_t> expected;
    for (std::uint32_t p : J2kPixels(img)) {
      const int r8 = int(p >> 16), g8 = int(p >> 8 & 255), b8 = int(p & 255);
      if (c.readSamples == 1) {
        // Grey is taken as 21% red, 71% green and 8% blue, truncated.
        const int grey = (r8 * 21 + g8 * 71 + b8 * 8) / 100;
        expected.push_back(back(grey) * 0x010101u);
      } else {
        expected.push_back(back(r8) << 16 | back(g8) << 8 | back(b8));
      }
    }
    EXPECT_EQ(J2kPixels(r.image), expected);
  }
}

// The request for 8-bit colour is overridden: the save writes back 1 bit and space 0 into the
// block, and the file reloads as vqBits1.
TEST(J2kWrite, OneBitImagesWriteOneBitGrey) {
  TVQBitmap img;
  J2kFillBits(img, 19, 4, [](int x, int y) { return (x * 7 + y) % 3 == 0; });
  const std::vector<std::uint32_t> source = J2kPixels(img);
  TIOParamsVals params(nullptr);
  params.BitsPerSample = 8;
  params.J2kColorSpace = 1;
  bool abort = false;
  const J2kBytes b = J2kSave(img, params, kJ2kFormatJp2, abort);
  ASSERT_FALSE(abort);
  EXPECT_EQ(params.BitsPerSample, 1);
  EXPECT_EQ(params.J2kColorSpace, 0);
  TJ2kLoaded r;
  J2kLoad(b, r);
  ASSERT_FALSE(r.abort);
  EXPECT_EQ(r.image.GetPixelFormat(), vqBits1);
  EXPECT_EQ(J2kPixels(r.image), source);
}

// Bilevel pictures of every density, as scans and dithers have them, save
// without losing a pixel: the first two failed to save, the next two came
// back with rows lost.
TEST(J2kWrite, OneBitPicturesOfAnyDensityKeepEveryPixel) {
  struct TBitCase {
    int w, h, percent;
    unsigned seed;
  };
  const TBitCase cases[] = {{64, 200, 50, 1}, {100, 200, 50, 2}, {49, 201, 47, 197}, {56, 62, 16, 216}, {300, 300, 5, 3}};
  for (const TBitCase& c : cases)
    for (int format : {kJ2kFormatJp2, kJ2kFormatJpc}) {
      SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " at " + std::to_string(c.percent) + "% format " +
                   std::to_string(format));
      TVQBitmap img;
      // J2kFillBits calls the callback row by row, left to right, so one seed always gives the
      // same picture.
      std::mt19937 bits(c.seed);  // drawn row by row, as the filler visits the pixels
      J2kFillBits(img, c.w, c.h, [&](int, int) { return int(bits() % 100) < c.percent; });
      TIOParamsVals params(nullptr);
      bool abort = false;
      const J2kBytes b = J2kSave(img, params, format, abort);
      EXPECT_FALSE(abort);
      TJ2kLoaded r;
      J2kLoad(b, r);
      // A failed save or load has already been reported above, so its pixels are not compared.
      if (abort || r.abort) continue;
      EXPECT_EQ(r.image.GetPixelFormat(), vqBits1);
      EXPECT_EQ(J2kPixels(r.image), J2kPixels(img));
    }
}

// A vqGray8 source must be saved without converting the caller's bitmap. It comes back as grey
// copied into three channels: 40 reads 0x282828 and 100 reads 0x646464.
TEST(J2kWrite, OtherPixelFormatsAreWrittenAsTwentyFourBits) {
  TVQBitmap img;
  img.Allocate(3, 2, vqGray8);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) img.GetScanline(y)[x] = Byte(40 * x + 100 * y);
  TIOParamsVals params(nullptr);
  bool abort = false;
  const J2kBytes b = J2kSave(img, params, kJ2kFormatJpc, abort);
  ASSERT_FALSE(abort);
  EXPECT_EQ(img.GetPixelFormat(), vqGray8);
  TJ2kLoaded r;
  J2kLoad(b, r);
  ASSERT_FALSE(r.abort);
  EXPECT_EQ(J2kPixels(r.image), (std::vector<std::uint32_t>{0x000000, 0x282828, 0x505050, 0x646464, 0x8C8C8C,
                                                             0xB4B4B4}));
}

// Sides of 1, 2, 15 and 31, plus a 3 x 40 strip. All must survive with no pixel changed.
TEST(J2kWrite, TinyImagesEncode) {
  for (int side : {1, 2, 3, 15, 31}) {
    SCOPED_TRACE(side);
    TVQBitmap img;
    J2kFill(img, side, side == 3 ? 40 : side, J2kNoise);
    TIOParamsVals params(nullptr);
    bool abort = false;
    const J2kBytes b = J2kSave(img, params, kJ2kFormatJpc, abort);
    ASSERT_FALSE(abort);
    TJ2kLoaded r;
    J2kLoad(b, r);
    ASSERT_FALSE(r.abort);
    EXPECT_EQ(J2kPixels(r.image), J2kPixels(img));
  }
}

// Expected fields, in order: Precision, Components, Ratio, Progression, Resolutions,
// ColourTransform. A rate r between 0 and 1 becomes ratio 1 / r (0.5 gives 2, 0.1 gives 10). A
// rate of 1, above 1 or NaN gives 0. A rate of 0 gives 1e9 and progression -1. Space 0 gives one
// component; the other spaces tried give three, with the colour transform on.
TEST(J2kOptions, BlockFieldsBecomeEncoderOptions) {
  struct TOptCase {
    const char* what;
    int bits, space;
    double rate;
    int progression, w, h;
    TJ2kEncoderOptions expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const TOptCase cases[] = {
      {"defaults", 8, 1, 1.0, 0, 640, 480, {8, 3, 0, 0, 6, true}},
      {"half the size, rlcp", 8, 1, 0.5, 1, 640, 480, {8, 3, 2, 1, 6, true}},
      {"a tenth", 8, 2, 0.1, 0, 640, 480, {8, 3, 10, 0, 6, true}},
      {"rate 0", 8, 1, 0.0, 2, 640, 480, {8, 3, 1e9, -1, 6, true}},
      {"rate above 1", 8, 1, 3.0, 0, 640, 480, {8, 3, 0, 0, 6, true}},
      {"rate NaN", 8, 1, nan, 0, 640, 480, {8, 3, 0, 0, 6, true}},
      {"grey", 16, 0, 1.0, 0, 640, 480, {16, 1, 0, 0, 6, false}},
      {"no depth", 0, 3, 1.0, 0, 640, 480, {8, 3, 0, 0, 6, true}},
      {"one pixel", 1, 0, 1.0, 0, 1, 1, {1, 1, 0, 0, 1, false}},
      {"one bit", 1, 0, 1.0, 0, 640, 480, {1, 1, 0, 0, 1, false}},
      {"one bit, colour", 1, 1, 1.0, 0, 640, 480, {1, 3, 0, 0, 1, true}},
      {"16 square", 8, 1, 1.0, 0, 16, 16, {8, 3, 0, 0, 5, true}},
      {"17 x 3", 8, 1, 1.0, 0, 17, 3, {8, 3, 0, 0, 2, true}},
      {"32 square", 8, 1, 1.0, 0, 32, 32, {8, 3, 0, 0, 6, true}},
  };
  for (const TOptCase& c : cases) {
    SCOPED_TRACE(c.what);
    TIOParamsVals params(nullptr);
    params.BitsPerSample = c.bits;
    params.J2kColorSpace = Byte(c.space);
    params.J2kRate = c.rate;
    params.J2kProgression = Byte(c.progression);
    // The image size sets the resolution count. 640 x 480 and 32 x 32 give 6, 16 x 16 gives 5, 17
    // x 3 gives 2, and 1-bit pictures give 1.
    const TJ2kEncoderOptions o = J2kEncoderOptions(params, c.w, c.h);
    EXPECT_EQ(o.Precision, c.expected.Precision);
    EXPECT_EQ(o.Components, c.expected.Components);
    EXPECT_DOUBLE_EQ(o.Ratio, c.expected.Ratio);
    EXPECT_EQ(o.Progression, c.expected.Progression);
    EXPECT_EQ(o.Resolutions, c.expected.Resolutions);
    EXPECT_EQ(o.ColourTransform, c.expected.ColourTransform);
  }
}

// The code stream's COD marker segment: progression order, layers, colour
// transform, decomposition levels, wavelet.
struct TJ2kCod {
  // -1 in every field means no COD marker was found.
  int progression = -1, layers = -1, mct = -1, levels = -1, wavelet = -1;
};

// Takes the first FF 52 pair. The fields follow the marker, its two-byte length and the Scod style
// byte: progression, two bytes of layer count, the colour transform flag, the decomposition
// levels, then code-block width, height and style before the wavelet byte.
TJ2kCod J2kReadCod(const J2kBytes& b) {
  TJ2kCod c;
  for (std::size_t i = 0; i + 12 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == 0x52) {
      c.progression = b[i + 5];
      c.layers = b[i + 6] << 8 | b[i + 7];
      c.mct = b[i + 8];
      c.levels = b[i + 9];
      c.wavelet = b[i + 13];
      break;
    }
  return c;
}

TEST(J2kWrite, RateAndProgressionReachTheCodeStream) {
  TVQBitmap img;
  J2kFill(img, 64, 48, J2kNoise);
  TIOParamsVals lossless(nullptr);
  bool abort = false;
  const J2kBytes whole = J2kSave(img, lossless, kJ2kFormatJpc, abort);
  TIOParamsVals half(nullptr);
  half.J2kRate = 0.5;
  half.J2kProgression = 1;
  const J2kBytes lossy = J2kSave(img, half, kJ2kFormatJpc, abort);
  ASSERT_FALSE(abort);
  const TJ2kCod a = J2kReadCod(whole), b = J2kReadCod(lossy);
  EXPECT_EQ(a.progression, 0);
  EXPECT_EQ(b.progression, 1);
  EXPECT_EQ(b.layers, 1);
  EXPECT_EQ(b.mct, 1);
  // Five decomposition levels match the six resolutions J2kEncoderOptions gives, since levels are
  // resolutions minus one.
  EXPECT_EQ(b.levels, 5);
  EXPECT_EQ(b.wavelet, 1);  // reversible 5-3
  // Noise does not compress: the whole stream is above the raw size, the
  // half-rate one within it.
  const std::size_t raw = 64 * 48 * 3;
  EXPECT_GT(whole.size(), raw * 9 / 10);
  EXPECT_LE(lossy.size(), raw / 2);
  EXPECT_GT(lossy.size(), raw / 4);
}

// Both spaces must use an enumerated colour box. Only the last byte of the colour space code is
// checked.
TEST(J2kWrite, Jp2ColourBoxNamesTheColourSpace) {
  TVQBitmap img;
  J2kFill(img, 8, 8, J2kNoise);
  for (int space : {0, 1}) {
    TIOParamsVals params(nullptr);
    params.J2kColorSpace = Byte(space);
    bool abort = false;
    const J2kBytes b = J2kSave(img, params, kJ2kFormatJp2, abort);
    ASSERT_FALSE(abort);
    const std::string text(b.begin(), b.end());
    const std::size_t colr = text.find("colr");
    ASSERT_NE(colr, std::string::npos);
    EXPECT_EQ(b[colr + 4], 1);                      // enumerated
    EXPECT_EQ(b[colr + 10], space == 0 ? 17 : 16);  // greyscale or sRGB
  }
}

// The save must keep the 13 bytes already in the stream and leave the position at the end. The
// reload starts at byte 13 and reuses the same record and flag.
TEST(J2kWrite, WritesAtTheStreamsPositionAndEndsAfterTheImage) {
  TVQBitmap img;
  J2kFill(img, 20, 10, J2kNoise);
  TMemoryStream s;
  const char lead[] = "leading bytes";
  s.Write(lead, 13);
  TIOParamsVals params(nullptr);
  bool abort = false;
  TVQProgressRec p;
  p.Aborting = &abort;
  SaveJ2kImage(s, &img, params, kJ2kFormatJp2, p);
  ASSERT_FALSE(abort);
  EXPECT_EQ(s.Position(), s.Size());
  EXPECT_EQ(std::memcmp(s.Memory(), lead, 13), 0);
  s.SetPosition(13);
  TVQBitmap back;
  TIOParamsVals backParams(nullptr);
  LoadJ2kImage(s, &back, backParams, false, p);
  ASSERT_FALSE(abort);
  EXPECT_EQ(J2kPixels(back), J2kPixels(img));
}

TEST(J2kWrite, ProgressAndAbort) {
  TVQBitmap img;
  J2kFill(img, 10, 7, J2kNoise);
  TIOParamsVals params(nullptr);
  TJ2kRun whole;
  EXPECT_FALSE(J2kSave(img, params, kJ2kFormatJpc, whole).empty());
  EXPECT_FALSE(whole.abort);
  // Seven rows give the share of rows before each: y * 100 / 7.
  EXPECT_EQ(whole.progress, (std::vector<int>{0, 14, 28, 42, 57, 71, 85}));
  TJ2kRun stopped;
  // The second progress call aborts the save. The save must then stop reporting and leave the
  // memory stream empty.
  stopped.hook = [](TJ2kRun& run) { run.abort = run.progress.size() == 2; };
  EXPECT_TRUE(J2kSave(img, params, kJ2kFormatJpc, stopped).empty());
  EXPECT_TRUE(stopped.abort);
  EXPECT_EQ(stopped.progress.size(), 2u);
}

TEST(J2kWrite, FailuresEndWithTheAbortFlag) {
  TVQBitmap img;
  J2kFill(img, 33, 20, J2kNoise);
  for (int format : {kJ2kFormatJp2, kJ2kFormatJpc})
    for (bool raise : {false, true}) {
      SCOPED_TRACE(std::to_string(format) + (raise ? " raising" : " short"));
      TJ2kFailingStream s;
      // The writer is stopped at byte 60, with a short write in one mode and a thrown error in the
      // other, for both containers. Nothing may escape the save.
      s.writeLimit = 60;
      s.raise = raise;
      TIOParamsVals params(nullptr);
      TJ2kRun run;
      EXPECT_NO_THROW(J2kSaveInto(s, img, params, format, run));
      EXPECT_TRUE(run.abort);
    }
  // No such codec format, and no picture.
  TIOParamsVals params(nullptr);
  bool abort = false;
  // Format 2 is neither container constant used here, and the save must abort without writing.
  EXPECT_TRUE(J2kSave(img, params, 2, abort).empty());
  EXPECT_TRUE(abort);
  TVQBitmap empty;
  abort = false;
  J2kSave(empty, params, kJ2kFormatJpc, abort);
  EXPECT_TRUE(abort);
}

TEST(J2kWrite, SameBytesAndPixelsForAnyThreadCount) {
  TVQBitmap img;
  // Three-by-two blocks of noise crossed with a horizontal ramp. The rate of 0.2 makes the encoder
  // choose what to drop, which is where the thread count could change the result.
  J2kFill(img, 157, 93, [](int x, int y) { return J2kNoise(x / 3, y / 2) ^ std::uint32_t(x * 0x010203); });
  J2kBytes first;
  std::vector<std::uint32_t> firstPixels;
  for (int threads : {1, 3, 8}) {
    SCOPED_TRACE(threads);
    SetParallelThreadCount(threads);
    TIOParamsVals params(nullptr);
    params.J2kRate = 0.2;
    bool abort = false;
    const J2kBytes b = J2kSave(img, params, kJ2kFormatJpc, abort);
    TJ2kLoaded r;
    J2kLoad(b, r);
    EXPECT_FALSE(abort || r.abort);
    if (first.empty()) {
      first = b;
      firstPixels = J2kPixels(r.image);
    } else {
      EXPECT_EQ(b, first);
      EXPECT_EQ(J2kPixels(r.image), firstPixels);
    }
  }
  // Reached after every pass, since no assertion can leave the loop early. The last count set here
  // is therefore not left to later tests.
  SetParallelThreadCount(0);
}

// ---- the temporary stream ------------------------------------------------------------

TEST(J2kTmpStream, IsMadeInTheTemporaryFolderAndLosesItsNameOnceOpen) {
  char pattern[] = "/tmp/lumiqa_j2ktmp_XXXXXX";
  // mkdtemp fills in the X's and creates a fresh directory. TempFolder then points two levels
  // below it, at folders that do not yet exist.
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string saved = TempFolder;
  TempFolder = std::string(pattern) + "/a/b/";
  std::string name;
  {
    TVQTmpStream s;
    name = s.FileName();
    // The name must lie in TempFolder and begin with "pictora". The folders are removed later,
    // which shows the stream created them.
    EXPECT_EQ(name.rfind(TempFolder + "pictora", 0), 0u) << name;
    EXPECT_EQ(s.Write("abc", 3), 3);
    // Open, the file needs no name: a crash leaves nothing in the folder.
    EXPECT_FALSE(FileExists(name));
    char back[3] = {};
    s.SetPosition(0);
    EXPECT_EQ(s.Read(back, 3), 3);
    EXPECT_EQ(std::string(back, 3), "abc");
  }
  EXPECT_FALSE(FileExists(name));
  // TempFolder is restored and the folders removed even after a failed expectation, since only
  // assertions could stop the test earlier.
  TempFolder = saved;
  rmdir((std::string(pattern) + "/a/b").c_str());
  rmdir((std::string(pattern) + "/a").c_str());
  rmdir(pattern);
}

// ---- through the I/O component ----------------------------------------------------------

TEST(J2kComponent, SavesAndLoadsByExtensionAndContent) {
  // Starting the library and installing the filter come before any TPictoraIO use; the library is
  // ended after the last one.
  StartImagingLibrary();
  InstallJ2kFilter();
  char pattern[] = "/tmp/lumiqa_j2ktest_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  TVQBitmap source;
  J2kFill(source, 23, 11, J2kNoise);
  // Each extension is saved by file name, then loaded twice: by name, and from an open stream
  // where only the content can name the format. Both loads must report the type that matches the
  // extension and the source's pixels.
  for (const char* ext : {".jp2", ".j2k"}) {
    SCOPED_TRACE(ext);
    const std::string path = std::string(pattern) + "/x" + ext;
    const int type = std::string(ext) == ".jp2" ? ioJP2 : ioJ2K;
    {
      TPictoraIO io(nullptr);
      io.SetAttachedBitmap(&source);
      io.SaveToFile(path);
      EXPECT_FALSE(io.Aborting);
    }
    {
      TVQBitmap img;
      TPictoraIO io(nullptr);
      io.SetAttachedBitmap(&img);
      io.LoadFromFile(path);
      EXPECT_FALSE(io.Aborting);
      EXPECT_EQ(io.Parameters()->FileType, type);
      EXPECT_EQ(J2kPixels(img), J2kPixels(source));
      // Declared inside the block, so the file stream is closed before the file is unlinked.
      TFileStream f(path, fmOpenRead);
      TVQBitmap fromStream;
      TPictoraIO byContent(nullptr);
      byContent.SetAttachedBitmap(&fromStream);
      byContent.LoadFromStream(&f);
      EXPECT_FALSE(byContent.Aborting);
      EXPECT_EQ(byContent.Parameters()->FileType, type);
      EXPECT_EQ(J2kPixels(fromStream), J2kPixels(source));
    }
    unlink(path.c_str());
  }
  rmdir(pattern);
  EndImagingLibrary();
}

}  // namespace
