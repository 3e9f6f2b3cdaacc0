/*
 * Keeps many 1- or 24-bit images as DIB blocks in one temporary file buffer and maps a bounded
 * number of them back into memory on demand. AllocateBlock places a block either first-fit in a
 * freed range or at endOffset_, growing the file by growStep_. WriteBlock fills the block through
 * the file, and MapImage maps it back, keeping mapped_ as a least-recently-used list capped by
 * MaxMapped. AcquireBitmap hands out reference-counted memory copies, which ReleaseBitmap can
 * write back through UpdateImage. The reading methods check a block with ParseStoredDIB before
 * they use its contents.
 */
#include "imaging/core/raster/vqzutils_virtualdib.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "imaging/core/raster/vqzutils_bitmap.h"
#include "platform/rtl/core/Exceptions.h"

namespace {

constexpr Int64 kVirtualDIBInfoSize = 40;

// Rows are padded to a multiple of 4 bytes: width 10 at 24 bits gives (240 + 31) / 32 * 4 = 32
// bytes, of which 30 are pixels.
Int64 VirtualDIBRowLength(Int64 width, int bitCount) { return (width * bitCount + 31) / 32 * 4; }

// Little-endian whatever the host order, as the DIB fields are.
void VirtualDIBPut32(Byte* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<Byte>(v >> (8 * i));
}

std::uint32_t VirtualDIBGet32(const Byte* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Info size 40 goes at offset 0, width at 4 and height at 8, with planes 1 at 12 and the bit count
// at 14. A positive height marks the rows as bottom-up. All other bytes stay zero, so colour entry
// 0 at offset 40 is black.
void VirtualDIBHeader(Byte* out, int width, int height, int bitCount) {
  std::memset(out, 0, VQStoredDIBHeader);
  VirtualDIBPut32(out, kVirtualDIBInfoSize);
  VirtualDIBPut32(out + 4, static_cast<std::uint32_t>(width));
  VirtualDIBPut32(out + 8, static_cast<std::uint32_t>(height));
  out[12] = 1;
  out[14] = static_cast<Byte>(bitCount);
  std::memset(out + 44, 255, 3);  // the second colour entry: white
}

// Writes the plane's rows bottom-up at rowLength from offset: a memory
// plane whose rows already lie so in one block goes in one write, any
// other through a buffer of whole rows, padding cleared.
void VirtualDIBWritePlane(TVQFileBuffer& file, Int64 offset, TVQBitmap* plane, Int64 rowLength, Int64 pixelBytes) {
  const int height = plane->GetHeight();
  if (plane->Location() == vqMemoryBuffer && plane->GetRowLength() == rowLength) {
    file.WriteAt(offset, plane->GetScanline(height - 1), rowLength * height);
    return;
  }
  // As many whole rows as fit in one file window, but at least 1 and at most height. Row length 32
  // and height 5 with a larger window gives one 5-row write.
  const Int64 chunkRows = std::clamp<Int64>(TVQFileBuffer::WindowBytes / rowLength, 1, height);
  std::vector<Byte> chunk(static_cast<std::size_t>(chunkRows * rowLength));
  for (Int64 k = 0; k < height;) {
    const Int64 n = std::min<Int64>(chunkRows, height - k);
    // Only the pixel bytes of each row are copied. The chunk was zeroed when it was created and
    // its padding bytes are never written, so the padding stays zero in every chunk.
    for (Int64 i = 0; i < n; ++i)
      std::memcpy(chunk.data() + i * rowLength, plane->GetScanline(static_cast<int>(height - 1 - (k + i))),
                  static_cast<std::size_t>(pixelBytes));
    file.WriteAt(offset + k * rowLength, chunk.data(), n * rowLength);
    k += n;
  }
}

}  // namespace

Int64 VQStoredDIBSize(int width, int height, int bitCount, bool hasAlpha) {
  // Non-positive sides and bit counts outside 1..32 give -1.
  if (width <= 0 || height <= 0 || bitCount <= 0 || bitCount > 32) return -1;
  // Sides from the file may be anything: keep every product below 2^62.
  const Int64 rows = VirtualDIBRowLength(width, bitCount);
  // Dividing the limit instead of multiplying keeps rows * height from overflowing. The row length
  // alone stays small because width fits in int and bitCount is at most 32.
  if (rows > VQMaxPixelBlock / height) return -1;
  Int64 size = VQStoredDIBHeader + rows * height;
  // Alpha adds the one-byte full flag and the 8-bit rows, each also padded to 4 bytes.
  if (hasAlpha) size += 1 + VirtualDIBRowLength(width, 8) * height;
  return size > VQMaxPixelBlock ? -1 : size;
}

bool ParseStoredDIB(const Byte* block, Int64 size, bool hasAlpha, TVQStoredDIB& out) {
  // The header fields are read only when the whole header is present.
  if (!block || size < VQStoredDIBHeader) return false;
  if (VirtualDIBGet32(block) != kVirtualDIBInfoSize) return false;
  const auto width = static_cast<std::int32_t>(VirtualDIBGet32(block + 4));
  const auto height = static_cast<std::int32_t>(VirtualDIBGet32(block + 8));
  const int bitCount = block[14] | block[15] << 8;
  // A stored side above 2^31 - 1 turns negative through the int32 cast and is refused here.
  if (width <= 0 || height <= 0 || (bitCount != 1 && bitCount != 24)) return false;
  const Int64 need = VQStoredDIBSize(width, height, bitCount, hasAlpha);
  // The layout the header describes must fit in the mapped size, so the row and alpha offsets used
  // later stay inside the view.
  if (need < 0 || need > size) return false;
  out.Width = width;
  out.Height = height;
  out.BitCount = bitCount;
  out.RowLength = VirtualDIBRowLength(width, bitCount);
  out.AlphaRowLength = hasAlpha ? VirtualDIBRowLength(width, 8) : 0;
  // The flag byte sits right after the colour rows. Without alpha, AlphaFull stays true, so
  // callers skip the alpha rows.
  out.AlphaFull = !hasAlpha || block[VQStoredDIBHeader + out.RowLength * height] != 0;
  return true;
}

TVQVirtualDIBList::TVQVirtualDIBList() {
  // Without a file the first image raises when it cannot make one either.
  fileBuffer_.Allocate("", fileSize_);
}

TVQVirtualDIBList::~TVQVirtualDIBList() {
  // Clear may raise while views are written back. An exception must not leave the destructor.
  try {
    Clear();
  } catch (const Exception&) {
    // Views that cannot be written back are dropped with the file.
  }
}

void TVQVirtualDIBList::Clear() {
  // The acquired copies and the LRU list go before the images they point at, and the file is freed
  // last.
  acquired_.clear();
  mapped_.clear();
  for (auto& image : images_) image->View = nullptr;
  images_.clear();
  freeBlocks_.clear();
  fileBuffer_.Free();
  endOffset_ = 0;
  lastBlockSize_ = 0;
}

void TVQVirtualDIBList::UnmapAll() {
  while (!mapped_.empty()) Unmap(mapped_.front());
}

void TVQVirtualDIBList::ResetFile() {
  // Views are dropped before resizing, so no handle keeps a View from before the change.
  UnmapAll();
  if (fileBuffer_.IsAllocated()) {
    fileBuffer_.SetSize(fileSize_);
    // Success counts only when the file reports the requested size. A buffer that was never
    // allocated is created at that size instead.
    if (fileBuffer_.FileSize() == fileSize_) return;
  } else if (fileBuffer_.Allocate("", fileSize_)) {
    return;
  }
  throw EWriteError("Cannot size the temporary file of the image list");
}

void TVQVirtualDIBList::ReserveSpace(int width, int height, int bitCount, int count) {
  const Int64 block = VQStoredDIBSize(width, height, bitCount, false);
  if (block < 0 || count <= 0) return;
  const Int64 old = fileSize_;
  // On failure fileSize_ is restored, so it keeps matching the file.
  fileSize_ += block * count;
  try {
    ResetFile();
  } catch (const Exception&) {
    fileSize_ = old;
    throw;
  }
}

void TVQVirtualDIBList::Unmap(TVQDIBHandle handle) {
  if (!handle->View) return;
  Byte* view = handle->View;
  handle->View = nullptr;
  handle->Access = 0;
  // A handle with a View is always in mapped_, since MapImage adds it whenever it sets View.
  mapped_.erase(std::find(mapped_.begin(), mapped_.end(), handle));
  fileBuffer_.ReleaseView(view);
}

Byte* TVQVirtualDIBList::MapImage(TVQDIBHandle handle, Byte access) {
  // A view with other access rights is dropped and mapped again, for example a read view asked for
  // with read-write.
  if (handle->View && handle->Access != access) Unmap(handle);
  if (handle->View) {
    // An image already mapped moves to the back of the list as the most recently used.
    mapped_.erase(std::find(mapped_.begin(), mapped_.end(), handle));
    mapped_.push_back(handle);
    return handle->View;
  }
  while (!mapped_.empty() && static_cast<int>(mapped_.size()) + 1 > std::max(MaxMapped, 1)) Unmap(mapped_.front());
  try {
    handle->View = fileBuffer_.MapView(access, handle->MappedSize, handle->Offset);
  } catch (const EReadError&) {
    return nullptr;
  }
  handle->Access = access;
  mapped_.push_back(handle);
  return handle->View;
}

Byte* TVQVirtualDIBList::MapOrRaise(TVQDIBHandle handle, Byte access) {
  Byte* view = MapImage(handle, access);
  if (!view) throw EWriteError("Cannot map an image of the temporary file");
  return view;
}

void TVQVirtualDIBList::AllocateBlock(TVQDIBHandle handle, int width, int height, int bitCount, bool hasAlpha) {
  if (bitCount != 1 && bitCount != 24) throw EVQBitmapError("Only 1- and 24-bit images are stored");
  const Int64 size = VQStoredDIBSize(width, height, bitCount, hasAlpha);
  if (size < 0) throw EVQBitmapError("Image size out of range");
  // The block is exactly the stored size, not rounded up.
  handle->BlockSize = handle->MappedSize = size;
  handle->HasAlpha = hasAlpha;
  // First fit: the first free range large enough, not the smallest one.
  auto fit = std::find_if(freeBlocks_.begin(), freeBlocks_.end(), [&](const TVQFreeBlock& b) { return b.Size >= size; });
  if (fit != freeBlocks_.end()) {
    handle->Offset = fit->Offset;
    // The rest of a larger block stays free.
    if (fit->Size > size) {
      fit->Offset += size;
      fit->Size -= size;
    } else {
      freeBlocks_.erase(fit);
    }
  } else {
    // A block larger than the step raises the step to the previous block size plus this one,
    // capped at the pixel-block limit. Last 40000, new 70000 and step 65536 give 110000.
    if (size > growStep_) growStep_ = static_cast<int>(std::min<Int64>(lastBlockSize_ + size, VQMaxPixelBlock));
    lastBlockSize_ = static_cast<int>(size);
    // The file also grows when the buffer is not allocated, as after Clear or a failed
    // construction.
    if (endOffset_ + size > fileSize_ || !fileBuffer_.IsAllocated()) {
      const Int64 old = fileSize_;
      while (endOffset_ + size > fileSize_) fileSize_ += growStep_;
      try {
        ResetFile();
      } catch (const Exception&) {
        fileSize_ = old;
        throw;
      }
    }
    handle->Offset = endOffset_;
    endOffset_ += size;
  }
}

TVQDIBHandle TVQVirtualDIBList::AddImage(int width, int height, int bitCount, bool hasAlpha) {
  auto image = std::make_unique<TVQDIBImage>();
  AllocateBlock(image.get(), width, height, bitCount, hasAlpha);
  // The header goes through a read-write view of the new block, which stays mapped at the back of
  // the LRU list.
  VirtualDIBHeader(MapOrRaise(image.get(), vqReadWrite), width, height, bitCount);
  image->FullWidth = width;
  image->FullHeight = height;
  images_.push_back(std::move(image));
  return images_.back().get();
}

namespace {

// The bitmap as the list stores it: 1-bit stays, anything else is 24-bit.
TVQBitmap* VirtualDIBStorable(TVQBitmap* bitmap, std::unique_ptr<TVQBitmap>& converted) {
  const TVQPixelFormat f = bitmap->GetPixelFormat();
  // Storable formats are used as they are; other formats are converted in a copy, so the caller's
  // bitmap is left unchanged.
  if (f == vqBits1 || f == vqRGB24) return bitmap;
  converted = std::make_unique<TVQBitmap>();
  converted->Assign(bitmap);
  converted->ConvertPixelFormat(vqRGB24);
  return converted.get();
}

}  // namespace

TVQDIBHandle TVQVirtualDIBList::AddBitmap(TVQBitmap* bitmap) { return StoreBitmap(bitmap, false); }

TVQDIBHandle TVQVirtualDIBList::TakeBitmap(TVQBitmap* bitmap) { return StoreBitmap(bitmap, true); }

TVQDIBHandle TVQVirtualDIBList::StoreBitmap(TVQBitmap* bitmap, bool take) {
  std::unique_ptr<TVQBitmap> converted;
  TVQBitmap* source = bitmap;
  const TVQPixelFormat format = bitmap->GetPixelFormat();
  // With take, the caller's own bitmap is converted, which avoids a copy.
  if (take && format != vqBits1 && format != vqRGB24)
    bitmap->ConvertPixelFormat(vqRGB24);
  else
    source = VirtualDIBStorable(bitmap, converted);
  const int width = source->GetWidth(), height = source->GetHeight(), bits = source->GetBitCount();
  auto image = std::make_unique<TVQDIBImage>();
  AllocateBlock(image.get(), width, height, bits, source->HasAlphaChannel());
  image->FullWidth = width;
  image->FullHeight = height;
  try {
    WriteBlock(image.get(), source);
  } catch (...) {
    // When writing fails, the block goes back to the free list for reuse, and the image record is
    // discarded.
    freeBlocks_.push_back({image->Offset, image->BlockSize});
    throw;
  }
  images_.push_back(std::move(image));
  // The caller's bitmap is emptied only after the write succeeded.
  if (take) bitmap->FreeImage(true);
  return images_.back().get();
}

void TVQVirtualDIBList::WriteBlock(TVQDIBHandle handle, TVQBitmap* source) {
  const int width = source->GetWidth(), height = source->GetHeight(), bits = source->GetBitCount();
  // Writing through the file buffer rather than a view means the block need not be mapped.
  Byte header[VQStoredDIBHeader];
  VirtualDIBHeader(header, width, height, bits);
  fileBuffer_.WriteAt(handle->Offset, header, VQStoredDIBHeader);
  TVQViewAccessScope access(*source, vqRead);
  const Int64 rowLength = VirtualDIBRowLength(width, bits);
  const Int64 rows = handle->Offset + VQStoredDIBHeader;
  // Pixel bytes are the rounded-up width in bits: width 10 at 1 bit gives 2 bytes.
  VirtualDIBWritePlane(fileBuffer_, rows, source, rowLength, (static_cast<Int64>(width) * bits + 7) / 8);
  source->ReleaseViews();
  if (!handle->HasAlpha) return;
  TVQBitmap* alpha = source->GetAlphaChannel();
  const Byte full = alpha->Full ? 1 : 0;
  // The flag byte follows the last colour row.
  const Int64 fullAt = rows + rowLength * height;
  fileBuffer_.WriteAt(fullAt, &full, 1);
  // A full alpha is never read back: its rows need not be written.
  if (full) return;
  TVQViewAccessScope alphaAccess(*alpha, vqRead);
  VirtualDIBWritePlane(fileBuffer_, fullAt + 1, alpha, VirtualDIBRowLength(width, 8), width);
  alpha->ReleaseViews();
}

bool TVQVirtualDIBList::ReadStored(TVQDIBHandle handle, TVQStoredDIB& stored, Byte*& view) {
  view = MapImage(handle, vqRead);
  if (!view) return false;
  // A block that maps but fails the check raises rather than returning false, which keeps
  // corruption apart from a mapping failure.
  if (!ParseStoredDIB(view, handle->MappedSize, handle->HasAlpha, stored))
    throw EReadError("Corrupt image in the temporary file of the image list");
  return true;
}

bool TVQVirtualDIBList::CopyToBitmap(TVQDIBHandle handle, TVQBitmap* bitmap) {
  TVQStoredDIB s;
  Byte* view = nullptr;
  if (!ReadStored(handle, s, view)) return false;
  // The bitmap is reallocated only when its format or size differs from the stored image.
  const TVQPixelFormat format = s.BitCount == 1 ? vqBits1 : vqRGB24;
  if (bitmap->GetPixelFormat() != format || bitmap->GetWidth() != s.Width || bitmap->GetHeight() != s.Height)
    bitmap->Allocate(s.Width, s.Height, format);
  const std::size_t pixelBytes = static_cast<std::size_t>((static_cast<Int64>(s.Width) * s.BitCount + 7) / 8);
  const Byte* rows = view + VQStoredDIBHeader;
  {
    TVQViewAccessScope access(*bitmap, vqWrite);
    for (int k = 0; k < s.Height; ++k)
      std::memcpy(bitmap->GetScanline(s.Height - 1 - k), rows + s.RowLength * k, pixelBytes);
    bitmap->ReleaseViews();
  }
  if (s.AlphaFull) {
    // No alpha rows were written for a full alpha, so the channel is removed instead of being
    // filled.
    bitmap->RemoveAlphaChannel();
    return true;
  }
  TVQBitmap* alpha = bitmap->GetAlphaChannel();
  // The alpha rows start one byte past the colour rows, after the flag.
  const Byte* alphaRows = rows + s.RowLength * s.Height + 1;
  {
    TVQViewAccessScope access(*alpha, vqWrite);
    for (int k = 0; k < s.Height; ++k)
      std::memcpy(alpha->GetScanline(s.Height - 1 - k), alphaRows + s.AlphaRowLength * k,
                  static_cast<std::size_t>(s.Width));
    alpha->ReleaseViews();
  }
  alpha->Full = false;
  return true;
}

void TVQVirtualDIBList::UpdateImage(TVQDIBHandle handle, TVQBitmap* bitmap) {
  std::unique_ptr<TVQBitmap> converted;
  TVQBitmap* source = VirtualDIBStorable(bitmap, converted);
  const int width = source->GetWidth(), height = source->GetHeight(), bits = source->GetBitCount();
  const bool alpha = source->HasAlphaChannel();
  // The block is written whole through the file, so only its header is
  // read to see whether the picture still fits it.
  Unmap(handle);
  Byte expected[VQStoredDIBHeader];
  VirtualDIBHeader(expected, width, height, bits);
  // The block is rewritten in place only when alpha presence, exact block size and the whole
  // header all match.
  bool same = handle->HasAlpha == alpha && handle->BlockSize == VQStoredDIBSize(width, height, bits, alpha);
  if (same) {
    Byte* header = fileBuffer_.MapView(vqRead, VQStoredDIBHeader, handle->Offset);
    same = std::memcmp(header, expected, VQStoredDIBHeader) == 0;
    fileBuffer_.ReleaseView(header);
  }
  if (!same) {
    // The old block is given back, so changing sizes do not leak file space.
    const TVQFreeBlock old{handle->Offset, handle->BlockSize};
    // The old range is queued only after the new block is placed, so it is not handed back for
    // this same image.
    AllocateBlock(handle, width, height, bits, alpha);
    freeBlocks_.push_back(old);
  }
  WriteBlock(handle, source);
}

TVQVirtualDIBList::Acquire* TVQVirtualDIBList::FindAcquired(TVQDIBHandle handle) {
  for (auto& a : acquired_)
    if (a.Image == handle) return &a;
  return nullptr;
}

TVQBitmap* TVQVirtualDIBList::AcquireBitmap(TVQDIBHandle handle) {
  // A handle that cannot be mapped gives nullptr, even when a copy already exists. Mapping also
  // moves the handle up in the LRU list.
  if (!MapImage(handle, vqRead)) return nullptr;
  if (Acquire* a = FindAcquired(handle)) {
    // Repeated acquires share one copy and count the uses.
    ++a->UseCount;
    return a->Bitmap.get();
  }
  auto bitmap = std::make_unique<TVQBitmap>();
  if (!CopyToBitmap(handle, bitmap.get())) return nullptr;
  acquired_.push_back({handle, std::move(bitmap), 1});
  handle->Acquired = true;
  return acquired_.back().Bitmap.get();
}

void TVQVirtualDIBList::ReleaseBitmap(TVQBitmap* bitmap, bool writeBack) {
  if (!bitmap) return;
  auto it = std::find_if(acquired_.begin(), acquired_.end(), [&](const Acquire& a) { return a.Bitmap.get() == bitmap; });
  if (it == acquired_.end()) return;
  --it->UseCount;
  TVQDIBHandle handle = it->Image;
  // Write-back happens on every release that asks for it, even while other users still hold the
  // copy.
  if (writeBack) UpdateImage(handle, bitmap);
  // Only the last release drops the copy and clears Acquired.
  if (it->UseCount > 0) return;
  handle->Acquired = false;
  acquired_.erase(it);
}

void TVQVirtualDIBList::ReleaseBitmapOf(TVQDIBHandle handle, bool writeBack) {
  if (Acquire* a = FindAcquired(handle)) ReleaseBitmap(a->Bitmap.get(), writeBack);
}

int TVQVirtualDIBList::GetImageWidth(TVQDIBHandle handle) {
  // An acquired copy answers first, since it may differ from the block; an unmappable block gives
  // 0.
  if (Acquire* a = FindAcquired(handle)) return a->Bitmap->GetWidth();
  TVQStoredDIB s;
  Byte* view = nullptr;
  return ReadStored(handle, s, view) ? s.Width : 0;
}

int TVQVirtualDIBList::GetImageHeight(TVQDIBHandle handle) {
  if (Acquire* a = FindAcquired(handle)) return a->Bitmap->GetHeight();
  TVQStoredDIB s;
  Byte* view = nullptr;
  return ReadStored(handle, s, view) ? s.Height : 0;
}

int TVQVirtualDIBList::GetImageBitCount(TVQDIBHandle handle) {
  if (Acquire* a = FindAcquired(handle)) return a->Bitmap->GetBitCount();
  TVQStoredDIB s;
  Byte* view = nullptr;
  return ReadStored(handle, s, view) ? s.BitCount : 0;
}

Byte* TVQVirtualDIBList::GetImageBits(TVQDIBHandle handle) {
  if (Acquire* a = FindAcquired(handle)) {
    TVQBitmap* b = a->Bitmap.get();
    // The bottom scanline is returned, matching the bottom-up start of the stored rows.
    return b->IsEmpty() ? nullptr : b->GetScanline(b->GetHeight() - 1);
  }
  TVQStoredDIB s;
  Byte* view = nullptr;
  return ReadStored(handle, s, view) ? view + VQStoredDIBHeader : nullptr;
}

Byte* TVQVirtualDIBList::GetAlphaBits(TVQDIBHandle handle) {
  if (Acquire* a = FindAcquired(handle)) {
    TVQBitmap* b = a->Bitmap.get();
    if (!b->HasAlphaChannel() || b->IsEmpty()) return nullptr;
    return b->GetAlphaChannel()->GetScanline(b->GetHeight() - 1);
  }
  TVQStoredDIB s;
  Byte* view = nullptr;
  if (!ReadStored(handle, s, view) || s.AlphaFull) return nullptr;
  // The alpha rows follow the colour rows and the one-byte flag.
  return view + VQStoredDIBHeader + s.RowLength * s.Height + 1;
}

void TVQVirtualDIBList::DeleteImage(TVQDIBHandle handle) {
  // The range goes back to the free list, and any acquired copy is dropped without write-back.
  freeBlocks_.push_back({handle->Offset, handle->BlockSize});
  auto a = std::find_if(acquired_.begin(), acquired_.end(), [&](const Acquire& r) { return r.Image == handle; });
  if (a != acquired_.end()) acquired_.erase(a);
  Unmap(handle);
  images_.erase(std::find_if(images_.begin(), images_.end(), [&](const auto& p) { return p.get() == handle; }));
  if (!images_.empty()) return;
  // Once the last image is gone, the file shrinks to the grow step and all free ranges are
  // forgotten.
  fileSize_ = growStep_;
  endOffset_ = 0;
  freeBlocks_.clear();
  ResetFile();
}
