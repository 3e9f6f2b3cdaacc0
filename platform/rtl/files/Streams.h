// Streams: the abstract TStream and its file, memory, string and resource
// kinds. ReadBuffer and WriteBuffer raise on a short transfer.
//
// Positions and counts are 64-bit. Read or Write with a count <= 0 moves
// nothing and returns 0. A Seek that would land before the start (or
// overflow) fails: it returns -1 and leaves the position where it was.
#pragma once
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/core/Object.h"

enum TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TStream : public TObject {
 public:
  std::string ClassName() const override { return "TStream"; }

  // Transfer up to count bytes; return how many moved (0 at the end).
  virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
  virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
  // Returns the new position.
  virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;

  // Raise EReadError / EWriteError when fewer than count bytes move.
  void ReadBuffer(void* buffer, std::int64_t count);
  void WriteBuffer(const void* buffer, std::int64_t count);

  std::int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(std::int64_t pos) { Seek(pos, soBeginning); }
  // The base finds the size by seeking to the end and back.
  virtual std::int64_t Size();
  // The base does nothing (read-only kinds keep it so).
  virtual void SetSize(std::int64_t newSize);

  // Copies count bytes from source's position; count 0 copies the whole
  // source from its start. Returns the bytes copied; a negative count
  // copies nothing.
  std::int64_t CopyFrom(TStream* source, std::int64_t count);
};

// TFileStream modes: one access value or'ed with one share value, or
// fmCreate (which opens read-write, creating or emptying the file).
constexpr unsigned fmCreate = 0xFF00;
constexpr unsigned fmOpenRead = 0x0000;
constexpr unsigned fmOpenWrite = 0x0001;
constexpr unsigned fmOpenReadWrite = 0x0002;
constexpr unsigned fmShareCompat = 0x0000;
constexpr unsigned fmShareExclusive = 0x0010;
constexpr unsigned fmShareDenyWrite = 0x0020;
constexpr unsigned fmShareDenyRead = 0x0030;
constexpr unsigned fmShareDenyNone = 0x0040;

// A stream over a file descriptor it does not own. Read and Write return 0
// on an OS error, so ReadBuffer/WriteBuffer report it (a full disk is a
// short write). Seek returns -1 on a descriptor that cannot seek.
class THandleStream : public TStream {
 public:
  explicit THandleStream(int handle) : handle_(handle) {}
  std::string ClassName() const override { return "THandleStream"; }
  int Handle() const { return handle_; }

  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() override;
  // Truncates or extends the file; raises EStreamError when the OS refuses.
  // A position beyond the new end moves to the end.
  void SetSize(std::int64_t newSize) override;

  // Exactly count bytes at offset, leaving the position alone. A short
  // transfer raises EReadError (a read past the end) or EWriteError, with
  // the OS's reason ("No space left on device") in the message.
  void ReadBufferAt(void* buffer, std::int64_t count, std::int64_t offset);
  void WriteBufferAt(const void* buffer, std::int64_t count, std::int64_t offset);
  // Gives the file real blocks for its first size bytes (growing it when it
  // is shorter), so that writing within them later cannot fail for want of
  // space. Raises EStreamError with the reason when the disk cannot hold them.
  void Reserve(std::int64_t size);

 protected:
  int handle_;
};

// Opens a file by the framework's modes; raises EFOpenError "Cannot open
// file \"name\". reason" or, for fmCreate, EFCreateError "Cannot create
// file ...". Directories are refused.
//
// Share flags are advisory locks (flock), honoured between TFileStreams and
// other flock users, in this process too, never by plain readers/writers:
// fmShareExclusive and fmShareDenyRead take an exclusive lock,
// fmShareDenyWrite a shared one (so deny-write readers coexist), and
// fmShareCompat/fmShareDenyNone none. A conflicting lock fails the open.
class TFileStream : public THandleStream {
 public:
  TFileStream(const std::string& fileName, unsigned mode, unsigned rights = 0666);
  ~TFileStream() override;
  std::string ClassName() const override { return "TFileStream"; }
  const std::string& FileName() const { return fileName_; }

 protected:
  // Takes handle, open on fileName, and applies mode's share flag to it
  // (closing it when the lock is refused).
  TFileStream(int handle, const std::string& fileName, unsigned mode);

 private:
  std::string fileName_;
};

// A file named by a file or a user, opened for reading through
// OpenRegularFile: the open never blocks, and a FIFO, device or folder
// raises EFOpenError at once. share is one of the share flags.
class TRegularFileStream : public TFileStream {
 public:
  explicit TRegularFileStream(const std::string& fileName, unsigned share = fmShareDenyWrite);
  std::string ClassName() const override { return "TRegularFileStream"; }
};

// A stream over one block of memory. Reads and seeks work on the block;
// writing is left to the derived kinds (the base writes nothing and returns
// 0), so a view over foreign memory is a small derived class.
class TCustomMemoryStream : public TStream {
 public:
  std::string ClassName() const override { return "TCustomMemoryStream"; }
  void* Memory() const { return memory_; }

  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  // Seeking beyond the end is allowed; reads there return 0.
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() override { return size_; }

  void SaveToStream(TStream* stream);
  // Through SafeSaveFile: a failed save raises EFCreateError and leaves the
  // file as it was.
  void SaveToFile(const std::string& fileName);

 protected:
  void SetPointer(void* memory, std::int64_t size);
  std::int64_t StoredSize() const { return size_; }
  std::int64_t position_ = 0;

 private:
  void* memory_ = nullptr;
  std::int64_t size_ = 0;
};

// A growable memory stream it owns. Writing past the end grows it and
// zero-fills any gap left by a seek beyond the end.
class TMemoryStream : public TCustomMemoryStream {
 public:
  // Largest size a memory stream grows to; beyond it SetSize and Write raise
  // EStreamError instead of asking the allocator for absurd amounts.
  static constexpr std::int64_t kMaxSize = std::int64_t{16} << 30;

  TMemoryStream() = default;
  ~TMemoryStream() override;
  std::string ClassName() const override { return "TMemoryStream"; }

  std::int64_t Write(const void* buffer, std::int64_t count) override;
  // Keeps the content up to newSize (new bytes are zero); a position beyond
  // the new end moves to the end. Raises EStreamError when out of memory.
  void SetSize(std::int64_t newSize) override;
  void Clear();
  std::int64_t Capacity() const { return capacity_; }
  void SetCapacity(std::int64_t newCapacity);

  // The most LoadFromStream takes from a stream that cannot tell its size
  // (a pipe, a socket): memory follows what arrives, so an endless one is
  // refused here rather than at kMaxSize.
  static constexpr std::int64_t kMostUnsizedLoad = std::int64_t{1} << 30;

  // Replaces the content with the whole of stream (from its start; the rest
  // of one that cannot go back, as a pipe) or of the file; the position
  // goes back to 0. A stream that cannot go back is read no further than
  // maxBytes and until stop says so (asked before every read): past either
  // it raises EStreamError and the content is empty.
  void LoadFromStream(TStream* stream);
  void LoadFromStream(TStream* stream, std::int64_t maxBytes, const std::function<bool()>& stop = {});
  void LoadFromFile(const std::string& fileName);

 private:
  void Reserve(std::int64_t needed);
  std::int64_t capacity_ = 0;
};

// Whether the stream tells where it stands and how long it is, so a reader
// may measure it and go back: not a pipe or a socket (position -1, size 0),
// nor a kind that raises when asked for its end (a decompressing stream),
// nor one with nothing left by its own count, which may only not know.
bool StreamCanSeek(TStream& stream);

// Asked before every read from a stream read as it comes (a slow socket may
// give a byte a millisecond): true ends the reading there.
using TStreamStop = std::function<bool()>;

// Appends the rest of stream, from its position to its end, to target at
// target's position, block by block as the bytes come: memory follows what
// arrives, never a size the stream claims. False when the stream holds more
// than maxBytes: reading stops one byte past them (a stream that can seek
// and says so is not read at all) and target keeps what was appended; false
// too when stop ended the reading first.
bool ReadStreamRest(TStream& stream, TMemoryStream& target, std::int64_t maxBytes, const TStreamStop& stop = {});

// What a reader that measures its stream and goes back reads: the caller's
// stream when it can seek, else the rest of it read into memory, which then
// starts where the caller's stream stood. Fits() is false when such a
// stream held more than maxBytes; nothing is kept then.
class TSeekableSource {
 public:
  TSeekableSource(TStream& stream, std::int64_t maxBytes, const TStreamStop& stop = {});

  TStream& Stream() { return copy_ ? *copy_ : stream_; }
  bool Fits() const { return fits_; }
  // Whether the bytes were read into memory.
  bool Copied() const { return copy_ != nullptr; }

 private:
  TStream& stream_;
  std::unique_ptr<TMemoryStream> copy_;
  bool fits_ = true;
};

// A stream that can go back over one that cannot (a pipe, a socket, a
// decompressing stream), read from where that one stood: its bytes are
// pulled as reads reach them and kept, so a reader may go back anywhere it
// has been, and a reader that gives up stops the reading. At most maxBytes
// are taken: a read that starts at the bound pulls one byte more to tell a
// longer stream (Exceeded) and gets nothing, one from past the bound gets
// nothing without reading, and the source is never read past that byte. stop is asked before every pull; once it says so, or the
// source raises (the exception is kept for the caller), the stream ends
// where it is. Size() and a seek from the end pull to the end; Holds pulls
// no further than it is asked. Read only.
class TPulledStream : public TStream {
 public:
  TPulledStream(TStream& source, std::int64_t maxBytes, TStreamStop stop = {});
  std::string ClassName() const override { return "TPulledStream"; }

  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() override;

  // Whether the stream holds its first end bytes; an end past the bound is
  // refused without reading.
  bool Holds(std::int64_t end);
  // The size when the source has come to its end, else -1.
  std::int64_t KnownSize() const { return ended_ ? Visible() : -1; }
  // The bytes a reader may see so far, and the most it ever may.
  std::int64_t Available() const { return Visible(); }
  std::int64_t Bound() const { return most_; }
  // Bytes taken from the source so far (the one past the bound included).
  std::int64_t Pulled() const { return pulled_; }
  bool Exceeded() const { return exceeded_; }
  bool Stopped() const { return stopped_; }
  // What the source raised, if it did.
  std::exception_ptr Failure() const { return failure_; }
  // Whether the stream ends short of the source's end: the bound passed,
  // stop, or the source raised.
  bool Cut() const { return exceeded_ || stopped_ || failure_; }
  // Told each time a reader comes to where the stream was cut (a read or a
  // measure that wanted more), so a load that needed what was cut off
  // fails even when its reader would make do with less.
  std::function<void()> OnCut;

 private:
  void PullTo(std::int64_t end);
  void TellCut() {
    if (Cut() && OnCut) OnCut();
  }
  std::int64_t Visible() const { return pulled_ < most_ ? pulled_ : most_; }

  TStream& source_;
  std::int64_t most_;
  TStreamStop stop_;
  std::vector<std::unique_ptr<std::uint8_t[]>> chunks_;
  std::int64_t pulled_ = 0, position_ = 0;
  bool ended_ = false, stopped_ = false, exceeded_ = false;
  std::exception_ptr failure_;
};

// Whether stream holds at least count bytes from its position, or its
// first end bytes: a pulled stream is read no further than that, any other
// is measured.
bool StreamHasBytes(TStream& stream, std::int64_t count);
bool StreamHolds(TStream& stream, std::int64_t end);
// The bytes from the position to the end, counted no further than most (a
// pulled stream is read no further than that).
std::int64_t StreamBytesLeftUpTo(TStream& stream, std::int64_t most);
// The size when it is known without reading on: -1 for a pulled stream
// that has not come to its end.
std::int64_t StreamSizeAtHand(TStream& stream);

// A memory stream holding a byte string.
class TStringStream : public TMemoryStream {
 public:
  explicit TStringStream(const std::string& data = std::string());
  std::string ClassName() const override { return "TStringStream"; }
  std::string DataString() const;
  // Reads up to count bytes from the position.
  std::string ReadString(std::int64_t count);
  void WriteString(const std::string& s);
};

// Read-only view of an embedded resource, found by name and type ignoring
// case ("LumiqaSelfTest", "RCDATA"). A missing resource raises EResNotFound
// "Resource %s not found"; Write raises EStreamError.
class TResourceStream : public TCustomMemoryStream {
 public:
  TResourceStream(const std::string& resName, const std::string& resType);
  // The instance handle is accepted for the framework's shape; 0 means this
  // module and every resource lives in this module.
  TResourceStream(std::uintptr_t instance, const std::string& resName, const std::string& resType);
  std::string ClassName() const override { return "TResourceStream"; }
  std::int64_t Write(const void* buffer, std::int64_t count) override;
};
