/*
 * Rotates and flips bitmaps and their alpha channels. A quarter turn copies whole pixels, or
 * single bits, from a row table of the source held in memory into a destination allocated at the
 * turned size. RotWriteRows feeds destination rows to that copy, in parallel when the rows are in
 * memory. An alpha channel is turned as a separate plane and copied back afterwards. Flips work in
 * place on each plane. Any other angle is cut down to a quarter turn plus a remainder of at most
 * 45 degrees, which RotShearBitmap handles, while 1-bit pictures go through RotateBits1 instead.
 */
#include "imaging/core/processing/pictoraproc_rotate.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/core/processing/pictoraproc_rotate_rows.h"
#include "imaging/core/processing/pictoraproc_rotate_shear.h"
#include "imaging/core/raster/vqzutils_rowwalk.h"
#include "platform/rtl/compute/ParallelRows.h"

// Returns b itself when it already has a row table. Otherwise b is copied into holder, which is
// forced into a memory buffer so it gets one. Throws EOutOfMemory when even the copy has no row
// table. The returned reference is only valid while holder lives.
TVQBitmap& RotMemoryRows(TVQBitmap& b, std::unique_ptr<TVQBitmap>& holder) {
  if (!VQRowTable(b).empty()) return b;
  holder = std::make_unique<TVQBitmap>();
  holder->MemoryThreshold = LLONG_MAX;
  holder->SetLocation(vqMemoryBuffer);
  holder->Assign(&b);
  if (VQRowTable(*holder).empty()) throw EOutOfMemory("No memory for a working copy of the image");
  return *holder;
}

// body gets the rows from first up to last, with rows[0] being row first. Without a row table each
// row is fetched through GetScanline one at a time, and the views are released at the end.
void RotWriteRows(TVQBitmap& dst, const TVQRotBand& body, bool parallel) {
  const int h = dst.GetHeight();
  std::vector<Byte*> table = VQRowTable(dst);
  if (!table.empty() && parallel) {
    ParallelRows(h, [&](int first, int last) { body(first, last, table.data() + first); });
    return;
  }
  for (int y = 0; y < h; ++y) {
    Byte* row = table.empty() ? dst.GetScanline(y) : table[y];
    body(y, y + 1, &row);
  }
  if (table.empty()) dst.ReleaseViews();
}

// Copies w bytes per row, one per pixel, from plane, whose rows must be in memory. Does nothing
// when image has no alpha channel.
void RotSetAlphaFrom(TVQBitmap& image, TVQBitmap& plane) {
  TVQBitmap* alpha = image.GetAlphaChannel();
  if (!alpha) return;
  const std::vector<Byte*> src = VQRowTable(plane);
  const int w = plane.GetWidth();
  RotWriteRows(*alpha, [&](int first, int last, Byte* const* rows) {
    for (int y = first; y < last; ++y) std::memcpy(rows[y - first], src[y], w);
  });
  alpha->SyncAlphaFull();
}

namespace {

// turn: 1 a quarter counter-clockwise, 2 a half turn, 3 a quarter clockwise.
// Destination pixel (X, Y) takes source pixel (SourceX, SourceY).
struct TRotQuarterMap {
  int turn, sw, sh;
  // Example, turn 3 with sw = 4 and sh = 3: the destination is 3 wide and 4 high, and (0, 0) takes
  // source (0, 2), so the bottom-left pixel lands top-left.
  int SourceX(int X, int Y) const { return turn == 1 ? sw - 1 - Y : turn == 2 ? sw - 1 - X : Y; }
  int SourceY(int X, int Y) const { return turn == 1 ? X : turn == 2 ? sh - 1 - Y : sh - 1 - X; }
};

// Whole pixels of P bytes. Destination rows go in blocks so that one source
// row feeds several destination rows from neighbouring bytes.
template <int P>
void RotQuarterBytes(const std::vector<Byte*>& src, const TRotQuarterMap& m, int dw, int first, int last,
                     Byte* const* rows) {
  // A half turn keeps the row layout: row Y is source row sh - 1 - Y read backwards from its last
  // pixel.
  if (m.turn == 2) {
    for (int Y = first; Y < last; ++Y) {
      const Byte* s = src[m.sh - 1 - Y] + static_cast<Int64>(m.sw - 1) * P;
      Byte* d = rows[Y - first];
      for (int X = 0; X < dw; ++X, d += P, s -= P) std::memcpy(d, s, P);
    }
    return;
  }
  // Tiles of kBlock x kBlock pixels: the source tile stays in the first
  // cache level while each destination row takes its run of it.
  constexpr int kBlock = 64;
  for (int Y0 = first; Y0 < last; Y0 += kBlock) {
    const int n = std::min(kBlock, last - Y0);
    for (int X0 = 0; X0 < dw; X0 += kBlock) {
      const int xn = std::min(kBlock, dw - X0);
      for (int k = 0; k < n; ++k) {
        const int Y = Y0 + k;
        Byte* d = rows[Y - first] + static_cast<Int64>(X0) * P;
        if (m.turn == 1) {
          // Row Y takes column sw - 1 - Y of source rows X.
          const Int64 col = static_cast<Int64>(m.sw - 1 - Y) * P;
          for (int i = 0; i < xn; ++i, d += P) std::memcpy(d, src[X0 + i] + col, P);
        } else {
          // Row Y takes column Y of source rows sh - 1 - X.
          const Int64 col = static_cast<Int64>(Y) * P;
          for (int i = 0; i < xn; ++i, d += P) std::memcpy(d, src[m.sh - 1 - X0 - i] + col, P);
        }
      }
    }
  }
}

inline bool RotBit(const Byte* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

// Each row is cleared first, including its pad bits, because only set bits are ORed in afterwards.
void RotQuarterBits(const std::vector<Byte*>& src, const TRotQuarterMap& m, int dw, int rowLength, int first,
                    int last, Byte* const* rows) {
  for (int Y = first; Y < last; ++Y) {
    Byte* d = rows[Y - first];
    std::memset(d, 0, rowLength);
    for (int X = 0; X < dw; ++X)
      if (RotBit(src[m.SourceY(X, Y)], m.SourceX(X, Y))) d[X >> 3] |= static_cast<Byte>(0x80 >> (X & 7));
  }
}

// The source's entries and its count of those in use, not the fresh 256.
void RotCopyPalette(TVQBitmap& from, TVQBitmap& to) {
  // Does nothing when the source has no palette.
  const TRGBPixel* p = from.Palette();
  if (!p) return;
  to.SetPaletteCount(from.PaletteCount());
  for (int i = 0; i < from.PaletteCount(); ++i) to.SetPaletteColor(i, p[i]);
}

// The pixels of src (rows in memory) turned into dst, allocated at the
// turned size in src's format.
void RotQuarterPlane(TVQBitmap& src, TVQBitmap& dst, int turn) {
  const int sw = src.GetWidth(), sh = src.GetHeight();
  const TVQPixelFormat format = src.GetPixelFormat();
  // Turns 1 and 3 swap width and height.
  const bool across = turn != 2;
  dst.Allocate(across ? sh : sw, across ? sw : sh, format);
  RotCopyPalette(src, dst);
  const std::vector<Byte*> table = VQRowTable(src);
  const TRotQuarterMap m{turn, sw, sh};
  const int dw = dst.GetWidth(), rowLength = dst.GetRowLength();
  // 1-bit formats give 0 here and take the bit path.
  const int bytes = PixelFormatBits(format) / 8;
  RotWriteRows(dst, [&](int first, int last, Byte* const* rows) {
    switch (bytes) {
      case 0: RotQuarterBits(table, m, dw, rowLength, first, last, rows); break;
      case 1: RotQuarterBytes<1>(table, m, dw, first, last, rows); break;
      case 2: RotQuarterBytes<2>(table, m, dw, first, last, rows); break;
      case 3: RotQuarterBytes<3>(table, m, dw, first, last, rows); break;
      default: RotQuarterBytes<4>(table, m, dw, first, last, rows); break;
    }
  });
}

// source turned into destination with its alpha channel; destination may
// be source itself (its storage is taken over first).
void RotQuarterBitmap(TVQBitmap& source, TVQBitmap& destination, int turn) {
  // When source and destination are the same object, the storage is first moved into taken so that
  // the destination can be reallocated. If the turn fails, it is moved back.
  if (source.IsEmpty()) return;
  TVQBitmap taken;
  TVQBitmap* from = &source;
  if (&source == &destination) {
    taken.MemoryThreshold = LLONG_MAX;
    source.TransferTo(&taken);
    from = &taken;
  }
  // Read before the destination is rebuilt and set on it afterwards.
  const bool full = from->Full;
  const Byte biLevel = from->BiLevelMethod;
  std::unique_ptr<TVQBitmap> holder, alphaHolder;
  try {
    RotQuarterPlane(RotMemoryRows(*from, holder), destination, turn);
  } catch (...) {
    // The caller keeps the picture it had.
    if (from == &taken) taken.TransferTo(&source);
    throw;
  }
  destination.Full = full;
  destination.BiLevelMethod = biLevel;
  // The alpha plane is turned into a memory bitmap and copied over only if the destination has an
  // alpha channel to receive it.
  if (from->HasAlphaChannel()) {
    TVQBitmap plane;
    plane.MemoryThreshold = LLONG_MAX;
    plane.SetLocation(vqMemoryBuffer);
    RotQuarterPlane(RotMemoryRows(*from->GetAlphaChannel(), alphaHolder), plane, turn);
    RotSetAlphaFrom(destination, plane);
  }
}

// ---- flips -----------------------------------------------------------------

template <int P>
void FlipRowBytes(Byte* row, int w) {
  // Swaps pixels from both ends toward the middle; the middle pixel of an odd width stays put.
  Byte t[P];
  for (int a = 0, b = w - 1; a < b; ++a, --b) {
    std::memcpy(t, row + static_cast<Int64>(a) * P, P);
    std::memcpy(row + static_cast<Int64>(a) * P, row + static_cast<Int64>(b) * P, P);
    std::memcpy(row + static_cast<Int64>(b) * P, t, P);
  }
}

// Reads from a scratch copy because the reversed bits are written over the same bytes. Only the (w
// + 7) / 8 bytes holding pixels are touched.
void FlipRowBits(Byte* row, int w, std::vector<Byte>& scratch) {
  const int bytes = (w + 7) / 8;
  scratch.assign(row, row + bytes);
  std::memset(row, 0, bytes);
  for (int x = 0; x < w; ++x)
    if (RotBit(scratch.data(), w - 1 - x)) row[x >> 3] |= static_cast<Byte>(0x80 >> (x & 7));
}

// direction 1 swaps rows top to bottom; any other value reverses each row.
void FlipPlane(TVQBitmap& b, int direction) {
  const int w = b.GetWidth(), h = b.GetHeight(), rowLength = b.GetRowLength();
  const int bytes = PixelFormatBits(b.GetPixelFormat()) / 8;
  std::vector<Byte*> table = VQRowTable(b);
  if (direction == 1) {
    if (table.empty()) {
      std::vector<Byte> top(rowLength);
      // Both rows are copied out before either is written back, so no two scanline pointers are
      // used at once.
      for (int y = 0, z = h - 1; y < z; ++y, --z) {
        std::memcpy(top.data(), b.GetScanline(y), rowLength);
        const Byte* bottom = b.GetScanline(z);
        std::vector<Byte> keep(bottom, bottom + rowLength);
        std::memcpy(b.GetScanline(z), top.data(), rowLength);
        std::memcpy(b.GetScanline(y), keep.data(), rowLength);
      }
      b.ReleaseViews();
      return;
    }
    // Only h / 2 row pairs are swapped, so the middle row of an odd height stays in place.
    ParallelRows(h / 2, [&](int first, int last) {
      std::vector<Byte> t(rowLength);
      for (int y = first; y < last; ++y) {
        std::memcpy(t.data(), table[y], rowLength);
        std::memcpy(table[y], table[h - 1 - y], rowLength);
        std::memcpy(table[h - 1 - y], t.data(), rowLength);
      }
    });
    return;
  }
  RotWriteRows(b, [&](int first, int last, Byte* const* rows) {
    std::vector<Byte> scratch;
    for (int k = 0; k < last - first; ++k) {
      switch (bytes) {
        case 0: FlipRowBits(rows[k], w, scratch); break;
        case 1: FlipRowBytes<1>(rows[k], w); break;
        case 2: FlipRowBytes<2>(rows[k], w); break;
        case 3: FlipRowBytes<3>(rows[k], w); break;
        default: FlipRowBytes<4>(rows[k], w); break;
      }
    }
  });
}

// Trunc(angle x 1000) mod 360000, sign following the angle, in millidegrees.
Int64 RotMillidegrees(double angle) {
  // Example: 370.5 gives 370500 % 360000 = 10500, and -370.5 gives -10500.
  const double scaled = angle * 1000;
  if (std::fabs(scaled) < 9e18) return static_cast<Int64>(scaled) % 360000;
  // Angles too large for the Int64 cast are reduced with fmod first.
  return static_cast<Int64>(std::fmod(angle, 360.0) * 1000) % 360000;
}

}  // namespace

void Rotate90Clockwise(TVQBitmap* source, TVQBitmap* destination) {
  // Turn 3 is the clockwise quarter in TRotQuarterMap.
  if (source && destination) RotQuarterBitmap(*source, *destination, 3);
}

void Rotate90CounterClockwise(TVQBitmap* source, TVQBitmap* destination) {
  if (source && destination) RotQuarterBitmap(*source, *destination, 1);
}

void FlipBitmap(TVQBitmap* bitmap, int direction) {
  // Only directions 0 and 1 are accepted; the alpha channel is flipped the same way.
  if (!bitmap || bitmap->IsEmpty() || (direction != 0 && direction != 1)) return;
  FlipPlane(*bitmap, direction);
  if (bitmap->HasAlphaChannel()) FlipPlane(*bitmap->GetAlphaChannel(), direction);
}

void RotateBitmap(TVQBitmap* bitmap, double angle, bool antialias, std::uint32_t background,
                  TVQProgressRec* progress) {
  if (!bitmap || bitmap->IsEmpty() || angle == 0 || !std::isfinite(angle)) return;
  // The background is packed with red in the low byte.
  const TRGBPixel bg{static_cast<Byte>(background), static_cast<Byte>(background >> 8),
                     static_cast<Byte>(background >> 16)};
  if (bitmap->GetPixelFormat() == vqBits1) {
    // A 1-bit picture gets a white background only when all three channels are non-zero.
    RotateBits1(bitmap, bg.r != 0 && bg.g != 0 && bg.b != 0, progress, angle);
    return;
  }
  double c = RotMillidegrees(angle) / 1000.0;
  int quarters = 0;
  while (c > 45) c -= 90, ++quarters;
  while (c < -45) c += 90, --quarters;
  quarters = ((quarters % 4) + 4) % 4;
  if (quarters) RotQuarterBitmap(*bitmap, *bitmap, quarters);
  if (c == 0) return;
  // The remainder is always sheared in RGB24, so other pixel formats are converted first.
  if (bitmap->GetPixelFormat() != vqRGB24) bitmap->ConvertPixelFormat(vqRGB24);
  RotShearBitmap(*bitmap, c, antialias, bg, progress);
}

void RotateBits1(TVQBitmap* bitmap, bool whiteBackground, TVQProgressRec* progress, double angle) {
  if (!bitmap || bitmap->IsEmpty() || bitmap->GetPixelFormat() != vqBits1 || !std::isfinite(angle)) return;
  // Only these exact values take a quarter turn; every other angle goes to RotMapBits1.
  if (angle == 90) return RotQuarterBitmap(*bitmap, *bitmap, 1);
  if (angle == -90 || angle == 270) return RotQuarterBitmap(*bitmap, *bitmap, 3);
  if (angle == 180 || angle == -180) return RotQuarterBitmap(*bitmap, *bitmap, 2);
  RotMapBits1(*bitmap, whiteBackground, progress, angle);
}
