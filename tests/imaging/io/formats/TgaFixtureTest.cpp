// TGA files written by ImageMagick, netpbm and Pillow against the pixels and
// alpha ImageMagick reads from them (tests/data/tga/make_fixtures.sh).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/base/vqzutils_progress.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/core/raster/vqzutils_mask.h"
#include "imaging/io/component/pictoraio.h"
#include "imaging/io/component/pictoraio_params.h"
#include "imaging/io/formats/vqtgafil.h"
#include "platform/rtl/files/Streams.h"

namespace {

using TgaFixBytes = std::vector<std::uint8_t>;

// Reads the whole fixture from the tga folder under LUMIQA_TEST_DATA as raw bytes; a file that
// cannot be opened gives an empty vector rather than an error, so a missing fixture shows up as a
// failed size or pixel check in the caller.
TgaFixBytes TgaFixFile(const std::string& name) {
  std::ifstream f(std::string(LUMIQA_TEST_DATA) + "/tga/" + name, std::ios::binary);
  return TgaFixBytes(std::istreambuf_iterator<char>(f), {});
}

// The tuples of a PAM of RGB_ALPHA at maxval 255.
TgaFixBytes TgaFixExpected(const std::string& name, int& w, int& h) {
  // The PAM is parsed as text only to find the header; the tuples themselves are taken from the
  // raw bytes so that zero bytes in the pixels are kept.
  const TgaFixBytes b = TgaFixFile(name);
  const std::string text(b.begin(), b.end());
  const std::size_t end = text.find("ENDHDR\n");
  // sscanf returns 2 only once both the width and the height were read; with no ENDHDR line or a
  // different header the function returns no tuples.
  if (end == std::string::npos ||
      std::sscanf(text.c_str(), "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\n", &w, &h) != 2)
    return {};
  // ENDHDR plus its newline is 7 characters, so the tuples start at end + 7, four bytes (R, G, B,
  // A) per pixel in row order.
  return TgaFixBytes(b.begin() + std::ptrdiff_t(end + 7), b.end());
}

// One reader case: the TGA fixture name, and whether loading it must produce a mask (true only for
// the files whose names carry 32).
struct TTgaFixCase {
  const char* file;
  bool alpha;  // a mask is made
};

// Each fixture is loaded from memory and compared pixel by pixel, and alpha by alpha, with the PAM
// stored beside it under the same name plus .pam.
TEST(TgaFixtures, FilesOfOtherProgramsReadAsTheyReadThem) {
  const TTgaFixCase cases[] = {
      {"im_t1.tga", false},           {"im_t9.tga", false},           {"im_t2_24.tga", false},
      {"im_t10_24.tga", false},       {"im_t2_32.tga", true},         {"im_t10_32.tga", true},
      {"im_t3.tga", false},           {"im_t11.tga", false},          {"nb_t1.tga", false},
      {"nb_t9.tga", false},           {"nb_t2.tga", false},           {"nb_t10.tga", false},
      {"nb_t3.tga", false},           {"nb_t11.tga", false},          {"pil_24_bottom.tga", false},
      {"pil_24_top.tga", false},      {"pil_24_rle_bottom.tga", false}, {"pil_24_rle_top.tga", false},
      {"pil_32_bottom.tga", true},    {"pil_32_top.tga", true},       {"pil_32_rle_bottom.tga", true},
      {"pil_32_rle_top.tga", true},   {"pil_grey_bottom.tga", false}, {"pil_grey_top.tga", false},
      {"pil_grey_rle_bottom.tga", false}, {"pil_grey_rle_top.tga", false}, {"pil_map_bottom.tga", false},
      {"pil_map_top.tga", false},     {"pil_map_rle_bottom.tga", false}, {"pil_map_rle_top.tga", false},
      {"hand_t2_16.tga", false},      {"ours_24.tga", false},         {"ours_24_rle.tga", false},
      {"ours_32.tga", true},          {"ours_map8.tga", false},       {"ours_map8_rle.tga", false},
      {"ours_map4.tga", false},       {"ours_grey.tga", false},       {"ours_grey_rle.tga", false},
  };
  for (const TTgaFixCase& c : cases) {
    // The trace puts the fixture name on every failure reported inside this iteration.
    SCOPED_TRACE(c.file);
    int w = 0, h = 0;
    const TgaFixBytes expected = TgaFixExpected(std::string(c.file) + ".pam", w, h);
    // An ASSERT here returns from the whole test, so a broken or missing PAM stops the cases after
    // it from running.
    ASSERT_EQ(expected.size(), std::size_t(w) * h * 4);
    const TgaFixBytes bytes = TgaFixFile(c.file);
    TMemoryStream s;
    s.Write(bytes.data(), std::int64_t(bytes.size()));
    // The stream is rewound after the write so the loader starts at the first byte.
    s.SetPosition(0);
    TVQBitmap image;
    TIOParamsVals params(nullptr);
    std::unique_ptr<TVQMask> mask;
    bool aborted = false;
    TVQProgressRec p;
    // The loader is given this flag; the test counts it as a failure if it is set after the call.
    p.Aborting = &aborted;
    LoadTgaImage(s, &image, params, false, mask, false, p);
    ASSERT_FALSE(aborted);
    ASSERT_EQ(image.GetWidth(), w);
    ASSERT_EQ(image.GetHeight(), h);
    // Every fixture, grey and colour-mapped ones included, must come out as vqRGB24.
    ASSERT_EQ(image.GetPixelFormat(), vqRGB24);
    ASSERT_EQ(mask != nullptr, c.alpha);
    TgaFixBytes got, want;
    for (int y = 0; y < h; ++y) {
      const Byte* r = image.GetScanline(y);
      for (int x = 0; x < w; ++x) {
        // The PAM tuple for (x, y) starts at (y*w + x)*4; with w = 3, pixel (1, 2) starts at byte
        // 28.
        const std::uint8_t* e = &expected[std::size_t(y * w + x) * 4];
        // Scanlines hold B, G, R, so red is at x*3+2; for x = 1 that is r[5], r[4] and r[3].
        got.insert(got.end(), {r[x * 3 + 2], r[x * 3 + 1], r[x * 3]});
        want.insert(want.end(), {e[0], e[1], e[2]});
        // The mask value, cast to a byte, is compared with the fourth PAM sample, the alpha.
        if (c.alpha) got.push_back(Byte(mask->GetPixel(x, y))), want.push_back(e[3]);
      }
    }
    // Comparing the collected vectors once gives a single failure per file instead of one per
    // pixel.
    EXPECT_EQ(got, want);
  }
}

}  // namespace

namespace {

// ours_*.tga were written by this writer and read back as the reader test
// reads them (ImageMagick's pixels and alpha) by ImageMagick and Pillow.
TEST(TgaFixtures, FilesCheckedInOtherProgramsAreWrittenTheSame) {
  // One writer case: the expected output file, the file loaded to get the image, and the bits,
  // samples, RLE, grey and alpha settings to write it with.
  const struct {
    const char* file;
    const char* source;
    int bits, samples;
    bool rle, grey, alpha;
  } cases[] = {
      {"ours_24.tga", "pil_24_top.tga", 8, 3, false, false, false},
      {"ours_24_rle.tga", "pil_24_top.tga", 8, 3, true, false, false},
      {"ours_32.tga", "pil_32_top.tga", 8, 4, false, false, true},
      {"ours_map8.tga", "pil_map_top.tga", 8, 1, false, false, false},
      {"ours_map8_rle.tga", "pil_map_top.tga", 8, 1, true, false, false},
      {"ours_map4.tga", "pil_map_top.tga", 4, 1, false, false, false},
      {"ours_grey.tga", "pil_grey_top.tga", 8, 1, false, true, false},
      {"ours_grey_rle.tga", "pil_grey_top.tga", 8, 1, true, true, false},
  };
  // Each case loads its source, sets the output format on the loaded parameters, saves, and needs
  // the result to match the fixture byte for byte.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const TgaFixBytes bytes = TgaFixFile(c.source);
    TMemoryStream in;
    in.Write(bytes.data(), std::int64_t(bytes.size()));
    in.SetPosition(0);
    TVQBitmap image;
    TIOParamsVals params(nullptr);
    std::unique_ptr<TVQMask> mask;
    bool aborted = false;
    TVQProgressRec p;
    p.Aborting = &aborted;
    LoadTgaImage(in, &image, params, false, mask, false, p);
    ASSERT_FALSE(aborted);
    ASSERT_EQ(mask != nullptr, c.alpha);
    // The writer stamps the block's date, which a file without an extension
    // area leaves at today: write the date the fixture carries.
    {
      // The expected file is loaded into a throwaway image and mask only to read its parameters;
      // it shares the progress record, so the same abort flag is checked.
      const TgaFixBytes expected = TgaFixFile(c.file);
      TMemoryStream e;
      e.Write(expected.data(), std::int64_t(expected.size()));
      e.SetPosition(0);
      TVQBitmap ignored;
      TIOParamsVals stamped(nullptr);
      std::unique_ptr<TVQMask> ignoredMask;
      LoadTgaImage(e, &ignored, stamped, true, ignoredMask, true, p);
      ASSERT_FALSE(aborted);
      // Only the date is copied; every other parameter stays as the source load left it.
      params.TgaDate = stamped.TgaDate;
    }
    // These are set after the load so the case, not the source file, picks the output layout;
    // ours_map4 writes the 8-bit mapped source at 4 bits.
    params.BitsPerSample = c.bits;
    params.SamplesPerPixel = c.samples;
    params.TgaCompressed = c.rle;
    params.TgaGrayscale = c.grey;
    TMemoryStream s;
    // mask.get() is null for the cases without alpha, and the writer is called with no mask.
    SaveTgaImage(s, &image, params, mask.get(), p);
    ASSERT_FALSE(aborted);
    // The stream's memory holds exactly Size() bytes, which are the whole written file.
    const auto* m = static_cast<const std::uint8_t*>(s.Memory());
    const TgaFixBytes out(m, m + s.Size());
    EXPECT_TRUE(out == TgaFixFile(c.file));
  }
}

}  // namespace
