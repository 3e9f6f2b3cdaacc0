// The quantisers' exact palettes and indices for small fixed pictures,
// against tests/data/quantiser/palettes.txt, which palettes.py beside it
// works out from the algorithms' description on its own. A changed learning
// schedule, split axis, tie rule or error normalisation changes them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/core/colour/neurquant.h"
#include "tests/imaging/core/BitmapTestSupport.h"
#include "tests/imaging/core/ColourTestSupport.h"

using namespace bitmaptest;
using namespace colourtest;

namespace {

// One record of palettes.txt. asked is the palette size passed to the quantiser, made is the
// number of palette entries the record lists, and indices holds one expected palette index per
// pixel, row by row.
struct TQrCase {
  std::string name, method;
  int width = 0, height = 0, asked = 0, made = 0;
  std::vector<TRGBPixel> palette;
  std::vector<int> indices;
};

// Reads records until the next word is not "case" or the stream ends. Each record is name, method,
// width, height, asked and made, then made RGB triples, one skipped word and width x height
// indices. A missing file yields no cases, which the count check in the test then reports.
std::vector<TQrCase> QrReadCases() {
  std::ifstream in(std::string(LUMIQA_TEST_DATA) + "/quantiser/palettes.txt");
  std::vector<TQrCase> cases;
  std::string word;
  while (in >> word) {
    if (word != "case") break;
    TQrCase c;
    in >> c.name >> c.method >> c.width >> c.height >> c.asked >> c.made;
    for (int i = 0; i < c.made; ++i) {
      int r = 0, g = 0, b = 0;
      in >> r >> g >> b;
      c.palette.push_back(ColourRGB(Byte(r), Byte(g), Byte(b)));
    }
    in >> word;  // "index"
    for (int i = 0; i < c.width * c.height; ++i) {
      int v = 0;
      in >> v;
      c.indices.push_back(v);
    }
    cases.push_back(c);
  }
  return cases;
}

// The same pictures as palettes.py.
std::vector<TRGBPixel> QrPicture(const std::string& name, int w, int h) {
  static const int kBases[4][3] = {{200, 30, 40}, {20, 180, 60}, {40, 50, 220}, {230, 220, 90}};
  std::vector<TRGBPixel> px;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (name == "ramps") {
        px.push_back(ColourRGB(Byte(x * 37 + y * 11), Byte(x * x + y * 53), Byte(x * y * 7 + 91)));
      } else if (name == "cells") {
        // k cycles through ten groups. Each channel takes its cell from k times a different factor
        // mod 32, scaled by 8, plus an offset under 8 within that cell.
        const int k = (x + 3 * y) % 10;
        px.push_back(ColourRGB(Byte(k * 3 % 32 * 8 + x % 8), Byte(k * 7 % 32 * 8 + y % 8),
                               Byte(k * 11 % 32 * 8 + (x + y) % 8)));
      } else {
        // Any name other than ramps or cells picks one of four bases per 6 x 5 tile. For example,
        // x = 7, y = 5 gives (1 + 2) % 4 = 3, the last base. d then adds up to 60, 120 and 180 to
        // the three channels.
        const int* base = kBases[(x / 6 + 2 * (y / 5)) % 4];
        const int d = (x * 5 + y * 3) % 61;
        px.push_back(ColourRGB(Byte(base[0] + d), Byte(base[1] + 2 * d), Byte(base[2] + 3 * d)));
      }
    }
  return px;
}

TEST(QuantiserReference, PalettesAndIndicesAreTheWorkedOnes) {
  const std::vector<TQrCase> cases = QrReadCases();
  ASSERT_EQ(cases.size(), 9u);
  for (const TQrCase& c : cases) {
    SCOPED_TRACE(c.name + " " + c.method + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
    const std::vector<TRGBPixel> pixels = QrPicture(c.name, c.width, c.height);
    auto b = ColourPicture(vqMemoryBuffer, c.width, c.height, pixels);
    const int asked = c.asked;
    const TRGBPixel unset = ColourRGB(1, 2, 3);
    // Every entry starts as a marker colour, so entries the quantiser leaves alone can be told
    // apart from written ones.
    std::vector<TRGBPixel> palette(256, unset);
    const TVQQuantizer q(b.get(), palette.data(), asked, -1);
    // The method the quantiser reports must be the one the record names.
    ASSERT_EQ(q.Method(), c.method == "variance" ? TVQQuantizer::qmVariance : TVQQuantizer::qmNeuQuant);
    for (std::size_t i = 0; i < c.palette.size(); ++i) {
      const TRGBPixel& want = c.palette[i];
      EXPECT_EQ(palette[i], want) << "entry " << i << " wants " << int(want.r) << " " << int(want.g) << " "
                                  << int(want.b) << ", is " << int(palette[i].r) << " " << int(palette[i].g) << " "
                                  << int(palette[i].b);
    }
    // The boxes the split could not make leave the caller's entries alone.
    for (std::size_t i = c.palette.size(); i < std::size_t(asked); ++i) EXPECT_EQ(palette[i], unset) << i;
    int wrong = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i)
      if (q.ColorIndex(PackedOf(pixels[i])) != c.indices[i] && ++wrong <= 5)
        ADD_FAILURE() << "pixel " << i << " index " << q.ColorIndex(PackedOf(pixels[i])) << ", wants "
                      << c.indices[i];
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace
