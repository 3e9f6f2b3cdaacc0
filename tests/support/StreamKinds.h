// Streams over the same bytes as a reader meets them: in memory, a file, a
// file with other data before and after, and kinds that cannot go back (a
// real pipe, a stream that answers like one, and one that raises when asked
// for its end, as a decompressing stream does), for the tests that a load
// reads every kind alike.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/core/Exceptions.h"
#include "platform/rtl/files/Streams.h"

namespace streamkinds {

using Bytes = std::vector<std::uint8_t>;

// Answers as a pipe does: no position, size 0, reads in small parts.
class TPipeLikeStream : public TStream {
 public:
  explicit TPipeLikeStream(Bytes data, std::int64_t part = 1000) : data_(std::move(data)), part_(part) {}
  std::int64_t Read(void* buffer, std::int64_t count) override {
    const std::int64_t n = std::min({count, part_, std::int64_t(data_.size()) - at_});
    if (n <= 0) return 0;
    std::memcpy(buffer, data_.data() + at_, std::size_t(n));
    at_ += n;
    return n;
  }
  std::int64_t Write(const void*, std::int64_t) override { return 0; }
  std::int64_t Seek(std::int64_t, TSeekOrigin) override { return -1; }
  std::int64_t Consumed() const { return at_; }

 private:
  Bytes data_;
  std::int64_t part_;
  std::int64_t at_ = 0;
};

// Answers as a decompressing stream does: the position is the bytes read
// so far, a seek to 0 starts again, forward seeks skip, and anything else
// (the end, going back, staying) raises.
class TForwardOnlyStream : public TStream {
 public:
  explicit TForwardOnlyStream(Bytes data) : data_(std::move(data)) {}
  std::int64_t Read(void* buffer, std::int64_t count) override {
    const std::int64_t n = std::min(count, std::int64_t(data_.size()) - at_);
    if (n <= 0) return 0;
    std::memcpy(buffer, data_.data() + at_, std::size_t(n));
    at_ += n;
    return n;
  }
  std::int64_t Write(const void*, std::int64_t) override { throw EStreamError("read only"); }
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
    if (origin == soBeginning && offset == 0) return at_ = 0;
    if ((origin == soCurrent && offset >= 0) || (origin == soBeginning && offset > at_)) {
      at_ = std::min(origin == soCurrent ? at_ + offset : offset, std::int64_t(data_.size()));
      return at_;
    }
    throw EStreamError("Invalid stream operation");
  }

 private:
  Bytes data_;
  std::int64_t at_ = 0;
};

// Answers as a pipe does and never ends: the head's bytes, then zeros or
// bytes of a fixed pseudo-random sequence for ever. Counts what was read.
class TEndlessStream : public TStream {
 public:
  enum class TTail { Zeros, Garbage };
  explicit TEndlessStream(Bytes head = {}, TTail tail = TTail::Zeros) : head_(std::move(head)), tail_(tail) {}
  std::int64_t Read(void* buffer, std::int64_t count) override {
    auto* out = static_cast<std::uint8_t*>(buffer);
    for (std::int64_t i = 0; i < count; ++i, ++at_) {
      if (at_ < std::int64_t(head_.size())) {
        out[i] = head_[std::size_t(at_)];
      } else if (tail_ == TTail::Zeros) {
        std::memset(out + i, 0, std::size_t(count - i));
        at_ += count - i;
        break;
      } else {
        seed_ = seed_ * 1103515245u + 12345u;
        out[i] = std::uint8_t(seed_ >> 23);
      }
    }
    return std::max<std::int64_t>(count, 0);
  }
  std::int64_t Write(const void*, std::int64_t) override { return 0; }
  std::int64_t Seek(std::int64_t, TSeekOrigin) override { return -1; }
  std::int64_t Consumed() const { return at_; }

 private:
  Bytes head_;
  TTail tail_;
  std::uint32_t seed_ = 12345;
  std::int64_t at_ = 0;
};

// Answers as a pipe does and raises EReadError once `good` bytes are read,
// as a decompressing stream does on corrupt data.
class TRaisingStream : public TStream {
 public:
  explicit TRaisingStream(std::int64_t good) : good_(good) {}
  std::int64_t Read(void* buffer, std::int64_t count) override {
    if (at_ >= good_) throw EReadError("corrupt data");
    const std::int64_t n = std::min(count, good_ - at_);
    std::memset(buffer, 0, std::size_t(n));
    at_ += n;
    return n;
  }
  std::int64_t Write(const void*, std::int64_t) override { return 0; }
  std::int64_t Seek(std::int64_t, TSeekOrigin) override { return -1; }

 private:
  std::int64_t good_;
  std::int64_t at_ = 0;
};

// A real pipe holding the bytes, its writing end closed: reads see them and
// then the end. The pipe is made large enough to hold them (at most 1 MiB,
// the system's usual limit), so nothing has to write while the test reads.
class TFilledPipe {
 public:
  explicit TFilledPipe(const Bytes& data) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    read_ = fds[0];
    if (std::int64_t(data.size()) >= 65536) ::fcntl(fds[1], F_SETPIPE_SZ, int(data.size()));
    THandleStream w(fds[1]);
    // Non-blocking, so data past the pipe's room fails here instead of hanging.
    ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
    ok_ = w.Write(data.data(), std::int64_t(data.size())) == std::int64_t(data.size());
    ::close(fds[1]);
    stream_ = std::make_unique<THandleStream>(read_);
  }
  ~TFilledPipe() {
    if (read_ >= 0) ::close(read_);
  }
  TFilledPipe(const TFilledPipe&) = delete;
  TFilledPipe& operator=(const TFilledPipe&) = delete;
  // False when the pipe could not take the bytes.
  bool Ok() const { return ok_; }
  THandleStream& Stream() { return *stream_; }

 private:
  int read_ = -1;
  bool ok_ = false;
  std::unique_ptr<THandleStream> stream_;
};

// A file in a private folder, removed with the object.
class TScratchFile {
 public:
  explicit TScratchFile(const Bytes& data, const std::string& name = "data") {
    char folder[] = "/tmp/lumiqa_streamkinds_XXXXXX";
    if (::mkdtemp(folder)) folder_ = folder;
    path_ = folder_ + "/" + name;
    if (FILE* f = std::fopen(path_.c_str(), "wb")) {
      std::fwrite(data.data(), 1, data.size(), f);
      std::fclose(f);
    }
  }
  ~TScratchFile() {
    std::remove(path_.c_str());
    ::rmdir(folder_.c_str());
  }
  TScratchFile(const TScratchFile&) = delete;
  TScratchFile& operator=(const TScratchFile&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string folder_, path_;
};

enum class TKind { Memory, File, MidFile, Pipe, PipeLike, ForwardOnly };

inline const char* KindName(TKind k) {
  switch (k) {
    case TKind::Memory: return "memory";
    case TKind::File: return "file";
    case TKind::MidFile: return "mid-file";
    case TKind::Pipe: return "pipe";
    case TKind::PipeLike: return "pipe-like";
    case TKind::ForwardOnly: return "forward-only";
  }
  return "?";
}

constexpr TKind kAllKinds[] = {TKind::Memory, TKind::File,     TKind::MidFile,
                               TKind::Pipe,   TKind::PipeLike, TKind::ForwardOnly};

// Bytes put before and after the picture in a mid-file stream.
inline Bytes MidFilePadding(std::size_t n, std::uint8_t seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = std::uint8_t(seed + i * 31);
  return b;
}

// One stream of a kind over data, positioned at the data's first byte. A
// mid-file stream has 100 bytes before the data and 100 after it.
class TKindStream {
 public:
  TKindStream(TKind kind, const Bytes& data) {
    switch (kind) {
      case TKind::Memory: {
        auto m = std::make_unique<TMemoryStream>();
        m->WriteBuffer(data.data(), std::int64_t(data.size()));
        m->SetPosition(0);
        stream_ = std::move(m);
        break;
      }
      case TKind::File:
      case TKind::MidFile: {
        const bool mid = kind == TKind::MidFile;
        Bytes all = mid ? MidFilePadding(100, 7) : Bytes();
        all.insert(all.end(), data.begin(), data.end());
        if (mid) {
          const Bytes after = MidFilePadding(100, 91);
          all.insert(all.end(), after.begin(), after.end());
        }
        file_ = std::make_unique<TScratchFile>(all);
        auto f = std::make_unique<TFileStream>(file_->Path(), fmOpenRead);
        f->SetPosition(mid ? 100 : 0);
        stream_ = std::move(f);
        break;
      }
      case TKind::Pipe:
        pipe_ = std::make_unique<TFilledPipe>(data);
        ok_ = pipe_->Ok();
        break;
      case TKind::PipeLike:
        stream_ = std::make_unique<TPipeLikeStream>(data);
        break;
      case TKind::ForwardOnly:
        stream_ = std::make_unique<TForwardOnlyStream>(data);
        break;
    }
  }
  bool Ok() const { return ok_; }
  TStream& Stream() { return pipe_ ? static_cast<TStream&>(pipe_->Stream()) : *stream_; }

 private:
  bool ok_ = true;
  std::unique_ptr<TScratchFile> file_;
  std::unique_ptr<TFilledPipe> pipe_;
  std::unique_ptr<TStream> stream_;
};

}  // namespace streamkinds
