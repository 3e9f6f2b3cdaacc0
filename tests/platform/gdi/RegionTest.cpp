/*
 * Exercises regions and clipping: set operations and the banded rectangles they produce, edge
 * rules for points and rectangles, region data round trips, ellipse and polygon rows, and how a
 * DC's clip limits drawing and survives SaveDC/RestoreDC. RectsOf reads a region back as its
 * rectangle list, so the expected band layout can be compared exactly. The randomized tests build
 * the expected Region pixel by pixel with RegionTestFromPixels, using RegionTestDice as a
 * fixed-seed stream, and compare it with what Region::Combine, FromRects and polygon creation
 * give. The last tests check the size and span counts reported for regions and DC clips against
 * hand-counted bands.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/platform/gdi/GdiTestSupport.h"

namespace {

// First call with size 0 returns the bytes needed; the second fills a buffer of that size. The
// header is copied out with memcpy and the rectangles are read straight after it, so an empty
// region gives an empty vector.
std::vector<RECT> RectsOf(HRGN r) {
  DWORD n = GetRegionData(r, 0, nullptr);
  std::vector<Byte> buf(n);
  auto* d = reinterpret_cast<RGNDATA*>(buf.data());
  EXPECT_EQ(GetRegionData(r, n, d), n);
  RGNDATAHEADER h;
  std::memcpy(&h, buf.data(), sizeof h);
  std::vector<RECT> out(h.nCount);
  if (h.nCount) std::memcpy(out.data(), buf.data() + sizeof h, h.nCount * sizeof(RECT));
  return out;
}

// With a = (0,0,4,4) and b = (2,2,6,6): OR gives bands of rows 0-2, 2-4 and 4-6; XOR splits the
// middle band into [0,2) and [4,6); DIFF keeps rows 0-2 whole and [0,2) of rows 2-4. A single
// rectangle is SIMPLEREGION, more than one is COMPLEXREGION.
TEST(CombineRgn, SetOperationsGiveBandedRectangles) {
  struct Case {
    int mode;
    int result;
    std::vector<RECT> rects;
  };
  const Case cases[] = {
      {RGN_OR, COMPLEXREGION, {{0, 0, 4, 2}, {0, 2, 6, 4}, {2, 4, 6, 6}}},
      {RGN_AND, SIMPLEREGION, {{2, 2, 4, 4}}},
      {RGN_XOR, COMPLEXREGION, {{0, 0, 4, 2}, {0, 2, 2, 4}, {4, 2, 6, 4}, {2, 4, 6, 6}}},
      {RGN_DIFF, COMPLEXREGION, {{0, 0, 4, 2}, {0, 2, 2, 4}}},
      {RGN_COPY, SIMPLEREGION, {{0, 0, 4, 4}}},
  };
  HRGN a = CreateRectRgn(0, 0, 4, 4), b = CreateRectRgn(2, 2, 6, 6);
  for (const Case& k : cases) {
    // Starts empty; CombineRgn replaces its contents with the result.
    HRGN d = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(d, a, b, k.mode), k.result) << k.mode;
    EXPECT_EQ(RectsOf(d), k.rects) << k.mode;
    DeleteObject(d);
  }
  HRGN far = CreateRectRgn(10, 10, 12, 12), d = CreateRectRgn(0, 0, 1, 1);
  // Disjoint sources AND to an empty region; a null source is an ERROR.
  EXPECT_EQ(CombineRgn(d, a, far, RGN_AND), NULLREGION);
  EXPECT_EQ(CombineRgn(d, a, nullptr, RGN_OR), ERROR);
  for (HRGN r : {a, b, far, d}) DeleteObject(r);
}

TEST(Regions, PointsOnRightAndBottomEdgesAreOutside) {
  HRGN r = CreateRectRgn(1, 1, 4, 3);
  EXPECT_TRUE(PtInRegion(r, 1, 1));
  EXPECT_TRUE(PtInRegion(r, 3, 2));
  // Right and bottom edges are exclusive: x 4 and y 3 fall outside (1,1,4,3).
  EXPECT_FALSE(PtInRegion(r, 4, 2));
  EXPECT_FALSE(PtInRegion(r, 3, 3));
  // `touching` starts at x 4, the region's exclusive right edge, so it shares no pixel; `crossing`
  // shares pixel (3,2).
  RECT touching{4, 0, 6, 6}, crossing{3, 2, 9, 9};
  EXPECT_FALSE(RectInRegion(r, &touching));
  EXPECT_TRUE(RectInRegion(r, &crossing));
  RECT box;
  EXPECT_EQ(GetRgnBox(r, &box), SIMPLEREGION);
  EXPECT_EQ(box, Rect(1, 1, 4, 3));
  // Moving (1,1,4,3) by (-1,2) gives (0,3,3,5).
  EXPECT_EQ(OffsetRgn(r, -1, 2), SIMPLEREGION);
  GetRgnBox(r, &box);
  EXPECT_EQ(box, Rect(0, 3, 3, 5));
  SetRectRgn(r, 5, 5, 2, 2);  // corners in any order
  GetRgnBox(r, &box);
  EXPECT_EQ(box, Rect(2, 2, 5, 5));
  DeleteObject(r);
}

TEST(Regions, EqualRegionsBuiltDifferently) {
  HRGN whole = CreateRectRgn(0, 0, 6, 4);
  HRGN left = CreateRectRgn(0, 0, 3, 4), right = CreateRectRgn(3, 0, 6, 4), u = CreateRectRgn(0, 0, 0, 0);
  // Columns 0-3 and 3-6 over the same rows touch, so the union is stored as one rectangle, equal
  // to `whole`.
  CombineRgn(u, left, right, RGN_OR);
  EXPECT_TRUE(EqualRgn(whole, u));
  EXPECT_EQ(RectsOf(u).size(), 1u);
  EXPECT_FALSE(EqualRgn(whole, left));
  for (HRGN r : {whole, left, right, u}) DeleteObject(r);
}

TEST(Regions, RegionDataRoundTripAndTruncation) {
  HRGN e = CreateEllipticRgn(0, 0, 9, 7);
  DWORD n = GetRegionData(e, 0, nullptr);
  std::vector<Byte> buf(n);
  ASSERT_EQ(GetRegionData(e, n, reinterpret_cast<RGNDATA*>(buf.data())), n);
  // One byte too few returns 0.
  EXPECT_EQ(GetRegionData(e, n - 1, reinterpret_cast<RGNDATA*>(buf.data())), 0u);
  HRGN copy = ExtCreateRegion(nullptr, n, reinterpret_cast<const RGNDATA*>(buf.data()));
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(EqualRgn(e, copy));
  // Data four bytes shorter than the header and rectangles need is refused.
  EXPECT_EQ(ExtCreateRegion(nullptr, n - 4, reinterpret_cast<const RGNDATA*>(buf.data())), nullptr);
  // Overlapping, unordered rectangles are merged into bands.
  struct {
    RGNDATAHEADER h;
    RECT r[2];
  } data;
  // The same two overlapping squares as in the CombineRgn test, in reverse order, come out as the
  // three bands their OR gave there.
  data.h.nCount = 2;
  data.r[0] = RECT{2, 2, 6, 6};
  data.r[1] = RECT{0, 0, 4, 4};
  HRGN merged = ExtCreateRegion(nullptr, sizeof data, reinterpret_cast<const RGNDATA*>(&data));
  EXPECT_EQ(RectsOf(merged), (std::vector<RECT>{{0, 0, 4, 2}, {0, 2, 6, 4}, {2, 4, 6, 6}}));
  for (HRGN r : {e, copy, merged}) DeleteObject(r);
}

TEST(Regions, EllipseAndPolygonRowsFollowPixelCentres) {
  HRGN e = CreateEllipticRgn(0, 0, 4, 4);
  // Rows follow pixel centres: in the 4 x 4 ellipse the centres of the corner pixels of rows 0 and
  // 3 fall outside, leaving [1,3).
  EXPECT_EQ(RectsOf(e), (std::vector<RECT>{{1, 0, 3, 1}, {0, 1, 4, 3}, {1, 3, 3, 4}}));
  const POINT tri[] = {{0, 0}, {4, 0}, {0, 4}};
  HRGN t = CreatePolygonRgn(tri, 3, ALTERNATE);
  // The hypotenuse from (4,0) to (0,4) meets row centre y 0.5 at x 3.5, so row 0 keeps centres
  // below it, x 0-2; rows 1 and 2 lose one more pixel each, and row 3 keeps none.
  EXPECT_EQ(RectsOf(t), (std::vector<RECT>{{0, 0, 3, 1}, {0, 1, 2, 2}, {0, 2, 1, 3}}));
  HRGN rr = CreateRoundRectRgn(0, 0, 10, 10, 4, 4);
  // Rounded corners cut off (0,0) and (9,9), while the edge midpoints stay inside.
  EXPECT_FALSE(PtInRegion(rr, 0, 0));
  EXPECT_TRUE(PtInRegion(rr, 5, 0));
  EXPECT_TRUE(PtInRegion(rr, 0, 5));
  EXPECT_FALSE(PtInRegion(rr, 9, 9));
  // A fill mode of 7 is refused.
  EXPECT_EQ(CreatePolygonRgn(tri, 3, 7), nullptr);
  for (HRGN r : {e, t, rr}) DeleteObject(r);
}

TEST(Clipping, SelectClipRgnLimitsEveryDrawingCall) {
  TestCanvas c(4, 4);
  HRGN e = CreateEllipticRgn(0, 0, 4, 4);
  // The 4 x 4 ellipse clip has several rectangles, so it is COMPLEXREGION, and every drawing call
  // below is cut to its rows.
  EXPECT_EQ(SelectClipRgn(c.dc, e), COMPLEXREGION);
  DeleteObject(e);  // the DC keeps its own copy
  RECT all{0, 0, 4, 4};
  FillRect(c.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(c.Picture(), Rows({".##.", "####", "####", ".##."}));
  c.Fill(RGB(255, 255, 255));
  TestCanvas src(4, 4, RGB(0, 0, 0));
  // A copy from an all-black source is clipped to the same shape as the fill.
  BitBlt(c.dc, 0, 0, 4, 4, src.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(c.Picture(), Rows({".##.", "####", "####", ".##."}));
  c.Fill(RGB(255, 255, 255));
  MoveToEx(c.dc, 0, 0, nullptr);
  // The line along row 0 only shows where row 0 of the ellipse is, columns 1 and 2.
  LineTo(c.dc, 4, 0);
  EXPECT_EQ(c.Picture(), Rows({".##.", "....", "....", "...."}));
  // A pixel outside the clip can be neither set nor read.
  EXPECT_EQ(SetPixel(c.dc, 0, 0, RGB(0, 0, 0)), CLR_INVALID);
  EXPECT_EQ(GetPixel(c.dc, 0, 0), CLR_INVALID);
  HRGN got = CreateRectRgn(0, 0, 0, 0);
  // GetClipRgn returns 1 and copies the clip when there is one, and 0 once it is removed.
  EXPECT_EQ(GetClipRgn(c.dc, got), 1);
  EXPECT_TRUE(PtInRegion(got, 1, 0));
  SelectClipRgn(c.dc, nullptr);
  EXPECT_EQ(GetClipRgn(c.dc, got), 0);
  DeleteObject(got);
}

TEST(Clipping, ExcludeAndIntersectUseLogicalCoordinates) {
  TestCanvas c(6, 3);
  // A viewport origin of (1,0) maps logical x to device x + 1, while GetClipBox still answers in
  // logical units.
  SetViewportOrgEx(c.dc, 1, 0, nullptr);
  IntersectClipRect(c.dc, 0, 0, 4, 3);   // device 1..4
  ExcludeClipRect(c.dc, 1, 1, 3, 2);     // device 2..3 on row 1
  RECT box;
  EXPECT_EQ(GetClipBox(c.dc, &box), COMPLEXREGION);
  EXPECT_EQ(box, Rect(0, 0, 4, 3));
  // Logical -1..5 covers all six device columns; the clip leaves device columns 1-4 black, with
  // 2-3 of row 1 excluded.
  PatBlt(c.dc, -1, 0, 6, 3, BLACKNESS);
  EXPECT_EQ(c.Picture(), Rows({".####.", ".#..#.", ".####."}));
  EXPECT_TRUE(PtVisible(c.dc, 0, 0));
  // Logical (1,1) is device (2,1), inside the excluded block.
  EXPECT_FALSE(PtVisible(c.dc, 1, 1));
  // Intersecting with a rectangle wholly outside the clip empties it.
  EXPECT_EQ(IntersectClipRect(c.dc, 10, 10, 11, 11), NULLREGION);
  EXPECT_EQ(GetClipBox(c.dc, &box), NULLREGION);
}

TEST(RegionPainting, FillFrameInvertAndPaint) {
  TestCanvas c(5, 4);
  HRGN r = CreateRectRgn(0, 0, 5, 4);
  // A 1 x 1 frame around the whole canvas paints just its border.
  EXPECT_TRUE(FrameRgn(c.dc, r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), 1, 1));
  EXPECT_EQ(c.Picture(), Rows({"#####", "#...#", "#...#", "#####"}));
  // Inverting swaps the two: the border turns white, the inside black.
  EXPECT_TRUE(InvertRgn(c.dc, r));
  EXPECT_EQ(c.Picture(), Rows({".....", ".###.", ".###.", "....."}));
  SetRectRgn(r, 1, 1, 2, 2);
  EXPECT_TRUE(FillRgn(c.dc, r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))));
  EXPECT_EQ(c.At(1, 1), RGB(255, 255, 255));
  // PaintRgn uses the DC's brush and R2_NOT, so the white pixel at (1,1) is inverted to black.
  SetROP2(c.dc, R2_NOT);
  EXPECT_TRUE(PaintRgn(c.dc, r));
  EXPECT_EQ(c.At(1, 1), RGB(0, 0, 0));
  // A null brush makes FillRgn fail.
  EXPECT_FALSE(FillRgn(c.dc, r, nullptr));
  DeleteObject(r);
}

// ---- region arithmetic against single pixels ----------------------------------

// A deterministic stream of small numbers for the region cases.
struct RegionTestDice {
  // Each Next advances the state by a fixed linear congruential step; the low 8 bits are dropped
  // before reducing modulo `below`, which must be above 0.
  std::uint32_t state;
  int Next(int below) {
    state = state * 1664525u + 1013904223u;
    return int((state >> 8) % std::uint32_t(below));
  }
};

// `count` rectangles with corners in [0, side), some empty, in no order.
std::vector<RECT> RegionTestRects(RegionTestDice& dice, int count, int side) {
  std::vector<RECT> out;
  for (int i = 0; i < count; ++i) {
    const int l = dice.Next(side), t = dice.Next(side);
    // Width is below side/2 and height below side/3, so some rectangles come out empty; with side
    // 30 the right edge reaches at most 43 and the bottom at most 38.
    out.push_back(RECT{l, t, l + dice.Next(side / 2), t + dice.Next(side / 3)});
  }
  return out;
}

// The region holding exactly the pixels `in` says of [lo, hi) squared, row
// by row: the one shape a region of those pixels may have.
template <class In>
Region RegionTestFromPixels(int lo, int hi, In in) {
  // One entry per y from `lo`, each a flat list of start and end x pairs of the runs in that row.
  std::vector<std::vector<int>> rows;
  for (int y = lo; y < hi; ++y) {
    std::vector<int>& row = rows.emplace_back();
    for (int x = lo; x < hi; ++x)
      if (in(x, y) && !(x > lo && in(x - 1, y))) {
        int e = x;
        while (e < hi && in(e, y)) ++e;
        row.push_back(x);
        row.push_back(e);
      }
  }
  // The first row of `rows` lies at y `lo`.
  return Region::FromRows(lo, rows);
}

TEST(RegionArithmetic, CombineKeepsEveryPixelItShouldAndNoOtherWithinItsSizeBound) {
  RegionTestDice dice{7};
  const Region::Op ops[] = {Region::Op::And, Region::Op::Or, Region::Op::Xor, Region::Op::Diff};
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    // Rounds differ in how many rectangles each side has and how far apart
    // their rows lie, empty regions included.
    const std::vector<RECT> ra = RegionTestRects(dice, round % 7, 30);
    // Every third round `b` is moved 20 rows down, so its bands lie apart from `a`'s; `ra` has 0-6
    // rectangles, so `a` is sometimes empty.
    std::vector<RECT> rb = RegionTestRects(dice, round % 5 + 1, 30);
    if (round % 3 == 0)
      for (RECT& r : rb) {
        r.Top += 20;
        r.Bottom += 20;
      }
    const Region a = Region::FromRects(ra.data(), ra.size()), b = Region::FromRects(rb.data(), rb.size());
    for (Region::Op op : ops) {
      SCOPED_TRACE(int(op));
      const Region got = Region::Combine(a, b, op);
      // The expected result is built pixel by pixel from Contains on both inputs over x and y in
      // [-1,56).
      const Region want = RegionTestFromPixels(-1, 56, [&](int x, int y) {
        const bool ia = a.Contains(x, y), ib = b.Contains(x, y);
        switch (op) {
          case Region::Op::And: return ia && ib;
          case Region::Op::Or: return ia || ib;
          case Region::Op::Xor: return ia != ib;
          default: return ia && !ib;
        }
      });
      EXPECT_EQ(got, want);
      // CombinedSize is worked out from the inputs alone and must be at least the bands and
      // rectangles the result really has.
      const RegionSize bound = Region::CombinedSize(a, b, op), size = got.Size();
      EXPECT_GE(bound.bands, size.bands);
      EXPECT_GE(bound.rects, size.rects);
    }
  }
}

TEST(RegionArithmetic, ARegionsOwnBandsAreReadInOnePassAsTheUnionWouldMakeThem) {
  struct Case {
    const char* name;
    std::vector<RECT> rects;
    bool banded;
  };
  const Case cases[] = {
      {"bands apart", {{0, 0, 2, 1}, {4, 0, 6, 1}, {1, 3, 3, 5}}, true},
      {"touching in a band", {{0, 0, 2, 2}, {2, 0, 5, 2}, {7, 0, 8, 2}}, true},
      {"equal bands touching", {{0, 0, 4, 1}, {0, 1, 4, 3}}, true},
      {"one band under the next", {{0, 0, 4, 2}, {1, 2, 3, 3}}, true},
      {"overlapping in a band", {{0, 0, 3, 1}, {2, 0, 5, 1}}, false},
      {"out of order in a band", {{4, 0, 6, 1}, {0, 0, 2, 1}}, false},
      {"bands overlapping", {{0, 0, 4, 2}, {5, 1, 6, 3}}, false},
      {"an empty rectangle", {{0, 0, 4, 2}, {5, 2, 5, 3}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // IsBanded holds only for rectangles that are non-empty, ordered, non-overlapping and in bands
    // that do not overlap; either way FromRects must give the pixel-exact region.
    EXPECT_EQ(Region::IsBanded(c.rects.data(), c.rects.size()), c.banded);
    const Region made = Region::FromRects(c.rects.data(), c.rects.size());
    const Region want = RegionTestFromPixels(-1, 12, [&](int x, int y) {
      for (const RECT& r : c.rects)
        if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) return true;
      return false;
    });
    EXPECT_EQ(made, want);
    // The same rectangles backwards take the union's way.
    std::vector<RECT> back(c.rects.rbegin(), c.rects.rend());
    // Reversing the list gives the union a turn; it must land on the same region.
    EXPECT_EQ(Region::FromRects(back.data(), back.size()), want);
  }
}

TEST(RegionArithmetic, RowsWalkTheRectanglesOfTheirBandsPastTheFirst) {
  // Rows 0-1: three rectangles; rows 2-4: one; rows 6-9: two.
  const RECT rects[] = {{0, 0, 1, 2}, {3, 0, 4, 2}, {6, 0, 7, 2}, {0, 2, 9, 5}, {0, 6, 2, 10}, {5, 6, 9, 10}};
  const Region r = Region::FromRects(rects, 6);
  struct Case {
    int top, bottom;
    std::uint64_t spans;
  };
  const Case cases[] = {{0, 1, 2},        {0, 2, 4}, {1, 8, 2 + 2}, {2, 5, 0},
                        {-5, 20, 4 + 4}, {5, 6, 0}, {9, 30, 1},    {3, 3, 0}};
  // ExtraSpans counts, for each row in [top, bottom), the rectangles past the first in that row's
  // band. For 1..8: row 1 gives 2, rows 2-4 give 0, row 5 is empty, rows 6 and 7 give 1 each, 4 in
  // all.
  for (const Case& c : cases) EXPECT_EQ(r.ExtraSpans(c.top, c.bottom), c.spans) << c.top << ".." << c.bottom;
  EXPECT_EQ(r.RectCount(), 6u);
}

TEST(RegionArithmetic, PolygonsFollowTheWindingOfEveryPixelCentre) {
  RegionTestDice dice{11};
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    // Figures of many edges, crossing themselves, some sharing rows.
    std::vector<POINT> pts;
    // Two figures of 3-11 and 3-6 points in [0,24), so edges cross and figures share rows.
    std::vector<int> counts{3 + round % 9, 3 + round % 4};
    for (int n : counts)
      for (int i = 0; i < n; ++i) pts.push_back(POINT{dice.Next(24), dice.Next(24)});
    for (int mode : {ALTERNATE, WINDING}) {
      HRGN h = CreatePolyPolygonRgn(pts.data(), counts.data(), 2, mode);
      ASSERT_NE(h, nullptr);
      // The reference: for the centre of pixel (x,y), each non-horizontal edge whose half-open y
      // range holds the centre row and which crosses at or left of the centre adds its direction
      // to `wind` and one to `crossings`.
      auto winding = [&](int x, int y) {
        const double cx = x + 0.5, cy = y + 0.5;
        int wind = 0, crossings = 0;
        std::size_t at = 0;
        for (int n : counts) {
          for (int i = 0; i < n; ++i) {
            POINT a = pts[at + std::size_t(i)], b = pts[at + std::size_t((i + 1) % n)];
            // Horizontal edges never cross a centre row and would divide by zero below.
            if (a.Y == b.Y) continue;
            const int dir = a.Y < b.Y ? 1 : -1;
            if (a.Y > b.Y) std::swap(a, b);
            // Half-open in y, so a vertex shared by two edges is counted once.
            if (cy < a.Y || cy >= b.Y) continue;
            // A crossing exactly at the centre counts as left of it.
            if (a.X + (cy - a.Y) * (b.X - a.X) / (b.Y - a.Y) <= cx) {
              wind += dir;
              ++crossings;
            }
          }
          at += std::size_t(n);
        }
        return mode == WINDING ? wind != 0 : (crossings % 2) != 0;
      };
      int wrong = 0;
      for (int y = -1; y < 26; ++y)
        for (int x = -1; x < 26; ++x) wrong += bool(PtInRegion(h, x, y)) != winding(x, y);
      EXPECT_EQ(wrong, 0) << mode;
      DeleteObject(h);
    }
  }
}

TEST(Clipping, ASavedClipRegionStaysAsSavedWhateverTheDcDoesToItsOwn) {
  struct Case {
    const char* name;
    void (*change)(HDC);
  };
  const Case cases[] = {
      {"offset", [](HDC dc) { OffsetClipRgn(dc, 2, 1); }},
      {"exclude", [](HDC dc) { ExcludeClipRect(dc, 0, 0, 3, 3); }},
      {"intersect", [](HDC dc) { IntersectClipRect(dc, 1, 1, 2, 2); }},
      {"combine", [](HDC dc) {
         HRGN r = CreateRectRgn(0, 4, 8, 6);
         // XOR with rows 4-6 across the canvas changes the clip through ExtSelectClipRgn.
         ExtSelectClipRgn(dc, r, RGN_XOR);
         DeleteObject(r);
       }},
      {"remove", [](HDC dc) { SelectClipRgn(dc, nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestCanvas canvas(8, 8);
    HRGN clip = CreateEllipticRgn(0, 0, 7, 7);
    SelectClipRgn(canvas.dc, clip);
    // `level` is the first save; the second save is popped with -1 after a change, then the same
    // change is made again before restoring to `level`. The clip must still equal the ellipse, so
    // no change may reach a saved copy.
    const int level = SaveDC(canvas.dc);
    SaveDC(canvas.dc);
    c.change(canvas.dc);
    RestoreDC(canvas.dc, -1);
    c.change(canvas.dc);
    ASSERT_TRUE(RestoreDC(canvas.dc, level));
    HRGN got = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetClipRgn(canvas.dc, got), 1);
    EXPECT_TRUE(EqualRgn(got, clip));
    DeleteObject(got);
    DeleteObject(clip);
  }
}

TEST(Clipping, TheClipsSizeAndWhatDrawingThroughItWalksAreReported) {
  TestCanvas c(20, 10);
  // A DC without a clip reports no rectangles.
  EXPECT_EQ(GdiClipRegionSize(c.dc).rects, 0u);
  // Rows 0-4: columns 0-3, 6-9 and 12-19; rows 5-9: the whole width.
  IntersectClipRect(c.dc, 0, 0, 20, 10);
  ExcludeClipRect(c.dc, 4, 0, 6, 5);
  ExcludeClipRect(c.dc, 10, 0, 12, 5);
  // Rows 0-4 hold [0,4), [6,10) and [12,20), rows 5-9 one full-width rectangle: 2 bands, 4
  // rectangles.
  EXPECT_EQ(GdiClipRegionSize(c.dc).bands, 2u);
  EXPECT_EQ(GdiClipRegionSize(c.dc).rects, 4u);
  // A one-column rectangle over rows 0-9 passes 5 rows with 2 extra rectangles each.
  EXPECT_EQ(GdiClipExtraSpans(c.dc, RECT{0, 0, 1, 10}), 5u * 2u);
  EXPECT_EQ(GdiClipExtraSpans(c.dc, RECT{0, 5, 20, 10}), 0u);
  // Logical rectangles: the viewport moves them down by three rows.
  SetViewportOrgEx(c.dc, 0, 3, nullptr);
  // Logical rows 0-9 are device rows 3-12, of which only rows 3 and 4 lie in the three-rectangle
  // band.
  EXPECT_EQ(GdiClipExtraSpans(c.dc, RECT{0, 0, 1, 10}), 2u * 2u);
  SetViewportOrgEx(c.dc, 0, 0, nullptr);
  // Excluding a full-height bar splits both bands; the bound covers that.
  HRGN bar = CreateRectRgn(15, 0, 16, 10);
  // The bound is taken before the clip is changed, then compared with what the change really
  // gives.
  const RegionSize bound = GdiClipCombinedSize(c.dc, bar, RGN_DIFF);
  ExtSelectClipRgn(c.dc, bar, RGN_DIFF);
  // Column 15 splits [12,20) in the upper band and the full width in the lower: 4 + 2 = 6
  // rectangles.
  EXPECT_EQ(GdiClipRegionSize(c.dc).rects, 6u);
  EXPECT_GE(bound.rects, 6u);
  EXPECT_GE(bound.bands, 2u);
  EXPECT_EQ(GdiRegionSizeOf(bar).rects, 1u);
  // An unknown combine mode gives a zero bound.
  EXPECT_EQ(GdiClipCombinedSize(c.dc, bar, 99).rects, 0u);
  DeleteObject(bar);
  // Once the region is deleted, its handle reports no rectangles.
  EXPECT_EQ(GdiRegionSizeOf(bar).rects, 0u);
}

}  // namespace
