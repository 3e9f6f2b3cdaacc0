// The pixel budget of a metafile play: what each drawing record counts, and
// that the record which would pass the budget and all after it are left
// undrawn while what came before stays.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/metafile/Metafile.h"
#include "platform/graphics/metafile/MetafilePlayer.h"
#include "tests/platform/graphics/metafile/MetafileBuilder.h"
#include "tests/platform/graphics/metafile/MetafileHostile.h"

namespace {

using MfWorkBytes = std::vector<std::uint8_t>;

// Cells of the picture, side pixels square, in a row: records draw into
// the middle three, far enough from the edges that each counts the same.
constexpr int kMfCell = 64, kMfCells = 5;
constexpr std::uint64_t kMfNoBound = ~std::uint64_t(0);

struct TMfWorkDraw {
  std::unique_ptr<TBitmap> Bitmap;
  std::uint64_t Pixels = 0;
  bool Cut = false;
  // Pixels of columns [x0, x1) that are no longer white.
  int Drawn(int x0, int x1) const {
    int n = 0;
    for (int y = 0; y < Bitmap->Height(); ++y) {
      const auto* row = static_cast<const std::uint8_t*>(Bitmap->ScanLine(y));
      for (int x = x0; x < std::min(x1, Bitmap->Width()); ++x)
        n += row[3 * x] != 0xFF || row[3 * x + 1] != 0xFF || row[3 * x + 2] != 0xFF;
    }
    return n;
  }
  int Cell(int cell) const { return Drawn(cell * kMfCell, (cell + 1) * kMfCell); }
  int All() const { return Drawn(0, Bitmap->Width()); }
};

TMfWorkDraw MfWorkDraw(const MfWorkBytes& bytes, int w, int h, std::uint64_t limit) {
  TMetafile mf;
  mf.LoadFromBytes(bytes.data(), bytes.size());
  mf.MaxDrawPixels = limit;
  TMfWorkDraw d;
  d.Bitmap = std::make_unique<TBitmap>();
  d.Bitmap->SetPixelFormat(pf24bit);
  d.Bitmap->SetSize(w, h);
  d.Bitmap->Canvas()->Brush()->SetColor(clWhite);
  d.Bitmap->Canvas()->FillRect(TRect{0, 0, w, h});
  d.Bitmap->Canvas()->StretchDraw(TRect{0, 0, w, h}, &mf);
  d.Pixels = mf.DrawnPixels();
  d.Cut = mf.DrawCut();
  return d;
}

void MfPut32(MfWorkBytes& b, std::initializer_list<std::int32_t> words) {
  for (std::int32_t v : words) TEmfBuilder::Put32(b, std::uint32_t(v));
}

// A one-pixel blue DIB (header and bits) as records carry it.
MfWorkBytes MfWorkDib() {
  MfWorkBytes d;
  MfPut32(d, {40, 1, 1});
  TEmfBuilder::Put16(d, 1);
  TEmfBuilder::Put16(d, 24);
  MfPut32(d, {0, 0, 0, 0, 0, 0, 0x0000FF});
  return d;
}

// Each case sets its tools up and draws one record into a cell; a file
// holds the setup and a record for each of the middle cells.
struct TMfWorkCase {
  std::string name;
  std::function<void(TEmfBuilder&)> setup;
  std::function<void(TEmfBuilder&, int x)> draw;  // x: the cell's left edge
};

std::vector<TMfWorkCase> MfWorkCases() {
  const int s = kMfCell;
  auto redTools = [](TEmfBuilder& b) { mfhostile::EmfRedBrush(b); };
  std::vector<TMfWorkCase> cases;
  cases.push_back({"rectangle", redTools, [=](TEmfBuilder& b, int x) { b.Add(43, {x + 2, 2, x + s - 2, s - 2}); }});
  cases.push_back({"ellipse", redTools, [=](TEmfBuilder& b, int x) { b.Add(42, {x + 2, 2, x + s - 2, s - 2}); }});
  cases.push_back({"round rectangle with a wide pen",
                   [](TEmfBuilder& b) { b.Add(38, {2, PS_SOLID, 5, 0, 0xFF0000}).Add(37, {2}); },
                   [=](TEmfBuilder& b, int x) { b.Add(44, {x + 4, 4, x + s - 4, s - 4, 6, 6}); }});
  cases.push_back({"polygon", redTools, [=](TEmfBuilder& b, int x) {
                     b.Add(86, {0, 0, 0, 0, 3, (2 << 16) | (x + 2), (2 << 16) | (x + s - 2), ((s - 2) << 16) | (x + 2)});
                   }});
  cases.push_back({"polyline", nullptr, [=](TEmfBuilder& b, int x) {
                     b.Add(87, {0, 0, 0, 0, 3, (2 << 16) | (x + 2), ((s - 2) << 16) | (x + s - 2), (2 << 16) | (x + s - 2)});
                   }});
  cases.push_back({"path", redTools, [=](TEmfBuilder& b, int x) {
                     b.Add(59, {}).Add(43, {x + 2, 2, x + s - 2, s - 2}).Add(60, {}).Add(62, {0, 0, 0, 0});
                   }});
  cases.push_back({"pattern blit", redTools, [=](TEmfBuilder& b, int x) {
                     MfWorkBytes r;
                     MfPut32(r, {0, 0, 0, 0, x + 2, 2, s - 4, s - 4, 0x00F00021, 0, 0});
                     MfPut32(r, {0x3F800000, 0, 0, 0x3F800000, 0, 0, 0, 0, 0, 0, 0, 0});
                     b.Raw(76, r);
                   }});
  cases.push_back({"stretched DIB", nullptr, [=](TEmfBuilder& b, int x) {
                     MfWorkBytes r;
                     MfPut32(r, {0, 0, 0, 0, x + 2, 2, 0, 0, 1, 1, 80, 40, 120, 4, 0, 0x00CC0020, s - 4, s - 4});
                     const MfWorkBytes dib = MfWorkDib();
                     r.insert(r.end(), dib.begin(), dib.end());
                     b.Raw(81, r);
                   }});
  cases.push_back({"gradient", nullptr, [=](TEmfBuilder& b, int x) {
                     // Red to green: each vertex x, y, then red and green, blue and alpha.
                     b.Add(118, {0, 0, 0, 0, 2, 1, GRADIENT_FILL_RECT_H, x + 2, 2, 0xFF00, 0, x + s - 2, s - 2,
                                 std::int32_t(0xFF000000u), 0, 0, 1});
                   }});
  cases.push_back({"filled region", redTools, [=](TEmfBuilder& b, int x) {
                     b.Add(71, {0, 0, 0, 0, 48, 1, 32, 1, 1, 16, x + 2, 2, x + s - 2, s - 2, x + 2, 2, x + s - 2, s - 2});
                   }});
  cases.push_back({"text", [](TEmfBuilder& b) {
                     MfWorkBytes font;
                     MfPut32(font, {1, -20, 0, 0, 0, 400, 0, 0});
                     for (char c : std::string("DejaVu Sans")) TEmfBuilder::Put16(font, std::uint16_t(c));
                     font.resize(4 + 20 + 8 + 64, 0);
                     b.Raw(82, font).Add(37, {1});
                   },
                   [=](TEmfBuilder& b, int x) {
                     MfWorkBytes r;
                     MfPut32(r, {0, 0, 0, 0, 1, 0, 0, x + 4, 2, 1, 76, 0, 0, 0, 0, 0, 0});
                     TEmfBuilder::Put16(r, 'W');
                     b.Raw(84, r);
                   }});
  return cases;
}

MfWorkBytes MfWorkFile(const TMfWorkCase& c, int records) {
  TEmfBuilder b(kMfCell * kMfCells, kMfCell);
  if (c.setup) c.setup(b);
  for (int i = 1; i <= records; ++i) c.draw(b, i * kMfCell);
  // A last pixel in the last cell: cheap enough for any budget left.
  b.Add(15, {kMfCell * 4 + 1, 1, 0});
  return b.Bytes();
}

TEST(MetafileWork, EachRecordIsCountedBeforeItDrawsAndTheFirstPastTheBoundEndsThePlay) {
  const int w = kMfCell * kMfCells, h = kMfCell;
  // The last pixel's record: its pixel and what any drawing record costs.
  const std::uint64_t pixel = TMetafilePlayer::kRecordPixels + TMetafilePlayer::kDrawCallPixels + 1;
  for (const TMfWorkCase& c : MfWorkCases()) {
    SCOPED_TRACE(c.name);
    // The setup and the pixel alone, then with one record: what one record
    // counts.
    const TMfWorkDraw none = MfWorkDraw(MfWorkFile(c, 0), w, h, kMfNoBound);
    const TMfWorkDraw one = MfWorkDraw(MfWorkFile(c, 1), w, h, kMfNoBound);
    const std::uint64_t before = none.Pixels - pixel, each = one.Pixels - none.Pixels;
    const int drawn = one.Cell(1);
    ASSERT_FALSE(one.Cut);
    ASSERT_GT(drawn, 0);
    ASSERT_EQ(one.Cell(4), 1);
    // The count covers every pixel the record changed, and its fixed costs.
    EXPECT_GE(each, std::uint64_t(drawn) + TMetafilePlayer::kRecordPixels + TMetafilePlayer::kDrawCallPixels);

    const TMfWorkDraw all = MfWorkDraw(MfWorkFile(c, 3), w, h, before + 3 * each + pixel);
    EXPECT_FALSE(all.Cut);
    EXPECT_EQ(all.Pixels, before + 3 * each + pixel);
    EXPECT_EQ(all.Cell(3), drawn);
    EXPECT_EQ(all.Cell(4), 1);

    // Two records fit with the pixel's room to spare: the third and the
    // pixel after it are not drawn, the first two stay. The third may take
    // its first parts before the one that does not fit.
    const TMfWorkDraw two = MfWorkDraw(MfWorkFile(c, 3), w, h, before + 2 * each + pixel);
    EXPECT_TRUE(two.Cut);
    EXPECT_GE(two.Pixels, before + 2 * each);
    EXPECT_LE(two.Pixels, before + 2 * each + pixel);
    EXPECT_EQ(two.Cell(1), drawn);
    EXPECT_EQ(two.Cell(2), drawn);
    EXPECT_EQ(two.Cell(3), 0);
    EXPECT_EQ(two.Cell(4), 0);
  }
}

// A record of 16-bit points: the bounds, the count and the points.
void MfPoly16(TEmfBuilder& b, std::uint32_t type, std::initializer_list<std::pair<int, int>> pts) {
  MfWorkBytes r;
  MfPut32(r, {0, 0, 0, 0, std::int32_t(pts.size())});
  for (const auto& [x, y] : pts) {
    TEmfBuilder::Put16(r, std::uint16_t(std::int16_t(x)));
    TEmfBuilder::Put16(r, std::uint16_t(std::int16_t(y)));
  }
  b.Raw(type, r);
}

TEST(MetafileWork, ABoxCountsOnlyWhereTheClipLetsItDraw) {
  // What `records` add to a play of the brush alone (or of `setup` first).
  auto counted = [](const std::function<void(TEmfBuilder&)>& records,
                    const std::function<void(TEmfBuilder&)>& setup = nullptr) {
    auto play = [&](bool with) {
      TEmfBuilder b(40, 30);
      mfhostile::EmfRedBrush(b);
      if (setup) setup(b);
      if (with) records(b);
      return MfWorkDraw(b.Bytes(), 40, 30, kMfNoBound).Pixels;
    };
    return play(true) - play(false);
  };
  const std::uint64_t fixed = TMetafilePlayer::kRecordPixels + TMetafilePlayer::kDrawCallPixels;
  const std::int32_t far = 1 << 30;
  // Far larger than the target: the target's pixels.
  EXPECT_EQ(counted([&](TEmfBuilder& b) { b.Add(43, {-far, -far, far, far}); }), 40u * 30u + fixed);
  // Wholly outside it: reading the record and testing its box, no drawing.
  EXPECT_EQ(counted([&](TEmfBuilder& b) { b.Add(43, {far / 2, 0, far, far}); }), TMetafilePlayer::kRecordPixels);
  // Inside a clip rectangle the picture set: the clip's pixels, also when
  // a drawing came before the clip or the clip was moved after one.
  EXPECT_EQ(counted([&](TEmfBuilder& b) { b.Add(43, {-far, -far, far, far}); },
                    [](TEmfBuilder& b) { b.Add(30, {5, 5, 15, 25}); }),
            10u * 20u + fixed);
  EXPECT_EQ(counted([&](TEmfBuilder& b) { b.Add(43, {-far, -far, far, far}); },
                    [](TEmfBuilder& b) { b.Add(15, {1, 1, 0}).Add(30, {5, 5, 15, 25}); }),
            10u * 20u + fixed);
  EXPECT_EQ(counted([&](TEmfBuilder& b) { b.Add(43, {-far, -far, far, far}); },
                    [](TEmfBuilder& b) { b.Add(30, {5, 5, 15, 25}).Add(15, {6, 6, 0}).Add(26, {30, 0}); }),
            5u * 20u + fixed);
  // A line or curve wholly above the target costs its reading and its
  // points: its box tells before any segment is walked or curve flattened.
  constexpr std::uint64_t R = TMetafilePlayer::kRecordPixels, P = TMetafilePlayer::kPointPixels;
  EXPECT_EQ(counted([&](TEmfBuilder& b) { MfPoly16(b, 87, {{-9000, -50}, {9000, -900}, {-9000, -50}}); }), R + 3 * P);
  EXPECT_EQ(counted([&](TEmfBuilder& b) { MfPoly16(b, 85, {{-9000, -50}, {9000, -9000}, {-9000, -9000}, {9000, -50}}); }),
            R + 4 * P);
  // A one-pixel line that draws steps along the whole of each segment's
  // longer side that lies across the clip, on the clip's rows or not: here
  // 40 steps above the target, after a segment inside it.
  const std::int32_t blackPen = std::int32_t(0x80000007u);
  const std::uint64_t inside = counted([&](TEmfBuilder& b) {
    b.Add(37, {blackPen});
    MfPoly16(b, 87, {{5, 5}, {6, 5}, {6, 5}, {6, 5}});
  });
  const std::uint64_t across = counted([&](TEmfBuilder& b) {
    b.Add(37, {blackPen});
    MfPoly16(b, 87, {{5, 5}, {6, 5}, {-100, -20}, {200, -20}});
  });
  EXPECT_GE(across - inside, 40u * 40u);
  // Text wholly off the target is not drawn and costs its four records
  // (header, font, selection, text), its ten characters and the font made
  // for it; text reaching into it counts every glyph, as each is made whole
  // before it is clipped.
  const TMfWorkDraw off = MfWorkDraw(mfhostile::EmfLongText(40, 1, 10, 40, 1, -1000000), 40, 30, kMfNoBound);
  EXPECT_EQ(off.All(), 0);
  EXPECT_EQ(off.Pixels, 4 * TMetafilePlayer::kRecordPixels + 10 * TMetafilePlayer::kPointPixels +
                            TMetafilePlayer::kDrawCallPixels);
  const TMfWorkDraw edge = MfWorkDraw(mfhostile::EmfLongText(40, 1, 10, 40, 1, 30), 40, 30, kMfNoBound);
  EXPECT_GT(edge.All(), 0);
  EXPECT_GE(edge.Pixels, 10u * 40u * 10u);
}

TEST(MetafileWork, LinesFillsAndFramesCountEveryPassTheyMake) {
  // Segments from the top edge to the bottom and back: each crosses every
  // row, far more work than the picture's own pixels.
  const int side = 100, points = 200;
  const std::uint64_t rows = std::uint64_t(points - 1) * side;
  for (int pen : {1, 3}) {
    SCOPED_TRACE(pen);
    const TMfWorkDraw line = MfWorkDraw(mfhostile::EmfZigzag(side, points, pen), side, side, kMfNoBound);
    EXPECT_GE(line.Pixels, rows);
    EXPECT_GT(line.All(), 0);
  }
  // The same points as a filled polygon.
  TEmfBuilder b(side, side);
  mfhostile::EmfRedBrush(b);
  std::vector<std::int32_t> words{0, 0, 0, 0, points};
  for (int i = 0; i < points; ++i) words.push_back(((i % 2 ? side : 0) << 16) | (i % side));
  MfWorkBytes poly;
  for (std::int32_t v : words) TEmfBuilder::Put32(poly, std::uint32_t(v));
  b.Raw(86, poly);
  EXPECT_GE(MfWorkDraw(b.Bytes(), side, side, kMfNoBound).Pixels, rows);

  // A wide pen's line down the picture, then segments far below it: each
  // is merged into the stroke's shape, walking its rows, though it lands
  // outside.
  const int below = 200;
  TEmfBuilder wide(side, side);
  wide.Add(38, {1, PS_SOLID, 5, 0, 0}).Add(37, {1});
  std::vector<std::int32_t> line{0, 0, 0, 0, below + 2, (0 << 16) | 10, (side << 16) | 10};
  for (int i = 0; i < below; ++i) line.push_back((5000 << 16) | (10 + i % 2));
  MfWorkBytes polyline;
  for (std::int32_t v : line) TEmfBuilder::Put32(polyline, std::uint32_t(v));
  wide.Raw(87, polyline);
  EXPECT_GE(MfWorkDraw(wide.Bytes(), side, side, kMfNoBound).Pixels, std::uint64_t(below) * side);

  // A region of 50 one-row rectangles framed 100 pixels wide: the frame is
  // the region less its erosion, made a pass for each pixel of the widths,
  // each pass walking every band.
  TEmfBuilder frame(side, side);
  mfhostile::EmfRedBrush(frame);
  std::vector<std::int32_t> region{0, 0, 40, 100, 32 + 50 * 16, 1, 100, 100, 32, 1, 50, 50 * 16, 0, 0, 40, 100};
  for (int k = 0; k < 50; ++k)
    for (std::int32_t v : {0, 2 * k, 40, 2 * k + 1}) region.push_back(v);
  MfWorkBytes framed;
  for (std::int32_t v : region) TEmfBuilder::Put32(framed, std::uint32_t(v));
  frame.Raw(72, framed);
  EXPECT_GE(MfWorkDraw(frame.Bytes(), side, side, kMfNoBound).Pixels, 4u * 100u * 50u);
}

TEST(MetafileWork, AMetafileNobodySetABoundOnStopsAtTheDefault) {
  // Text records in one large font, each counting all its glyphs: past the
  // default bound together. A metafile drawn as the wizard draws it, with
  // the bound it came with, stops there.
  const std::uint64_t each = MfWorkDraw(mfhostile::EmfLongText(40, 1, 26, 400, 1, 0), 40, 30, kMfNoBound).Pixels;
  ASSERT_GT(each, 0u);
  const MfWorkBytes bytes =
      mfhostile::EmfLongText(40, int(TMetafile::DefaultMaxDrawPixels / each) + 2, 26, 400, 1, 0);
  TMetafile fresh;
  fresh.LoadFromBytes(bytes.data(), bytes.size());
  const TMfWorkDraw bounded = MfWorkDraw(bytes, 40, 30, fresh.MaxDrawPixels);
  EXPECT_TRUE(bounded.Cut);
  EXPECT_LE(bounded.Pixels, TMetafile::DefaultMaxDrawPixels);
  EXPECT_GT(bounded.Pixels, TMetafile::DefaultMaxDrawPixels - each);
}

// ---- clipping ---------------------------------------------------------------------

// A picture of side x side pixels whose clip has squares cut out of it,
// `squares` of 2 x 2 on a 4-pixel grid, as EMF or WMF records.
constexpr int kMfClipSide = 96;

struct TMfClipFile {
  bool wmf = false;
  TEmfBuilder emf{kMfClipSide, kMfClipSide};
  TWmfBuilder wmfb{kMfClipSide, kMfClipSide, 4};
  // Writes an EMF record of 32-bit words or a WMF one of 16-bit words.
  void Emf(std::uint32_t type, std::initializer_list<std::int32_t> words) { emf.Add(type, words); }
  void Wmf(std::uint16_t function, std::initializer_list<std::int16_t> words) { wmfb.Add(function, words); }
  void Exclude(int l, int t, int r, int b) {
    if (wmf)
      Wmf(0x0415, {std::int16_t(b), std::int16_t(r), std::int16_t(t), std::int16_t(l)});
    else
      Emf(29, {l, t, r, b});
  }
  void Squares(int count) {
    const int perRow = kMfClipSide / 4;
    for (int i = 0; i < count; ++i) {
      const int x = (i % perRow) * 4, y = (i / perRow) * 4;
      Exclude(x, y, x + 2, y + 2);
    }
  }
  // A red fill of the whole picture without an outline.
  void Fill() {
    if (wmf) {
      wmfb.Add(0x02FC, {0, 0xFF, 0, 0}).Add(0x012D, {0}).Add(0x02FA, {5, 0, 0, 0, 0}).Add(0x012D, {1});
      wmfb.Add(0x041B, {kMfClipSide + 1, kMfClipSide + 1, 0, 0});
    } else {
      mfhostile::EmfRedBrush(emf);
      Emf(43, {0, 0, kMfClipSide + 1, kMfClipSide + 1});
    }
  }
  MfWorkBytes Bytes() const { return wmf ? wmfb.Bytes() : emf.Bytes(); }
};

// An EMF region record's body: its size, the mode, then the region's own
// header and rectangles.
MfWorkBytes MfClipRegion(int mode, const std::vector<std::array<std::int32_t, 4>>& rects) {
  MfWorkBytes r;
  const std::int32_t n = std::int32_t(rects.size());
  MfPut32(r, {32 + 16 * n, mode, 32, 1, n, 16 * n, 0, 0, kMfClipSide, kMfClipSide});
  for (const auto& q : rects) MfPut32(r, {q[0], q[1], q[2], q[3]});
  return r;
}

std::uint64_t MfClipCounted(const TMfClipFile& f, std::uint64_t bound = kMfNoBound) {
  return MfWorkDraw(f.Bytes(), kMfClipSide, kMfClipSide, bound).Pixels;
}

TEST(MetafileWork, EveryClippingRecordCountsTheRectanglesOfTheClipItWalks) {
  struct Case {
    const char* name;
    bool wmf;
    std::function<void(TMfClipFile&)> record;
  };
  const float turn[6] = {0.866f, 0.5f, -0.5f, 0.866f, 0, 0};
  const std::vector<Case> cases = {
      {"EMF exclusion", false, [](TMfClipFile& f) { f.Exclude(1, 1, 90, 90); }},
      {"EMF intersection", false, [](TMfClipFile& f) { f.Emf(30, {1, 1, 90, 90}); }},
      {"EMF turned exclusion", false,
       [&](TMfClipFile& f) {
         MfWorkBytes xf;
         for (float v : turn) {
           std::uint32_t u;
           std::memcpy(&u, &v, 4);
           TEmfBuilder::Put32(xf, u);
         }
         f.emf.Raw(35, xf);
         f.Exclude(10, 10, 60, 14);
       }},
      {"EMF region", false, [](TMfClipFile& f) { f.emf.Raw(75, MfClipRegion(RGN_AND, {{1, 1, 90, 90}})); }},
      {"EMF path", false,
       [](TMfClipFile& f) { f.Emf(59, {}); f.Emf(43, {3, 3, 50, 50}); f.Emf(60, {}); f.Emf(67, {RGN_DIFF}); }},
      {"EMF offset", false, [](TMfClipFile& f) { f.Emf(26, {3, 1}); }},
      {"EMF save and restore", false, [](TMfClipFile& f) { f.Emf(33, {}); f.Exclude(0, 0, 1, 1); f.Emf(34, {-1}); }},
      {"WMF exclusion", true, [](TMfClipFile& f) { f.Exclude(1, 1, 90, 90); }},
      {"WMF intersection", true, [](TMfClipFile& f) { f.Wmf(0x0416, {90, 90, 1, 1}); }},
      {"WMF offset", true, [](TMfClipFile& f) { f.Wmf(0x0220, {1, 3}); }},
      {"WMF save and restore", true,
       [](TMfClipFile& f) { f.Wmf(0x001E, {}); f.Exclude(0, 0, 1, 1); f.Wmf(0x0127, {-1}); }},
  };
  // What the record adds to a play whose clip has that many squares cut
  // out (the play without it counted once for each kind and count).
  std::uint64_t bases[2][2] = {};
  auto cost = [&](const Case& c, int squares) {
    TMfClipFile with;
    with.wmf = c.wmf;
    with.Squares(squares);
    std::uint64_t& base = bases[c.wmf][squares > 4];
    if (!base) base = MfClipCounted(with);
    c.record(with);
    return MfClipCounted(with) - base;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 120 squares leave a clip of over 120 rectangles.
    const std::uint64_t few = cost(c, 4), many = cost(c, 120);
    EXPECT_GE(many, 120u);
    EXPECT_GT(many, few + 120);
  }
}

TEST(MetafileWork, AFillThroughAClipOfManyRectanglesARowCountsThemOnEveryRow) {
  // Bars cut out down the whole picture leave every row `bars` + 1
  // rectangles; a fill one pixel wide down the left edge walks them all on
  // each row it fills.
  auto fill = [](int bars, bool withFill) {
    TMfClipFile f;
    for (int k = 0; k < bars; ++k) f.Exclude(4 * k + 2, 0, 4 * k + 4, kMfClipSide);
    mfhostile::EmfRedBrush(f.emf);
    if (withFill) f.Emf(43, {0, 0, 2, kMfClipSide + 1});
    return MfWorkDraw(f.Bytes(), kMfClipSide, kMfClipSide, kMfNoBound);
  };
  const std::uint64_t rows = kMfClipSide;
  for (int bars : {1, 20}) {
    SCOPED_TRACE(bars);
    const TMfWorkDraw with = fill(bars, true), without = fill(bars, false);
    EXPECT_EQ(with.Cell(0), int(rows));
    EXPECT_EQ(with.All(), int(rows));
    EXPECT_GE(with.Pixels - without.Pixels, rows * std::uint64_t(bars));
  }
  // A clip of one rectangle a row costs the fill nothing more: its box,
  // five columns with the pen's room, on the clip's fifty rows.
  TMfClipFile plain;
  mfhostile::EmfRedBrush(plain.emf);
  plain.Emf(30, {0, 0, 50, 50});
  plain.Emf(43, {0, 0, 2, kMfClipSide + 1});
  TMfClipFile clipOnly;
  mfhostile::EmfRedBrush(clipOnly.emf);
  clipOnly.Emf(30, {0, 0, 50, 50});
  EXPECT_EQ(MfClipCounted(plain) - MfClipCounted(clipOnly),
            5u * 50u + TMetafilePlayer::kRecordPixels + TMetafilePlayer::kDrawCallPixels);
}

TEST(MetafileWork, ClippingRecordsWithoutEndStopAtTheBoundLeavingTheFillUndrawn) {
  for (bool wmf : {false, true}) {
    SCOPED_TRACE(wmf);
    TMfClipFile f;
    f.wmf = wmf;
    f.Squares(500);
    f.Fill();
    // Unbounded, the fill draws around the holes.
    const TMfWorkDraw all = MfWorkDraw(f.Bytes(), kMfClipSide, kMfClipSide, kMfNoBound);
    ASSERT_FALSE(all.Cut);
    EXPECT_EQ(all.All(), kMfClipSide * kMfClipSide - 500 * 4);
    // Each exclusion walks the clip the ones before it made, so their work
    // grows with the square of their count, far past the fill's: a bound
    // with room for four fills stops the play among them.
    TMfClipFile fillOnly;
    fillOnly.wmf = wmf;
    fillOnly.Fill();
    const std::uint64_t fill = MfClipCounted(fillOnly), bound = 4 * fill;
    EXPECT_GT(all.Pixels, 10 * fill);
    const TMfWorkDraw cut = MfWorkDraw(f.Bytes(), kMfClipSide, kMfClipSide, bound);
    EXPECT_TRUE(cut.Cut);
    EXPECT_LE(cut.Pixels, bound);
    EXPECT_EQ(cut.All(), 0);
  }
}

TEST(MetafileWork, ARegionTooLargeToHoldEndsThePlayBeforeItIsMade) {
  // Tall bars side by side and between them one small square on each row:
  // the union has a band for every row, each crossing every bar, far more
  // than the records hold. Not even an unbounded play makes it.
  const int bars = 2500;
  std::vector<std::array<std::int32_t, 4>> rects;
  for (int i = 0; i < bars; ++i) rects.push_back({4 * i, 0, 4 * i + 2, 4 * bars});
  for (int i = 0; i < bars; ++i) rects.push_back({4 * i + 2, 4 * i, 4 * i + 3, 4 * i + 1});
  TMfClipFile f;
  f.emf.Raw(75, MfClipRegion(RGN_COPY, rects));
  f.Fill();
  const TMfWorkDraw d = MfWorkDraw(f.Bytes(), kMfClipSide, kMfClipSide, kMfNoBound);
  EXPECT_TRUE(d.Cut);
  EXPECT_EQ(d.All(), 0);
  // The same rectangles one apart from the next make a small region.
  TMfClipFile small;
  small.emf.Raw(75, MfClipRegion(RGN_COPY, {rects.begin(), rects.begin() + 20}));
  small.Fill();
  const TMfWorkDraw s = MfWorkDraw(small.Bytes(), kMfClipSide, kMfClipSide, kMfNoBound);
  EXPECT_FALSE(s.Cut);
  EXPECT_GT(s.All(), 0);
}

TEST(MetafileWork, ARegionObjectCountsItsRectanglesEachTimeItIsPainted) {
  // A WMF region of many rectangles, all beyond the picture, painted again
  // and again: nothing shows, yet each paint makes the region anew.
  const int scans = 20, perScan = 30, paints = 8;
  MfWorkBytes region;
  auto put = [&](int v) { TEmfBuilder::Put16(region, std::uint16_t(std::int16_t(v))); };
  for (int v : {0, 6, 0, 0, 0, scans, 2 * perScan, 1000, 1000, 2000, 2000}) put(v);
  for (int s = 0; s < scans; ++s) {
    put(2 * perScan);
    put(1000 + 4 * s);
    put(1002 + 4 * s);
    for (int k = 0; k < perScan; ++k) {
      put(1000 + 4 * k);
      put(1002 + 4 * k);
    }
    put(2 * perScan);
  }
  auto file = [&](int count) {
    TWmfBuilder w(kMfClipSide, kMfClipSide, 4);
    w.Raw(0x06FF, region);
    for (int i = 0; i < count; ++i) w.Add(0x012B, {0});
    return MfWorkDraw(w.Bytes(), kMfClipSide, kMfClipSide, kMfNoBound);
  };
  const TMfWorkDraw none = file(0), painted = file(paints);
  EXPECT_EQ(painted.All(), 0);
  EXPECT_GE(painted.Pixels - none.Pixels, std::uint64_t(paints) * scans * perScan);
}

// A world transform turning by `degrees` about (cx, cy): the record's body.
MfWorkBytes MfTurn(double degrees, double cx, double cy) {
  const double a = degrees * 3.14159265358979 / 180, c = std::cos(a), s = std::sin(a);
  const float m[6] = {float(c), float(s), float(-s), float(c), float(cx - c * cx + s * cy), float(cy - s * cx - c * cy)};
  MfWorkBytes r;
  for (float v : m) {
    std::uint32_t u;
    std::memcpy(&u, &v, 4);
    TEmfBuilder::Put32(r, u);
  }
  return r;
}

TEST(MetafileWork, ABoundLeavesOutOnlyRecordsThatWouldNotShow) {
  // Shapes of every kind just outside the clip box, at distances a wide
  // pen reaches across and beyond, around the whole target, turned, around
  // a small clip and around clips changed after a drawing: played under a
  // bound, which leaves out the records whose box misses the clip, each
  // picture is the one the GDI draws from every record. A box of an earlier
  // clip kept by mistake would lose shapes.
  const int w = 64, h = 48;
  // Around the box [l, t, r, b): each shape's near side `d` outside an edge.
  auto around = [](TEmfBuilder& b, int l, int t, int r, int bt) {
    for (int pen : {2, 3, 4})
      for (int d : {1, 2, 3, 5, 8, 12}) {
        b.Add(37, {pen});
        const int cx = (l + r) / 2, cy = (t + bt) / 2;
        MfPoly16(b, 87, {{l - d, t}, {l - d, bt}});                        // left
        MfPoly16(b, 86, {{r + d, t + 2}, {r + d + 6, cy}, {r + d, bt - 2}});  // right
        b.Add(43, {cx - 4, t - d - 6, cx + 4, t - d});                      // above
        b.Add(42, {cx - 6, bt + d, cx + 6, bt + d + 5});                    // below
        MfPoly16(b, 85, {{l, t - d}, {l + 5, t - d - 9}, {r - 5, t - d - 9}, {r, t - d}});
        b.Add(27, {r + d, bt + d}).Add(54, {r + d + 9, bt + d + 4});
        MfPoly16(b, 89, {{l - d, bt + d}, {l - d - 5, bt + d + 5}});
        b.Add(44, {l - d - 8, t - d - 8, l - d, t - d, 4, 4});
        b.Add(47, {r + d, t - d - 10, r + d + 10, t - d, r + d, t - d, r + d + 10, t - d});
        b.Add(15, {l - d + 1, t + 3, 0x00FF00});
        MfWorkBytes dib;
        MfPut32(dib, {0, 0, 0, 0, r + d - 2, cy, 0, 0, 1, 1, 80, 40, 120, 4, 0, 0x00CC0020, 6, 6});
        const MfWorkBytes bits = MfWorkDib();
        dib.insert(dib.end(), bits.begin(), bits.end());
        b.Raw(81, dib);
      }
  };
  struct Case {
    const char* name;
    std::function<void(TEmfBuilder&)> draw;
  };
  const Case cases[] = {
      {"the target", [&](TEmfBuilder& b) { around(b, 0, 0, w, h); }},
      {"the target turned", [&](TEmfBuilder& b) {
         b.Raw(35, MfTurn(10, w / 2.0, h / 2.0));
         around(b, 0, 0, w, h);
       }},
      {"a small clip", [&](TEmfBuilder& b) {
         b.Add(30, {20, 14, 40, 30});
         around(b, 20, 14, 40, 30);
       }},
      {"the target again after a small clip", [&](TEmfBuilder& b) {
         b.Add(33, {}).Add(30, {20, 14, 40, 30}).Add(15, {25, 20, 0}).Add(34, {-1});
         around(b, 2, 2, w - 2, h - 2);
       }},
      {"a small clip moved after a drawing", [&](TEmfBuilder& b) {
         b.Add(30, {20, 14, 40, 30}).Add(15, {25, 20, 0}).Add(26, {10, 8});
         around(b, 30, 22, 50, 38);
       }},
      {"a small clip replaced by a region of the target after a drawing", [&](TEmfBuilder& b) {
         b.Add(30, {20, 14, 40, 30}).Add(15, {25, 20, 0}).Raw(75, MfClipRegion(RGN_COPY, {{0, 0, w, h}}));
         around(b, 2, 2, w - 2, h - 2);
       }},
      {"a small clip dropped after a drawing", [&](TEmfBuilder& b) {
         b.Add(30, {20, 14, 40, 30}).Add(15, {25, 20, 0}).Add(75, {0, RGN_COPY});
         around(b, 2, 2, w - 2, h - 2);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TEmfBuilder b(w, h);
    b.Add(39, {1, BS_SOLID, 0x0000FF, 0}).Add(37, {1});
    b.Add(38, {2, PS_SOLID, 7, 0, 0xFF0000}).Add(38, {3, PS_SOLID, 0, 0, 0x008000}).Add(38, {4, PS_DASH, 1, 0, 0});
    c.draw(b);
    const MfWorkBytes bytes = b.Bytes();
    const TMfWorkDraw plain = MfWorkDraw(bytes, w, h, 0), bounded = MfWorkDraw(bytes, w, h, kMfNoBound);
    ASSERT_FALSE(bounded.Cut);
    EXPECT_GT(plain.All(), 100);
    int differing = 0;
    for (int y = 0; y < h; ++y)
      differing += std::memcmp(plain.Bitmap->ScanLine(y), bounded.Bitmap->ScanLine(y), std::size_t(w) * 3) != 0;
    EXPECT_EQ(differing, 0);
  }
}

TEST(MetafileWork, ARegionObjectPaysForItsRectanglesBeforeItHoldsThem) {
  // WMF region objects never painted, then a pixel: `scans` rows of `per`
  // rectangles each. Each rectangle is read as two points, at least four
  // pixels each; one of more rectangles than a region of the play may hold
  // (48 MB of them, 8 bytes each) ends the play before it is read.
  auto file = [](int scans, int per) {
    MfWorkBytes region;
    auto put = [&](int v) { TEmfBuilder::Put16(region, std::uint16_t(std::int16_t(v))); };
    for (int v : {0, 6, 0, 0, 0, scans, 2 * per, 0, 0, 30000, 30000}) put(v);
    MfWorkBytes row;
    for (int k = 0; k < per; ++k) {
      TEmfBuilder::Put16(row, std::uint16_t(2 * k));
      TEmfBuilder::Put16(row, std::uint16_t(2 * k + 1));
    }
    region.reserve(region.size() + std::size_t(scans) * (row.size() + 8));
    for (int s = 0; s < scans; ++s) {
      put(2 * per);
      put(s);
      put(s + 1);
      region.insert(region.end(), row.begin(), row.end());
      put(2 * per);
    }
    TWmfBuilder w(kMfClipSide, kMfClipSide, 4);
    if (scans) w.Raw(0x06FF, region);
    w.Add(0x041F, {0, 0xFF, 5, 5});  // a red pixel
    return MfWorkDraw(w.Bytes(), kMfClipSide, kMfClipSide, kMfNoBound);
  };
  const TMfWorkDraw none = file(0, 0), some = file(20, 30);
  ASSERT_FALSE(some.Cut);
  EXPECT_EQ(some.All(), 1);
  EXPECT_GE(some.Pixels - none.Pixels, 20u * 30u * 2u * 4u);
  const TMfWorkDraw huge = file(200, 32767);
  EXPECT_TRUE(huge.Cut);
  EXPECT_EQ(huge.All(), 0);
}

TEST(MetafileWork, ALevelLineCountsItsWholeLengthLikeASteepOne) {
  // Level one-pixel lines across the picture: each steps along every
  // pixel of its row, as much as a row filled.
  const int side = 1000;
  TEmfBuilder b(side, side);
  std::vector<std::int32_t> words{0, 0, side, side, side, 2 * side};
  for (int i = 0; i < side; ++i) words.push_back(2);
  for (int i = 0; i < side; ++i) {
    words.push_back(0);
    words.push_back(i);
    words.push_back(side - 1);
    words.push_back(i);
  }
  MfWorkBytes lines;
  for (std::int32_t v : words) TEmfBuilder::Put32(lines, std::uint32_t(v));
  b.Raw(7, lines);  // POLYPOLYLINE
  const TMfWorkDraw d = MfWorkDraw(b.Bytes(), side, side, kMfNoBound);
  EXPECT_GT(d.All(), side * (side - 2));
  EXPECT_GE(d.Pixels, std::uint64_t(side) * side);
}

}  // namespace

// ---- cheap records -------------------------------------------------------------------

// Records that each cost the GDI little, by the thousand: every one pays at
// least its fixed costs, so a file of them is cut where the bound says.
// `each` is what one record (or pair) must count at least, past the first.
struct TMfCheapCase {
  const char* name;
  std::function<MfWorkBytes(int count)> file;
  std::uint64_t each;
  // What one costs the player at least, in pixels of a fill at some 0.7 ns
  // each, as measured (bench/tools/metafile_load calibrate).
  std::uint64_t floor;
  // Columns drawn down the left edge and a last pixel: what shows.
  bool columns = false;
};

// The clip of `bars` bars cut out down the whole picture (every row `bars`
// + 1 rectangles), then `count` records each drawing the one-pixel column
// down the left edge, then a pixel in the right half; `record` writes one.
MfWorkBytes MfCheapColumns(int bars, int count, const std::function<void(TMfClipFile&)>& record) {
  TMfClipFile f;
  for (int k = 0; k < bars; ++k) f.Exclude(4 * k + 2, 0, 4 * k + 4, kMfClipSide);
  mfhostile::EmfRedBrush(f.emf);
  for (int i = 0; i < count; ++i) record(f);
  f.Emf(15, {kMfClipSide - 2, 1, 0});
  return f.Bytes();
}

// A blit record's body: `fixed` words from the bounds on, then the DIBs,
// each one's offset, header size, bits offset and bits size written from
// its slot on.
struct TMfCheapDib {
  std::size_t slot;
  std::int32_t header;  // the header and colours
  MfWorkBytes bytes;
};
MfWorkBytes MfCheapBlit(std::vector<std::int32_t> fixed, const std::vector<TMfCheapDib>& dibs) {
  std::int32_t at = std::int32_t(8 + 4 * fixed.size());
  for (const TMfCheapDib& d : dibs) {
    fixed[d.slot] = at;
    fixed[d.slot + 1] = d.header;
    fixed[d.slot + 2] = at + d.header;
    fixed[d.slot + 3] = std::int32_t(d.bytes.size()) - d.header;
    at += std::int32_t(d.bytes.size());
  }
  MfWorkBytes body;
  for (std::int32_t v : fixed) TEmfBuilder::Put32(body, std::uint32_t(v));
  for (const TMfCheapDib& d : dibs) body.insert(body.end(), d.bytes.begin(), d.bytes.end());
  return body;
}

// A one-bit mask of 1 x rows, every bit set.
MfWorkBytes MfCheapMask(int rows) {
  MfWorkBytes d;
  MfPut32(d, {40, 1, rows});
  TEmfBuilder::Put16(d, 1);
  TEmfBuilder::Put16(d, 1);
  MfPut32(d, {0, 0, 0, 0, 2, 0, 0x000000, 0xFFFFFF});
  for (int y = 0; y < rows; ++y) MfPut32(d, {0xFF});
  return d;
}

std::vector<TMfCheapCase> MfCheapCases() {
  using mfhostile::TCheapRecords;
  constexpr std::uint64_t R = TMetafilePlayer::kRecordPixels, D = TMetafilePlayer::kDrawCallPixels,
                          G = TMetafilePlayer::kRegionCallPixels, S = TMetafilePlayer::kSaveStatePixels;
  const int side = kMfClipSide, bars = 20;
  const std::int32_t one = 0x3F800000;  // 1.0f
  // A column through the bars: its pixels and, on each row, every bar's
  // rectangle past the first.
  const std::uint64_t column = R + D + std::uint64_t(side) * bars;
  std::vector<TMfCheapCase> cases = {
      {"empty exclusions", [=](int n) { return mfhostile::EmfCheapRecords(side, side, n, TCheapRecords::EmptyExclusions); },
       R + G, 800},
      {"clips and pixels", [=](int n) { return mfhostile::EmfCheapRecords(side, side, n, TCheapRecords::ClipsAndPixels); },
       (2 * R + G + D + 1) / 2, 400},
      {"offsets back and forth",
       [=](int n) { return mfhostile::EmfCheapRecords(side, side, n, TCheapRecords::OffsetsBackAndForth); }, R + G,
       300},
      {"saves on a clip of many rectangles",
       [=](int n) { return mfhostile::EmfCheapRecords(side, side, n, TCheapRecords::SavesOnManyRects, 500); }, R + S,
       60},
      {"pattern blits through a clip of many rectangles a row",
       [=](int n) {
         return MfCheapColumns(bars, n, [&](TMfClipFile& f) {
           MfWorkBytes r;
           MfPut32(r, {0, 0, 0, 0, 0, 0, 1, side, 0x00F00021, 0, 0, one, 0, 0, one, 0, 0, 0, 0, 0, 0, 0, 0});
           f.emf.Raw(76, r);
         });
       },
       column, std::uint64_t(side) * bars, true},
      {"stretched DIBs through a clip of many rectangles a row",
       [=](int n) {
         return MfCheapColumns(bars, n, [&](TMfClipFile& f) {
           f.emf.Raw(81, MfCheapBlit({0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0x00CC0020, 1, side},
                                     {{10, 40, MfWorkDib()}}));
         });
       },
       column, std::uint64_t(side) * bars, true},
      {"alpha blends through a clip of many rectangles a row",
       [=](int n) {
         return MfCheapColumns(bars, n, [&](TMfClipFile& f) {
           f.emf.Raw(114, MfCheapBlit({0, 0, 0, 0, 0, 0, 1, side, 200 << 16, 0, 0, one, 0, 0, one, 0, 0, 0, 0, 0, 0,
                                       0, 0, 1, 1},
                                      {{19, 40, MfWorkDib()}}));
         });
       },
       column, std::uint64_t(side) * bars, true},
      {"transparent blits through a clip of many rectangles a row",
       [=](int n) {
         return MfCheapColumns(bars, n, [&](TMfClipFile& f) {
           f.emf.Raw(116, MfCheapBlit({0, 0, 0, 0, 0, 0, 1, side, 0x00FF00, 0, 0, one, 0, 0, one, 0, 0, 0, 0, 0, 0,
                                       0, 0, 1, 1},
                                      {{19, 40, MfWorkDib()}}));
         });
       },
       column, std::uint64_t(side) * bars, true},
      {"masked blits through a clip of many rectangles a row",
       [=](int n) {
         return MfCheapColumns(bars, n, [&](TMfClipFile& f) {
           // The brush where the mask is set and where it is not: no source.
           const std::int32_t rop4 = std::int32_t(0xF0F00021u);
           f.emf.Raw(78, MfCheapBlit({0, 0, 0, 0, 0, 0, 1, side, rop4, 0, 0, one, 0, 0, one, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                      0, 0, 0, 0, 0, 0},
                                     {{26, 48, MfCheapMask(side)}}));
         });
       },
       column, std::uint64_t(side) * bars, true},
  };
  // Lists of points far above the picture, or beside it with their box
  // over it: each point is read and mapped, each segment walked and each
  // point of a curve made and walked, though none draws.
  using mfhostile::TPointRecord;
  constexpr std::uint64_t P = TMetafilePlayer::kPointPixels, W = TMetafilePlayer::kSegmentPixels;
  const int points = 200, curves = 10;
  const std::uint64_t curvePoints = std::uint64_t(curves / 3) * 128;
  auto above = [=](const char* name, TPointRecord kind, bool wide, bool wmf) {
    return TMfCheapCase{name,
                        [=](int n) {
                          return wmf ? mfhostile::WmfPointsAbove(side, n, points, kind)
                                     : mfhostile::EmfPointsAbove(side, n, points, kind, wide);
                        },
                        R + points * P, points * 4};
  };
  cases.push_back(above("EMF Polyline16 above the picture", TPointRecord::Polyline, false, false));
  cases.push_back(above("EMF Polygon16 above the picture", TPointRecord::Polygon, false, false));
  cases.push_back(above("EMF PolyBezier16 above the picture", TPointRecord::PolyBezier, false, false));
  cases.push_back(above("EMF Polyline above the picture", TPointRecord::Polyline, true, false));
  cases.push_back(above("EMF PolyBezier above the picture", TPointRecord::PolyBezier, true, false));
  cases.push_back(above("WMF Polyline above the picture", TPointRecord::Polyline, false, true));
  cases.push_back(above("WMF Polygon above the picture", TPointRecord::Polygon, false, true));
  // Twenty lines of ten points in one record, and triangles of shaded
  // vertices, far above the picture.
  cases.push_back({"EMF PolyPolyline16 above the picture",
                   [=](int n) {
                     TEmfBuilder e(side, side);
                     for (int r = 0; r < n; ++r) {
                       MfWorkBytes body;
                       MfPut32(body, {0, 0, 0, 0, 20, points});
                       for (int k = 0; k < 20; ++k) MfPut32(body, {points / 20});
                       for (int i = 0; i < points; ++i) MfPut32(body, {std::int32_t(((-1000 - i) << 16) | (i * 7 % side))});
                       e.Raw(90, body);
                     }
                     return e.Bytes();
                   },
                   R + (20 + points) * P, (20 + points) * 4});
  cases.push_back({"EMF gradient triangles above the picture",
                   [=](int n) {
                     TEmfBuilder e(side, side);
                     const int triangles = points / 3;
                     for (int r = 0; r < n; ++r) {
                       MfWorkBytes body;
                       MfPut32(body, {0, 0, 0, 0, points, triangles, GRADIENT_FILL_TRIANGLE});
                       for (int i = 0; i < points; ++i) MfPut32(body, {i % side, -1000 - i, 0xFF00, 0});
                       for (int i = 0; i < 3 * triangles; ++i) MfPut32(body, {i});
                       e.Raw(118, body);
                     }
                     return e.Bytes();
                   },
                   R + (points + 3 * (points / 3)) * P, (points + 3 * (points / 3)) * 4});
  cases.push_back({"EMF Polyline16 beside the picture",
                   [=](int n) { return mfhostile::EmfPointsBeside(side, n, points, TPointRecord::Polyline); },
                   R + points * P + (points - 1) * W, points * 8});
  cases.push_back({"WMF Polyline beside the picture",
                   [=](int n) { return mfhostile::WmfPointsAbove(side, n, points, TPointRecord::Polyline, true); },
                   R + points * P + (points - 1) * W, points * 8});
  cases.push_back({"EMF PolyBezier16 beside the picture",
                   [=](int n) { return mfhostile::EmfPointsBeside(side, n, curves, TPointRecord::PolyBezier); },
                   R + curves * P + 2 * curvePoints * W, curvePoints * 8});
  return cases;
}

TEST(MetafileWork, CheapRecordsPayTheirFixedCostsSoAFileOfThemIsCutAtTheBound) {
  const int count = 400;
  for (const TMfCheapCase& c : MfCheapCases()) {
    SCOPED_TRACE(c.name);
    // Each record more counts at least its fixed costs.
    const MfWorkBytes bytes = c.file(count);
    const TMfWorkDraw half = MfWorkDraw(c.file(count / 2), kMfClipSide, kMfClipSide, kMfNoBound);
    const TMfWorkDraw all = MfWorkDraw(bytes, kMfClipSide, kMfClipSide, kMfNoBound);
    ASSERT_FALSE(all.Cut);
    EXPECT_GE(all.Pixels - half.Pixels, std::uint64_t(count - count / 2) * c.each);
    EXPECT_GE(all.Pixels - half.Pixels, std::uint64_t(count - count / 2) * c.floor);
    if (c.columns) EXPECT_EQ(all.All(), kMfClipSide + 1);
    // At the bound the whole file plays; a pixel short, the last record is
    // left out, and a bound of half cuts the file near its middle.
    const TMfWorkDraw at = MfWorkDraw(bytes, kMfClipSide, kMfClipSide, all.Pixels);
    EXPECT_FALSE(at.Cut);
    EXPECT_EQ(at.Pixels, all.Pixels);
    EXPECT_EQ(at.All(), all.All());
    const TMfWorkDraw past = MfWorkDraw(bytes, kMfClipSide, kMfClipSide, all.Pixels - 1);
    EXPECT_TRUE(past.Cut);
    EXPECT_LE(past.Pixels, all.Pixels - 1);
    if (c.columns) EXPECT_EQ(past.All(), kMfClipSide);
    const TMfWorkDraw cut = MfWorkDraw(bytes, kMfClipSide, kMfClipSide, half.Pixels);
    EXPECT_TRUE(cut.Cut);
    EXPECT_LE(cut.Pixels, half.Pixels);
  }
}
