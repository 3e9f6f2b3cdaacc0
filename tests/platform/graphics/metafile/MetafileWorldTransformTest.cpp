// World transforms stacked by EMR_MODIFYWORLDTRANSFORM: the order in which
// left and right multiplication compose them decides where drawing lands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/metafile/Metafile.h"
#include "tests/platform/graphics/metafile/MetafileBuilder.h"

namespace {

enum : std::uint32_t {
  kMwtDraw = 0,  // a white rectangle, not counted: the mapping is used in between
  kMwtSetWindowOrg = 10,
  kMwtSaveDc = 33,
  kMwtRestoreDc = 34,
  kMwtSetWorldTransform = 35,
  kMwtModifyWorldTransform = 36,
  kMwtSelectObject = 37,
  kMwtCreateBrush = 39,
  kMwtRectangle = 43,
};
enum : std::int32_t { kMwtIdentity = 1, kMwtLeft = 2, kMwtRight = 3 };

constexpr COLORREF kMwtGreen = 0x00FF00;

std::int32_t MwtFloat(float f) {
  std::int32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

struct TMwtXform {
  std::uint32_t type;  // set or modify, or a record above (the window origin in dx, dy)
  float m11 = 0, m22 = 0, dx = 0, dy = 0;
  std::int32_t mode = 0;  // for modify
};

// The box of the green pixels of the picture played onto a white w x h
// bitmap (empty when none) and their count.
TRect MwtGreenBox(const std::vector<std::uint8_t>& bytes, int w, int h, int& count) {
  TMetafile mf;
  mf.LoadFromBytes(bytes.data(), bytes.size());
  TBitmap b;
  b.SetPixelFormat(pf24bit);
  b.SetSize(w, h);
  b.Canvas()->Brush()->SetColor(clWhite);
  b.Canvas()->FillRect(TRect{0, 0, w, h});
  b.Canvas()->StretchDraw(TRect{0, 0, w, h}, &mf);
  TRect r{w, h, 0, 0};
  count = 0;
  for (int y = 0; y < h; ++y) {
    const auto* row = static_cast<const std::uint8_t*>(b.ScanLine(y));
    for (int x = 0; x < w; ++x) {
      const COLORREF c = COLORREF(row[3 * x + 2]) | COLORREF(row[3 * x + 1]) << 8 | COLORREF(row[3 * x]) << 16;
      if (c != kMwtGreen) continue;
      ++count;
      r = TRect{std::min(r.Left, x), std::min(r.Top, y), std::max(r.Right, x + 1), std::max(r.Bottom, y + 1)};
    }
  }
  return count ? r : TRect{};
}

TEST(MetafileWorldTransform, StackedTransformsComposeInTheirMultiplicationOrder) {
  struct TCase {
    const char* name;
    std::vector<TMwtXform> steps;
    TRect expected;  // a filled 10 x 5 rectangle at the origin, without pen
  };
  const TCase cases[] = {
      // Left: the scale acts first, in logical units, then the translation.
      {"scale left of a translation",
       {{kMwtSetWorldTransform, 1, 1, 30, 20, 0}, {kMwtModifyWorldTransform, 2, 3, 0, 0, kMwtLeft}},
       {30, 20, 49, 34}},
      // Right: the translation first, then the scale doubles it too.
      {"scale right of a translation",
       {{kMwtSetWorldTransform, 1, 1, 30, 20, 0}, {kMwtModifyWorldTransform, 2, 3, 0, 0, kMwtRight}},
       {60, 60, 79, 74}},
      {"translation, scale on the left, translation on the right",
       {{kMwtModifyWorldTransform, 1, 1, 30, 20, kMwtLeft},
        {kMwtModifyWorldTransform, 2, 3, 0, 0, kMwtLeft},
        {kMwtModifyWorldTransform, 1, 1, 5, 4, kMwtRight}},
       {35, 24, 54, 38}},
      {"translation on the left of a scale",
       {{kMwtSetWorldTransform, 2, 3, 0, 0, 0}, {kMwtModifyWorldTransform, 1, 1, 30, 20, kMwtLeft}},
       {60, 60, 79, 74}},
      // The identity mode drops what was stacked, whatever matrix it holds.
      {"identity then a scale",
       {{kMwtSetWorldTransform, 1, 1, 30, 20, 0},
        {kMwtModifyWorldTransform, 5, 5, 7, 7, kMwtIdentity},
        {kMwtModifyWorldTransform, 2, 3, 0, 0, kMwtRight}},
       {0, 0, 19, 14}},
      // Drawing between the steps: each later step still moves what follows.
      {"scale left of a translation, drawn in between",
       {{kMwtDraw}, {kMwtSetWorldTransform, 1, 1, 30, 20, 0}, {kMwtDraw},
        {kMwtModifyWorldTransform, 2, 3, 0, 0, kMwtLeft}},
       {30, 20, 49, 34}},
      {"identity then a scale, drawn in between",
       {{kMwtSetWorldTransform, 1, 1, 30, 20, 0}, {kMwtDraw},
        {kMwtModifyWorldTransform, 5, 5, 7, 7, kMwtIdentity}, {kMwtDraw},
        {kMwtModifyWorldTransform, 2, 3, 0, 0, kMwtRight}},
       {0, 0, 19, 14}},
      // A restored state brings back the transform and the window it had.
      {"a translation saved, scaled and moved, restored",
       {{kMwtSetWorldTransform, 1, 1, 30, 20, 0}, {kMwtDraw}, {kMwtSaveDc},
        {kMwtModifyWorldTransform, 2, 3, 0, 0, kMwtRight}, {kMwtSetWindowOrg, 0, 0, 9, 9}, {kMwtDraw},
        {kMwtRestoreDc}},
       {30, 20, 39, 24}},
      {"a window origin moved after a drawing",
       {{kMwtDraw}, {kMwtSetWindowOrg, 0, 0, -40, -10}},
       {40, 10, 49, 14}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TEmfBuilder b(96, 96);
    b.Add(kMwtCreateBrush, {2, BS_SOLID, 0xFFFFFF, 0});
    for (const TMwtXform& s : c.steps) {
      if (s.type == kMwtDraw) {
        b.Add(kMwtSelectObject, {2}).Add(kMwtRectangle, {0, 0, 10, 5});
        continue;
      }
      if (s.type == kMwtSaveDc || s.type == kMwtRestoreDc || s.type == kMwtSetWindowOrg) {
        if (s.type == kMwtSaveDc) b.Add(s.type, {});
        if (s.type == kMwtRestoreDc) b.Add(s.type, {-1});
        if (s.type == kMwtSetWindowOrg) b.Add(s.type, {int(s.dx), int(s.dy)});
        continue;
      }
      const std::vector<std::int32_t> m = {MwtFloat(s.m11), 0, 0, MwtFloat(s.m22), MwtFloat(s.dx), MwtFloat(s.dy)};
      if (s.type == kMwtSetWorldTransform)
        b.Add(s.type, {m[0], m[1], m[2], m[3], m[4], m[5]});
      else
        b.Add(s.type, {m[0], m[1], m[2], m[3], m[4], m[5], s.mode});
    }
    b.Add(kMwtCreateBrush, {1, BS_SOLID, int(kMwtGreen), 0}).Add(kMwtSelectObject, {1});
    b.Add(kMwtSelectObject, {int(0x80000000u | NULL_PEN)}).Add(kMwtRectangle, {0, 0, 10, 5});
    int count = 0;
    const TRect box = MwtGreenBox(b.Bytes(), 96, 96, count);
    const TRect& e = c.expected;
    EXPECT_EQ((std::vector<int>{box.Left, box.Top, box.Right, box.Bottom}),
              (std::vector<int>{e.Left, e.Top, e.Right, e.Bottom}));
    EXPECT_EQ(count, e.Width() * e.Height());
  }
}

}  // namespace
