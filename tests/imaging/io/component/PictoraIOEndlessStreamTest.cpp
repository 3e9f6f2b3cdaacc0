// Streams without a size that never end, given to every stream entry with
// the component's own budget: a load takes from them what its readers ask
// for, so one whose first bytes are no picture, or whose data cannot go on
// making one, is refused long before MaxStreamBytes. An abort asked for
// while a threaded load waits for a slow stream ends it between two reads,
// and a photo of a few megabytes loads from a real pipe with the defaults.
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "imaging/core/base/vqzdefs.h"
#include "imaging/core/base/vqzutils_budget.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/io/component/pictoraio.h"
#include "imaging/io/component/pictoraio_params.h"
#include "imaging/io/component/vqmio.h"
#include "imaging/io/formats/pcxfilter.h"
#include "imaging/io/formats/vqj2000.h"
#include "platform/rtl/files/Streams.h"
#include "platform/rtl/threads/Threads.h"
#include "tests/imaging/io/component/MioTestView.h"
#include "tests/imaging/io/component/RealFiltersFixture.h"
#include "tests/support/StreamKinds.h"

namespace {

using streamkinds::Bytes;
using streamkinds::TEndlessStream;
using TTail = TEndlessStream::TTail;

// The most the first bytes of a stream cost to tell: the PNM content test
// scans a megabyte for its tokens, and the JPEG codec passes over a
// megabyte of stray bytes (and reads a block of 64 KiB past them) before it
// takes the data to end.
constexpr std::int64_t kFirstBytes = std::int64_t(2) << 20;

class IOEndlessStreams : public TRealFiltersTest {
 protected:
  void SetUp() override {
    TRealFiltersTest::SetUp();
    InstallPcxFilter();
    InstallJ2kFilter();
    ASSERT_EQ(VQResourceBudget().MaxStreamBytes, std::int64_t(1) << 30);
  }
};

Bytes EsSaved(int type, int w, int h) {
  TPictoraIO io(nullptr);
  FillNoise(*io.Image(), w, h, 99);
  TMemoryStream m;
  io.SaveToStreamFormat(&m, type);
  EXPECT_FALSE(io.Aborting) << type;
  const auto* p = static_cast<const std::uint8_t*>(m.Memory());
  return Bytes(p, p + m.Size());
}

struct TEsEntry {
  const char* name;
  std::function<void(TPictoraIO&, TStream*, int)> run;
  bool loads;
};

const std::vector<TEsEntry>& EsEntries() {
  static const std::vector<TEsEntry> entries = {
      {"LoadFromStream", [](TPictoraIO& io, TStream* s, int) { io.LoadFromStream(s); }, true},
      {"LoadFromStreamFormat", [](TPictoraIO& io, TStream* s, int type) { io.LoadFromStreamFormat(s, type); }, true},
      {"LoadFormatFromStream", [](TPictoraIO& io, TStream* s, int type) { io.LoadFormatFromStream(type, s); }, true},
      {"ParamsFromStream", [](TPictoraIO& io, TStream* s, int) { io.ParamsFromStream(s); }, false},
      {"ParamsFromStreamFormat", [](TPictoraIO& io, TStream* s, int type) { io.ParamsFromStreamFormat(s, type); },
       false},
  };
  return entries;
}

struct TEsMioEntry {
  const char* name;
  void (TPictoraMIO::*load)(TStream*);
};
constexpr TEsMioEntry kEsMioEntries[] = {{"LoadTiff", &TPictoraMIO::LoadTiff},
                                         {"LoadGif", &TPictoraMIO::LoadGif},
                                         {"LoadIcon", &TPictoraMIO::LoadIcon},
                                         {"LoadDcx", &TPictoraMIO::LoadDcx}};

// Zeros and bytes of no format, through every entry and every type a
// reader is built in for: refused after the first bytes.
TEST_F(IOEndlessStreams, AStreamOfNoPictureIsRefusedAfterItsFirstBytes) {
  const int types[] = {ioTIFF, ioGIF, ioJPEG, ioPCX, ioBMP, ioICO, ioCUR,
                       ioPNG,  ioTGA, ioPXM,  ioJP2, ioJ2K, ioDCX, ioWBMP};
  for (TTail tail : {TTail::Zeros, TTail::Garbage}) {
    for (const TEsEntry& entry : EsEntries()) {
      for (int type : types) {
        SCOPED_TRACE(std::string(tail == TTail::Zeros ? "zeros" : "garbage") + " through " + entry.name +
                     " as type " + std::to_string(type));
        TEndlessStream s({}, tail);
        TPictoraIO io(nullptr);
        int finished = 0;
        io.OnFinishWork = [&finished](TObject*) { ++finished; };
        entry.run(io, &s, type);
        EXPECT_LE(s.Consumed(), kFirstBytes);
        EXPECT_EQ(finished, 1);
        if (entry.loads) {
          EXPECT_TRUE(io.Aborting);
          EXPECT_TRUE(io.Image()->IsEmpty());
        }
      }
    }
    for (const TEsMioEntry& entry : kEsMioEntries) {
      SCOPED_TRACE(std::string(tail == TTail::Zeros ? "zeros" : "garbage") + " through " + entry.name);
      TEndlessStream s({}, tail);
      TMioTestView view;
      TPictoraMIO mio(nullptr);
      mio.SetAttachedMView(&view);
      (mio.*entry.load)(&s);
      EXPECT_TRUE(mio.Aborting);
      EXPECT_EQ(view.GetImageCount(), 0);
      EXPECT_LE(s.Consumed(), kFirstBytes);
    }
  }
}

// The start of a picture followed by zeros or bytes of no format, for ever:
// a JPEG's start marker alone, the first 64 bytes of a file (its header)
// and its first half. The readers stop where the data can no longer go on
// making the picture, or where the picture is whole.
TEST_F(IOEndlessStreams, APictureStartFollowedByNoPictureStopsWhereTheReaderGivesUp) {
  struct TStart {
    std::string name;
    int type;
    Bytes head;
  };
  std::vector<TStart> starts = {{"JPEG start marker", ioJPEG, {0xFF, 0xD8, 0xFF}}};
  const std::pair<const char*, int> formats[] = {
      {"JPEG", ioJPEG}, {"PNG", ioPNG}, {"GIF", ioGIF}, {"TIFF", ioTIFF}, {"BMP", ioBMP}};
  for (const auto& [name, type] : formats) {
    const Bytes all = EsSaved(type, 256, 200);
    ASSERT_GT(all.size(), 20000u) << name;
    starts.push_back({std::string(name) + " header", type, Bytes(all.begin(), all.begin() + 64)});
    starts.push_back(
        {std::string(name) + " first half", type, Bytes(all.begin(), all.begin() + std::ptrdiff_t(all.size() / 2))});
  }
  for (const TStart& start : starts) {
    for (TTail tail : {TTail::Zeros, TTail::Garbage}) {
      for (const TEsEntry& entry : EsEntries()) {
        SCOPED_TRACE(start.name + (tail == TTail::Zeros ? " and zeros" : " and garbage") + " through " +
                     entry.name);
        TEndlessStream s(start.head, tail);
        TPictoraIO io(nullptr);
        entry.run(io, &s, start.type);
        EXPECT_LE(s.Consumed(), std::int64_t(start.head.size()) + kFirstBytes);
        // A start marker or a header cut off has no picture after it.
        if (entry.loads && start.head.size() <= 64 && start.type != ioBMP) EXPECT_TRUE(io.Aborting);
      }
      for (const TEsMioEntry& entry : kEsMioEntries) {
        if (std::strcmp(entry.name, "LoadTiff") != 0 && std::strcmp(entry.name, "LoadGif") != 0) continue;
        if ((start.type == ioTIFF) != (std::strcmp(entry.name, "LoadTiff") == 0) || start.type == ioJPEG) continue;
        SCOPED_TRACE(start.name + (tail == TTail::Zeros ? " and zeros" : " and garbage") + " through " +
                     entry.name);
        TEndlessStream s(start.head, tail);
        TMioTestView view;
        TPictoraMIO mio(nullptr);
        mio.SetAttachedMView(&view);
        (mio.*entry.load)(&s);
        EXPECT_LE(s.Consumed(), std::int64_t(start.head.size()) + kFirstBytes);
      }
    }
  }
}

// Gives the picture's bytes and then zeros for ever, as a pipe does. Once
// `gate` bytes are given, the next read waits for the test to open the
// gate; past it every read gives one byte, as a slow socket does. A load
// that never stops ends all the same after `most` bytes past the gate.
class TGatedStream : public TStream {
 public:
  TGatedStream(Bytes data, std::int64_t gate, std::int64_t most)
      : data_(std::move(data)), gate_(gate), most_(most) {}
  std::int64_t Read(void* buffer, std::int64_t count) override {
    if (count <= 0) return 0;
    std::unique_lock<std::mutex> lock(lock_);
    if (at_ >= gate_) {
      waiting_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return open_; });
      if (++past_ > most_) return 0;
      count = 1;
    } else {
      count = std::min(count, gate_ - at_);
    }
    auto* out = static_cast<std::uint8_t*>(buffer);
    for (std::int64_t i = 0; i < count; ++i, ++at_) out[i] = at_ < std::int64_t(data_.size()) ? data_[std::size_t(at_)] : 0;
    return count;
  }
  std::int64_t Write(const void*, std::int64_t) override { return 0; }
  std::int64_t Seek(std::int64_t, TSeekOrigin) override { return -1; }

  // Whether a read came to the gate within the time.
  bool WaitAtGate(std::chrono::seconds within) {
    std::unique_lock<std::mutex> lock(lock_);
    return changed_.wait_for(lock, within, [this] { return waiting_; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(lock_);
    open_ = true;
    changed_.notify_all();
  }
  std::int64_t PastGate() {
    std::lock_guard<std::mutex> lock(lock_);
    return past_;
  }

 private:
  Bytes data_;
  const std::int64_t gate_, most_;
  std::mutex lock_;
  std::condition_variable changed_;
  bool waiting_ = false, open_ = false;
  std::int64_t at_ = 0, past_ = 0;
};

// A threaded load reading a slow stream without a size: the abort asked
// for while it waits in a read ends it at the next read, however much the
// stream still holds, through every entry that loads. The request does not
// outlive the load: a load on the caller's thread afterwards reads on.
TEST_F(IOEndlessStreams, AnAbortEndsAThreadedLoadBetweenTwoReadsOfASlowStream) {
  const Bytes png = EsSaved(ioPNG, 256, 200);
  for (const TEsEntry& entry : EsEntries()) {
    if (!entry.loads) continue;
    SCOPED_TRACE(entry.name);
    TGatedStream slow(png, 5000, std::int64_t(png.size()) * 4);
    TVQBitmap target;
    TPictoraIO io(nullptr);
    io.SetAttachedBitmap(&target);
    io.Asynchronous = true;
    std::atomic<int> finished{0};
    io.OnFinishWork = [&finished](TObject*) { ++finished; };
    entry.run(io, &slow, ioPNG);
    const bool atGate = slow.WaitAtGate(std::chrono::seconds(30));
    io.RequestAbort();
    slow.Open();
    io.WaitThreads(true);
    ASSERT_TRUE(atGate);
    // The read that waited at the gate, no other.
    EXPECT_LE(slow.PastGate(), 1);
    EXPECT_TRUE(io.Aborting);
    EXPECT_EQ(io.IOThreadCount(), 0);
    EXPECT_EQ(finished.load(), 1);
    io.Asynchronous = false;
    streamkinds::TPipeLikeStream pipe(png, 4096);
    entry.run(io, &pipe, ioPNG);
    EXPECT_FALSE(io.Aborting);
    EXPECT_EQ(target.GetWidth(), 256);
  }
}

// Writes the bytes into a pipe on a thread of its own, as another program
// would; a broken pipe (the reader gone) ends the writing.
class TPipeWriter {
 public:
  explicit TPipeWriter(const Bytes& data) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    read_ = fds[0];
    writer_ = std::thread([fd = fds[1], &data] {
      sigset_t pipeSignal;
      sigemptyset(&pipeSignal);
      sigaddset(&pipeSignal, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
      std::size_t at = 0;
      while (at < data.size()) {
        const ssize_t n = ::write(fd, data.data() + at, data.size() - at);
        if (n <= 0) break;
        at += std::size_t(n);
      }
      ::close(fd);
    });
  }
  ~TPipeWriter() {
    if (read_ >= 0) ::close(read_);
    if (writer_.joinable()) writer_.join();
  }
  TPipeWriter(const TPipeWriter&) = delete;
  TPipeWriter& operator=(const TPipeWriter&) = delete;
  int ReadEnd() const { return read_; }

 private:
  int read_ = -1;
  std::thread writer_;
};

// A photo of a few megabytes, of noise so that it does not compress, piped
// by another thread and loaded with the component's own budget, pixel for
// pixel as from memory.
TEST_F(IOEndlessStreams, APhotoOfAFewMegabytesLoadsFromARealPipeWithTheDefaults) {
  for (int type : {ioPNG, ioBMP}) {
    SCOPED_TRACE(type);
    const Bytes data = EsSaved(type, 1200, 900);
    ASSERT_GT(data.size(), std::size_t(3) << 20);
    TPictoraIO want(nullptr);
    want.LoadFromBuffer(data.data(), std::int64_t(data.size()), type);
    ASSERT_FALSE(want.Aborting);
    TPipeWriter pipe(data);
    ASSERT_GE(pipe.ReadEnd(), 0);
    THandleStream stream(pipe.ReadEnd());
    TPictoraIO io(nullptr);
    io.LoadFromStream(&stream);
    ASSERT_FALSE(io.Aborting);
    ASSERT_EQ(io.Image()->GetWidth(), 1200);
    ASSERT_EQ(io.Image()->GetHeight(), 900);
    for (int y = 0; y < 900; ++y)
      ASSERT_EQ(std::memcmp(io.Image()->GetScanline(y), want.Image()->GetScanline(y), 1200 * 3), 0) << "row " << y;
  }
}

}  // namespace
