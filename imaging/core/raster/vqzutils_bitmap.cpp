/*
 * Manages where a TVQBitmap's rows live: an owned or caller-given memory block, a temporary file
 * buffer paged row by row, or a framework TBitmap. Allocation computes the padded row length,
 * chooses between memory and file by MemoryThreshold, and frees everything before throwing on
 * failure. The Get accessors first resync with the TBitmap, which a caller may have resized or
 * reformatted. A colour image can own a vqGray8 alpha-channel image of the same kind, made on
 * demand and refitted or dropped when the size changes. TransferTo moves storage between objects,
 * which SetLocation uses to rebuild the pixels in a new place.
 */
#include "imaging/core/raster/vqzutils_bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "imaging/core/colour/pictoraproc_bitrows.h"
#include "imaging/core/base/vqzutils.h"
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/compute/PictureMemory.h"

namespace {

const char* const kFormatNames[] = {"vqNull",   "vqBits1", "vqPalette8", "vqGray8",
                                    "vqGray16", "vqRGB24", "vq32f",      "vqCMYK"};

// Formats past vqCMYK get a fixed text instead of indexing past the table.
std::string FormatName(TVQPixelFormat f) { return f <= vqCMYK ? kFormatNames[f] : "unknown format"; }

// Formats a TBitmap can hold without losing bits.
bool StorableInTBitmap(TVQPixelFormat f) { return f == vqBits1 || f == vqPalette8 || f == vqGray8 || f == vqRGB24; }

// Entry i is (i, i, i), so vqGray8 pixels held in an 8-bit TBitmap show as grey levels.
std::vector<RGBQUAD> GreyRamp() {
  std::vector<RGBQUAD> ramp(256);
  for (int i = 0; i < 256; ++i) ramp[static_cast<std::size_t>(i)] = RGBQUAD{Byte(i), Byte(i), Byte(i), 0};
  return ramp;
}

// A non-positive automatic threshold falls back to VQFallbackMemoryThreshold.
Int64 AutomaticThreshold() {
  const Int64 half = AutoMemoryThreshold();
  return half > 0 ? half : VQFallbackMemoryThreshold;
}

}  // namespace

int PixelFormatBits(TVQPixelFormat format) {
  // Indexed by the format value; vqNull has 0 bits, so an image in that format has no rows.
  static const int bits[] = {0, 1, 8, 8, 16, 24, 32, 32};
  return format <= vqCMYK ? bits[format] : 0;
}

TCMYKPixel RGBToCMYK(TRGBPixel rgb) {
  // k is the largest channel, at least 1 so that the division never sees zero, and each channel is
  // scaled so the largest becomes 255. For example, (100, 50, 0) gives 255, 127 and 0 with k =
  // 100.
  const int k = std::max({int(rgb.r), int(rgb.g), int(rgb.b), 1});
  return TCMYKPixel{Byte(rgb.r * 255 / k), Byte(rgb.g * 255 / k), Byte(rgb.b * 255 / k), Byte(k)};
}

TRGBPixel CMYKToRGB(TCMYKPixel p) {
  // Each value is multiplied back by k / 255 and truncated, so 127 with k = 100 returns as 49.
  return TRGBPixel{Byte(p.y * p.k / 255), Byte(p.m * p.k / 255), Byte(p.c * p.k / 255)};
}

// ---- construction ----------------------------------------------------------------

TVQBitmap::TVQBitmap() : fileBuffer_(std::make_unique<TVQFileBuffer>()) {
  // A negative DefaultMemoryThreshold selects the automatic threshold.
  MemoryThreshold = DefaultMemoryThreshold >= 0 ? DefaultMemoryThreshold : AutomaticThreshold();
}

// The helper object takes only the threshold and row alignment from `like`; it holds no pixels.
TVQBitmap::TVQBitmap(Temporary, const TVQBitmap& like) : fileBuffer_(std::make_unique<TVQFileBuffer>()) {
  MemoryThreshold = like.MemoryThreshold;
  rowAlignment_ = like.rowAlignment_;
}

TVQBitmap::~TVQBitmap() { FreeImage(true); }

std::unique_ptr<TVQBitmap> TVQBitmap::NewAlphaChannel(int width, int height, TVQLocation location) const {
  std::unique_ptr<TVQBitmap> alpha(new TVQBitmap(Temporary{}, *this));
  // Alpha rows are aligned to 32 bits and start at 255 in every pixel.
  alpha->rowAlignment_ = 32;
  alpha->isAlphaChannel_ = true;
  // An alpha channel never lives in a TBitmap, so a TBitmap location becomes a memory buffer.
  alpha->location_ = location == vqTBitmap ? vqMemoryBuffer : location;
  alpha->Allocate(width, height, vqGray8);
  alpha->Fill(255);
  return alpha;
}

std::unique_ptr<TVQBitmap> TVQBitmap::CreateAlphaChannel(int width, int height, TVQLocation location) {
  // A default-constructed object serves as the template, so the alpha channel gets the default
  // threshold.
  const TVQBitmap like;
  return like.NewAlphaChannel(width, height, location);
}

Int64 TVQBitmap::IntegerPart(double value) {
  // NaN gives 0, and values beyond about +/-9.2e18 saturate instead of reaching an out-of-range
  // cast; everything else truncates toward zero.
  if (std::isnan(value)) return 0;
  if (value >= 9.2e18) return std::numeric_limits<Int64>::max();
  if (value <= -9.2e18) return std::numeric_limits<Int64>::min();
  return static_cast<Int64>(value);
}

// ---- storage ------------------------------------------------------------------------

void TVQBitmap::SetRowAlignment(int bits) {
  if (bits <= 0 || bits % 8 != 0) throw EVQBitmapError("Row alignment must be a positive multiple of 8 bits");
  rowAlignment_ = bits;
}

void TVQBitmap::ComputeRowLength() {
  bitCount_ = PixelFormatBits(pixelFormat_);
  rowLength_ = 0;
  if (width_ <= 0 || bitCount_ == 0) return;
  const Int64 rowLength = CalcRowLength(width_, bitCount_, rowAlignment_);
  const Int64 rows = std::max(height_, 1);
  // The product rowLength x rows is checked by division so it cannot overflow; a height of 0
  // counts as one row. The sizes are cleared before the throw, so the object describes no image.
  if (rowLength > VQMaxPixelBlock / rows) {
    const std::string size = std::to_string(width_) + " x " + std::to_string(height_);
    width_ = height_ = bitCount_ = 0;
    throw EOutOfMemory(
        "Cannot hold an image of " + size + " pixels at " + std::to_string(PixelFormatBits(pixelFormat_)) +
        " bits per pixel: its pixels would take more than " + std::to_string(VQMaxPixelBlock) + " bytes");
  }
  rowLength_ = static_cast<int>(rowLength);
}

void TVQBitmap::AllocateStorage(bool filledByCaller) {
  if (width_ < 0) width_ = 0;
  if (height_ < 0) height_ = 0;
  // An alpha channel may be vqGray8 or vqNull only; the sizes are cleared before throwing.
  if (isAlphaChannel_ && pixelFormat_ != vqGray8 && pixelFormat_ != vqNull) {
    width_ = height_ = 0;
    throw EVQBitmapError("An alpha channel holds vqGray8 pixels only, not " + FormatName(pixelFormat_));
  }
  if (isAlphaChannel_ && location_ == vqTBitmap) location_ = vqMemoryBuffer;
  if (location_ == vqTBitmap && (pixelFormat_ == vq32f || pixelFormat_ == vqCMYK) && width_ > 0 && height_ > 0) {
    width_ = height_ = 0;
    throw EVQBitmapError(FormatName(pixelFormat_) + " pixel format not allowed when Location=vqTBitmap");
  }
  // vqGray16 held in a TBitmap becomes vqGray8.
  if (location_ == vqTBitmap && pixelFormat_ == vqGray16) pixelFormat_ = vqGray8;
  ComputeRowLength();
  Full = false;
  // A zero size or vqNull gets no storage, though rowLength_ may already be set.
  if (width_ == 0 || height_ == 0 || pixelFormat_ == vqNull) return;

  if (pixelFormat_ == vqPalette8) {
    palette_.reset(new TRGBPixel[256]());
    paletteCount_ = 256;
  }
  if (location_ == vqTBitmap) {
    AllocateTBitmapStorage();
    return;
  }
  const Int64 size = Int64{rowLength_} * height_;
  // The threshold overrides the requested place. For example, with a 64 MB threshold, a 100 MB
  // image asked for in memory moves to a temporary file, and a small one asked for in a file moves
  // to memory.
  if (location_ == vqTempFile && size < MemoryThreshold) location_ = vqMemoryBuffer;
  if (location_ == vqMemoryBuffer && MemoryThreshold < size) location_ = vqTempFile;
  // If the file buffer cannot be allocated, the image falls back to memory.
  if (location_ == vqTempFile) {
    if (fileBuffer_->Allocate("", size))
      fileBuffer_->SetRowLayout(rowLength_, height_);
    else
      location_ = vqMemoryBuffer;
  }
  if (location_ == vqMemoryBuffer) {
    // Fresh zeroed pages, photo-sized blocks on huge pages: a decoder
    // writing its rows straight in pays a few faults instead of thousands.
    memory_ = AllocatePictureMemory(size, INT64_MAX, filledByCaller ? TPictureFill::ByCaller : TPictureFill::Zeroed);
    // The block is owned, so FreeImage releases it.
    externalMemory_ = false;
    if (!memory_) {
      // Everything, alpha channel included, is dropped before the throw.
      DropAfterFailure();
      throw EOutOfMemory("Out of memory for an image of " + std::to_string(size) + " bytes");
    }
  }
}

void TVQBitmap::AllocateTBitmapStorage() {
  // vq32f and vqCMYK were refused and vqGray16 was turned into vqGray8 before this point, so the
  // default only serves vqRGB24.
  TPixelFormat pf = pf24bit;
  std::vector<RGBQUAD> colors;
  switch (pixelFormat_) {
    case vqBits1:
      pf = pf1bit;
      // Index 0 is black and index 1 is white.
      colors = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
      break;
    case vqPalette8:
      pf = pf8bit;
      // Palette images start with an all-black colour table; RefreshTBitmapPalette later writes
      // the real colours.
      colors.assign(256, RGBQUAD{});
      break;
    case vqGray8:
      pf = pf8bit;
      colors = GreyRamp();
      break;
    default: break;
  }
  try {
    if (!bitmap_) {
      bitmap_ = new TBitmap();
      externalBitmap_ = false;
    }
    bitmap_->NewImage(width_, height_, pf, colors);
  } catch (...) {
    DropAfterFailure();
    throw;
  }
  // The row length and alignment are taken from the TBitmap itself.
  rowAlignment_ = 32;
  rowLength_ = bitmap_->RowBytes();
}

// Adopts the size and format of a TBitmap that was changed outside this object. It does nothing
// for other locations.
void TVQBitmap::SyncWithTBitmap() {
  if (location_ != vqTBitmap || !bitmap_) return;
  TPixelFormat pf = bitmap_->PixelFormat();
  const int bits = TBitmap::BitsOf(pf);
  // A caller may have given the TBitmap a format no image format describes:
  // it is brought to 24 bits, which keeps every colour.
  if (bits != 1 && bits != 8 && bits != 24 && !bitmap_->Empty()) {
    bitmap_->SetPixelFormat(pf24bit);
    pf = pf24bit;
  }
  TVQPixelFormat format = vqRGB24;
  if (pf == pf1bit)
    format = vqBits1;
  else if (pf == pf8bit)
    format = isAlphaChannel_ || pixelFormat_ == vqGray8 ? vqGray8 : vqPalette8;
  const int w = bitmap_->Width(), h = bitmap_->Height();
  // An unchanged bitmap returns here, so the many callers pay only for this comparison.
  if (w == width_ && h == height_ && format == pixelFormat_) return;
  const bool paletteBefore = pixelFormat_ == vqPalette8;
  width_ = w;
  height_ = h;
  pixelFormat_ = format;
  bitCount_ = PixelFormatBits(format);
  rowAlignment_ = 32;
  rowLength_ = bitmap_->Empty() ? 0 : bitmap_->RowBytes();
  // The colour table is read only on entering vqPalette8, so palette edits made through this
  // object are not overwritten by each sync.
  if (format == vqPalette8 && !paletteBefore) ReadTBitmapPalette();
  if (format != vqPalette8) {
    palette_.reset();
    paletteCount_ = 0;
  }
  // A mismatched alpha channel is replaced by a fresh one of the new size, starting at 255 in
  // every pixel.
  if (alphaChannel_ && (alphaChannel_->width_ != w || alphaChannel_->height_ != h))
    alphaChannel_ = NewAlphaChannel(w, h, location_);
}

void TVQBitmap::ReadTBitmapPalette() {
  palette_.reset(new TRGBPixel[256]());
  paletteCount_ = 256;
  const std::vector<RGBQUAD> table = bitmap_ ? bitmap_->ColorTable() : std::vector<RGBQUAD>{};
  // Up to 256 entries are read; missing entries stay black.
  for (std::size_t i = 0; i < table.size() && i < 256; ++i)
    palette_[i] = TRGBPixel{table[i].rgbBlue, table[i].rgbGreen, table[i].rgbRed};
}

void TVQBitmap::RefreshTBitmapPalette() {
  if (location_ != vqTBitmap || !bitmap_ || paletteCount_ <= 0 || !palette_) return;
  std::vector<RGBQUAD> table(static_cast<std::size_t>(paletteCount_));
  for (int i = 0; i < paletteCount_; ++i)
    table[std::size_t(i)] = RGBQUAD{palette_[i].b, palette_[i].g, palette_[i].r, 0};
  bitmap_->SetColorTable(table);
}

// Caller-given memory and TBitmaps are detached, not freed. The location, format and row alignment
// are kept.
void TVQBitmap::FreeImage(bool withAlpha) {
  if (withAlpha) alphaChannel_.reset();
  palette_.reset();
  paletteCount_ = 0;
  fileBuffer_->Free();
  if (memory_ && !externalMemory_) FreePictureMemory(memory_);
  memory_ = nullptr;
  if (bitmap_ && !externalBitmap_) delete bitmap_;
  bitmap_ = nullptr;
  width_ = height_ = bitCount_ = rowLength_ = 0;
  Full = externalBitmap_ = externalMemory_ = false;
}

void TVQBitmap::DropAfterFailure() { FreeImage(true); }

// A mismatched alpha channel is dropped, not resized.
void TVQBitmap::FitAlphaChannel() {
  if (alphaChannel_ && (alphaChannel_->width_ != width_ || alphaChannel_->height_ != height_)) alphaChannel_.reset();
}

// Rows are flushed before they are discarded; if either step fails, the whole image is dropped.
void TVQBitmap::ReleaseViews() {
  try {
    fileBuffer_->FlushRows();
    fileBuffer_->DiscardRows();
  } catch (...) {
    DropAfterFailure();
    throw;
  }
}

// The other object receives the storage, palette and alpha channel; this object keeps a fresh
// empty file buffer.
void TVQBitmap::TransferTo(TVQBitmap* other) {
  if (!other || other == this) return;
  // Syncing first ensures the moved sizes and format match the TBitmap.
  SyncWithTBitmap();
  other->FreeImage(true);
  other->fileBuffer_ = std::move(fileBuffer_);
  fileBuffer_ = std::make_unique<TVQFileBuffer>();
  other->palette_ = std::move(palette_);
  other->paletteCount_ = paletteCount_;
  other->alphaChannel_ = std::move(alphaChannel_);
  other->memory_ = memory_;
  other->bitmap_ = bitmap_;
  other->width_ = width_;
  other->height_ = height_;
  other->bitCount_ = bitCount_;
  other->rowLength_ = rowLength_;
  other->pixelFormat_ = pixelFormat_;
  other->isAlphaChannel_ = isAlphaChannel_;
  other->location_ = location_;
  other->Full = Full;
  other->externalBitmap_ = externalBitmap_;
  other->externalMemory_ = externalMemory_;
  other->rowAlignment_ = rowAlignment_;
  other->BiLevelMethod = BiLevelMethod;
  // This bitmap keeps its description (format, location, alignment) but
  // holds nothing.
  paletteCount_ = 0;
  memory_ = nullptr;
  bitmap_ = nullptr;
  width_ = height_ = bitCount_ = rowLength_ = 0;
  Full = externalBitmap_ = externalMemory_ = false;
}

void TVQBitmap::SetLocation(TVQLocation location) {
  if (location == vqTBitmap && isAlphaChannel_) location = vqMemoryBuffer;
  SyncWithTBitmap();
  if (location == location_) return;
  // Empty images may switch to a TBitmap in any format.
  if (location == vqTBitmap && !StorableInTBitmap(pixelFormat_) && HasRows())
    throw EVQBitmapError(FormatName(pixelFormat_) + " pixel format not allowed when Location=vqTBitmap");
  // The pixels go to a helper object, new storage is allocated here, and the pixels are copied
  // back. On failure, the helper's storage is returned unchanged.
  TVQBitmap temp(Temporary{}, *this);
  TransferTo(&temp);
  location_ = location;
  // TransferTo cleared the sizes, so they are read back from the helper.
  width_ = temp.width_;
  height_ = temp.height_;
  try {
    // AllocateStorage can still move the image between memory and file by the threshold, so
    // location_ may end up different from the requested one.
    AllocateStorage();
    CopyPixelsFrom(&temp);
  } catch (...) {
    FreeImage(true);
    temp.TransferTo(this);
    throw;
  }
  // The fresh 256-entry palette takes the old entries, and its count shrinks to the old count.
  CopyPaletteFrom(&temp);
  RefreshTBitmapPalette();
  Full = temp.Full;
  alphaChannel_ = std::move(temp.alphaChannel_);
}

TBitmap* TVQBitmap::GetTBitmap() {
  SetLocation(vqTBitmap);
  if (location_ != vqTBitmap) return nullptr;  // an alpha channel never lives in a TBitmap
  // An image without storage gets an unsized TBitmap in the matching pixel format.
  if (!bitmap_) {
    bitmap_ = new TBitmap();
    externalBitmap_ = false;
    switch (pixelFormat_) {
      case vqBits1: bitmap_->SetPixelFormat(pf1bit); break;
      case vqPalette8:
      case vqGray8: bitmap_->SetPixelFormat(pf8bit); break;
      default: bitmap_->SetPixelFormat(pf24bit); break;
    }
  }
  return bitmap_;
}

TCanvas* TVQBitmap::GetCanvas() {
  TBitmap* bitmap = GetTBitmap();
  return bitmap ? bitmap->Canvas() : nullptr;
}

void TVQBitmap::EncapsulateTBitmap(TBitmap* bitmap, bool freeFirst) {
  // The caller's bitmap is adopted without being owned. With freeFirst false, the current alpha
  // channel is kept if its size matches.
  if (isAlphaChannel_) throw EVQBitmapError("An alpha channel cannot be stored in a TBitmap");
  std::unique_ptr<TVQBitmap> keptAlpha = freeFirst ? nullptr : std::move(alphaChannel_);
  FreeImage(true);
  if (!bitmap) return;
  TVQPixelFormat format;
  switch (bitmap->PixelFormat()) {
    case pf1bit: format = vqBits1; break;
    case pf8bit: format = vqPalette8; break;
    case pf24bit: format = vqRGB24; break;
    // The old image is already freed when this throws.
    default: throw EVQBitmapError("Only 1-, 8- and 24-bit framework bitmaps can be the storage of an image");
  }
  location_ = vqTBitmap;
  pixelFormat_ = format;
  bitmap_ = bitmap;
  externalBitmap_ = true;
  width_ = bitmap->Width();
  height_ = bitmap->Height();
  bitCount_ = PixelFormatBits(format);
  rowAlignment_ = 32;
  rowLength_ = bitmap->Empty() ? 0 : bitmap->RowBytes();
  if (format == vqPalette8) ReadTBitmapPalette();
  alphaChannel_ = std::move(keptAlpha);
  FitAlphaChannel();
}

// The caller's block is used in place and stays the caller's. Rows are assumed to follow
// rowAlignment_, and a palette image gets an all-black palette.
void TVQBitmap::EncapsulateMemory(void* data, int width, int height, TVQPixelFormat format, bool freeFirst) {
  std::unique_ptr<TVQBitmap> keptAlpha = freeFirst ? nullptr : std::move(alphaChannel_);
  FreeImage(true);
  // Null data, a non-positive size or vqNull leaves an empty image.
  if (!data || width <= 0 || height <= 0 || format == vqNull) return;
  if (isAlphaChannel_ && format != vqGray8) throw EVQBitmapError("An alpha channel holds vqGray8 pixels only");
  location_ = vqMemoryBuffer;
  pixelFormat_ = format;
  width_ = width;
  height_ = height;
  ComputeRowLength();
  memory_ = static_cast<Byte*>(data);
  externalMemory_ = true;
  if (format == vqPalette8) {
    palette_.reset(new TRGBPixel[256]());
    paletteCount_ = 256;
  }
  alphaChannel_ = std::move(keptAlpha);
  FitAlphaChannel();
}

// ---- the base interface ---------------------------------------------------------------

void TVQBitmap::RowOutOfRange(int row) const {
  throw EVQBitmapError("Row " + std::to_string(row) + " outside an image of " + std::to_string(height_) + " rows");
}

Byte* TVQBitmap::GetScanline(int row) {
  switch (location_) {
    case vqMemoryBuffer:
      // The unsigned cast rejects negative rows in the same compare, because -1 becomes a huge
      // value.
      if (memory_ && static_cast<unsigned>(row) < static_cast<unsigned>(height_)) return MemoryRow(row);
      break;
    case vqTempFile:
      if (fileBuffer_->IsAllocated() && static_cast<unsigned>(row) < static_cast<unsigned>(height_)) {
        try {
          return fileBuffer_->PageRow(row, ViewAccess);
        } catch (...) {
          DropAfterFailure();
          throw;
        }
      }
      break;
    case vqTBitmap:
      SyncWithTBitmap();
      if (bitmap_ && rowLength_ > 0 && static_cast<unsigned>(row) < static_cast<unsigned>(height_))
        return static_cast<Byte*>(bitmap_->ScanLine(row));
      break;
  }
  // Throws for every case that falls through: no storage, or a row outside [0, height).
  RowOutOfRange(row);
}

int TVQBitmap::GetBitCount() {
  SyncWithTBitmap();
  return bitCount_;
}

int TVQBitmap::GetHeight() {
  SyncWithTBitmap();
  return height_;
}

int TVQBitmap::GetWidth() {
  SyncWithTBitmap();
  return width_;
}

TVQPixelFormat TVQBitmap::GetPixelFormat() {
  SyncWithTBitmap();
  return pixelFormat_;
}

int TVQBitmap::GetRowLength() {
  SyncWithTBitmap();
  return rowLength_;
}

void TVQBitmap::Allocate(int width, int height, TVQPixelFormat format) {
  AllocateAs(width, height, format, false);
}

void TVQBitmap::AllocateFilledByCaller(int width, int height, TVQPixelFormat format) {
  AllocateAs(width, height, format, true);
}

void TVQBitmap::AllocateAs(int width, int height, TVQPixelFormat format, bool filledByCaller) {
  // A caller's TBitmap survives reallocation, because bitmap_ is hidden from FreeImage and then
  // restored as external.
  if (location_ == vqTBitmap && externalBitmap_ && bitmap_) {
    // The caller's TBitmap is kept and given the new size and format.
    TBitmap* kept = bitmap_;
    bitmap_ = nullptr;
    FreeImage(true);
    bitmap_ = kept;
    externalBitmap_ = true;
  } else {
    FreeImage(true);
  }
  width_ = width;
  height_ = height;
  pixelFormat_ = format;
  AllocateStorage(filledByCaller);
}

void TVQBitmap::CopyPaletteFrom(const TVQBitmap* source) {
  if (!palette_ || !source->palette_) return;
  // Both images need palettes; the copy covers the shorter one.
  const int n = std::min(paletteCount_, source->paletteCount_);
  std::memcpy(palette_.get(), source->palette_.get(), sizeof(TRGBPixel) * static_cast<std::size_t>(n));
  // A copy of a short palette is as short.
  paletteCount_ = n;
}

void TVQBitmap::SetPaletteCount(int count) {
  // Only an image that has a palette takes a count, clamped to 1..256.
  if (palette_) paletteCount_ = std::clamp(count, 1, 256);
}

void TVQBitmap::CopyPixelsFrom(TVQBitmap* source) {
  if (!HasRows() || !source->HasRows()) return;
  if (location_ == vqTempFile && source->location_ == vqTempFile && rowLength_ == source->rowLength_ &&
      height_ == source->height_) {
    // Whole files are copied as files, not row by row.
    source->fileBuffer_->CopyTo(fileBuffer_.get(), Int64{rowLength_} * height_, 0);
    return;
  }
  TVQViewAccessScope readOnly(*source, vqRead);
  TVQViewAccessScope writeOnly(*this, vqWrite);
  // Only the overlapping rows and bytes are copied; the rest of each destination row is zeroed.
  // For example, 12-byte rows from 8-byte ones get 8 bytes copied and 4 zeroed, and rows beyond
  // the source's height are untouched.
  const int rows = std::min(height_, source->height_);
  const std::size_t copy = static_cast<std::size_t>(std::min(rowLength_, source->rowLength_));
  const std::size_t rest = static_cast<std::size_t>(rowLength_) - copy;
  for (int y = 0; y < rows; ++y) {
    const Byte* from = source->GetScanline(y);
    Byte* to = GetScanline(y);
    std::memcpy(to, from, copy);
    if (rest) std::memset(to + copy, 0, rest);
  }
}

void TVQBitmap::AssignFrom(TVQBitmap* source, bool image) {
  // With image true, only the pixels are copied and this image keeps its own alpha channel; with
  // image false, the source's alpha channel and BiLevelMethod come too.
  source->SyncWithTBitmap();
  SyncWithTBitmap();
  if (isAlphaChannel_ && source->pixelFormat_ != vqGray8 && source->pixelFormat_ != vqNull)
    throw EVQBitmapError("An alpha channel holds vqGray8 pixels only, not " + FormatName(source->pixelFormat_));
  // The source may be this image's own alpha channel: it must outlive the copy.
  std::unique_ptr<TVQBitmap> heldSource;
  if (source == alphaChannel_.get()) heldSource = std::move(alphaChannel_);
  // A TBitmap cannot hold 16-bit, float or CMYK pixels: such an image goes
  // to memory (or a file) instead, so the copy stays exact.
  const bool inTBitmap = location_ == vqTBitmap && StorableInTBitmap(source->pixelFormat_);
  std::unique_ptr<TVQBitmap> keptAlpha;
  // The alpha channel is set aside for a pixels-only copy, or for a TBitmap copy from a source
  // without one. Otherwise FreeImage drops it.
  if (image || (inTBitmap && !source->alphaChannel_)) keptAlpha = std::move(alphaChannel_);
  if (location_ == vqTBitmap && !inTBitmap) {
    FreeImage(true);
    location_ = vqMemoryBuffer;
  }
  const bool sourceFull = source->Full;
  if (inTBitmap && externalBitmap_ && bitmap_) {
    TBitmap* kept = bitmap_;
    bitmap_ = nullptr;
    FreeImage(true);
    bitmap_ = kept;
    externalBitmap_ = true;
  } else {
    FreeImage(true);
  }
  width_ = source->width_;
  height_ = source->height_;
  pixelFormat_ = source->pixelFormat_;
  rowAlignment_ = source->rowAlignment_;
  try {
    AllocateStorage();
    CopyPixelsFrom(source);
  } catch (...) {
    DropAfterFailure();
    throw;
  }
  CopyPaletteFrom(source);
  RefreshTBitmapPalette();
  // Full is carried over only by a full copy held in a TBitmap; every other case starts with Full
  // cleared.
  Full = inTBitmap && !image ? sourceFull : false;
  if (!image) BiLevelMethod = source->BiLevelMethod;
  if (!image && !isAlphaChannel_ && source->alphaChannel_) {
    // A 0 x 0 alpha channel is made first; AssignFrom then gives it the source alpha's size and
    // pixels.
    if (!alphaChannel_) alphaChannel_ = NewAlphaChannel(0, 0, location_);
    alphaChannel_->AssignFrom(source->alphaChannel_.get(), false);
  } else if (keptAlpha || (image && heldSource)) {
    // The kept alpha channel wins. Otherwise an own alpha channel that served as the source comes
    // back, and it is dropped if its size no longer fits.
    alphaChannel_ = keptAlpha ? std::move(keptAlpha) : std::move(heldSource);
    FitAlphaChannel();
  }
}

void TVQBitmap::Assign(TObject* source) {
  if (!source || source == this) return;
  if (auto* framework = dynamic_cast<TBitmap*>(source)) {
    CopyFromTBitmap(framework);
    return;
  }
  // Sources of any other type are ignored.
  if (auto* image = dynamic_cast<TVQBitmap*>(source)) AssignFrom(image, false);
}

void TVQBitmap::AssignImage(TVQBitmap* source) {
  if (!source || source == this) return;
  AssignFrom(source, true);
}

// ---- alpha channel ---------------------------------------------------------------------

TVQBitmap* TVQBitmap::GetAlphaChannel() {
  // An alpha channel has no alpha of its own. For an image, one is made on demand with 255 in
  // every pixel.
  if (isAlphaChannel_) return nullptr;
  SyncWithTBitmap();
  if (!alphaChannel_) alphaChannel_ = NewAlphaChannel(width_, height_, location_);
  return alphaChannel_.get();
}

void TVQBitmap::RemoveAlphaChannel() {
  if (!isAlphaChannel_) alphaChannel_.reset();
}

Byte TVQBitmap::GetAlpha(int x, int y) {
  TVQBitmap* plane = isAlphaChannel_ ? this : GetAlphaChannel();
  TVQViewAccessScope read(*plane, plane->ViewAccess | vqRead);
  return *plane->PixelAddress(x, y);
}

void TVQBitmap::SetAlpha(int x, int y, Byte value) {
  TVQBitmap* plane = isAlphaChannel_ ? this : GetAlphaChannel();
  TVQViewAccessScope readWrite(*plane, vqReadWrite);
  *plane->PixelAddress(x, y) = value;
  // A value below 255 clears Full on both the plane and the image. Writing 255 never sets it;
  // SyncAlphaFull recomputes it.
  if (value != 255) {
    plane->Full = false;
    Full = false;
  }
}

// Full ends true only if every pixel of a vqGray8 plane is 255. An empty plane, or the first lower
// value found, leaves it false.
void TVQBitmap::SyncAlphaFull() {
  TVQBitmap* plane = isAlphaChannel_ ? this : alphaChannel_.get();
  if (!plane) return;
  plane->Full = false;
  if (plane->IsEmpty() || plane->pixelFormat_ != vqGray8) return;
  TVQViewAccessScope readOnly(*plane, vqRead);
  const std::size_t n = static_cast<std::size_t>(plane->width_);
  for (int y = 0; y < plane->height_; ++y) {
    const Byte* row = plane->GetScanline(y);
    for (std::size_t x = 0; x < n; ++x)
      if (row[x] != 255) return;
  }
  plane->Full = true;
}

// ---- pixels and palette ------------------------------------------------------------------

void TVQBitmap::PixelOutOfRange(int x, int y) const {
  throw EVQBitmapError("Pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") outside an image of " +
                       std::to_string(width_) + " x " + std::to_string(height_));
}

Byte* TVQBitmap::PixelAddress(int x, int y) {
  SyncWithTBitmap();
  if (static_cast<unsigned>(x) >= static_cast<unsigned>(width_) ||
      static_cast<unsigned>(y) >= static_cast<unsigned>(height_) || bitCount_ == 0)
    PixelOutOfRange(x, y);
  // The byte offset is x x bits / 8, computed in 64 bits. For example, a 1-bit pixel at x = 13 is
  // in byte 1, and a 24-bit pixel at x = 13 starts at byte 39.
  return GetScanline(y) + static_cast<Int64>(x) * bitCount_ / 8;
}

Byte TVQBitmap::GetPixelByte(int x, int y) {
  SyncWithTBitmap();
  // x is checked against the row's byte length, not the width, so padding bytes are reachable;
  // GetScanline checks y.
  if (static_cast<unsigned>(x) >= static_cast<unsigned>(rowLength_)) PixelOutOfRange(x, y);
  TVQViewAccessScope read(*this, ViewAccess | vqRead);
  return GetScanline(y)[x];
}

void TVQBitmap::SetPixelByte(int x, int y, Byte value) {
  SyncWithTBitmap();
  if (static_cast<unsigned>(x) >= static_cast<unsigned>(rowLength_)) PixelOutOfRange(x, y);
  TVQViewAccessScope readWrite(*this, vqReadWrite);
  GetScanline(y)[x] = value;
  if (value != 255) Full = false;
}

TRGBPixel TVQBitmap::GetPixelRGB(int x, int y) {
  if (GetPixelFormat() == vqNull) return TRGBPixel{};
  TVQViewAccessScope read(*this, ViewAccess | vqRead);
  const Byte* p = PixelAddress(x, y);
  switch (pixelFormat_) {
    case vqBits1: {
      // A 1-bit pixel reads its bit from the row: a set bit gives white and a clear bit gives
      // black.
      const Byte v = GetBit(GetScanline(y), x) ? 255 : 0;
      return TRGBPixel{v, v, v};
    }
    case vqPalette8: return palette_ ? palette_[*p] : TRGBPixel{};
    case vqGray8: return TRGBPixel{*p, *p, *p};
    // Byte 1 of each two-byte pixel is taken as the grey level.
    case vqGray16: return TRGBPixel{p[1], p[1], p[1]};
    case vqRGB24: return TRGBPixel{p[0], p[1], p[2]};
    case vq32f: {
      float f;
      std::memcpy(&f, p, sizeof f);
      // The float is scaled by 255, truncated and reduced to its low byte. For example, 0.5 gives
      // 127.
      const Byte v = static_cast<Byte>(IntegerPart(double(f) * 255.0) & 0xFF);
      return TRGBPixel{v, v, v};
    }
    case vqCMYK: return CMYKToRGB(TCMYKPixel{p[0], p[1], p[2], p[3]});
    default: return TRGBPixel{};
  }
}

bool TVQBitmap::IsGrayImage() {
  // A palette is grey when every used entry has equal channels, and 24-bit pixels are scanned the
  // same way. Every other format, including 1-bit and CMYK, reports grey.
  switch (GetPixelFormat()) {
    case vqPalette8:
      for (int i = 0; i < paletteCount_; ++i)
        if (palette_[i].r != palette_[i].g || palette_[i].g != palette_[i].b) return false;
      return true;
    case vqRGB24: {
      if (!HasRows()) return true;
      TVQViewAccessScope readOnly(*this, vqRead);
      for (int y = 0; y < height_; ++y) {
        const Byte* p = GetScanline(y);
        for (int x = 0; x < width_; ++x, p += 3)
          if (p[0] != p[1] || p[1] != p[2]) return false;
      }
      return true;
    }
    default: return true;
  }
}

void TVQBitmap::GetPaletteColor(int index, TRGBPixel& rgb) const {
  // An index outside the palette leaves rgb unchanged.
  if (index >= 0 && index < paletteCount_ && palette_) rgb = palette_[index];
}

void TVQBitmap::SetPaletteColor(int index, TRGBPixel rgb) {
  if (index < 0 || index >= paletteCount_ || !palette_) return;
  palette_[index] = rgb;
  // A TBitmap-held image gets the new colour in its colour table at once.
  RefreshTBitmapPalette();
}
