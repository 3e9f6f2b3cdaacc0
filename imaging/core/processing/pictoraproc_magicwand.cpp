/*
 * Builds bit planes of the pixels whose colour is near a seed colour and copies them into a
 * selection mask. WandMatchPlane marks each matching pixel, in row bands run in parallel when the
 * bitmap has a row table. WandFillRegion flood-fills from the seed: it clears each taken span from
 * a copy of that plane and sets it in the region's visited plane, tracking the region's box.
 * MagicWandFill writes the visited plane, optionally grown by one pixel, into the mask;
 * MagicWandGlobal writes the whole match plane. Both then widen the mask's box.
 */
#include "imaging/core/processing/pictoraproc_magicwand.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/core/processing/pictoraproc_magicwand_plane.h"
#include "imaging/core/raster/vqzutils_mask.h"
#include "imaging/core/raster/vqzutils_pixelrows.h"
#include "imaging/core/raster/vqzutils_rowwalk.h"
#include "platform/rtl/compute/ParallelRows.h"

// Rows are w / 8 + 1 bytes (w = 16 gives 3), pixel x at bit 0x80 >> (x & 7) of byte x >> 3; every
// bit starts clear.
TWandPlane::TWandPlane(int w, int h) : width(w), height(h), rowBytes(w / 8 + 1) {
  bits.assign(static_cast<size_t>(rowBytes) * h, 0);
}

TWandPlane WandMatchPlane(TVQBitmap& bitmap, TRGBPixel seed, int tolerance) {
  const int w = bitmap.GetWidth(), h = bitmap.GetHeight();
  TWandPlane plane(w, h);
  const TVQPixelFormat format = bitmap.GetPixelFormat();
  const TRGBPixel* palette = bitmap.Palette();
  // The RGB buffer comes from the caller so that each parallel band has its own. With a tolerance
  // of 10 and a seed red of 100, a red of 111 fails the test.
  auto matchRow = [&](const Byte* row, int y, std::vector<TRGBPixel>& rgb) {
    VQColorRow(format, row, w, palette, rgb.data());
    Byte* out = plane.Row(y);
    for (int x = 0; x < w; ++x) {
      const TRGBPixel p = rgb[x];
      const bool near = std::abs(p.r - seed.r) <= tolerance && std::abs(p.g - seed.g) <= tolerance &&
                        std::abs(p.b - seed.b) <= tolerance;
      if (near) out[x >> 3] |= static_cast<Byte>(0x80 >> (x & 7));
    }
  };
  // With no row table, rows are read one at a time through GetScanline on this thread.
  const std::vector<Byte*> table = VQRowTable(bitmap);
  if (table.empty()) {
    std::vector<TRGBPixel> rgb(w);
    for (int y = 0; y < h; ++y) matchRow(bitmap.GetScanline(y), y, rgb);
    return plane;
  }
  ParallelRows(h, [&](int first, int last) {
    std::vector<TRGBPixel> rgb(w);
    for (int y = first; y < last; ++y) matchRow(table[y], y, rgb);
  });
  return plane;
}

namespace {

// Bits [x1, x2] of a row set or cleared, whole bytes at a time in between.
void WandBitRange(Byte* row, int x1, int x2, bool on) {
  // Single bits up to a byte boundary, whole bytes by memset, then the remaining bits; x1 = 3, x2
  // = 20 gives bits 3 to 7, one byte for 8 to 15, then bits 16 to 20.
  while (x1 <= x2 && (x1 & 7)) {
    const Byte bit = static_cast<Byte>(0x80 >> (x1 & 7));
    row[x1 >> 3] = on ? (row[x1 >> 3] | bit) : (row[x1 >> 3] & ~bit);
    ++x1;
  }
  if (x2 - x1 + 1 >= 8) {
    const int bytes = (x2 - x1 + 1) / 8;
    std::memset(row + (x1 >> 3), on ? 0xFF : 0x00, bytes);
    x1 += bytes * 8;
  }
  for (; x1 <= x2; ++x1) {
    const Byte bit = static_cast<Byte>(0x80 >> (x1 & 7));
    row[x1 >> 3] = on ? (row[x1 >> 3] | bit) : (row[x1 >> 3] & ~bit);
  }
}

inline bool WandBit(const Byte* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

// The first x from px up to limit (exclusive) whose bit differs from want.
int WandScanRight(const Byte* row, int px, int limit, bool want) {
  const Byte full = want ? 0xFF : 0x00;
  while (px < limit) {
    // A whole byte is skipped only when it starts at px and ends before limit, so the result never
    // passes limit.
    if (!(px & 7) && px + 8 <= limit && row[px >> 3] == full) px += 8;
    else if (WandBit(row, px) == want) ++px;
    else break;
  }
  return px;
}

// The first x from px down to 0 whose bit is clear (-1 when none).
int WandScanLeft(const Byte* row, int px) {
  while (px >= 0) {
    // Bit 7 of a byte is its last pixel, so from there a full byte can be skipped going left.
    if ((px & 7) == 7 && row[px >> 3] == 0xFF) px -= 8;
    else if (WandBit(row, px)) --px;
    else break;
  }
  return px;
}

}  // namespace

TWandRegion WandFillRegion(TVQBitmap& bitmap, int x, int y, int tolerance) {
  const int w = bitmap.GetWidth(), h = bitmap.GetHeight();
  // Left and top start at INT_MAX and right and bottom at 0, so a region where nothing was taken
  // has right < left.
  TWandRegion region{TWandPlane(w, h), INT_MAX, INT_MAX, 0, 0};
  TWandPlane avail = WandMatchPlane(bitmap, bitmap.GetPixelRGB(x, y), tolerance);
  auto open = [&](int px, int py) { return avail.Get(px, py); };
  // Takes pixels [x1, x2] of row py.
  auto take = [&](int x1, int x2, int py) {
    WandBitRange(avail.Row(py), x1, x2, false);
    WandBitRange(region.visited.Row(py), x1, x2, true);
    region.left = std::min(region.left, x1);
    region.right = std::max(region.right, x2);
    region.top = std::min(region.top, py);
    region.bottom = std::max(region.bottom, py);
  };
  struct TWandSegment {
    int y, xl, xr, dy;
  };
  std::vector<TWandSegment> stack;
  stack.reserve(2 * static_cast<size_t>(w));
  // A segment is kept only when the row it leads to lies in the image.
  auto push = [&](int sy, int xl, int xr, int dy) {
    if (sy + dy >= 0 && sy + dy < h) stack.push_back({sy, xl, xr, dy});
  };
  if (!open(x, y)) return region;
  // Both seeds are needed: the second, popped first, explores the seed row itself, and the first
  // then goes down from it. At the bottom row the first is dropped by push.
  push(y, x, x, 1);
  push(y + 1, x, x, -1);
  while (!stack.empty()) {
    const TWandSegment s = stack.back();
    stack.pop_back();
    const int dy = s.dy, row = s.y + dy, x1 = s.xl, x2 = s.xr;
    // The segment [x1, x2] of row - dy is taken; explore row.
    const Byte* bits = avail.Row(row);
    // A clear bit at x1 gives px == x1, and the span is then searched only to its right.
    int px = WandScanLeft(bits, x1);
    bool skip = px >= x1;  // nothing at x1
    int left = px + 1;
    if (!skip) {
      take(px + 1, x1, row);
      // Pixels left of x1 also touch row - dy beyond the parent span, so that row is explored back
      // the other way.
      if (left < x1) push(row, left, x1 - 1, -dy);
      px = x1 + 1;
    }
    do {
      if (!skip) {
        const int start = px;
        px = WandScanRight(bits, px, w, true);
        if (px > start) take(start, px - 1, row);
        push(row, left, px - 1, dy);
        // Likewise for pixels taken past x2.
        if (px > x2 + 1) push(row, x2 + 1, px - 1, -dy);
      }
      skip = false;
      // The next open pixel within the parent span starts the next run; past x2 the loop ends.
      px = WandScanRight(bits, px + 1, x2 + 1, false);
      left = px;
    } while (px <= x2);
  }
  return region;
}

namespace {

// Row y of the plane grown by one pixel each way (rows y - 1 to y + 1).
void WandGrownRow(const TWandPlane& p, int y, std::vector<Byte>& out) {
  // ORs rows y - 1 to y + 1 with each byte shifted one bit both ways, carrying edge bits into the
  // neighbouring bytes: a 3 x 3 dilation.
  std::fill(out.begin(), out.end(), 0);
  for (int r = std::max(0, y - 1); r <= std::min(p.height - 1, y + 1); ++r) {
    const Byte* row = p.Row(r);
    for (int i = 0; i < p.rowBytes; ++i) {
      const Byte b = row[i];
      if (!b) continue;
      out[i] |= static_cast<Byte>(b | (b << 1) | (b >> 1));
      if (i > 0 && (b & 0x80)) out[i - 1] |= 0x01;
      if (i + 1 < p.rowBytes && (b & 0x01)) out[i + 1] |= 0x80;
    }
  }
}

// Runs of set bits of a row [x1, x2] into the mask.
void WandRowToMask(const Byte* bits, int x1, int x2, int y, int value, TVQMask& mask) {
  int x = x1;
  while (x <= x2) {
    // Skips clear bits to a run's start, then set bits to its end, filling one span per run.
    x = WandScanRight(bits, x, x2 + 1, false);
    if (x > x2) break;
    const int start = x;
    x = WandScanRight(bits, x, x2 + 1, true);
    mask.FillSpan(value, start, x - 1, y);
  }
}

// Widens the mask's box by the rectangle when the value marks pixels.
void WandWidenBox(TVQMask& mask, int value, int x1, int y1, int x2, int y2) {
  // A zero value marks nothing, so the box is left as it is; the rectangle is clipped to the mask
  // first.
  if (value == 0 || x1 > x2 || y1 > y2) return;
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, mask.Width() - 1);
  y2 = std::min(y2, mask.Height() - 1);
  if (x1 > x2 || y1 > y2) return;
  if (mask.IsEmpty()) mask.SetBox(x1, y1, x2, y2);
  else
    mask.SetBox(std::min(x1, mask.X1()), std::min(y1, mask.Y1()), std::max(x2, mask.X2()), std::max(y2, mask.Y2()));
}

bool WandInside(TVQBitmap* bitmap, int x, int y) {
  return bitmap && !bitmap->IsEmpty() && x >= 0 && y >= 0 && x < bitmap->GetWidth() && y < bitmap->GetHeight();
}

}  // namespace

void MagicWandFill(TVQBitmap* bitmap, int x, int y, int maskValue, TVQMask* mask, int tolerance, bool grow) {
  if (!mask || !WandInside(bitmap, x, y)) return;
  const TWandRegion region = WandFillRegion(*bitmap, x, y, tolerance);
  if (region.right < region.left) return;
  const TWandPlane& v = region.visited;
  const int g = grow ? 1 : 0;
  // With grow the box is widened by one pixel a side, clipped to the plane, so the grown edge
  // reaches the mask.
  const int x1 = std::max(0, region.left - g), x2 = std::min(v.width - 1, region.right + g);
  const int y1 = std::max(0, region.top - g), y2 = std::min(v.height - 1, region.bottom + g);
  std::vector<Byte> grown(v.rowBytes);
  // Rows and columns past the mask's size are left alone.
  for (int row = y1; row <= y2 && row < mask->Height(); ++row) {
    const Byte* bits = v.Row(row);
    if (grow) {
      WandGrownRow(v, row, grown);
      bits = grown.data();
    }
    WandRowToMask(bits, x1, std::min(x2, mask->Width() - 1), row, maskValue, *mask);
  }
  WandWidenBox(*mask, maskValue, x1, y1, x2, y2);
}

void MagicWandGlobal(TVQBitmap* bitmap, int x, int y, int maskValue, TVQMask* mask, int tolerance) {
  if (!mask || !WandInside(bitmap, x, y)) return;
  const TWandPlane match = WandMatchPlane(*bitmap, bitmap->GetPixelRGB(x, y), tolerance);
  // With no match at all, x1 stays above x2 and WandWidenBox does nothing.
  int x1 = INT_MAX, y1 = INT_MAX, x2 = -1, y2 = -1;
  for (int row = 0; row < match.height && row < mask->Height(); ++row) {
    const Byte* bits = match.Row(row);
    const int last = std::min(match.width, mask->Width()) - 1;
    for (int px = 0; px <= last; ++px)
      if ((bits[px >> 3] >> (7 - (px & 7))) & 1) {
        x1 = std::min(x1, px);
        x2 = std::max(x2, px);
        y1 = std::min(y1, row);
        y2 = row;
        break;
      }
    // Scanning from the right stops at the current x2, since a column left of it cannot widen the
    // box.
    for (int px = last; px >= 0 && px > x2 - 1; --px)
      if ((bits[px >> 3] >> (7 - (px & 7))) & 1) {
        x2 = std::max(x2, px);
        break;
      }
    WandRowToMask(bits, 0, last, row, maskValue, *mask);
  }
  WandWidenBox(*mask, maskValue, x1, y1, x2, y2);
}
