// Records that play through a platform GDI call of their own (gradients,
// alpha, transparent and masked blits, framed and inverted regions, turned
// text): each metafile is compared pixel for pixel with the same drawing
// made directly on the platform GDI.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/metafile/Metafile.h"
#include "tests/platform/graphics/metafile/MetafileBuilder.h"

namespace {

// Every picture is 96 x 72, and each EMF and WMF builder in the cases is made at this size, so
// played records and direct GDI calls share one set of pixel coordinates.
constexpr int kMfRecW = 96, kMfRecH = 72;
// COLORREF keeps red in the low byte and blue in the third, so 0x0000FF is red and 0xFF0000 blue.
constexpr COLORREF kMfRecRed = 0x0000FF, kMfRecBlue = 0xFF0000;

using MfRecBytes = std::vector<std::uint8_t>;

// Each value goes through Put32 as four bytes; negative words are cast to their unsigned bit
// pattern first.
void MfRecPut(MfRecBytes& b, std::initializer_list<std::int32_t> words) {
  for (std::int32_t w : words) TEmfBuilder::Put32(b, std::uint32_t(w));
}

// Float fields are stored as their raw 32-bit pattern, so the bytes are copied rather than
// converted: MfRecFloat(1) is the pattern of 1.0f, not the integer 1.
std::int32_t MfRecFloat(float f) {
  std::int32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

// A 24-bit picture filled white, as a metafile is drawn on.
std::unique_ptr<TBitmap> MfRecCanvas() {
  auto b = std::make_unique<TBitmap>();
  // 24 bits per pixel, as MfRecCompare reads three bytes per pixel; the white fill lets "drawn"
  // count every touched pixel.
  b->SetPixelFormat(pf24bit);
  b->SetSize(kMfRecW, kMfRecH);
  b->Canvas()->Brush()->SetColor(clWhite);
  b->Canvas()->FillRect(TRect{0, 0, kMfRecW, kMfRecH});
  return b;
}

std::unique_ptr<TBitmap> MfRecPlayed(const MfRecBytes& emf) {
  auto b = MfRecCanvas();
  TMetafile mf;
  mf.LoadFromBytes(emf.data(), emf.size());
  // The target rectangle equals the picture size, so the records play unscaled.
  b->Canvas()->StretchDraw(TRect{0, 0, kMfRecW, kMfRecH}, &mf);
  return b;
}

std::unique_ptr<TBitmap> MfRecDirect(const std::function<void(HDC)>& draw) {
  auto b = MfRecCanvas();
  HDC dc = b->Canvas()->Handle();
  // Saving before the callback and restoring after it puts back whatever tools, modes and clip the
  // callback set on the canvas's own DC.
  const int saved = SaveDC(dc);
  draw(dc);
  RestoreDC(dc, saved);
  return b;
}

// Rows that differ, and how many pixels are not white (so an empty picture
// cannot pass for a drawing).
struct TMfRecCompare {
  int differingRows = 0, firstRow = -1, drawn = 0;
};
// Rows are compared as raw bytes, 96 * 3 = 288 per row, and only the first differing row is kept;
// "drawn" counts non-white pixels of the first argument, which the test passes as the direct
// drawing.
TMfRecCompare MfRecCompare(TBitmap& a, TBitmap& b) {
  TMfRecCompare c;
  for (int y = 0; y < kMfRecH; ++y) {
    const auto* p = static_cast<const std::uint8_t*>(a.ScanLine(y));
    const auto* q = static_cast<const std::uint8_t*>(b.ScanLine(y));
    if (std::memcmp(p, q, kMfRecW * 3) != 0) {
      ++c.differingRows;
      if (c.firstRow < 0) c.firstRow = y;
    }
    for (int x = 0; x < kMfRecW * 3; x += 3) c.drawn += p[x] != 255 || p[x + 1] != 255 || p[x + 2] != 255;
  }
  return c;
}

// A DIB as a record carries it (header, colours, rows) and as a BITMAPINFO.
struct TMfRecDib {
  MfRecBytes info, bits;
  BITMAPINFO bmi;
};

// Writes a 40-byte bitmap info header by hand: size 40, width, height, one plane, the bit count,
// BI_RGB, three zero words, the colour count and zero, then each colour as a word. The same fields
// go into bmi for CreateDIBSection. The rows are kept as given, so callers pad each row to four
// bytes.
TMfRecDib MfRecMakeDib(int w, int h, int bpp, const std::vector<std::uint32_t>& colours, const MfRecBytes& rows) {
  TMfRecDib d;
  MfRecPut(d.info, {40, w, h});
  TEmfBuilder::Put16(d.info, 1);
  TEmfBuilder::Put16(d.info, std::uint16_t(bpp));
  MfRecPut(d.info, {BI_RGB, 0, 0, 0, std::int32_t(colours.size()), 0});
  for (std::uint32_t c : colours) TEmfBuilder::Put32(d.info, c);
  d.bits = rows;
  d.bmi.bmiHeader.biWidth = w;
  d.bmi.bmiHeader.biHeight = h;
  d.bmi.bmiHeader.biBitCount = Word(bpp);
  d.bmi.bmiHeader.biClrUsed = DWORD(colours.size());
  for (std::size_t i = 0; i < colours.size(); ++i)
    d.bmi.bmiColors[i] = RGBQUAD{Byte(colours[i]), Byte(colours[i] >> 8), Byte(colours[i] >> 16), 0};
  return d;
}

// Premultiplied 32-bit pixels of every kind of cover: opaque, half,
// clear, a quarter; two rows.
TMfRecDib MfRecAlphaDib() {
  MfRecBytes rows;
  // Eight pixels, four per row in two rows; 32-bit rows never need padding.
  for (std::uint32_t px : {0xFFFF0000u, 0x80000080u, 0x00000000u, 0x40004000u, 0xFF00FF00u, 0x40400000u, 0xC0000000u,
                           0xFFFFFFFFu})
    TEmfBuilder::Put32(rows, px);
  return MfRecMakeDib(4, 2, 32, {}, rows);
}

// 3 x 3 in 24 bits, its middle column the key colour green.
TMfRecDib MfRecKeyedDib() {
  MfRecBytes rows;
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 3; ++x) {
      // Bytes run blue, green, red: the middle column is pure green, and the others are blue 60*y
      // and red 200 - 50*x, so (2, 1) is {60, 0, 100}.
      if (x == 1)
        rows.insert(rows.end(), {0, 255, 0});
      else
        rows.insert(rows.end(), {std::uint8_t(60 * y), 0, std::uint8_t(200 - 50 * x)});
    }
    // Three 3-byte pixels make 9 bytes, padded to 12.
    rows.insert(rows.end(), {0, 0, 0});  // to four bytes
  }
  return MfRecMakeDib(3, 3, 24, {}, rows);
}

// 8 x 6 in 24 bits, and a one-bit mask of a diagonal band.
TMfRecDib MfRecSourceDib() {
  MfRecBytes rows;
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) rows.insert(rows.end(), {std::uint8_t(x * 30), std::uint8_t(y * 40), 40});
  return MfRecMakeDib(8, 6, 24, {}, rows);
}
TMfRecDib MfRecMaskDib() {
  MfRecBytes rows;
  // One byte holds a row's eight one-bit pixels, plus three padding bytes; the four set bits move
  // one place left per row and wrap on the last (0xE1). Index 0 is black, 1 white.
  for (std::uint8_t bits : {0x0F, 0x1E, 0x3C, 0x78, 0xF0, 0xE1}) rows.insert(rows.end(), {bits, 0, 0, 0});
  return MfRecMakeDib(8, 6, 1, {0x000000, 0xFFFFFF}, rows);
}

// A blit record body: `fixed` words (from the bounds on) with each DIB's
// offsets and sizes written from its slot on, then the DIBs.
MfRecBytes MfRecWithDibs(std::vector<std::int32_t> fixed, const std::vector<std::pair<std::size_t, const TMfRecDib*>>& dibs) {
  // Offsets count from the record's start, so they include the 8 bytes of type and size ahead of
  // the body. The AlphaBlend's 25 words put its DIB header at 108 (40 bytes long) and its rows at
  // 148 (32 bytes long).
  std::size_t at = 8 + fixed.size() * 4;
  for (const auto& [slot, dib] : dibs) {
    // From its slot on, each DIB takes four words: header offset, header size, rows offset, rows
    // size; the caller leaves four zeros there.
    fixed[slot] = std::int32_t(at);
    fixed[slot + 1] = std::int32_t(dib->info.size());
    fixed[slot + 2] = std::int32_t(at + dib->info.size());
    fixed[slot + 3] = std::int32_t(dib->bits.size());
    at += dib->info.size() + dib->bits.size();
  }
  MfRecBytes body;
  for (std::int32_t w : fixed) TEmfBuilder::Put32(body, std::uint32_t(w));
  // The DIBs are appended in the order their offsets were worked out, so the written offsets
  // match.
  for (const auto& [slot, dib] : dibs) {
    body.insert(body.end(), dib->info.begin(), dib->info.end());
    body.insert(body.end(), dib->bits.begin(), dib->bits.end());
  }
  return body;
}

// The source picture selected into a memory DC, as a caller of the blits
// that take a DC would give it.
struct TMfRecSource {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  TMfRecSource(HDC like, const TMfRecDib& d) {
    void* bits = nullptr;
    // The DIB section takes the rows exactly as the record carries them, so both drawings start
    // from the same source pixels.
    bitmap = CreateDIBSection(like, &d.bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    std::memcpy(bits, d.bits.data(), d.bits.size());
    dc = CreateCompatibleDC(like);
    old = SelectObject(dc, bitmap);
  }
  // The old object goes back in before the DC and the bitmap are deleted, since a bitmap still
  // selected into a DC cannot be deleted.
  ~TMfRecSource() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
};

// An EMF region: header and rectangles.
std::vector<std::int32_t> MfRecRegion(const std::vector<std::array<std::int32_t, 4>>& rects) {
  // Eight header words (32, 1, the rectangle count, 16 bytes per rectangle, four zero bounds),
  // then four words per rectangle.
  std::vector<std::int32_t> w = {32, 1, std::int32_t(rects.size()), std::int32_t(rects.size() * 16), 0, 0, 0, 0};
  for (const auto& r : rects) w.insert(w.end(), r.begin(), r.end());
  return w;
}
HRGN MfRecRgn(const std::vector<std::array<std::int32_t, 4>>& rects) {
  // Starts empty and ORs each rectangle in, so the two overlapping rectangles become one outline.
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  for (const auto& r : rects) {
    HRGN one = CreateRectRgn(r[0], r[1], r[2], r[3]);
    CombineRgn(rgn, rgn, one, RGN_OR);
    DeleteObject(one);
  }
  return rgn;
}

// EXTCREATEFONTINDIRECTW in slot 1 and the LOGFONT the player asks for.
LOGFONT MfRecFont(std::int32_t escapement) {
  // A negative height asks for a character height of 20; escapement and orientation are in tenths
  // of a degree.
  LOGFONT lf;
  lf.lfHeight = -20;
  lf.lfEscapement = escapement;
  lf.lfOrientation = escapement;
  lf.lfWeight = 700;
  lf.lfQuality = NONANTIALIASED_QUALITY;
  std::strcpy(lf.lfFaceName, "DejaVu Sans");
  return lf;
}
MfRecBytes MfRecFontRecord(const LOGFONT& lf) {
  MfRecBytes r;
  // Slot 1, height, width 0, escapement, orientation, weight.
  MfRecPut(r, {1, lf.lfHeight, 0, lf.lfEscapement, lf.lfOrientation, lf.lfWeight});
  // Eight byte fields, all zero but the quality at index 6, which holds DEFAULT_QUALITY while the
  // LOGFONT used directly asks for NONANTIALIASED_QUALITY.
  for (int i = 0; i < 8; ++i) r.push_back(i == 6 ? std::uint8_t(DEFAULT_QUALITY) : 0);
  const std::string face = lf.lfFaceName;
  // The face is widened character by character into 32 UTF-16 units, zero-filled after its end.
  for (int i = 0; i < 32; ++i) TEmfBuilder::Put16(r, i < int(face.size()) ? std::uint16_t(face[std::size_t(i)]) : 0);
  return r;
}
// EXTTEXTOUTW of "Lumiqa" at (x, y), no advances.
MfRecBytes MfRecTextRecord(int x, int y) {
  const std::u16string text = u"Lumiqa";
  MfRecBytes r;
  // 17 words: four zero bounds, 1, two zero scales, x, y, the character count, 76, options 0, a
  // zero rectangle and no advances; 8 + 17 * 4 = 76, so the text follows at once.
  MfRecPut(r, {0, 0, 0, 0, 1, 0, 0, x, y, std::int32_t(text.size()), 76, 0, 0, 0, 0, 0, 0});
  for (char16_t c : text) TEmfBuilder::Put16(r, std::uint16_t(c));
  return r;
}

// Either record adds EMF records to a builder or wmf returns a whole WMF; direct draws what
// playing must match.
struct TMfRecCase {
  const char* name;
  std::function<void(TEmfBuilder&)> record;  // EMF records
  std::function<MfRecBytes()> wmf;          // or a whole WMF
  std::function<void(HDC)> direct;
};

std::vector<TMfRecCase> MfRecCases() {
  std::vector<TMfRecCase> cases;
  // ---- GradientFill: vertices (x, y, red, green, blue, alpha), then the mesh.
  auto gradient = [](std::uint32_t mode, std::vector<TRIVERTEX> v, std::vector<std::uint32_t> mesh) {
    TMfRecCase c;
    c.record = [=](TEmfBuilder& b) {
      MfRecBytes r;
      // A mode of 2 groups the mesh in threes, any other mode in twos: the triangles' six indices
      // give 2 elements, each rectangle case's two give 1.
      MfRecPut(r, {0, 0, 0, 0, std::int32_t(v.size()), std::int32_t(mesh.size() / (mode == 2 ? 3 : 2)),
                   std::int32_t(mode)});
      for (const TRIVERTEX& t : v) {
        MfRecPut(r, {t.x, t.y});
        // Each vertex is 16 bytes: x and y as 32-bit words, then four 16-bit channels.
        for (COLOR16 ch : {t.Red, t.Green, t.Blue, t.Alpha}) TEmfBuilder::Put16(r, ch);
      }
      for (std::uint32_t i : mesh) TEmfBuilder::Put32(r, i);
      b.Raw(118, r);
    };
    c.direct = [=](HDC dc) {
      GradientFill(dc, v.data(), UINT(v.size()), mesh.data(), UINT(mesh.size() / (mode == 2 ? 3 : 2)), mode);
    };
    return c;
  };
  auto vertex = [](int x, int y, int r, int g, int b) {
    TRIVERTEX t;
    t.x = x;
    t.y = y;
    // Channels are 16 bits with the 8-bit value in the high byte: 255 becomes 0xFF00.
    t.Red = COLOR16(r << 8);
    t.Green = COLOR16(g << 8);
    t.Blue = COLOR16(b << 8);
    return t;
  };
  TMfRecCase across = gradient(GRADIENT_FILL_RECT_H, {vertex(8, 6, 255, 0, 0), vertex(88, 40, 0, 0, 255)}, {0, 1});
  across.name = "GradientFill across";
  cases.push_back(across);
  // The lower-right corner comes first, so the fill must not rely on corner order.
  TMfRecCase down = gradient(GRADIENT_FILL_RECT_V, {vertex(80, 60, 0, 200, 0), vertex(10, 4, 250, 250, 0)}, {0, 1});
  down.name = "GradientFill down, corners given the other way";
  cases.push_back(down);
  // Two triangles share the vertices 1 and 2 and cover the picture from (4, 4) to (92, 70).
  TMfRecCase tri = gradient(GRADIENT_FILL_TRIANGLE,
                            {vertex(4, 4, 255, 0, 0), vertex(90, 20, 0, 255, 0), vertex(30, 68, 0, 0, 255),
                             vertex(92, 70, 255, 255, 255)},
                            {0, 1, 2, 1, 3, 2});
  tri.name = "GradientFill triangles";
  cases.push_back(tri);

  // ---- AlphaBlend and TransparentBlt: StretchBlt's layout, words 8 on
  // holding the blend function or the key colour.
  {
    const TMfRecDib dib = MfRecAlphaDib();
    for (int alphaFormat : {int(AC_SRC_ALPHA), 0}) {
      TMfRecCase c;
      c.name = alphaFormat ? "AlphaBlend with per-pixel alpha" : "AlphaBlend with constant alpha only";
      BLENDFUNCTION bf;
      bf.SourceConstantAlpha = 200;
      bf.AlphaFormat = Byte(alphaFormat);
      // BLENDFUNCTION's four bytes read as one little-endian word: operation and flags zero,
      // constant alpha in the third byte, the format in the top one, so 200 gives 0x00C80000 plus
      // the format byte.
      const std::int32_t how = std::int32_t(std::uint32_t(bf.SourceConstantAlpha) << 16 | std::uint32_t(alphaFormat) << 24);
      c.record = [=](TEmfBuilder& b) {
        // The 4 x 2 source is stretched to 64 x 40 at (10, 8); slot 19 comes right after
        // DIB_RGB_COLORS.
        b.Raw(114, MfRecWithDibs({0, 0, 0, 0, 10, 8, 64, 40, how, 0, 0, MfRecFloat(1), 0, 0, MfRecFloat(1), 0, 0,
                                  0, DIB_RGB_COLORS, 0, 0, 0, 0, 4, 2},
                                 {{19, &dib}}));
      };
      c.direct = [=](HDC dc) {
        // The source DC lives only for this call and is released when the lambda returns.
        TMfRecSource s(dc, dib);
        AlphaBlend(dc, 10, 8, 64, 40, s.dc, 0, 0, 4, 2, bf);
      };
      cases.push_back(c);
    }
  }
  {
    const TMfRecDib dib = MfRecKeyedDib();
    TMfRecCase c;
    c.name = "TransparentBlt";
    c.record = [=](TEmfBuilder& b) {
      // The 3 x 3 source is stretched to 60 x 45 at (6, 10), with the key 0x00FF00, the green of
      // the middle column.
      b.Raw(116, MfRecWithDibs({0, 0, 0, 0, 6, 10, 60, 45, 0x00FF00, 0, 0, MfRecFloat(1), 0, 0, MfRecFloat(1), 0, 0, 0,
                                DIB_RGB_COLORS, 0, 0, 0, 0, 3, 3},
                               {{19, &dib}}));
    };
    c.direct = [=](HDC dc) {
      TMfRecSource s(dc, dib);
      TransparentBlt(dc, 6, 10, 60, 45, s.dc, 0, 0, 3, 3, 0x00FF00);
    };
    cases.push_back(c);
  }
  // ---- MaskBlt: the source where the mask is set, the brush elsewhere.
  {
    const TMfRecDib src = MfRecSourceDib(), mask = MfRecMaskDib();
    const DWORD rop4 = MAKEROP4(SRCCOPY, PATCOPY);
    TMfRecCase c;
    c.name = "MaskBlt";
    c.record = [=](TEmfBuilder& b) {
      // The red brush is selected before the blit so the pattern part paints red. The 30 fixed
      // words put the source header at 128, its 144 bytes of rows at 168, the mask's 48-byte
      // header (two colours) at 312 and its rows at 360.
      b.Add(39, {1, BS_SOLID, std::int32_t(kMfRecRed), 0}).Add(37, {1});
      b.Raw(78, MfRecWithDibs({0, 0, 0, 0, 20, 12, 8, 6, std::int32_t(rop4), 0, 0, MfRecFloat(1), 0, 0, MfRecFloat(1), 0,
                               0, 0, DIB_RGB_COLORS, 0, 0, 0, 0, 0, 0, DIB_RGB_COLORS, 0, 0, 0, 0},
                              {{19, &src}, {26, &mask}}));
    };
    c.direct = [=](HDC dc) {
      TMfRecSource s(dc, src), m(dc, mask);
      HBRUSH red = CreateSolidBrush(kMfRecRed);
      HGDIOBJ old = SelectObject(dc, red);
      MaskBlt(dc, 20, 12, 8, 6, s.dc, 0, 0, m.bitmap, 0, 0, rop4);
      SelectObject(dc, old);
      DeleteObject(red);
    };
    cases.push_back(c);
  }
  // ---- FrameRgn and InvertRgn.
  {
    const std::vector<std::array<std::int32_t, 4>> rects = {{10, 10, 50, 30}, {30, 30, 80, 60}};
    TMfRecCase frame;
    frame.name = "FrameRgn";
    frame.record = [=](TEmfBuilder& b) {
      b.Add(39, {2, BS_SOLID, std::int32_t(kMfRecBlue), 0});
      const std::vector<std::int32_t> region = MfRecRegion(rects);
      MfRecBytes r;
      // Zero bounds, the region's byte length, brush slot 2, then width 3 and height 2, as
      // FrameRgn is called directly.
      MfRecPut(r, {0, 0, 0, 0, std::int32_t(region.size() * 4), 2, 3, 2});
      for (std::int32_t v : region) TEmfBuilder::Put32(r, std::uint32_t(v));
      b.Raw(72, r);
    };
    frame.direct = [=](HDC dc) {
      HRGN rgn = MfRecRgn(rects);
      HBRUSH blue = CreateSolidBrush(kMfRecBlue);
      FrameRgn(dc, rgn, blue, 3, 2);
      DeleteObject(blue);
      DeleteObject(rgn);
    };
    cases.push_back(frame);
    TMfRecCase invert;
    invert.name = "InvertRgn";
    invert.record = [=](TEmfBuilder& b) {
      const std::vector<std::int32_t> region = MfRecRegion(rects);
      MfRecBytes r;
      MfRecPut(r, {0, 0, 0, 0, std::int32_t(region.size() * 4)});
      for (std::int32_t v : region) TEmfBuilder::Put32(r, std::uint32_t(v));
      b.Raw(73, r);
    };
    invert.direct = [=](HDC dc) {
      HRGN rgn = MfRecRgn(rects);
      InvertRgn(dc, rgn);
      DeleteObject(rgn);
    };
    cases.push_back(invert);
  }
  // ---- The same regions as WMF region objects: slot 0 the region (two
  // scans of one run each), slot 1 the brush.
  {
    const std::vector<std::array<std::int32_t, 4>> rects = {{10, 10, 50, 30}, {30, 30, 80, 60}};
    auto wmf = [=](std::uint16_t function, std::vector<std::int16_t> words) {
      return [=]() {
        MfRecBytes region;
        // Header words ending in the bounds 10, 10, 80, 60, the union of the two rectangles.
        for (int v : {0, 6, 0, 0, 0, 2, 2, 10, 10, 80, 60}) TEmfBuilder::Put16(region, std::uint16_t(v));
        for (const auto& r : rects)
          for (int v : {2, r[1], r[3], r[0], r[2], 2}) TEmfBuilder::Put16(region, std::uint16_t(v));
        TWmfBuilder w(kMfRecW, kMfRecH);
        w.Raw(0x06FF, region);
        // The colour is split into low and high 16-bit words: blue gives 0x0000 and 0x00FF.
        w.Add(0x02FC, {BS_SOLID, std::int16_t(kMfRecBlue & 0xFFFF), std::int16_t(kMfRecBlue >> 16), 0});
        MfRecBytes call;
        for (std::int16_t v : words) TEmfBuilder::Put16(call, std::uint16_t(v));
        w.Raw(function, call);
        return w.Bytes();
      };
    };
    TMfRecCase frame;
    frame.name = "WMF FrameRegion";
    frame.wmf = wmf(0x0429, {0, 1, 2, 3});
    // The last two cases pushed are FrameRgn and InvertRgn, so size-2 gives FrameRgn here; once
    // this case is pushed the same index gives InvertRgn below, so moving sections breaks both.
    frame.direct = cases[cases.size() - 2].direct;
    cases.push_back(frame);
    TMfRecCase invert;
    invert.name = "WMF InvertRegion";
    invert.wmf = wmf(0x012A, {0});
    invert.direct = cases[cases.size() - 2].direct;
    cases.push_back(invert);
    TMfRecCase fill;
    fill.name = "WMF FillRegion";
    fill.wmf = wmf(0x0228, {0, 1});
    fill.direct = [=](HDC dc) {
      HRGN rgn = MfRecRgn(rects);
      HBRUSH blue = CreateSolidBrush(kMfRecBlue);
      FillRgn(dc, rgn, blue);
      DeleteObject(blue);
      DeleteObject(rgn);
    };
    cases.push_back(fill);
  }
  // ---- Text turned by its escapement.
  for (std::int32_t escapement : {900, 450, 2700}) {
    TMfRecCase c;
    c.name = escapement == 900 ? "text at 90 degrees" : escapement == 450 ? "text at 45 degrees" : "text at 270 degrees";
    const LOGFONT lf = MfRecFont(escapement);
    // Start points keep the turned text inside the picture: at 270 degrees it runs down from near
    // the top, otherwise up from near the bottom.
    const int x = escapement == 2700 ? 40 : 30, y = escapement == 2700 ? 4 : 66;
    c.record = [=](TEmfBuilder& b) {
      // The font goes into slot 1 and is selected, then red text, a transparent background and the
      // text.
      b.Raw(82, MfRecFontRecord(lf)).Add(37, {1});
      b.Add(24, {std::int32_t(kMfRecRed)}).Add(18, {TRANSPARENT});
      b.Raw(84, MfRecTextRecord(x, y));
    };
    c.direct = [=](HDC dc) {
      HFONT font = CreateFontIndirect(&lf);
      HGDIOBJ old = SelectObject(dc, font);
      SetTextColor(dc, kMfRecRed);
      SetBkMode(dc, TRANSPARENT);
      // Alignment 0 puts the reference point at the text's top left.
      SetTextAlign(dc, 0);
      ExtTextOut(dc, x, y, 0, nullptr, "Lumiqa", 6, nullptr);
      SelectObject(dc, old);
      DeleteObject(font);
    };
    cases.push_back(c);
  }
  // ---- Level text under a world transform turned 30 degrees: the text
  // turns with it about its moved reference point, (20, 60) -> (47, 42).
  {
    TMfRecCase c;
    c.name = "text under a turned world transform";
    const LOGFONT level = MfRecFont(0), turned = MfRecFont(300);
    const float cs = 0.8660254f, sn = 0.5f;
    c.record = [=](TEmfBuilder& b) {
      // With this matrix x' = 0.866*x + 0.5*y and y' = -0.5*x + 0.866*y, so (20, 60) goes to
      // (47.3, 42.0); the direct drawing uses the rounded point and an escapement of 300.
      b.Add(35, {MfRecFloat(cs), MfRecFloat(-sn), MfRecFloat(sn), MfRecFloat(cs), 0, 0});
      b.Raw(82, MfRecFontRecord(level)).Add(37, {1});
      b.Add(24, {std::int32_t(kMfRecRed)}).Add(18, {TRANSPARENT});
      b.Raw(84, MfRecTextRecord(20, 60));
    };
    c.direct = [=](HDC dc) {
      HFONT font = CreateFontIndirect(&turned);
      HGDIOBJ old = SelectObject(dc, font);
      SetTextColor(dc, kMfRecRed);
      SetBkMode(dc, TRANSPARENT);
      SetTextAlign(dc, 0);
      ExtTextOut(dc, 47, 42, 0, nullptr, "Lumiqa", 6, nullptr);
      SelectObject(dc, old);
      DeleteObject(font);
    };
    cases.push_back(c);
  }
  return cases;
}

TEST(MetafileRecords, EachPlaysAsTheSameDrawingMadeOnTheGdi) {
  for (const TMfRecCase& c : MfRecCases()) {
    SCOPED_TRACE(c.name);
    TEmfBuilder b(kMfRecW, kMfRecH);
    // Cases given as a WMF add no records, and the builder's bytes go unused.
    if (c.record) c.record(b);
    const auto played = MfRecPlayed(c.wmf ? c.wmf() : b.Bytes());
    const auto direct = MfRecDirect(c.direct);
    const TMfRecCompare cmp = MfRecCompare(*direct, *played);
    // More than 20 non-white pixels in the direct drawing, so two blank pictures cannot match.
    EXPECT_GT(cmp.drawn, 20);
    EXPECT_EQ(cmp.differingRows, 0) << "first at row " << cmp.firstRow;
  }
}

}  // namespace
