/*
 * Checks TBitmap, a bitmap held as a bottom-up DIB section: scan-line layout, resizing, format
 * conversion, colour tables and palettes, transparency, handing handles in and out, stream and
 * resource loading, Assign, change events, dormancy and shared pixels. Px, Put24 and Get24 write
 * and read pixels straight through ScanLine. Rgb reads any format through ToDib and PixelRGB, so
 * results in different depths can be compared as 0xRRGGBB. Several tests also inspect the
 * underlying GDI object with GetObject to see which section a bitmap holds.
 */
#include "platform/graphics/Bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/gdi/DeviceContext.h"  // complete handle types for SelectObject/GetObject
#include "platform/gdi/Gdi.h"
#include "platform/graphics/BmpFormat.h"
#include "platform/graphics/Canvas.h"
#include "platform/rtl/compute/PictureMemory.h"
#include "platform/rtl/core/Exceptions.h"
#include "platform/rtl/files/Resources.h"
#include "platform/rtl/files/Streams.h"
#include "tests/platform/graphics/BmpBuilder.h"

namespace {

// The byte offset is x times whole bytes per pixel. For pf1bit and pf4bit, BitsOf / 8 is 0, so
// every x gives the row start.
std::uint8_t* Px(TBitmap& b, int x, int y) {
  return static_cast<std::uint8_t*>(b.ScanLine(y)) + x * (TBitmap::BitsOf(b.PixelFormat()) / 8);
}
// Stores 0xRRGGBB in DIB byte order: blue, green, red. Get24 below reassembles the same order.
void Put24(TBitmap& b, int x, int y, std::uint32_t rgb) {
  std::uint8_t* p = Px(b, x, y);
  p[0] = std::uint8_t(rgb), p[1] = std::uint8_t(rgb >> 8), p[2] = std::uint8_t(rgb >> 16);
}
std::uint32_t Get24(TBitmap& b, int x, int y) {
  std::uint8_t* p = Px(b, x, y);
  return (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
}
// The colour of a pixel whatever the format, as 0xRRGGBB.
std::uint32_t Rgb(const TBitmap& b, int x, int y) { return PixelRGB(b.ToDib(), x, y); }

// For width 5, the used bits are rounded up to a multiple of 4 bytes: 5 bits to 4, 20 bits to 4, 5
// bytes to 8, 10 to 12, 15 to 16 and 20 to 20. pfDevice matching 20 means 32 bits here. Row 0 has
// the highest address, and the block starts at the last row, which is bmBits of a section with
// positive biHeight.
TEST(BitmapScanLine, IsOneBottomUpBlockOfPaddedRowsForEveryFormat) {
  const struct {
    TPixelFormat format;
    int rowBytes;  // for width 5
  } cases[] = {{pf1bit, 4}, {pf4bit, 4}, {pf8bit, 8}, {pf15bit, 12}, {pf16bit, 12},
               {pf24bit, 16}, {pf32bit, 20}, {pfDevice, 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.format));
    TBitmap b(5, 3, c.format);
    EXPECT_EQ(b.PixelFormat(), c.format);
    EXPECT_EQ(b.RowBytes(), c.rowBytes);
    auto* top = static_cast<std::uint8_t*>(b.ScanLine(0));
    auto* bottom = static_cast<std::uint8_t*>(b.ScanLine(2));
    EXPECT_EQ(top - bottom, 2 * c.rowBytes);  // row 0 sits highest
    EXPECT_EQ(static_cast<std::uint8_t*>(b.ScanLine(1)) - bottom, c.rowBytes);
    // The block is the DIB section's own memory.
    DIBSECTION ds;
    ASSERT_EQ(GetObject(b.Handle(), int(sizeof ds), &ds), int(sizeof ds));
    EXPECT_EQ(ds.dsBm.bmBits, static_cast<void*>(bottom));
    EXPECT_GT(ds.dsBmih.biHeight, 0);
  }
}

TEST(BitmapScanLine, SharesPixelsWithTheCanvas) {
  TBitmap b(4, 3, pf24bit);
  Put24(b, 1, 0, 0x123456);
  // RGB(0x12, 0x34, 0x56) matches 0x123456 stored as B, G, R, so the canvas and ScanLine see the
  // same memory.
  EXPECT_EQ(b.Canvas()->Pixels(1, 0), TColor(RGB(0x12, 0x34, 0x56)));
  b.Canvas()->SetPixels(3, 2, clRed);
  EXPECT_EQ(Get24(b, 3, 2), 0xFF0000u);
  EXPECT_EQ(Get24(b, 2, 2), 0u);  // a new bitmap is zero-filled
}

TEST(BitmapScanLine, RejectsRowsOutsideTheImage) {
  TBitmap b(2, 2, pf24bit);
  EXPECT_THROW(b.ScanLine(-1), EInvalidGraphicOperation);
  EXPECT_THROW(b.ScanLine(2), EInvalidGraphicOperation);
  TBitmap empty;
  EXPECT_THROW(empty.ScanLine(0), EInvalidGraphicOperation);
}

// Each format is grown from 3 x 2 to 5 x 4. The old pixels keep their places at the top left and
// the new column 3, row 3 and corner (4, 3) come out white. Shrinking the width back to 2 keeps
// the first two columns.
TEST(BitmapSize, GrowingKeepsTheTopLeftAndPaintsTheRestWhite) {
  for (TPixelFormat f : {pf1bit, pf4bit, pf8bit, pf24bit, pf32bit}) {
    SCOPED_TRACE(int(f));
    TBitmap b(3, 2, f);
    b.Canvas()->SetPixels(2, 1, clWhite);
    b.Canvas()->SetPixels(0, 0, clWhite);
    b.SetSize(5, 4);
    EXPECT_EQ(Rgb(b, 0, 0), 0xFFFFFFu);
    EXPECT_EQ(Rgb(b, 1, 0), 0u);
    EXPECT_EQ(Rgb(b, 2, 1), 0xFFFFFFu);
    EXPECT_EQ(Rgb(b, 1, 1), 0u);
    EXPECT_EQ(Rgb(b, 3, 0), 0xFFFFFFu);
    EXPECT_EQ(Rgb(b, 0, 3), 0xFFFFFFu);
    EXPECT_EQ(Rgb(b, 4, 3), 0xFFFFFFu);
    b.SetWidth(2);
    EXPECT_EQ(b.Width(), 2);
    EXPECT_EQ(Rgb(b, 0, 0), 0xFFFFFFu);
    EXPECT_EQ(Rgb(b, 1, 1), 0u);
  }
}

TEST(BitmapSize, RefusesNegativeAndHugeSizes) {
  TBitmap b;
  EXPECT_THROW(b.SetSize(-1, 4), EInvalidGraphic);
  // 65535 * 65535 is about 4.29e9 pixels; at 3 bytes each that is 12.9 GB. A refused size leaves
  // the bitmap empty.
  EXPECT_THROW(b.SetSize(65535, 65535), EInvalidGraphic);  // 12.9 GB
  EXPECT_TRUE(b.Empty());
}

TEST(BitmapPixelFormat, ConvertsBetweenFormats) {
  // Colours every target format holds exactly (cube steps, 5-bit steps).
  const std::uint32_t colours[] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x336699};
  const TPixelFormat targets[] = {pf8bit, pf24bit, pf32bit, pfDevice};
  for (TPixelFormat to : targets) {
    SCOPED_TRACE(int(to));
    TBitmap b(6, 1, pf24bit);
    for (int x = 0; x < 6; ++x) Put24(b, x, 0, colours[x]);
    b.SetPixelFormat(to);
    EXPECT_EQ(b.PixelFormat(), to);
    for (int x = 0; x < 6; ++x) EXPECT_EQ(Rgb(b, x, 0), colours[x]) << x;
  }
  TBitmap fifteen(2, 1, pf24bit);
  // 0xF8 red is 11111 in five bits, so 15-bit red sits in bits 10 to 14 (0x7C00) and 5-6-5 red in
  // bits 11 to 15 (0xF800). The 16-bit conversion starts from the 15-bit values: green 0x04 was
  // already 0 in five bits, red 0x08 became 1 and blue 0xF8 became 31.
  Put24(fifteen, 0, 0, 0xF80000);
  Put24(fifteen, 1, 0, 0x0804F8);
  fifteen.SetPixelFormat(pf15bit);
  EXPECT_EQ(*reinterpret_cast<std::uint16_t*>(Px(fifteen, 0, 0)), 0x7C00);
  fifteen.SetPixelFormat(pf16bit);
  EXPECT_EQ(*reinterpret_cast<std::uint16_t*>(Px(fifteen, 0, 0)), 0xF800);
  EXPECT_EQ(*reinterpret_cast<std::uint16_t*>(Px(fifteen, 1, 0)), (1 << 11) | (0 << 5) | 31);
  // One bit: nearest of black and white.
  TBitmap mono(2, 1, pf24bit);
  // Dark grey is nearer black (bit 0) and light grey nearer white (bit 1). The first pixel is the
  // top bit, so the top two bits read 01, that is 0x40.
  Put24(mono, 0, 0, 0x202020);
  Put24(mono, 1, 0, 0xD0D0D0);
  mono.SetPixelFormat(pf1bit);
  EXPECT_EQ(*static_cast<std::uint8_t*>(mono.ScanLine(0)) & 0xC0, 0x40);
  EXPECT_THROW(mono.SetPixelFormat(pfCustom), EInvalidGraphic);
}

// Every depth to every other, rows of different content and an odd width:
// the result is what the general path (each row through B,G,R,A) makes, in
// the same rows, whether the source pixels are shared with a copy or not.
TEST(BitmapPixelFormat, EveryConversionMatchesTheRowByRowDefinition) {
  struct TDepth {
    TPixelFormat format;
    int bits;
    bool is565;
  } depths[] = {{pf1bit, 1, false},   {pf4bit, 4, false},   {pf8bit, 8, false},  {pf15bit, 16, false},
                {pf16bit, 16, true},  {pf24bit, 24, false}, {pf32bit, 32, false}};
  // Every ordered pair of depths is tested, with rows filled by a linear congruential generator,
  // padding included. The expected row goes through RowToBGRA and BGRAToRow using the default
  // palettes and nearest-index matching. Only the used bytes, (w * bits + 7) / 8, are compared,
  // for example 7 bytes for 13 pixels at 4 bits, so padding is left out.
  const int w = 13, h = 5;
  for (const TDepth& from : depths)
    for (const TDepth& to : depths) {
      if (from.format == to.format) continue;
      SCOPED_TRACE(std::to_string(from.bits) + (from.is565 ? "/565" : "") + " to " + std::to_string(to.bits) +
                   (to.is565 ? "/565" : ""));
      TBitmap source(w, h, from.format);
      unsigned seed = 12345;
      for (int y = 0; y < h; ++y) {
        auto* row = static_cast<std::uint8_t*>(source.ScanLine(y));
        for (int i = 0; i < source.RowBytes(); ++i) row[i] = std::uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
      }
      TBitmap converted;
      converted.Assign(&source);  // shares the pixels until one side writes
      converted.SetPixelFormat(to.format);
      ASSERT_EQ(converted.Width(), w);
      ASSERT_EQ(converted.Height(), h);
      const std::vector<TDibColor> fromPalette = from.bits <= 8 ? DefaultPalette(from.bits) : std::vector<TDibColor>{};
      const std::vector<TDibColor> toPalette = to.bits <= 8 ? DefaultPalette(to.bits) : std::vector<TDibColor>{};
      const TRowFormat fromRow{from.bits, from.is565, fromPalette.empty() ? nullptr : fromPalette.data()};
      const TRowFormat toRow{to.bits, to.is565, toPalette.empty() ? nullptr : toPalette.data()};
      TNearestIndex nearest(toPalette);
      std::vector<std::uint8_t> bgra(std::size_t(w) * 4), expected(std::size_t(converted.RowBytes()));
      for (int y = 0; y < h; ++y) {
        RowToBGRA(fromRow, static_cast<const std::uint8_t*>(std::as_const(source).ScanLine(y)), bgra.data(), w);
        std::fill(expected.begin(), expected.end(), 0);
        BGRAToRow(toRow, &nearest, bgra.data(), expected.data(), w);
        const auto* got = static_cast<const std::uint8_t*>(std::as_const(converted).ScanLine(y));
        const std::size_t used = (std::size_t(w) * std::size_t(to.bits) + 7) / 8;
        EXPECT_EQ(std::vector<std::uint8_t>(got, got + used), std::vector<std::uint8_t>(expected.begin(), expected.begin() + std::ptrdiff_t(used)))
            << "row " << y;
      }
    }
}

TEST(BitmapMonochrome, TellsBlackAndWhiteFromOtherTwoColourTables) {
  // SetColorTable keeps pf1bit. The table is in B, G, R order, so {0, 0, 255} is red, and any
  // table other than black and white makes Monochrome false. SetMonochrome(false) leaves pf1bit
  // for pfDevice.
  TBitmap b(8, 1, pf1bit);
  EXPECT_TRUE(b.Monochrome());
  b.SetColorTable({RGBQUAD{0, 0, 255, 0}, RGBQUAD{255, 0, 0, 0}});
  EXPECT_EQ(b.PixelFormat(), pf1bit);
  EXPECT_FALSE(b.Monochrome());
  EXPECT_EQ(Rgb(b, 0, 0), 0xFF0000u);  // index 0 is now red
  b.SetMonochrome(true);
  EXPECT_TRUE(b.Monochrome());
  b.SetMonochrome(false);
  EXPECT_EQ(b.PixelFormat(), pfDevice);
}

TEST(BitmapPalette, FollowsTheColourTable) {
  TBitmap b(2, 2, pf8bit);
  std::vector<RGBQUAD> table(256);
  // RGBQUAD is blue, green, red and PALETTEENTRY is red, green, blue, so entry 7 appears swapped.
  // The one-entry palette set afterwards replaces only entry 0, and entry 7 stays. A 24-bit bitmap
  // has no palette.
  table[7] = {30, 20, 10, 0};
  b.SetColorTable(table);
  PALETTEENTRY e[256];
  ASSERT_EQ(GetPaletteEntries(b.Palette(), 0, 256, e), 256u);
  EXPECT_EQ(e[7], (PALETTEENTRY{10, 20, 30, 0}));
  LOGPALETTE lp;
  lp.palNumEntries = 1;
  lp.palPalEntry[0] = {1, 2, 3, 0};
  HPALETTE pal = CreatePalette(&lp);
  b.SetPalette(pal);
  DeleteObject(pal);
  EXPECT_EQ(b.ColorTable()[0], (RGBQUAD{3, 2, 1, 0}));
  EXPECT_EQ(b.ColorTable()[7], (RGBQUAD{30, 20, 10, 0}));
  TBitmap deep(1, 1, pf24bit);
  EXPECT_EQ(deep.Palette(), nullptr);
}

TEST(BitmapTransparency, AutomaticColourIsTheBottomLeftPixel) {
  TBitmap b(3, 3, pf24bit);
  // The automatic key is the pixel at x 0 of the last row, (0, 2) here. clDefault returns to
  // automatic, and switching to tmFixed freezes the colour found at that moment.
  Put24(b, 0, 2, 0x00FF00);
  EXPECT_EQ(b.TransparentMode(), tmAuto);
  EXPECT_EQ(b.TransparentColor(), clLime);
  b.SetTransparentColor(clFuchsia);
  EXPECT_EQ(b.TransparentMode(), tmFixed);
  EXPECT_EQ(b.TransparentColor(), clFuchsia);
  b.SetTransparentColor(clDefault);
  EXPECT_EQ(b.TransparentMode(), tmAuto);
  EXPECT_EQ(b.TransparentColor(), clLime);
  b.SetTransparentMode(tmFixed);  // freezes the current bottom-left colour
  Put24(b, 0, 2, 0x0000FF);
  EXPECT_EQ(b.TransparentColor(), clLime);
}

TEST(BitmapTransparency, DrawLeavesKeyPixelsOfTheTarget) {
  TBitmap glyph(2, 2, pf24bit);
  Put24(glyph, 0, 0, 0xFF0000);
  Put24(glyph, 1, 0, 0xFF00FF);
  Put24(glyph, 0, 1, 0xFF00FF);  // bottom-left: the automatic key
  Put24(glyph, 1, 1, 0x0000FF);
  TBitmap target(4, 4, pf24bit);
  target.Canvas()->Brush()->SetColor(clGray);
  target.Canvas()->FillRect(Rect(0, 0, 4, 4));
  glyph.SetTransparent(true);
  // Drawn at (1, 1), glyph (1, 0) and (0, 1) match the magenta key, so target (2, 1) and (1, 2)
  // keep the gray fill 0x808080. Once transparency is off, magenta is copied like any other
  // colour.
  target.Canvas()->Draw(1, 1, &glyph);
  EXPECT_EQ(Get24(target, 1, 1), 0xFF0000u);
  EXPECT_EQ(Get24(target, 2, 1), 0x808080u);
  EXPECT_EQ(Get24(target, 1, 2), 0x808080u);
  EXPECT_EQ(Get24(target, 2, 2), 0x0000FFu);
  glyph.SetTransparent(false);
  target.Canvas()->Draw(1, 1, &glyph);
  EXPECT_EQ(Get24(target, 2, 1), 0xFF00FFu);
}

TEST(BitmapHandle, ReleaseHandsOverTheSectionAndEmpties) {
  TBitmap b(3, 2, pf24bit);
  Put24(b, 0, 0, 0xABCDEF);
  // After release the handle belongs to the caller and still describes the 3-pixel-wide section.
  // Giving a DIB section back through SetHandle adopts that same handle with its pixels.
  HBITMAP h = b.ReleaseHandle();
  EXPECT_TRUE(b.Empty());
  EXPECT_EQ(b.Handle(), nullptr);
  DIBSECTION ds;
  ASSERT_EQ(GetObject(h, int(sizeof ds), &ds), int(sizeof ds));
  EXPECT_EQ(ds.dsBm.bmWidth, 3);
  // Handing it back adopts the very same section.
  b.SetHandle(h);
  EXPECT_EQ(b.Handle(), h);
  EXPECT_EQ(b.PixelFormat(), pf24bit);
  EXPECT_EQ(Get24(b, 0, 0), 0xABCDEFu);
}

TEST(BitmapHandle, CopiesADeviceBitmapIntoASection) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP ddb = CreateBitmap(4, 3, 1, 32, nullptr);  // a 32-bit device bitmap
  HGDIOBJ old = SelectObject(dc, ddb);
  // The pixel is set through GDI on the device bitmap, and both the canvas and the section copy
  // must show it.
  SetPixel(dc, 1, 2, RGB(9, 8, 7));
  SelectObject(dc, old);
  DeleteDC(dc);
  TBitmap b;
  b.SetHandle(ddb);
  ASSERT_EQ(b.Width(), 4);
  ASSERT_EQ(b.Height(), 3);
  EXPECT_EQ(b.Canvas()->Pixels(1, 2), TColor(RGB(9, 8, 7)));
  EXPECT_EQ(Rgb(b, 1, 2), 0x090807u);
}

TEST(BitmapStream, SavesAndLoadsEveryFormat) {
  for (TPixelFormat f : {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit}) {
    SCOPED_TRACE(int(f));
    TBitmap b(7, 3, pf24bit);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 7; ++x) Put24(b, x, y, (x * 40) << 16 | (y * 100) << 8 | 0xFF);
    b.SetPixelFormat(f);
    TMemoryStream ms;
    b.SaveToStream(ms);
    b.SaveToStream(ms);
    ms.SetPosition(0);
    TBitmap c, d;
    c.LoadFromStream(ms);
    d.LoadFromStream(ms);  // the first load stopped at its own end
    EXPECT_EQ(c.PixelFormat(), f);
    EXPECT_EQ(c.ToDib().Bits, b.ToDib().Bits);
    EXPECT_EQ(d.ToDib().Bits, b.ToDib().Bits);
    EXPECT_EQ(c.ColorTable(), b.ColorTable());
  }
}

TEST(BitmapStream, LoadsFromNamedResources) {
  BmpLayout s;
  s.width = 1;
  s.height = 1;
  s.pixels = {0x11, 0x22, 0x33, 0};
  static const std::vector<std::uint8_t> file = MakeBmp(s);
  static const TResourceEntry entry[] = {{"BITMAP", "GraphicsTestGlyph", file.data(), file.data() + file.size()}};
  static bool once = (RegisterResources(entry, 1), true);
  (void)once;
  TBitmap b;
  b.LoadFromResourceName("graphicstestglyph");
  EXPECT_EQ(Rgb(b, 0, 0), 0x332211u);
  EXPECT_THROW(b.LoadFromResourceName("NoSuchGlyph"), EResNotFound);
}

TEST(BitmapAssign, CopiesDeeplyAndNilEmpties) {
  TBitmap a(2, 2, pf24bit);
  Put24(a, 0, 0, 0x010203);
  a.SetTransparentColor(clRed);
  TBitmap b;
  b.Assign(&a);
  EXPECT_EQ(b.PixelFormat(), pf24bit);
  EXPECT_EQ(b.TransparentColor(), clRed);
  EXPECT_NE(b.ScanLine(0), a.ScanLine(0));
  Put24(b, 0, 0, 0xFFFFFF);
  EXPECT_EQ(Get24(a, 0, 0), 0x010203u);
  b.Assign(nullptr);
  EXPECT_TRUE(b.Empty());
}

TEST(BitmapChange, FiresOnChangeForEveryKindOfChange) {
  TBitmap b;
  int changes = 0;
  b.OnChange = [&](TObject*) { ++changes; };
  b.SetSize(4, 4);
  EXPECT_EQ(changes, 1);
  b.SetSize(4, 4);
  EXPECT_EQ(changes, 1);  // nothing changed
  b.SetPixelFormat(pf8bit);
  EXPECT_EQ(changes, 2);
  b.Canvas()->FillRect(Rect(0, 0, 2, 2));
  EXPECT_EQ(changes, 3);
  b.SetTransparent(true);
  EXPECT_EQ(changes, 4);
  EXPECT_TRUE(b.Modified());
}

TEST(BitmapDormant, KeepsThePixelsAndTheCanvasWorksAfterwards) {
  TBitmap b(3, 3, pf32bit);
  b.Canvas()->SetPixels(1, 1, clBlue);
  b.Dormant();
  EXPECT_EQ(b.Canvas()->Pixels(1, 1), clBlue);
  b.Canvas()->SetPixels(2, 2, clRed);
  b.FreeImage();
  EXPECT_EQ(Rgb(b, 2, 2), 0xFF0000u);
}

}  // namespace

namespace {

TEST(BitmapHandle, KeepsAMonochromeDeviceBitmapAtOneBit) {
  HDC dc = CreateCompatibleDC(nullptr);
  // Nine pixels wide puts x 8 in the first bit of each row's second byte. The adopted copy stays
  // pf1bit with a black-and-white table.
  HBITMAP ddb = CreateCompatibleBitmap(dc, 9, 2);  // a fresh memory DC is monochrome
  HGDIOBJ old = SelectObject(dc, ddb);
  SetPixel(dc, 8, 1, RGB(255, 255, 255));
  SelectObject(dc, old);
  DeleteDC(dc);
  TBitmap b;
  b.SetHandle(ddb);
  EXPECT_EQ(b.PixelFormat(), pf1bit);
  EXPECT_TRUE(b.Monochrome());
  EXPECT_EQ(Rgb(b, 8, 1), 0xFFFFFFu);
  EXPECT_EQ(Rgb(b, 7, 1), 0u);
}

}  // namespace

namespace {

TEST(BitmapHandle, CopiesATopDownSectionIntoBottomUpRows) {
  BITMAPINFO bmi;
  bmi.bmiHeader.biWidth = 2;
  bmi.bmiHeader.biHeight = -3;  // top-down
  bmi.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP h = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(h, nullptr);
  // In a top-down section, row 0 comes first in memory. TBitmap copies it into a new bottom-up
  // section, so the handle differs and row 2 lies below row 0.
  auto* top = static_cast<std::uint8_t*>(bits);  // row 0 is first in a top-down block
  top[0] = 0x33, top[1] = 0x22, top[2] = 0x11;
  TBitmap b;
  b.SetHandle(h);
  EXPECT_NE(b.Handle(), h);
  EXPECT_EQ(b.Height(), 3);
  EXPECT_EQ(Rgb(b, 0, 0), 0x112233u);
  EXPECT_EQ(Rgb(b, 0, 2), 0u);
  EXPECT_LT(b.ScanLine(2), b.ScanLine(0));
}

TEST(BitmapFromDib, PadsAShortColourTableWithBlack) {
  TDibImage img;
  img.Palette = {TDibColor{0, 0, 255, 0}};
  // Row byte 0x01 holds pixel 0 in the high nibble (index 0) and pixel 1 in the low nibble (index
  // 1). Index 0 is the single red entry, and index 1 falls in the black padding that fills the
  // table out to 16.
  img.Allocate(2, 1, 4);  // Allocate keeps a table only when it is full
  img.Palette = {TDibColor{0, 0, 255, 0}};
  img.Row(0)[0] = 0x01;  // pixels 0 and 1
  TBitmap b;
  b.FromDib(img);
  ASSERT_EQ(b.ColorTable().size(), 16u);
  EXPECT_EQ(Rgb(b, 0, 0), 0xFF0000u);
  EXPECT_EQ(Rgb(b, 1, 0), 0u);
}

}  // namespace

namespace {

// Taking shared pixels as its own copies every byte, the rows' padding too,
// into a block that may come dirty from an earlier picture.
TEST(BitmapShared, TakingThePixelsAsItsOwnCopiesEveryByteIntoAKeptBlock) {
  constexpr int kW = 1499, kH = 2000;  // 4500-byte rows of 4497 bytes, 9 MB: a mapped block
  // Blocks are kept however large the test program is beside them.
  struct TNoResidentLimit {
    // A resident limit of 0 makes freed blocks be kept. The destructor restores the standard limit
    // even when an ASSERT leaves the test early.
    TNoResidentLimit() { SetPictureKeptResidentLimit(0); }
    ~TNoResidentLimit() { SetPictureKeptResidentLimit(kPictureKeptResidentTenths); }
  } noLimit;
  TBitmap source(kW, kH, pf24bit);
  const std::size_t rowBytes = std::size_t(source.RowBytes()), bytes = rowBytes * kH;
  auto* bits = static_cast<std::uint8_t*>(source.ScanLine(kH - 1));
  // Values modulo 253 run out of step with the 4500-byte rows, so every row, padding included,
  // holds a different pattern.
  for (std::size_t i = 0; i < bytes; ++i) bits[i] = std::uint8_t(i % 253);
  TBitmap shared;
  shared.ShareFrom(source);
  // Emptying the kept list first means the 0xAB-filled block is the only kept block, the one the
  // unsharing is expected to reuse.
  ReturnKeptPictureMemory();
  std::uint8_t* dirty = AllocatePictureMemory(std::int64_t(bytes), std::int64_t(bytes), TPictureFill::ByCaller);
  ASSERT_NE(dirty, nullptr);
  std::memset(dirty, 0xAB, bytes);
  FreePictureMemory(dirty);
  ASSERT_EQ(PictureMemoryMappedNow().keptBlocks, 1);
  // A non-const ScanLine needs writable pixels, so the shared bitmap takes a copy of its own into
  // that block. memcmp over the whole block shows no 0xAB byte survived, not even in the row
  // padding.
  auto* own = static_cast<std::uint8_t*>(shared.ScanLine(kH - 1));  // writable: unshared
  EXPECT_FALSE(shared.SharesPixels());
  ASSERT_EQ(own, dirty) << "the kept block is reused";
  EXPECT_EQ(std::memcmp(own, bits, bytes), 0);
  ReturnKeptPictureMemory();
}

// A bitmap sharing its pixels draws them without taking them as its own,
// and draws what the unshared path would: at the bitmap's size, scaled, and
// with another copy mode.
TEST(BitmapSharedDraw, DrawsSharedPixelsInPlaceAsTheOwnPathDoes) {
  TBitmap source(7, 5, pf24bit);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) Put24(source, x, y, 0x102030u * std::uint32_t(x + 1) + 0x010203u * std::uint32_t(y * 9));
  struct TCase {
    TRect rect;
    TCopyMode mode;
  } cases[] = {{TRect{2, 1, 9, 6}, SRCCOPY}, {TRect{0, 0, 14, 10}, SRCCOPY}, {TRect{1, 1, 8, 6}, SRCINVERT}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.rect.Width());
    TBitmap own, shared, viaOwn(16, 12, pf24bit), viaShared(16, 12, pf24bit);
    own.Assign(&source);
    // Writable ScanLine access makes own's pixels its own, while shared keeps pointing at source's
    // pixels.
    own.ScanLine(0);  // its own pixels
    shared.ShareFrom(source);
    for (TBitmap* b : {&viaOwn, &viaShared}) {
      // Both targets get the same fill and copy mode, so any difference after drawing comes from
      // the two source bitmaps.
      b->Canvas()->Brush()->SetColor(TColor(0x00406080));
      b->Canvas()->FillRect(TRect{0, 0, 16, 12});
      b->Canvas()->CopyMode = c.mode;
    }
    viaOwn.Canvas()->Draw(0, 0, &own);
    viaOwn.Canvas()->StretchDraw(c.rect, &own);
    viaShared.Canvas()->Draw(0, 0, &shared);
    viaShared.Canvas()->StretchDraw(c.rect, &shared);
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 16; ++x) ASSERT_EQ(Get24(viaShared, x, y), Get24(viaOwn, x, y)) << x << "," << y;
    // Only in the two same-size cases must the bitmap still share after drawing; the doubled case
    // does not check it.
    if (c.rect.Width() == 7) EXPECT_TRUE(shared.SharesPixels());
  }
}

}  // namespace
