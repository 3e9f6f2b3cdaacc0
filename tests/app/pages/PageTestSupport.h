// Picture helpers for the retouching pages' tests: a 24-bit copy to compare
// against later, and a history entry as stored, compared with a picture.
#pragma once
#include <cstdint>
#include <memory>

#include "app/pixels/RotateImage.h"
#include "app/main/uMain_History.h"
#include "platform/graphics/Bitmap.h"
#include "tests/app/WizardTestSupport.h"

namespace wizard {

inline std::unique_ptr<TBitmap> Copy(TBitmap* b) {
  auto c = std::make_unique<TBitmap>();
  c->Assign(b);
  c->SetPixelFormat(pf24bit);
  return c;
}

// A 24-bit picture of grain over whatever paint(x, y, grain, bgr) lays: the
// grain runs over [-spread, spread] from a xorshift seeded by seed, one draw
// a pixel in row order, so each page's test pictures stay the same bytes.
template <class Paint>
std::unique_ptr<TBitmap> PaintedGrain(int w, int h, std::uint32_t seed, int spread, Paint paint) {
  auto b = std::make_unique<TBitmap>(w, h, pf24bit);
  for (int y = 0; y < h; ++y) {
    auto* row = static_cast<Byte*>(b->ScanLine(y));
    for (int x = 0; x < w; ++x) {
      seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
      paint(x, y, int(seed % std::uint32_t(2 * spread + 1)) - spread, row + x * 3);
    }
  }
  return b;
}

// The largest byte difference between the history entry at position, as
// written once the history's writer is done, and against; -2 when the
// entry cannot be read, -1 when the sizes differ.
inline int Entry(int position, TBitmap& against) {
  History->Flush();
  std::unique_ptr<TBitmap> e = LoadPicture(History->EntryFile(position));
  if (!e) return -2;
  return MaxDifference(*e, against);
}

}  // namespace wizard
