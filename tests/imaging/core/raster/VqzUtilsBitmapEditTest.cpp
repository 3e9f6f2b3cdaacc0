// TVQBitmap: pixels and palette, the alpha channel, copies from framework
// bitmaps, pixel-format requests and the Part's edge cases.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "tests/imaging/core/BitmapTestSupport.h"
#include "imaging/core/base/vqzutils.h"
#include "platform/graphics/Bitmap.h"

using namespace bitmaptest;

namespace {

TEST(BitmapPixels, GetPixelRGBReadsEveryFormat) {
  auto bits = NewBitmap(vqMemoryBuffer, 9, 1, vqBits1);
  // Byte 1 holds pixels 8 to 15 with the high bit first, so 0x80 sets pixel 8 only.
  bits->GetScanline(0)[1] = 0x80;
  EXPECT_EQ(bits->GetPixelRGB(8, 0), (TRGBPixel{255, 255, 255}));
  EXPECT_EQ(bits->GetPixelRGB(7, 0), TRGBPixel{});

  auto pal = NewBitmap(vqMemoryBuffer, 2, 1, vqPalette8);
  pal->SetPaletteColor(7, TRGBPixel{1, 2, 3});
  pal->SetPixelByte(1, 0, 7);
  EXPECT_EQ(pal->GetPixelRGB(1, 0), (TRGBPixel{1, 2, 3}));

  auto g16 = NewBitmap(vqMemoryBuffer, 1, 1, vqGray16);
  // A 16-bit gray pixel gives its high byte to all three channels.
  g16->Fill(0xAB12);
  EXPECT_EQ(g16->GetPixelRGB(0, 0), (TRGBPixel{0xAB, 0xAB, 0xAB}));

  auto f = NewBitmap(vqMemoryBuffer, 3, 1, vq32f);
  const float values[3] = {0.999f, 2.0f, std::numeric_limits<float>::quiet_NaN()};
  std::memcpy(f->GetScanline(0), values, sizeof values);
  // 0.999 x 255 = 254.7, which truncates to 254.
  EXPECT_EQ(f->GetPixelRGB(0, 0), (TRGBPixel{254, 254, 254}));  // truncated
  EXPECT_EQ(f->GetPixelRGB(1, 0), (TRGBPixel{254, 254, 254}));  // 510: its low byte
  EXPECT_EQ(f->GetPixelRGB(2, 0), TRGBPixel{});

  auto cmyk = NewBitmap(vqMemoryBuffer, 1, 1, vqCMYK);
  const Byte form[4] = {255, 127, 63, 200};
  std::memcpy(cmyk->GetScanline(0), form, 4);
  // These are the bytes that RGBToCMYK gives for (50, 100, 200), so a round trip comes back one
  // short in the first two channels.
  EXPECT_EQ(cmyk->GetPixelRGB(0, 0), (TRGBPixel{49, 99, 200}));
  TVQBitmap none;
  // An empty bitmap reads as black at any coordinate, without throwing.
  EXPECT_EQ(none.GetPixelRGB(5, 5), TRGBPixel{});
}

TEST(BitmapPixels, CMYKFormRoundTrips) {
  EXPECT_EQ(RGBToCMYK(TRGBPixel{50, 100, 200}), (TCMYKPixel{255, 127, 63, 200}));
  EXPECT_EQ(RGBToCMYK(TRGBPixel{}), (TCMYKPixel{0, 0, 0, 1}));
  EXPECT_EQ(CMYKToRGB(TCMYKPixel{255, 127, 63, 200}), (TRGBPixel{49, 99, 200}));
}

TEST(BitmapPixels, PaletteIndexesOutsideAreIgnored) {
  auto b = NewBitmap(vqMemoryBuffer, 1, 1, vqPalette8);
  TRGBPixel c{9, 9, 9};
  // Reads outside 0 to 255 leave the caller's colour as it was.
  b->GetPaletteColor(300, c);
  b->GetPaletteColor(-1, c);
  EXPECT_EQ(c, (TRGBPixel{9, 9, 9}));
  // Index 256 is out of range, so the write is dropped and entry 255 stays black.
  b->SetPaletteColor(256, TRGBPixel{1, 1, 1});
  b->GetPaletteColor(255, c);
  EXPECT_EQ(c, TRGBPixel{});
  auto rgb = NewBitmap(vqMemoryBuffer, 1, 1, vqRGB24);
  // Without a palette the colour is set to black, unlike an out-of-range index, which leaves it
  // alone.
  rgb->GetPaletteColor(0, c);
  EXPECT_EQ(c, TRGBPixel{});
}

// A palette shorter than 256 (a 16-colour file's) keeps its count through
// every copy that moves or re-creates the storage.
TEST(BitmapPixels, AShortPaletteKeepsItsCountThroughCopies) {
  auto copyInto = [](TVQLocation to) {
    // Each step round-trips b through a 1 x 1 bitmap in the given location; Assign takes the size
    // and format along with the pixels.
    return [to](TVQBitmap& b) {
      auto dest = NewBitmap(to, 1, 1, vqRGB24);
      dest->Assign(&b);
      b.Assign(dest.get());
    };
  };
  const struct {
    const char* name;
    std::function<void(TVQBitmap&)> run;
  } steps[] = {
      {"assigned through memory", copyInto(vqMemoryBuffer)},
      {"assigned through a file", copyInto(vqTempFile)},
      {"assigned through a TBitmap", copyInto(vqTBitmap)},
      {"moved to a file", [](TVQBitmap& b) { b.SetLocation(vqTempFile); }},
      {"moved to a TBitmap", [](TVQBitmap& b) { b.SetLocation(vqTBitmap); }},
      {"widened", [](TVQBitmap& b) { b.SetWidth(5); }},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    auto b = NewBitmap(vqMemoryBuffer, 3, 2, vqPalette8);
    b->SetPaletteColor(15, TRGBPixel{1, 2, 3});
    // The count is set after the colour, so entry 15 is inside the count of 16.
    b->SetPaletteCount(16);
    step.run(*b);
    ASSERT_EQ(b->GetPixelFormat(), vqPalette8);
    EXPECT_EQ(b->PaletteCount(), 16);
    TRGBPixel c{9, 9, 9};
    b->GetPaletteColor(15, c);
    EXPECT_EQ(c, (TRGBPixel{1, 2, 3}));
    b->GetPaletteColor(16, c);  // past the count: left as it was
    EXPECT_EQ(c, (TRGBPixel{1, 2, 3}));
  }
  // 1 to 256, and only where there is a palette.
  auto b = NewBitmap(vqMemoryBuffer, 1, 1, vqPalette8);
  // The count is clamped into 1 to 256.
  b->SetPaletteCount(0);
  EXPECT_EQ(b->PaletteCount(), 1);
  b->SetPaletteCount(300);
  EXPECT_EQ(b->PaletteCount(), 256);
  auto rgb = NewBitmap(vqMemoryBuffer, 1, 1, vqRGB24);
  // A format without a palette keeps a count of 0.
  rgb->SetPaletteCount(16);
  EXPECT_EQ(rgb->PaletteCount(), 0);
}

TEST(BitmapPixels, PaletteReachesTheTBitmap) {
  auto b = NewBitmap(vqTBitmap, 2, 2, vqPalette8);
  b->SetPaletteColor(4, TRGBPixel{10, 20, 30});
  const auto table = b->GetTBitmap()->ColorTable();
  // The palette entry is copied field by field into the framework's colour table, with a zero
  // fourth byte.
  EXPECT_EQ(table[4], (RGBQUAD{10, 20, 30, 0}));
}

TEST(BitmapPixels, IsGrayImage) {
  auto rgb = NewBitmap(vqTempFile, 3, 3, vqRGB24);
  // All three bytes of each pixel are equal, so the image is gray.
  rgb->Fill(0x00808080);
  EXPECT_TRUE(rgb->IsGrayImage());
  // On row 2, byte 5 is the last byte of pixel 1, so one pixel stops being gray.
  rgb->GetScanline(2)[5] = 1;
  EXPECT_FALSE(rgb->IsGrayImage());
  auto pal = NewBitmap(vqMemoryBuffer, 1, 1, vqPalette8);
  EXPECT_TRUE(pal->IsGrayImage());
  pal->SetPaletteColor(200, TRGBPixel{1, 2, 3});
  // One non-gray entry is enough, even if no pixel uses it.
  EXPECT_FALSE(pal->IsGrayImage());
  auto bits = NewBitmap(vqMemoryBuffer, 1, 1, vqBits1);
  // A 1-bit image counts as gray.
  EXPECT_TRUE(bits->IsGrayImage());
}

TEST(BitmapPixels, SetPixelByteShortOfFullClearsFull) {
  auto b = NewBitmap(vqMemoryBuffer, 2, 2, vqGray8);
  // A fill with 255 sets Full, and writes of 255 keep it; any lower value clears it.
  b->Fill(255);
  b->SetPixelByte(0, 0, 255);
  EXPECT_TRUE(b->Full);
  b->SetPixelByte(0, 0, 254);
  EXPECT_FALSE(b->Full);
}

// ---- alpha channel ----------------------------------------------------------------

TEST(BitmapAlpha, MadeOnFirstUseFullyOpaque) {
  for (TVQLocation l : {vqMemoryBuffer, vqTempFile, vqTBitmap}) {
    SCOPED_TRACE(LocationName(l));
    auto b = NewBitmap(l, 5, 3, vqRGB24);
    EXPECT_FALSE(b->HasAlphaChannel());
    TVQBitmap* alpha = b->GetAlphaChannel();
    ASSERT_NE(alpha, nullptr);
    EXPECT_TRUE(alpha->IsAlphaChannel());
    EXPECT_EQ(alpha->GetPixelFormat(), vqGray8);
    // The alpha channel stays out of framework storage, even when the image is in it.
    EXPECT_NE(alpha->Location(), vqTBitmap);
    EXPECT_EQ(alpha->GetWidth(), 5);
    EXPECT_TRUE(alpha->Full);
    EXPECT_EQ(alpha->GetAlphaChannel(), nullptr);  // no alpha of an alpha
    EXPECT_EQ(b->GetAlpha(4, 2), 255);
    b->SetAlpha(4, 2, 17);
    EXPECT_FALSE(alpha->Full);
    EXPECT_EQ(alpha->GetPixelByte(4, 2), 17);
    // x = 5 is past the width of 5, so it throws.
    EXPECT_THROW(b->SetAlpha(5, 0, 1), EVQBitmapError);
    b->SetAlpha(4, 2, 255);
    // After the pixel goes back to 255, the sync sets Full again.
    b->SyncAlphaFull();
    EXPECT_TRUE(alpha->Full);
    b->RemoveAlphaChannel();
    EXPECT_FALSE(b->HasAlphaChannel());
  }
  auto standalone = TVQBitmap::CreateAlphaChannel(3, 2, vqTBitmap);
  EXPECT_TRUE(standalone->IsAlphaChannel());
  // A standalone alpha channel asked for in vqTBitmap still ends up in memory.
  EXPECT_EQ(standalone->Location(), vqMemoryBuffer);
  EXPECT_EQ(standalone->GetAlpha(2, 1), 255);
  // An alpha channel cannot take a colour format or an image's contents.
  EXPECT_THROW(standalone->Allocate(2, 2, vqRGB24), EVQBitmapError);
  auto image = NewBitmap(vqMemoryBuffer, 3, 2, vqRGB24);
  EXPECT_THROW(standalone->Assign(image.get()), EVQBitmapError);
}

TEST(BitmapAlpha, MergeTakesTheLargerValue) {
  auto a = NewBitmap(vqMemoryBuffer, 3, 1, vqRGB24);
  auto b = NewBitmap(vqTempFile, 3, 1, vqRGB24);
  // The first SetAlpha makes the channel, and the other pixels start at 255.
  a->SetAlpha(0, 0, 10);
  a->SetAlpha(1, 0, 200);
  b->GetAlphaChannel()->Fill(100);
  // Per pixel: max(10, 100) = 100, max(200, 100) = 200 and max(255, 100) = 255.
  a->MergeAlphaRectTo(b.get(), 0, 0, 0, 0, 3, 1);
  EXPECT_EQ(b->GetAlpha(0, 0), 100);
  EXPECT_EQ(b->GetAlpha(1, 0), 200);
  EXPECT_EQ(b->GetAlpha(2, 0), 255);
  // Source pixels 1 and 2 go onto pixels 0 and 1: max(10, 200) = 200 and max(200, 255) = 255.
  a->MergeAlphaRectTo(a.get(), 1, 0, 0, 0, 2, 1);  // within one image
  EXPECT_EQ(a->GetAlpha(0, 0), 200);
  EXPECT_EQ(a->GetAlpha(1, 0), 255);
}

TEST(BitmapAlpha, AssignFromTheOwnAlphaChannel) {
  auto b = NewBitmap(vqMemoryBuffer, 2, 2, vqGray8);
  b->SetAlpha(1, 1, 7);
  // The image becomes a copy of its alpha channel's values, as an ordinary gray image.
  b->Assign(b->GetAlphaChannel());
  EXPECT_EQ(b->GetPixelFormat(), vqGray8);
  EXPECT_EQ(b->GetPixelByte(1, 1), 7);
  EXPECT_FALSE(b->IsAlphaChannel());
}

// ---- copies from framework bitmaps --------------------------------------------------

std::unique_ptr<TBitmap> Framework(int w, int h, TPixelFormat f) {
  auto b = std::make_unique<TBitmap>(w, h, f);
  for (int y = 0; y < h; ++y) {
    Byte* row = static_cast<Byte*>(b->ScanLine(y));
    // Every byte of a row, padding included, gets y x 17 + i x 3 + 1 modulo 256, so neighbouring
    // bytes differ.
    for (int i = 0; i < b->RowBytes(); ++i) row[i] = static_cast<Byte>(y * 17 + i * 3 + 1);
  }
  return b;
}

TEST(BitmapFromTBitmap, EachPixelFormatMapsAsThePartSays) {
  for (TVQLocation l : {vqMemoryBuffer, vqTempFile, vqTBitmap}) {
    SCOPED_TRACE(LocationName(l));
    auto mono = Framework(11, 2, pf1bit);
    auto b = NewBitmap(l);
    b->CopyFromTBitmap(mono.get());
    EXPECT_EQ(b->GetPixelFormat(), vqBits1);
    for (int x = 0; x < 11; ++x)
      EXPECT_EQ(b->GetPixelRGB(x, 1).r != 0, GetBit(static_cast<const Byte*>(mono->ScanLine(1)), x));

    auto twoColours = Framework(5, 1, pf1bit);
    // With this two-colour table, the 1-bit picture comes in as paletted instead of as vqBits1.
    twoColours->SetColorTable({RGBQUAD{1, 2, 3, 0}, RGBQUAD{4, 5, 6, 0}});
    b->CopyFromTBitmap(twoColours.get());
    EXPECT_EQ(b->GetPixelFormat(), vqPalette8);
    EXPECT_EQ(b->Palette()[1], (TRGBPixel{4, 5, 6}));
    for (int x = 0; x < 5; ++x)
      EXPECT_EQ(b->GetPixelByte(x, 0), GetBit(static_cast<const Byte*>(twoColours->ScanLine(0)), x) ? 1 : 0);

    auto four = Framework(3, 1, pf4bit);
    b->CopyFromTBitmap(four.get());
    EXPECT_EQ(b->GetPixelFormat(), vqPalette8);
    const Byte* nibbles = static_cast<const Byte*>(four->ScanLine(0));
    // 4-bit pixels are packed high nibble first.
    EXPECT_EQ(b->GetPixelByte(0, 0), nibbles[0] >> 4);
    EXPECT_EQ(b->GetPixelByte(1, 0), nibbles[0] & 15);
    EXPECT_EQ(b->GetPixelByte(2, 0), nibbles[1] >> 4);
    EXPECT_EQ(b->Palette()[15], (TRGBPixel{four->ColorTable()[15].rgbBlue, four->ColorTable()[15].rgbGreen,
                                           four->ColorTable()[15].rgbRed}));

    auto eight = Framework(3, 2, pf8bit);
    b->CopyFromTBitmap(eight.get());
    EXPECT_EQ(b->GetPixelFormat(), vqPalette8);
    EXPECT_EQ(b->GetPixelByte(2, 1), static_cast<const Byte*>(eight->ScanLine(1))[2]);

    TBitmap fifteen(1, 1, pf15bit);
    // Read little-endian this is 0x7FFF, so every 5-bit field is 31, and 31 << 3 = 248.
    const Byte white15[2] = {0xFF, 0x7F};
    std::memcpy(fifteen.ScanLine(0), white15, 2);
    b->CopyFromTBitmap(&fifteen);
    EXPECT_EQ(b->GetPixelFormat(), vqRGB24);
    EXPECT_EQ(b->GetPixelRGB(0, 0), (TRGBPixel{248, 248, 248}));

    TBitmap sixteen(1, 1, pf16bit);
    // 0x07E0 is the green field: 63 << 2 = 252.
    const Byte green16[2] = {0xE0, 0x07};  // 6 bits of green
    std::memcpy(sixteen.ScanLine(0), green16, 2);
    b->CopyFromTBitmap(&sixteen);
    EXPECT_EQ(b->GetPixelRGB(0, 0), (TRGBPixel{0, 252, 0}));

    auto deep = Framework(2, 2, pf24bit);
    b->CopyFromTBitmap(deep.get());
    // Pixel 1 of row 1 is bytes 3 to 5, so the first byte is 17 + 3 x 3 + 1.
    EXPECT_EQ(b->GetPixelRGB(1, 1), (TRGBPixel{Byte(17 + 9 + 1), Byte(17 + 12 + 1), Byte(17 + 15 + 1)}));

    auto wide = Framework(2, 1, pf32bit);
    b->CopyFromTBitmap(wide.get());
    EXPECT_EQ(b->GetPixelFormat(), vqRGB24);
    // Pixel 1 starts at byte 4, giving 13, 16 and 19; the fourth byte is dropped.
    EXPECT_EQ(b->GetPixelRGB(1, 0), (TRGBPixel{13, 16, 19}));

    TBitmap device(2, 2, pfDevice);
    // The device format is not copied; the 2-wide RGB image from the previous copy stays.
    b->CopyFromTBitmap(&device);  // nothing
    EXPECT_EQ(b->GetPixelFormat(), vqRGB24);
    EXPECT_EQ(b->GetWidth(), 2);
    EXPECT_FALSE(b->Full);
  }
}

TEST(BitmapFromTBitmap, AssignTakesAFrameworkBitmap) {
  auto deep = Framework(3, 3, pf24bit);
  TVQBitmap b;
  b.Assign(deep.get());
  EXPECT_EQ(b.GetPixelFormat(), vqRGB24);
  EXPECT_EQ(b.GetWidth(), 3);
  TObject other;
  // Objects that are not bitmaps, and null, are ignored.
  b.Assign(&other);  // ignored
  EXPECT_EQ(b.GetWidth(), 3);
  b.Assign(nullptr);
  EXPECT_EQ(b.GetWidth(), 3);
}

// ---- pixel-format requests ----------------------------------------------------------

TEST(BitmapFormat, TheSameFormatChangesNothingAndRefusedConversionsLeaveItUnchanged) {
  auto b = NewBitmap(vqMemoryBuffer, 3, 2, vqPalette8);
  WritePattern(*b);
  // The palette count is cut to 16 before the request for the same format, which has to keep it
  // and the pixels.
  b->PaletteColors = 16;
  b->SetPixelFormat(vqPalette8);
  EXPECT_EQ(b->GetPixelFormat(), vqPalette8);
  const auto pixels = PixelRows(*b);
  // Paletted to CMYK has no rule.
  EXPECT_THROW(b->SetPixelFormat(vqCMYK), Exception);
  EXPECT_EQ(b->GetPixelFormat(), vqPalette8);
  EXPECT_EQ(PixelRows(*b), pixels);
  // From and to vqNull there is nothing to convert.
  b->GetAlphaChannel()->Fill(3);
  // vqNull drops the pixels but keeps the width of 3.
  b->SetPixelFormat(vqNull);
  EXPECT_TRUE(b->IsEmpty());
  EXPECT_EQ(b->GetWidth(), 3);
  b->SetPixelFormat(vqGray8);
  // Three 1-byte pixels are rounded up to a row of 4 bytes.
  EXPECT_EQ(b->GetRowLength(), 4);
  // The alpha channel survives both changes.
  EXPECT_EQ(b->GetAlpha(2, 1), 3);
}

// ---- every routine on one pixel --------------------------------------------------------

TEST(BitmapOnePixel, EveryRoutineOnOneByOne) {
  for (TVQLocation l : {vqMemoryBuffer, vqTempFile, vqTBitmap}) {
    // Each routine runs on a 1 x 1 image in every format the location offers, with rectangles that
    // reach past the edge, and must not throw.
    for (TVQPixelFormat f : FormatsOf(l)) {
      SCOPED_TRACE(std::string(LocationName(l)) + " " + FormatName(f));
      auto b = NewBitmap(l, 1, 1, f);
      b->Fill(1);
      b->FillRect(0, 0, 0, 0, 0);
      b->FillRect(0, 0, 5, 5, 1);
      (void)b->GetPixelRGB(0, 0);
      (void)b->IsGrayImage();
      b->SetAlpha(0, 0, 4);
      b->SyncAlphaFull();
      b->MoveRect(0, 0, 0, 0, 0, 0, 0);
      // A move by -1, 1 lands wholly outside the image.
      b->MoveRect(0, 0, 0, 0, -1, 1, 0);
      // The canvas grows to 3 x 3 and is then cut back to 1 x 1.
      b->ResizeCanvas(3, 3, 0, 0, 1, 1);
      b->ResizeCanvas(1, 1, 0, 0, 1, 1);
      b->SetWidth(2);
      b->SetHeight(2);
      b->SetWidth(1);
      b->SetHeight(1);
      auto c = NewBitmap(l, 1, 1, f);
      b->CopyRectTo(c.get(), 0, 0, 0, 0, 1, 1);
      b->MergeAlphaRectTo(c.get(), 0, 0, 0, 0, 1, 1);
      c->Assign(b.get());
      c->AssignImage(b.get());
      // Assign and AssignImage carry the alpha value set earlier.
      EXPECT_EQ(c->GetAlpha(0, 0), 4);
      b->ReleaseViews();
      b->SetLocation(vqMemoryBuffer);
      b->SetLocation(vqTempFile);
      TVQMask m;
      // Only 1-bit and 8-bit gray images go to and from a mask.
      if (f == vqBits1 || f == vqGray8) {
        b->CopyBitmapToMask(&m);
        EXPECT_EQ(m.Width(), 1);
        b->CopyFromMask(&m);
      }
      // After FreeImage the same routines must still run on the empty image.
      b->FreeImage(true);
      EXPECT_TRUE(b->IsEmpty());
      b->Fill(1);
      b->FillRect(0, 0, 0, 0, 1);
      b->MoveRect(0, 0, 0, 0, 0, 0, 0);
      b->CopyRectTo(c.get(), 0, 0, 0, 0, 1, 1);
    }
  }
}

TEST(BitmapOnePixel, EmptyImagesTakeEveryRoutineQuietly) {
  TVQBitmap b;
  b.Fill(3);
  b.FillRect(0, 0, 10, 10, 3);
  b.SetWidth(0);
  b.SetHeight(0);
  b.ResizeCanvas(0, 0, 0, 0, 1, 1);
  b.MoveRect(0, 0, 3, 3, 1, 1, 0);
  b.ReleaseViews();
  EXPECT_TRUE(b.IsGrayImage());
  // Reading a row or an alpha value of an empty image throws.
  EXPECT_THROW(b.GetScanline(0), EVQBitmapError);
  EXPECT_THROW(b.GetAlpha(0, 0), EVQBitmapError);
  // A zero width with a height of 5 still counts as empty.
  b.Allocate(0, 5, vqRGB24);
  EXPECT_TRUE(b.IsEmpty());
  b.SetWidth(2);  // now there are pixels: zero
  EXPECT_EQ(b.GetPixelRGB(1, 4), TRGBPixel{});
}

}  // namespace
