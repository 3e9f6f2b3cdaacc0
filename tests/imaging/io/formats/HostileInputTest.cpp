// Small files that claim large pictures: every reader checks the claim
// against the resource budget and against what its data can hold before it
// allocates, so each is refused with nothing large handed out, or loads as
// the little it really holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "imaging/core/base/vqzutils_budget.h"
#include "imaging/core/base/vqzutils_containers.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/core/raster/vqzutils_mask.h"
#include "imaging/io/coders/giflzw.h"
#include "imaging/io/component/pictoraio.h"
#include "imaging/io/component/pictoraio_filters.h"
#include "imaging/io/component/pictoraio_formats.h"
#include "imaging/io/component/pictoraio_params.h"
#include "imaging/io/component/vqmio.h"
#include "imaging/io/formats/giffilter.h"
#include "platform/rtl/compute/PictureMemory.h"
#include "platform/rtl/files/Streams.h"
#include "tests/imaging/io/component/MioTestView.h"
#include "tests/imaging/io/formats/GifIndexSupport.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/HostileFrames.h"

namespace {

struct THostileLoad {
  bool aborted = false;
  int width = 0, height = 0;
  std::int64_t pictureBytes = 0;  // picture memory handed out by the load
};

// gifFrame: the GIF frame to show (-1: every frame composed).
THostileLoad HostileLoad(const hostile::Bytes& bytes, int type, int gifFrame = 0) {
  TPictoraIO io(nullptr);
  io.Parameters()->GifImageIndex = gifFrame;
  const PictureMemoryCount before = PictureMemoryHandedOut();
  io.LoadFromBuffer(bytes.data(), std::int64_t(bytes.size()), type);
  THostileLoad r;
  r.pictureBytes = PictureMemoryHandedOut().bytes - before.bytes;
  r.aborted = io.Aborting;
  r.width = io.Image()->IsEmpty() ? 0 : io.Image()->GetWidth();
  r.height = io.Image()->IsEmpty() ? 0 : io.Image()->GetHeight();
  return r;
}

class HostileInput : public ::testing::Test {
 protected:
  void SetUp() override { StartImagingLibrary(); }
  void TearDown() override { EndImagingLibrary(); }
};

// Each claims a picture within or past the budget that its data cannot
// hold: refused before anything of its size is handed out.
TEST_F(HostileInput, ClaimsTheDataCannotHoldAreRefusedBeforeAllocating) {
  struct Case {
    const char* name;
    hostile::Bytes bytes;
    int type;
  };
  const Case cases[] = {
      {"GIF frame past the budget", hostile::Gif(16384, 16384, 16384, 16384), ioGIF},
      {"GIF frame of 10000 x 10000 from a few codes", hostile::Gif(10000, 10000, 10000, 10000), ioGIF},
      {"TIFF of 10000 x 10000 from 10 bytes", hostile::Tiff(10000, 10000), ioTIFF},
      {"TIFF past the budget", hostile::Tiff(16384, 16384), ioTIFF},
      {"PNG of 10000 x 10000 from a stored block", hostile::Png(10000, 10000), ioPNG},
      {"the same PNG as an icon's entry", hostile::Ico(hostile::Png(10000, 10000)), ioICO},
      {"progressive JPEG of 10000 x 10000 from 16 x 16", hostile::ProgressiveJpeg(10000, 10000), ioJPEG},
      {"progressive JPEG past the budget", hostile::ProgressiveJpeg(13000, 13000), ioJPEG},
      {"raw PNM of 10000 x 10000 from 16 bytes", hostile::Pnm('6', 10000, 10000), ioPXM},
      {"text PNM of 10000 x 10000 from 16 bytes", hostile::Pnm('2', 10000, 10000), ioPXM},
      {"bilevel PNM of 10000 x 10000 from 16 bytes", hostile::Pnm('4', 10000, 10000), ioPXM},
      {"WBMP of 10000 x 10000 from 16 bytes", hostile::Wbmp(10000, 10000), ioWBMP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const THostileLoad r = HostileLoad(c.bytes, c.type);
    EXPECT_TRUE(r.aborted);
    EXPECT_EQ(r.width, 0);
    EXPECT_LT(r.pictureBytes, std::int64_t(16) << 20);
  }
}

TEST_F(HostileInput, AHugeGifScreenIsComposedOnlyAsFarAsItsFramesReach) {
  // The screen claims 65304 x 0; the frames are 1 x 4096.
  const THostileLoad wide = HostileLoad(hostile::Gif(65304, 0, 1, 4096, 2), ioGIF);
  EXPECT_FALSE(wide.aborted);
  EXPECT_EQ(wide.width, 1);
  EXPECT_EQ(wide.height, 4096);
  EXPECT_LT(wide.pictureBytes, std::int64_t(1) << 20);
  // A screen of 16384 x 4 with frames of 4 x 16384: together 2^28 pixels,
  // apart 2^16 each: a slow input of the GIF fuzz target, kept in its seeds.
  const THostileLoad crossed = HostileLoad(hostile::Gif(16384, 4, 4, 16384, 2), ioGIF);
  EXPECT_FALSE(crossed.aborted);
  EXPECT_EQ(crossed.width, 4);
  EXPECT_EQ(crossed.height, 16384);
  EXPECT_LT(crossed.pictureBytes, std::int64_t(1) << 20);
  // A screen of 3000 x 3000 with frames of 10 x 10 at (5, 7).
  const THostileLoad big = HostileLoad(hostile::Gif(3000, 3000, 10, 10, 2, 5, 7), ioGIF);
  EXPECT_FALSE(big.aborted);
  EXPECT_EQ(big.width, 15);
  EXPECT_EQ(big.height, 17);
  // A screen a viewer shows whole stays whole.
  const THostileLoad small = HostileLoad(hostile::Gif(300, 200, 10, 10, 2), ioGIF);
  EXPECT_FALSE(small.aborted);
  EXPECT_EQ(small.width, 300);
  EXPECT_EQ(small.height, 200);
}

// What each writer makes of 200 x 200 pixels loads under a budget of
// exactly that many and is refused under one pixel less, whatever the
// format's own limits.
TEST_F(HostileInput, EveryReaderHonoursTheBudgetsPixels) {
  TVQBitmap picture;
  picture.Allocate(200, 200, vqRGB24);
  picture.Fill(0x336699);
  const std::pair<int, const char*> formats[] = {
      {ioBMP, "BMP"},   {ioPNG, "PNG"}, {ioJPEG, "JPEG"}, {ioTIFF, "TIFF"}, {ioGIF, "GIF"},  {ioPCX, "PCX"},
      {ioDCX, "DCX"},   {ioTGA, "TGA"}, {ioPXM, "PNM"},   {ioWBMP, "WBMP"}, {ioJ2K, "J2K"},  {ioJP2, "JP2"},
      {ioICO, "ICO"},
  };
  for (auto [type, name] : formats) {
    SCOPED_TRACE(name);
    TMemoryStream saved;
    {
      TPictoraIO io(nullptr);
      io.SetAttachedBitmap(&picture);
      io.Parameters()->IcoSizes[0] = {200, 200};
      io.Parameters()->IcoBitCounts[0] = 24;
      io.SaveToStreamFormat(&saved, type);
      ASSERT_FALSE(io.Aborting);
    }
    const hostile::Bytes bytes(static_cast<const std::uint8_t*>(saved.Memory()),
                               static_cast<const std::uint8_t*>(saved.Memory()) + saved.Size());
    const std::uint64_t all = 200 * 200;
    for (auto [most, refused] : {std::pair{all, false}, std::pair{all - 1, true}}) {
      TVQResourceBudget budget;
      budget.MaxPixels = most;
      TVQBudgetScope scope(budget);
      const THostileLoad r = HostileLoad(bytes, type);
      EXPECT_EQ(r.aborted, refused) << most;
      EXPECT_EQ(r.width, refused ? 0 : 200) << most;
      if (refused) EXPECT_EQ(r.pictureBytes, 0) << most;
    }
  }
}

// The readers of multi-page files charge the picture they decode to the
// load's work before decoding it, whatever a view keeps of it: with room
// for its pixels it loads and they are counted, one pixel short it is
// refused with nothing handed out and nothing counted.
TEST_F(HostileInput, EveryPageReaderChargesTheLoadsWorkBeforeItDecodes) {
  TVQBitmap picture;
  picture.Allocate(200, 200, vqRGB24);
  picture.Fill(0x336699);
  const auto saved = [&](int type) {
    TMemoryStream out;
    TPictoraIO io(nullptr);
    io.SetAttachedBitmap(&picture);
    io.Parameters()->IcoSizes[0] = {200, 200};
    io.Parameters()->IcoBitCounts[0] = 24;
    io.SaveToStreamFormat(&out, type);
    EXPECT_FALSE(io.Aborting);
    const auto* b = static_cast<const std::uint8_t*>(out.Memory());
    return hostile::Bytes(b, b + out.Size());
  };
  const struct {
    const char* name;
    int type;
    hostile::Bytes bytes;
  } cases[] = {
      {"TIFF", ioTIFF, saved(ioTIFF)},
      {"two-colour TIFF", ioTIFF, hostile::TiffPagesSharingOneStrip(1, 200, 200, 1)},
      {"GIF", ioGIF, saved(ioGIF)},
      {"PCX", ioPCX, saved(ioPCX)},
      {"DCX", ioDCX, saved(ioDCX)},
      {"icon", ioICO, saved(ioICO)},
      {"icon of a PNG entry", ioICO, hostile::IcoRepeated(hostile::IcoPng(200), 200, 1)},
  };
  const std::uint64_t all = 200 * 200;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (auto [left, refused] : {std::pair{all, false}, std::pair{all - 1, true}}) {
      SCOPED_TRACE(left);
      TVQLoadWork work;
      work.DecodePixels = left;
      TVQBitmap image;
      TIOParamsVals params(nullptr);
      TVQFilterLoadArgs args;
      args.Work = &work;
      bool aborted = false;
      TVQProgressRec progress;
      progress.Aborting = &aborted;
      TVQMemStream s(c.bytes.data(), std::int64_t(c.bytes.size()));
      const PictureMemoryCount before = PictureMemoryHandedOut();
      BuiltInFilter(c.type).Load(s, &image, &params, args, progress);
      EXPECT_EQ(aborted, refused);
      EXPECT_EQ(work.DecodedPixels, refused ? 0 : all);
      EXPECT_EQ(work.DecodePixels, refused ? all - 1 : 0);
      if (refused)
        EXPECT_EQ(PictureMemoryHandedOut().bytes - before.bytes, 0);
      else
        EXPECT_EQ(image.GetWidth(), 200);
    }
  }
}

// A GIF of a 0 x 0 screen whose first frame, side x side of one colour, is
// coded in full, followed by a frame of 1 x side from a few codes.
hostile::Bytes HostileGifFilledThenTall(int side) {
  hostile::Bytes b = hostile::GifFrames("GIF89a", 0, 0, {{0, 0, 1, side}});
  hostile::Bytes first{','};
  for (int v : {0, 0, side, side}) hostile::Put16(first, unsigned(v));
  first.push_back(0);
  const std::vector<std::uint8_t> pixels(std::size_t(side) * std::size_t(side), 0);
  TMemoryStream data;
  GifLzwEncode(&data, side, side, 2, pixels.data(), false);
  const auto* p = static_cast<const std::uint8_t*>(data.Memory());
  first.insert(first.end(), p, p + data.Size());
  b.insert(b.begin() + 13, first.begin(), first.end());
  return b;
}

// What the multi-image component keeps of a file.
struct THostileMioLoad {
  bool aborted = false;
  int entries = 0;
  std::int64_t largest = 0;  // pixels of the largest entry
};

THostileMioLoad HostileMioLoad(const hostile::Bytes& bytes) {
  TMioTestView view;
  TPictoraMIO mio(nullptr);
  mio.SetAttachedMView(&view);
  TVQMemStream s(bytes.data(), std::int64_t(bytes.size()));
  mio.LoadGif(&s);
  THostileMioLoad r;
  r.aborted = mio.Aborting;
  r.entries = view.GetImageCount();
  for (const TMioTestView::TEntry& e : view.entries)
    if (e.image) r.largest = std::max(r.largest, std::int64_t(e.image->GetWidth()) * e.image->GetHeight());
  return r;
}

// A screen of 0 x 0 grows to the frames' sizes, but past 2^22 pixels only
// as far as the frames' data can fill: frames of a few codes each, one
// wide and one tall, would make a canvas of megapixels of background. Such
// a file stops at that frame, through either component, while one whose
// first frame's data fills the canvas is composed.
TEST_F(HostileInput, AGifCanvasGrowsOnlyAsFarAsItsFramesDataCanFill) {
  const int side = 2100;  // 4.4 megapixels
  const hostile::Bytes crossing = hostile::GifFrames("GIF89a", 0, 0, {{0, 0, side, 1}, {0, 0, 1, side}});
  const THostileLoad refused = HostileLoad(crossing, ioGIF, -1);
  EXPECT_TRUE(refused.aborted);
  EXPECT_EQ(refused.width, side);
  EXPECT_EQ(refused.height, 1);
  EXPECT_LT(refused.pictureBytes, std::int64_t(1) << 20);
  const THostileMioLoad mioRefused = HostileMioLoad(crossing);
  EXPECT_TRUE(mioRefused.aborted);
  EXPECT_EQ(mioRefused.entries, 1);
  EXPECT_EQ(mioRefused.largest, side);

  const hostile::Bytes filled = HostileGifFilledThenTall(side);
  const THostileLoad composed = HostileLoad(filled, ioGIF, -1);
  EXPECT_FALSE(composed.aborted);
  EXPECT_EQ(composed.width, side);
  EXPECT_EQ(composed.height, side);
  const THostileMioLoad mioComposed = HostileMioLoad(filled);
  EXPECT_FALSE(mioComposed.aborted);
  EXPECT_EQ(mioComposed.entries, 2);
  EXPECT_EQ(mioComposed.largest, std::int64_t(side) * side);
}

// The work of each frame of a GIF, as the stream's index gives it.
std::vector<std::uint64_t> HostileGifFrameWork(const hostile::Bytes& gif) {
  const TGifStreamIndex index = GifStreamIndexOf(gif.data(), gif.size());
  std::vector<std::uint64_t> work;
  for (const TGifStreamIndex::TFrame& f : index.Frames) work.push_back(GifFrameWork(f));
  return work;
}

// What the I/O component shows of frame wanted of a GIF (-1: every frame
// composed): the picture's size and the opaque pixels along its top row.
struct THostileGifShown {
  bool aborted = false, alpha = false;
  int width = 0, height = 0, opaqueTop = 0;
};

THostileGifShown HostileGifShown(const hostile::Bytes& gif, int wanted) {
  TPictoraIO io(nullptr);
  io.Parameters()->GifImageIndex = wanted;
  io.LoadFromBuffer(gif.data(), std::int64_t(gif.size()), ioGIF);
  THostileGifShown r;
  r.aborted = io.Aborting;
  TVQBitmap* picture = io.Image();
  r.alpha = picture->HasAlphaChannel();
  r.width = picture->GetWidth();
  r.height = picture->GetHeight();
  for (int x = 0; r.alpha && x < r.width; ++x) r.opaqueTop += picture->GetAlpha(x, 0) == 255;
  return r;
}

// The single-image load keeps one canvas, so the pixels a load may keep do
// not bound how many frames it walks; the work its frames do past what
// their data pays for does: frames of a few codes claiming an area, the
// fixed amount of frames of one pixel, a canvas grown again and again by
// frames placed apart along the diagonal of a screen past 2^22 pixels. A
// budget of work with room for three frames and a half draws three, side by
// side or growing the canvas to reach the third.
TEST_F(HostileInput, AGifLoadStopsAtItsWorkBudget) {
  struct Case {
    const char* name;
    int side;
    int diagonal;  // the step between frames along the diagonal; 0: side by side
  } cases[] = {{"1 x 1 frames side by side", 1, 0},
               {"200 x 200 frames of a few codes side by side", 200, 0},
               {"1 x 1 frames 200 apart along the diagonal", 1, 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<hostile::GifRect> frames;
    for (int i = 0; i < 20; ++i)
      frames.push_back(c.diagonal ? hostile::GifRect{i * c.diagonal, i * c.diagonal, 1, 1}
                                  : hostile::GifRect{i * c.side, 0, c.side, c.side});
    const hostile::Bytes gif = c.diagonal ? hostile::GifFrames("GIF89a", 65535, 65535, frames)
                                          : hostile::GifFrames("GIF89a", 20 * c.side, c.side, frames);
    const std::vector<std::uint64_t> each = HostileGifFrameWork(gif);
    ASSERT_EQ(each.size(), frames.size());
    if (c.side > 1) EXPECT_GT(each[0], std::uint64_t(c.side) * c.side);
    // A frame that grows the canvas costs its new area too.
    std::vector<std::uint64_t> cost = each;
    if (c.diagonal)
      for (std::size_t i = 1; i < cost.size(); ++i) cost[i] += std::uint64_t(i * c.diagonal + 1) * (i * c.diagonal + 1);
    TVQResourceBudget budget;
    budget.MaxGifWork = cost[0] + cost[1] + cost[2] + cost[3] / 2;
    // Room to keep the largest canvas the frames can make.
    budget.MaxLoadPixels = c.diagonal ? VQLoadFramePixels(20 * c.diagonal, 20 * c.diagonal)
                                      : VQLoadFramePixels(20 * c.side, c.side);
    TVQBudgetScope scope(budget);
    for (auto [wanted, drawn, aborted] : {std::tuple{-1, 3, true}, std::tuple{2, 3, false}, std::tuple{1, 2, false}}) {
      SCOPED_TRACE(wanted);
      const THostileGifShown shown = HostileGifShown(gif, wanted);
      EXPECT_EQ(shown.aborted, aborted);
      ASSERT_TRUE(shown.alpha);
      if (c.diagonal) {
        EXPECT_EQ(shown.width, (drawn - 1) * c.diagonal + 1);
        EXPECT_EQ(shown.height, (drawn - 1) * c.diagonal + 1);
        continue;
      }
      ASSERT_EQ(shown.width, 20 * c.side);
      EXPECT_EQ(shown.opaqueTop, drawn * c.side);
    }
  }
}

// The single-image load walks the frames before the one it shows, each
// decoded whole: the walk is one load's work, so with room for three
// frames' pixels the fourth is never decoded and the picture keeps three.
TEST_F(HostileInput, AGifLoadDecodesNoMoreThanTheBudgetsPixelsOverTheFramesItWalks) {
  constexpr int kSide = 200;
  std::vector<hostile::GifRect> frames;
  for (int i = 0; i < 20; ++i) frames.push_back({i * kSide, 0, kSide, kSide});
  const hostile::Bytes gif = hostile::GifFrames("GIF89a", 20 * kSide, kSide, frames);
  TVQResourceBudget budget;
  budget.MaxDecodePixels = 3 * kSide * kSide + kSide * kSide / 2;
  TVQBudgetScope scope(budget);
  for (auto [wanted, drawn, aborted] : {std::tuple{-1, 3, true}, std::tuple{3, 3, true}, std::tuple{2, 3, false}}) {
    SCOPED_TRACE(wanted);
    const THostileGifShown shown = HostileGifShown(gif, wanted);
    EXPECT_EQ(shown.aborted, aborted);
    ASSERT_EQ(shown.width, 20 * kSide);
    EXPECT_EQ(shown.opaqueTop, drawn * kSide);
  }
}

TEST(LzwMostOutput, BoundsWhatAnEncoderMakesOfItsBestInput) {
  EXPECT_EQ(LzwMostOutput(0, 3), 0u);
  // Eight codes of three bits: 1 + 2 + ... + 8.
  EXPECT_EQ(LzwMostOutput(3, 3), 36u);
  // Past a full table every code gives at most 4096.
  EXPECT_EQ(LzwMostOutput(12 * 5000 / 8, 12), 4096u * 4097 / 2 + 904u * 4096);
  // One colour is what LZW packs best: its data never decodes to more than
  // the bound of its size.
  for (int n : {1, 100, 5000, 1 << 20}) {
    std::vector<std::uint8_t> pixels(std::size_t(n), 0);
    TMemoryStream s;
    GifLzwEncode(&s, 1, n, 2, pixels.data(), false);
    EXPECT_GE(LzwMostOutput(s.Size() - 1, 3), std::uint64_t(n)) << n;
  }
}

}  // namespace
