// Bitmaps: device bitmaps, DIB sections, pixel transfer between formats,
// colour tables and single pixels.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiInternal.h"
#include "platform/rtl/compute/PictureMemory.h"

namespace {

// Per side; the byte cap is the real limit, this keeps index arithmetic small.
constexpr int kMaxDimension = 1 << 20;

// Only these depths pass creation, parsing and GetDIBits; anything else fails there.
bool ValidDepth(int bpp) { return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32; }

std::vector<RGBQUAD> ToQuads(const std::vector<PALETTEENTRY>& e) {
  std::vector<RGBQUAD> q(e.size());
  // Palette entries are red-green-blue, quads blue-green-red, so the order is swapped and the
  // reserved byte zeroed.
  for (size_t i = 0; i < e.size(); ++i) q[i] = RGBQUAD{e[i].peBlue, e[i].peGreen, e[i].peRed, 0};
  return q;
}

// A new bitmap with zeroed storage laid out as a DIB, or nullptr.
GdiBitmap* NewBitmap(int width, int height, int bpp, bool topDown, std::vector<RGBQUAD> table) {
  // Each side must lie in 1 to kMaxDimension and the depth must be valid, or no bitmap is made.
  if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension || !ValidDepth(bpp))
    return nullptr;
  std::int64_t stride = DibStride(width, bpp);
  // AllocatePixels caps the total at kMaxBitmapBytes; a larger image returns nullptr here.
  Byte* bits = AllocatePixels(stride * height);
  if (!bits) return nullptr;
  auto* bm = new GdiBitmap;
  bm->storage.reset(bits);
  bm->colorTable = std::move(table);
  bm->topDown = topDown;
  Surface& s = bm->surface;
  s.width = width;
  s.height = height;
  s.bpp = bpp;
  // A bottom-up bitmap gets a negative pitch with top on its last row in memory, so row 0 is the
  // top in both layouts. Height 3, stride 8: top = bits + 16, pitch -8.
  s.pitch = topDown ? stride : -stride;
  s.top = topDown ? bits : bits + stride * (height - 1);
  // colors points into the bitmap's own table, so SetDIBColorTable's in-place changes show through
  // it.
  s.colors = bm->colorTable.empty() ? nullptr : bm->colorTable.data();
  s.colorCount = int(bm->colorTable.size());
  bm->header.biWidth = width;
  // A negative height marks top-down, as in DIB headers.
  bm->header.biHeight = topDown ? -height : height;
  bm->header.biBitCount = Word(bpp);
  bm->header.biSizeImage = DWORD(stride * height);
  return bm;
}

GdiBitmap* NewDeviceBitmap(int width, int height, int bpp) {
  std::vector<RGBQUAD> table;
  // 1 bpp gets black then white, other depths up to 8 the default table, and 16 bpp and above no
  // table.
  if (bpp == 1)
    table = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
  else if (bpp <= 8)
    table = DefaultColorTable(bpp);
  // Device bitmaps are always top-down, which is the order DeviceRowBytes rows are handed out in.
  GdiBitmap* bm = NewBitmap(width, height, bpp, true, std::move(table));
  if (bm) bm->monochrome = bpp == 1;
  return bm;
}

// Device bitmaps hand their bits out in rows padded to 2 bytes, top row first.
std::int64_t DeviceRowBytes(int width, int bpp) { return ((std::int64_t(width) * bpp + 15) / 16) * 2; }

// Copies rows between two surfaces of equal width, converting formats.
void TransferRow(const Surface& src, int sy, const Surface& dst, int dy, int n, std::vector<std::uint32_t>& buf) {
  // Equal depth and a destination table that begins with the source's: the
  // indices mean the same colours, so they move as they are (two equal
  // entries stay apart).
  if (src.bpp <= 8 && src.bpp == dst.bpp && src.colorCount <= dst.colorCount &&
      (src.colorCount == 0 || std::equal(src.colors, src.colors + src.colorCount, dst.colors))) {
    // Both sides hold indices of at most 8 bits, so one byte per pixel carries them across.
    std::vector<Byte> idx(static_cast<size_t>(n));
    ReadIndexRow(src, sy, 0, n, idx.data());
    WriteIndexRow(dst, dy, 0, n, idx.data());
    return;
  }
  // Same direct-colour depth with the same masks: bytes copy straight, n times bytes per pixel, 3
  // each at 24 bpp.
  if (src.bpp == dst.bpp && src.bpp >= 16 && src.redMask == dst.redMask && src.greenMask == dst.greenMask &&
      src.blueMask == dst.blueMask) {
    std::memcpy(dst.Row(dy), src.Row(sy), size_t(n) * size_t(src.bpp / 8));
    return;
  }
  // Otherwise every pixel goes through a common 32-bit form; the caller's buf is reused across
  // rows so it grows once.
  buf.resize(size_t(n));
  ReadPixelRow(src, sy, 0, n, buf.data());
  WritePixelRow(dst, dy, 0, n, buf.data());
}

// Scan lines count from the bottom of a bottom-up DIB, from the top of a
// top-down one; this is the picture row (0 = top) of a scan line.
int PictureRow(const DibFormat& f, UINT scan) { return f.topDown ? int(scan) : f.height - 1 - int(scan); }

// The format of a caller buffer holding `lines` scan lines, as a top-down
// view in memory order.
DibFormat ScanWindow(DibFormat f, UINT lines) {
  // The caller's buffer starts at the first requested scan line, so as a top-down view its row k
  // is scan line start + k; the image size is recomputed for those lines alone.
  f.height = int(lines);
  f.topDown = true;
  f.imageBytes = f.stride * f.height;
  return f;
}

}  // namespace

Byte* AllocatePixels(std::int64_t bytes) { return AllocatePictureMemory(bytes, kMaxBitmapBytes); }

const std::vector<RGBQUAD>& DefaultColorTable(int bpp) {
  static const std::vector<RGBQUAD> k8 = ToQuads(SystemPaletteEntries());
  // 16-colour table: the first 8 system entries with the eighth made light grey, then the last 8;
  // it needs at least 8 system entries.
  static const std::vector<RGBQUAD> k4 = [] {
    std::vector<RGBQUAD> t(k8.begin(), k8.begin() + 8);
    t[7] = RGBQUAD{192, 192, 192, 0};
    t.insert(t.end(), k8.end() - 8, k8.end());
    return t;
  }();
  static const std::vector<RGBQUAD> k1 = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
  // Any depth but 1 and 4 gets the 8-bit table.
  return bpp == 1 ? k1 : bpp == 4 ? k4 : k8;
}

std::int64_t DibImageSize(const BITMAPINFOHEADER& h) {
  if (h.biWidth <= 0 || h.biHeight == 0 || !ValidDepth(h.biBitCount)) return 0;
  // The height is made positive in 64 bits; its sign only marks the direction.
  std::int64_t height = h.biHeight < 0 ? -std::int64_t(h.biHeight) : h.biHeight;
  return DibStride(h.biWidth, h.biBitCount) * height;
}

bool ParseDibHeader(const BITMAPINFO* bmi, UINT usage, const DeviceContext* dc, DibFormat& f) {
  if (!bmi) return false;
  const BITMAPINFOHEADER& h = bmi->bmiHeader;
  // INT32_MIN is refused because it has no positive counterpart in 32 bits.
  if (h.biSize < 12 || h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return false;
  if (!ValidDepth(h.biBitCount)) return false;
  f.width = h.biWidth;
  f.height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  f.topDown = h.biHeight < 0;
  f.bpp = h.biBitCount;
  if (f.width > kMaxDimension || f.height > kMaxDimension) return false;
  f.stride = DibStride(f.width, f.bpp);
  f.imageBytes = f.stride * f.height;
  // Past the byte cap the header fails, which also bounds the memcpy and allocation sizes later
  // on.
  if (f.imageBytes > kMaxBitmapBytes) return false;
  f.colors.clear();
  f.redMask = f.greenMask = f.blueMask = 0;
  if (h.biCompression == BI_BITFIELDS) {
    if (f.bpp != 16 && f.bpp != 32) return false;
    DWORD m[3];
    std::memcpy(m, bmi->bmiColors, sizeof m);
    // Each mask one run of bits inside the pixel.
    for (DWORD mask : m) {
      // A zero mask fails, and so does a 16-bit mask reaching above bit 15.
      if (!mask || (f.bpp == 16 && mask > 0xFFFF)) return false;
      // Shifting out the low zeros leaves the run, which is all ones exactly when run & (run + 1)
      // is 0. 0x07E0 gives 0x3F, and 0x3F & 0x40 = 0; 0x0505 gives 0x0505 & 0x0506 = 0x0504,
      // refused.
      DWORD run = mask >> std::countr_zero(mask);
      if (run & (run + 1)) return false;
    }
    f.redMask = m[0];
    f.greenMask = m[1];
    f.blueMask = m[2];
  } else if (h.biCompression != BI_RGB) {
    return false;
  }
  if (f.bpp <= 8) {
    // biClrUsed, capped at 2 ^ bpp, or the full 2 ^ bpp when it is 0; 4 bpp with biClrUsed 0 gives
    // 16 entries.
    size_t n = h.biClrUsed ? std::min<size_t>(h.biClrUsed, size_t(1) << f.bpp) : size_t(1) << f.bpp;
    // Here the table holds 16-bit indices into the palette selected in the DC.
    if (usage == DIB_PAL_COLORS) {
      Word idx[256];
      // n is at most 256 since bpp is at most 8, so idx has room for every index.
      std::memcpy(idx, bmi->bmiColors, n * sizeof(Word));
      const GdiPalette* pal = dc ? dc->st.palette : nullptr;
      f.colors.resize(n);
      // With no DC, no palette or an index past its end, the entry stays zero from resize, that is
      // black.
      for (size_t i = 0; i < n; ++i)
        if (pal && idx[i] < pal->entries.size()) {
          const PALETTEENTRY& e = pal->entries[idx[i]];
          f.colors[i] = RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0};
        }
    } else {
      f.colors.assign(bmi->bmiColors, bmi->bmiColors + n);
    }
  }
  return true;
}

// A view over caller memory that owns nothing; const is dropped so the same view serves both reads
// and writes.
Surface DibSurface(const DibFormat& f, const void* bits) {
  Surface s;
  Byte* base = static_cast<Byte*>(const_cast<void*>(bits));
  s.width = f.width;
  s.height = f.height;
  s.bpp = f.bpp;
  s.pitch = f.topDown ? f.stride : -f.stride;
  s.top = f.topDown ? base : base + f.stride * (f.height - 1);
  s.colors = f.colors.empty() ? nullptr : f.colors.data();
  s.colorCount = int(f.colors.size());
  s.redMask = f.redMask;
  s.greenMask = f.greenMask;
  s.blueMask = f.blueMask;
  return s;
}

// ---- Creation -------------------------------------------------------------------
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bpp, const void* bits) {
  if (planes != 1 || !ValidDepth(int(bpp))) return nullptr;
  GdiBitmap* bm = NewDeviceBitmap(width, height, int(bpp));
  if (!bm) return nullptr;
  HBITMAP handle = GdiPublish<HBITMAP>(bm);
  // The initial bits are device rows padded to 2 bytes; width 10 at 1 bpp gives (10 + 15) / 16 * 2
  // = 2 bytes a row.
  if (handle && bits) SetBitmapBits(handle, DWORD(DeviceRowBytes(width, int(bpp)) * height), bits);
  return handle;
}

HBITMAP CreateBitmapIndirect(const BITMAP* b) {
  if (!b) return nullptr;
  return CreateBitmap(b->bmWidth, b->bmHeight, b->bmPlanes, b->bmBitsPixel, b->bmBits);
}

HBITMAP CreateCompatibleBitmap(HDC h, int width, int height) {
  DeviceContext* dc = GdiCheckDC(h);
  if (!dc || width < 0 || height < 0) return nullptr;
  // A zero side returns the stock bitmap rather than a new one.
  if (width == 0 || height == 0) return GdiHandleOf<HBITMAP>(GdiStockBitmap());
  // A monochrome DC gets 1 bpp, anything else 32.
  GdiBitmap* bm = NewDeviceBitmap(width, height, IsMonoBitmapDC(*dc) ? 1 : 32);
  return bm ? GdiPublish<HBITMAP>(bm) : nullptr;
}

HBITMAP CreateDIBSection(HDC h, const BITMAPINFO* bmi, UINT usage, void** bits, void* section, DWORD offset) {
  (void)offset;
  // Cleared first, so every failure leaves *bits null.
  if (bits) *bits = nullptr;
  if (section) return nullptr;  // file-mapping sections do not exist here
  // The DC may be null; then DIB_PAL_COLORS entries all come out black.
  DeviceContext* dc = h ? GdiCheckDC(h) : nullptr;
  if (h && !dc) return nullptr;
  DibFormat f;
  if (!ParseDibHeader(bmi, usage, dc, f)) return nullptr;
  GdiBitmap* bm = NewBitmap(f.width, f.height, f.bpp, f.topDown, f.colors);
  if (!bm) return nullptr;
  bm->dibSection = true;
  bm->surface.redMask = f.redMask;
  bm->surface.greenMask = f.greenMask;
  bm->surface.blueMask = f.blueMask;
  // The header is kept as given, then set to size 40 with the computed image size and table
  // length.
  bm->header = bmi->bmiHeader;
  bm->header.biSize = 40;
  bm->header.biSizeImage = DWORD(f.imageBytes);
  bm->header.biClrUsed = DWORD(f.colors.size());
  Byte* pixels = bm->storage.get();
  HBITMAP handle = GdiPublish<HBITMAP>(bm);
  // The pixel pointer goes out only once the handle is published.
  if (bits && handle) *bits = pixels;
  return handle;
}

HBITMAP CreateDIBitmap(HDC h, const BITMAPINFOHEADER* header, DWORD init, const void* bits, const BITMAPINFO* bmi,
                       UINT usage) {
  DeviceContext* dc = GdiCheckDC(h);
  if (!dc || !header || header->biWidth <= 0 || header->biHeight == 0 || header->biHeight == INT32_MIN) return nullptr;
  int height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
  // The bitmap takes the DC's format, so a fresh memory DC gives monochrome.
  GdiBitmap* bm = NewDeviceBitmap(header->biWidth, height, IsMonoBitmapDC(*dc) ? 1 : 32);
  if (!bm) return nullptr;
  HBITMAP handle = GdiPublish<HBITMAP>(bm);
  // With CBM_INIT the bits are loaded over every row; a failed load deletes the new bitmap and
  // returns null.
  if (handle && (init & CBM_INIT) && bits && bmi && !SetDIBits(h, handle, 0, UINT(height), bits, bmi, usage)) {
    DeleteObject(handle);
    return nullptr;
  }
  return handle;
}

// ---- Transfer -------------------------------------------------------------------
int GetDIBits(HDC h, HBITMAP hb, UINT start, UINT lines, void* bits, BITMAPINFO* bmi, UINT usage) {
  DeviceContext* dc = GdiCheckDC(h);
  GdiBitmap* bm = GdiCheck(hb, OBJ_BITMAP);
  if (!dc || !bm || !bmi) return 0;
  const Surface& src = bm->surface;
  BITMAPINFOHEADER& hd = bmi->bmiHeader;
  // biBitCount 0 asks only for a description: no pixels are copied and only the masks are written
  // into bmiColors.
  if (hd.biBitCount == 0) {
    // Describe the bitmap itself.
    hd.biSize = 40;
    hd.biWidth = src.width;
    // Only a top-down DIB section reports a negative height; device bitmaps report bottom-up
    // though their storage is top-down.
    hd.biHeight = bm->topDown && bm->dibSection ? -src.height : src.height;
    hd.biPlanes = 1;
    hd.biBitCount = Word(src.bpp);
    hd.biCompression = (src.redMask && (src.bpp == 16 || src.bpp == 32)) ? BI_BITFIELDS : BI_RGB;
    hd.biSizeImage = DWORD(DibStride(src.width, src.bpp) * src.height);
    hd.biClrUsed = 0;
    if (hd.biCompression == BI_BITFIELDS) {
      DWORD m[3] = {src.redMask, src.greenMask, src.blueMask};
      std::memcpy(bmi->bmiColors, m, sizeof m);
    }
    return src.height;
  }
  if (!ValidDepth(hd.biBitCount)) return 0;
  // A width of 0 or less and a height of 0 are taken from the bitmap.
  if (hd.biWidth <= 0) hd.biWidth = src.width;
  if (hd.biHeight == 0) hd.biHeight = src.height;
  // Colour table of the output: the bitmap's own when depths match.
  if (hd.biBitCount <= 8 && usage == DIB_RGB_COLORS) {
    const std::vector<RGBQUAD>& own = bm->colorTable;
    const std::vector<RGBQUAD>& t =
        (src.bpp == hd.biBitCount && !own.empty()) ? own : DefaultColorTable(hd.biBitCount);
    size_t n = std::min(t.size(), size_t(1) << hd.biBitCount);
    std::copy(t.begin(), t.begin() + std::ptrdiff_t(n), bmi->bmiColors);
    // Entries past the table's end, up to 2 ^ bpp, are zeroed.
    std::fill(bmi->bmiColors + n, bmi->bmiColors + (size_t(1) << hd.biBitCount), RGBQUAD{});
    hd.biClrUsed = 0;
  }
  if (hd.biCompression == BI_RGB && (hd.biBitCount == 16 || hd.biBitCount == 32)) {
    // nothing: 5-5-5 and 8-8-8 are implied
  } else if (hd.biCompression == BI_BITFIELDS) {
    DWORD m[3];
    std::memcpy(m, bmi->bmiColors, sizeof m);
    // All-zero masks get the defaults: 5-6-5 at 16 bpp, 8-8-8 at 32.
    if (!m[0] && !m[1] && !m[2]) {
      DWORD def[3] = {hd.biBitCount == 16 ? 0xF800u : 0xFF0000u, hd.biBitCount == 16 ? 0x07E0u : 0xFF00u,
                      hd.biBitCount == 16 ? 0x001Fu : 0xFFu};
      std::memcpy(bmi->bmiColors, def, sizeof def);
    }
  }
  DibFormat f;
  // The filled-in header passes the same checks as creation; a failure returns 0.
  if (!ParseDibHeader(bmi, DIB_RGB_COLORS, dc, f)) return 0;
  hd.biSizeImage = DWORD(f.imageBytes);
  // With no buffer only the header is filled, and the bitmap's height is returned.
  if (!bits) return src.height;
  if (start >= UINT(f.height)) return 0;
  UINT n = std::min<UINT>(lines, UINT(f.height) - start);
  // The buffer holds just the n scan lines from `start`, in memory order.
  const DibFormat win = ScanWindow(f, n);
  Surface dst = DibSurface(win, bits);
  // The narrower width; columns past it in a wider buffer are left as they were.
  int w = std::min(f.width, src.width);
  std::vector<std::uint32_t> buf;
  for (UINT k = 0; k < n; ++k) {
    int row = PictureRow(f, start + k);
    // Picture rows past the bitmap's height are skipped but still counted in the result.
    if (row < src.height) TransferRow(src, row, dst, int(k), w, buf);
  }
  return int(n);
}

int SetDIBits(HDC h, HBITMAP hb, UINT start, UINT lines, const void* bits, const BITMAPINFO* bmi, UINT usage) {
  DeviceContext* dc = h ? GdiCheckDC(h) : nullptr;
  GdiBitmap* bm = GdiCheck(hb, OBJ_BITMAP);
  // Stock bitmaps are never written; the DC is optional but must be valid if given.
  if ((h && !dc) || !bm || !bits || bm->stock) return 0;
  DibFormat f;
  if (!ParseDibHeader(bmi, usage, dc, f)) return 0;
  if (start >= UINT(f.height)) return 0;
  UINT n = std::min<UINT>(lines, UINT(f.height) - start);
  const DibFormat win = ScanWindow(f, n);
  Surface src = DibSurface(win, bits);
  const Surface& dst = bm->surface;
  int w = std::min(f.width, dst.width);
  std::vector<std::uint32_t> buf;
  for (UINT k = 0; k < n; ++k) {
    int row = PictureRow(f, start + k);
    // Each scan line of the buffer goes to its picture row, in the bitmap's own format.
    if (row < dst.height) TransferRow(src, int(k), dst, row, w, buf);
  }
  return int(n);
}

LongInt GetBitmapBits(HBITMAP hb, LongInt size, void* bits) {
  GdiBitmap* bm = GdiCheck(hb, OBJ_BITMAP);
  if (!bm || size < 0) return 0;
  const Surface& s = bm->surface;
  std::int64_t rowBytes = DeviceRowBytes(s.width, s.bpp);
  // A null buffer asks for the size needed: padded rows times height.
  if (!bits) return LongInt(rowBytes * s.height);
  // Pixel bytes in a row, the rest of the padded row being zeroed below; width 3 at 8 bpp gives 3
  // of 4.
  std::int64_t copyBytes = std::min<std::int64_t>(rowBytes, (std::int64_t(s.width) * s.bpp + 7) / 8);
  Byte* out = static_cast<Byte*>(bits);
  std::int64_t done = 0;
  // Only whole rows that fit in size are copied, so the result is a multiple of the row bytes.
  for (int y = 0; y < s.height && done + rowBytes <= size; ++y, done += rowBytes) {
    std::memcpy(out + done, s.Row(y), size_t(copyBytes));
    std::memset(out + done + copyBytes, 0, size_t(rowBytes - copyBytes));
  }
  return LongInt(done);
}

LongInt SetBitmapBits(HBITMAP hb, DWORD size, const void* bits) {
  GdiBitmap* bm = GdiCheck(hb, OBJ_BITMAP);
  if (!bm || !bits || bm->stock) return 0;
  const Surface& s = bm->surface;
  std::int64_t rowBytes = DeviceRowBytes(s.width, s.bpp);
  // The input keeps the same padded rows; their pad bytes are skipped.
  std::int64_t copyBytes = std::min<std::int64_t>(rowBytes, (std::int64_t(s.width) * s.bpp + 7) / 8);
  const Byte* in = static_cast<const Byte*>(bits);
  std::int64_t done = 0;
  for (int y = 0; y < s.height && done + rowBytes <= std::int64_t(size); ++y, done += rowBytes)
    std::memcpy(s.Row(y), in + done, size_t(copyBytes));
  return LongInt(done);
}

BOOL GetBitmapDimensionEx(HBITMAP hb, SIZE* size) {
  if (!GdiCheck(hb, OBJ_BITMAP) || !size) return FALSE;
  *size = SIZE{0, 0};
  return TRUE;
}

UINT GetDIBColorTable(HDC h, UINT start, UINT count, RGBQUAD* colors) {
  DeviceContext* dc = GdiCheckDC(h);
  // Only a DIB section selected into the DC has a table to read.
  if (!dc || !colors || !dc->st.bitmap || !dc->st.bitmap->dibSection) return 0;
  const std::vector<RGBQUAD>& t = dc->st.bitmap->colorTable;
  if (start >= t.size()) return 0;
  UINT n = std::min<UINT>(count, UINT(t.size()) - start);
  std::copy(t.begin() + start, t.begin() + start + n, colors);
  return n;
}

UINT SetDIBColorTable(HDC h, UINT start, UINT count, const RGBQUAD* colors) {
  DeviceContext* dc = GdiCheckDC(h);
  if (!dc || !colors || !dc->st.bitmap || !dc->st.bitmap->dibSection) return 0;
  std::vector<RGBQUAD>& t = dc->st.bitmap->colorTable;
  if (start >= t.size()) return 0;
  UINT n = std::min<UINT>(count, UINT(t.size()) - start);
  // Changed in place without reallocation, so surface.colors still points at it and later reads
  // use the new colours.
  std::copy(colors, colors + n, t.begin() + start);
  return n;
}

// ---- Pixels -----------------------------------------------------------------------
COLORREF GetPixel(HDC h, int x, int y) {
  DeviceContext* dc = GdiCheckDC(h);
  if (!dc) return CLR_INVALID;
  int sx = dc->SX(x), sy = dc->SY(y);
  // The point is mapped by the DC's SX and SY; outside the effective clip the result is
  // CLR_INVALID.
  if (!dc->EffectiveClip().Contains(sx, sy)) return CLR_INVALID;
  std::uint32_t p;
  ReadPixelRow(dc->surface, sy, sx, 1, &p);
  return PixelToColor(p);
}

COLORREF SetPixel(HDC h, int x, int y, COLORREF c) {
  DeviceContext* dc = GdiCheckDC(h);
  if (!dc) return CLR_INVALID;
  int sx = dc->SX(x), sy = dc->SY(y);
  if (!dc->EffectiveClip().Contains(sx, sy)) return CLR_INVALID;
  std::uint32_t p = ColorToPixel(dc->Resolve(c));
  WritePixelRow(dc->surface, sy, sx, 1, &p);
  // Read back, so the result is the colour the surface actually stored after conversion to its
  // format.
  ReadPixelRow(dc->surface, sy, sx, 1, &p);
  return PixelToColor(p);
}

// Only success is reported, not the stored colour.
BOOL SetPixelV(HDC dc, int x, int y, COLORREF c) { return SetPixel(dc, x, y, c) != CLR_INVALID; }
