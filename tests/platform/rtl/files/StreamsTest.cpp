#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "platform/rtl/core/Exceptions.h"
#include "platform/rtl/files/FileUtils.h"
#include "platform/rtl/files/Streams.h"
#include "tests/support/FifoWatch.h"
#include "tests/support/StreamKinds.h"

namespace {
// A fresh file name in a private folder, removed afterwards.
class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/lumiqa_streams_XXXXXX";
    dir_ = ::mkdtemp(tmpl);
  }
  ~TempDir() { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
};

std::string ReadAll(TStream& s) {
  std::string out(static_cast<std::size_t>(s.Size()), '\0');
  s.SetPosition(0);
  s.ReadBuffer(out.data(), static_cast<std::int64_t>(out.size()));
  return out;
}
}  // namespace

TEST(MemoryStream, WritePastEndGrowsAndZeroFillsTheGap) {
  TMemoryStream m;
  m.WriteBuffer("ab", 2);
  EXPECT_EQ(m.Seek(10, soBeginning), 10);
  EXPECT_EQ(m.Size(), 2);  // seeking alone does not grow
  m.WriteBuffer("z", 1);
  ASSERT_EQ(m.Size(), 11);
  std::string data(static_cast<const char*>(m.Memory()), 11);
  EXPECT_EQ(data, std::string("ab") + std::string(8, '\0') + "z");
  EXPECT_EQ(m.Position(), 11);
}

TEST(MemoryStream, GrowsAcrossManySmallWritesKeepingContent) {
  TMemoryStream m;
  for (int i = 0; i < 100000; ++i) {
    unsigned char b = static_cast<unsigned char>(i * 7);
    ASSERT_EQ(m.Write(&b, 1), 1);
  }
  ASSERT_EQ(m.Size(), 100000);
  EXPECT_GE(m.Capacity(), m.Size());
  auto* p = static_cast<const unsigned char*>(m.Memory());
  for (int i = 0; i < 100000; i += 997) ASSERT_EQ(p[i], static_cast<unsigned char>(i * 7)) << i;
}

TEST(MemoryStream, SeekOriginsAndInvalidTargets) {
  TStringStream s("0123456789");
  struct Case {
    std::int64_t start, offset;
    TSeekOrigin origin;
    std::int64_t expected;  // -1: refused, position unchanged
  } cases[] = {
      {0, 3, soBeginning, 3}, {5, 2, soCurrent, 7},  {5, -5, soCurrent, 0},  {0, -3, soEnd, 7},
      {0, 4, soEnd, 14},      {4, -5, soCurrent, -1}, {0, -11, soEnd, -1},  {3, INT64_MAX, soCurrent, -1},
  };
  for (const Case& c : cases) {
    s.SetPosition(c.start);
    EXPECT_EQ(s.Seek(c.offset, c.origin), c.expected) << c.start << " " << c.offset;
    EXPECT_EQ(s.Position(), c.expected < 0 ? c.start : c.expected);
  }
}

TEST(MemoryStream, ReadAtOrBeyondEndAndNegativeCountsMoveNothing) {
  TStringStream s("abc");
  char buf[8] = {};
  EXPECT_EQ(s.Read(buf, -1), 0);
  EXPECT_EQ(s.Write(buf, -5), 0);
  s.SetPosition(2);
  EXPECT_EQ(s.Read(buf, 8), 1);
  EXPECT_EQ(buf[0], 'c');
  EXPECT_EQ(s.Read(buf, 8), 0);
  s.SetPosition(100);
  EXPECT_EQ(s.Read(buf, 8), 0);
  EXPECT_EQ(s.Size(), 3);
}

TEST(MemoryStream, ShortReadBufferRaisesReadError) {
  TStringStream s("abc");
  char buf[4];
  s.SetPosition(1);
  EXPECT_THROW(s.ReadBuffer(buf, 3), EReadError);
  try {
    s.SetPosition(0);
    s.ReadBuffer(buf, 4);
    FAIL();
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message(), "Stream read error");
  }
}

TEST(MemoryStream, SetSizeTruncatesClampsPositionAndZeroExtends) {
  TStringStream s("abcdef");
  s.SetPosition(5);
  s.SetSize(3);
  EXPECT_EQ(s.Position(), 3);
  EXPECT_EQ(s.DataString(), "abc");
  s.SetSize(5);
  EXPECT_EQ(s.DataString(), std::string("abc\0\0", 5));
  EXPECT_THROW(s.SetSize(-1), EStreamError);
  EXPECT_THROW(s.SetSize(TMemoryStream::kMaxSize + 1), EStreamError);
  EXPECT_EQ(s.Size(), 5);
  s.Clear();
  EXPECT_EQ(s.Size(), 0);
  EXPECT_EQ(s.Position(), 0);
  EXPECT_EQ(s.Memory(), nullptr);
}

TEST(MemoryStream, CopyFromWholeAndPart) {
  TStringStream src("hello world");
  TMemoryStream dst;
  src.SetPosition(6);
  EXPECT_EQ(dst.CopyFrom(&src, 0), 11);  // 0: all of it, from the start
  EXPECT_EQ(ReadAll(dst), "hello world");
  TMemoryStream part;
  src.SetPosition(6);
  EXPECT_EQ(part.CopyFrom(&src, 5), 5);
  EXPECT_EQ(ReadAll(part), "world");
  src.SetPosition(8);
  EXPECT_THROW(part.CopyFrom(&src, 5), EReadError);
}

TEST(MemoryStream, ReadOnlyViewOverForeignMemory) {
  // The shape of a read-only view: the base writes nothing and SetSize is a no-op.
  struct View : TCustomMemoryStream {
    View(void* p, std::int64_t n) { SetPointer(p, n); }
  };
  char data[] = "xyz";
  View v(data, 3);
  EXPECT_EQ(v.Write("a", 1), 0);
  EXPECT_THROW(v.WriteBuffer("a", 1), EWriteError);
  v.SetSize(0);
  EXPECT_EQ(v.Size(), 3);
  EXPECT_EQ(ReadAll(v), "xyz");
}

TEST(FileStream, CreateWriteReopenReadAndFileRoundTrip) {
  TempDir dir;
  std::string name = dir.Path("a.bin");
  {
    TFileStream f(name, fmCreate);
    f.WriteBuffer("hello", 5);
    EXPECT_EQ(f.Size(), 5);
  }
  {
    TFileStream f(name, fmOpenReadWrite);
    f.Seek(0, soEnd);
    f.WriteBuffer("!", 1);
    f.SetSize(3);
    EXPECT_EQ(f.Position(), 3);
  }
  TMemoryStream m;
  m.LoadFromFile(name);
  EXPECT_EQ(ReadAll(m), "hel");
  m.SaveToFile(dir.Path("b.bin"));
  TFileStream g(dir.Path("b.bin"), fmOpenRead);
  EXPECT_EQ(ReadAll(g), "hel");
  char c;
  EXPECT_EQ(g.Write("x", 1), 0);  // opened for reading
  EXPECT_EQ(g.Read(&c, 1), 0);
}

TEST(FileStream, OpenErrorsNameTheFile) {
  TempDir dir;
  std::string missing = dir.Path("missing.txt");
  try {
    TFileStream f(missing, fmOpenRead);
    FAIL();
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message().rfind("Cannot open file \"" + missing + "\". ", 0), 0u) << e.Message();
  }
  EXPECT_THROW(TFileStream(dir.Path("no/such/dir.txt"), fmCreate), EFCreateError);
  // A folder opens fine at the OS level but is no file to stream.
  EXPECT_THROW(TFileStream(dir.Path(""), fmOpenRead), EFOpenError);
}

TEST(FileStream, FullDeviceReportsShortWrite) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  TFileStream f("/dev/full", fmOpenWrite);
  EXPECT_EQ(f.Write("abc", 3), 0);
  EXPECT_THROW(f.WriteBuffer("abc", 3), EWriteError);
}

TEST(FileStream, ReadsAndWritesAtAnOffsetLeavingThePosition) {
  TempDir dir;
  TFileStream f(dir.Path("at.bin"), fmCreate);
  f.WriteBuffer("0123456789", 10);
  f.SetPosition(3);
  f.WriteBufferAt("ab", 2, 8);
  f.WriteBufferAt("xyz", 3, 12);  // past the end: the gap reads as zeros
  EXPECT_EQ(f.Position(), 3);
  char got[4] = {};
  f.ReadBufferAt(got, 4, 7);
  EXPECT_EQ(std::string(got, 4), std::string("7ab\0", 4));
  EXPECT_EQ(f.Position(), 3);
  EXPECT_EQ(f.Size(), 15);
  f.WriteBufferAt("q", 0, 0);  // nothing
  try {
    f.ReadBufferAt(got, 4, 13);
    FAIL();
  } catch (const EReadError& e) {
    EXPECT_NE(std::string(e.what()).find("past the end"), std::string::npos) << e.what();
  }
  EXPECT_THROW(f.ReadBufferAt(got, 1, -1), EReadError);
  EXPECT_THROW(f.WriteBufferAt(got, 1, -1), EWriteError);
}

TEST(FileStream, APositionedWriteTheSystemRefusesNamesTheReason) {
  TempDir dir;
  TFileStream f(dir.Path("limit.bin"), fmCreate);
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  void (*old)(int) = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit tiny = saved;
  tiny.rlim_cur = 100;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
  std::string message;
  try {
    f.WriteBufferAt("x", 1, 200);
  } catch (const EWriteError& e) {
    message = e.what();
  }
  bool reserved = true;
  try {
    f.Reserve(1000);
  } catch (const EStreamError&) {
    reserved = false;
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, old);
  EXPECT_NE(message.find("File too large"), std::string::npos) << message;
  EXPECT_FALSE(reserved);
}

TEST(FileStream, ReserveGivesTheFileItsBlocks) {
  TempDir dir;
  TFileStream f(dir.Path("room.bin"), fmCreate);
  f.Reserve(1 << 20);
  EXPECT_EQ(f.Size(), 1 << 20);
  struct stat st {};
  ASSERT_EQ(::fstat(f.Handle(), &st), 0);
  EXPECT_GE(std::int64_t{st.st_blocks} * 512, std::int64_t{1} << 20);
  char zero[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  f.ReadBufferAt(zero, 8, (1 << 20) - 8);
  for (char c : zero) EXPECT_EQ(c, 0);
  f.Reserve(0);
  EXPECT_THROW(f.Reserve(-1), EStreamError);
}

TEST(FileStream, ShareFlagsAsAdvisoryLocks) {
  TempDir dir;
  std::string name = dir.Path("locked.txt");
  { TFileStream f(name, fmCreate); }
  struct Case {
    unsigned first, second;
    bool secondOpens;
  } cases[] = {
      {fmOpenRead | fmShareDenyWrite, fmOpenRead | fmShareDenyWrite, true},
      {fmOpenRead | fmShareDenyWrite, fmOpenReadWrite | fmShareExclusive, false},
      {fmOpenReadWrite | fmShareExclusive, fmOpenRead | fmShareDenyWrite, false},
      {fmOpenReadWrite | fmShareExclusive, fmOpenRead | fmShareDenyNone, true},
      {fmOpenRead | fmShareDenyRead, fmOpenRead | fmShareDenyRead, false},
      {fmOpenRead | fmShareDenyNone, fmOpenRead | fmShareExclusive, true},
  };
  for (const Case& c : cases) {
    TFileStream first(name, c.first);
    bool opened = true;
    try {
      TFileStream second(name, c.second);
    } catch (const EFOpenError&) {
      opened = false;
    }
    EXPECT_EQ(opened, c.secondOpens) << std::hex << c.first << " then " << c.second;
  }
}

// A name from a file or a user may be a FIFO no one writes to, a device
// or a folder: refused at once, the FIFO without waiting for a writer.
TEST(RegularFileStream, RefusesAllButRegularFilesWithoutBlocking) {
  TempDir dir;
  const std::string fifo = dir.Path("fifo"), folder = dir.Path("folder"), link = dir.Path("link");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(::symlink(fifo.c_str(), link.c_str()), 0);
  for (const std::string& path :
       {fifo, link, folder, std::string("/dev/zero"), std::string("/dev/null"), dir.Path("missing")}) {
    SCOPED_TRACE(path);
    testsupport::TFifoWatch watch({path}, "TRegularFileStream on " + path);
    EXPECT_THROW(TRegularFileStream s(path), EFOpenError);
    EXPECT_THROW(::close(OpenRegularFile(path)), EFOpenError);
    watch.Stop();
    EXPECT_FALSE(watch.Unblocked());
  }
}

TEST(RegularFileStream, ReadsARegularFileAsAPlainFileStream) {
  TempDir dir;
  const std::string name = dir.Path("a.bin"), link = dir.Path("to-a");
  {
    TFileStream f(name, fmCreate);
    f.WriteBuffer("picture", 7);
  }
  ASSERT_EQ(::symlink(name.c_str(), link.c_str()), 0);
  for (const std::string& path : {name, link}) {
    TRegularFileStream s(path);
    EXPECT_EQ(ReadAll(s), "picture");
    // Opened without blocking, then read as any file is.
    EXPECT_EQ(::fcntl(s.Handle(), F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(::fcntl(s.Handle(), F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(s.FileName(), path);
  }
  // The share flag as TFileStream takes it: deny write by default.
  struct Case {
    unsigned share;
    bool writerOpens;
  } cases[] = {{fmShareDenyWrite, false}, {fmShareDenyNone, true}, {fmShareCompat, true}};
  for (const Case& c : cases) {
    TRegularFileStream reader(name, c.share);
    bool opened = true;
    try {
      TFileStream writer(name, fmOpenReadWrite | fmShareExclusive);
    } catch (const EFOpenError&) {
      opened = false;
    }
    EXPECT_EQ(opened, c.writerOpens) << std::hex << c.share;
  }
  // A lock another holds refuses the open.
  TFileStream writer(name, fmOpenReadWrite | fmShareExclusive);
  EXPECT_THROW(TRegularFileStream s(name), EFOpenError);
}

TEST(HandleStream, PipeReadsPartsAndCannotSeek) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  THandleStream r(fds[0]), w(fds[1]);
  w.WriteBuffer("abcdef", 6);
  ::close(fds[1]);
  EXPECT_EQ(r.Seek(0, soCurrent), -1);
  char buf[6];
  r.ReadBuffer(buf, 4);
  EXPECT_EQ(std::string(buf, 4), "abcd");
  EXPECT_THROW(r.ReadBuffer(buf, 4), EReadError);  // only two left
  ::close(fds[0]);
}

// Which streams a reader may measure and go back in, and that every kind
// gives the same bytes through TSeekableSource, read into memory only when
// it cannot seek.
TEST(SeekableSource, EveryKindGivesTheRestFromWhereItStood) {
  using namespace streamkinds;
  Bytes data(200000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = std::uint8_t(i * 7 + i / 251);
  for (TKind kind : kAllKinds) {
    SCOPED_TRACE(KindName(kind));
    TKindStream s(kind, data);
    ASSERT_TRUE(s.Ok());
    const bool seeks = kind == TKind::Memory || kind == TKind::File || kind == TKind::MidFile;
    EXPECT_EQ(StreamCanSeek(s.Stream()), seeks);
    TSeekableSource source(s.Stream(), std::int64_t(data.size()));
    ASSERT_TRUE(source.Fits());
    EXPECT_EQ(source.Copied(), !seeks);
    TStream& in = source.Stream();
    const std::int64_t at = in.Position();
    EXPECT_EQ(in.Size() - at, std::int64_t(data.size()) + (kind == TKind::MidFile ? 100 : 0));
    Bytes got(data.size());
    in.ReadBuffer(got.data(), std::int64_t(got.size()));
    EXPECT_EQ(got, data);
    in.SetPosition(at + 5);  // and back
    std::uint8_t b = 0;
    in.ReadBuffer(&b, 1);
    EXPECT_EQ(b, data[5]);
  }
}

TEST(SeekableSource, AStreamAtItsEndOrEmptyIsReadAsNothingLeft) {
  TMemoryStream empty;
  EXPECT_FALSE(StreamCanSeek(empty));
  TSeekableSource source(empty, 10);
  EXPECT_TRUE(source.Fits());
  EXPECT_EQ(source.Stream().Size(), 0);
}

// The bound on what is read into memory: all of a stream of exactly
// maxBytes, none of one a byte longer, which is read no further than that
// byte; a stream that says it is longer is not read at all.
TEST(SeekableSource, ReadsAStreamAtTheBoundAndRefusesOneByteMore) {
  using namespace streamkinds;
  const Bytes data(150001, 0x5A);
  for (std::int64_t bound : {std::int64_t(data.size()), std::int64_t(data.size()) - 1}) {
    SCOPED_TRACE(bound);
    const bool fits = bound >= std::int64_t(data.size());
    // Reads of 1000 bytes end exactly at the shorter bound; large ones
    // pass it.
    for (std::int64_t part : {1000, 70000}) {
      TPipeLikeStream pipe(data, part);
      TSeekableSource source(pipe, bound);
      EXPECT_EQ(source.Fits(), fits) << part;
      EXPECT_EQ(pipe.Consumed(), fits ? std::int64_t(data.size()) : bound + 1) << part;
      if (fits) EXPECT_EQ(source.Stream().Size(), bound) << part;
    }

    TMemoryStream file;
    file.WriteBuffer(data.data(), std::int64_t(data.size()));
    file.SetPosition(0);
    TMemoryStream rest;
    EXPECT_EQ(ReadStreamRest(file, rest, bound), fits);
    EXPECT_EQ(file.Position(), fits ? std::int64_t(data.size()) : 0);
  }
}

// Appends at the target's position and leaves it after what came.
TEST(SeekableSource, ReadStreamRestAppendsAfterWhatTheTargetHolds) {
  streamkinds::TPipeLikeStream pipe({'c', 'd', 'e'}, 1);
  TMemoryStream target;
  target.WriteBuffer("ab", 2);
  ASSERT_TRUE(ReadStreamRest(pipe, target, 3));
  EXPECT_EQ(target.Position(), 5);
  EXPECT_EQ(ReadAll(target), "abcde");
}

TEST(MemoryStream, LoadFromStreamTakesWhatAPipeHolds) {
  using namespace streamkinds;
  const Bytes data = MidFilePadding(100000, 3);
  for (TKind kind : {TKind::Pipe, TKind::ForwardOnly}) {
    SCOPED_TRACE(KindName(kind));
    TKindStream s(kind, data);
    ASSERT_TRUE(s.Ok());
    TMemoryStream m;
    m.WriteBuffer("old", 3);
    m.LoadFromStream(&s.Stream());
    EXPECT_EQ(m.Position(), 0);
    ASSERT_EQ(m.Size(), std::int64_t(data.size()));
    EXPECT_EQ(std::memcmp(m.Memory(), data.data(), data.size()), 0);
  }
}

// A stream that cannot go back, read as the reads reach its bytes: every
// kind gives the bytes from where it stood, going back reads nothing again,
// and the end is found by measuring.
TEST(PulledStream, EveryKindGivesItsBytesAsTheyAreReadAndGoesBack) {
  using namespace streamkinds;
  Bytes data(300000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = std::uint8_t(i * 13 + i / 509);
  for (TKind kind : {TKind::Pipe, TKind::PipeLike, TKind::ForwardOnly}) {
    SCOPED_TRACE(KindName(kind));
    TKindStream s(kind, data);
    ASSERT_TRUE(s.Ok());
    TPulledStream pulled(s.Stream(), std::int64_t(data.size()));
    EXPECT_TRUE(StreamCanSeek(pulled));
    EXPECT_EQ(pulled.KnownSize(), -1);
    std::uint8_t b[3] = {};
    pulled.SetPosition(200000);
    pulled.ReadBuffer(b, 3);
    EXPECT_EQ(std::vector<std::uint8_t>(b, b + 3), Bytes(data.begin() + 200000, data.begin() + 200003));
    EXPECT_LT(pulled.Pulled(), std::int64_t(data.size()));
    pulled.SetPosition(0);
    Bytes got(data.size());
    pulled.ReadBuffer(got.data(), std::int64_t(got.size()));
    EXPECT_EQ(got, data);
    EXPECT_EQ(pulled.Read(b, 1), 0);
    EXPECT_EQ(pulled.Size(), std::int64_t(data.size()));
    EXPECT_EQ(pulled.KnownSize(), std::int64_t(data.size()));
    EXPECT_FALSE(pulled.Cut());
  }
}

// Asking whether a stream holds so many bytes reads no further than that,
// and a claim past the bound reads nothing.
TEST(PulledStream, HoldsReadsNoFurtherThanItIsAsked) {
  streamkinds::TEndlessStream endless;
  TPulledStream pulled(endless, 10'000'000);
  EXPECT_TRUE(pulled.Holds(300'000));
  EXPECT_GE(endless.Consumed(), 300'000);
  EXPECT_LT(endless.Consumed(), 300'000 + 65'536 + 1);
  const std::int64_t before = endless.Consumed();
  EXPECT_FALSE(pulled.Holds(10'000'001));
  EXPECT_EQ(endless.Consumed(), before);
  pulled.SetPosition(1000);
  EXPECT_TRUE(StreamHasBytes(pulled, 299'000));
  EXPECT_EQ(StreamBytesLeftUpTo(pulled, 5000), 5000);
  EXPECT_EQ(endless.Consumed(), before);
  EXPECT_EQ(StreamSizeAtHand(pulled), -1);
}

// The bound: a stream of exactly maxBytes is read whole; of one a byte
// longer the read from the bound pulls that byte and gets nothing, the
// stream is cut and says so each time a read comes there, and a read from
// past the bound reads nothing.
TEST(PulledStream, ReadsAStreamAtTheBoundAndCutsOneByteLonger) {
  using namespace streamkinds;
  const Bytes data(150001, 0x5A);
  for (std::int64_t bound : {std::int64_t(data.size()), std::int64_t(data.size()) - 1}) {
    SCOPED_TRACE(bound);
    const bool fits = bound >= std::int64_t(data.size());
    TPipeLikeStream pipe(data, 1000);
    TPulledStream pulled(pipe, bound);
    int cuts = 0;
    pulled.OnCut = [&cuts] { ++cuts; };
    Bytes got(data.size() + 10);
    EXPECT_EQ(pulled.Read(got.data(), std::int64_t(got.size())), bound);
    EXPECT_EQ(pulled.Read(got.data(), 1), 0);
    EXPECT_EQ(pulled.Exceeded(), !fits);
    EXPECT_EQ(pipe.Consumed(), std::int64_t(data.size()));
    EXPECT_EQ(cuts > 0, !fits);
    EXPECT_EQ(pulled.Size(), bound);
    pulled.SetPosition(bound + 100);
    EXPECT_EQ(pulled.Read(got.data(), 1), 0);
    EXPECT_EQ(pipe.Consumed(), std::int64_t(data.size()));
  }
  // Cut at the bound, one past it is never read.
  const Bytes longer(200000, 1);
  TPipeLikeStream pipe(longer, 70000);
  TPulledStream pulled(pipe, 100000);
  EXPECT_EQ(pulled.Size(), 100000);
  EXPECT_TRUE(pulled.Exceeded());
  EXPECT_EQ(pipe.Consumed(), 100001);
}

// Stop is asked before every read of the source: once it says so the
// stream ends where it is and says it was cut; a source that raises ends
// it too, its exception kept for the caller.
TEST(PulledStream, StopAndARaisingSourceEndTheStreamWhereItIs) {
  streamkinds::TEndlessStream endless;
  bool stop = false;
  TPulledStream pulled(endless, 1 << 30, [&stop] { return stop; });
  int cuts = 0;
  pulled.OnCut = [&cuts] { ++cuts; };
  std::vector<std::uint8_t> buffer(100000);
  EXPECT_EQ(pulled.Read(buffer.data(), 10), 10);
  const std::int64_t before = endless.Consumed();
  stop = true;
  EXPECT_LT(pulled.Read(buffer.data(), std::int64_t(buffer.size())), std::int64_t(buffer.size()));
  EXPECT_EQ(endless.Consumed(), before);
  EXPECT_TRUE(pulled.Stopped());
  EXPECT_GT(cuts, 0);
  EXPECT_EQ(pulled.Size(), before);

  streamkinds::TRaisingStream raising(10);
  TPulledStream failing(raising, 1 << 30);
  EXPECT_EQ(failing.Read(buffer.data(), 100), 10);
  ASSERT_TRUE(failing.Failure());
  EXPECT_TRUE(failing.Cut());
  EXPECT_THROW(std::rethrow_exception(failing.Failure()), EReadError);
}

// Taking a stream without a size into memory: within the bound it is all
// there; a longer one (an endless one too) is read one byte past it and
// refused, as is one whose reading stop ended; the content is empty then.
TEST(MemoryStream, LoadFromStreamOfAStreamWithoutASizeIsBoundAndStops) {
  using namespace streamkinds;
  const Bytes data = MidFilePadding(100000, 9);
  for (std::int64_t bound : {std::int64_t(data.size()), std::int64_t(data.size()) - 1}) {
    SCOPED_TRACE(bound);
    TPipeLikeStream pipe(data, 3000);
    TMemoryStream m;
    if (bound >= std::int64_t(data.size())) {
      m.LoadFromStream(&pipe, bound);
      ASSERT_EQ(m.Size(), std::int64_t(data.size()));
      EXPECT_EQ(std::memcmp(m.Memory(), data.data(), data.size()), 0);
    } else {
      EXPECT_THROW(m.LoadFromStream(&pipe, bound), EStreamError);
      EXPECT_EQ(m.Size(), 0);
      EXPECT_EQ(pipe.Consumed(), bound + 1);
    }
  }
  TEndlessStream endless;
  TMemoryStream m;
  EXPECT_THROW(m.LoadFromStream(&endless, 1 << 20), EStreamError);
  EXPECT_EQ(endless.Consumed(), (1 << 20) + 1);
  int asked = 0;
  TEndlessStream slow;
  EXPECT_THROW(m.LoadFromStream(&slow, 1 << 30, [&asked] { return ++asked > 3; }), EStreamError);
  EXPECT_LE(slow.Consumed(), 3 * 65536);
  EXPECT_EQ(m.Size(), 0);
}

TEST(ResourceStream, ReadsTheEmbeddedSelfTest) {
  TResourceStream r("lumiqaselftest", "rcdata");
  EXPECT_EQ(ReadAll(r), "Lumiqa resource check\n");
  EXPECT_THROW(r.Write("x", 1), EStreamError);
  EXPECT_EQ(ReadAll(r), "Lumiqa resource check\n");
}

TEST(ResourceStream, MissingResourceRaisesResNotFound) {
  try {
    TResourceStream r("NoSuchThing", "RCDATA");
    FAIL();
  } catch (const EResNotFound& e) {
    EXPECT_EQ(e.Message(), "Resource NoSuchThing not found");
  }
}
