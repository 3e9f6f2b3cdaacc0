/*
 * Builds GIF files in memory byte by byte (header, screen, tables, comment and control extensions,
 * LZW-coded frames, trailer) and checks how they are read, composed and written. Single frames go
 * through LoadGifImage via the fixture's Read, which records the bitmap, mask, parameters, frame
 * count and final stream position; whole animations go through TPictoraIO via Compose, which
 * returns the frame count and leaves the composed picture in io.Image(). Writer tests call
 * SaveGifImage and usually read the result back, comparing pixels and mask against the source
 * picture. Files written by other programs are compared with coalesced RGBA dumps, and resource
 * budgets, decoder calls, bytes read, frame counting and frame deletion on disk are checked too.
 * SetUp starts the imaging library and installs the GIF filter before every test, and TearDown
 * ends the library after it.
 */
#include "imaging/io/formats/giffilter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/base/vqzdefs.h"
#include "imaging/core/base/vqzutils_budget.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/core/raster/vqzutils_mask.h"
#include "imaging/io/coders/giflzw.h"
#include "imaging/io/component/pictoraio.h"
#include "imaging/io/component/pictoraio_params.h"
#include "platform/rtl/compute/ParallelRows.h"
#include "platform/rtl/files/Streams.h"
#include "tests/imaging/io/formats/GifIndexSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using TGifRgb = std::array<std::uint8_t, 3>;

// ---- building GIF files --------------------------------------------------------------

struct TGifTestFrame {
  // Frame position and size in screen pixels; the default is a 1 x 1 frame at the origin.
  int x = 0, y = 0, w = 1, h = 1;
  Bytes pixels;  // w x h indices
  // When set, a graphic control extension precedes the descriptor; disposal, transparency and
  // delay reach the file only through it.
  bool control = false;
  int disposal = 0;
  bool transparent = false;
  int transparentIndex = 0;
  int delay = 0;
  std::vector<TGifRgb> local;  // a local table when not empty
  bool interlaced = false;
  int codeSize = 0;  // 0: from the table
};

// Little-endian, low byte first: 300 is written as 0x2C, 0x01.
void GifTestU16(Bytes& b, int v) {
  b.push_back(std::uint8_t(v));
  b.push_back(std::uint8_t(v >> 8));
}

// Smallest s with 2 << s at least entries, which is the GIF table-size field for a table of
// 2^(s+1) entries: 2 entries give 0, 3 or 4 give 1, 32 give 4, 256 give 7.
int GifTestBits(std::size_t entries) {
  int s = 0;
  while ((2u << s) < entries) ++s;
  return s;
}

void GifTestTable(Bytes& b, const std::vector<TGifRgb>& t) {
  // Tables are padded with black to the power of two the size field states, so a 3-entry table is
  // written as 4 entries, 12 bytes.
  const std::size_t n = 2u << GifTestBits(t.size());
  for (std::size_t i = 0; i < n; ++i) {
    const TGifRgb c = i < t.size() ? t[i] : TGifRgb{0, 0, 0};
    b.insert(b.end(), c.begin(), c.end());
  }
}

// Writes header, screen descriptor, global table, all comment extensions, then for each frame an
// optional control extension, descriptor, local table and LZW data, and finally the trailer.
Bytes GifTestFile(int sw, int sh, const std::vector<TGifRgb>& global, int background,
                  const std::vector<TGifTestFrame>& frames, const std::vector<std::string>& comments = {}) {
  Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
  GifTestU16(b, sw);
  GifTestU16(b, sh);
  // Bit 0x80 marks a global table and the low three bits give its size; colour resolution and sort
  // bits stay zero.
  b.push_back(global.empty() ? 0 : std::uint8_t(0x80 | GifTestBits(global.size())));
  b.push_back(std::uint8_t(background));
  // Pixel aspect ratio byte, left zero.
  b.push_back(0);
  if (!global.empty()) GifTestTable(b, global);
  for (const std::string& c : comments) {
    // Each comment goes into a single sub-block with a one-byte length, so comments given to this
    // helper stay within 255 bytes.
    b.insert(b.end(), {0x21, 0xFE, std::uint8_t(c.size())});
    b.insert(b.end(), c.begin(), c.end());
    b.push_back(0);
  }
  for (const TGifTestFrame& f : frames) {
    if (f.control) {
      // Block size 4, then disposal in bits 2 to 4 and the transparency flag in bit 0: disposal 2
      // with transparency gives 0x09.
      b.insert(b.end(), {0x21, 0xF9, 4, std::uint8_t(f.disposal << 2 | (f.transparent ? 1 : 0))});
      GifTestU16(b, f.delay);
      b.insert(b.end(), {std::uint8_t(f.transparentIndex), 0});
    }
    b.push_back(0x2C);
    GifTestU16(b, f.x);
    GifTestU16(b, f.y);
    GifTestU16(b, f.w);
    GifTestU16(b, f.h);
    // Local-table flag and size as in the screen descriptor, with 0x40 added for interlaced
    // frames.
    b.push_back(std::uint8_t((f.local.empty() ? 0 : 0x80 | GifTestBits(f.local.size())) |
                             (f.interlaced ? 0x40 : 0)));
    if (!f.local.empty()) GifTestTable(b, f.local);
    TMemoryStream data;
    // The minimum code size follows the table in use: 4 entries give GifTestBits 1, so code size
    // 2; codeSize lets a test force a larger one, such as 8 for indices past the table.
    const std::size_t entries = f.local.empty() ? global.size() : f.local.size();
    // The encoder's output begins with the minimum code size byte, which is why the descriptor's
    // tenth byte onward is where tests patch the code size.
    GifLzwEncode(&data, f.h, f.w, f.codeSize ? f.codeSize : GifTestBits(entries) + 1, f.pixels.data(), f.interlaced);
    const auto* p = static_cast<const std::uint8_t*>(data.Memory());
    b.insert(b.end(), p, p + data.Size());
  }
  b.push_back(0x3B);
  return b;
}

Bytes GifTestReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A path that cannot be opened gives no bytes rather than an error.
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

Bytes GifTestData(const std::string& name) { return GifTestReadFile(std::string(LUMIQA_TEST_DATA) + "/gif/" + name); }

void GifTestFill(TMemoryStream& s, const Bytes& b) {
  // Cleared so a reused stream holds only this file, and rewound because the reader starts at the
  // current position.
  s.Clear();
  s.WriteBuffer(b.data(), std::int64_t(b.size()));
  s.SetPosition(0);
}

class GifFilter : public ::testing::Test {
 protected:
  void SetUp() override {
    StartImagingLibrary();
    InstallGifFilter();
  }
  void TearDown() override { EndImagingLibrary(); }

  // One frame through the reader.
  struct TRead {
    // count starts at -1 so a test can tell the reader set it, and position records where the
    // reader left the stream.
    TVQBitmap image;
    std::unique_ptr<TVQMask> mask;
    TIOParamsVals params{nullptr};
    int count = -1;
    bool aborted = false;
    std::int64_t position = 0;
  };
  // index selects the frame to read; paramsOnly asks for the parameters alone, leaving the bitmap
  // empty.
  void Read(TRead& r, const Bytes& file, int index = 0, bool paramsOnly = false) {
    TMemoryStream s;
    GifTestFill(s, file);
    r.params.GifImageIndex = index;
    TVQProgressRec progress;
    progress.Aborting = &r.aborted;
    LoadGifImage(s, &r.image, r.count, false, r.mask, paramsOnly, progress, r.params);
    // Tests compare this with the file size to show the reader walked every block, even when
    // reading an early frame.
    r.position = s.Position();
  }
  // The composed picture through the component.
  int Compose(TPictoraIO& io, const Bytes& file, int index) {
    TMemoryStream s;
    GifTestFill(s, file);
    io.Parameters()->GifImageIndex = index;
    return io.LoadGifFromStream(&s);
  }
};

// Index 2, 170 grey, serves as the screen background in the animations below.
const std::vector<TGifRgb> kGifGrey4 = {{0, 0, 0}, {85, 85, 85}, {170, 170, 170}, {255, 255, 255}};

// ---- reading one frame -----------------------------------------------------------------

TEST_F(GifFilter, TwoColourTablesGiveOneBitOnlyWhenBlackThenWhite) {
  struct Case {
    std::vector<TGifRgb> table;
    bool native;
    TVQPixelFormat format;
  };
  // Only black-then-white gives one-bit; a reversed or larger table gives RGB24, or an 8-bit
  // palette when the native format is asked for.
  const Case cases[] = {{{{0, 0, 0}, {255, 255, 255}}, false, vqBits1},
                        {{{255, 255, 255}, {0, 0, 0}}, false, vqRGB24},
                        {{{255, 255, 255}, {0, 0, 0}}, true, vqPalette8},
                        {kGifGrey4, false, vqRGB24},
                        {kGifGrey4, true, vqPalette8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.format));
    TGifTestFrame f;
    f.w = 9;
    f.h = 2;
    f.pixels = {0, 1, 0, 1, 1, 1, 0, 0, 1, 1, 0, 1, 0, 0, 0, 1, 1, 0};
    TRead r;
    r.params.NativePixelFormat = c.native;
    Read(r, GifTestFile(9, 2, c.table, 0, {f}), 0);
    ASSERT_FALSE(r.aborted);
    ASSERT_EQ(r.image.GetPixelFormat(), c.format);
    // A palette picture counts the table's entries, not 256.
    if (c.format == vqPalette8) EXPECT_EQ(r.image.PaletteCount(), int(c.table.size()));
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 9; ++x) {
        // The expected colour is looked up through the table, so the check holds whatever pixel
        // format the reader chose.
        const TGifRgb want = c.table[f.pixels[std::size_t(y * 9 + x)]];
        const TRGBPixel got = r.image.GetPixelRGB(x, y);
        EXPECT_EQ((TGifRgb{got.r, got.g, got.b}), want) << x << "," << y;
      }
    // BitsPerSample follows the table's depth: 2 entries give 1 bit, 4 entries give 2.
    EXPECT_EQ(r.params.BitsPerSample, c.table.size() == 2 ? 1 : 2);
    EXPECT_EQ(r.params.ColorMapCount(), int(c.table.size()));
  }
}

TEST_F(GifFilter, TransparencyClearsExactlyTheTransparentIndexInTheMask) {
  TGifTestFrame f;
  f.w = 4;
  f.h = 2;
  f.pixels = {3, 0, 3, 1, 2, 3, 3, 0};
  TRead plain;
  Read(plain, GifTestFile(4, 2, kGifGrey4, 0, {f}));
  // A mask is produced even without a control block, fully opaque.
  ASSERT_TRUE(plain.mask);
  EXPECT_FALSE(plain.params.GifHasTransparency);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(plain.mask->GetPixel(i % 4, i / 4), 255);

  f.control = true;
  f.transparent = true;
  f.transparentIndex = 3;
  TRead r;
  Read(r, GifTestFile(4, 2, kGifGrey4, 0, {f}));
  EXPECT_TRUE(r.params.GifHasTransparency);
  // The reported transparent colour is the table's colour at index 3, white in the grey ramp.
  EXPECT_EQ(r.params.GifTransparentColor, (TRGBPixel{255, 255, 255}));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(r.mask->GetPixel(i % 4, i / 4), f.pixels[std::size_t(i)] == 3 ? 0 : 255) << i;
}

TEST_F(GifFilter, ReadsTheChosenFrameWithItsOwnControlBlockAndCountsAll) {
  // Frame 3 has no control block, so its delay and disposal must read as 0 rather than carry over
  // from frame 2.
  std::vector<TGifTestFrame> frames(5);
  for (int i = 0; i < 5; ++i) {
    frames[std::size_t(i)].w = 2;
    frames[std::size_t(i)].h = 1;
    frames[std::size_t(i)].x = i;
    frames[std::size_t(i)].pixels = {std::uint8_t(i % 4), 0};
    frames[std::size_t(i)].control = i != 3;
    frames[std::size_t(i)].delay = 10 * (i + 1);
    frames[std::size_t(i)].disposal = i % 3;
  }
  // Three entries padded to four when written, hence the ColorMapCount of 4 below.
  frames[2].local = {{9, 9, 9}, {1, 2, 3}, {7, 7, 7}};
  // Three comments, one empty; only the two non-empty ones are expected back.
  const Bytes file = GifTestFile(8, 1, kGifGrey4, 2, frames, {"first", "", "second"});
  struct Case {
    int index, delay, disposal, x;
  };
  // Delay is 10 * (index + 1) and disposal index % 3, except frame 3, which has no control block.
  for (const Case c : {Case{0, 10, 0, 0}, Case{2, 30, 2, 2}, Case{3, 0, 0, 3}, Case{4, 50, 1, 4}}) {
    SCOPED_TRACE(c.index);
    TRead r;
    Read(r, file, c.index);
    EXPECT_FALSE(r.aborted);
    EXPECT_EQ(r.count, 5);
    EXPECT_EQ(r.params.GifImageCount, 5);
    EXPECT_EQ(r.params.GifDelayTime, c.delay);
    EXPECT_EQ(r.params.GifDisposalMethod, c.disposal);
    EXPECT_EQ(r.params.GifXPos, c.x);
    EXPECT_EQ(r.params.GifWinWidth, 8);
    EXPECT_EQ(r.params.GifBackground, (TRGBPixel{170, 170, 170}));
    EXPECT_EQ(r.params.GifComments->Count(), 2);
    // Even frame 0 leaves the stream at the end, because all frames are counted.
    EXPECT_EQ(r.position, std::int64_t(file.size()));
  }
  TRead local;
  Read(local, file, 2);
  // Frame 2's pixels are {2, 0}, and its local table's index 2 is {7, 7, 7}.
  const TRGBPixel c = local.image.GetPixelRGB(0, 0);  // index 2 of the local table
  EXPECT_EQ((TGifRgb{c.r, c.g, c.b}), (TGifRgb{7, 7, 7}));
  EXPECT_EQ(local.params.ColorMapCount(), 4);
}

TEST_F(GifFilter, UntrustedInput) {
  TGifTestFrame f;
  f.w = 4;
  f.h = 4;
  f.pixels.assign(16, 1);
  const Bytes good = GifTestFile(4, 4, kGifGrey4, 0, {f, f});
  struct Case {
    const char* name;
    Bytes file;
    bool aborted;
    int count;  // -1: not looked at
  };
  Bytes notGif = good;
  notGif[0] = 'X';
  // 13 header bytes and the 12-byte global table: the file ends before the first block.
  Bytes headerOnly(good.begin(), good.begin() + 13 + 12);
  Bytes refused = good;
  // Offset 13 + 12 + 10 is the byte after the first descriptor, the minimum code size; 12 is a
  // value the case expects the decoder to refuse.
  refused[13 + 12 + 10] = 12;  // the first frame's code size
  TGifTestFrame empty = f;
  empty.w = 0;
  empty.pixels.clear();
  TGifTestFrame outside = f;
  // Far beyond the 4 x 4 screen; the case expects the frame read without aborting.
  outside.x = 60000;
  outside.y = 60000;
  TGifTestFrame pastTable = f;
  // Code size 8 lets the encoder emit index 200, which the 4-entry table has no colour for.
  pastTable.pixels.assign(16, 200);
  pastTable.codeSize = 8;
  // Each case states whether the read aborts and how many frames the reader counted before
  // stopping.
  const Case cases[] = {
      {"not a GIF", notGif, true, 0},
      {"ends after the header", headerOnly, true, 0},
      {"short header", Bytes(good.begin(), good.begin() + 10), true, 0},
      {"decoder refuses the data", refused, true, 1},
      {"zero-sized frame", GifTestFile(4, 4, kGifGrey4, 0, {empty, f}), true, 1},
      {"frame outside the screen", GifTestFile(4, 4, kGifGrey4, 0, {outside}), false, 1},
      {"indices past the table", GifTestFile(4, 4, kGifGrey4, 0, {pastTable}), false, 1},
      {"truncated in the second frame", Bytes(good.begin(), good.end() - 6), false, 2},
      {"truncated in the first descriptor", Bytes(good.begin(), good.begin() + 13 + 12 + 5), false, 0},
      {"garbage between blocks", [&] {
         // Three stray bytes before the first frame; the reader is expected to pass over them and
         // still count both frames.
         Bytes b = good;
         b.insert(b.begin() + 13 + 12, {7, 7, 7});
         return b;
       }(), false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRead r;
    Read(r, c.file, 0);
    EXPECT_EQ(r.aborted, c.aborted);
    if (c.count >= 0) {
      EXPECT_EQ(r.count, c.count);
    }
  }
  TRead past;
  Read(past, GifTestFile(4, 4, kGifGrey4, 0, {pastTable}), 0);
  // A pixel whose index lies past the table reads as black.
  EXPECT_EQ(past.image.GetPixelRGB(1, 1), (TRGBPixel{0, 0, 0}));
}

TEST_F(GifFilter, ParamsOnlyLeavesTheBitmapAlone) {
  TGifTestFrame f;
  f.w = 3;
  f.h = 2;
  f.pixels.assign(6, 2);
  f.interlaced = true;
  TRead r;
  // Screen 5 x 6 with a 3 x 2 interlaced frame: Width and Height come from the frame, GifWinHeight
  // from the screen.
  Read(r, GifTestFile(5, 6, kGifGrey4, 1, {f}), 0, true);
  EXPECT_FALSE(r.aborted);
  EXPECT_TRUE(r.image.IsEmpty());
  EXPECT_EQ(r.params.Width, 3);
  EXPECT_EQ(r.params.Height, 2);
  EXPECT_EQ(r.params.GifWinHeight, 6);
  EXPECT_TRUE(r.params.GifInterlaced);
  EXPECT_EQ(r.params.BitsPerSample, 2);
  // With nothing in the file about resolution, DPI falls back to kIODefaultDpi.
  EXPECT_EQ(r.params.DpiX(), kIODefaultDpi);
}

// ---- files of other writers, composed --------------------------------------------------

struct TGifFixture {
  const char* name;
  int frames, width, height;
};

// Expected frames: ImageMagick's coalesced frames as RGBA rows.
TEST_F(GifFilter, ComposesFilesOfOtherWritersAsImageMagickCoalescesThem) {
  const TGifFixture fixtures[] = {{"im_offsets", 4, 24, 16},   {"im_opt", 3, 24, 16},
                                  {"gs_opt", 3, 24, 16},       {"gs_interlaced", 4, 24, 16},
                                  {"pillow_anim", 4, 24, 16},  {"pillow_trans", 3, 24, 16},
                                  {"gs_src", 4, 24, 16}};
  for (const TGifFixture& fx : fixtures) {
    const Bytes file = GifTestData(std::string(fx.name) + ".gif");
    const Bytes rgba = GifTestData(std::string(fx.name) + ".rgba");
    // The RGBA file holds every frame one after another, width * height * 4 bytes each.
    ASSERT_EQ(rgba.size(), std::size_t(fx.frames) * fx.width * fx.height * 4) << fx.name;
    for (int k = 0; k < fx.frames; ++k) {
      SCOPED_TRACE(testing::Message() << fx.name << " frame " << k);
      // A fresh component per frame, so each frame is composed from the start of the file.
      TPictoraIO io(nullptr);
      ASSERT_EQ(Compose(io, file, k), fx.frames);
      ASSERT_FALSE(io.Aborting);
      TVQBitmap* img = io.Image();
      ASSERT_EQ(img->GetWidth(), fx.width);
      ASSERT_EQ(img->GetHeight(), fx.height);
      ASSERT_EQ(img->GetPixelFormat(), vqRGB24);
      int wrong = 0;
      for (int y = 0; y < fx.height; ++y)
        for (int x = 0; x < fx.width; ++x) {
          // Frame k, pixel (x, y) lies at ((k * height + y) * width + x) * 4: frame 1's first
          // pixel of a 24 x 16 file is at byte 1536.
          const std::uint8_t* e = &rgba[((std::size_t(k) * fx.height + y) * fx.width + x) * 4];
          const int alpha = img->HasAlphaChannel() ? img->GetAlpha(x, y) : 255;
          const TRGBPixel c = img->GetPixelRGB(x, y);
          // A transparent pixel's colour means nothing.
          if (alpha != e[3] || (e[3] && (c.r != e[0] || c.g != e[1] || c.b != e[2]))) {
            // Only the first wrong pixel is reported in full; the rest are only counted.
            if (wrong++ == 0)
              ADD_FAILURE() << "at " << x << "," << y << " got " << int(c.r) << " " << int(c.g) << " " << int(c.b)
                            << " " << alpha << " want " << int(e[0]) << " " << int(e[1]) << " " << int(e[2]) << " "
                            << int(e[3]);
          }
        }
      EXPECT_EQ(wrong, 0);
    }
  }
}

TEST_F(GifFilter, OneBitFileOfAnotherWriter) {
  TPictoraIO io(nullptr);
  EXPECT_EQ(Compose(io, GifTestData("pillow_bw.gif"), 0), 1);
  const Bytes rgba = GifTestData("pillow_bw.rgba");
  ASSERT_EQ(io.Image()->GetWidth(), 13);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 13; ++x) EXPECT_EQ(io.Image()->GetPixelRGB(x, y).r, rgba[std::size_t(y * 13 + x) * 4]);
}

// ---- composition rules -----------------------------------------------------------------

// Four frames on an 8 x 4 screen of background index 2 (170 grey).
std::vector<TGifTestFrame> GifTestAnimation() {
  std::vector<TGifTestFrame> frames(4);
  TGifTestFrame& a = frames[0];
  // Frame a: a 2 x 2 black square at (1, 1), no control block.
  a.x = 1, a.y = 1, a.w = 2, a.h = 2, a.pixels = {0, 0, 0, 0};
  TGifTestFrame& b = frames[1];
  b.x = 4, b.y = 0, b.w = 2, b.h = 2, b.pixels = {1, 1, 1, 3};
  // Frame b restores its area to the background after display (disposal 2), and its index 3, the
  // bottom-right pixel, is transparent.
  b.control = true, b.disposal = 2, b.transparent = true, b.transparentIndex = 3;
  TGifTestFrame& c = frames[2];
  // Frame c has no control block, so its index 3 draws opaque white at (0, 3).
  c.x = 0, c.y = 3, c.w = 1, c.h = 1, c.pixels = {3};
  TGifTestFrame& d = frames[3];
  d.x = 6, d.y = 2, d.w = 2, d.h = 2, d.pixels = {1, 0, 0, 1};
  return frames;
}

// Each pixel as 'k' black (0), 'd' dark (85), 'w' white, '.' transparent.
std::string GifTestPicture(TVQBitmap* img) {
  // Any other colour, such as opaque 170 background, prints as '?', and each row ends with '|'.
  std::string s;
  for (int y = 0; y < img->GetHeight(); ++y) {
    for (int x = 0; x < img->GetWidth(); ++x) {
      const int a = img->HasAlphaChannel() ? img->GetAlpha(x, y) : 255;
      const int v = img->GetPixelRGB(x, y).r;
      s += a == 0 ? '.' : v == 0 ? 'k' : v == 85 ? 'd' : v == 255 ? 'w' : '?';
    }
    s += '|';
  }
  return s;
}

TEST_F(GifFilter, ComposesFramesWithPositionTransparencyAndDisposal) {
  const Bytes file = GifTestFile(8, 4, kGifGrey4, 2, GifTestAnimation());
  struct Case {
    int index;
    const char* picture;
  };
  // Uncovered screen pixels print as '.', since the composed canvas starts transparent.
  const Case cases[] = {
      {0, "........|.kk.....|.kk.....|........|"},
      {1, "....dd..|.kk.d...|.kk.....|........|"},
      // Frame 1 restores its place to the background, transparent.
      {2, "........|.kk.....|.kk.....|w.......|"},
      {3, "........|.kk.....|.kk...dk|w.....kd|"},
      {-1, "........|.kk.....|.kk...dk|w.....kd|"},
      {9, "........|.kk.....|.kk...dk|w.....kd|"},
  };
  // Index -1 and index 9, past the last frame, both give the last frame's picture, while
  // GifImageIndex keeps the value asked for.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    TPictoraIO io(nullptr);
    EXPECT_EQ(Compose(io, file, c.index), 4);
    EXPECT_FALSE(io.Aborting);
    EXPECT_EQ(GifTestPicture(io.Image()), c.picture);
    EXPECT_EQ(io.Parameters()->GifImageIndex, c.index);
    EXPECT_EQ(io.Parameters()->FileType, ioGIF);
  }
  // Under the transparent pixels lies the background colour.
  TPictoraIO io(nullptr);
  Compose(io, file, 0);
  // Transparent canvas pixels still carry the background colour, 170 grey.
  EXPECT_EQ(io.Image()->GetPixelRGB(0, 0), (TRGBPixel{170, 170, 170}));
}

TEST_F(GifFilter, AFrameLargerThanTheScreenEnlargesTheCanvas) {
  std::vector<TGifTestFrame> frames = GifTestAnimation();
  // Frame 2 becomes 10 x 5, all transparent, so only the canvas size changes.
  frames[2].w = 10, frames[2].h = 5, frames[2].y = 0, frames[2].pixels.assign(50, 3);
  frames[2].control = true, frames[2].transparent = true, frames[2].transparentIndex = 3;
  TPictoraIO io(nullptr);
  EXPECT_EQ(Compose(io, GifTestFile(8, 4, kGifGrey4, 2, frames), 2), 4);
  // The new area is opaque background.
  EXPECT_EQ(GifTestPicture(io.Image()),
            "........??|.kk.....??|.kk.....??|........??|??????????|");
}

TEST_F(GifFilter, AOneBitFrameAmidColourFramesDoesNotRestartTheCanvas) {
  std::vector<TGifTestFrame> frames = GifTestAnimation();
  // Frame 2 gets a black-then-white local table, which on its own reads as one-bit; index 1 is
  // white.
  frames[2].local = {{0, 0, 0}, {255, 255, 255}};
  frames[2].pixels = {1};
  TPictoraIO io(nullptr);
  Compose(io, GifTestFile(8, 4, kGifGrey4, 2, frames), 3);
  EXPECT_EQ(GifTestPicture(io.Image()), "........|.kk.....|.kk...dk|w.....kd|");
}

TEST_F(GifFilter, AFrameThatFailsLeavesThePictureOfTheFramesBefore) {
  std::vector<TGifTestFrame> frames = GifTestAnimation();
  // A zero-width frame fails to decode.
  frames[2].w = 0;
  frames[2].pixels.clear();
  TPictoraIO io(nullptr);
  // The count still reports 3 frames and Aborting is set; the picture is frame 1's, its disposal
  // not yet applied.
  EXPECT_EQ(Compose(io, GifTestFile(8, 4, kGifGrey4, 2, frames), 3), 3);
  EXPECT_TRUE(io.Aborting);
  EXPECT_EQ(GifTestPicture(io.Image()), "....dd..|.kk.d...|.kk.....|........|");
}

TEST_F(GifFilter, ASingleFrameFileGivesTheFrameWithItsTransparency) {
  TGifTestFrame f;
  f.x = 3, f.w = 2, f.h = 1, f.pixels = {3, 1};
  f.control = true, f.transparent = true, f.transparentIndex = 3;
  TPictoraIO io(nullptr);
  EXPECT_EQ(Compose(io, GifTestFile(8, 4, kGifGrey4, 2, {f}, {"one", "two"}), 0), 1);
  // A single frame gives just the 2 x 1 frame, not the 8 x 4 screen: index 3 clear, index 1 dark
  // grey.
  EXPECT_EQ(GifTestPicture(io.Image()), ".d|");
  EXPECT_EQ(io.Parameters()->GifComments->Count(), 2);
  EXPECT_EQ(io.Background(), TColor(0xFFFFFF));  // the transparent colour
}

TEST_F(GifFilter, CommentsOfAnAnimationAreListedOnce) {
  TPictoraIO io(nullptr);
  // Index -1 composes all four frames, yet the one comment must appear only once.
  Compose(io, GifTestFile(8, 4, kGifGrey4, 2, GifTestAnimation(), {"made here"}), -1);
  EXPECT_EQ(io.Parameters()->GifComments->Count(), 1);
}

// Every frame's block gets the file's comments, so only the first are
// kept: at most 64, and at most 4 KB of text together.
TEST_F(GifFilter, OnlyTheFirstCommentsAreKept) {
  struct Case {
    std::size_t count, length;
    int kept;
  } cases[] = {{100, 1, 64}, {20, 255, 16}, {3, 200, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    std::vector<std::string> comments;
    // Each comment has its own letter, so the order check below catches a reordering.
    for (std::size_t i = 0; i < c.count; ++i) comments.push_back(std::string(c.length, char('a' + i % 26)));
    TGifTestFrame f;
    f.pixels = {1};
    TRead r;
    Read(r, GifTestFile(1, 1, kGifGrey4, 0, {f, f}, comments), 1);
    EXPECT_FALSE(r.aborted);
    EXPECT_EQ(r.count, 2);
    ASSERT_EQ(r.params.GifComments->Count(), c.kept);
    for (int i = 0; i < c.kept; ++i) EXPECT_EQ(r.params.GifComments->Strings(i), comments[std::size_t(i)]);
  }
}

// GIF87a and GIF89a are the versions there are; anything else after "GIF"
// is not walked at all, by the reader or the frame counter.
TEST_F(GifFilter, OnlyTheTwoVersionsAreRead) {
  // Each signature is copied as 6 bytes, so the embedded zeros of the third one reach the file.
  const std::pair<const char*, bool> cases[] = {{"GIF87a", true},  {"GIF89a", true},  {"GIF\0\0\0", false},
                                                {"GIF88a", false}, {"GIF89b", false}, {"GIF8 a", false}};
  // GifFrameCount takes a path, so the file is also written to a private temporary directory.
  char pattern[] = "/tmp/lumiqa_gifsig_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string path = std::string(pattern) + "/a.gif";
  for (auto [signature, read] : cases) {
    SCOPED_TRACE(signature);
    Bytes file = GifTestFile(8, 4, kGifGrey4, 2, GifTestAnimation());
    std::memcpy(file.data(), signature, 6);
    TRead r;
    Read(r, file, 1);
    EXPECT_EQ(r.aborted, !read);
    EXPECT_EQ(r.count, read ? 4 : 0);
    // A refused file leaves the bitmap empty.
    EXPECT_EQ(r.image.IsEmpty(), !read);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    EXPECT_EQ(GifFrameCount(path), read ? 4 : 0);
    TPictoraIO io(nullptr);
    // The component's buffer load must refuse the same signatures as the reader.
    io.LoadFromBuffer(file.data(), std::int64_t(file.size()), ioGIF);
    EXPECT_EQ(io.Aborting, !read);
  }
  unlink(path.c_str());
  rmdir(pattern);
}

// A block naming another version is written as GIF89a: the file must be
// one a reader takes.
TEST_F(GifFilter, TheWriterWritesOneOfTheTwoVersions) {
  const std::pair<const char*, const char*> cases[] = {
      {"GIF87a", "GIF87a"}, {"GIF89a", "GIF89a"}, {"GIF88x", "GIF89a"}, {"", "GIF89a"}, {"PNG", "GIF89a"}};
  TVQBitmap image;
  image.Allocate(3, 2, vqRGB24);
  image.Fill(0x336699);
  for (auto [version, written] : cases) {
    SCOPED_TRACE(version);
    TIOParamsVals params(nullptr);
    params.GifVersion = version;
    bool aborted = false;
    TVQProgressRec progress;
    progress.Aborting = &aborted;
    TMemoryStream out;
    SaveGifImage(out, &image, params, progress);
    ASSERT_FALSE(aborted);
    const auto* p = static_cast<const char*>(out.Memory());
    // The first six bytes of the output are the signature.
    EXPECT_EQ(std::string(p, 6), written);
    TRead r;
    Read(r, Bytes(p, p + out.Size()));
    EXPECT_FALSE(r.aborted);
    EXPECT_EQ(r.image.GetWidth(), 3);
  }
}

// ---- long animations ---------------------------------------------------------------------

// A budget a test sets, put back after it.
class GifFilterBudget : public GifFilter {
 protected:
  void SetUp() override {
    GifFilter::SetUp();
    // The global budget is saved here and restored in TearDown, so a budget set by a test does not
    // carry into later tests.
    saved_ = VQResourceBudget();
  }
  void TearDown() override {
    SetVQResourceBudget(saved_);
    GifFilter::TearDown();
  }

 private:
  TVQResourceBudget saved_;
};

// Every frame of the long animation covers this whole screen.
constexpr int kGifTestAnimW = 64, kGifTestAnimH = 48;

// Colour k of the long animation's 32-colour table.
TGifRgb GifTestAnimColour(int k) { return {std::uint8_t(k * 8), std::uint8_t(255 - k * 8), std::uint8_t(k * 5)}; }

// Frame i of the long animation: every pixel coded, (x, y) of colour
// (x + 2y + i) mod 32.
int GifTestAnimIndex(int x, int y, int i) { return (x + 2 * y + i) % 32; }

// No frame has a control block, and each codes every pixel, so the composed picture at frame i
// equals frame i alone.
Bytes GifTestLongAnimation(int count) {
  std::vector<TGifRgb> table;
  for (int k = 0; k < 32; ++k) table.push_back(GifTestAnimColour(k));
  std::vector<TGifTestFrame> frames(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    TGifTestFrame& f = frames[std::size_t(i)];
    f.w = kGifTestAnimW, f.h = kGifTestAnimH;
    for (int y = 0; y < f.h; ++y)
      for (int x = 0; x < f.w; ++x) f.pixels.push_back(std::uint8_t(GifTestAnimIndex(x, y, i)));
  }
  return GifTestFile(kGifTestAnimW, kGifTestAnimH, table, 0, frames);
}


// Pixels of the picture that are not frame i's.
int GifTestAnimWrong(TVQBitmap* img, int i) {
  int wrong = 0;
  for (int y = 0; y < kGifTestAnimH; ++y)
    for (int x = 0; x < kGifTestAnimW; ++x) {
      const TGifRgb c = GifTestAnimColour(GifTestAnimIndex(x, y, i));
      const TRGBPixel p = img->GetPixelRGB(x, y);
      // A pixel also counts as wrong if it is not fully opaque.
      wrong += p.r != c[0] || p.g != c[1] || p.b != c[2] || img->GetAlpha(x, y) != 255;
    }
  return wrong;
}

// A load that shows one frame keeps one picture, however many frames it
// composes on the way: an animation many times the pixels a load may keep
// loads at every frame. Its frames' codes cover them, so their work is
// only the fixed amount each, and a budget of work one unit short of the
// animation's stops the load before its last frame.
TEST_F(GifFilterBudget, AnAnimationLongerThanTheKeptPixelsLoadsAtEveryFrame) {
  constexpr int kFrames = 24;
  const Bytes file = GifTestLongAnimation(kFrames);
  // The index lists each frame's blocks, and GifFrameWork gives the work figure the budget counts
  // for a frame.
  const TGifStreamIndex index = GifStreamIndexOf(file.data(), file.size());
  ASSERT_EQ(index.Frames.size(), std::size_t(kFrames));
  std::uint64_t work = 0;
  for (const TGifStreamIndex::TFrame& f : index.Frames) {
    // Same size and same coverage give every frame the same work figure.
    EXPECT_EQ(GifFrameWork(f), GifFrameWork(index.Frames[0]));
    work += GifFrameWork(f);
  }
  // By default the most frames a load walks fit its work.
  const TVQResourceBudget defaults;
  // The default budget allows at least MaxFrames frames of this work.
  EXPECT_GE(defaults.MaxGifWork, std::uint64_t(defaults.MaxFrames) * GifFrameWork(index.Frames[0]));
  TVQResourceBudget budget = VQResourceBudget();
  // Only three frames' pixels may be kept, far below 24 frames, yet every frame must load.
  budget.MaxLoadPixels = 3 * VQLoadFramePixels(kGifTestAnimW, kGifTestAnimH);
  // Exactly the work of all 24 frames, so the whole animation fits.
  budget.MaxGifWork = work;
  SetVQResourceBudget(budget);
  for (int i : {0, 1, 2, 3, 4, 12, kFrames - 1, -1}) {
    SCOPED_TRACE(i);
    TPictoraIO io(nullptr);
    EXPECT_EQ(Compose(io, file, i), kFrames);
    EXPECT_FALSE(io.Aborting);
    ASSERT_EQ(io.Image()->GetWidth(), kGifTestAnimW);
    // -1 is the last frame, index 23.
    EXPECT_EQ(GifTestAnimWrong(io.Image(), i < 0 ? kFrames - 1 : i), 0);
  }
  // One unit short: the load stops before the last frame, sets Aborting, and leaves frame 22's
  // picture.
  budget.MaxGifWork = work - 1;
  SetVQResourceBudget(budget);
  TPictoraIO io(nullptr);
  Compose(io, file, -1);
  EXPECT_TRUE(io.Aborting);
  ASSERT_EQ(io.Image()->GetWidth(), kGifTestAnimW);
  EXPECT_EQ(GifTestAnimWrong(io.Image(), kFrames - 2), 0);
}

// Calls are counted in a global because the hook is a plain function with no context argument; the
// test resets it before loading.
int gGifDecodes = 0;
void GifCountingDecoder(TStream* s, int h, int w, void* d, bool i) {
  ++gGifDecodes;
  GifLzwDecode(s, h, w, d, i);
}

// Counts the bytes read through it.
struct TGifCountingStream : TMemoryStream {
  // Counts only the bytes actually returned, not the bytes asked for.
  std::int64_t Read(void* b, std::int64_t n) override {
    const std::int64_t got = TMemoryStream::Read(b, n);
    BytesRead += got;
    return got;
  }
  std::int64_t BytesRead = 0;
};

TEST_F(GifFilter, TheLastFrameOfALongAnimationDecodesEachFrameOnceAndReadsTheFileOnce) {
  // Noisy frames, so that the file is several times the decoder's read-ahead
  // and walking it once per frame would show.
  std::vector<TGifTestFrame> frames(60);
  std::uint32_t noise = 1;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    // Frames 256 x 64 at y offsets 0 to 3, on a 68-row screen.
    frames[i].w = 256, frames[i].h = 64, frames[i].y = int(i % 4);
    frames[i].pixels.resize(256 * 64);
    // The top two bits of each step of the generator give an index from 0 to 3, inside the 4-entry
    // table.
    for (auto& v : frames[i].pixels) v = std::uint8_t((noise = noise * 1103515245u + 12345u) >> 30);
    // Pixel (0, 3) of frame i is set to i % 3, so the last frame's value there is known.
    frames[i].pixels[3 * 256] = std::uint8_t(i % 3);
  }
  const Bytes file = GifTestFile(256, 68, kGifGrey4, 0, frames);
  // More than four times the 64 KB read-ahead, so reading the file once per frame would exceed the
  // bound below.
  ASSERT_GT(file.size(), 4u * 65536);
  TPictoraIO io(nullptr);
  // The counting decoder replaces the default, so each frame's decode is counted.
  io.Parameters()->GifLzwDecompress = GifCountingDecoder;
  io.Parameters()->GifImageIndex = -1;
  TGifCountingStream s;
  GifTestFill(s, file);
  gGifDecodes = 0;
  EXPECT_EQ(io.LoadGifFromStream(&s), 60);
  EXPECT_EQ(gGifDecodes, 60);
  // One walk of the blocks and one read of each frame's data, with the
  // read-ahead of the buffers.
  EXPECT_LT(s.BytesRead, 2 * std::int64_t(file.size()) + 60 * 65536 + 65536);
  // Frame 59 sits at y = 59 % 4 = 3, so its row 3 is screen row 6, with index 59 % 3 = 2, grey
  // 170.
  EXPECT_EQ(io.Image()->GetPixelRGB(0, 3 + 3).r, kGifGrey4[59 % 3][0]);  // row 3 of the last frame
}

// ---- writing ----------------------------------------------------------------------------

struct TGifWritten {
  Bytes file;
  bool aborted = false;
};

// Returns the written bytes together with the abort flag, since the save reports failure only
// through that flag.
TGifWritten GifTestSave(TVQBitmap& image, TIOParamsVals& params) {
  TMemoryStream s;
  bool aborted = false;
  TVQProgressRec progress;
  progress.Aborting = &aborted;
  SaveGifImage(s, &image, params, progress);
  const auto* p = static_cast<const std::uint8_t*>(s.Memory());
  return {Bytes(p, p + s.Size()), aborted};
}

void GifTestPaint(TVQBitmap& image, int w, int h, int colours) {
  image.Allocate(w, h, vqRGB24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Pixel colour k = (7x + 3y) mod colours, so every colour up to the count appears over the
      // image.
      const int k = (x * 7 + y * 3) % colours;
      Byte* p = image.GetScanline(y) + 3 * x;
      p[0] = Byte(k * 40), p[1] = Byte(255 - k * 20), p[2] = Byte(k * 13);
    }
}

// Pixels read back unlike the picture written: the mask wrong (clear where
// clear(x, y) says, opaque elsewhere), or another colour where opaque.
struct TGifTestDiff {
  int mask = 0, colour = 0;
};
template <class Clear>
TGifTestDiff GifTestCompare(TVQBitmap& read, const TVQMask& mask, TVQBitmap& written, Clear clear) {
  TGifTestDiff d;
  for (int y = 0; y < written.GetHeight(); ++y)
    for (int x = 0; x < written.GetWidth(); ++x) {
      const bool c = clear(x, y);
      d.mask += mask.GetPixel(x, y) != (c ? 0 : 255) ? 1 : 0;
      d.colour += !c && !(read.GetPixelRGB(x, y) == written.GetPixelRGB(x, y)) ? 1 : 0;
    }
  return d;
}

// Colours that bands of rows meet in orders of their own: every 64 rows
// bring `own` colours of their own, every other column takes one of 16
// shared ones, first met in other orders lower down.
void GifTestBandedColours(TVQBitmap& image, int w, int h, int own) {
  image.Allocate(w, h, vqRGB24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Even columns take one of 16 shared colours; odd columns take one of the band's own
      // colours, starting at 16 + band * own: 8 bands of 30 give 16 + 240 = 256.
      const int k = x % 2 == 0 ? (x * 7 + y * 13) % 16 : 16 + (y / 64) * own + (x * 5 + y * 3) % own;
      Byte* p = image.GetScanline(y) + 3 * x;
      // The green byte 255 - k differs for each k up to 255, so every k has its own colour.
      p[0] = Byte(k * 37 + 1), p[1] = Byte(255 - k), p[2] = Byte(k);
    }
}

TEST_F(GifFilter, WrittenBytesAreTheSameForAnyThreadCountAndStorage) {
  struct Case {
    const char* name;
    int bits;
    bool transparent;
  } cases[] = {
      // Many colours, so the network quantiser chooses and maps them.
      {"quantised", 6, false},
      // The exact table and its indices found in bands, 16 + 8 x 30 colours.
      {"exact", 8, false},
      // 16 + 8 x 29 colours and a spare entry.
      {"exact with transparent pixels", 8, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TVQBitmap image;
    if (c.bits == 6) {
      // A gradient with far more colours than 6 bits hold, so the quantiser must choose and map
      // them.
      image.Allocate(301, 77, vqRGB24);
      for (int y = 0; y < 77; ++y) {
        Byte* p = image.GetScanline(y);
        for (int x = 0; x < 301; ++x, p += 3) {
          p[0] = Byte(x * 255 / 300), p[1] = Byte(y * 3 + (x % 7) * 5), p[2] = Byte((x * y) % 251);
        }
      }
    } else {
      GifTestBandedColours(image, 64, 512, c.transparent ? 29 : 30);
      if (c.transparent)
        for (int y = 0; y < 512; y += 3) image.SetAlpha(y % 64, y, 0);
    }
    std::vector<Bytes> files;
    for (int threads : {1, 2, 3, 8}) {
      // Each thread count must give byte-identical output.
      SetParallelThreadCount(threads);
      TIOParamsVals params(nullptr);
      params.BitsPerSample = c.bits;
      const TGifWritten out = GifTestSave(image, params);
      ASSERT_FALSE(out.aborted);
      files.push_back(out.file);
    }
    SetParallelThreadCount(0);
    // A file-backed copy is mapped a row at a time.
    TVQBitmap onDisk;
    onDisk.Assign(&image);
    // A zero threshold and the temp-file location put the copy's pixels in a file; the assertion
    // confirms it was moved there.
    onDisk.MemoryThreshold = 0;
    onDisk.SetLocation(vqTempFile);
    ASSERT_EQ(onDisk.Location(), vqTempFile);
    TIOParamsVals params(nullptr);
    params.BitsPerSample = c.bits;
    files.push_back(GifTestSave(onDisk, params).file);
    for (const Bytes& f : files) EXPECT_EQ(f, files[0]);
    // Only the 8-bit cases fit the picture's colours exactly, so only they are compared with the
    // source.
    if (c.bits == 8) {
      // Written with the picture's own colours.
      TRead r;
      Read(r, files[0]);
      ASSERT_FALSE(r.aborted);
      const TGifTestDiff d = GifTestCompare(r.image, *r.mask, image, [&](int x, int y) {
        return image.HasAlphaChannel() && image.GetAlpha(x, y) == 0;
      });
      EXPECT_EQ(d.mask, 0);
      EXPECT_EQ(d.colour, 0);
    }
  }
}

// The writer reads a grey, one-bit or palette picture's colours from its
// own rows; the file must be the one its 24-bit copy gives, exact table
// (colours in order of first appearance) or not (a palette picture past its
// table keeps its own palette's entries instead).
TEST_F(GifFilter, APictureOfAnyFormatIsWrittenAsItsTwentyFourBitCopy) {
  struct Case {
    const char* name;
    TVQPixelFormat format;
    int bits;
    bool transparent, exact;
  } cases[] = {
      {"24 bits", vqRGB24, 8, false, true},
      {"24 bits with transparent pixels", vqRGB24, 8, true, true},
      {"256 greys", vqGray8, 8, false, true},
      {"256 greys and transparent pixels: a level too many", vqGray8, 8, true, false},
      {"16 greys at 4 bits", vqGray8, 4, false, true},
      {"black and white at 8 bits with transparent pixels", vqBits1, 8, true, true},
      {"a palette of 256 with 16 entries in use at 4 bits", vqPalette8, 4, false, true},
      {"a palette of 256, two alike, with transparent pixels", vqPalette8, 8, true, true},
      {"CMYK", vqCMYK, 8, false, true},
      // Black and white, as the 24-bit copy gives them.
      {"CMYK at one bit", vqCMYK, 1, false, false},
  };
  constexpr int kW = 64, kH = 256;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TVQBitmap image;
    if (c.format == vqRGB24 || c.format == vqCMYK) {
      GifTestBandedColours(image, kW, kH, 29);
      if (c.format == vqCMYK) image.SetPixelFormat(vqCMYK);
    } else {
      image.Allocate(kW, kH, c.format);
      // Exact 4-bit cases use 16 levels so the values fit; the others use all 256.
      const int levels = c.bits == 4 && c.exact ? 16 : 256;
      if (c.format == vqPalette8) {
        image.SetPaletteCount(256);
        // Entries 0 and 1 share a colour.
        for (int i = 0; i < 256; ++i)
          image.SetPaletteColor(i, TRGBPixel{Byte(std::max(i, 1) * 3), Byte(std::max(i, 1) * 7), Byte(255 - std::max(i, 1))});
      }
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          const int v = (x * 5 + y * 11 + (y / 32) * 17) % levels;
          if (c.format == vqBits1) {
            Byte& b = image.GetScanline(y)[x / 8];
            // Sets or clears the pixel's bit, most significant bit first: x = 10 is byte 1, mask
            // 0x20.
            b = Byte((b & ~(0x80 >> (x % 8))) | (v % 3 == 0 ? 0x80 >> (x % 8) : 0));
          } else {
            // With 16 levels a palette picture uses indices v * 13, 0 to 195: 16 entries in use
            // out of 256.
            image.GetScanline(y)[x] = Byte(c.format == vqPalette8 && levels == 16 ? v * 13 : v);
          }
        }
    }
    if (c.transparent)
      for (int y = 0; y < kH; ++y) image.SetAlpha((y * 7) % kW, y, Byte(y % 2 ? 0 : 100));
    TVQBitmap copy;
    copy.Assign(&image);
    // The conversion keeps the alpha channel, which the next assertion checks.
    copy.SetPixelFormat(vqRGB24);
    ASSERT_EQ(copy.HasAlphaChannel(), c.transparent);
    TIOParamsVals params(nullptr), copyParams(nullptr);
    params.BitsPerSample = copyParams.BitsPerSample = c.bits;
    const TGifWritten out = GifTestSave(image, params), want = GifTestSave(copy, copyParams);
    ASSERT_FALSE(out.aborted);
    ASSERT_FALSE(want.aborted);
    // The files must match byte for byte, not only in pixels.
    EXPECT_EQ(out.file, want.file);
    TRead r;
    Read(r, out.file);
    ASSERT_FALSE(r.aborted);
    const TGifTestDiff d = GifTestCompare(r.image, *r.mask, copy,
                                          [&](int x, int y) { return c.transparent && copy.GetAlpha(x, y) < 255; });
    EXPECT_EQ(d.mask, 0);
    // Inexact cases must show colour differences, not merely allow them.
    if (c.exact)
      EXPECT_EQ(d.colour, 0);
    else
      EXPECT_GT(d.colour, 0);
  }
}

// The blocks of a GIF after its screen and global table: for each comment
// extension, the number of its sub-blocks.
std::vector<int> GifTestCommentBlocks(const Bytes& f) {
  std::vector<int> out;
  // Skips the 13-byte header and, if flagged, the global table of 3 * 2^(n+1) bytes.
  std::size_t at = 13 + ((f[10] & 0x80) ? 3u * (2u << (f[10] & 7)) : 0u);
  // Walks sub-blocks by their length bytes up to the zero terminator, counting them, and steps
  // past the terminator.
  auto skipSubBlocks = [&](int& n) {
    n = 0;
    while (at < f.size() && f[at] != 0) {
      at += 1u + f[at];
      ++n;
    }
    ++at;
  };
  int n = 0;
  while (at < f.size() && f[at] != 0x3B) {
    if (f[at] == 0x21) {
      const bool comment = f[at + 1] == 0xFE;
      at += 2;
      skipSubBlocks(n);
      if (comment) out.push_back(n);
    } else if (f[at] == 0x2C) {
      const std::uint8_t packed = f[at + 9];
      // The 10-byte descriptor, its local table if any, and the code size byte come before the
      // data sub-blocks.
      at += 10 + ((packed & 0x80) ? 3u * (2u << (packed & 7)) : 0u) + 1u;  // descriptor, table, code size
      skipSubBlocks(n);
    } else {
      // A byte that starts no known block ends the walk, so a malformed file cannot loop.
      ADD_FAILURE() << "unknown block " << int(f[at]) << " at " << at;
      break;
    }
  }
  // The loop must have stopped on the trailer, not at the end of the data.
  EXPECT_LT(at, f.size()) << "no trailer";
  return out;
}

// A comment extension is written only when there is a comment to hold,
// and never without a sub-block (on which giftext stops).
TEST_F(GifFilter, TheCommentExtensionIsWrittenOnlyForAComment) {
  struct TCommentCase {
    std::vector<std::string> comments;
    std::vector<int> extensions;  // sub-blocks of each comment extension
    std::vector<std::string> readBack;
  } cases[] = {
      {{}, {}, {}},
      {{""}, {}, {}},
      {{"", ""}, {}, {}},
      {{"hello"}, {1}, {"hello"}},
      {{"a", "", "b"}, {2}, {"a", "b"}},
  };
  for (const TCommentCase& c : cases) {
    SCOPED_TRACE(c.comments.size());
    TVQBitmap image;
    GifTestPaint(image, 9, 4, 5);
    TIOParamsVals params(nullptr);
    for (const std::string& t : c.comments) params.GifComments->Add(t);
    const TGifWritten out = GifTestSave(image, params);
    ASSERT_FALSE(out.aborted);
    EXPECT_EQ(GifTestCommentBlocks(out.file), c.extensions);
    TRead r;
    Read(r, out.file);
    ASSERT_FALSE(r.aborted);
    std::vector<std::string> back;
    for (int i = 0; i < r.params.GifComments->Count(); ++i) back.push_back(r.params.GifComments->Strings(i));
    EXPECT_EQ(back, c.readBack);
  }
}

TEST_F(GifFilter, WrittenFilesReadBackWithTheSamePixels) {
  struct Case {
    const char* name;
    int bits, colours;
    bool interlaced, alpha;
  };
  const Case cases[] = {{"8 bits", 8, 50, false, false}, {"4 bits", 4, 16, true, false},
                        {"2 bits", 2, 4, false, false},  {"8 bits with alpha", 8, 200, false, true},
                        {"depth of another format's 16 bits", 16, 30, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TVQBitmap image;
    GifTestPaint(image, 37, 23, c.colours);
    if (c.alpha)
      for (int x = 0; x < 37; ++x) image.SetAlpha(x, 5, 0);
    TIOParamsVals params(nullptr);
    params.BitsPerSample = c.bits;
    params.GifInterlaced = c.interlaced;
    // 300 characters need two sub-blocks, 255 and 45, which read back as two comments.
    params.GifComments->Add(std::string(300, 'c'));
    const TGifWritten out = GifTestSave(image, params);
    ASSERT_FALSE(out.aborted);
    // The header's low three bits hold the depth minus one.
    EXPECT_EQ(out.file[10] & 7, std::min(c.bits, 8) - 1);
    TRead r;
    Read(r, out.file);
    ASSERT_FALSE(r.aborted);
    EXPECT_EQ(r.params.GifInterlaced, c.interlaced);
    EXPECT_EQ(r.params.GifComments->Count(), 2);  // one text in two sub-blocks
    EXPECT_EQ(r.params.GifHasTransparency, c.alpha);
    const TGifTestDiff d = GifTestCompare(r.image, *r.mask, image, [&](int, int y) { return c.alpha && y == 5; });
    EXPECT_EQ(d.mask, 0);
    EXPECT_EQ(d.colour, 0);
  }
}

// A GIF loaded and saved again keeps its pixels: its table's colours, all
// of them used, and its transparent pixels, whatever the table's size and
// the bitmap the load gives (24-bit with an alpha channel, or the file's
// own indices). Pixel (x, y) of the 64 x 48 picture is entry (x + 64y) mod
// the table's size; the transparent index is 7 where there is one.
TEST_F(GifFilter, AGifSavedAgainKeepsItsPixels) {
  struct Case {
    const char* name;
    int entries;
    bool grey, transparent, native;
  } cases[] = {{"16 colours", 16, false, false, false},
               {"256 colours", 256, false, false, false},
               {"16 greys off the ramp", 16, true, false, false},
               {"255 colours and a transparent entry", 256, false, true, false},
               {"the same as the file's indices", 256, false, true, true},
               {"16 colours as the file's indices", 16, false, false, true}};
  constexpr int kW = 64, kH = 48, kTransparent = 7;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TGifRgb> table;
    for (int k = 0; k < c.entries; ++k)
      table.push_back(c.grey ? TGifRgb{std::uint8_t(k * 17), std::uint8_t(k * 17), std::uint8_t(k * 17)}
                             : TGifRgb{std::uint8_t(k), std::uint8_t(255 - k * 3 % 256), std::uint8_t(k * 37 % 256)});
    TGifTestFrame f;
    f.w = kW, f.h = kH;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) f.pixels.push_back(std::uint8_t((x + kW * y) % c.entries));
    f.control = c.transparent, f.transparent = c.transparent, f.transparentIndex = kTransparent;
    const Bytes file = GifTestFile(kW, kH, table, 0, {f});
    TPictoraIO io(nullptr);
    // Native format gives the file's own indices instead of 24-bit RGB with alpha.
    io.Parameters()->NativePixelFormat = c.native;
    ASSERT_EQ(Compose(io, file, 0), 1);
    ASSERT_FALSE(io.Aborting);
    TMemoryStream saved;
    io.SaveGifToStream(&saved);
    ASSERT_FALSE(io.Aborting);
    TPictoraIO back(nullptr);
    saved.SetPosition(0);
    ASSERT_EQ(back.LoadGifFromStream(&saved), 1);
    ASSERT_FALSE(back.Aborting);
    TVQBitmap* img = back.Image();
    ASSERT_EQ(img->GetWidth(), kW);
    ASSERT_EQ(img->GetHeight(), kH);
    int wrong = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const int k = f.pixels[std::size_t(y * kW + x)];
        const bool clear = c.transparent && k == kTransparent;
        const int a = img->HasAlphaChannel() ? img->GetAlpha(x, y) : 255;
        if (a != (clear ? 0 : 255)) ++wrong;
        const TRGBPixel p = img->GetPixelRGB(x, y);
        if (!clear && (p.r != table[std::size_t(k)][0] || p.g != table[std::size_t(k)][1] ||
                       p.b != table[std::size_t(k)][2]))
          ++wrong;
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(back.Parameters()->GifHasTransparency, c.transparent);
  }
}

TEST_F(GifFilter, AlphaHoldsBackTheLastIndexOfAFullTable) {
  TVQBitmap image;
  GifTestPaint(image, 8, 8, 64);
  // Any alpha below 255 makes the pixel transparent, here 10.
  image.SetAlpha(2, 2, 10);
  TIOParamsVals params(nullptr);
  params.BitsPerSample = 8;
  const TGifWritten out = GifTestSave(image, params);
  ASSERT_FALSE(out.aborted);
  // Global table flag, colour resolution 7 and size field 7: a 256-entry table.
  EXPECT_EQ(out.file[10], 0xF7);  // a 256-entry table
  // The control extension follows the 13-byte header and the 768-byte table; byte 3 holds the
  // transparency flag and byte 6 the transparent index, here 255, the last entry.
  const std::size_t control = 13 + 768;
  EXPECT_EQ(out.file[control], 0x21);
  EXPECT_EQ(out.file[control + 3] & 1, 1);
  EXPECT_EQ(out.file[control + 6], 255);
}

// An exact table holds only the entries the depth has, less the
// transparent one: one colour more is quantised rather than taking the
// transparent index or an entry past the 256.
TEST_F(GifFilter, ExactTableStopsAtTheEntriesItHas) {
  const struct {
    const char* name;
    int colours;
    bool transparent;
  } cases[] = {
      {"255 colours and a transparent pixel", 255, true},
      {"256 colours and a transparent pixel", 256, true},
      {"256 colours", 256, false},
      {"257 colours", 257, false},
  };
  // 61 * 9 = 549 pixels, so all 257 colours appear.
  const int w = 61, h = 9;
  // The 257th colour lies next to the first, so a quantiser keeps it close.
  auto colour = [](int k) { return TRGBPixel{Byte(k), Byte(k < 256 ? 0 : 8), Byte(k * 37 + 9)}; };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TVQBitmap image;
    image.Allocate(w, h, vqRGB24);
    for (int i = 0; i < w * h; ++i) {
      const TRGBPixel p = colour(i % c.colours);
      std::memcpy(image.GetScanline(i / w) + 3 * (i % w), &p, 3);
    }
    // The last pixel, whose colour others have too.
    if (c.transparent) image.SetAlpha(w - 1, h - 1, 0);
    TIOParamsVals params(nullptr);
    params.BitsPerSample = 8;
    const TGifWritten out = GifTestSave(image, params);
    ASSERT_FALSE(out.aborted);
    EXPECT_EQ(out.file[10] & 7, 7);
    TRead r;
    Read(r, out.file);
    ASSERT_FALSE(r.aborted);
    ASSERT_NE(r.mask, nullptr);
    // Exact when the colours fit 256 entries, or 255 when one is held for transparency.
    const bool exact = c.colours <= (c.transparent ? 255 : 256);
    int changed = 0, far = 0, masked = 0;
    for (int i = 0; i < w * h; ++i) {
      const int x = i % w, y = i / w;
      const bool drawn = !(c.transparent && i == w * h - 1);
      masked += (r.mask->GetPixel(x, y) != 0) != drawn ? 1 : 0;
      if (!drawn) continue;
      const TRGBPixel want = colour(i % c.colours), got = r.image.GetPixelRGB(x, y);
      changed += want == got ? 0 : 1;
      // A pixel is far if its three channel differences sum to more than 96.
      far += std::abs(want.r - got.r) + std::abs(want.g - got.g) + std::abs(want.b - got.b) > 96 ? 1 : 0;
    }
    // Transparent where it was and nowhere else.
    EXPECT_EQ(masked, 0);
    if (exact) EXPECT_EQ(changed, 0);
    // Quantised, the colours stay near.
    EXPECT_EQ(far, 0);
  }
}

TEST_F(GifFilter, OneBitImagesAndTwoColourPictures) {
  TVQBitmap image;
  image.Allocate(10, 3, vqRGB24);
  image.Fill(0xFF0000);  // blue
  for (int x = 0; x < 10; x += 3) image.SetPixelByte(x * 3 + 2, 1, 255);
  TIOParamsVals params(nullptr);
  params.BitsPerSample = 1;
  const TGifWritten out = GifTestSave(image, params);
  ASSERT_FALSE(out.aborted);
  // Depth field 0: a 2-entry table.
  EXPECT_EQ(out.file[10] & 7, 0);
  TRead r;
  Read(r, out.file);
  // The two colours are the table (red, green, blue), the darker first.
  EXPECT_EQ(Bytes(out.file.begin() + 13, out.file.begin() + 19), (Bytes{0, 0, 255, 255, 0, 255}));
  const TRGBPixel blue{255, 0, 0}, magenta{255, 0, 255};
  for (int x = 0; x < 10; ++x) EXPECT_EQ(r.image.GetPixelRGB(x, 1), x % 3 == 0 ? magenta : blue) << x;
}

// A one-bit request of a picture with transparent pixels is written at two
// bits, its transparent entry apart from both colours: on white's index it
// would turn every white pixel clear, on black's every black one.
TEST_F(GifFilter, AOneBitPictureWithTransparentPixelsKeepsBothColours) {
  const struct {
    const char* name;
    TVQPixelFormat format;
    TRGBPixel set, clear;  // the colours of the pattern's set and clear pixels
  } cases[] = {
      {"1-bit", vqBits1, TRGBPixel{255, 255, 255}, TRGBPixel{0, 0, 0}},
      {"black and white at 24 bits", vqRGB24, TRGBPixel{255, 255, 255}, TRGBPixel{0, 0, 0}},
      {"two colours", vqRGB24, TRGBPixel{200, 10, 0}, TRGBPixel{0, 90, 250}},
  };
  constexpr int kW = 21, kH = 6;
  // set picks the pattern's colour and transparent the clear pixels, independently of each other.
  auto set = [](int x, int y) { return (x + y) % 3 != 0; };
  auto transparent = [](int x, int y) { return (x * 5 + y) % 7 == 0; };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TVQBitmap image;
    image.Allocate(kW, kH, c.format);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        if (c.format == vqBits1) {
          Byte& b = image.GetScanline(y)[x / 8];
          b = Byte((b & ~(0x80 >> (x % 8))) | (set(x, y) ? 0x80 >> (x % 8) : 0));
        } else {
          std::memcpy(image.GetScanline(y) + 3 * x, set(x, y) ? &c.set : &c.clear, 3);
        }
        image.SetAlpha(x, y, transparent(x, y) ? 0 : 255);
      }
    TIOParamsVals params(nullptr);
    params.BitsPerSample = 1;
    const TGifWritten out = GifTestSave(image, params);
    ASSERT_FALSE(out.aborted);
    // A one-bit request with transparency is written at two bits, leaving an entry for
    // transparency.
    EXPECT_EQ(out.file[10] & 7, 1);  // two bits
    TRead r;
    Read(r, out.file);
    ASSERT_FALSE(r.aborted);
    EXPECT_TRUE(r.params.GifHasTransparency);
    const TGifTestDiff d = GifTestCompare(r.image, *r.mask, image, transparent);
    EXPECT_EQ(d.mask, 0);
    EXPECT_EQ(d.colour, 0);
  }
}

TEST_F(GifFilter, WritingWithoutAnEncoderAbortsAfterTheDescriptors) {
  TVQBitmap image;
  GifTestPaint(image, 4, 4, 3);
  TIOParamsVals params(nullptr);
  params.GifLzwCompress = nullptr;
  // Both the parameter's encoder and the default are removed; the default is put back right after
  // the save so later tests still have one.
  DefGifLzwCompress = nullptr;
  const TGifWritten out = GifTestSave(image, params);
  DefGifLzwCompress = GifLzwEncode;
  EXPECT_TRUE(out.aborted);
  // Output stops after the header (13), table (768), control extension (8) and descriptor (10).
  EXPECT_EQ(out.file.size(), 13u + 768 + 8 + 10);
}

TEST_F(GifFilter, AShortWriteInsideTheEncoderIsReported) {
  TVQBitmap image;
  GifTestPaint(image, 64, 64, 200);
  TIOParamsVals params(nullptr);
  // A stream that takes only the header and descriptors.
  struct TShort : TMemoryStream {
    std::int64_t Write(const void* b, std::int64_t n) override {
      // Refuses, returning 0, any write that would pass the header, table and 18 bytes of
      // extension and descriptor, so the failure happens inside the encoder.
      return Size() + n > 13 + 768 + 18 ? 0 : TMemoryStream::Write(b, n);
    }
  } s;
  bool aborted = false;
  TVQProgressRec progress;
  progress.Aborting = &aborted;
  SaveGifImage(s, &image, params, progress);
  EXPECT_TRUE(aborted);
}

// ---- frame copy -----------------------------------------------------------------------------

TEST_F(GifFilter, DeleteGifFrameCountsAndRemovesFrames) {
  char pattern[] = "/tmp/lumiqa_giftest_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string path = std::string(pattern) + "/a.gif";
  Bytes file = GifTestFile(8, 4, kGifGrey4, 2, GifTestAnimation(), {"note"});
  // The file is marked GIF87a so the version written after deletion can be checked.
  file[3] = '8', file[4] = '7';
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  EXPECT_EQ(GifFrameCount(path), 4);
  // Index -1 removes nothing: the count is still 4 and the file is left byte for byte as it was.
  EXPECT_EQ(DeleteGifFrame(path, -1, false), 4);
  EXPECT_EQ(GifTestReadFile(path), file);
  // Removing frame 1 leaves 3 frames and writes the file as GIF89a.
  EXPECT_EQ(DeleteGifFrame(path, 1, true), 3);
  const Bytes left = GifTestReadFile(path);
  EXPECT_EQ(std::string(left.begin(), left.begin() + 6), "GIF89a");
  // What was frame 2 is frame 1 now, and frame 1's disposal went with it.
  TRead r;
  Read(r, left, 1);
  EXPECT_EQ(r.count, 3);
  // The new frame 1 is the old frame 2, the single pixel at (0, 3) with no control block.
  EXPECT_EQ(r.params.GifXPos, 0);
  EXPECT_EQ(r.params.GifYPos, 3);
  EXPECT_EQ(r.params.GifDisposalMethod, 0);
  EXPECT_EQ(r.params.GifComments->Count(), 1);
  // A missing file counts 0 frames.
  EXPECT_EQ(GifFrameCount(std::string(pattern) + "/none.gif"), 0);
  const std::string text = std::string(pattern) + "/t.gif";
  std::ofstream(text) << "not a picture";
  // A file that is not a GIF gives 0 rather than a frame count.
  EXPECT_EQ(DeleteGifFrame(text, 0, true), 0);
  unlink(path.c_str());
  unlink(text.c_str());
  rmdir(pattern);
}

}  // namespace
