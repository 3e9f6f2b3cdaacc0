// DIB headers, colour tables and region data from arbitrary bytes through the
// drawing calls that take them: bad headers are refused, good ones draw,
// and nothing reads or writes outside the buffers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {

// A cursor over the input. Take copies sizeof(T) bytes, or whatever remains if fewer do, and
// leaves the rest of the value zero; once the input is used up it returns T{} and never moves past
// the end.
struct TDibFuzzInput {
  const std::uint8_t* p;
  std::size_t n;
  template <class T> T Take() {
    T v{};
    std::size_t k = n < sizeof v ? n : sizeof v;
    std::memcpy(&v, p, k);
    p += k;
    n -= k;
    return v;
  }
};

}  // namespace

LUMIQA_FUZZ_TARGET(gdi_dib) {
  TDibFuzzInput in{data, size};
  const Byte ops = in.Take<Byte>();
  BITMAPINFO bi;
  bi.bmiHeader.biSize = 40;
  bi.bmiHeader.biWidth = in.Take<std::int16_t>();
  bi.bmiHeader.biHeight = in.Take<std::int16_t>();
  bi.bmiHeader.biBitCount = in.Take<Word>();
  bi.bmiHeader.biCompression = in.Take<Byte>();
  bi.bmiHeader.biClrUsed = in.Take<Word>();
  const int sx = in.Take<std::int8_t>(), sy = in.Take<std::int8_t>();
  const int sw = in.Take<std::int8_t>(), sh = in.Take<std::int8_t>();
  const int dx = in.Take<std::int8_t>(), dy = in.Take<std::int8_t>();
  const int dw = in.Take<std::int8_t>(), dh = in.Take<std::int8_t>();
  // The fuzzed byte lands in bits 16–23 of the raster operation.
  const DWORD rop = DWORD(in.Take<Byte>()) << 16;
  // Up to 64 bytes become the colour table, and whatever follows is pixel data.
  std::size_t table = in.n < 64 ? in.n : 64;
  std::memcpy(bi.bmiColors, in.p, table);
  in.p += table;
  in.n -= table;

  // Pixel data: whatever is left, padded to what the header says it needs.
  std::int64_t need = DibImageSize(bi.bmiHeader);
  // Headers needing more than 1 << 22 bytes (4194304) are skipped before anything is allocated; a
  // zero or negative size means the header was refused.
  if (need > (1 << 22)) return 0;
  // The buffer is the header's size plus the leftover bytes. For example, need 100 with 10 bytes
  // left gives 110 bytes: the 10 input bytes first, then zeros. The calls can therefore never be
  // short of data.
  std::vector<Byte> bits(std::size_t(need > 0 ? need : 0) + in.n);
  if (in.n) std::memcpy(bits.data(), in.p, in.n);

  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO target;
  target.bmiHeader.biWidth = 16;
  target.bmiHeader.biHeight = -16;
  // The low two bits of ops pick the canvas depth: 0 gives 32, 1 gives 24, 2 gives 8 and 3 gives 1
  // bit.
  target.bmiHeader.biBitCount = Word((ops & 3) == 0 ? 32 : (ops & 3) == 1 ? 24 : (ops & 3) == 2 ? 8 : 1);
  HBITMAP canvas = CreateDIBSection(dc, &target, DIB_RGB_COLORS, nullptr, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, canvas);
  SetStretchBltMode(dc, (ops & 4) ? HALFTONE : COLORONCOLOR);
  // The DIB calls run only when the header yields a positive image size.
  if (need > 0) {
    StretchDIBits(dc, dx, dy, dw, dh, sx, sy, sw, sh, bits.data(), &bi, DIB_RGB_COLORS, rop | 0x20);
    SetDIBits(dc, canvas, 0, 16, bits.data(), &bi, DIB_RGB_COLORS);
    // The start row is masked to 0–15 and the row count to 0–31.
    GetDIBits(dc, canvas, UINT(sy & 15), UINT(sh & 31), bits.data(), &bi, DIB_RGB_COLORS);
    void* dibBits = nullptr;
    if (HBITMAP dib = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &dibBits, nullptr, 0)) {
      HDC src = CreateCompatibleDC(dc);
      HGDIOBJ prev = SelectObject(src, dib);
      StretchBlt(dc, dx, dy, dw, dh, src, sx, sy, sw, sh, rop | 0x20);
      // The constant alpha comes from ops, and bit 3 of ops sets the alpha format.
      BLENDFUNCTION bf{AC_SRC_OVER, 0, Byte(ops), Byte((ops >> 3) & 1)};
      // Masking with 0x7F keeps these extents in the range 0–127, so they are never negative.
      AlphaBlend(dc, dx, dy, dw & 0x7F, dh & 0x7F, src, sx, sy, sw & 0x7F, sh & 0x7F, bf);
      TransparentBlt(dc, dx, dy, dw & 0x7F, dh & 0x7F, src, sx, sy, sw & 0x7F, sh & 0x7F, RGB(ops, 0, 0));
      SelectObject(src, prev);
      DeleteDC(src);
      DeleteObject(dib);
    }
  }
  // The same bytes as region data, taken at their real length.
  if (HRGN r = ExtCreateRegion(nullptr, DWORD(size), reinterpret_cast<const RGNDATA*>(data))) {
    SelectClipRgn(dc, r);
    PatBlt(dc, 0, 0, 16, 16, PATINVERT);
    DeleteObject(r);
  }
  // The original object is selected back in before the canvas is deleted, so the DC never holds a
  // deleted bitmap.
  SelectObject(dc, old);
  DeleteObject(canvas);
  DeleteDC(dc);
  return 0;
}
