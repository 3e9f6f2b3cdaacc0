/*
 * Keeps a bitmap's pixels in a bottom-up DIB section that several TBitmap objects may share
 * through a reference-counted TDibSection, copying it (Unshare) before any path that can write:
 * the memory DC, the handle, the writable scan line, the colour table and ReleaseHandle. Dormant
 * parks the pixels in a TDibImage and frees the GDI objects, and Wake rebuilds the section on the
 * next use. Size and format changes go through TDibImage copies or row conversion into a freshly
 * made section. Loading reads plain BMP rows straight from the stream into the section and
 * otherwise decodes the whole file with ReadBmp.
 */
#include "platform/graphics/Bitmap.h"

#include <algorithm>
#include <cstring>

#include "platform/gdi/DeviceContext.h"  // complete handle types: HPEN converts to HGDIOBJ
#include "platform/gdi/Gdi.h"
#include "platform/graphics/BmpFormat.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/PictureTooLarge.h"
#include "platform/graphics/RowConvert.h"
#include "platform/rtl/compute/PictureMemory.h"
#include "platform/rtl/core/Exceptions.h"
#include "platform/rtl/files/Resources.h"
#include "platform/rtl/files/Streams.h"

// The canvas of a bitmap: makes its DC from the bitmap on first use and
// reports drawing as a change of the bitmap.
class TBitmapCanvas : public TCanvas {
 public:
  // Every drawing change reported by the canvas becomes a change of the owning bitmap, which owns
  // this canvas and resets it in its destructor.
  explicit TBitmapCanvas(TBitmap* owner) : owner_(owner) {
    OnChange = [owner](TObject*) { owner->Changed(); };
  }
  // FreeDC calls this before it deletes the memory DC that the canvas may still hold.
  void Detach() { DeselectAndForget(); }

 protected:
  // MemoryDC wakes and unshares first, so drawing never lands in pixels that another bitmap still
  // shares.
  void CreateHandle() override { SetHandle(owner_->MemoryDC()); }

 private:
  TBitmap* owner_;
};

namespace {

// Any depth other than 1, 4, 8, 16 and 24 maps to pf32bit; 16 bits is 5-6-5 only when is565 is
// set.
TPixelFormat FormatOf(int bitCount, bool is565) {
  switch (bitCount) {
    case 1: return pf1bit;
    case 4: return pf4bit;
    case 8: return pf8bit;
    case 16: return is565 ? pf16bit : pf15bit;
    case 24: return pf24bit;
    default: return pf32bit;
  }
}
TPixelFormat FormatOf(const TDibImage& img) { return FormatOf(img.BitCount, img.Is565); }

// RGBQUAD stores blue, green, red and a reserved byte, which is always written as 0.
std::vector<RGBQUAD> ToQuads(const std::vector<TDibColor>& p) {
  std::vector<RGBQUAD> q(p.size());
  for (std::size_t i = 0; i < p.size(); ++i) q[i] = {p[i].Blue, p[i].Green, p[i].Red, 0};
  return q;
}

std::vector<TDibColor> ToDibColors(const std::vector<RGBQUAD>& q) {
  std::vector<TDibColor> p(q.size());
  for (std::size_t i = 0; i < q.size(); ++i) p[i] = {q[i].rgbBlue, q[i].rgbGreen, q[i].rgbRed, 0};
  return p;
}

// Paints every pixel white in the image's own format.
void FillWhite(TDibImage& img) {
  if (img.Width == 0 || img.Height == 0) return;
  // One row of opaque BGRA white is converted into the image's format; for palette formats,
  // TNearestIndex picks the palette entry nearest to white.
  std::vector<std::uint8_t> white(std::size_t(img.Width) * 4, 0xFF);
  TRowFormat f{img.BitCount, img.Is565, img.Palette.empty() ? nullptr : img.Palette.data()};
  TNearestIndex nearest(img.Palette);
  BGRAToRow(f, &nearest, white.data(), img.Row(0), img.Width);
  // For 32-bit rows the alpha byte is set to zero after the conversion.
  for (int x = 0; img.BitCount == 32 && x < img.Width; ++x) img.Row(0)[4 * x + 3] = 0;
  // The remaining rows copy row 0 whole, padding included, because all rows share one stride.
  for (int y = 1; y < img.Height; ++y) std::memcpy(img.Row(y), img.Row(0), std::size_t(img.Stride()));
}

// Copies the common top-left block, bit-exact for sub-byte formats.
void CopyTopLeft(const TDibImage& from, TDibImage& to) {
  // Both images must have the same bit count, since only from.BitCount is used. Example at 1 bit
  // with w = 5: bits = 5, whole = 0, rest = 5 and mask = 0xF8, so the top five bits of byte 0 are
  // copied and the other three keep the destination's white.
  int w = std::min(from.Width, to.Width), h = std::min(from.Height, to.Height);
  std::size_t bits = std::size_t(w) * std::size_t(from.BitCount);
  std::size_t whole = bits / 8;
  unsigned rest = unsigned(bits % 8);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* s = from.Row(y);
    std::uint8_t* d = to.Row(y);
    std::memcpy(d, s, whole);
    if (rest) {
      std::uint8_t mask = std::uint8_t(0xFF00u >> rest);  // the high bits come first
      d[whole] = std::uint8_t((d[whole] & ~mask) | (s[whole] & mask));
    }
  }
}

}  // namespace

// Owns the GDI handle: it is deleted when the last bitmap sharing the section lets go, unless
// ReleaseHandle has cleared it first.
struct TBitmap::TDibSection {
  HBITMAP Handle = nullptr;
  ~TDibSection() {
    if (Handle) DeleteObject(Handle);
  }
};

TBitmap::TBitmap() = default;

TBitmap::TBitmap(int width, int height, TPixelFormat format) {
  SetPixelFormat(format);
  SetSize(width, height);
}

TBitmap::~TBitmap() {
  // FreeHandle reaches canvas_->Detach through FreeDC, so the canvas is reset only afterwards.
  FreeHandle();
  canvas_.reset();
}

// Indexed by the format's enum value. pfCustom is refused by SetPixelFormat and NewImage before it
// can size a section.
int TBitmap::BitsOf(TPixelFormat f) {
  static const int bits[] = {32, 1, 4, 8, 16, 16, 24, 32, 0};
  return bits[int(f)];
}

// Uses the current width_ and format_, so callers that change either read the old stride first.
int TBitmap::RowBytes() const { return int(TDibImage::StrideFor(width_, BitsOf(format_))); }

HBITMAP TBitmap::Handle() const {
  // Handle() is const to callers; waking only re-creates what was there,
  // and whoever gets the handle may draw into it.
  if (dormant_) const_cast<TBitmap*>(this)->Wake();
  const_cast<TBitmap*>(this)->Unshare();
  return handle_;
}

void TBitmap::Wake() {
  if (!dormant_) return;
  std::unique_ptr<TDibImage> img = std::move(dormant_);
  // dormant_ is moved out first because NewDib's FreeHandle resets it; the stored palette comes
  // back through colors_, which FreeHandle keeps.
  NewDib(img->Width, img->Height, colors_);
  // The copy is capped at the smaller of the stored bytes and the new block.
  if (bits_) std::memcpy(bits_, img->Bits.data(), std::min(img->Bits.size(), std::size_t(RowBytes()) * height_));
}

void TBitmap::Unshare() {
  // Copy on write: the copy is made only while another bitmap holds the same section.
  if (!dib_ || dib_.use_count() == 1) return;
  const std::shared_ptr<TDibSection> shared = dib_;  // alive while copied
  const std::uint8_t* from = bits_;
  // FreeHandle inside NewDib zeroes width_ and height_, so they are captured first.
  const int w = width_, h = height_;
  {
    // Every byte is copied over: the section need not be cleared.
    const TPictureFilledByCaller filled(std::int64_t(RowBytes()) * h);
    NewDib(w, h, colors_);
  }
  // The new section has the same width and format, so RowBytes equals the old stride and the whole
  // block copies in one go.
  if (bits_) std::memcpy(bits_, from, std::size_t(RowBytes()) * std::size_t(h));
}

bool TBitmap::SharesPixels() const { return dib_ && dib_.use_count() > 1; }

void TBitmap::ShareFrom(const TBitmap& from) {
  if (&from == this) return;
  auto& src = const_cast<TBitmap&>(from);
  // The source is changed too: it is woken so there is a section to share.
  src.Wake();
  // Its DC would write the shared pixels without asking: its canvas makes
  // a new one (and the pixels its own) when next used.
  src.FreeDC();
  // Drops this bitmap's own section, DC and palette before it takes the source's fields.
  FreeHandle();
  format_ = src.format_;
  colors_ = src.colors_;
  // From here on the section's use count is above one, so either bitmap copies it before writing.
  dib_ = src.dib_;
  handle_ = src.handle_;
  bits_ = src.bits_;
  width_ = src.width_;
  height_ = src.height_;
  transparent_ = src.transparent_;
  transparentColor_ = src.transparentColor_;
  transparentMode_ = src.transparentMode_;
  Changed();
}

void TBitmap::TakeFrom(TBitmap& from) {
  if (&from == this) return;
  ShareFrom(from);
  // The source's reference is dropped, so this bitmap can write without a copy.
  from.FreeHandle();  // leaves this bitmap the only owner
  from.Changed();
}

HDC TBitmap::MemoryDC() {
  Wake();
  Unshare();
  // The DC is made once and kept until FreeDC. An empty bitmap (handle_ null) gets a DC with
  // nothing of its own selected.
  if (!dc_) {
    dc_ = CreateCompatibleDC(nullptr);
    if (!dc_) throw EOutOfResources("Cannot create a device context for the bitmap");
    if (handle_) oldBitmap_ = SelectObject(dc_, handle_);
  }
  return dc_;
}

void TBitmap::FreeDC() {
  if (canvas_) canvas_->Detach();
  if (dc_) {
    // The previous object is selected back so that the section is no longer selected into the DC
    // when the DC is deleted.
    if (oldBitmap_) SelectObject(dc_, oldBitmap_);
    DeleteDC(dc_);
  }
  dc_ = nullptr;
  oldBitmap_ = nullptr;
}

// Releases this bitmap's share of the section (TDibSection deletes it only with the last share)
// and forgets the size, but keeps format_, colors_ and the transparency settings.
void TBitmap::FreeHandle() {
  dormant_.reset();
  FreeDC();
  if (palette_) DeleteObject(palette_);
  palette_ = nullptr;
  dib_.reset();
  handle_ = nullptr;
  bits_ = nullptr;
  width_ = height_ = 0;
}

void TBitmap::NewDib(int width, int height, const std::vector<RGBQUAD>& colors) {
  const int bpp = BitsOf(format_);
  FreeHandle();
  colors_ = colors;
  if (bpp <= 8) {
    // No table: the default one; a short table: missing entries are black.
    if (colors_.empty()) colors_ = ToQuads(DefaultPalette(bpp));
    // The table always has exactly 2^bpp entries. Example: 4 bpp with 3 colours gives 16 entries,
    // of which 13 are black.
    colors_.resize(std::size_t(1) << bpp, RGBQUAD{});
  } else {
    colors_.clear();
  }
  // A zero width or height records the size but makes no section, so bits_ and handle_ stay null.
  if (width == 0 || height == 0) {
    width_ = width;
    height_ = height;
    return;
  }
  if (width > MaxDibDimension || height > MaxDibDimension) throw EInvalidGraphic("Bitmap is too wide or too tall");
  const std::uint64_t stride = std::uint64_t(TDibImage::StrideFor(width, bpp));
  // Compared by division so the stride times height cannot overflow.
  if (stride > MaxDibBytes / std::uint64_t(height)) throw EInvalidGraphic("Bitmap too large");

  BITMAPINFO bmi;
  bmi.bmiHeader.biWidth = width;
  bmi.bmiHeader.biHeight = height;  // bottom-up, as ScanLine promises
  bmi.bmiHeader.biBitCount = Word(bpp);
  // pf16bit is 5-6-5, which needs explicit masks in the colour slots; the other 16-bit format uses
  // the default 5-5-5 layout.
  if (format_ == pf16bit) {
    bmi.bmiHeader.biCompression = BI_BITFIELDS;
    const DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
    std::memcpy(bmi.bmiColors, masks, sizeof masks);
  }
  bmi.bmiHeader.biClrUsed = DWORD(colors_.size());
  std::copy(colors_.begin(), colors_.end(), bmi.bmiColors);
  void* bits = nullptr;
  // The section comes zeroed, from pages the system zeroes on first touch.
  HBITMAP h = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!h || !bits) throw EOutOfResources("Cannot create the bitmap");
  dib_ = std::make_shared<TDibSection>();
  dib_->Handle = h;
  handle_ = h;
  bits_ = static_cast<std::uint8_t*>(bits);
  width_ = width;
  height_ = height;
}

TDibImage TBitmap::ToDib() const {
  // A dormant bitmap answers with its stored copy without waking.
  if (dormant_) return *dormant_;
  TDibImage img;
  img.Width = width_;
  img.Height = height_;
  img.BitCount = BitsOf(format_);
  img.Is565 = format_ == pf16bit;
  img.Palette = ToDibColors(colors_);
  if (bits_) img.Bits.assign(bits_, bits_ + std::size_t(RowBytes()) * std::size_t(height_));
  else img.Bits.assign(std::size_t(RowBytes()) * std::size_t(height_), 0);
  return img;
}

void TBitmap::FromDib(const TDibImage& image) {
  format_ = FormatOf(image);
  NewDib(image.Width, image.Height, ToQuads(image.Palette));
  if (bits_ && !image.Bits.empty())
    std::memcpy(bits_, image.Bits.data(), std::min(image.Bits.size(), std::size_t(RowBytes()) * height_));
  Changed();
}

void TBitmap::SetSize(int width, int height) {
  if (width < 0 || height < 0) throw EInvalidGraphic("Invalid bitmap size");
  if (width == width_ && height == height_) return;
  if (Empty()) {
    NewDib(width, height, colors_);
  } else {
    // The old content is copied out whole, because NewDib below replaces the section.
    TDibImage old = ToDib();
    TDibImage grown;
    grown.Palette = old.Palette;
    grown.Allocate(width, height, old.BitCount);
    grown.Is565 = old.Is565;
    // Area outside the old picture is white; the overlapping top-left block keeps the old pixels.
    FillWhite(grown);
    CopyTopLeft(old, grown);
    NewDib(width, height, colors_);
    // grown has the new width and the same bit count, so its bytes match the new section's size.
    if (bits_) std::memcpy(bits_, grown.Bits.data(), grown.Bits.size());
  }
  Changed();
}

void TBitmap::SetPixelFormat(TPixelFormat f) {
  if (f == pfCustom) throw EInvalidGraphic("Custom pixel formats are not supported");
  if (f == format_) return;
  const int from = BitsOf(format_), to = BitsOf(f);
  if (Empty()) {
    format_ = f;
    colors_ = to <= 8 ? ToQuads(DefaultPalette(to)) : std::vector<RGBQUAD>{};
  } else if (from == to && from == 32) {
    format_ = f;  // pfDevice and pf32bit share the layout
  } else {
    // Straight from the old section's rows into the new one's: the old
    // pixels are held only until the new ones exist, and no third copy is
    // made (a 13000-square grey photo would otherwise cost a gigabyte).
    Wake();
    // This shared pointer keeps the old section, and so oldBits, alive after NewDib's FreeHandle
    // drops this bitmap's reference.
    const std::shared_ptr<TDibSection> old = dib_;
    const std::uint8_t* oldBits = bits_;
    // Copied now because NewDib replaces colors_ with the new format's default table.
    const std::vector<TDibColor> oldPalette = ToDibColors(colors_);
    const TRowFormat fromRow{from, format_ == pf16bit, oldPalette.empty() ? nullptr : oldPalette.data()};
    // Read before format_ changes, since RowBytes follows format_.
    const std::ptrdiff_t oldStride = RowBytes();
    const int w = width_, h = height_;
    format_ = f;
    // A palette target gets the default palette for its depth; ConvertDibRows maps each row from
    // the old layout to the new one.
    NewDib(w, h, to <= 8 ? ToQuads(DefaultPalette(to)) : std::vector<RGBQUAD>{});
    const std::vector<TDibColor> newPalette = ToDibColors(colors_);
    const TRowFormat toRow{to, f == pf16bit, newPalette.empty() ? nullptr : newPalette.data()};
    // Both sections are bottom-up with the same row order: row 0 first.
    ConvertDibRows(fromRow, oldBits, oldStride, toRow, bits_, RowBytes(), w, h);
  }
  Changed();
}

void* TBitmap::ScanLine(int y) {
  Wake();
  // Wakes first so that height_ and bits_ describe the real section.
  if (y < 0 || y >= height_ || !bits_) throw EInvalidGraphicOperation("Scan line index out of range");
  // The caller may write through the pointer, so a shared section is made this bitmap's own.
  Unshare();
  // y counts from the top and the block is bottom-up. Example: with height 10, y = 0 lies at 9
  // strides from the start and y = 9 at the start.
  return bits_ + std::size_t(height_ - 1 - y) * std::size_t(RowBytes());
}

// The const form only wakes and never unshares, so it can read shared pixels without copying them.
const void* TBitmap::ScanLine(int y) const {
  if (dormant_) const_cast<TBitmap*>(this)->Wake();
  if (y < 0 || y >= height_ || !bits_) throw EInvalidGraphicOperation("Scan line index out of range");
  return bits_ + std::size_t(height_ - 1 - y) * std::size_t(RowBytes());
}

std::uint8_t* TBitmap::NewImage(int width, int height, TPixelFormat f, const std::vector<RGBQUAD>& colors) {
  if (width < 0 || height < 0) throw EInvalidGraphic("Invalid bitmap size");
  if (f == pfCustom) throw EInvalidGraphic("Custom pixel formats are not supported");
  FreeHandle();
  format_ = f;
  NewDib(width, height, colors);
  Changed();
  // The block comes zeroed from NewDib; the result is null for a zero width or height.
  return bits_;
}

TCanvas* TBitmap::Canvas() {
  // Created on first use and owned by the bitmap.
  if (!canvas_) canvas_ = std::make_unique<TBitmapCanvas>(this);
  return canvas_.get();
}

// Takes ownership of bm: it is either kept as the section or copied and then deleted.
void TBitmap::SetHandle(HBITMAP bm) {
  if (bm == handle_ && !dormant_) return;
  FreeHandle();
  if (!bm) {
    Changed();
    return;
  }
  DIBSECTION ds;
  int n = GetObject(bm, int(sizeof ds), &ds);
  if (n <= 0) throw EInvalidGraphic("Invalid bitmap handle");
  const int bpp = ds.dsBm.bmBitsPixel;
  // GetObject fills a full DIBSECTION only for a DIB section, and that section must also expose
  // its bits.
  const bool dib = n == int(sizeof(DIBSECTION)) && ds.dsBm.bmBits;
  const DWORD* m = ds.dsBitfields;
  const bool plainMasks = (m[0] == 0 && m[1] == 0 && m[2] == 0) ||
                          (bpp == 16 && m[0] == 0x7C00 && m[1] == 0x03E0 && m[2] == 0x001F) ||
                          (bpp == 16 && m[0] == 0xF800 && m[1] == 0x07E0 && m[2] == 0x001F) ||
                          (bpp == 32 && m[0] == 0xFF0000 && m[1] == 0xFF00 && m[2] == 0xFF);
  // Only layouts ScanLine users can read are kept as they are.
  if (dib && plainMasks && ds.dsBmih.biHeight > 0 &&
      (bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32)) {
    dib_ = std::make_shared<TDibSection>();
    dib_->Handle = bm;
    handle_ = bm;
    bits_ = static_cast<std::uint8_t*>(ds.dsBm.bmBits);
    width_ = ds.dsBm.bmWidth;
    height_ = ds.dsBm.bmHeight;
    format_ = bpp == 1 ? pf1bit : bpp == 4 ? pf4bit : bpp == 8 ? pf8bit : bpp == 24 ? pf24bit : bpp == 32 ? pf32bit
              : ds.dsBitfields[1] == 0x07E0 ? pf16bit : pf15bit;
    colors_.clear();
    if (bpp <= 8) {
      colors_.assign(std::size_t(1) << bpp, RGBQUAD{});
      // MemoryDC selects this handle, so the section's own colour table is read into colors_.
      GetDIBColorTable(MemoryDC(), 0, UINT(colors_.size()), colors_.data());
    }
  } else {
    // A device bitmap, a top-down section or unusual masks: copy it into
    // our own block.
    format_ = bpp == 1 ? pf1bit : pf32bit;
    NewDib(ds.dsBm.bmWidth, ds.dsBm.bmHeight, {});
    // handle_ is null when NewDib made no section for a zero size.
    if (handle_) {
      BITMAPINFO bmi;
      bmi.bmiHeader.biWidth = width_;
      bmi.bmiHeader.biHeight = height_;
      bmi.bmiHeader.biBitCount = Word(BitsOf(format_));
      bmi.bmiHeader.biClrUsed = DWORD(colors_.size());
      std::copy(colors_.begin(), colors_.end(), bmi.bmiColors);
      HDC tmp = CreateCompatibleDC(nullptr);
      // GetDIBits writes the rows in our bottom-up layout straight into the new section.
      GetDIBits(tmp, bm, 0, UINT(height_), bits_, &bmi, DIB_RGB_COLORS);
      DeleteDC(tmp);
    }
    DeleteObject(bm);
  }
  Changed();
}

HBITMAP TBitmap::ReleaseHandle() {
  Wake();
  Unshare();
  FreeDC();
  HBITMAP h = handle_;
  // Clearing the handle keeps TDibSection's destructor from deleting it when FreeHandle drops the
  // section.
  if (dib_) dib_->Handle = nullptr;  // the caller frees it now
  handle_ = nullptr;
  FreeHandle();
  Changed();
  return h;
}

std::vector<RGBQUAD> TBitmap::ColorTable() const { return colors_; }

void TBitmap::SetColorTable(const std::vector<RGBQUAD>& colors) {
  // Formats deeper than 8 bits have an empty table, so this does nothing for them.
  if (colors_.empty()) return;  // deeper formats have no table
  Wake();
  Unshare();
  // The table keeps its size: extra entries are ignored and missing ones become black.
  for (std::size_t i = 0; i < colors_.size(); ++i) colors_[i] = i < colors.size() ? colors[i] : RGBQUAD{};
  if (handle_) SetDIBColorTable(MemoryDC(), 0, UINT(colors_.size()), colors_.data());
  // The cached palette no longer matches and is rebuilt by Palette() when next asked for.
  if (palette_) DeleteObject(palette_);
  palette_ = nullptr;
  Changed();
}

HPALETTE TBitmap::Palette() {
  if (colors_.empty()) return nullptr;
  // Built from the colour table on first request and cached until SetColorTable or FreeHandle
  // deletes it.
  if (!palette_) {
    LOGPALETTE lp;
    lp.palNumEntries = Word(colors_.size());
    for (std::size_t i = 0; i < colors_.size(); ++i)
      lp.palPalEntry[i] = {colors_[i].rgbRed, colors_[i].rgbGreen, colors_[i].rgbBlue, 0};
    palette_ = CreatePalette(&lp);
  }
  return palette_;
}

void TBitmap::SetPalette(HPALETTE pal) {
  if (!pal || colors_.empty()) return;
  PALETTEENTRY entries[256];
  UINT n = GetPaletteEntries(pal, 0, 256, entries);
  std::vector<RGBQUAD> table = colors_;
  // Only the first min(n, table size) entries are replaced; the rest keep their colours.
  for (UINT i = 0; i < n && i < table.size(); ++i)
    table[i] = {entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0};
  SetColorTable(table);
}

bool TBitmap::Monochrome() const {
  // Monochrome means 1 bit with exactly black at index 0 and white at index 1.
  return format_ == pf1bit && colors_.size() == 2 && colors_[0] == RGBQUAD{0, 0, 0, 0} &&
         colors_[1] == RGBQUAD{255, 255, 255, 0};
}

void TBitmap::SetMonochrome(bool m) {
  if (m == Monochrome()) return;
  if (!m) {
    // Leaving monochrome goes to pfDevice, which is 32 bits.
    SetPixelFormat(pfDevice);
    return;
  }
  if (Empty()) {
    format_ = pf1bit;
    colors_ = ToQuads(DefaultPalette(1));
    Changed();
    return;
  }
  // Pixels are converted to 1 bit against the default 1-bit palette, and FromDib replaces the
  // section.
  TDibImage converted = ConvertDib(ToDib(), 1, false, DefaultPalette(1));
  FromDib(converted);
}

TColor TBitmap::TransparentColor() const {
  if (transparentMode_ == tmFixed) return transparentColor_;
  if (dormant_) const_cast<TBitmap*>(this)->Wake();
  // An empty bitmap has no pixel to read and answers clDefault.
  if (!bits_) return clDefault;
  // The bottom-left pixel is the first one of the block.
  std::vector<TDibColor> palette = ToDibColors(colors_);
  TRowFormat f{BitsOf(format_), format_ == pf16bit, palette.empty() ? nullptr : palette.data()};
  std::uint8_t bgra[4] = {};  // gcc cannot see RowToBGRA fill it once inlined in a batch
  RowToBGRA(f, bits_, bgra, 1);
  return TColor(RGB(bgra[2], bgra[1], bgra[0]));
}

void TBitmap::SetTransparentColor(TColor c) {
  // clDefault selects automatic mode; any other colour fixes it.
  TTransparentMode mode = c == clDefault ? tmAuto : tmFixed;
  if (c == transparentColor_ && mode == transparentMode_) return;
  transparentColor_ = c;
  transparentMode_ = mode;
  Changed();
}

void TBitmap::SetTransparentMode(TTransparentMode m) {
  if (m == transparentMode_) return;
  if (m == tmAuto)
    SetTransparentColor(clDefault);
  else
    SetTransparentColor(TransparentColor());  // freeze the current automatic colour
}

void TBitmap::Assign(const TPersistent* source) {
  // A null source empties the bitmap.
  if (!source) {
    FreeHandle();
    Changed();
    return;
  }
  if (auto* b = dynamic_cast<const TBitmap*>(source)) {
    if (b == this) return;
    if (b->dormant_) const_cast<TBitmap*>(b)->Wake();
    format_ = b->format_;
    // Unlike ShareFrom, this always makes a section of its own and copies the pixels.
    NewDib(b->width_, b->height_, b->colors_);
    if (bits_ && b->bits_) std::memcpy(bits_, b->bits_, std::size_t(RowBytes()) * std::size_t(height_));
    transparent_ = b->transparent_;
    transparentColor_ = b->transparentColor_;
    transparentMode_ = b->transparentMode_;
    Changed();
    return;
  }
  TGraphic::Assign(source);
}

void TBitmap::AssignTo(TPersistent* dest) const {
  if (auto* b = dynamic_cast<TBitmap*>(dest)) {
    b->Assign(this);
    return;
  }
  TGraphic::AssignTo(dest);
}

void TBitmap::LoadFromStream(TStream& stream) { LoadFromStream(stream, TBmpReadLimits{}); }

void TBitmap::LoadFromStream(TStream& source, const TBmpReadLimits& limits) {
  // A pipe or a decompressing stream: what it holds, as far as a bitmap
  // within the limits can take.
  TSeekableSource seekable(source, BmpMostStreamBytes(limits));
  if (!seekable.Fits()) throw EPictureTooLarge("Bitmap stream is too large");
  TStream& stream = seekable.Stream();
  const std::int64_t start = stream.Position();
  // Plain layouts go straight into the section; anything else rewinds and is decoded in memory by
  // ReadBmp.
  if (LoadRows(stream, limits)) return;
  stream.SetPosition(start);
  std::vector<std::uint8_t> bytes = ReadBmpFileBytes(stream, limits);
  FromDib(ReadBmp(bytes.data(), bytes.size(), limits));
}

// The function try block turns a short read anywhere into EInvalidGraphic.
bool TBitmap::LoadRows(TStream& stream, const TBmpReadLimits& limits) try {
  const std::int64_t start = stream.Position();
  std::int64_t extent = 0;
  const TBmpLayout L = ReadBmpStreamLayout(stream, &extent, limits);
  // Returning false leaves the bitmap untouched, so the caller can fall back to the full reader.
  if (!L.Plain()) return false;

  // Every check has passed: the rows go straight from the stream into the
  // section, which is not filled first.
  std::uint8_t* bits = NewImage(L.Width, L.Height, FormatOf(L.OutBits, L.Is565), ToQuads(L.Palette));
  try {
    // A last row without its padding leaves the padding as it came: zero.
    const std::size_t stride = std::size_t(RowBytes());
    stream.SetPosition(start + std::int64_t(L.PixelOffset));
    if (!L.TopDown) {
      // Bottom-up file rows match the section's order; PixelBytes may stop short of the last row's
      // padding, which stays zero.
      stream.ReadBuffer(bits, std::int64_t(L.PixelBytes));
    } else {
      // Row by row into their places, padding left zero as the reader does.
      const std::size_t used = std::size_t(L.PixelBytes - L.SrcStride * (L.Height - 1));
      for (int y = 0; y < L.Height; ++y) {
        // File row y, counted from the top, lands in section row Height-1-y.
        std::uint8_t* row = bits + std::size_t(L.Height - 1 - y) * stride;
        stream.ReadBuffer(row, std::int64_t(y + 1 < L.Height ? stride : used));
        // Zeroes each row's padding, including padding that was read from the file.
        std::memset(row + used, 0, stride - used);
      }
    }
  } catch (...) {
    // A half-filled picture is dropped before the error moves on.
    FreeHandle();
    Changed();
    throw;
  }
  // Leaves the stream after the bitmap's extent, so any data that follows it can be read next.
  stream.SetPosition(start + extent);
  return true;
} catch (const EReadError&) {
  throw EInvalidGraphic("Bitmap stream is truncated");
}

void TBitmap::LoadFromFile(const std::string& fileName, const TBmpReadLimits& limits) {
  std::unique_ptr<TStream> file = OpenPictureFile(fileName);
  LoadFromStream(*file, limits);
}

void TBitmap::SaveToStream(TStream& stream) {
  // The const ScanLine is used so that saving shared pixels makes no copy.
  const TBitmap& self = *this;
  if (Empty()) throw EInvalidGraphicOperation("Cannot save an empty bitmap");
  const int bpp = BitsOf(format_);
  std::vector<std::uint8_t> head = BmpFileHeaders(width_, height_, bpp, format_ == pf16bit, ToDibColors(colors_));
  stream.WriteBuffer(head.data(), std::int64_t(head.size()));
  // The block is bottom-up like the file: the rows go out as they lie.
  const void* bottom = self.ScanLine(height_ - 1);
  stream.WriteBuffer(bottom, std::int64_t(RowBytes()) * height_);
}

bool TBitmap::CanLoad(const std::uint8_t* head, std::size_t size) const {
  return size >= 2 && head[0] == 'B' && head[1] == 'M';
}

void TBitmap::LoadFromResourceName(const std::string& name) {
  TResourceData res = FindResourceData("BITMAP", name);
  if (!res) throw EResNotFound("Resource " + name + " not found");
  // Data without a "BM" file header is read as a packed DIB.
  if (res.Size >= 2 && res.Data[0] == 'B' && res.Data[1] == 'M')
    FromDib(ReadBmp(res.Data, res.Size));
  else
    FromDib(ReadPackedDib(res.Data, res.Size));
}

void TBitmap::Dormant() {
  if (dormant_) return;
  // With no section there are no pixels to keep: only the DC and the palette are freed.
  if (!handle_) {
    FreeDC();
    if (palette_) DeleteObject(palette_);
    palette_ = nullptr;
    return;
  }
  auto img = std::make_unique<TDibImage>(ToDib());
  const int w = width_, h = height_;
  // The size is restored afterwards so that callers still see the picture's dimensions while it is
  // dormant.
  FreeHandle();  // also forgets the size
  width_ = w;
  height_ = h;
  dormant_ = std::move(img);
}

void TBitmap::FreeImage() { Wake(); }

void TBitmap::Draw(TCanvas& canvas, const TRect& rect) {
  if (Empty()) return;
  HDC dst = canvas.Handle();
  // The fast path covers only unscaled, opaque 24-bit pixels that are still shared.
  if (!Transparent() && SharesPixels() && PixelFormat() == pf24bit && rect.Width() == width_ &&
      rect.Height() == height_) {
    // Pixels shared with another bitmap are read where they are: the
    // memory DC would make them this bitmap's own first, a copy on every
    // first paint of a picture shown twice.
    const TBitmap& rows = *this;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width_;
    info.bmiHeader.biHeight = height_;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    // The const ScanLine of the bottom row gives the block's start without unsharing it.
    StretchDIBits(dst, rect.Left, rect.Top, width_, height_, 0, 0, width_, height_, rows.ScanLine(height_ - 1), &info,
                  DIB_RGB_COLORS, canvas.CopyMode);
    return;
  }
  HDC src = MemoryDC();
  if (Transparent()) {
    // Only the low 24 bits of the colour form the key that TransparentBlt skips.
    UINT key = UINT(ColorToRGB(TransparentColor()) & 0xFFFFFF);
    TransparentBlt(dst, rect.Left, rect.Top, rect.Width(), rect.Height(), src, 0, 0, width_, height_, key);
  } else {
    // The whole bitmap is stretched to fit the rectangle using the canvas's copy mode.
    StretchBlt(dst, rect.Left, rect.Top, rect.Width(), rect.Height(), src, 0, 0, width_, height_, canvas.CopyMode);
  }
}
