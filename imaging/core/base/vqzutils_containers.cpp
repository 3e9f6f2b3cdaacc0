/*
 * Implements the library's containers: lists that keep fixed-size items in one contiguous block, a
 * growable byte array, a hash set of pointer-sized values, a buffer backed by a temporary file,
 * and two small streams. TVQFileBuffer charges the size of its file to the process-wide
 * temporary-storage budget through ReserveFor, and gives the reservation back when it shrinks or
 * frees the file. Rows are reached through PageRow, which loads a window of whole rows with
 * LoadWindow and marks the rows handed out for writing. WriteWindow writes only those marked runs
 * back, before the next load, a flush, a resize or a copy. Views from MapView are separate heap
 * copies, written back by ReleaseView when opened for writing.
 */
#include "imaging/core/base/vqzutils_containers.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "imaging/core/base/vqzdefs.h"
#include "imaging/core/base/vqzutils_budget.h"
#include "imaging/core/base/vqzutils.h"
#include "platform/rtl/core/Exceptions.h"
#include "platform/rtl/files/DiskSpace.h"
#include "platform/rtl/files/FileUtils.h"

namespace {

// The largest list block, 2 GiB; SetCount checks the count times the item size in 64 bits, so the
// product cannot wrap an int.
constexpr Int64 kMaxListBytes = Int64{1} << 31;
// The piece size for CopyTo, and for AppendFromStream when the stream's remaining length is
// unknown.
constexpr Int64 kCopyPiece = 1048576;
// THash1 clamps its bits to 0..24, so a set has at most 16,777,216 buckets.
constexpr int kMaxHashBits = 24;
const char kTempPrefix[] = "pictora";

}  // namespace

// ---- lists ---------------------------------------------------------------------

void TVQList::SetCount(int n) {
  // Every call allocates a fresh zero-filled block and copies the first min(old, new) items into
  // it. With itemSize 8, going from 3 to 5 items copies 24 bytes and leaves 16 zero bytes. The
  // 64-bit check refuses, for example, 300,000,000 items of 8 bytes (2.4e9 > 2^31).
  if (n < 0 || Int64{n} * itemSize_ > kMaxListBytes) throw EListError("List count out of bounds");
  const std::size_t bytes = static_cast<std::size_t>(n) * static_cast<std::size_t>(itemSize_);
  std::unique_ptr<Byte[]> block(bytes ? new Byte[bytes]() : nullptr);
  const std::size_t keep = static_cast<std::size_t>(std::min(count_, n)) * static_cast<std::size_t>(itemSize_);
  if (keep) std::memcpy(block.get(), items_.get(), keep);
  items_ = std::move(block);
  count_ = n;
  Modified |= 1;
}

// An out-of-range index is ignored here, while GetItem throws for one. The items after index slide
// down one place; deleting index 1 of 5 moves 3 items, and the block keeps its size.
void TVQList::Delete(int index) {
  if (index < 0 || index >= count_) return;
  const std::size_t size = static_cast<std::size_t>(itemSize_);
  Byte* base = items_.get();
  std::memmove(base + index * size, base + (index + 1) * size, (static_cast<std::size_t>(count_ - index) - 1) * size);
  --count_;
  Modified |= 1;
}

// Resets Modified to 0 altogether, while SetCount and Delete only set bit 1.
void TVQList::Clear() {
  count_ = 0;
  items_.reset();
  Modified = 0;
}

// Takes the bytes, count, item size and Modified of the source; a null source or the list itself
// changes nothing. The new block needs no clearing because every byte is copied.
void TVQList::Assign(const TVQList* list) {
  if (!list || list == this) return;
  const std::size_t bytes = static_cast<std::size_t>(list->count_) * static_cast<std::size_t>(list->itemSize_);
  std::unique_ptr<Byte[]> block(bytes ? new Byte[bytes] : nullptr);
  if (bytes) std::memcpy(block.get(), list->items_.get(), bytes);
  items_ = std::move(block);
  count_ = list->count_;
  itemSize_ = list->itemSize_;
  Modified = list->Modified;
}

// A null item leaves the new slot as the zeros SetCount wrote; returns the new item's index.
int TVQList::Add(const void* item) {
  SetCount(count_ + 1);
  if (item && itemSize_ > 0) std::memcpy(GetItem(count_ - 1), item, static_cast<std::size_t>(itemSize_));
  return count_ - 1;
}

// Throws for a bad index instead of returning null. The pointer lasts only until SetCount, Assign
// or Clear replace the block.
Byte* TVQList::GetItem(int index) {
  if (index < 0 || index >= count_) throw EListError("List index out of bounds");
  return items_.get() + static_cast<std::size_t>(index) * static_cast<std::size_t>(itemSize_);
}

// Goes through the non-const overload so both share one bounds check.
const Byte* TVQList::GetItem(int index) const { return const_cast<TVQList*>(this)->GetItem(index); }

// Assign may have taken another list's item size, so the 4-byte size is set again here.
void TVQIntegerList::Clear() {
  TVQList::Clear();
  SetItemSize(sizeof(std::int32_t));
  RangeLow = RangeHigh = RangeStep = Current = 0;
}

// The range fields are taken only from another TVQIntegerList; from any other list this one keeps
// its own range while taking the bytes and the item size.
void TVQIntegerList::Assign(const TVQList* list) {
  TVQList::Assign(list);
  if (auto* typed = dynamic_cast<const TVQIntegerList*>(list)) {
    RangeLow = typed->RangeLow;
    RangeHigh = typed->RangeHigh;
    RangeStep = typed->RangeStep;
    Current = typed->Current;
  }
}

// Restores the 8-byte item size that an Assign may have changed.
void TVQDoubleList::Clear() {
  TVQList::Clear();
  SetItemSize(sizeof(double));
  RangeLow = RangeHigh = RangeStep = Current = 0;
}

void TVQDoubleList::Assign(const TVQList* list) {
  TVQList::Assign(list);
  if (auto* typed = dynamic_cast<const TVQDoubleList*>(list)) {
    RangeLow = typed->RangeLow;
    RangeHigh = typed->RangeHigh;
    RangeStep = typed->RangeStep;
    Current = typed->Current;
  }
}

// Throws for a record size of 0 or less.
TVQRecordList::TVQRecordList(int itemSize) {
  if (itemSize < 1) throw EListError("Record size out of bounds");
  SetItemSize(itemSize);
}

// ---- byte array ------------------------------------------------------------------

TVQByteArray::TVQByteArray() { Reallocate(Block); }

// Allocates a zero-filled block of capacity bytes and keeps min(size, capacity) of the old bytes;
// size_ itself is not changed here.
void TVQByteArray::Reallocate(Int64 capacity) {
  std::unique_ptr<Byte[]> block(new Byte[static_cast<std::size_t>(capacity)]());
  if (size_ > 0) std::memcpy(block.get(), data_.get(), static_cast<std::size_t>(std::min(size_, capacity)));
  data_ = std::move(block);
  capacity_ = capacity;
}

// Reallocates only when n passes the capacity or falls more than Block below it, and then
// allocates n + Block. This keeps capacity within n..n+Block, so appending byte by byte
// reallocates once every Block bytes.
void TVQByteArray::SetSize(Int64 n) {
  if (n < 0 || n > MaxSize) throw EOutOfMemory("Byte array size out of range");
  if (n > capacity_ || n < capacity_ - Block) Reallocate(n + Block);
  size_ = n;
}

void TVQByteArray::AppendByte(Byte b) {
  SetSize(size_ + 1);
  data_[static_cast<std::size_t>(size_ - 1)] = b;
}

// Returns the bytes actually appended. After a short read the array is cut back to them, so no
// zero tail is left behind.
Int64 TVQByteArray::AppendFromStream(TStream* stream, Int64 count) {
  if (!stream || count <= 0) return 0;
  // A count read from a file may claim more than the stream holds: never
  // grow by more than is left, or, when that is unknown, grow piece by piece.
  const Int64 pos = stream->Position(), end = stream->Size();
  // A stream reporting a negative position, or a size below its position, is treated as having an
  // unknown length.
  const bool known = pos >= 0 && end >= pos;
  if (known) count = std::min(count, end - pos);
  // With a known length everything is read in one piece. Otherwise 1 MiB pieces are read, so a
  // claimed 4 GB on a pipe grows only as data arrives.
  const Int64 piece = known ? count : kCopyPiece;
  Int64 total = 0;
  while (total < count) {
    const Int64 want = std::min(count - total, piece);
    const Int64 at = size_;
    SetSize(at + want);
    // A negative result from Read counts as nothing read; a short read ends the loop.
    const Int64 got = std::max<Int64>(0, stream->Read(data_.get() + at, want));
    SetSize(at + got);
    total += got;
    if (got < want) break;
  }
  return total;
}

// ---- hash set ----------------------------------------------------------------------

void THash1::FreeBuckets::operator()(Bucket* p) const { std::free(p); }

// There are 2^bits buckets, with bits clamped so that, for example, 30 becomes 24. calloc
// zero-fills them.
THash1::THash1(int bits)
    : bits_(std::clamp(bits, 0, kMaxHashBits)),
      bucketCount_(std::size_t{1} << bits_),
      buckets_(static_cast<Bucket*>(std::calloc(bucketCount_, sizeof(Bucket)))) {
  if (!buckets_) throw EOutOfMemory("Out of memory");
}

// Only buckets listed in chains_ own heap items, since a single value is held inline. Walking
// chains_ therefore frees every item without visiting all the buckets.
THash1::~THash1() {
  for (std::size_t index : chains_) {
    const Bucket& b = buckets_[index];
    for (THash1Item* it = b.First; it;) {
      THash1Item* next = it->Next;
      delete it;
      it = next;
    }
  }
}

bool THash1::Insert(std::uintptr_t value) {
  int bucket;
  THash1Item* item;
  return InsertEx(value, bucket, item);
}

// The bucket is the value's low bits: with 4 bits, 0x1234 lands in bucket 4. A duplicate returns
// false with nothing changed. item stays null when the value is stored inline.
bool THash1::InsertEx(std::uintptr_t value, int& bucket, THash1Item*& item) {
  bucket = static_cast<int>(value & (bucketCount_ - 1));
  item = nullptr;
  Bucket& b = buckets_[static_cast<std::size_t>(bucket)];
  switch (b.State) {
    case kEmpty:
      b.Value = value;
      b.State = kOne;
      break;
    case kOne: {
      if (b.Value == value) return false;
      item = new THash1Item{value, nullptr, nullptr};
      // A second value moves the inline value, with the bucket's Data, into a heap head item that
      // links to the new one. The bucket is recorded in chains_ so the destructor frees both.
      b.First = new THash1Item{b.Value, item, b.Data};
      b.State = kChain;
      chains_.push_back(static_cast<std::size_t>(bucket));
      break;
    }
    // A chain bucket always holds at least two items, so last is set. A new value goes to the tail
    // after the duplicate check.
    default: {
      THash1Item* last = nullptr;
      for (THash1Item* it = b.First; it; it = it->Next) {
        if (it->Value == value) return false;
        last = it;
      }
      item = new THash1Item{value, nullptr, nullptr};
      last->Next = item;
      break;
    }
  }
  ++count_;
  return true;
}

// Hands out a reference to the bucket's Data slot; an index outside 0..BucketCount()-1 throws.
void*& THash1::BucketData(int bucket) {
  if (bucket < 0 || bucket >= BucketCount()) throw EListError("Bucket index out of bounds");
  return buckets_[static_cast<std::size_t>(bucket)].Data;
}

// Uses the same low-bit masking as InsertEx; an empty bucket gives false.
bool THash1::Contains(std::uintptr_t value) const {
  const Bucket& b = buckets_[value & (bucketCount_ - 1)];
  if (b.State == kOne) return b.Value == value;
  if (b.State == kChain)
    for (const THash1Item* it = b.First; it; it = it->Next)
      if (it->Value == value) return true;
  return false;
}

// ---- file buffer -----------------------------------------------------------------

TVQFileBuffer::~TVQFileBuffer() {
  // Free must not let an exception out of a destructor. The fallback drops views and the stream,
  // deletes a file that still has a name, and returns the reservation.
  try {
    Free();
  } catch (const Exception&) {
    // A view that cannot be written back must not keep the file alive.
    views_.clear();
    stream_.reset();
    if (!unlinked_) DeleteFile(fileName_);
    ReserveFor(0);
  }
}

namespace {

// The stream's message carries the OS's reason after a colon.
std::string FileError(const char* what, const std::string& fileName, const Exception& e) {
  // Keeps the stream message from ": " on. "Write error: disk full" becomes Cannot write the
  // temporary file "x": disk full.
  const std::string& m = e.Message();
  const std::size_t colon = m.find(": ");
  return std::string("Cannot ") + what + " the temporary file \"" + fileName + "\"" +
         (colon == std::string::npos ? std::string() : m.substr(colon));
}

}  // namespace

// A process-wide cap on one temporary file's size, checked by Allocate; -1, the starting value,
// means no cap. It is returned by reference so callers can set it.
Int64& VQTempFileSpaceLimit() {
  static Int64 limit = -1;
  return limit;
}

// Reserves or releases only the difference between reserved_ and max(size, 0). From 100, a size of
// 250 reserves 150 and a size of 40 releases 60. On refusal reserved_ stays as it was.
// ReserveFor(0) gives everything back.
bool TVQFileBuffer::ReserveFor(Int64 size) {
  const Int64 wanted = std::max<Int64>(size, 0);
  if (wanted > reserved_) {
    if (!VQReserveTempBytes(std::uint64_t(wanted - reserved_))) return false;
  } else if (wanted < reserved_) {
    VQReleaseTempBytes(std::uint64_t(reserved_ - wanted));
  }
  reserved_ = wanted;
  return true;
}

// Frees any previous file first and reserves before creating the new one. On failure it returns
// false with lastError_ set to ENOSPC or EIO, nothing reserved and the file deleted.
bool TVQFileBuffer::Allocate(const std::string& fileName, Int64 size) {
  Free();
  lastError_ = 0;
  if (size < 0) return false;
  if (!ReserveFor(size)) {
    lastError_ = ENOSPC;
    return false;
  }
  std::string name = fileName;
  // An empty name means a uniquely named file in TempFolder or the system temporary folder. Only
  // such files are unlinked once open.
  const bool fresh = name.empty();
  if (fresh) {
    const std::string folder = TempFolder.empty() ? GetTempPath() : TempFolder;
    CreateFolderPath(folder);
    name = GetTempFileName(folder, kTempPrefix);
    if (name.empty()) {
      ReserveFor(0);
      lastError_ = EIO;
      return false;
    }
  }
  try {
    stream_ = std::make_unique<TFileStream>(name, fmCreate);
    fileName_ = name;
    // Open, the file needs no name: a crash leaves nothing behind.
    if (fresh) unlinked_ = DeleteFile(name);
    const Int64 limit = VQTempFileSpaceLimit();
    // The cap is checked after the file exists, so a refusal goes through the same cleanup as a
    // stream failure.
    if (limit >= 0 && size > limit) {
      lastError_ = ENOSPC;
      throw EStreamError("No space left on device");
    }
    stream_->SetSize(size);
    // SetSize can return without growing the file; comparing the sizes catches that.
    if (stream_->Size() != size) throw EStreamError("Cannot size file");
    stream_->Reserve(size);
  } catch (const Exception&) {
    stream_.reset();
    if (!unlinked_) DeleteFile(name);
    unlinked_ = false;
    // lastError_ is already ENOSPC after the cap check; otherwise the cause is judged from the
    // disk's free room.
    if (lastError_ == 0) {
      // Told apart by the room left once the empty file is gone again.
      const Int64 room = DiskFreeSpace(ExtractFilePath(name).empty() ? std::string(".") : ExtractFilePath(name));
      // An unknown room (-1) gives EIO. A size of 2 GB with 1 GB free gives ENOSPC.
      lastError_ = room >= 0 && room < size ? ENOSPC : EIO;
    }
    fileName_.clear();
    ReserveFor(0);
    return false;
  }
  return true;
}

Int64 TVQFileBuffer::FileSize() const { return stream_ ? stream_->Size() : 0; }

// Reserves first only when growing. Written rows are flushed and the window dropped, since rows
// may lie past the new end. The reservation then follows the size the stream really has.
void TVQFileBuffer::SetSize(Int64 size) {
  if (!stream_ || size < 0) return;
  // Past the budget the file keeps its size, as on a full disk.
  if (size > reserved_ && !ReserveFor(size)) return;
  FlushRows();
  DiscardRows();
  stream_->SetSize(size);
  ReserveFor(stream_->Size());
}

// Returns a heap copy of offset..offset+size rather than a mapping, filled from the file for read
// access and zeroed otherwise. The bounds test avoids computing offset + size. A zero size still
// gets a 1-byte block, so the address is distinct.
Byte* TVQFileBuffer::MapView(int access, Int64 size, Int64 offset) {
  if (!stream_) throw EReadError("No file to map");
  if (size < 0 || offset < 0 || offset > stream_->Size() - size) throw EReadError("View outside the file");
  // A block read whole needs no clearing first: on a large image that
  // would be a second pass over every byte.
  const std::size_t bytes = static_cast<std::size_t>(size ? size : 1);
  std::unique_ptr<Byte[]> block((access & vqRead) && size > 0 ? new Byte[bytes] : new Byte[bytes]());
  if ((access & vqRead) && size > 0) {
    stream_->SetPosition(offset);
    stream_->ReadBuffer(block.get(), size);
  }
  Byte* address = block.get();
  views_.push_back({offset, size, std::move(block), access});
  return address;
}

// An unknown address is ignored. Write views go back at their offset, so where views overlap, the
// last one released wins.
void TVQFileBuffer::ReleaseView(Byte* address) {
  auto it = std::find_if(views_.begin(), views_.end(), [&](const View& v) { return v.Block.get() == address; });
  if (it == views_.end()) return;
  View view = std::move(*it);
  views_.erase(it);
  if ((view.Access & vqWrite) && stream_ && view.Size > 0) {
    stream_->SetPosition(view.Offset);
    stream_->WriteBuffer(view.Block.get(), view.Size);
  }
}

void TVQFileBuffer::ReleaseAllViews() {
  while (!views_.empty()) ReleaseView(views_.back().Block.get());
}

// Bypasses the row window; rows marked written there overwrite these bytes at the next flush.
void TVQFileBuffer::WriteAt(Int64 offset, const Byte* data, Int64 size) {
  if (!stream_) throw EWriteError("No file to write");
  if (size < 0 || offset < 0 || offset > stream_->Size() - size) throw EWriteError("Write outside the file");
  if (size == 0) return;
  stream_->SetPosition(offset);
  stream_->WriteBuffer(data, size);
}

// Views on both sides are written back and this side's written rows flushed, so the file holds
// them. The destination's window is dropped, so no stale rows cover the copied bytes.
void TVQFileBuffer::CopyTo(TVQFileBuffer* other, Int64 size, Int64 offset) {
  if (!other || other == this || !stream_ || !other->stream_) return;
  ReleaseAllViews();
  FlushRows();
  other->ReleaseAllViews();
  other->DiscardRows();
  if (size < 0 || offset < 0 || offset > stream_->Size() - size) throw EReadError("Copy outside the file");
  // A whole-file copy goes through the streams like any other: deleting the
  // destination first would lose it if the copy then failed.
  if (offset == 0 && size == stream_->Size()) {
    // A whole-file copy first sizes the destination to match, and fails before copying if it
    // cannot grow.
    other->SetSize(size);
    if (other->FileSize() != size)
      throw EWriteError("Cannot size the temporary file \"" + other->fileName_ + "\": no room for it");
  }
  // One extra byte keeps the buffer non-empty when size is 0.
  std::unique_ptr<Byte[]> piece(new Byte[static_cast<std::size_t>(std::min(size, kCopyPiece) + 1)]);
  stream_->SetPosition(offset);
  other->stream_->SetPosition(offset);
  for (Int64 done = 0; done < size;) {
    const Int64 n = std::min(size - done, kCopyPiece);
    stream_->ReadBuffer(piece.get(), n);
    other->stream_->WriteBuffer(piece.get(), n);
    done += n;
  }
}

// Drops the row window and layout, and drops the views without writing them back. It then closes
// and deletes the file unless it was unlinked, and returns the reservation. With no file, only the
// views are cleared.
void TVQFileBuffer::Free() {
  DiscardRows();
  window_.reset();
  written_.clear();
  rowLength_ = rowCount_ = windowRows_ = 0;
  if (!stream_) {
    views_.clear();
    return;
  }
  views_.clear();
  stream_.reset();
  if (!unlinked_) DeleteFile(fileName_);
  unlinked_ = false;
  fileName_.clear();
  ReserveFor(0);
}

// ---- whole rows ---------------------------------------------------------------

void TVQFileBuffer::SetRowLayout(Int64 rowLength, Int64 rowCount) {
  // The window holds WindowBytes / rowLength rows, clamped to 1..rowCount, so a row longer than
  // WindowBytes still gets a one-row window. A non-positive length gives no rows. previousFirst_
  // is reset so the next load starts at its row.
  DiscardRows();
  previousFirst_ = -1;
  rowLength_ = rowLength > 0 ? rowLength : 0;
  rowCount_ = rowLength_ > 0 && rowCount > 0 ? rowCount : 0;
  windowRows_ = rowCount_ > 0 ? std::clamp<Int64>(WindowBytes / rowLength_, 1, rowCount_) : 0;
  window_.reset();
  written_.assign(static_cast<std::size_t>(windowRows_), false);
}

// Forgets the window without writing it back; the buffer itself is kept.
void TVQFileBuffer::DiscardRows() {
  windowFirst_ = -1;
  windowCount_ = 0;
  windowAccess_ = 0;
  std::fill(written_.begin(), written_.end(), false);
}

void TVQFileBuffer::WriteWindow() {
  if (windowFirst_ < 0 || !stream_) return;
  // Runs of rows handed out for writing; rows never handed out keep the
  // file's bytes even when the window was never read.
  try {
    for (Int64 i = 0; i < windowCount_;) {
      if (!written_[static_cast<std::size_t>(i)]) {
        ++i;
        continue;
      }
      Int64 j = i;
      while (j < windowCount_ && written_[static_cast<std::size_t>(j)]) written_[static_cast<std::size_t>(j++)] = false;
      // One write per run of marked rows, at its own file offset. The flags are cleared as they
      // are used, so a second flush writes nothing.
      stream_->WriteBufferAt(window_.get() + i * rowLength_, (j - i) * rowLength_, (windowFirst_ + i) * rowLength_);
      i = j;
    }
  } catch (const EStreamError& e) {
    DiscardRows();
    throw EWriteError(FileError("write", fileName_, e));
  }
}

void TVQFileBuffer::FlushRows() { WriteWindow(); }

void TVQFileBuffer::LoadWindow(Int64 row, int access) {
  WriteWindow();
  DiscardRows();
  if (!stream_ || row < 0 || row >= rowCount_) throw EReadError("Row outside the temporary file");
  if (!window_) window_.reset(new Byte[static_cast<std::size_t>(windowRows_ * rowLength_)]);
  // Walking up the rows, the window ends at the row; otherwise it starts
  // there, so either way of walking reads each row once.
  Int64 first = row + 1 == previousFirst_ ? row - windowRows_ + 1 : row;
  first = std::clamp<Int64>(first, 0, rowCount_ - windowRows_);
  const Int64 count = std::min(windowRows_, rowCount_ - first);
  if (access & vqRead) {
    try {
      stream_->ReadBufferAt(window_.get(), count * rowLength_, first * rowLength_);
    } catch (const EStreamError& e) {
      throw EReadError(FileError("read", fileName_, e));
    }
  } else {
    // A write-only load reads nothing; PageRow reloads for a reader later.
    std::memset(window_.get(), 0, static_cast<std::size_t>(count * rowLength_));
  }
  windowFirst_ = previousFirst_ = first;
  windowCount_ = count;
  windowAccess_ = access;
}

// The pointer lasts until a PageRow outside the window, a flush, a discard or a resize.
Byte* TVQFileBuffer::PageRow(Int64 row, int access) {
  const bool held = windowFirst_ >= 0 && row >= windowFirst_ && row < windowFirst_ + windowCount_;
  // A window loaded for writing only holds zeros where nothing was written,
  // not the file's bytes, so a reader needs it loaded again.
  if (!held || ((access & vqRead) && !(windowAccess_ & vqRead))) LoadWindow(row, access);
  const Int64 i = row - windowFirst_;
  if (access & vqWrite) {
    written_[static_cast<std::size_t>(i)] = true;
    windowAccess_ |= vqWrite;
  }
  return window_.get() + i * rowLength_;
}

// ---- streams ------------------------------------------------------------------------

std::int64_t TNulStream::Advance(std::int64_t count) {
  if (count <= 0) return 0;
  std::int64_t end;
  if (__builtin_add_overflow(position_, count, &end)) return 0;
  position_ = end;
  if (position_ > size_) size_ = position_;
  return count;
}

std::int64_t TNulStream::Read(void*, std::int64_t count) { return Advance(count); }
std::int64_t TNulStream::Write(const void*, std::int64_t count) { return Advance(count); }

// From the end, the offset is subtracted, so a positive offset moves backwards. Overflow or a
// negative target returns -1 and leaves the position as it was. A seek past the end from the
// beginning or the current position extends the size; one from the end does not.
std::int64_t TNulStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  std::int64_t target;
  bool overflow;
  switch (origin) {
    case soBeginning:
      target = offset;
      overflow = false;
      break;
    case soCurrent:
      overflow = __builtin_add_overflow(position_, offset, &target);
      break;
    default:
      overflow = __builtin_sub_overflow(size_, offset, &target);
      break;
  }
  if (overflow || target < 0) return -1;
  position_ = target;
  if (origin != soEnd && position_ > size_) size_ = position_;
  return position_;
}

TVQMemStream::TVQMemStream(const void* data, std::int64_t size) {
  // A null pointer or a size of 0 or less gives an empty stream.
  SetPointer(const_cast<void*>(data), data && size > 0 ? size : 0);
}

// Reports failure through aborting instead of throwing. A negative length, a null stream or data,
// a short write or a stream error sets it, and zero length does nothing. It is never cleared, so a
// caller can check it once after many writes.
void SafeStreamWrite(TStream* stream, bool& aborting, const void* data, Int64 length) {
  if (length <= 0) {
    if (length < 0) aborting = true;
    return;
  }
  if (!stream || !data) {
    aborting = true;
    return;
  }
  try {
    if (stream->Write(data, length) < length) aborting = true;
  } catch (const EStreamError&) {
    aborting = true;
  }
}

// Ends the text with CR LF and writes it in one call.
void WriteLine(TStream* stream, const std::string& text) {
  std::string line = text;
  line += "\r\n";
  stream->WriteBuffer(line.data(), static_cast<std::int64_t>(line.size()));
}
