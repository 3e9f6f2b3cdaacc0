/*
 * Implements the stream classes. TStream builds whole-buffer reads and writes, measuring and
 * copying on the virtual Read, Write and Seek that each subclass supplies. THandleStream maps
 * those calls to a file descriptor, retrying interrupted calls and capping each transfer, and
 * TFileStream opens or adopts that descriptor and takes an flock for the share mode.
 * TCustomMemoryStream serves a block of memory with its own position, TMemoryStream grows a heap
 * block as it is written, and TStringStream and TResourceStream sit on these. A stream that cannot
 * seek is read as it comes by ReadStreamRest, TSeekableSource or TPulledStream, which keeps pulled
 * bytes in fixed pieces up to a bound and reads at most one byte past it.
 */
#include "platform/rtl/files/Streams.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/rtl/core/Exceptions.h"
#include "platform/rtl/files/FileUtils.h"
#include "platform/rtl/files/Resources.h"
#include "platform/rtl/files/SafeSave.h"

namespace {
// One OS call moves at most this much, well under SSIZE_MAX everywhere.
constexpr std::int64_t kMaxTransfer = std::int64_t{1} << 30;
// Block size for the buffers of CopyFrom and ReadStreamRest, and the least that one pull asks its
// source for.
constexpr std::int64_t kCopyBlock = 64 * 1024;
// Memory streams grow in blocks of this size.
constexpr std::int64_t kMemoryDelta = 8 * 1024;

// The position origin + offset, or -1 when it is negative or overflows.
std::int64_t SeekTarget(std::int64_t base, std::int64_t offset) {
  std::int64_t target = 0;
  // The overflow is reported rather than wrapped, so a base of INT64_MAX plus an offset of 1 gives
  // -1, not a negative position.
  if (__builtin_add_overflow(base, offset, &target) || target < 0) return -1;
  return target;
}
}  // namespace

// ---- TStream ----------------------------------------------------------------

void TStream::ReadBuffer(void* buffer, std::int64_t count) {
  // Unlike Read, this fills all count bytes or throws EReadError; a stream that ends early throws
  // after copying what it had.
  if (count <= 0) return;
  auto* p = static_cast<unsigned char*>(buffer);
  // Pipes and terminals may hand over less than asked without being at the end.
  while (count > 0) {
    std::int64_t n = Read(p, count);
    if (n <= 0) throw EReadError("Stream read error");
    p += n;
    count -= n;
  }
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count) {
  if (count <= 0) return;
  auto* p = static_cast<const unsigned char*>(buffer);
  while (count > 0) {
    // Each Write may take only part of the rest; a Write that takes nothing throws, which is how a
    // short write on a full disk reaches the writer.
    std::int64_t n = Write(p, count);
    if (n <= 0) throw EWriteError("Stream write error");
    p += n;
    count -= n;
  }
}

// Measures by seeking to the end and back; if the current position cannot be read (-1) the stream
// is left at its end, and a failed seek to the end reports 0.
std::int64_t TStream::Size() {
  std::int64_t pos = Seek(0, soCurrent);
  std::int64_t end = Seek(0, soEnd);
  if (pos >= 0) Seek(pos, soBeginning);
  return end < 0 ? 0 : end;
}

void TStream::SetSize(std::int64_t) {}

// A count of 0 means the whole source from its start: the source is rewound and measured, so a 100
// 000-byte source is copied as 65 536 and then 34 464 bytes. The result is count, because any
// short read throws.
std::int64_t TStream::CopyFrom(TStream* source, std::int64_t count) {
  if (!source || count < 0) return 0;
  if (count == 0) {
    source->SetPosition(0);
    count = source->Size();
  }
  // Sized min(count, block), so a small copy does not allocate 64 KB.
  std::vector<unsigned char> buffer(static_cast<std::size_t>(std::min(count, kCopyBlock)));
  std::int64_t left = count;
  while (left > 0) {
    std::int64_t n = std::min(left, kCopyBlock);
    source->ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    left -= n;
  }
  return count;
}

// ---- THandleStream ------------------------------------------------------------

std::int64_t THandleStream::Read(void* buffer, std::int64_t count) {
  // A read interrupted by a signal is retried; any other error returns 0, the same as the end of
  // the file.
  if (count <= 0 || handle_ < 0) return 0;
  ssize_t n;
  do {
    n = ::read(handle_, buffer, static_cast<std::size_t>(std::min(count, kMaxTransfer)));
  } while (n < 0 && errno == EINTR);
  return n < 0 ? 0 : n;
}

std::int64_t THandleStream::Write(const void* buffer, std::int64_t count) {
  if (count <= 0 || handle_ < 0) return 0;
  auto* p = static_cast<const unsigned char*>(buffer);
  std::int64_t done = 0;
  // Loops over partial writes, each capped at kMaxTransfer, and returns what was written when a
  // call fails or writes nothing; after a failed call errno still holds the reason for callers to
  // read.
  while (done < count) {
    ssize_t n = ::write(handle_, p + done, static_cast<std::size_t>(std::min(count - done, kMaxTransfer)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

std::int64_t THandleStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  // soBeginning, and any other origin value, maps to SEEK_SET.
  int whence = origin == soCurrent ? SEEK_CUR : origin == soEnd ? SEEK_END : SEEK_SET;
  off_t r = ::lseek(handle_, static_cast<off_t>(offset), whence);
  return r < 0 ? -1 : static_cast<std::int64_t>(r);
}

std::int64_t THandleStream::Size() {
  struct stat st {};
  // A regular file reports its size from fstat without moving the position; pipes and other files
  // fall back to the seek-based measure.
  if (::fstat(handle_, &st) == 0 && S_ISREG(st.st_mode)) return st.st_size;
  return TStream::Size();
}

void THandleStream::SetSize(std::int64_t newSize) {
  if (newSize < 0) throw EStreamError("Invalid stream size");
  std::int64_t pos = Seek(0, soCurrent);
  if (::ftruncate(handle_, static_cast<off_t>(newSize)) != 0)
    throw EStreamError(std::string("Cannot set the stream size: ") + std::strerror(errno));
  // ftruncate leaves the offset alone, so a position past the new end is moved to that end.
  if (pos > newSize) Seek(0, soEnd);
}

// pread leaves the descriptor's position where it was; reaching the end of the file before count
// bytes throws rather than returning a short count.
void THandleStream::ReadBufferAt(void* buffer, std::int64_t count, std::int64_t offset) {
  if (count <= 0) return;
  if (offset < 0) throw EReadError("Stream read error: negative offset");
  auto* p = static_cast<unsigned char*>(buffer);
  while (count > 0) {
    const ssize_t n = ::pread(handle_, p, static_cast<std::size_t>(std::min(count, kMaxTransfer)), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EReadError(std::string("Stream read error: ") + std::strerror(errno));
    if (n == 0) throw EReadError("Stream read error: read past the end");
    p += n;
    count -= n;
    offset += n;
  }
}

void THandleStream::WriteBufferAt(const void* buffer, std::int64_t count, std::int64_t offset) {
  if (count <= 0) return;
  if (offset < 0) throw EWriteError("Stream write error: negative offset");
  auto* p = static_cast<const unsigned char*>(buffer);
  while (count > 0) {
    const ssize_t n = ::pwrite(handle_, p, static_cast<std::size_t>(std::min(count, kMaxTransfer)), offset);
    if (n < 0 && errno == EINTR) continue;
    // A pwrite that writes nothing is reported as ENOSPC.
    if (n <= 0) throw EWriteError(std::string("Stream write error: ") + std::strerror(n < 0 ? errno : ENOSPC));
    p += n;
    count -= n;
    offset += n;
  }
}

// posix_fallocate allocates from offset 0 up to size and returns its error instead of setting
// errno, hence the test r == EINTR and strerror(r).
void THandleStream::Reserve(std::int64_t size) {
  if (size < 0) throw EStreamError("Invalid stream size");
  if (size == 0) return;
  int r;
  do {
    r = ::posix_fallocate(handle_, 0, static_cast<off_t>(size));
  } while (r == EINTR);
  if (r != 0) throw EStreamError(std::string("Cannot reserve room for the file: ") + std::strerror(r));
}

// ---- TFileStream ----------------------------------------------------------------

namespace {
[[noreturn]] void RaiseOpenError(bool create, const std::string& fileName, const std::string& reason) {
  std::string text = (create ? "Cannot create file \"" : "Cannot open file \"") + fileName + "\". " + reason;
  // A create failure raises EFCreateError and any other failure raises EFOpenError.
  if (create) throw EFCreateError(text);
  throw EFOpenError(text);
}

// Takes the advisory lock mode's share flag asks for on fd, closing it when
// another holder refuses.
void ShareFileHandle(int fd, unsigned mode, bool create, const std::string& fileName) {
  // Only the share bits count: exclusive and deny-read take an exclusive flock, deny-write takes a
  // shared one, and any other value takes no lock. LOCK_NB makes a conflicting lock fail at once
  // instead of waiting.
  const unsigned share = mode & 0xF0u;
  int lock = 0;
  if (share == fmShareExclusive || share == fmShareDenyRead) lock = LOCK_EX;
  else if (share == fmShareDenyWrite) lock = LOCK_SH;
  if (lock == 0) return;
  int r;
  do {
    r = ::flock(fd, lock | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    ::close(fd);
    RaiseOpenError(create, fileName, "The file is in use by another process");
  }
}
}  // namespace

TFileStream::TFileStream(const std::string& fileName, unsigned mode, unsigned rights)
    : THandleStream(-1), fileName_(fileName) {
  // Every bit of fmCreate must be set for the mode to count as a create.
  const bool create = (mode & fmCreate) == fmCreate;
  int flags = O_CLOEXEC;
  if (create) {
    // A create opens the file for reading and writing and truncates an existing file to zero.
    flags |= O_RDWR | O_CREAT | O_TRUNC;
  } else {
    switch (mode & 3) {
      case fmOpenRead: flags |= O_RDONLY; break;
      case fmOpenWrite: flags |= O_WRONLY; break;
      case fmOpenReadWrite: flags |= O_RDWR; break;
      // A value in the low two bits that matches none of the three access modes is refused.
      default: RaiseOpenError(false, fileName, "Invalid open mode");
    }
  }
  int fd;
  do {
    // rights are the permission bits for a newly created file; open applies the umask to them.
    fd = ::open(fileName.c_str(), flags, static_cast<mode_t>(rights));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) RaiseOpenError(create, fileName, std::strerror(errno));

  struct stat st {};
  // open succeeds on a folder when only reading, so a folder is refused here with EISDIR.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    RaiseOpenError(create, fileName, std::strerror(EISDIR));
  }
  ShareFileHandle(fd, mode, create, fileName);
  // handle_ stays -1 until the lock has been taken.
  handle_ = fd;
}

// Adopts a descriptor that is already open and only applies the share lock; if the lock is
// refused, the descriptor passed in is closed before the error.
TFileStream::TFileStream(int handle, const std::string& fileName, unsigned mode)
    : THandleStream(-1), fileName_(fileName) {
  ShareFileHandle(handle, mode, false, fileName);
  handle_ = handle;
}

// OpenRegularFile runs before the base is built; the descriptor it returns is opened for reading,
// and only the share bits of share are kept.
TRegularFileStream::TRegularFileStream(const std::string& fileName, unsigned share)
    : TFileStream(OpenRegularFile(fileName), fileName, fmOpenRead | (share & 0xF0u)) {}

TFileStream::~TFileStream() {
  if (handle_ >= 0) ::close(handle_);
}

// ---- TCustomMemoryStream --------------------------------------------------------

void TCustomMemoryStream::SetPointer(void* memory, std::int64_t size) {
  memory_ = memory;
  // A negative size is stored as 0.
  size_ = size < 0 ? 0 : size;
}

std::int64_t TCustomMemoryStream::Read(void* buffer, std::int64_t count) {
  // Copies what lies between the position and the size; at or past the end it returns 0, so a
  // position past the end reads nothing.
  if (count <= 0 || position_ >= size_) return 0;
  std::int64_t n = std::min(count, size_ - position_);
  std::memcpy(buffer, static_cast<const unsigned char*>(memory_) + position_, static_cast<std::size_t>(n));
  position_ += n;
  return n;
}

// A plain memory stream refuses writes by reporting 0; TMemoryStream overrides this.
std::int64_t TCustomMemoryStream::Write(const void*, std::int64_t) { return 0; }

// Seeking past the end is allowed; only a negative or overflowing target returns -1 and leaves the
// position as it was.
std::int64_t TCustomMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  std::int64_t base = origin == soCurrent ? position_ : origin == soEnd ? size_ : 0;
  std::int64_t target = SeekTarget(base, offset);
  if (target < 0) return -1;
  position_ = target;
  return position_;
}

void TCustomMemoryStream::SaveToStream(TStream* stream) {
  // Writes all size bytes, whatever the current position.
  if (stream && size_ > 0) stream->WriteBuffer(memory_, size_);
}

void TCustomMemoryStream::SaveToFile(const std::string& fileName) {
  // Goes through SafeSaveFile, so the target is replaced whole or left as it was.
  SafeSaveFile(fileName, [this](TStream& out) { SaveToStream(&out); });
}

// ---- TMemoryStream ----------------------------------------------------------------

TMemoryStream::~TMemoryStream() { std::free(Memory()); }

// Never shrinks below the stored size. A capacity of 0 frees the block; any other capacity goes to
// realloc, and when realloc fails the old block stays in place and an exception is thrown.
void TMemoryStream::SetCapacity(std::int64_t newCapacity) {
  if (newCapacity < Size()) newCapacity = Size();
  if (newCapacity > kMaxSize) throw EStreamError("Out of memory while expanding memory stream");
  if (newCapacity == capacity_) return;
  void* p = nullptr;
  if (newCapacity == 0) {
    std::free(Memory());
  } else {
    p = std::realloc(Memory(), static_cast<std::size_t>(newCapacity));
    if (!p) throw EStreamError("Out of memory while expanding memory stream");
  }
  capacity_ = newCapacity;
  SetPointer(p, Size());
}

void TMemoryStream::Reserve(std::int64_t needed) {
  // Grown by half again and rounded up to 8 KB: with a capacity of 10 000 and 10 001 needed,
  // max(10 001, 15 000) is 15 000, which rounds to 16 384.
  if (needed <= capacity_) return;
  if (needed > kMaxSize) throw EStreamError("Out of memory while expanding memory stream");
  // Grow by half again so a run of small writes stays linear.
  std::int64_t grown = std::max(needed, capacity_ + capacity_ / 2);
  grown = (grown + kMemoryDelta - 1) / kMemoryDelta * kMemoryDelta;
  SetCapacity(std::min(grown, kMaxSize));
}

// Added bytes are zeroed; shrinking keeps the capacity and pulls the position back to the new end.
void TMemoryStream::SetSize(std::int64_t newSize) {
  if (newSize < 0) throw EStreamError("Invalid stream size");
  std::int64_t old = Size();
  Reserve(newSize);
  auto* mem = static_cast<unsigned char*>(Memory());
  if (newSize > old) std::memset(mem + old, 0, static_cast<std::size_t>(newSize - old));
  SetPointer(mem, newSize);
  if (position_ > newSize) position_ = newSize;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count) {
  if (count <= 0) return 0;
  std::int64_t end = 0;
  // Checked before any memory is touched, so a failed write leaves the stream unchanged.
  if (__builtin_add_overflow(position_, count, &end) || end > kMaxSize)
    throw EStreamError("Out of memory while expanding memory stream");
  if (end > Size()) {
    // Zero-fills the gap a seek beyond the end left, so no stale heap bytes
    // end up in the stream.
    SetSize(end);
  }
  std::memcpy(static_cast<unsigned char*>(Memory()) + position_, buffer, static_cast<std::size_t>(count));
  position_ = end;
  return count;
}

// Unlike SetSize(0), this also releases the capacity.
void TMemoryStream::Clear() {
  std::free(Memory());
  SetPointer(nullptr, 0);
  capacity_ = 0;
  position_ = 0;
}

// kMostUnsizedLoad bounds only a stream that cannot be measured.
void TMemoryStream::LoadFromStream(TStream* stream) { LoadFromStream(stream, kMostUnsizedLoad); }

void TMemoryStream::LoadFromStream(TStream* stream, std::int64_t maxBytes, const std::function<bool()>& stop) {
  // Loading a stream into itself is ignored; the source is rewound, so the whole source is loaded,
  // not just the rest after its position.
  if (!stream || stream == this) return;
  stream->SetPosition(0);
  if (!StreamCanSeek(*stream)) {
    // A pipe or a decompressing stream: the rest of it, as the bytes come.
    Clear();
    // kMaxSize - 1 leaves room for the one byte past the bound that ReadStreamRest uses to find a
    // longer stream.
    if (!ReadStreamRest(*stream, *this, std::min(maxBytes, kMaxSize - 1), stop)) {
      Clear();
      throw EStreamError("Stream too large or its reading stopped");
    }
    position_ = 0;
    return;
  }
  std::int64_t count = stream->Size();
  // A measured stream is sized once and filled by one ReadBuffer, which throws if the stream ends
  // early.
  SetSize(count);
  if (count > 0) stream->ReadBuffer(Memory(), count);
  position_ = 0;
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&file);
}

// ---- streams that cannot seek -------------------------------------------------------

bool StreamCanSeek(TStream& stream) {
  // A pulled stream goes back over what it took, and measuring it would
  // read it to its end.
  if (dynamic_cast<TPulledStream*>(&stream)) return true;
  // Any failure to answer means the stream cannot be measured.
  try {
    const std::int64_t at = stream.Position();
    // A stream counts as seekable only when its size is above its position, so an empty stream, or
    // one already read to its end, is read as it comes.
    return at >= 0 && stream.Size() > at;
  } catch (...) {
    return false;
  }
}

// Appends from the target's position and returns false when the source holds more than maxBytes or
// stop asks to end, possibly after part has been written. With maxBytes 10 and a 20-byte pipe, 11
// bytes are read and the result is false.
bool ReadStreamRest(TStream& stream, TMemoryStream& target, std::int64_t maxBytes, const TStreamStop& stop) {
  // Room for the byte past the bound within what a memory stream holds.
  maxBytes = std::clamp<std::int64_t>(maxBytes, 0, TMemoryStream::kMaxSize - 1);
  std::int64_t hint = 0;
  if (StreamCanSeek(stream)) {
    hint = stream.Size() - stream.Position();
    // A measured stream over the bound is refused before anything is read.
    if (hint > maxBytes) return false;
  }
  const std::int64_t start = target.Position();
  // A stream that says how much it holds gets one reservation.
  if (hint > 0 && start + hint > target.Capacity()) target.SetCapacity(start + hint);
  std::vector<unsigned char> block(std::size_t(std::min(kCopyBlock, maxBytes + 1)));
  std::int64_t have = 0;
  // One byte past the bound tells a stream that holds more.
  while (have <= maxBytes) {
    if (stop && stop()) return false;
    // Capped at maxBytes + 1 - have, so at most one byte past the bound is ever taken.
    const std::int64_t n = stream.Read(block.data(), std::min(std::int64_t(block.size()), maxBytes + 1 - have));
    if (n <= 0) break;
    target.WriteBuffer(block.data(), n);
    have += n;
  }
  return have <= maxBytes;
}

// A seekable stream is used as it is; any other stream is copied into memory, and when the copy is
// too large or is stopped, fits_ turns false and copy_ stays empty.
TSeekableSource::TSeekableSource(TStream& stream, std::int64_t maxBytes, const TStreamStop& stop) : stream_(stream) {
  if (StreamCanSeek(stream)) return;
  auto copy = std::make_unique<TMemoryStream>();
  if (!ReadStreamRest(stream, *copy, maxBytes, stop)) {
    fits_ = false;
    return;
  }
  copy->SetPosition(0);
  copy_ = std::move(copy);
}

// ---- TPulledStream ----------------------------------------------------------------

namespace {
// Pulled bytes are kept in pieces of this size, so taking more never moves
// what was taken (a growing block would, twice its size at each move).
constexpr std::int64_t kPullPiece = std::int64_t{1} << 20;
// What one pull asks the source for at least: a read of a few bytes does
// not become a system call each.
constexpr std::int64_t kPullAhead = kCopyBlock;
}  // namespace

TPulledStream::TPulledStream(TStream& source, std::int64_t maxBytes, TStreamStop stop)
    : source_(source), most_(std::clamp<std::int64_t>(maxBytes, 0, TMemoryStream::kMaxSize - 1)),
      stop_(std::move(stop)) {}

// Pulls until pulled_ reaches end, the source ends, or stop asks to end; the last two block every
// later pull. With most_ 100 and end 150, limit is 101, so one byte past the bound is fetched and
// exceeded_ is set.
void TPulledStream::PullTo(std::int64_t end) {
  // Read-ahead stays within the bound; only a read that needs the byte past
  // it asks for that byte.
  const std::int64_t limit = end > most_ ? most_ + 1 : most_;
  end = std::min(end, limit);
  while (pulled_ < end && !ended_ && !stopped_) {
    if (stop_ && stop_()) {
      stopped_ = true;
      break;
    }
    const std::size_t piece = std::size_t(pulled_ / kPullPiece);
    const std::int64_t offset = pulled_ % kPullPiece;
    // Pieces are allocated on demand and never moved, so bytes already pulled keep their address;
    // their contents start uninitialised, and only the first pulled_ bytes are ever read back.
    if (piece == chunks_.size()) chunks_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(kPullPiece));
    // At least kPullAhead where the piece and the limit allow: with pulled_ 1 048 000 and end 1
    // 048 010, only 576 bytes are left in the piece, so 576 are asked for.
    const std::int64_t ask =
        std::min({kPullPiece - offset, std::max(end - pulled_, kPullAhead), limit - pulled_});
    std::int64_t n = 0;
    try {
      n = source_.Read(chunks_[piece].get() + offset, ask);
    } catch (...) {
      // An exception from the source is stored in failure_ and ends the pulling, the same as end
      // of input.
      failure_ = std::current_exception();
      n = 0;
    }
    if (n <= 0) {
      ended_ = true;
      break;
    }
    // min keeps a source that reports more than it was asked for from pushing pulled_ past the
    // bytes actually stored.
    pulled_ += std::min(n, ask);
  }
  if (pulled_ > most_) exceeded_ = true;
}

std::int64_t TPulledStream::Read(void* buffer, std::int64_t count) {
  if (count <= 0) return 0;
  if (position_ >= most_) {
    // Only a read from the bound itself looks whether more follows; one
    // from past it is refused without reading up to there.
    if (position_ == most_) PullTo(most_ + 1);
    TellCut();
    return 0;
  }
  std::int64_t end = 0;
  // An overflowing position_ + count is clipped to the bound.
  if (__builtin_add_overflow(position_, count, &end)) end = most_;
  PullTo(std::min(end, most_));
  const std::int64_t n = std::min(count, Visible() - position_);
  if (n < count) TellCut();
  if (n <= 0) return 0;
  auto* out = static_cast<std::uint8_t*>(buffer);
  // Copies piece by piece, because one read may cross the boundary between two pieces.
  for (std::int64_t done = 0; done < n;) {
    const std::int64_t at = position_ + done;
    const std::int64_t take = std::min(n - done, kPullPiece - at % kPullPiece);
    std::memcpy(out + done, chunks_[std::size_t(at / kPullPiece)].get() + at % kPullPiece, std::size_t(take));
    done += take;
  }
  position_ += n;
  return n;
}

std::int64_t TPulledStream::Write(const void*, std::int64_t) {
  // A pulled stream refuses writes with an exception.
  throw EStreamError("Can't write to a stream read as it comes");
}

std::int64_t TPulledStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  std::int64_t base = position_;
  if (origin == soBeginning) base = 0;
  // Seeking from the end measures first, which pulls up to one byte past the bound.
  if (origin == soEnd) base = Size();
  const std::int64_t target = SeekTarget(base, offset);
  if (target < 0) return -1;
  position_ = target;
  return position_;
}

std::int64_t TPulledStream::Size() {
  // Measuring pulls the source to one byte past the bound, so measuring a pipe reads it.
  PullTo(most_ + 1);
  TellCut();
  return Visible();
}

// Pulls only up to end; an end past the bound answers false without reading.
bool TPulledStream::Holds(std::int64_t end) {
  if (end <= Visible()) return true;
  if (end > most_) return false;
  PullTo(end);
  if (Visible() >= end) return true;
  TellCut();
  return false;
}

// Whether count bytes follow the position; an unknown position or an overflow answers false.
bool StreamHasBytes(TStream& stream, std::int64_t count) {
  if (count <= 0) return true;
  const std::int64_t at = stream.Position();
  std::int64_t end = 0;
  if (at < 0 || __builtin_add_overflow(at, count, &end)) return false;
  return StreamHolds(stream, end);
}

bool StreamHolds(TStream& stream, std::int64_t end) {
  if (end <= 0) return true;
  // A pulled stream is asked through Holds, which pulls only as far as end, instead of being
  // measured whole.
  if (auto* pulled = dynamic_cast<TPulledStream*>(&stream)) return pulled->Holds(end);
  return stream.Size() >= end;
}

// Returns the bytes left, capped at most. When a pulled stream's bound lies farther than most,
// only at + most is pulled, so a long pipe is not read up to its bound.
std::int64_t StreamBytesLeftUpTo(TStream& stream, std::int64_t most) {
  const std::int64_t at = stream.Position();
  if (at < 0 || most <= 0) return 0;
  if (auto* pulled = dynamic_cast<TPulledStream*>(&stream)) {
    // Up to the bound only by measuring, which tells a longer stream.
    if (most < pulled->Bound() - at) {
      pulled->Holds(at + most);
      return std::clamp<std::int64_t>(pulled->Available() - at, 0, most);
    }
  }
  return std::clamp<std::int64_t>(stream.Size() - at, 0, most);
}

std::int64_t StreamSizeAtHand(TStream& stream) {
  // A pulled stream answers with KnownSize instead of Size, which would pull up to the bound.
  if (auto* pulled = dynamic_cast<TPulledStream*>(&stream)) return pulled->KnownSize();
  return stream.Size();
}

// ---- TStringStream ----------------------------------------------------------------

TStringStream::TStringStream(const std::string& data) {
  WriteString(data);
  // WriteString leaves the position at the end; setting it back to 0 makes reads start at the
  // data.
  position_ = 0;
}

std::string TStringStream::DataString() const {
  if (!Memory()) return std::string();
  // StoredSize bytes become the string, not the whole capacity.
  return std::string(static_cast<const char*>(Memory()), static_cast<std::size_t>(StoredSize()));
}

std::string TStringStream::ReadString(std::int64_t count) {
  if (count <= 0) return std::string();
  std::int64_t left = Size() - position_;
  // A count past the end gives a shorter string, never padding.
  std::string s(static_cast<std::size_t>(std::max<std::int64_t>(0, std::min(count, left))), '\0');
  if (!s.empty()) Read(s.data(), static_cast<std::int64_t>(s.size()));
  return s;
}

void TStringStream::WriteString(const std::string& s) { WriteBuffer(s.data(), static_cast<std::int64_t>(s.size())); }

// ---- TResourceStream ----------------------------------------------------------------

TResourceStream::TResourceStream(const std::string& resName, const std::string& resType)
    : TResourceStream(0, resName, resType) {}

// The first argument is not used; an empty resType matches any type.
TResourceStream::TResourceStream(std::uintptr_t, const std::string& resName, const std::string& resType) {
  TResourceData res = FindResourceData(resType, resName);
  // A missing resource throws EResNotFound rather than giving an empty stream.
  if (!res) throw EResNotFound("Resource " + resName + " not found");
  // Read-only: Write is refused, so the cast never leads to a store.
  SetPointer(const_cast<unsigned char*>(res.Data), static_cast<std::int64_t>(res.Size));
}

// Throws, unlike TCustomMemoryStream::Write, which reports 0.
std::int64_t TResourceStream::Write(const void*, std::int64_t) {
  throw EStreamError("Can't write to a read-only resource stream");
}
