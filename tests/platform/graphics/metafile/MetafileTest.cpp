/*
 * Loads and plays TMetafile pictures whose bytes are built record by record with TEmfBuilder and
 * TWmfBuilder. The loading tests check the size each kind reports: an EMF's frame, a placeable
 * WMF's bounds and units per inch, or a plain WMF's first window extent. They also check that
 * malformed input raises EInvalidGraphic and leaves the picture as it was, and that saving,
 * copying through TPicture and loading by extension keep the picture. The playing tests draw
 * through RenderMf onto a white 24-bit bitmap and check exact pixels with TMfRender's At, Count,
 * Box and Same.
 */
#include "platform/graphics/metafile/Metafile.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>

#include "platform/gdi/Gdi.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Picture.h"
#include "platform/rtl/core/Exceptions.h"
#include "platform/rtl/files/Streams.h"
#include "tests/platform/graphics/metafile/MetafileBuilder.h"

namespace {

// COLORREF keeps red in its low byte and blue in its third, so 0x0000FF is red and 0xFF0000 blue;
// At builds values in the same layout, so they compare directly.
constexpr COLORREF kMfRed = 0x0000FF, kMfBlue = 0xFF0000, kMfWhite = 0xFFFFFF, kMfGreen = 0x00FF00, kMfBlack = 0;

// EMF record types used below.
enum : std::uint32_t {
  kMfRPolygon16 = 86,
  kMfRPolyPolygon = 8,
  kMfRPolyPolygon16 = 91,
  kMfRSetWindowExt = 9,
  kMfRSetWindowOrg = 10,
  kMfRSetViewportExt = 11,
  kMfRSetMapMode = 17,
  kMfRSetBkMode = 18,
  kMfRSetTextColor = 24,
  kMfRSetBkColor = 25,
  kMfRMoveTo = 27,
  kMfRExcludeClip = 29,
  kMfRIntersectClip = 30,
  kMfRSaveDc = 33,
  kMfRRestoreDc = 34,
  kMfRSetWorldTransform = 35,
  kMfRSelectObject = 37,
  kMfRCreatePen = 38,
  kMfRCreateBrush = 39,
  kMfRDeleteObject = 40,
  kMfREllipse = 42,
  kMfRRectangle = 43,
  kMfRPie = 47,
  kMfRLineTo = 54,
  kMfRBeginPath = 59,
  kMfREndPath = 60,
  kMfRCloseFigure = 61,
  kMfRFillPath = 62,
  kMfRStretchDiBits = 81,
  kMfRExtTextOutA = 83,
  kMfRExtTextOutW = 84,
  kMfRExtCreatePen = 95,
};

// Float fields such as a world transform's are stored as their raw 32-bit pattern, so the bytes
// are copied rather than converted: MfFloatBits(1) is the pattern of 1.0f, not the integer 1.
std::int32_t MfFloatBits(float f) {
  std::int32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

// A rendered picture and pixel queries on it; every query reads the 24-bit rows through At, so the
// bitmap must stay pf24bit.
struct TMfRender {
  std::unique_ptr<TBitmap> Bitmap;
  // 24-bit rows hold blue, green, red per pixel; the bytes are reversed into a COLORREF, so a
  // pixel stored as {0, 0, 255} reads back as 0x0000FF, kMfRed.
  COLORREF At(int x, int y) const {
    const auto* row = static_cast<const std::uint8_t*>(Bitmap->ScanLine(y));
    return COLORREF(row[3 * x + 2]) | (COLORREF(row[3 * x + 1]) << 8) | (COLORREF(row[3 * x]) << 16);
  }
  // Counts exact matches over the whole bitmap, so an antialiased edge pixel counts for no colour,
  // which the tests asserting exact totals rely on.
  int Count(COLORREF c) const {
    int n = 0;
    for (int y = 0; y < Bitmap->Height(); ++y)
      for (int x = 0; x < Bitmap->Width(); ++x) n += At(x, y) == c;
    return n;
  }
  // Bounds of the pixels of colour c (empty when none).
  TRect Box(COLORREF c) const {
    // Starts inverted (left at the width, right at zero) so the first match sets all four sides;
    // Right and Bottom are one past the last matching pixel, and with no match Right stays at 0,
    // giving TRect{}.
    TRect r{Bitmap->Width(), Bitmap->Height(), 0, 0};
    for (int y = 0; y < Bitmap->Height(); ++y)
      for (int x = 0; x < Bitmap->Width(); ++x)
        if (At(x, y) == c) {
          r.Left = std::min(r.Left, x);
          r.Top = std::min(r.Top, y);
          r.Right = std::max(r.Right, x + 1);
          r.Bottom = std::max(r.Bottom, y + 1);
        }
    return r.Right > r.Left ? r : TRect{};
  }
  // Compares only Width*3 bytes per row, skipping row padding; both renders must have the same
  // size.
  bool Same(const TMfRender& o) const {
    for (int y = 0; y < Bitmap->Height(); ++y)
      if (std::memcmp(Bitmap->ScanLine(y), o.Bitmap->ScanLine(y), std::size_t(Bitmap->Width()) * 3) != 0) return false;
    return true;
  }
};

// The background is filled before playing, so pixels still white afterwards are the ones no record
// touched; the target rectangle is the whole bitmap, so the picture is stretched to w x h.
TMfRender RenderMf(TMetafile& mf, int w, int h, TColor background = clWhite) {
  TMfRender r;
  r.Bitmap = std::make_unique<TBitmap>();
  r.Bitmap->SetPixelFormat(pf24bit);
  r.Bitmap->SetSize(w, h);
  r.Bitmap->Canvas()->Brush()->SetColor(background);
  r.Bitmap->Canvas()->FillRect(TRect{0, 0, w, h});
  r.Bitmap->Canvas()->StretchDraw(TRect{0, 0, w, h}, &mf);
  return r;
}

// A failed load throws out of here before anything is drawn.
TMfRender RenderMf(const std::vector<std::uint8_t>& bytes, int w, int h) {
  TMetafile mf;
  mf.LoadFromBytes(bytes.data(), bytes.size());
  return RenderMf(mf, w, h);
}

// Red solid brush in slot 1, blue one-pixel pen in slot 2, both selected.
TEmfBuilder& MfRedBlueTools(TEmfBuilder& b) {
  return b.Add(kMfRCreateBrush, {1, BS_SOLID, int(kMfRed), 0})
      .Add(kMfRSelectObject, {1})
      .Add(kMfRCreatePen, {2, PS_SOLID, 1, 0, int(kMfBlue)})
      .Add(kMfRSelectObject, {2});
}

// A selection index with the high bit set names a stock object instead of a table slot; with
// NULL_PEN a filled shape loses one pixel at its right and bottom, which the expected boxes below
// subtract.
TEmfBuilder& MfNullPen(TEmfBuilder& b) { return b.Add(kMfRSelectObject, {int(0x80000000u | NULL_PEN)}); }

// ---- loading ---------------------------------------------------------------------

TEST(Metafile, EnhancedSizeComesFromTheFrame) {
  TEmfBuilder b(96, 48);
  TMetafile mf;
  auto bytes = b.Bytes();
  mf.LoadFromBytes(bytes.data(), bytes.size());
  EXPECT_TRUE(mf.Enhanced);
  EXPECT_FALSE(mf.Empty());
  EXPECT_EQ(mf.Width(), 96);
  EXPECT_EQ(mf.Height(), 48);
}

TEST(Metafile, PlaceableSizeComesFromBoundsAndInch) {
  // 200 x 100 units at 96 per inch read as 200 x 100 pixels.
  TWmfBuilder b(200, 100);  // 96 units per inch
  auto bytes = b.Bytes();
  TMetafile mf;
  mf.LoadFromBytes(bytes.data(), bytes.size());
  EXPECT_FALSE(mf.Enhanced);
  EXPECT_EQ(mf.Width(), 200);
  EXPECT_EQ(mf.Height(), 100);
}

TEST(Metafile, PlaceableWithoutUnitsPerInchCountsTwips) {
  // 1440 units with no inch given: one inch, 96 pixels.
  TWmfBuilder b(1440, 720, 4, true, 0);
  auto bytes = b.Bytes();
  TMetafile mf;
  mf.LoadFromBytes(bytes.data(), bytes.size());
  EXPECT_EQ(mf.Width(), 96);
  EXPECT_EQ(mf.Height(), 48);
}

TEST(Metafile, PlainWmfTakesItsSizeFromTheFirstWindowExtent) {
  TWmfBuilder with(0, 0, 4, false);
  // Only the first extent sets the size; the second, 5 x 5, is ignored.
  with.Add(0x020C, {30, 70}).Add(0x020C, {5, 5});  // y, x
  auto bytes = with.Bytes();
  TMetafile mf;
  mf.LoadFromBytes(bytes.data(), bytes.size());
  EXPECT_EQ(mf.Width(), 70);
  EXPECT_EQ(mf.Height(), 30);

  TWmfBuilder without(0, 0, 4, false);
  // With no window extent a plain WMF has no size, so loading it fails.
  without.Add(0x0418, {10, 10, 0, 0});
  bytes = without.Bytes();
  EXPECT_THROW(mf.LoadFromBytes(bytes.data(), bytes.size()), EInvalidGraphic);
  // A failed load leaves the picture as it was.
  EXPECT_EQ(mf.Width(), 70);
}

TEST(Metafile, RefusesWhatIsNoMetafile) {
  // Empty input, three stray bytes, a bitmap file header, an EMF with a damaged signature and a
  // placeable WMF with a damaged inner header each throw and leave the picture empty.
  const std::vector<std::vector<std::uint8_t>> cases = {
      {},
      {1, 0, 0},
      {'B', 'M', 0, 0, 0, 0, 0, 0},
      // EMR_HEADER without the signature.
      [] {
        auto b = TEmfBuilder(48, 48).Bytes();
        // Byte 40 lies inside the header's signature, so one changed byte is enough to break it.
        b[40] = 'X';
        return b;
      }(),
      // A placeable key over a header that is not a WMF's.
      [] {
        auto b = TWmfBuilder(10, 10).Bytes();
        b[24] = 7;
        return b;
      }(),
  };
  for (const auto& bytes : cases) {
    TMetafile mf;
    EXPECT_THROW(mf.LoadFromBytes(bytes.data(), bytes.size()), EInvalidGraphic) << bytes.size();
    EXPECT_TRUE(mf.Empty());
  }
}

TEST(Metafile, RecordsRunningPastTheDataRefuseTheFile) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  const std::vector<Case> cases = {
      {"emf past end", TEmfBuilder(48, 48).Lying(kMfRRectangle, 4000, {0, 0, 5, 5}).Bytes(false)},
      {"emf size below header", TEmfBuilder(48, 48).Lying(kMfRRectangle, 4, {}).Bytes(false)},
      {"emf unaligned", TEmfBuilder(48, 48).Lying(kMfRSaveDc, 10, {0, 0}).Bytes(false)},
      {"wmf past end", TWmfBuilder(48, 48).Lying(0x041B, 1000).Bytes(false)},
      {"wmf size below header", TWmfBuilder(48, 48).Lying(0x041B, 2).Bytes(false)},
  };
  for (const Case& c : cases) {
    TMetafile mf;
    EXPECT_THROW(mf.LoadFromBytes(c.bytes.data(), c.bytes.size()), EInvalidGraphic) << c.name;
  }
}

TEST(Metafile, SaveWritesTheBytesLoaded) {
  TEmfBuilder b(48, 24);
  MfRedBlueTools(b).Add(kMfRRectangle, {1, 1, 20, 20});
  const auto bytes = b.Bytes();
  TMetafile mf;
  mf.LoadFromBytes(bytes.data(), bytes.size());
  TMemoryStream out;
  mf.SaveToStream(out);
  // The saved stream is the loaded bytes unchanged, in length and content.
  ASSERT_EQ(out.Size(), std::int64_t(bytes.size()));
  EXPECT_EQ(std::memcmp(out.Memory(), bytes.data(), bytes.size()), 0);
  TMetafile empty;
  // A metafile with nothing loaded has nothing to save and throws rather than writing an empty
  // stream.
  EXPECT_THROW(empty.SaveToStream(out), EInvalidGraphicOperation);
}

TEST(Metafile, AssignCopiesThePictureAndAPictureCopiesIt) {
  TEmfBuilder b(48, 24);
  MfRedBlueTools(b).Add(kMfRRectangle, {1, 1, 20, 20});
  const auto bytes = b.Bytes();
  TMetafile mf;
  mf.LoadFromBytes(bytes.data(), bytes.size());
  // The width changes what the picture reports, not its records; the saved copy below has the
  // original byte count.
  mf.SetWidth(30);
  TPicture pic;
  pic.SetGraphic(&mf);
  ASSERT_NE(pic.Graphic(), nullptr);
  // The picture keeps a copy of its own, not the metafile passed in, yet it carries the width 30
  // set above.
  ASSERT_NE(pic.Graphic(), &mf);
  EXPECT_EQ(pic.Width(), 30);
  EXPECT_EQ(pic.Height(), 24);
  auto* copy = dynamic_cast<TMetafile*>(pic.Graphic());
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(RenderMf(*copy, 48, 24).Same(RenderMf(mf, 48, 24)));
  TMemoryStream out;
  copy->SaveToStream(out);
  EXPECT_EQ(out.Size(), std::int64_t(bytes.size()));
}

TEST(Metafile, PictureLoadsBothKindsByExtension) {
  const std::string dir = LUMIQA_TEST_DATA "/metafile/";
  // The EMF's frame is 52.99 x 39.99 mm, the WMF's bounds 2499 x 1874 at 1200 per inch.
  const struct {
    const char* name;
    int w, h;
  } cases[] = {{"shapes.emf", 200, 151}, {"shapes.wmf", 200, 150}};
  for (const auto& c : cases) {
    TPicture pic;
    pic.LoadFromFile(dir + c.name);
    ASSERT_NE(pic.Graphic(), nullptr) << c.name;
    EXPECT_EQ(pic.Graphic()->ClassName(), "TMetafile");
    EXPECT_EQ(pic.Width(), c.w) << c.name;
    EXPECT_EQ(pic.Height(), c.h) << c.name;
  }
}

// ---- exact drawing ------------------------------------------------------------------

TEST(MetafilePlay, RectangleWithPenAndBrushFillsExactlyItsPixels) {
  // The 20 x 10 rectangle covers 200 pixels: the blue one-pixel outline is its edge ring, 200 -
  // 144 = 56 pixels, and the red fill is the 18 x 8 inside.
  TEmfBuilder b(96, 48);
  MfRedBlueTools(b).Add(kMfRRectangle, {10, 10, 30, 20});
  TMfRender r = RenderMf(b.Bytes(), 96, 48);
  // Outline on the edge pixels of [10, 30) x [10, 20), fill inside.
  EXPECT_EQ(r.Box(kMfBlue), (TRect{10, 10, 30, 20}));
  EXPECT_EQ(r.Box(kMfRed), (TRect{11, 11, 29, 19}));
  EXPECT_EQ(r.Count(kMfRed), 18 * 8);
  EXPECT_EQ(r.Count(kMfBlue), 20 * 10 - 18 * 8);
  EXPECT_EQ(r.Count(kMfWhite), 96 * 48 - 200);
}

TEST(MetafilePlay, WmfRectangleMatchesTheEmfOne) {
  TWmfBuilder w(96, 48);
  // WMF objects go into the lowest free slot, so the brush lands in 0 and the pen in 1; each
  // colour is split into a low and a high 16-bit word, and the rectangle's words run in reverse
  // order.
  w.Add(0x02FC, {BS_SOLID, std::int16_t(kMfRed & 0xFFFF), std::int16_t(kMfRed >> 16), 0})  // brush -> slot 0
      .Add(0x012D, {0})
      .Add(0x02FA, {PS_SOLID, 1, 0, std::int16_t(kMfBlue & 0xFFFF), std::int16_t(kMfBlue >> 16)})  // pen -> slot 1
      .Add(0x012D, {1})
      .Add(0x041B, {20, 30, 10, 10});  // bottom, right, top, left
  TEmfBuilder e(96, 48);
  MfRedBlueTools(e).Add(kMfRRectangle, {10, 10, 30, 20});
  EXPECT_TRUE(RenderMf(w.Bytes(), 96, 48).Same(RenderMf(e.Bytes(), 96, 48)));
}

TEST(MetafilePlay, PenWidthScalesWithTheMappingAndNullPenDrawsNoOutline) {
  // A geometric pen 2 units wide, drawn at twice the size: 4 pixels.
  TEmfBuilder b(48, 48);
  std::vector<std::uint8_t> pen;
  // Slot 3, four zero words, the style, width 2, a solid brush style, blue and two zero words; the
  // pen is a geometric inside-frame pen two units wide.
  for (std::uint32_t v : {3u, 0u, 0u, 0u, 0u, std::uint32_t(PS_GEOMETRIC | PS_SOLID | PS_INSIDEFRAME), 2u,
                          std::uint32_t(BS_SOLID), std::uint32_t(kMfBlue), 0u, 0u})
    TEmfBuilder::Put32(pen, v);
  // The stock null brush is selected, so only the pen's ring is drawn.
  b.Raw(kMfRExtCreatePen, pen).Add(kMfRSelectObject, {3}).Add(kMfRSelectObject, {int(0x80000000u | NULL_BRUSH)});
  b.Add(kMfRRectangle, {5, 5, 20, 20});
  TMetafile mf;
  auto bytes = b.Bytes();
  mf.LoadFromBytes(bytes.data(), bytes.size());
  // A 48-unit picture drawn at 96 pixels doubles everything: the rectangle 5..20 becomes 10..40
  // and the 2-unit pen becomes 4 pixels, so the ring has 30*30 - 22*22 = 416 pixels.
  TMfRender r = RenderMf(mf, 96, 96);
  EXPECT_EQ(r.Box(kMfBlue), (TRect{10, 10, 40, 40}));
  // Inside frame: a ring 4 pixels wide.
  EXPECT_EQ(r.Count(kMfBlue), 30 * 30 - 22 * 22);

  TEmfBuilder n(48, 48);
  n.Add(kMfRCreateBrush, {1, BS_SOLID, int(kMfRed), 0}).Add(kMfRSelectObject, {1});
  MfNullPen(n).Add(kMfRRectangle, {5, 5, 20, 20});
  TMfRender nr = RenderMf(n.Bytes(), 48, 48);
  EXPECT_EQ(nr.Count(kMfBlack), 0);
  // Without a pen the fill is a pixel smaller to the right and bottom.
  EXPECT_EQ(nr.Box(kMfRed), (TRect{5, 5, 19, 19}));
}

TEST(MetafilePlay, MapModesPlaceTheSameRectangle) {
  // Each case draws a filled rectangle without pen; the expected box is in pixels.
  struct Case {
    const char* name;
    std::vector<std::array<std::int32_t, 3>> setup;  // type and two words
    std::array<std::int32_t, 4> rect;
    TRect expected;
  };
  // Expected boxes end one pixel short because of the null pen. Anisotropic scales x by 100/200
  // only, so 20..80 becomes 10..40. Isotropic takes 0.5 on both axes, so 20..60 becomes 10..30. In
  // twips, 720 units are half an inch, 48 pixels, and -360 becomes 24 downwards.
  const std::vector<Case> cases = {
      {"text", {}, {10, 10, 40, 30}, {10, 10, 39, 29}},
      {"text with window origin", {{kMfRSetWindowOrg, 5, 5}}, {10, 10, 40, 30}, {5, 5, 34, 24}},
      {"anisotropic halves x", {{kMfRSetMapMode, 8, 0}, {kMfRSetWindowExt, 200, 100}, {kMfRSetViewportExt, 100, 100}},
       {20, 10, 80, 30}, {10, 10, 39, 29}},
      // Isotropic takes the smaller scale on both axes.
      {"isotropic", {{kMfRSetMapMode, 7, 0}, {kMfRSetWindowExt, 200, 100}, {kMfRSetViewportExt, 100, 100}},
       {20, 20, 80, 60}, {10, 10, 39, 29}},
      // 0.1 mm units with y up: 254 units are 96 pixels... 127 are 48.
      {"lometric", {{kMfRSetMapMode, 2, 0}}, {0, 0, 127, -127}, {0, 0, 47, 47}},
      {"himetric", {{kMfRSetMapMode, 3, 0}}, {0, 0, 1270, -635}, {0, 0, 47, 23}},
      {"twips", {{kMfRSetMapMode, 6, 0}}, {0, 0, 720, -360}, {0, 0, 47, 23}},
  };
  for (const Case& c : cases) {
    TEmfBuilder b(96, 96);
    for (const auto& s : c.setup) {
      // A map mode record carries one word; the window origin and extent records carry two.
      if (s[0] == kMfRSetMapMode)
        b.Add(std::uint32_t(s[0]), {s[1]});
      else
        b.Add(std::uint32_t(s[0]), {s[1], s[2]});
    }
    b.Add(kMfRCreateBrush, {1, BS_SOLID, int(kMfGreen), 0}).Add(kMfRSelectObject, {1});
    MfNullPen(b).Add(kMfRRectangle, {c.rect[0], c.rect[1], c.rect[2], c.rect[3]});
    TMfRender r = RenderMf(b.Bytes(), 96, 96);
    EXPECT_EQ(r.Box(kMfGreen), c.expected) << c.name;
    EXPECT_EQ(r.Count(kMfGreen), c.expected.Width() * c.expected.Height()) << c.name;
  }
}

TEST(MetafilePlay, WorldTransformScalesAndRotates) {
  auto draw = [](float m11, float m12, float m21, float m22, float dx, float dy) {
    TEmfBuilder b(96, 96);
    b.Add(kMfRSetWorldTransform, {MfFloatBits(m11), MfFloatBits(m12), MfFloatBits(m21), MfFloatBits(m22), MfFloatBits(dx),
                                MfFloatBits(dy)});
    b.Add(kMfRCreateBrush, {1, BS_SOLID, int(kMfRed), 0}).Add(kMfRSelectObject, {1});
    MfNullPen(b).Add(kMfRRectangle, {0, 0, 20, 10});
    return RenderMf(b.Bytes(), 96, 96);
  };
  // Scale 2 with offset (10, 20) maps 0..20 x 0..10 to 10..50 x 20..40, one pixel less on the
  // right and bottom.
  TMfRender scaled = draw(2, 0, 0, 2, 10, 20);
  EXPECT_EQ(scaled.Box(kMfRed), (TRect{10, 20, 49, 39}));
  // 90 degrees: x' = -y + 50, y' = x + 5; the 20 x 10 rectangle stands up.
  TMfRender rotated = draw(0, 1, -1, 0, 50, 5);
  const TRect box = rotated.Box(kMfRed);
  // Each side may be a pixel off and the count may differ by up to 30 from the 200 of 20 x 10,
  // since the rotated edges can round either way.
  EXPECT_NEAR(box.Left, 40, 1);
  EXPECT_NEAR(box.Right, 50, 1);
  EXPECT_NEAR(box.Top, 5, 1);
  EXPECT_NEAR(box.Bottom, 25, 1);
  EXPECT_NEAR(rotated.Count(kMfRed), 200, 30);
  EXPECT_EQ(rotated.At(45, 15), kMfRed);
}

TEST(MetafilePlay, ClipRectanglesLimitDrawing) {
  TEmfBuilder in(48, 48);
  // The clip keeps the 10 x 15 = 150 pixels of [10, 20) x [10, 25), whatever the rectangle covers.
  in.Add(kMfRIntersectClip, {10, 10, 20, 25});
  in.Add(kMfRCreateBrush, {1, BS_SOLID, int(kMfRed), 0}).Add(kMfRSelectObject, {1});
  MfNullPen(in).Add(kMfRRectangle, {0, 0, 48, 48});
  TMfRender r = RenderMf(in.Bytes(), 48, 48);
  EXPECT_EQ(r.Box(kMfRed), (TRect{10, 10, 20, 25}));
  EXPECT_EQ(r.Count(kMfRed), 10 * 15);

  TEmfBuilder ex(48, 48);
  ex.Add(kMfRExcludeClip, {10, 10, 20, 25});
  ex.Add(kMfRCreateBrush, {1, BS_SOLID, int(kMfRed), 0}).Add(kMfRSelectObject, {1});
  // Reaching 49 makes up for the pixel a pen-less shape loses, so the fill covers all 48 x 48
  // pixels except the excluded 150.
  MfNullPen(ex).Add(kMfRRectangle, {0, 0, 49, 49});
  TMfRender e = RenderMf(ex.Bytes(), 48, 48);
  EXPECT_EQ(e.Count(kMfRed), 48 * 48 - 150);
  EXPECT_EQ(e.At(15, 15), kMfWhite);
}

// An EMF region: header and rectangles.
std::vector<std::int32_t> MfRegionWords(const std::vector<std::array<std::int32_t, 4>>& rects) {
  // Eight header words (32, 1, the rectangle count, 16 bytes per rectangle, four zero bounds),
  // then four words per rectangle; two rectangles give count 2 and 32 bytes.
  std::vector<std::int32_t> w = {32, 1, std::int32_t(rects.size()), std::int32_t(rects.size() * 16), 0, 0, 0, 0};
  for (const auto& r : rects) w.insert(w.end(), r.begin(), r.end());
  return w;
}

TEST(MetafilePlay, ClipRegionsAndFilledRegions) {
  // Clip to two rectangles, fill everything: only they change. Then the
  // reset gives the whole picture back and a region is filled with a
  // brush from the table.
  const auto region = MfRegionWords({{0, 0, 10, 10}, {20, 5, 30, 15}});
  std::vector<std::uint8_t> clip;
  // Body of the clip record: the region's byte length, RGN_COPY, then the region.
  for (std::int32_t v : {std::int32_t(region.size() * 4), RGN_COPY}) TEmfBuilder::Put32(clip, std::uint32_t(v));
  for (std::int32_t v : region) TEmfBuilder::Put32(clip, std::uint32_t(v));
  TEmfBuilder b(48, 24);
  b.Raw(75, clip);
  b.Add(kMfRCreateBrush, {1, BS_SOLID, int(kMfRed), 0}).Add(kMfRSelectObject, {1});
  MfNullPen(b).Add(kMfRRectangle, {0, 0, 49, 25});
  TMfRender r = RenderMf(b.Bytes(), 48, 24);
  // Each clip rectangle is 10 x 10; (25, 10) lies in the second and (15, 10) in the gap between
  // them.
  EXPECT_EQ(r.Count(kMfRed), 100 + 100);
  EXPECT_EQ(r.At(25, 10), kMfRed);
  EXPECT_EQ(r.At(15, 10), kMfWhite);

  std::vector<std::uint8_t> reset;
  // A length of 0 with RGN_COPY removes the clip.
  for (std::int32_t v : {0, RGN_COPY}) TEmfBuilder::Put32(reset, std::uint32_t(v));
  std::vector<std::uint8_t> fill;
  const auto one = MfRegionWords({{40, 0, 48, 4}});
  // Four zero bounds, the region length and brush slot 2; brush 2 is only created, never selected,
  // so the fill takes its brush straight from the table.
  for (std::int32_t v : {0, 0, 0, 0, std::int32_t(one.size() * 4), 2}) TEmfBuilder::Put32(fill, std::uint32_t(v));
  for (std::int32_t v : one) TEmfBuilder::Put32(fill, std::uint32_t(v));
  b.Raw(75, reset).Add(kMfRCreateBrush, {2, BS_SOLID, int(kMfGreen), 0}).Raw(71, fill);
  TMfRender after = RenderMf(b.Bytes(), 48, 24);
  // The 8 x 4 rectangle gives 32 green pixels.
  EXPECT_EQ(after.Count(kMfGreen), 32);
  EXPECT_EQ(after.Box(kMfGreen), (TRect{40, 0, 48, 4}));
  // A region whose count runs past the record draws and clips nothing more.
  std::vector<std::uint8_t> lying = clip;
  // Byte 16 is the low byte of the region's rectangle count, which then names 255 rectangles the
  // record does not hold; the clip is dropped and the whole 48 x 24 turns red.
  lying[16] = 0xFF;
  TEmfBuilder c(48, 24);
  c.Raw(75, lying).Add(kMfRCreateBrush, {1, BS_SOLID, int(kMfRed), 0}).Add(kMfRSelectObject, {1});
  MfNullPen(c).Add(kMfRRectangle, {0, 0, 49, 25});
  EXPECT_EQ(RenderMf(c.Bytes(), 48, 24).Count(kMfRed), 48 * 24);
}

TEST(MetafilePlay, RestoreDcBringsBackClipAndTools) {
  TEmfBuilder b(48, 48);
  b.Add(kMfRCreateBrush, {1, BS_SOLID, int(kMfGreen), 0}).Add(kMfRSelectObject, {1});
  MfNullPen(b);
  b.Add(kMfRSaveDc, {}).Add(kMfRIntersectClip, {0, 0, 5, 5});
  b.Add(kMfRCreateBrush, {2, BS_SOLID, int(kMfRed), 0}).Add(kMfRSelectObject, {2});
  // Restoring -1 goes back to the last save, undoing both the 5 x 5 clip and the red brush, so
  // green covers every pixel.
  b.Add(kMfRRestoreDc, {-1});
  b.Add(kMfRRectangle, {0, 0, 49, 49});
  TMfRender r = RenderMf(b.Bytes(), 48, 48);
  EXPECT_EQ(r.Count(kMfGreen), 48 * 48);
  // A restore past the saved levels is ignored.
  TEmfBuilder over(48, 48);
  // No level was saved, so -3 and 1 both fail and the 5 x 5 clip stays: 25 pixels.
  over.Add(kMfRIntersectClip, {0, 0, 5, 5}).Add(kMfRRestoreDc, {-3}).Add(kMfRRestoreDc, {1});
  over.Add(kMfRCreateBrush, {1, BS_SOLID, int(kMfGreen), 0}).Add(kMfRSelectObject, {1});
  MfNullPen(over).Add(kMfRRectangle, {0, 0, 49, 49});
  EXPECT_EQ(RenderMf(over.Bytes(), 48, 48).Count(kMfGreen), 25);
}

TEST(MetafilePlay, MisusedObjectTableLeavesTheSelectionAlone) {
  // Deleted, never-made and out-of-range slots are not selected.
  TEmfBuilder b(48, 48, 4);
  b.Add(kMfRCreateBrush, {1, BS_SOLID, int(kMfGreen), 0}).Add(kMfRSelectObject, {1});
  b.Add(kMfRCreateBrush, {2, BS_SOLID, int(kMfRed), 0}).Add(kMfRDeleteObject, {2}).Add(kMfRSelectObject, {2});
  b.Add(kMfRSelectObject, {3}).Add(kMfRSelectObject, {1000000}).Add(kMfRSelectObject, {-5});
  b.Add(kMfRCreateBrush, {9, BS_SOLID, int(kMfRed), 0}).Add(kMfRSelectObject, {9});  // beyond the table
  // Deleting the selected brush keeps drawing with it.
  b.Add(kMfRDeleteObject, {1});
  MfNullPen(b).Add(kMfRRectangle, {0, 0, 49, 49});
  EXPECT_EQ(RenderMf(b.Bytes(), 48, 48).Count(kMfGreen), 48 * 48);

  // WMF objects take the lowest free slot: after deleting slot 0 a new
  // brush lands there.
  TWmfBuilder w(48, 48, 2);
  // The table holds 2 objects, so the third brush is dropped; after slot 0 is deleted the green
  // brush goes there, selecting slot 7 does nothing, and with the null pen also dropped the
  // default black pen outlines the rectangle, so (0, 20) is black.
  w.Add(0x02FC, {BS_SOLID, std::int16_t(kMfRed & 0xFFFF), 0, 0})     // slot 0 red
      .Add(0x02FC, {BS_SOLID, 0, std::int16_t(kMfBlue >> 16), 0})    // slot 1 blue
      .Add(0x02FC, {BS_SOLID, std::int16_t(0xFF00), 0, 0})           // table full: dropped
      .Add(0x01F0, {0})
      .Add(0x02FC, {BS_SOLID, std::int16_t(kMfGreen & 0xFFFF), 0, 0})  // slot 0 green
      .Add(0x012D, {0})
      .Add(0x012D, {7})
      .Add(0x02FA, {PS_NULL, 0, 0, 0, 0})  // table full: dropped, pen stays black
      .Add(0x041B, {40, 40, 0, 0});
  TMfRender wr = RenderMf(w.Bytes(), 48, 48);
  EXPECT_EQ(wr.At(20, 20), kMfGreen);
  EXPECT_EQ(wr.At(0, 20), kMfBlack);
}

TEST(MetafilePlay, ShortRecordsAreSkippedAndPlayingGoesOn) {
  TEmfBuilder b(48, 48);
  b.Add(kMfRCreateBrush, {1, BS_SOLID, int(kMfRed), 0}).Add(kMfRSelectObject, {1});
  MfNullPen(b);
  // Each malformed record is skipped on its own; the last rectangle still plays, its box 10..20
  // from 10..21 without a pen.
  b.Add(kMfRRectangle, {0, 0});                       // too short: nothing
  b.Add(kMfRPolygon16, {0, 0, 0, 0, 1000, 0});        // a thousand points named, none there
  b.Add(kMfRStretchDiBits, {0, 0, 0, 0, 0, 0, 0, 0});  // cut off
  b.Add(kMfRRectangle, {10, 10, 21, 21});
  TMfRender r = RenderMf(b.Bytes(), 48, 48);
  EXPECT_EQ(r.Box(kMfRed), (TRect{10, 10, 20, 20}));
}

TEST(MetafilePlay, PathFillMatchesThePolygon) {
  TEmfBuilder path(48, 48);
  path.Add(kMfRCreateBrush, {1, BS_SOLID, int(kMfRed), 0}).Add(kMfRSelectObject, {1});
  MfNullPen(path);
  path.Add(kMfRBeginPath, {}).Add(kMfRMoveTo, {5, 5}).Add(kMfRLineTo, {40, 10}).Add(kMfRLineTo, {20, 40});
  path.Add(kMfRCloseFigure, {}).Add(kMfREndPath, {}).Add(kMfRFillPath, {0, 0, 0, 0});
  TEmfBuilder poly(48, 48);
  poly.Add(kMfRCreateBrush, {1, BS_SOLID, int(kMfRed), 0}).Add(kMfRSelectObject, {1});
  MfNullPen(poly);
  // Polygon16 points pack x in the low 16 bits and y in the high 16: 40 | (10 << 16) is the point
  // (40, 10).
  poly.Add(kMfRPolygon16, {0, 0, 0, 0, 3, 5 | (5 << 16), 40 | (10 << 16), 20 | (40 << 16)});
  TMfRender a = RenderMf(path.Bytes(), 48, 48), b = RenderMf(poly.Bytes(), 48, 48);
  EXPECT_GT(a.Count(kMfRed), 400);
  EXPECT_TRUE(a.Same(b));
}

TEST(MetafilePlay, PolyPolygonSixteenAndThirtyTwoBitAgree) {
  TEmfBuilder wide(48, 48), small(48, 48);
  for (TEmfBuilder* b : {&wide, &small}) {
    b->Add(kMfRCreateBrush, {1, BS_SOLID, int(kMfGreen), 0}).Add(kMfRSelectObject, {1});
    // MfRedBlueTools puts a red brush over slot 1, replacing the green one, and the selections
    // leave red fill with a blue outline.
    MfRedBlueTools(*b);
    b->Add(kMfRSelectObject, {2});
  }
  // Two polygons and seven points counted as 3 and 4: the triangle (2,2), (20,2), (11,20) and the
  // square 25..45; the sixteen-bit form packs each point into one word.
  wide.Add(kMfRPolyPolygon, {0, 0, 0, 0, 2, 7, 3, 4, 2, 2, 20, 2, 11, 20, 25, 25, 45, 25, 45, 45, 25, 45});
  small.Add(kMfRPolyPolygon16,
            {0, 0, 0, 0, 2, 7, 3, 4, 2 | (2 << 16), 20 | (2 << 16), 11 | (20 << 16), 25 | (25 << 16),
             45 | (25 << 16), 45 | (45 << 16), 25 | (45 << 16)});
  TMfRender a = RenderMf(wide.Bytes(), 48, 48), b = RenderMf(small.Bytes(), 48, 48);
  EXPECT_GT(a.Count(kMfRed), 300);
  EXPECT_GT(a.Count(kMfBlue), 50);
  EXPECT_TRUE(a.Same(b));
}

TEST(MetafilePlay, PieFillsTheQuarterBetweenItsRadials) {
  TEmfBuilder b(48, 48);
  MfRedBlueTools(b).Add(kMfRSelectObject, {int(0x80000000u | NULL_PEN)});
  // Counter-clockwise from the right radial to the top one: the upper right quarter.
  b.Add(kMfRPie, {4, 4, 44, 44, 44, 24, 24, 4});
  TMfRender r = RenderMf(b.Bytes(), 48, 48);
  EXPECT_EQ(r.At(34, 14), kMfRed);
  EXPECT_EQ(r.At(14, 14), kMfWhite);
  EXPECT_EQ(r.At(14, 34), kMfWhite);
  EXPECT_EQ(r.At(34, 34), kMfWhite);
}

TEST(MetafilePlay, HatchedBrushDrawsLinesOverTheBackground) {
  TEmfBuilder b(48, 48);
  // With an opaque background the gaps between hatch lines are painted green, so every pixel ends
  // up red or green.
  b.Add(kMfRSetBkMode, {OPAQUE}).Add(kMfRSetBkColor, {int(kMfGreen)});
  b.Add(kMfRCreateBrush, {1, BS_HATCHED, int(kMfRed), HS_CROSS}).Add(kMfRSelectObject, {1});
  MfNullPen(b).Add(kMfRRectangle, {0, 0, 49, 49});
  TMfRender r = RenderMf(b.Bytes(), 48, 48);
  EXPECT_GT(r.Count(kMfRed), 48 * 2);
  EXPECT_GT(r.Count(kMfGreen), 48 * 24);
  EXPECT_EQ(r.Count(kMfRed) + r.Count(kMfGreen), 48 * 48);
}

// 2 x 2 24-bit DIB, bottom-up: bottom row blue, green; top row red, white.
std::vector<std::uint8_t> MfTinyDib() {
  std::vector<std::uint8_t> d;
  // Header: size 40, 2 x 2 pixels, one plane, 24 bits, then six zero words.
  for (std::uint32_t v : {40u, 2u, 2u}) TEmfBuilder::Put32(d, v);
  TEmfBuilder::Put16(d, 1);
  TEmfBuilder::Put16(d, 24);
  for (int i = 0; i < 6; ++i) TEmfBuilder::Put32(d, 0);
  // Each row has two 3-byte pixels in blue, green, red order plus 2 padding bytes: bottom row
  // {255,0,0} blue, {0,255,0} green; top row {0,0,255} red, {255,255,255} white.
  for (std::uint8_t v : {255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 0}) d.push_back(v);
  return d;
}

TEST(MetafilePlay, StretchDibBitsStretchesTheDib) {
  const std::vector<std::uint8_t> dib = MfTinyDib();
  TEmfBuilder b(48, 48);
  std::vector<std::uint8_t> rec;
  // Destination (8, 8), source 2 x 2 from (0, 0), the header at 80 (the 8-byte record header plus
  // these 18 words) and 40 long, the rows at 120 and 16 long, then SRCCOPY and a 20 x 20
  // destination; each source pixel becomes a 10 x 10 block.
  for (std::int32_t v : {0, 0, 0, 0, 8, 8, 0, 0, 2, 2, 80, 40, 120, 16, 0, std::int32_t(SRCCOPY), 20, 20})
    TEmfBuilder::Put32(rec, std::uint32_t(v));
  rec.insert(rec.end(), dib.begin(), dib.end());
  b.Raw(kMfRStretchDiBits, rec);
  TMfRender r = RenderMf(b.Bytes(), 48, 48);
  EXPECT_EQ(r.At(12, 12), kMfRed);
  EXPECT_EQ(r.At(22, 12), kMfWhite);
  EXPECT_EQ(r.At(12, 22), kMfBlue);
  EXPECT_EQ(r.At(22, 22), kMfGreen);
  EXPECT_EQ(r.Count(kMfBlue), 100);
  EXPECT_EQ(r.Box(kMfRed), (TRect{8, 8, 18, 18}));

  // The same through the WMF record.
  TWmfBuilder w(48, 48);
  std::vector<std::uint8_t> wr;
  // The WMF form holds the same values in reverse order: SRCCOPY's low and high words, then the
  // sizes and positions, ending with the destination (8, 8).
  for (int v : {int(SRCCOPY & 0xFFFF), int(SRCCOPY >> 16), 0, 2, 2, 0, 0, 20, 20, 8, 8})
    TEmfBuilder::Put16(wr, std::uint16_t(v));
  wr.insert(wr.end(), dib.begin(), dib.end());
  w.Raw(0x0F43, wr);
  EXPECT_TRUE(RenderMf(w.Bytes(), 48, 48).Same(r));

  // Offsets outside the record draw nothing.
  TEmfBuilder bad(48, 48);
  std::vector<std::uint8_t> br = rec;
  br[40] = 0xF0;  // bits offset far away
  bad.Raw(kMfRStretchDiBits, br);
  // The changed offset points past the record, so the blit is skipped and every pixel stays white.
  EXPECT_EQ(RenderMf(bad.Bytes(), 48, 48).Count(kMfWhite), 48 * 48);
}

std::vector<std::uint8_t> MfTextRecord(bool wide, const std::vector<std::uint8_t>& text, std::uint32_t chars,
                                     std::uint32_t options = 0) {
  std::vector<std::uint8_t> r;
  // Four zero bounds, mode 1, two zero scales, then the reference point (10, 30).
  for (std::int32_t v : {0, 0, 0, 0, 1, 0, 0, 10, 30}) TEmfBuilder::Put32(r, std::uint32_t(v));
  TEmfBuilder::Put32(r, chars);
  // 8 record-header bytes plus 17 words is 76, so the text starts right after the fixed fields.
  TEmfBuilder::Put32(r, 76);  // string offset from the record start
  TEmfBuilder::Put32(r, options);
  // The rectangle that ETO_OPAQUE fills with the background colour.
  for (std::int32_t v : {5, 5, 90, 40}) TEmfBuilder::Put32(r, std::uint32_t(v));
  TEmfBuilder::Put32(r, 0);  // no advances
  r.insert(r.end(), text.begin(), text.end());
  return r;
}

// EXTCREATEFONTINDIRECTW: slot, then the LOGFONTW.
std::vector<std::uint8_t> MfFontRecord(std::int32_t slot, std::int32_t height, const char16_t* face, std::uint8_t charset) {
  std::vector<std::uint8_t> r;
  // Slot, height, width 0, escapement 0, orientation 0, weight 400; then eight byte fields with
  // the charset at index 3 and the quality at index 6.
  for (std::int32_t v : {slot, height, 0, 0, 0, 400}) TEmfBuilder::Put32(r, std::uint32_t(v));
  for (std::uint8_t v : {std::uint8_t(0), std::uint8_t(0), std::uint8_t(0), charset, std::uint8_t(0), std::uint8_t(0),
                         std::uint8_t(ANTIALIASED_QUALITY), std::uint8_t(0)})
    r.push_back(v);
  for (int i = 0; i < 32; ++i) {
    // The face is copied up to its terminator; clearing the pointer there makes the rest of the 32
    // units zero.
    const char16_t c = face && *face ? *face++ : 0;
    if (!c) face = nullptr;
    TEmfBuilder::Put16(r, std::uint16_t(c));
  }
  return r;
}

TMfRender MfTextRender(bool wide, const std::vector<std::uint8_t>& text, std::uint32_t chars, std::uint32_t options = 0) {
  TEmfBuilder b(96, 48);
  b.Raw(82, MfFontRecord(1, -24, u"SimSun", GB2312_CHARSET)).Add(kMfRSelectObject, {1});
  b.Add(kMfRSetTextColor, {int(kMfRed)}).Add(kMfRSetBkColor, {int(kMfGreen)});
  // Any option switches to an opaque background, so ETO_OPAQUE shows green.
  b.Add(kMfRSetBkMode, {options ? OPAQUE : TRANSPARENT});
  b.Raw(wide ? kMfRExtTextOutW : kMfRExtTextOutA, MfTextRecord(wide, text, chars, options));
  return RenderMf(b.Bytes(), 96, 48);
}

TEST(MetafilePlay, AnsiTextIsCodePage936AndMatchesTheWideForm) {
  // U+4E2D as UTF-16 and as code page 936 bytes.
  TMfRender wide = MfTextRender(true, {0x2D, 0x4E}, 1), ansi = MfTextRender(false, {0xD6, 0xD0}, 2);
  EXPECT_GT(wide.Count(kMfRed), 30);
  EXPECT_TRUE(wide.Same(ansi));
  // Drawn from its top-left reference point, within the cell, hard-edged.
  const TRect box = wide.Box(kMfRed);
  EXPECT_GE(box.Left, 10);
  EXPECT_GE(box.Top, 30);
  EXPECT_LE(box.Right, 10 + 26);
  // Every pixel is either red or white, so the glyph has no blended edge pixels.
  EXPECT_EQ(wide.Count(kMfRed) + wide.Count(kMfWhite), 96 * 48);
}

TEST(MetafilePlay, OpaqueTextFillsItsRectangleWithTheBackground) {
  TMfRender r = MfTextRender(true, {'H', 0, 'i', 0}, 2, ETO_OPAQUE);
  // The rectangle (5, 5)-(90, 40) is background or text; the glyphs reaching
  // below it are cut nowhere (no ETO_CLIPPED).
  for (int y = 5; y < 40; ++y)
    for (int x = 5; x < 90; ++x) ASSERT_TRUE(r.At(x, y) == kMfGreen || r.At(x, y) == kMfRed) << x << "," << y;
  EXPECT_EQ(r.At(4, 20), kMfWhite);
  EXPECT_GT(r.Count(kMfRed), 20);
}

TEST(MetafilePlay, WmfTextOutReadsUtf8OrCodePage936) {
  auto render = [](const std::vector<std::uint8_t>& bytes) {
    TWmfBuilder w(96, 48);
    std::vector<std::uint8_t> font;
    for (std::int16_t v : {-24, 0, 0, 0, 400}) TEmfBuilder::Put16(font, std::uint16_t(v));
    // A 16-bit height of -24, width, escapement, orientation and weight 400, eight byte fields
    // with 134 at index 3, then the face with a terminating zero.
    for (std::uint8_t v : {0, 0, 0, 134, 0, 0, 0, 0}) font.push_back(v);
    for (char c : std::string("SimSun")) font.push_back(std::uint8_t(c));
    font.push_back(0);
    w.Raw(0x02FB, font).Add(0x012D, {0}).Add(0x0209, {std::int16_t(kMfRed), 0}).Add(0x0102, {TRANSPARENT});
    std::vector<std::uint8_t> rec;
    // Byte count, the string padded to an even length, then y 30 and x 10.
    TEmfBuilder::Put16(rec, std::uint16_t(bytes.size()));
    rec.insert(rec.end(), bytes.begin(), bytes.end());
    if (bytes.size() % 2) rec.push_back(0);
    TEmfBuilder::Put16(rec, 30);
    TEmfBuilder::Put16(rec, 10);
    w.Raw(0x0521, rec);
    return RenderMf(w.Bytes(), 96, 48);
  };
  TMfRender gbk = render({0xD6, 0xD0}), utf8 = render({0xE4, 0xB8, 0xAD});
  EXPECT_GT(gbk.Count(kMfRed), 30);
  // Three UTF-8 bytes and two code page 936 bytes for the same character render the same pixels.
  EXPECT_TRUE(gbk.Same(utf8));
}

TEST(MetafilePlay, PlayingRectangleScalesThePicture) {
  TEmfBuilder b(96, 48);
  b.Add(kMfRCreateBrush, {1, BS_SOLID, int(kMfRed), 0}).Add(kMfRSelectObject, {1});
  MfNullPen(b).Add(kMfRRectangle, {0, 0, 48, 24});
  TMetafile mf;
  auto bytes = b.Bytes();
  mf.LoadFromBytes(bytes.data(), bytes.size());
  // The picture is 96 x 48 but reports 192 x 24, so Draw scales x by 2 and y by 0.5: the 48 x 24
  // rectangle becomes 96 x 12 from (4, 2).
  mf.SetWidth(192);
  mf.SetHeight(24);
  TMfRender r;
  r.Bitmap = std::make_unique<TBitmap>();
  r.Bitmap->SetPixelFormat(pf24bit);
  r.Bitmap->SetSize(200, 50);
  r.Bitmap->Canvas()->Brush()->SetColor(clWhite);
  r.Bitmap->Canvas()->FillRect(TRect{0, 0, 200, 50});
  r.Bitmap->Canvas()->Draw(4, 2, &mf);
  // 96 x 12 pixels from (4, 2), less the pixel a shape without pen leaves.
  EXPECT_EQ(r.Box(kMfRed), (TRect{4, 2, 4 + 96 - 1, 2 + 12 - 1}));
}

TEST(MetafilePlay, AbsurdCoordinatesAndExtentsStayBounded) {
  // Every shape far beyond GDI's range, through an extreme mapping: the
  // player must clip and finish, and drawing within the picture stays right.
  TEmfBuilder b(48, 48);
  // One window unit maps to 0x7FFFFFFF pixels, and the pen is as wide, so every shape below runs
  // far beyond the coordinates GDI accepts.
  b.Add(kMfRSetMapMode, {8}).Add(kMfRSetWindowExt, {1, 1}).Add(kMfRSetViewportExt, {0x7FFFFFFF, 0x7FFFFFFF});
  b.Add(kMfRCreateBrush, {1, BS_SOLID, int(kMfRed), 0}).Add(kMfRSelectObject, {1});
  b.Add(kMfRCreatePen, {2, PS_SOLID, 0x7FFFFFFF, 0, int(kMfBlue)}).Add(kMfRSelectObject, {2});
  b.Add(kMfREllipse, {-0x7FFFFFFF, -0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF});
  b.Add(kMfRPie, {-0x7FFFFFFF, -0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 1, 0, 0, 1});
  // A near-singular transform with 1e30 scales, then a Polygon16 at the extremes of the 16-bit
  // range.
  b.Add(kMfRSetWorldTransform, {MfFloatBits(1e30f), MfFloatBits(1), MfFloatBits(-1), MfFloatBits(1e30f), 0, 0});
  b.Add(kMfRRectangle, {-5, -5, 5, 5});
  b.Add(kMfRPolygon16, {0, 0, 0, 0, 3, 0x7FFF7FFF, std::int32_t(0x80008000u), 0x00007FFF});
  // Back to the identity transform and map mode 1 with the null pen; the green box 0..10 shows the
  // mapping and drawing are right again after the extreme records.
  b.Add(kMfRSetWorldTransform, {MfFloatBits(1), 0, 0, MfFloatBits(1), 0, 0});
  b.Add(kMfRSetMapMode, {1}).Add(kMfRSelectObject, {int(0x80000000u | NULL_PEN)});
  b.Add(kMfRCreateBrush, {3, BS_SOLID, int(kMfGreen), 0}).Add(kMfRSelectObject, {3});
  b.Add(kMfRRectangle, {0, 0, 11, 11});
  TMfRender r = RenderMf(b.Bytes(), 48, 48);
  EXPECT_EQ(r.Box(kMfGreen), (TRect{0, 0, 10, 10}));
}
}  // namespace
