/*
 * Checks that each pixel routine's TBitmap entry point gives exactly what its core gives on rows,
 * and how bitmaps become rows and back. BitmapRows converts a bitmap to 24 bits in place and views
 * its bottom-up rows, while BitmapFromRows and BitmapWrittenBy make new 24-bit bitmaps. MakeSource
 * writes a bitmap through ScanLine in its own format and records the colours it should show once
 * at 24 bits. Each Routine pairs a bitmap call with a rows call, so one loop can compare the two
 * across formats, sizes, null and empty input.
 */
#include "app/pixels/BitmapRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/pixels/Level.h"
#include "app/pixels/PhotoAdjust.h"
#include "app/pixels/RemoveHighLight.h"
#include "app/pixels/RotateImage.h"
#include "app/pixels/uSmooth.h"
#include "app/pixels/uStain.h"
#include "platform/gdi/DeviceContext.h"  // complete handle types for GetDIBits
#include "platform/gdi/Gdi.h"
#include "platform/rtl/compute/PictureMemory.h"
#include "tests/app/pixels/RowImageTestSupport.h"

namespace {

// A fixed mix of x, y and a salt, so every run paints the same pseudo-random bytes; each salt
// gives its own pattern for colours, palette indices and the 32-bit filler byte.
unsigned Hash(int x, int y, unsigned salt) {
  unsigned h = unsigned(x) * 73856093u ^ unsigned(y) * 19349663u ^ salt * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  return h ^ (h >> 15);
}

// Skin with a little grain and a bright spot in the middle, or plain noise.
BGR Content(int x, int y, int w, int h, bool skin) {
  unsigned n = Hash(x, y, 7);
  if (!skin)
    return BGR{Byte(n), Byte(n >> 8), Byte(n >> 16)};
  // n % 7 - 3 gives grain from -3 to 3; the 3 x 3 block about (w / 2, h / 2) is the bright spot
  // the highlight tests rely on finding.
  int grain = int(n % 7) - 3;
  if (std::abs(x - w / 2) <= 1 && std::abs(y - h / 2) <= 1)
    return BGR{Byte(225 + grain), Byte(235 + grain), Byte(250 + grain / 2)};
  return BGR{Byte(120 + grain), Byte(140 + grain), Byte(200 + grain)};
}

// A bitmap written through ScanLine in its own format, and the colours that
// format holds as a top-down picture: what the routines must see once the
// bitmap is at 24 bits.
struct Source {
  std::unique_ptr<TBitmap> Bitmap;
  RowImageBuffer Colours;
};

Source MakeSource(int w, int h, TPixelFormat format, bool skin) {
  Source s{std::make_unique<TBitmap>(w, h, format), RowImageBuffer(w, h)};
  // In pf8bit each pixel's index comes from the hash and its expected colour is that palette
  // entry, so Content is not used for that format.
  const std::vector<RGBQUAD> table = s.Bitmap->ColorTable();
  for (int y = 0; y < h; ++y) {
    Byte* row = static_cast<Byte*>(s.Bitmap->ScanLine(y));
    for (int x = 0; x < w; ++x) {
      BGR c = Content(x, y, w, h, skin);
      if (format == pf8bit) {
        row[x] = Byte(Hash(x, y, 3) % table.size());
        const RGBQUAD& q = table[row[x]];
        c = BGR{q.rgbBlue, q.rgbGreen, q.rgbRed};
      } else if (format == pf32bit) {
        Byte* p = row + x * 4;
        p[0] = c.B, p[1] = c.G, p[2] = c.R, p[3] = Byte(Hash(x, y, 5));  // the fourth byte is not a colour
      } else {
        Byte* p = row + x * 3;
        p[0] = c.B, p[1] = c.G, p[2] = c.R;
      }
      // Colours is filled top-down by (x, y), whatever order the bitmap keeps its rows in, so
      // later checks read it with At.
      Put(s.Colours, x, y, c);
    }
  }
  return s;
}

// The bitmap is 24 bits and holds exactly the picture's pixels.
testing::AssertionResult SamePixels(TBitmap& bitmap, const RowImage& want) {
  // The format is checked first: a bitmap not yet at 24 bits would be read below with the wrong
  // bytes per pixel.
  if (bitmap.PixelFormat() != pf24bit)
    return testing::AssertionFailure() << "pixel format " << int(bitmap.PixelFormat());
  if (bitmap.Width() != want.Width || bitmap.Height() != want.Height)
    return testing::AssertionFailure() << "size " << bitmap.Width() << "x" << bitmap.Height() << ", want "
                                       << want.Width << "x" << want.Height;
  for (int y = 0; y < want.Height; ++y) {
    const Byte* row = static_cast<const Byte*>(bitmap.ScanLine(y));
    for (int x = 0; x < want.Width; ++x) {
      // Only the first differing pixel is reported, with both colours as B/G/R.
      BGR got{row[x * 3], row[x * 3 + 1], row[x * 3 + 2]}, w = At(want, x, y);
      if (!(got == w))
        return testing::AssertionFailure() << "pixel " << x << "," << y << ": " << int(got.B) << "/" << int(got.G)
                                           << "/" << int(got.R) << ", want " << int(w.B) << "/" << int(w.G) << "/"
                                           << int(w.R);
    }
  }
  return testing::AssertionSuccess();
}

// A routine through its bitmap entry point and through its core on rows.
// Each gives the new picture, or none when the routine works in place.
struct Routine {
  std::string Name;
  std::function<std::unique_ptr<TBitmap>(TBitmap*)> OnBitmap;
  std::function<std::optional<RowImageBuffer>(const RowImage&)> OnRows;
};

// These overloads let one generic lambda hand a routine's own result on as input: a bitmap result
// becomes its raw pointer, a buffer becomes its RowImage view.
TBitmap* Arg(const std::unique_ptr<TBitmap>& b) { return b.get(); }
RowImage Arg(const RowImageBuffer& b) { return b; }

// `f(picture, width, height)` is written once and called with a TBitmap* and with a RowImage.
template <typename F>
Routine Making(std::string name, F f) {
  // A null bitmap is passed through with size 0 x 0, so the entry point itself meets the null and
  // its refusal can be tested.
  return {name, [f](TBitmap* b) { return f(b, b ? b->Width() : 0, b ? b->Height() : 0); },
          [f](const RowImage& r) -> std::optional<RowImageBuffer> { return f(r, r.Width, r.Height); }};
}
template <typename F>
Routine InPlace(std::string name, F f) {
  return {name,
          [f](TBitmap* b) {
            f(b, b ? b->Width() : 0, b ? b->Height() : 0);
            // An empty pointer and nullopt both mean the routine wrote into its input, and the
            // tests then compare the inputs instead.
            return std::unique_ptr<TBitmap>();
          },
          [f](const RowImage& r) -> std::optional<RowImageBuffer> {
            f(r, r.Width, r.Height);
            return std::nullopt;
          }};
}

std::vector<Routine> Routines() {
  // Odd target sizes give results with row padding even from 1 x 1 sources; (w + 1) / 2, (h + 2) /
  // 3 and max(h - 1, 1) never ask for a zero size.
  return {
      Making("EnlargeBicubic", [](auto p, int w, int h) { return EnlargeBicubic(p, 2 * w + 1, h + 3); }),
      Making("ReduceAverage", [](auto p, int w, int h) { return ReduceAverage(p, (w + 1) / 2, (h + 2) / 3); }),
      Making("ResizePicture", [](auto p, int w, int h) { return ResizePicture(p, w + 3, std::max(h - 1, 1)); }),
      Making("RotateAnyAngle 30", [](auto p, int, int) { return RotateAnyAngle(p, 30); }),
      Making("RotateAnyAngle -135.5", [](auto p, int, int) { return RotateAnyAngle(p, -135.5); }),
      Making("Rotate90", [](auto p, int, int) { return Rotate90(p); }),
      Making("Rotate180", [](auto p, int, int) { return Rotate180(p); }),
      Making("Rotate270", [](auto p, int, int) { return Rotate270(p); }),
      Making("SmoothPicture", [](auto p, int, int) { return SmoothPicture(p, 3); }),
      Making("BlendByDifference",
             [](auto p, int, int) {
               // smoothed is a bitmap or a buffer depending on which path runs; Arg turns it into
               // what BlendByDifference takes on that path.
               auto smoothed = SmoothPicture(p, 2);
               return BlendByDifference(p, Arg(smoothed), 0, {}, 50, 40);
             }),
      Routine{"ApplyHighlightRemoval",
              [](TBitmap* b) {
                // The bitmap form keeps the prepared mask as the current one and
                // ApplyHighlightRemoval(b, 60) reads it, so the two calls must come in this order;
                // the rows form passes the mask directly.
                PrepareHighlightMask(b);
                return ApplyHighlightRemoval(b, 60);
              },
              [](const RowImage& r) -> std::optional<RowImageBuffer> {
                return ApplyHighlightRemoval(PrepareHighlightMask(r), 60);
              }},
      InPlace("ChannelCurveAdjust", [](auto p, int, int) { ChannelCurveAdjust(p, {180, 130, 110}, {190, 150, 60}); }),
      InPlace("AutoLevels", [](auto p, int, int) { AutoLevels(p); }),
      InPlace("ErasePatch", [](auto p, int w, int h) { ErasePatch(p, TPoint{w / 2, h / 2}, 2, 1.0); }),
      InPlace("ErasePatch at half zoom", [](auto p, int w, int h) { ErasePatch(p, TPoint{w, h - 1}, 3, 0.5); }),
  };
}

struct Size {
  int W, H;
};
// Widths 1, 2, 5, 6 and 17 give 3, 6, 15, 18 and 51 pixel bytes, padded in a 24-bit bitmap to 4,
// 8, 16, 20 and 52; one-row and one-column sizes test the edges.
const Size kSizes[] = {{1, 1}, {1, 6}, {6, 1}, {2, 2}, {5, 3}, {17, 11}};

TEST(BitmapRows, ViewsTheBitmapsOwnBottomUpRows) {
  for (Size s : kSizes) {
    SCOPED_TRACE(std::to_string(s.W) + "x" + std::to_string(s.H));
    TBitmap bitmap(s.W, s.H, pf24bit);
    RowImage rows = BitmapRows(&bitmap);
    ASSERT_EQ(rows.Width, s.W);
    ASSERT_EQ(rows.Height, s.H);
    // A negative stride of one bitmap row: row 0 of the view is the top ScanLine, and later rows
    // step back through memory, as bottom-up bitmaps are stored.
    EXPECT_EQ(rows.Stride, -std::ptrdiff_t(bitmap.RowBytes()));
    // Each row must be the bitmap's own memory, not a copy.
    for (int y = 0; y < s.H; ++y)
      EXPECT_EQ(rows.Row(y), bitmap.ScanLine(y)) << "row " << y;
  }
}

TEST(BitmapRows, ConvertsTo24BitsInPlaceFirst) {
  for (TPixelFormat format : {pf32bit, pf8bit, pfDevice}) {
    SCOPED_TRACE(int(format));
    // A device-format bitmap is made by writing it as 32 bits and then switching it, so its
    // expected colours are still known.
    Source s = MakeSource(5, 3, format == pfDevice ? pf32bit : format, false);
    if (format == pfDevice)
      s.Bitmap->SetPixelFormat(pfDevice);
    RowImage rows = BitmapRows(s.Bitmap.get());
    EXPECT_EQ(s.Bitmap->PixelFormat(), pf24bit);
    // After the conversion the view points into the converted bitmap itself.
    EXPECT_EQ(rows.Row(0), s.Bitmap->ScanLine(0));
    EXPECT_TRUE(SamePixels(*s.Bitmap, s.Colours));
  }
}

TEST(BitmapRows, EmptyBitmapGivesAnEmptyViewAndNullIsRefused) {
  TBitmap empty;
  EXPECT_TRUE(BitmapRows(&empty).Empty());
  // Even an empty bitmap is left at 24 bits.
  EXPECT_EQ(empty.PixelFormat(), pf24bit);
  EXPECT_THROW(BitmapRows(nullptr), EInvalidGraphicOperation);
}

TEST(BitmapFromRows, CopiesTopDownAndBottomUpRowsIntoANew24BitBitmap) {
  for (Size s : kSizes) {
    SCOPED_TRACE(std::to_string(s.W) + "x" + std::to_string(s.H));
    RowImageBuffer topDown(s.W, s.H);
    for (int y = 0; y < s.H; ++y)
      for (int x = 0; x < s.W; ++x)
        Put(topDown, x, y, Content(x, y, s.W, s.H, false));
    std::unique_ptr<TBitmap> copy = BitmapFromRows(topDown);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(SamePixels(*copy, topDown));
    // And back from the bitmap's own bottom-up rows.
    std::unique_ptr<TBitmap> again = BitmapFromRows(BitmapRows(copy.get()));
    // A round trip from the bitmap's own view yields new memory holding the same top-down pixels.
    EXPECT_NE(again->ScanLine(0), copy->ScanLine(0));
    EXPECT_TRUE(SamePixels(*again, topDown));
  }
  EXPECT_THROW(BitmapFromRows(RowImage{}), EInvalidGraphicOperation);
}

// A photo-sized result made in a block kept dirty from an earlier picture:
// the writer's pixels everywhere and zero in the rows' padding, as in a
// fresh block; the white picture and the unset rows of a buffer likewise
// cover every byte of theirs.
TEST(BitmapWrittenBy, OverAKeptDirtyBlockHoldsOnlyTheWritersPixelsAndZeroPadding) {
  // 1501 pixels make 4503 bytes, padded to 4504; times 2000 rows that is 9,008,000 bytes.
  constexpr int kW = 1501, kH = 2000;  // 4504-byte rows, 9 MB: a mapped block
  const std::int64_t bytes = std::int64_t(RowImageStride(kW)) * kH;
  // Blocks are kept however large the test program is beside them.
  struct TNoResidentLimit {
    // The limit is lifted in the constructor and set back in the destructor, so it returns even
    // when an ASSERT ends the test early.
    TNoResidentLimit() { SetPictureKeptResidentLimit(0); }
    ~TNoResidentLimit() { SetPictureKeptResidentLimit(kPictureKeptResidentTenths); }
  } noLimit;
  // Frees all kept memory, takes one block of exactly this size unfilled, stains it with 0xAB and
  // frees it so it is kept; the next picture of this size can then reuse it dirty, and its address
  // is returned to check that.
  auto keepDirty = [&]() -> const std::uint8_t* {
    ReturnKeptPictureMemory();
    std::uint8_t* dirty = AllocatePictureMemory(bytes, bytes, TPictureFill::ByCaller);
    if (!dirty) return nullptr;
    std::memset(dirty, 0xAB, std::size_t(bytes));
    FreePictureMemory(dirty);
    EXPECT_EQ(PictureMemoryMappedNow().keptBlocks, 1);
    return dirty;
  };
  const std::uint8_t* dirty = keepDirty();
  ASSERT_NE(dirty, nullptr);
  std::unique_ptr<TBitmap> made = BitmapWrittenBy(kW, kH, [](const RowImage& rows) {
    for (int y = 0; y < rows.Height; ++y) std::memset(rows.Row(y), y % 251, std::size_t(rows.Width) * 3);
  });
  // In bottom-up storage the bottom row ScanLine(kH - 1) sits at the block's start, so its address
  // shows the dirty block was taken.
  ASSERT_EQ(static_cast<const std::uint8_t*>(made->ScanLine(kH - 1)), dirty) << "the kept block is reused";
  std::int64_t wrong = 0;
  for (int y = 0; y < kH; ++y) {
    const auto* row = static_cast<const std::uint8_t*>(made->ScanLine(y));
    // Bytes 0 to 4502 must hold the row's y % 251; byte 4503 is the row's only padding and must be
    // zero rather than 0xAB.
    for (int i = 0; i < RowImageStride(kW); ++i) wrong += row[i] != (i < kW * 3 ? y % 251 : 0);
  }
  EXPECT_EQ(wrong, 0);
  made.reset();

  dirty = keepDirty();
  RowImageBuffer white(kW, kH);
  ASSERT_EQ(white.Row(0), dirty);
  // A default buffer is white over the whole block, padding included.
  EXPECT_EQ(std::count(white.Row(0), white.Row(0) + bytes, Byte(255)), bytes);
  white = RowImageBuffer();

  dirty = keepDirty();
  RowImageBuffer unset(kW, kH, RowImageBuffer::Unset{});
  ASSERT_EQ(unset.Row(0), dirty);
  wrong = 0;
  // With kW * 3 equal to 4503 and the stride 4504, both checks read the row's single padding byte,
  // which an Unset buffer still makes 255.
  for (int y = 0; y < kH; ++y) wrong += unset.Row(y)[kW * 3] != 255 || unset.Row(y)[RowImageStride(kW) - 1] != 255;
  EXPECT_EQ(wrong, 0) << "the padding is white";
  unset = RowImageBuffer();
  // No kept block is left behind for the tests that follow.
  ReturnKeptPictureMemory();
}

TEST(BitmapEntryPoints, GiveTheCoresPixelsForEverySourceFormatAndSize) {
  const std::vector<Routine> routines = Routines();
  for (TPixelFormat format : {pf24bit, pf32bit, pf8bit})
    for (Size s : kSizes)
      for (bool skin : {false, true})
        for (const Routine& routine : routines) {
          SCOPED_TRACE(routine.Name + " on " + std::to_string(s.W) + "x" + std::to_string(s.H) + " format " +
                       std::to_string(int(format)) + (skin ? " skin" : " noise"));
          Source source = MakeSource(s.W, s.H, format, skin);
          // The core works on a copy of the expected colours, so both paths start from the same
          // pixels and the source's colours remain for the later check.
          RowImageBuffer rows = RowImageBuffer::CopyOf(source.Colours);
          // For an in-place routine the view of rows is written, so rows afterwards holds the
          // core's result.
          std::optional<RowImageBuffer> expected = routine.OnRows(rows);
          std::unique_ptr<TBitmap> made = routine.OnBitmap(source.Bitmap.get());
          if (expected) {
            ASSERT_TRUE(made);
            EXPECT_TRUE(SamePixels(*made, *expected));
            // The source is alive, at 24 bits, with its colours as they were.
            EXPECT_TRUE(SamePixels(*source.Bitmap, source.Colours));
          } else {
            EXPECT_FALSE(made);
            // For an in-place routine the bitmap itself, now at 24 bits, must match the rows the
            // core changed.
            EXPECT_TRUE(SamePixels(*source.Bitmap, rows));
          }
        }
}

TEST(BitmapEntryPoints, RefuseNullAndHandleEmptyBitmapsAsTheCoresDo) {
  for (const Routine& routine : Routines()) {
    SCOPED_TRACE(routine.Name);
    EXPECT_THROW(routine.OnBitmap(nullptr), EInvalidGraphicOperation);
    TBitmap empty;
    bool coreThrows = false;
    try {
      // Whether the core throws on an empty view decides what the bitmap entry point must do with
      // an empty bitmap.
      routine.OnRows(RowImage{});
    } catch (const EInvalidGraphicOperation&) {
      coreThrows = true;
    }
    if (coreThrows) {
      EXPECT_THROW(routine.OnBitmap(&empty), EInvalidGraphicOperation);
    } else {
      // A routine that accepts empty input returns no bitmap and leaves the bitmap empty.
      EXPECT_FALSE(routine.OnBitmap(&empty));
      EXPECT_TRUE(empty.Empty());
    }
  }
}

// The turns read the rows converted to 24 bits; the pixels must be those a
// 32-bit GetDIBits of the source gives, for every format a bitmap can have.
TEST(BitmapEntryPoints, ExactTurnsGiveTheColoursOfThe32BitDibCall) {
  struct Turn {
    const char* Name;
    std::unique_ptr<TBitmap> (*Run)(TBitmap*);
    bool Swaps;
    // The source pixel of result pixel (x, y).
    std::pair<int, int> (*From)(int x, int y, int W, int H);
  };
  const Turn turns[] = {
      {"Rotate90", &Rotate90, true, [](int x, int y, int, int H) { return std::pair{y, H - 1 - x}; }},
      {"Rotate180", &Rotate180, false, [](int x, int y, int W, int H) { return std::pair{W - 1 - x, H - 1 - y}; }},
      {"Rotate270", &Rotate270, true, [](int x, int y, int W, int) { return std::pair{W - 1 - y, x}; }},
  };
  const int W = 7, H = 5;
  for (TPixelFormat format : {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit})
    for (const Turn& turn : turns) {
      SCOPED_TRACE(std::string(turn.Name) + " format " + std::to_string(int(format)));
      TBitmap source(W, H, format);
      for (int y = 0; y < H; ++y) {
        Byte* row = static_cast<Byte*>(source.ScanLine(y));
        // Random bytes over the whole row make palette indices and 15/16-bit values arbitrary, so
        // every format's conversion is exercised.
        for (int i = 0; i < source.RowBytes(); ++i)
          row[i] = Byte(Hash(i, y, 11));
      }
      BITMAPINFO bi;
      bi.bmiHeader.biWidth = W;
      bi.bmiHeader.biHeight = H;
      bi.bmiHeader.biBitCount = 32;
      std::vector<Byte> dib(std::size_t(W) * H * 4);
      HDC dc = CreateCompatibleDC(nullptr);
      // GetDIBits returns the number of rows copied; asked for 32 bits it converts every format,
      // and that conversion is the reference the turns must match.
      ASSERT_EQ(GetDIBits(dc, source.Handle(), 0, UINT(H), dib.data(), &bi, DIB_RGB_COLORS), H);
      DeleteDC(dc);
      std::unique_ptr<TBitmap> turned = turn.Run(&source);
      // Quarter turns swap width and height: the 7 x 5 source turns into 5 x 7.
      const int RW = turn.Swaps ? H : W, RH = turn.Swaps ? W : H;
      RowImageBuffer want(RW, RH);
      for (int y = 0; y < RH; ++y)
        for (int x = 0; x < RW; ++x) {
          // For Rotate90 with H = 5, result (0, 0) reads source (0, 4) and result (4, 0) reads
          // source (0, 0): the result's top row is the source's left column read bottom to top.
          auto [sx, sy] = turn.From(x, y, W, H);
          const Byte* p = &dib[(std::size_t(H - 1 - sy) * W + std::size_t(sx)) * 4];  // bottom-up rows
          Put(want, x, y, BGR{p[0], p[1], p[2]});
        }
      EXPECT_TRUE(SamePixels(*turned, want));
    }
}

TEST(HighlightEntryPoints, KeepTheMaskOfThePreparedPatch) {
  Source patch = MakeSource(17, 11, pf32bit, true);
  const HighlightMask& kept = PrepareHighlightMask(patch.Bitmap.get());
  // The bitmap form returns the mask kept as current, not a copy of it.
  EXPECT_EQ(&kept, &CurrentHighlightMask());
  const HighlightMask core = PrepareHighlightMask(patch.Colours);
  ASSERT_EQ(kept.Highlight, core.Highlight);
  // The pixels are the patch's own rows, shared rather than copied.
  EXPECT_TRUE(patch.Bitmap->SharesPixels());
  const RowImage keptPixels = kept.PixelRows();
  ASSERT_EQ(keptPixels.Width, 17);
  ASSERT_EQ(keptPixels.Height, 11);
  // core.Pixels is packed at 17 * 3 bytes a row with no padding, so each kept row is compared with
  // its slice.
  for (int y = 0; y < 11; ++y)
    ASSERT_EQ(std::memcmp(keptPixels.Row(y), &core.Pixels[std::size_t(y) * 17 * 3], 17 * 3), 0) << y;
  int highlights = 0;
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < 17; ++x) {
      highlights += core.Highlight[std::size_t(y) * 17 + std::size_t(x)];
      // The kept mask's sampling must agree with sampling the core's mask at every pixel.
      EXPECT_EQ(SampleSurroundings(y, x), SampleSurroundings(core, y, x)) << x << "," << y;
    }
  EXPECT_GT(highlights, 0);  // the fixture must reach the re-colouring

  // A patch of another size is not the one the mask was made from.
  TBitmap other(17, 10, pf24bit);
  // A 17 x 10 bitmap does not match the 17 x 11 patch the mask came from, so the removal is
  // refused.
  EXPECT_THROW(ApplyHighlightRemoval(&other, 50), EInvalidGraphicOperation);
}

TEST(HighlightEntryPoints, RemovalStartsFromTheCurrentPatch) {
  Source patch = MakeSource(17, 11, pf24bit, true);
  PrepareHighlightMask(patch.Bitmap.get());
  const HighlightMask& mask = CurrentHighlightMask();
  RowImageBuffer want = ApplyHighlightRemoval(mask, 40);
  // Drawn on since the mask was made: a highlight pixel and one that is not.
  // Only the second shows; the first is re-coloured from the mask's copy.
  for (bool highlight : {true, false}) {
    std::size_t i = 0;
    // Finds the first pixel of each kind in row-major order; i % 17 and i / 17 turn the index back
    // into x and y.
    while (i < mask.Highlight.size() && bool(mask.Highlight[i]) != highlight)
      ++i;
    ASSERT_LT(i, mask.Highlight.size());
    const int x = int(i % 17), y = int(i / 17);
    // Byte 1 of a pixel is green in BGR order.
    static_cast<Byte*>(patch.Bitmap->ScanLine(y))[x * 3 + 1] = 3;
    // want was made before this drawing, so only the change on the non-highlight pixel is added to
    // it.
    if (!highlight)
      want.Row(y)[x * 3 + 1] = 3;
  }
  std::unique_ptr<TBitmap> result = ApplyHighlightRemoval(patch.Bitmap.get(), 40);
  EXPECT_TRUE(SamePixels(*result, want));
}

// The step's scratch (runs of rows, ring counts) stays for its next
// rectangle, so that one does not touch fresh memory again, and goes with
// the mask when the step ends.
TEST(HighlightEntryPoints, TheScratchStaysForTheNextRectangleUntilTheStepEnds) {
  Source first = MakeSource(61, 47, pf24bit, true), second = MakeSource(83, 29, pf24bit, true);
  ReleaseHighlightMask();
  // Released first, so the first prepare below starts from no scratch.
  ASSERT_EQ(KeptHighlightScratchBytes(), 0u);
  PrepareHighlightMask(first.Bitmap.get());
  const std::size_t kept = KeptHighlightScratchBytes();
  // At least one int for each of the patch's 47 rows.
  EXPECT_GT(kept, std::size_t(47) * sizeof(int));
  for (Source* patch : {&second, &first}) {
    const HighlightMask& mask = PrepareHighlightMask(patch->Bitmap.get());
    // A differently sized patch, then the first again, never shrinks the scratch.
    EXPECT_GE(KeptHighlightScratchBytes(), kept);
    EXPECT_EQ(mask.Highlight, PrepareHighlightMask(patch->Colours).Highlight);
  }
  ReleaseHighlightMask();
  EXPECT_EQ(KeptHighlightScratchBytes(), 0u);
  // Releasing also lets go of the first patch's pixels the mask shared.
  EXPECT_FALSE(first.Bitmap->SharesPixels());
}

// Written in place into the patch's rows of a larger picture: the rows of
// the removal's own result, and not a byte around them.
TEST(HighlightEntryPoints, RemovalIntoRowsOfALargerPictureTouchesOnlyThem) {
  Source patch = MakeSource(17, 11, pf24bit, true);
  const HighlightMask mask = PrepareHighlightMask(patch.Colours);
  const RowImageBuffer want = ApplyHighlightRemoval(mask, 60);
  int recoloured = 0;
  for (int y = 0; y < 11; ++y) recoloured += std::memcmp(want.Row(y), patch.Colours.Row(y), 17 * 3) != 0;
  ASSERT_GT(recoloured, 0) << "the fixture must reach the re-colouring";
  RowImageBuffer picture(30, 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 90; ++x) picture.Row(y)[x] = Byte(Hash(x, y, 9));
  const RowImageBuffer before = RowImageBuffer::CopyOf(picture);
  const int left = 6, top = 4;
  // A 17 x 11 view starting at pixel (6, 4), with the picture's stride so it steps through the
  // picture's own rows.
  const RowImage into{17, 11, picture.Row(top) + left * 3, picture.View().Stride};
  ApplyHighlightRemovalInto(mask, 60, into);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) {
      const bool inside = x >= left && x < left + 17 && y >= top && y < top + 11;
      // Inside the rectangle the removal's result is expected, outside it the bytes from before.
      const Byte* expected = inside ? want.Row(y - top) + (x - left) * 3 : before.Row(y) + x * 3;
      ASSERT_EQ(std::memcmp(picture.Row(y) + x * 3, expected, 3), 0) << x << "," << y;
    }
  // A view one pixel narrower than the mask is refused.
  const RowImage smaller{16, 11, picture.Row(0), picture.View().Stride};
  EXPECT_THROW(ApplyHighlightRemovalInto(mask, 60, smaller), EInvalidGraphicOperation);
}

TEST(ErasePatchOnBitmap, TellsWhetherItFilledAsTheCoreDoes) {
  const struct {
    TPoint Position;
    int Radius;
    double Zoom;
    bool Fills;
  } cases[] = {
      {{4, 3}, 2, 1.0, true},
      {{0, 0}, 3, 1.0, true},
      {{4, 3}, 3, 0.5, true},     // radius 6 about the corner (8, 6)
      {{40, 40}, 2, 1.0, false},  // its ring lies off the picture
      {{4, 3}, 0, 1.0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Position.X) + "," + std::to_string(c.Position.Y) + " r " + std::to_string(c.Radius));
    Source image = MakeSource(9, 7, pf32bit, false);
    RowImageBuffer rows = RowImageBuffer::CopyOf(image.Colours);
    // The rows and the bitmap must report the same fill and end with the same pixels.
    EXPECT_EQ(ErasePatch(rows, c.Position, c.Radius, c.Zoom), c.Fills);
    EXPECT_EQ(ErasePatch(image.Bitmap.get(), c.Position, c.Radius, c.Zoom), c.Fills);
    EXPECT_TRUE(SamePixels(*image.Bitmap, rows));
  }
}

TEST(SmoothingEntryPoints, PassProgressOnForEveryRow) {
  Source source = MakeSource(6, 4, pf24bit, false);
  std::vector<std::pair<int, int>> heard;
  RowProgress progress = [&](int done, int total) { heard.emplace_back(done, total); };
  // Four rows give the calls (1, 4) through (4, 4), one per row and in order.
  const std::vector<std::pair<int, int>> everyRow = {{1, 4}, {2, 4}, {3, 4}, {4, 4}};
  std::unique_ptr<TBitmap> smoothed = SmoothPicture(source.Bitmap.get(), 3, progress);
  EXPECT_EQ(heard, everyRow);
  heard.clear();
  BlendByDifference(source.Bitmap.get(), smoothed.get(), 10, progress, 50, 40);
  EXPECT_EQ(heard, everyRow);
  TBitmap shorter(6, 3, pf24bit);
  // A second picture with fewer rows than the source is refused.
  EXPECT_THROW(BlendByDifference(source.Bitmap.get(), &shorter, 10, {}, 50, 40), EInvalidGraphicOperation);
}

}  // namespace
