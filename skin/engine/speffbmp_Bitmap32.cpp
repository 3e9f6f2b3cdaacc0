// TspBitmap: the 32-bit bitmap with straight alpha, its pixel runs and its
// drawing.
#include "skin/engine/speffbmp.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Picture.h"
#include "platform/rtl/core/Exceptions.h"
#include "platform/ui/system/Clipbrd.h"

namespace {

// Every TspBitmap that has a DC, for drawing into one without GDI.
std::vector<TspBitmap*>& BitmapList() {
  // Function-local static, so the list exists before any bitmap registers. It holds plain
  // pointers, and each TspBitmap removes itself in its destructor and before every resize.
  static std::vector<TspBitmap*> list;
  return list;
}

// Adds a bitmap at most once, so repeated SetSize calls do not duplicate it.
void RegisterBitmapDC(TspBitmap* b) {
  auto& l = BitmapList();
  if (std::find(l.begin(), l.end(), b) == l.end()) l.push_back(b);
}

// Removes every entry for the bitmap; nothing happens when it is absent.
void UnregisterBitmapDC(TspBitmap* b) {
  auto& l = BitmapList();
  l.erase(std::remove(l.begin(), l.end(), b), l.end());
}

constexpr std::uint32_t kAlphaMask = 0xFF000000u;
// Colour key used by AssignGraphic, with alpha 0. Pixels whose colour bytes still equal it after
// drawing were not painted by the graphic.
constexpr std::uint32_t kMagenta = 0x00FF00FFu;

}  // namespace

// Linear search of the registered bitmaps. A null dc, or a DC that belongs to no TspBitmap, gives
// null, which sends StretchDraw to GDI.
TspBitmap* FindBitmapByDC(HDC dc) {
  if (!dc) return nullptr;
  for (TspBitmap* b : BitmapList())
    if (b->DC == dc) return b;
  return nullptr;
}

// Straight-alpha blend, byte by byte. Example with a = 128, destination byte 100 and source byte
// 200: (100 * 256 + 100 * 128) >> 8 = 150. The alpha bytes are blended the same way, so
// destination alpha 255 under source alpha 128 becomes (65280 - 16256) >> 8 = 191.
void BlendLine(const std::uint32_t* source, std::uint32_t* dest, int count) {
  for (int i = 0; i < count; ++i) {
    const std::uint32_t s = source[i];
    const std::uint32_t a = s >> 24;
    if (a == 0) continue;
    if (a == 255) {
      dest[i] = s;
      continue;
    }
    const std::uint32_t d = dest[i];
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      const int sc = int((s >> shift) & 0xFF), dc = int((d >> shift) & 0xFF);
      out |= std::uint32_t((dc * 256 + (sc - dc) * int(a)) >> 8) << shift;
    }
    dest[i] = out;
  }
}

// memmove, so overlapping runs are copied correctly. The same address, or a count of 0 or less,
// does nothing.
void CopyLine(const std::uint32_t* source, std::uint32_t* dest, int count) {
  if (source == dest || count <= 0) return;
  std::memmove(dest, source, std::size_t(count) * 4);
}

// Keeps the colour bytes and overwrites only the top byte of each pixel.
void SetLineAlpha(std::uint32_t* dest, int count, Byte alpha) {
  const std::uint32_t a = std::uint32_t(alpha) << 24;
  for (int i = 0; i < count; ++i) dest[i] = (dest[i] & ~kAlphaMask) | a;
}

std::uint32_t ColorToPixel(TColor color) {
  const std::uint32_t c = std::uint32_t(ColorToRGB(color));
  // TColor keeps red in its low byte and a pixel keeps it in bits 16..23, so red and blue are
  // swapped: colour 0x0000FF (red) gives 0xFFFF0000.
  return kAlphaMask | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

TspBitmap::TspBitmap() = default;

// Unregisters first, so FindBitmapByDC can no longer return this object. Then it detaches the
// canvas before Release deletes its DC.
TspBitmap::~TspBitmap() {
  UnregisterBitmapDC(this);
  if (canvas_) canvas_->SetHandle(nullptr);
  canvas_.reset();
  Release();
}

// Puts the DC's original bitmap back before deleting the DC, so the DIB section is no longer
// selected when it is deleted. Bits points into the DIB's memory, so it is cleared along with the
// handle; Width and Height are left to the caller.
void TspBitmap::Release() {
  if (DC) {
    if (oldBitmap_) SelectObject(DC, oldBitmap_);
    DeleteDC(DC);
  }
  if (Handle) DeleteObject(reinterpret_cast<HGDIOBJ>(Handle));
  DC = nullptr;
  Handle = nullptr;
  oldBitmap_ = nullptr;
  Bits = nullptr;
}

void TspBitmap::SetSize(int width, int height) {
  width = std::abs(width);
  height = std::abs(height);
  // A zero side, or the same size with a live handle, keeps the bitmap and its pixels unchanged. A
  // bitmap that has a size but no Handle is rebuilt.
  if (width == 0 || height == 0 || (width == Width && height == Height && Handle)) return;
  if (canvas_) canvas_->SetHandle(nullptr);
  Release();
  UnregisterBitmapDC(this);
  // The size is zeroed before anything is created, so a throw below leaves Width, Height, Bits,
  // Handle and DC all empty.
  Width = Height = 0;
  BITMAPINFO info{};
  info.bmiHeader.biSize = 40;
  info.bmiHeader.biWidth = width;
  // A negative height makes a top-down DIB, which matches ScanLine's top-row-first layout. biSize
  // 40 is the size of BITMAPINFOHEADER.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  Handle = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!Handle || !bits) {
    Release();
    throw Exception("Can't allocate the DIB handle");
  }
  DC = CreateCompatibleDC(nullptr);
  if (!DC) {
    Release();
    throw Exception("Can't create compatible DC");
  }
  // Release restores the previously selected bitmap returned here.
  oldBitmap_ = SelectObject(DC, reinterpret_cast<HGDIOBJ>(Handle));
  if (!oldBitmap_) {
    Release();
    throw Exception("Can't bslect an object into DC");
  }
  Bits = static_cast<std::uint32_t*>(bits);
  Width = width;
  Height = height;
  // The bitmap is registered, and an existing canvas rebound, only after every step has succeeded.
  RegisterBitmapDC(this);
  if (canvas_) canvas_->SetHandle(DC);
}

// A canvas made before SetSize has no handle until SetSize binds it to the new DC.
TCanvas* TspBitmap::Canvas() {
  if (!canvas_) {
    canvas_ = std::make_unique<TCanvas>();
    if (DC) canvas_->SetHandle(DC);
  }
  return canvas_.get();
}

void TspBitmap::SetPixel(int X, int Y, std::uint32_t value) {
  if (Bits && X >= 0 && X < Width && Y >= 0 && Y < Height) *PixelAddress(X, Y) = value;
}

void TspBitmap::SetAlpha(Byte value) {
  if (!Bits) return;
  SetLineAlpha(Bits, Width * Height, value);
}

// Stops at the first partial alpha. A bitmap whose alpha bytes are all 0 or 255 reports false, and
// DrawTo and StretchDraw then copy it rather than blend it.
void TspBitmap::CheckAlpha() {
  HasAlpha = false;
  if (!Bits) return;
  const std::size_t n = std::size_t(Width) * std::size_t(Height);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t a = Bits[i] >> 24;
    if (a != 0 && a != 255) {
      HasAlpha = true;
      return;
    }
  }
}

// In every branch, an empty source returns without changing this bitmap.
void TspBitmap::Assign(const TPersistent* source) {
  if (const auto* b = dynamic_cast<const TspBitmap*>(source)) {
    if (b == this) return;
    if (b->Empty()) return;
    SetSize(b->Width, b->Height);
    std::memcpy(Bits, b->Bits, std::size_t(Width) * std::size_t(Height) * 4);
    HasAlpha = b->HasAlpha;
    return;
  }
  const TGraphic* graphic = dynamic_cast<const TGraphic*>(source);
  if (const auto* pic = dynamic_cast<const TPicture*>(source)) graphic = pic->Graphic();
  if (const auto* bmp = dynamic_cast<const TBitmap*>(graphic)) {
    if (bmp->Empty()) return;
    auto* src = const_cast<TBitmap*>(bmp);
    SetSize(src->Width(), src->Height());
    // 32-bit pixels are copied row by row with their alpha, and HasAlpha is then worked out. Other
    // formats are blitted through GDI and then made fully opaque.
    if (src->PixelFormat() == pf32bit) {
      for (int y = 0; y < Height; ++y) std::memcpy(ScanLine(y), src->ScanLine(y), std::size_t(Width) * 4);
      CheckAlpha();
    } else {
      BitBlt(DC, 0, 0, Width, Height, src->Canvas()->Handle(), 0, 0, SRCCOPY);
      SetAlpha(255);
      HasAlpha = false;
    }
    return;
  }
  // Any other graphic goes through the colour-keyed drawing of AssignGraphic. A source that is
  // neither a bitmap nor a graphic falls to TPersistent::Assign.
  if (graphic) {
    AssignGraphic(graphic);
    return;
  }
  TPersistent::Assign(source);
}

// Draws the graphic, scaled, over a magenta-filled 32-bit bitmap. It then copies only the pixels
// whose colour differs from the key, so unpainted pixels keep their current value, and finally
// makes every pixel opaque. A graphic pixel of colour 0xFF00FF is skipped as well.
void TspBitmap::AssignGraphic(const TGraphic* graphic) {
  if (!graphic || graphic->Empty()) return;
  SetSize(graphic->Width(), graphic->Height());
  TBitmap keyed(Width, Height, pf32bit);
  for (int y = 0; y < Height; ++y) {
    auto* row = static_cast<std::uint32_t*>(keyed.ScanLine(y));
    std::fill(row, row + Width, kMagenta);
  }
  keyed.Canvas()->StretchDraw(TRect{0, 0, Width, Height}, const_cast<TGraphic*>(graphic));
  for (int y = 0; y < Height; ++y) {
    const auto* row = static_cast<const std::uint32_t*>(keyed.ScanLine(y));
    std::uint32_t* out = ScanLine(y);
    for (int x = 0; x < Width; ++x)
      if ((row[x] & 0xFFFFFF) != kMagenta) out[x] = row[x];
  }
  SetAlpha(255);
}

// A clipboard receives a temporary 32-bit TBitmap copy, and a picture receives the image in its
// Bitmap. The pixels reach the target through DrawToCanvas, so a source with partial alpha is
// blended over whatever the target holds after SetSize.
void TspBitmap::AssignTo(TPersistent* dest) const {
  if (auto* clipboard = dynamic_cast<TClipboard*>(dest)) {
    TBitmap copy;
    AssignTo(&copy);
    clipboard->Assign(&copy);
    return;
  }
  TBitmap* target = dynamic_cast<TBitmap*>(dest);
  if (auto* pic = dynamic_cast<TPicture*>(dest)) target = pic->Bitmap();
  if (!target) {
    TPersistent::AssignTo(dest);
    return;
  }
  target->SetPixelFormat(pf32bit);
  target->SetSize(Width, Height);
  const_cast<TspBitmap*>(this)->DrawToCanvas(target->Canvas(), 0, 0);
}

void TspBitmap::Draw(HDC dc, int X, int Y) { StretchDraw(dc, TRect{X, Y, X + Width, Y + Height}, TRect{0, 0, Width, Height}); }

void TspBitmap::DrawRect(HDC dc, int X, int Y, const TRect& source) {
  StretchDraw(dc, TRect{X, Y, X + source.Width(), Y + source.Height()}, source);
}

void TspBitmap::DrawToCanvas(TCanvas* canvas, int X, int Y) {
  if (canvas) Draw(canvas->Handle(), X, Y);
}

// Three paths. A DC that belongs to a TspBitmap is drawn into that bitmap's pixels directly. A
// bitmap with partial alpha reads the destination area into a temporary, blends into it and writes
// it back. An opaque bitmap is scaled with StretchBlt in COLORONCOLOR mode.
void TspBitmap::StretchDraw(HDC dc, const TRect& dest, const TRect& source) {
  if (!Bits || !dc) return;
  if (TspBitmap* target = FindBitmapByDC(dc)) {
    POINT org{};
    GetWindowOrgEx(dc, &org);
    // dest is in the DC's logical coordinates; subtracting the window origin gives pixel
    // coordinates in the target bitmap.
    DrawTo(target, TRect{dest.Left - org.X, dest.Top - org.Y, dest.Right - org.X, dest.Bottom - org.Y}, source);
    return;
  }
  if (HasAlpha) {
    const int w = dest.Width(), h = dest.Height();
    if (w <= 0 || h <= 0) return;
    TspBitmap under;
    under.SetSize(w, h);
    BitBlt(under.DC, 0, 0, w, h, dc, dest.Left, dest.Top, SRCCOPY);
    DrawTo(&under, TRect{0, 0, w, h}, source);
    BitBlt(dc, dest.Left, dest.Top, w, h, under.DC, 0, 0, SRCCOPY);
    return;
  }
  SetStretchBltMode(dc, COLORONCOLOR);
  StretchBlt(dc, dest.Left, dest.Top, dest.Width(), dest.Height(), DC, source.Left, source.Top, source.Width(),
             source.Height(), SRCCOPY);
}

namespace {
// Source index of destination index i of a scaled axis.
int SampleIndex(int i, int d0, int dLen, int s0, int s1) {
  // With fewer than two destination pixels, the middle of the source span is used. Otherwise the
  // first and last destination pixels map to the first and last source pixels. For source 0..2 and
  // four destination pixels, i - d0 = 0..3 gives 0, 0.33, 0.67 and 1, and so indices 0, 0, 0, 1.
  if (dLen < 2) return (s0 + s1 - 1) / 2;
  return int(std::trunc(double(i - d0) * double(s1 - s0 - 1) / double(dLen - 1) + s0));
}
}  // namespace

// Nothing is drawn when the source rectangle is empty or not wholly inside this bitmap. The
// destination is clipped to the target, but sampling still uses the unclipped dest, so the visible
// part shows the same pixels it would show unclipped.
void TspBitmap::DrawTo(TspBitmap* target, const TRect& dest, const TRect& source) const {
  if (!Bits || !target || !target->Bits) return;
  if (source.Width() <= 0 || source.Height() <= 0) return;
  if (source.Left < 0 || source.Top < 0 || source.Right > Width || source.Bottom > Height) return;
  const TRect c{std::max(dest.Left, 0), std::max(dest.Top, 0), std::min(dest.Right, target->Width),
                std::min(dest.Bottom, target->Height)};
  if (c.Width() <= 0 || c.Height() <= 0) return;
  auto run = HasAlpha ? BlendLine : CopyLine;
  if (dest.Width() == source.Width() && dest.Height() == source.Height()) {
    // With equal sizes, the amounts clipped off the left and top shift the source start by the
    // same counts.
    const int sx = source.Left + c.Left - dest.Left, sy = source.Top + c.Top - dest.Top;
    for (int r = 0; r < c.Height(); ++r) run(ScanLine(sy + r) + sx, target->ScanLine(c.Top + r) + c.Left, c.Width());
    return;
  }
  // Source columns depend only on x, so they are worked out once for all rows.
  std::vector<int> columns(std::size_t(c.Width()));
  for (int x = c.Left; x < c.Right; ++x)
    columns[std::size_t(x - c.Left)] = SampleIndex(x, dest.Left, dest.Width(), source.Left, source.Right);
  std::vector<std::uint32_t> sampled(columns.size());
  int lastRow = -1;
  for (int y = c.Top; y < c.Bottom; ++y) {
    const int sy = SampleIndex(y, dest.Top, dest.Height(), source.Top, source.Bottom);
    std::uint32_t* out = target->ScanLine(y) + c.Left;
    // For an opaque bitmap, a repeated source row gives the same output as the row just written,
    // so that row is copied from the target. With alpha, each destination row differs, so the
    // cached samples are blended again.
    if (sy == lastRow && !HasAlpha && y > c.Top) {
      CopyLine(target->ScanLine(y - 1) + c.Left, out, c.Width());
      continue;
    }
    if (sy != lastRow) {
      const std::uint32_t* in = ScanLine(sy);
      for (std::size_t i = 0; i < columns.size(); ++i) sampled[i] = in[columns[i]];
      lastRow = sy;
    }
    run(sampled.data(), out, c.Width());
  }
}
