// Metafiles rendered by the I/O component: sizes, the 16000-pixel limit,
// background and key-colour alpha, failures, dispatch by name and type, the
// pixel budget, large pictures drawn in bands, and the fixtures against the
// renders their exporter made.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "imaging/core/base/vqzdefs.h"
#include "imaging/core/base/vqzutils_budget.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/io/component/pictoraio.h"
#include "imaging/io/component/pictoraio_formats.h"
#include "imaging/io/component/pictoraio_params.h"
#include "imaging/io/formats/pngfilt.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/metafile/Metafile.h"
#include "platform/graphics/metafile/MetafilePlayer.h"
#include "platform/rtl/core/Exceptions.h"
#include "platform/rtl/files/Streams.h"
#include "tests/platform/graphics/metafile/MetafileBuilder.h"
#include "tests/platform/graphics/metafile/MetafileHostile.h"

namespace {

using MfBytes = std::vector<std::uint8_t>;

// A picture of w x h pixels with a rectangle of `colour` (no outline) over
// [l, t, r, b).
MfBytes MfRectPicture(int w, int h, int l, int t, int r, int b, COLORREF colour) {
  TEmfBuilder e(w, h);
  e.Add(39, {1, 0, std::int32_t(colour), 0}).Add(37, {1}).Add(37, {std::int32_t(0x80000008u)});
  // Without a pen the rectangle ends a pixel short on the right and bottom.
  e.Add(43, {l, t, r + 1, b + 1});
  return e.Bytes();
}

struct TMfEvents {
  int finished = 0;
  bool abortingAtFinish = false;
};

class IOMetafile : public ::testing::Test {
 protected:
  void SetUp() override {
    StartImagingLibrary();
    char pattern[] = "/tmp/lumiqa_mftest_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    io_ = std::make_unique<TPictoraIO>(nullptr);
    io_->OnFinishWork = [this](TObject*) {
      ++events_.finished;
      events_.abortingAtFinish = io_->Aborting;
    };
  }
  void TearDown() override {
    SetMetafileBandBytes(0);
    io_.reset();
    for (const std::string& f : files_) unlink(f.c_str());
    rmdir(dir_.c_str());
    EndImagingLibrary();
  }
  std::string Write(const std::string& name, const MfBytes& bytes) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                std::streamsize(bytes.size()));
    files_.push_back(path);
    return path;
  }
  TVQBitmap& Image() { return *io_->Image(); }
  // Red, green, blue of the image at (x, y).
  std::uint32_t Rgb(int x, int y) {
    const Byte* p = Image().GetScanline(y) + 3 * x;
    return std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
  }
  std::string dir_;
  std::vector<std::string> files_;
  std::unique_ptr<TPictoraIO> io_;
  TMfEvents events_;
};

TEST_F(IOMetafile, SizeFollowsTheCallerKeepingProportionsForANegativeSide) {
  // 1000 x 500 pixels of picture.
  const std::string path = Write("a.emf", MfRectPicture(1000, 500, 0, 0, 10, 10, 0xFF));
  struct Case {
    int w, h, expectW, expectH;
  };
  for (const Case& c : {Case{200, -1, 200, 100}, Case{-1, 50, 100, 50}, Case{-1, -1, 1000, 500},
                        Case{30, 40, 30, 40}, Case{-5, -7, 1000, 500}}) {
    io_->LoadMetafile(path, c.w, c.h, false);
    EXPECT_FALSE(io_->Aborting) << c.w << "x" << c.h;
    EXPECT_EQ(Image().GetWidth(), c.expectW) << c.w << "x" << c.h;
    EXPECT_EQ(Image().GetHeight(), c.expectH) << c.w << "x" << c.h;
    EXPECT_EQ(Image().GetPixelFormat(), vqRGB24);
    TIOParamsVals* p = io_->Parameters();
    EXPECT_EQ(p->Width, c.expectW);
    EXPECT_EQ(p->Height, c.expectH);
    EXPECT_EQ(p->FileType, ioEMF);
    EXPECT_EQ(p->FileName, path);
    EXPECT_EQ(p->DpiX(), kIODefaultDpi);
    EXPECT_EQ(p->BitsPerSample, 8);
    EXPECT_EQ(p->SamplesPerPixel, 3);
    EXPECT_FALSE(Image().HasAlphaChannel());
  }
  EXPECT_EQ(events_.finished, 5);
}

TEST_F(IOMetafile, TheLargerSideIsLimitedTo16000) {
  // Placeable WMFs of 40000 x 100 and 100 x 40000 pixels (48 units an inch).
  struct Case {
    int w, h, expectW, expectH;
  };
  io_->SetBackground(clWhite);
  for (const Case& c : {Case{20000, 50, 16000, 40}, Case{50, 20000, 40, 16000}}) {
    // A black square over the far corner: the whole picture is scaled into
    // the limited image, not cut at its side.
    TWmfBuilder b(c.w, c.h, 4, true, 48);
    b.Add(0x02FC, {0, 0, 0, 0}).Add(0x012D, {0});
    b.Add(0x041B, {std::int16_t(c.h), std::int16_t(c.w), std::int16_t(c.h * 9 / 10), std::int16_t(c.w * 9 / 10)});
    const std::string path = Write("big.wmf", b.Bytes());
    io_->LoadMetafile(path, -1, -1, false);
    EXPECT_FALSE(io_->Aborting);
    EXPECT_EQ(Image().GetWidth(), c.expectW);
    EXPECT_EQ(Image().GetHeight(), c.expectH);
    EXPECT_EQ(io_->Parameters()->FileType, ioWMF);
    EXPECT_EQ(Rgb(c.expectW - 2, c.expectH - 2), 0u);
    EXPECT_EQ(Rgb(c.expectW / 2, c.expectH / 2), 0xFFFFFFu);
  }
}

TEST_F(IOMetafile, AZeroSideInTheCallDoesNothing) {
  const std::string path = Write("a.emf", MfRectPicture(48, 48, 0, 0, 10, 10, 0xFF));
  io_->LoadMetafile(path, 48, 48, false);
  io_->Parameters()->FileName = "kept";
  for (auto [w, h] : {std::pair{0, 10}, std::pair{10, 0}, std::pair{0, -1}}) {
    io_->LoadMetafile(path, w, h, true);
    EXPECT_FALSE(io_->Aborting);
    EXPECT_EQ(Image().GetWidth(), 48);
    EXPECT_EQ(io_->Parameters()->FileName, "kept");
  }
  EXPECT_EQ(events_.finished, 4);
}

TEST_F(IOMetafile, AnEmptyPictureAbortsWithoutDividingByZero) {
  // A frame of zero height: its own size is 48 x 0; asking for a width
  // scales the height by width / 0.
  TEmfBuilder flat(48, 0);
  const std::string path = Write("flat.emf", flat.Bytes());
  for (auto [w, h] : {std::pair{-1, -1}, std::pair{100, -1}, std::pair{-1, 100}}) {
    events_ = TMfEvents();
    io_->LoadMetafile(path, w, h, true);
    EXPECT_TRUE(io_->Aborting);
    EXPECT_EQ(events_.finished, 1);
  }
}

TEST_F(IOMetafile, BackgroundFillsWhatThePictureLeavesAndAlphaMarksIt) {
  const std::string path = Write("a.emf", MfRectPicture(48, 24, 10, 5, 20, 15, 0x00FF00));
  io_->SetBackground(clRed);
  io_->LoadMetafile(path, -1, -1, true);
  ASSERT_FALSE(io_->Aborting);
  ASSERT_TRUE(Image().HasAlphaChannel());
  TVQBitmap* alpha = Image().GetAlphaChannel();
  int drawn = 0;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 48; ++x) {
      const bool inside = x >= 10 && x < 20 && y >= 5 && y < 15;
      ASSERT_EQ(Rgb(x, y), inside ? 0x00FF00u : 0xFF0000u) << x << "," << y;
      ASSERT_EQ(alpha->GetScanline(y)[x], inside ? 255 : 0) << x << "," << y;
      drawn += inside;
    }
  EXPECT_EQ(drawn, 100);
  EXPECT_FALSE(alpha->Full);
}

TEST_F(IOMetafile, ThePictureDrawingTheKeyColourItselfBecomesTransparentThere) {
  // COLORREF 0x010203: red 3, green 2, blue 1.
  const std::string path = Write("a.emf", MfRectPicture(48, 24, 0, 0, 24, 24, 0x010203));
  io_->SetBackground(clWhite);
  io_->LoadMetafile(path, -1, -1, true);
  TVQBitmap* alpha = Image().GetAlphaChannel();
  EXPECT_EQ(Rgb(5, 5), 0x030201u);
  EXPECT_EQ(alpha->GetScanline(5)[5], 0);
  EXPECT_EQ(alpha->GetScanline(5)[30], 0);

  // A picture covering everything in another colour is wholly opaque.
  const std::string full = Write("b.emf", MfRectPicture(48, 24, 0, 0, 48, 24, 0x102030));
  io_->LoadMetafile(full, -1, -1, true);
  EXPECT_TRUE(Image().GetAlphaChannel()->Full);
}

TEST_F(IOMetafile, ADamagedFileEndsWithTheAbortFlagAfterTheWorkIsFinished) {
  MfBytes cut = MfRectPicture(48, 24, 0, 0, 10, 10, 0xFF);
  cut.resize(cut.size() - 30);  // the last records run past the end
  // Records claiming 2^31 bytes.
  const MfBytes emfHuge = TEmfBuilder(48, 24).Lying(43, 0x80000000u, {0, 0, 10, 10}).Bytes();
  const MfBytes wmfHuge = TWmfBuilder(30, 20).Lying(0x041B, 0x40000000u).Bytes();
  const std::vector<std::string> paths = {Write("cut.emf", cut), Write("huge.emf", emfHuge),
                                          Write("huge.wmf", wmfHuge), dir_ + "/missing.wmf"};
  int finished = 0;
  for (const std::string& path : paths) {
    for (bool byName : {false, true}) {
      SCOPED_TRACE(path + (byName ? " by name" : " direct"));
      EXPECT_NO_THROW(byName ? io_->LoadFromFile(path) : io_->LoadMetafile(path, -1, -1, true));
      EXPECT_TRUE(io_->Aborting);
      EXPECT_EQ(events_.finished, ++finished);
      // The finishing event already sees the failure.
      EXPECT_TRUE(events_.abortingAtFinish);
    }
  }
}

TEST_F(IOMetafile, TheTargetKeepsWithinTheBudgetsPixelsInItsProportions) {
  // Placeable WMFs of a few dozen bytes claiming 16000 x 16000 and
  // 16000 x 4000 pixels (48 units an inch).
  struct Case {
    int w, h, expectW, expectH;
  };
  TVQResourceBudget budget;
  budget.MaxPixels = 1'000'000;
  TVQBudgetScope scope(budget);
  for (const Case& c : {Case{16000, 16000, 1000, 1000}, Case{16000, 4000, 2000, 500}, Case{800, 600, 800, 600}}) {
    const std::string path = Write("box.wmf", TWmfBuilder(c.w / 2, c.h / 2, 4, true, 48).Bytes());
    io_->LoadMetafile(path, -1, -1, true);
    EXPECT_FALSE(io_->Aborting);
    EXPECT_EQ(Image().GetWidth(), c.expectW);
    EXPECT_EQ(Image().GetHeight(), c.expectH);
  }
}

TEST_F(IOMetafile, RecordsPastTheBudgetAreNotPlayed) {
  // EMF: header, brush, two selections, then the rectangle, the fifth
  // record. WMF: brush, selection, then the rectangle, the third.
  TWmfBuilder wmf(20, 20, 4);
  wmf.Add(0x02FC, {0, 0xFF, 0, 0}).Add(0x012D, {0}).Add(0x041B, {18, 18, 1, 1});
  struct Case {
    std::string path;
    std::uint64_t all;
  };
  const Case cases[] = {{Write("rect.emf", MfRectPicture(20, 20, 0, 0, 10, 10, 0x0000FF)), 5},
                        {Write("rect.wmf", wmf.Bytes()), 3}};
  io_->SetBackground(clWhite);
  for (const Case& c : cases)
    for (auto [records, drawn] : {std::pair{c.all - 1, false}, std::pair{c.all, true}}) {
      TVQResourceBudget budget;
      budget.MaxMetafileRecords = records;
      TVQBudgetScope scope(budget);
      io_->LoadMetafile(c.path, -1, -1, false);
      EXPECT_FALSE(io_->Aborting);
      EXPECT_EQ(Rgb(5, 5), drawn ? 0xFF0000u : 0xFFFFFFu) << c.path << " " << records;
    }
}

TEST_F(IOMetafile, LoadsByNameAndByTypeRenderWithAlpha) {
  const std::string emf = Write("a.EMF", MfRectPicture(48, 24, 0, 0, 10, 10, 0xFF));
  const std::string wmf = Write("b.wmf", TWmfBuilder(30, 20).Bytes());
  io_->LoadFromFile(emf);
  EXPECT_EQ(io_->Parameters()->FileType, ioEMF);
  EXPECT_EQ(Image().GetWidth(), 48);
  EXPECT_TRUE(Image().HasAlphaChannel());
  io_->LoadFromFile(wmf);
  EXPECT_EQ(io_->Parameters()->FileType, ioWMF);
  EXPECT_EQ(Image().GetWidth(), 30);
  // By type, whatever the name says.
  const std::string named = Write("c.bin", MfRectPicture(24, 24, 0, 0, 10, 10, 0xFF));
  for (int type : {ioWMF, ioEMF}) {
    io_->LoadFromFileFormat(named, type);
    EXPECT_FALSE(io_->Aborting);
    EXPECT_EQ(io_->Parameters()->FileType, ioEMF);
    EXPECT_EQ(Image().GetWidth(), 24);
    EXPECT_TRUE(Image().HasAlphaChannel());
  }
}

TEST_F(IOMetafile, AThreadedLoadRendersIntoTheAttachedBitmap) {
  const std::string path = Write("a.emf", MfRectPicture(48, 24, 10, 5, 20, 15, 0x00FF00));
  TVQBitmap target;
  io_->SetAttachedBitmap(&target);
  io_->Asynchronous = true;
  io_->LoadMetafile(path, 96, 48, true);
  io_->WaitThreads(false);
  EXPECT_EQ(io_->IOThreadCount(), 0);
  EXPECT_EQ(events_.finished, 1);
  EXPECT_FALSE(io_->Aborting);
  EXPECT_EQ(target.GetWidth(), 96);
  EXPECT_EQ(target.GetHeight(), 48);
  EXPECT_TRUE(target.HasAlphaChannel());
}

// ---- the pixel budget and bands ------------------------------------------------------

// The metafile drawn once over a whole w x h bitmap on the background, as
// the framework draws it, without a bound.
std::unique_ptr<TBitmap> MfWhole(const MfBytes& bytes, int w, int h, TColor background, std::uint64_t* counted = nullptr) {
  TMetafile mf;
  mf.LoadFromBytes(bytes.data(), bytes.size());
  mf.MaxDrawPixels = counted ? ~std::uint64_t(0) : 0;
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(pf24bit);
  bitmap->SetSize(w, h);
  bitmap->Canvas()->Brush()->SetColor(background);
  bitmap->Canvas()->FillRect(TRect{0, 0, w, h});
  bitmap->Canvas()->StretchDraw(TRect{0, 0, w, h}, &mf);
  if (counted) *counted = mf.DrawnPixels();
  return bitmap;
}

// Red rectangles in cells 1 to `count` of five 64-pixel cells.
MfBytes MfCellPicture(int count) {
  TEmfBuilder b(5 * 64, 64);
  mfhostile::EmfRedBrush(b);
  for (int i = 1; i <= count; ++i) b.Add(43, {i * 64 + 8, 8, i * 64 + 56, 56});
  return b.Bytes();
}

TEST_F(IOMetafile, APixelBudgetStopsTheLoadKeepingWhatWasDrawn) {
  std::uint64_t each = 0;
  MfWhole(MfCellPicture(1), 5 * 64, 64, clWhite, &each);
  ASSERT_GT(each, 0u);
  const std::string path = Write("cells.emf", MfCellPicture(3));
  io_->SetBackground(clWhite);
  struct Case {
    std::uint64_t budget;
    bool cut;
  };
  // 0 sets no bound.
  for (const Case& c : {Case{2 * each + 1, true}, Case{3 * each, false}, Case{0, false}}) {
    SCOPED_TRACE(c.budget);
    TVQResourceBudget budget;
    budget.MaxMetafilePixels = c.budget;
    TVQBudgetScope scope(budget);
    events_ = TMfEvents();
    io_->LoadMetafile(path, -1, -1, true);
    EXPECT_EQ(io_->Aborting, c.cut);
    EXPECT_EQ(events_.abortingAtFinish, c.cut);
    ASSERT_EQ(Image().GetWidth(), 5 * 64);
    TVQBitmap* alpha = Image().GetAlphaChannel();
    for (int cell = 1; cell <= 3; ++cell) {
      const bool drawn = cell < 3 || !c.cut;
      EXPECT_EQ(Rgb(cell * 64 + 32, 32), drawn ? 0xFF0000u : 0xFFFFFFu) << cell;
      EXPECT_EQ(alpha->GetScanline(32)[cell * 64 + 32], drawn ? 255 : 0) << cell;
    }
  }
}

// A band holds 524 rows of a 16000-pixel-wide picture: one of 600 rows
// takes two, the second one short.
constexpr int kMfBandW = 16000, kMfBandH = 600;

TEST_F(IOMetafile, ALargePictureDrawnInBandsIsTheSameAsOneRender) {
  // Shapes across the bands' edge (row 524): a hatched fill, whose pattern
  // must run on across it, a wide outline, a polygon, a gradient, a
  // stretched DIB, text and a clip; the second band's rows past the
  // picture are not drawn.
  TEmfBuilder b(kMfBandW, kMfBandH);
  b.Add(18, {OPAQUE}).Add(25, {0x00FFFF}).Add(39, {1, BS_HATCHED, 0x0000FF, HS_DIAGCROSS}).Add(37, {1});
  b.Add(37, {mfhostile::kNullPen}).Add(43, {100, 100, 15900, 590});
  b.Add(38, {2, PS_SOLID, 9, 0, 0xFF0000}).Add(37, {2}).Add(39, {3, BS_SOLID, 0x00FF00, 0}).Add(37, {3});
  b.Add(29, {3000, 500, 3400, 560}).Add(42, {2000, 300, 5000, 700});
  b.Add(86, {0, 0, 0, 0, 3, (20 << 16) | 6000, (590 << 16) | 7000, (530 << 16) | 9000});
  b.Add(118, {0, 0, 0, 0, 2, 1, GRADIENT_FILL_RECT_V, 10000, 400, 0xFF00, 0, 11000, 600, std::int32_t(0xFF000000u), 0,
              0, 1});
  MfBytes dib;
  for (std::int32_t v : {0, 0, 0, 0, 12000, 480, 0, 0, 1, 1, 80, 40, 120, 4, 0, 0x00CC0020, 777, 100})
    TEmfBuilder::Put32(dib, std::uint32_t(v));
  for (std::int32_t v : {40, 1, 1, 0x00180001, 0, 0, 0, 0, 0, 0, 0x00C08040}) TEmfBuilder::Put32(dib, std::uint32_t(v));
  b.Raw(81, dib);
  MfBytes font;
  for (std::int32_t v : {4, -90, 0, 0, 0, 700, 0, 0}) TEmfBuilder::Put32(font, std::uint32_t(v));
  for (char c : std::string("DejaVu Sans")) TEmfBuilder::Put16(font, std::uint16_t(c));
  font.resize(96, 0);
  b.Raw(82, font).Add(37, {4}).Add(24, {0x800080});
  MfBytes text;
  for (std::int32_t v : {0, 0, 0, 0, 1, 0, 0, 13000, 480, 4, 76, 0, 0, 0, 0, 0, 0}) TEmfBuilder::Put32(text, std::uint32_t(v));
  for (char c : std::string("Band")) TEmfBuilder::Put16(text, std::uint16_t(c));
  b.Raw(84, text);
  const MfBytes bytes = b.Bytes();
  const std::string path = Write("bands.emf", bytes);

  const TColor background = TColor(0xE0D0C0);
  io_->SetBackground(background);
  io_->LoadMetafile(path, -1, -1, true);
  ASSERT_FALSE(io_->Aborting);
  ASSERT_EQ(Image().GetWidth(), kMfBandW);
  ASSERT_EQ(Image().GetHeight(), kMfBandH);
  const std::unique_ptr<TBitmap> whole = MfWhole(bytes, kMfBandW, kMfBandH, background);
  const std::unique_ptr<TBitmap> keyed = MfWhole(bytes, kMfBandW, kMfBandH, TColor(0x010203));
  TVQBitmap* alpha = Image().GetAlphaChannel();
  int differing = 0, firstRow = -1, transparent = 0;
  for (int y = 0; y < kMfBandH; ++y) {
    const auto* ref = static_cast<const Byte*>(whole->ScanLine(y));
    const auto* key = static_cast<const Byte*>(keyed->ScanLine(y));
    const Byte* a = alpha->GetScanline(y);
    bool same = std::memcmp(Image().GetScanline(y), ref, std::size_t(kMfBandW) * 3) == 0;
    for (int x = 0; x < kMfBandW && same; ++x) {
      const bool left = key[3 * x] == 1 && key[3 * x + 1] == 2 && key[3 * x + 2] == 3;
      same = a[x] == (left ? 0 : 255);
      transparent += left;
    }
    if (!same && firstRow < 0) firstRow = y;
    differing += !same;
  }
  EXPECT_EQ(differing, 0) << "first at row " << firstRow;
  // The margin round the hatched rectangle at least.
  EXPECT_GT(transparent, kMfBandW * 100);
}

TEST_F(IOMetafile, TheBandsOfOneLoadShareItsPixelBudget) {
  // Two rectangles each covering a picture of two bands, red then green:
  // each band counts its own rows of both.
  const int h = kMfBandH;
  TEmfBuilder b(kMfBandW, h);
  mfhostile::EmfRedBrush(b);
  b.Add(43, {0, 0, kMfBandW, h}).Add(39, {2, BS_SOLID, 0x00FF00, 0}).Add(37, {2});
  b.Add(43, {0, 0, kMfBandW, h});
  const std::string path = Write("two.emf", b.Bytes());
  io_->SetBackground(clWhite);
  const std::uint64_t picture = std::uint64_t(kMfBandW) * h;
  // Each band plays all eight records (the header, the first brush's three,
  // a rectangle, the second brush's two, a rectangle) and pays their fixed
  // costs again.
  const std::uint64_t fixed = 8 * TMetafilePlayer::kRecordPixels + 2 * TMetafilePlayer::kDrawCallPixels;
  struct Case {
    std::uint64_t room;
    bool cut;
    std::uint32_t top, bottom;
  };
  // A pixel short of both: any one band has room for its share, the load
  // has not, so the green one is left out of the last band. With room for
  // half, the first band is cut at the red one and no band after it draws,
  // nor marks its alpha.
  const Case cases[] = {{2 * picture + 2 * fixed - 1, true, 0x00FF00, 0xFF0000},
                        {2 * picture + 2 * fixed, false, 0x00FF00, 0x00FF00},
                        {picture / 2, true, 0xFFFFFF, 0xFFFFFF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room);
    TVQResourceBudget budget;
    budget.MaxMetafilePixels = c.room;
    TVQBudgetScope scope(budget);
    io_->LoadMetafile(path, -1, -1, true);
    EXPECT_EQ(io_->Aborting, c.cut);
    EXPECT_EQ(Rgb(100, 10), c.top);
    EXPECT_EQ(Rgb(100, h - 10), c.bottom);
    EXPECT_EQ(Image().GetAlphaChannel()->GetScanline(h - 10)[100], c.bottom == 0xFFFFFF ? 0 : 255);
  }
}

TEST_F(IOMetafile, EveryBandPaysForEveryCheapRecordAgain) {
  // Cheap records by the hundred and a last pixel in the second band: a
  // load plays them once a band, and pays for them each time, so a budget
  // of two plays less a pixel leaves the pixel out. A pixel drawn in one
  // band is only read and placed in the other, not drawn there: the
  // clipped pixels in the first band's top row and the last pixel.
  using mfhostile::TCheapRecords;
  const int count = 200;
  io_->SetBackground(clWhite);
  for (TCheapRecords kind : {TCheapRecords::EmptyExclusions, TCheapRecords::ClipsAndPixels,
                             TCheapRecords::OffsetsBackAndForth, TCheapRecords::SavesOnManyRects}) {
    SCOPED_TRACE(int(kind));
    const MfBytes bytes = mfhostile::EmfCheapRecords(kMfBandW, kMfBandH, count, kind, 2000, true);
    const std::string path = Write("cheap.emf", bytes);
    std::uint64_t play = 0;
    MfWhole(bytes, kMfBandW, kMfBandH, clWhite, &play);
    // At least what any record costs, each time.
    EXPECT_GE(play, std::uint64_t(count) * TMetafilePlayer::kRecordPixels);
    const std::uint64_t pixels = kind == TCheapRecords::ClipsAndPixels ? count / 2 + 1 : 1;
    const std::uint64_t load = 2 * play - pixels * (TMetafilePlayer::kDrawCallPixels + 1);
    for (const auto& [room, cut] : {std::pair{load, false}, std::pair{load - 1, true}}) {
      TVQResourceBudget budget;
      budget.MaxMetafilePixels = room;
      TVQBudgetScope scope(budget);
      io_->LoadMetafile(path, -1, -1, true);
      EXPECT_EQ(io_->Aborting, cut) << room;
      EXPECT_EQ(Rgb(kMfBandW - 1, kMfBandH - 1), cut ? 0xFFFFFFu : 0xFF0000u) << room;
      EXPECT_EQ(Image().GetAlphaChannel()->GetScanline(kMfBandH - 1)[kMfBandW - 1], cut ? 0 : 255) << room;
    }
  }
}

// ---- many bands ----------------------------------------------------------------------

// A 10000 x 10000 load draws in 12 bands of 838 rows. A picture of 1000 x
// 1000 in bands of 80 rows takes 13, and with a hundredth of the default
// budget, 3 million, has what the large one has for each of its pixels:
// a drawing of a hundredth of the records, as dense, costs it the same
// share.
constexpr int kMfManySide = 1000, kMfManyBandRows = 80;

TEST_F(IOMetafile, ADenseDrawingInManyBandsIsDrawnWholeAsOneRenderDrawsIt) {
  // 2,000 short lines or filled squares 22 pixels apart, as 200,000 lie on
  // a 10000 x 10000 plan: each band pays for reading and placing every
  // record, and for drawing only those it holds.
  SetMetafileBandBytes(std::int64_t(kMfManySide) * 3 * kMfManyBandRows);
  const int records = 2000;
  struct Case {
    const char* name;
    MfBytes bytes;
  };
  const Case cases[] = {
      {"EMF lines", mfhostile::EmfShortLines(kMfManySide, records, 12)},
      {"WMF lines", mfhostile::WmfShortLines(kMfManySide, records, 12)},
      {"EMF filled squares", mfhostile::EmfShortLines(kMfManySide, records, 8, true)},
  };
  TVQResourceBudget budget;
  budget.MaxMetafilePixels = 3'000'000;
  TVQBudgetScope scope(budget);
  const TColor background = TColor(0xE0D0C0);
  io_->SetBackground(background);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    io_->LoadMetafile(Write("many.emf", c.bytes), -1, -1, true);
    ASSERT_FALSE(io_->Aborting);
    ASSERT_EQ(Image().GetWidth(), kMfManySide);
    ASSERT_EQ(Image().GetHeight(), kMfManySide);
    const std::unique_ptr<TBitmap> whole = MfWhole(c.bytes, kMfManySide, kMfManySide, background);
    const std::unique_ptr<TBitmap> keyed = MfWhole(c.bytes, kMfManySide, kMfManySide, TColor(0x010203));
    TVQBitmap* alpha = Image().GetAlphaChannel();
    int differing = 0, firstRow = -1, drawn = 0;
    for (int y = 0; y < kMfManySide; ++y) {
      const auto* key = static_cast<const Byte*>(keyed->ScanLine(y));
      const Byte* a = alpha->GetScanline(y);
      bool same = std::memcmp(Image().GetScanline(y), whole->ScanLine(y), std::size_t(kMfManySide) * 3) == 0;
      for (int x = 0; x < kMfManySide && same; ++x) {
        const bool left = key[3 * x] == 1 && key[3 * x + 1] == 2 && key[3 * x + 2] == 3;
        same = a[x] == (left ? 0 : 255);
        drawn += !left;
      }
      if (!same && firstRow < 0) firstRow = y;
      differing += !same;
    }
    EXPECT_EQ(differing, 0) << "first at row " << firstRow;
    // Every line or square shows: at least 8 pixels each.
    EXPECT_GE(drawn, records * 8);
  }
}

TEST_F(IOMetafile, EmptyExclusionsOnAPictureInManyBandsAreCut) {
  // 2,000 exclusions of an empty rectangle, then a pixel in the last row,
  // as 200,000 on a 10000 x 10000 picture under the default budget: each
  // costs a play about a microsecond, and a load pays for it in every
  // band, so the bands never reach the pixel.
  SetMetafileBandBytes(std::int64_t(kMfManySide) * 3 * kMfManyBandRows);
  const MfBytes bytes =
      mfhostile::EmfCheapRecords(kMfManySide, kMfManySide, 2000, mfhostile::TCheapRecords::EmptyExclusions, 0, true);
  TVQResourceBudget budget;
  budget.MaxMetafilePixels = 3'000'000;
  TVQBudgetScope scope(budget);
  io_->SetBackground(clWhite);
  io_->LoadMetafile(Write("exclusions.emf", bytes), -1, -1, true);
  EXPECT_TRUE(io_->Aborting);
  ASSERT_EQ(Image().GetHeight(), kMfManySide);
  EXPECT_EQ(Rgb(kMfManySide - 1, kMfManySide - 1), 0xFFFFFFu);
  EXPECT_EQ(Image().GetAlphaChannel()->GetScanline(kMfManySide - 1)[kMfManySide - 1], 0);
  // One render draws the pixel.
  SetMetafileBandBytes(0);
  io_->LoadMetafile(Write("exclusions.emf", bytes), -1, -1, true);
  EXPECT_FALSE(io_->Aborting);
  EXPECT_EQ(Rgb(kMfManySide - 1, kMfManySide - 1), 0xFF0000u);
}

// ---- the fixtures -------------------------------------------------------------------

// The rule for "close": the exporter's PNG is anti-aliasing-free but draws
// line joins, curve flattening and pixel centres its own way. A pixel
// matches when every channel is within kMfTolerance of the reference pixel
// or of one of its eight neighbours (edges may move by one pixel); at most
// 1 in 1000 pixels may match neither, and at most 1 in 20 may differ from
// the reference pixel at the same place.
constexpr int kMfTolerance = 40;

bool MfNear(const Byte* a, const Byte* b) {
  return std::abs(a[0] - b[0]) <= kMfTolerance && std::abs(a[1] - b[1]) <= kMfTolerance &&
         std::abs(a[2] - b[2]) <= kMfTolerance;
}

TEST_F(IOMetafile, FixturesLookLikeTheirExportersRender) {
  const std::string dir = LUMIQA_TEST_DATA "/metafile/";
  for (const char* name : {"shapes", "text", "dib"}) {
    TVQBitmap reference;
    TIOParamsVals params(nullptr);
    TFileStream png(dir + name + ".png", fmOpenRead);
    std::unique_ptr<TVQMask> mask;
    bool aborting = false;
    TVQProgressRec progress;
    progress.Aborting = &aborting;
    LoadPngImage(png, &reference, &params, true, mask, false, progress);
    ASSERT_FALSE(aborting) << name;
    ASSERT_EQ(reference.GetPixelFormat(), vqRGB24);
    const int w = reference.GetWidth(), h = reference.GetHeight();
    for (const char* ext : {".emf", ".wmf"}) {
      SCOPED_TRACE(std::string(name) + ext);
      io_->SetBackground(clWhite);
      // At its own size, where one unit of the frame is one pixel. The
      // exporter's frames run a little past the drawing (up to 3 %), so the
      // render is compared on what both cover.
      io_->LoadMetafile(dir + name + ext, -1, -1, false);
      ASSERT_FALSE(io_->Aborting);
      ASSERT_GE(Image().GetWidth(), w);
      ASSERT_GE(Image().GetHeight(), h);
      ASSERT_LE(Image().GetWidth(), w * 103 / 100);
      ASSERT_LE(Image().GetHeight(), h * 105 / 100);
      int unmatched = 0, moved = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const Byte* mine = Image().GetScanline(y) + 3 * x;
          if (MfNear(mine, reference.GetScanline(y) + 3 * x)) continue;
          ++moved;
          bool near = false;
          for (int dy = -1; dy <= 1 && !near; ++dy)
            for (int dx = -1; dx <= 1 && !near; ++dx) {
              const int nx = x + dx, ny = y + dy;
              if (nx >= 0 && ny >= 0 && nx < w && ny < h) near = MfNear(mine, reference.GetScanline(ny) + 3 * nx);
            }
          unmatched += !near;
        }
      EXPECT_LE(unmatched, w * h / 1000) << "pixels matching nothing near them";
      EXPECT_LE(moved, w * h / 20) << "pixels differing in place";
    }
  }
}

}  // namespace
