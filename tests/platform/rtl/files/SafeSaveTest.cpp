#include "platform/rtl/files/SafeSave.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/core/Exceptions.h"
#include "platform/rtl/files/FileUtils.h"
#include "platform/rtl/files/Streams.h"
#include "platform/rtl/containers/StringList.h"
#include "tests/platform/rtl/files/FolderFixture.h"

namespace {

class SafeSaveTest : public FolderFixture {
 protected:
  SafeSaveTest() : FolderFixture("lumiqa_safesave") {}
  std::set<std::string> Names() const {
    std::set<std::string> names;
    if (DIR* d = ::opendir(dir_.c_str())) {
      while (dirent* e = ::readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
      ::closedir(d);
    }
    return names;
  }
};

// Bytes that are not text in any reading, so nothing could have re-encoded them.
const std::string kOld = std::string("old\xFF\xFF\0content\r\n", 15);
const std::string kNew(100000, 'n');

void WriteNew(TStream& out) {
  for (std::size_t i = 0; i < kNew.size(); i += 1000) out.WriteBuffer(kNew.data() + i, 1000);
}

}  // namespace

TEST_F(SafeSaveTest, ReplacesTheContentKeepingModeAndLinks) {
  const std::string real = Write("real.dat", kOld);
  ASSERT_EQ(::chmod(real.c_str(), 0604), 0);
  const std::string link = Path("link.dat");
  ASSERT_EQ(::symlink("real.dat", link.c_str()), 0);
  SafeSaveFile(link, WriteNew);
  EXPECT_EQ(Bytes(real), kNew);
  struct stat st {};
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_EQ(Names(), (std::set<std::string>{"link.dat", "real.dat"}));

  SafeSaveFile(Path("fresh.dat"), std::string("new file"));
  EXPECT_EQ(Bytes(Path("fresh.dat")), "new file");
}

// Every way a save can fail half-way leaves the old file byte for byte and
// no temporary file behind, and says which file and why.
TEST_F(SafeSaveTest, AFailureAnywhereLeavesTheOldFileAndNoTemporaryFile) {
  struct Case {
    const char* name;
    TSafeSaveFaults faults;
    const char* reason;  // in the message
    int code;            // the errno value the exception carries
  } cases[] = {
      {"disk full mid-write", {0, 0, 0, 4567, {}}, "No space left on device", ENOSPC},
      {"disk full at the first byte", {0, 0, 0, 0, {}}, "No space left on device", ENOSPC},
      {"flush to disk fails", {0, EIO, 0, -1, {}}, "Input/output error", EIO},
      {"rename fails", {0, 0, EXDEV, -1, {}}, "Invalid cross-device link", EXDEV},
      {"folder refuses new files", {EACCES, 0, 0, -1, {}}, "Cannot create a temporary file", EACCES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write("target.ini", kOld);
    std::string temp;
    SafeSaveFaults() = c.faults;
    SafeSaveFaults().TempCreated = [&](const std::string& name) { temp = name; };
    try {
      SafeSaveFile(path, WriteNew);
      ADD_FAILURE() << "no exception";
    } catch (const ESaveError& e) {
      EXPECT_NE(e.Message().find(path), std::string::npos) << e.Message();
      EXPECT_NE(e.Message().find(c.reason), std::string::npos) << e.Message();
      EXPECT_EQ(e.ErrorCode(), c.code);
    }
    SafeSaveFaults() = TSafeSaveFaults{};
    EXPECT_EQ(Bytes(path), kOld);
    EXPECT_EQ(Names(), std::set<std::string>{"target.ini"});
    // The fault struck after the temporary file existed, and it is gone.
    EXPECT_EQ(temp.empty(), c.faults.CreateTemp != 0);
  }
}

// A scratch save is never flushed (an injected flush failure cannot reach
// it) but keeps every other rule: whole or not at all, old file kept.
TEST_F(SafeSaveTest, ScratchSavesSkipTheFlushAndKeepTheOtherRules) {
  struct Case {
    const char* name;
    TSafeSaveFaults faults;
    TSaveSync sync;
    bool saved;
  } cases[] = {
      {"flush fails, durable", {0, EIO, 0, -1, {}}, TSaveSync::Durable, false},
      {"flush fails, scratch", {0, EIO, 0, -1, {}}, TSaveSync::Scratch, true},
      {"disk full, scratch", {0, 0, 0, 4567, {}}, TSaveSync::Scratch, false},
      {"rename fails, scratch", {0, 0, EXDEV, -1, {}}, TSaveSync::Scratch, false},
      {"no fault, scratch", {0, 0, 0, -1, {}}, TSaveSync::Scratch, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write("entry.bmp", kOld);
    ::chmod(path.c_str(), 0640);
    SafeSaveFaults() = c.faults;
    bool raised = false;
    try {
      SafeSaveFile(path, WriteNew, c.sync);
    } catch (const EFCreateError&) {
      raised = true;
    }
    SafeSaveFaults() = TSafeSaveFaults{};
    EXPECT_EQ(raised, !c.saved);
    EXPECT_EQ(Bytes(path), c.saved ? kNew : kOld);
    EXPECT_EQ(Names(), std::set<std::string>{"entry.bmp"});
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
  }
}

TEST_F(SafeSaveTest, AWriterThatIgnoresAShortWriteStillFails) {
  const std::string path = Write("target.dat", kOld);
  SafeSaveFaults().DiskSpace = 10;
  EXPECT_THROW(SafeSaveFile(path, [](TStream& out) { out.Write(kNew.data(), 100); }), EFCreateError);
  EXPECT_EQ(Bytes(path), kOld);
  EXPECT_EQ(Names(), std::set<std::string>{"target.dat"});
}

// The run-time library's own whole-file writers save the same way.
TEST_F(SafeSaveTest, ListsAndMemoryStreamsSaveWholeOrNotAtAll) {
  TStringList lines;
  lines.SetText(kNew);
  TMemoryStream memory;
  memory.WriteBuffer(kNew.data(), Int64(kNew.size()));
  const std::function<void(const std::string&)> savers[] = {
      [&](const std::string& path) { lines.SaveToFile(path); },
      [&](const std::string& path) { memory.SaveToFile(path); },
  };
  for (const auto& save : savers) {
    const std::string path = Write("target.txt", kOld);
    SafeSaveFaults().DiskSpace = 50;
    EXPECT_THROW(save(path), EFCreateError);
    SafeSaveFaults() = TSafeSaveFaults{};
    EXPECT_EQ(Bytes(path), kOld);
    EXPECT_EQ(Names(), std::set<std::string>{"target.txt"});
    save(path);
    EXPECT_EQ(Bytes(path).substr(0, 1000), kNew.substr(0, 1000));
  }
}

TEST_F(SafeSaveTest, TheWritersOwnErrorPassesUnchangedAfterCleanUp) {
  const std::string path = Write("target.dat", kOld);
  EXPECT_THROW(SafeSaveFile(path,
                            [](TStream& out) {
                              out.WriteBuffer("partial", 7);
                              throw EInvalidGraphic("cannot encode");
                            }),
               EInvalidGraphic);
  EXPECT_EQ(Bytes(path), kOld);
  EXPECT_EQ(Names(), std::set<std::string>{"target.dat"});
}

TEST_F(SafeSaveTest, RefusesReadOnlyFilesAndWhatIsNotARegularFile) {
  const std::string readOnly = Write("ro.dat", kOld);
  ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);  // no write bit: refused for root too
  const std::string fifo = Path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(Path("folder").c_str(), 0700), 0);
  struct Case {
    std::string path, reason;
    int code;
  } cases[] = {
      {readOnly, "read-only", EACCES},
      {fifo, "not a regular file", EISDIR},
      {Path("folder"), "not a regular file", EISDIR},
      {"", "No file name", EINVAL},
      {Path("no/such/folder.dat"), "No such file or directory", ENOENT},
  };
  for (const Case& c : cases) {
    bool called = false;
    try {
      SafeSaveFile(c.path, [&](TStream&) { called = true; });
      ADD_FAILURE() << c.path << ": no exception";
    } catch (const ESaveError& e) {
      EXPECT_NE(e.Message().find(c.reason), std::string::npos) << e.Message();
      EXPECT_EQ(e.ErrorCode(), c.code) << c.path;
    }
    EXPECT_FALSE(called) << c.path;
  }
  EXPECT_EQ(Bytes(readOnly), kOld);
  EXPECT_EQ(Names(), (std::set<std::string>{"fifo", "folder", "ro.dat"}));
}

// The same refusal as the injected one above, through real permissions.
TEST_F(SafeSaveTest, ANonWritableFolderFailsInsteadOfRewritingInPlace) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may add files to any folder; the injected case covers it";
  const std::string path = Write("target.dat", kOld);
  ASSERT_EQ(::chmod(dir_.c_str(), 0500), 0);
  EXPECT_THROW(SafeSaveFile(path, WriteNew), EFCreateError);
  ASSERT_EQ(::chmod(dir_.c_str(), 0700), 0);
  EXPECT_EQ(Bytes(path), kOld);
  EXPECT_EQ(Names(), std::set<std::string>{"target.dat"});
}

TEST_F(SafeSaveTest, ReadersRefuseWhatIsNotARegularFileWithoutBlocking) {
  const std::string fifo = Path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(Path("folder").c_str(), 0700), 0);
  for (const std::string& path : {fifo, Path("folder"), std::string("/dev/null"), Path("missing"),
                                  std::string("a\0b", 3)}) {
    EXPECT_THROW(CheckRegularFile(path), EFOpenError) << path;
    EXPECT_THROW(ReadRegularFile(path, 1000), EFOpenError) << path;
  }
  const std::string file = Write("file.dat", kOld);
  EXPECT_NO_THROW(CheckRegularFile(file));
  EXPECT_EQ(ReadRegularFile(file, Int64(kOld.size())), kOld);
  EXPECT_THROW(ReadRegularFile(file, Int64(kOld.size()) - 1), EReadError);
  EXPECT_EQ(ReadRegularFile(Write("empty.dat", ""), 0), "");
}

// Saved through a folder's descriptor: the file lands in that folder even
// after it was renamed and another put in its place, with the mode asked
// for; a link there is not written through, and a name with a folder in it
// is refused.
TEST_F(SafeSaveTest, AtAFolderDescriptorTheFolderItselfIsWrittenWhateverItsNameNow) {
  ASSERT_TRUE(CreateDir(Path("held")));
  const int folder = ::open(Path("held").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  ASSERT_EQ(::rename(Path("held").c_str(), Path("moved").c_str()), 0);
  ASSERT_TRUE(CreateDir(Path("held")));
  struct TUmask {
    mode_t old = ::umask(0);
    ~TUmask() { ::umask(old); }
  } openMask;
  SafeSaveFileAt(folder, "entry.dat", WriteNew, TSaveSync::Scratch, 0600);
  EXPECT_EQ(Bytes(Path("moved/entry.dat")), kNew);
  EXPECT_FALSE(FileExists(Path("held/entry.dat")));
  struct stat st {};
  ASSERT_EQ(::lstat(Path("moved/entry.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // Replaced in place of the old one, nothing else left in the folder.
  SafeSaveFileAt(folder, "entry.dat", [](TStream& out) { out.WriteBuffer("x", 1); }, TSaveSync::Durable, 0600);
  EXPECT_EQ(Bytes(Path("moved/entry.dat")), "x");
  ASSERT_EQ(::symlink("entry.dat", Path("moved/link.dat").c_str()), 0);
  EXPECT_THROW(SafeSaveFileAt(folder, "link.dat", WriteNew), ESaveError);
  EXPECT_THROW(SafeSaveFileAt(folder, "../escape.dat", WriteNew), ESaveError);
  EXPECT_EQ(Bytes(Path("moved/entry.dat")), "x");
  EXPECT_FALSE(FileExists(Path("escape.dat")));
  ::close(folder);
  ::unlink(Path("moved/link.dat").c_str());
  ::unlink(Path("moved/entry.dat").c_str());
  ::rmdir(Path("moved").c_str());
  ::rmdir(Path("held").c_str());
}

// A durable save starts the disk on what it has written while the writer
// goes on, within each large write too: the ranges follow one another from
// the start of the file, each under two steps long, and leave less than a
// step for the flush, whatever the writer's pieces or its seeks back; a
// scratch save starts nothing.
TEST_F(SafeSaveTest, ADurableSaveStartsTheDiskOnEachStepWrittenAndAScratchSaveNever) {
  constexpr std::int64_t kStep = 4096;
  const std::string body(3 * kStep + 1234, 'b');
  struct Case {
    const char* name;
    std::function<void(TStream&)> write;
    std::int64_t size;
    TSaveSync sync;
  } cases[] = {
      {"one large write", [&](TStream& out) { out.WriteBuffer(body.data(), Int64(body.size())); }, Int64(body.size()),
       TSaveSync::Durable},
      {"a header, then the rest at once",
       [&](TStream& out) {
         out.WriteBuffer(body.data(), 54);
         out.WriteBuffer(body.data() + 54, Int64(body.size()) - 54);
       },
       Int64(body.size()), TSaveSync::Durable},
      {"many small writes",
       [&](TStream& out) {
         for (std::size_t i = 0; i < body.size(); i += 1000)
           out.WriteBuffer(body.data() + i, Int64(std::min<std::size_t>(1000, body.size() - i)));
       },
       Int64(body.size()), TSaveSync::Durable},
      {"a header mended after the body",
       [&](TStream& out) {
         out.WriteBuffer(body.data(), Int64(body.size()));
         out.SetPosition(0);
         out.WriteBuffer("head", 4);
         out.Seek(0, soEnd);
         out.WriteBuffer(body.data(), 2 * kStep);
       },
       Int64(body.size()) + 2 * kStep, TSaveSync::Durable},
      {"scratch", [&](TStream& out) { out.WriteBuffer(body.data(), Int64(body.size())); }, Int64(body.size()),
       TSaveSync::Scratch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
    SafeSaveFaults().WriteBackBytes = kStep;
    SafeSaveFaults().WriteBackStarted = [&](std::int64_t offset, std::int64_t length) {
      ranges.emplace_back(offset, length);
    };
    const std::string path = Path("photo.bmp");
    SafeSaveFile(path, c.write, c.sync);
    SafeSaveFaults() = TSafeSaveFaults{};
    EXPECT_EQ(Int64(Bytes(path).size()), c.size);
    if (c.sync == TSaveSync::Scratch) {
      EXPECT_TRUE(ranges.empty());
      continue;
    }
    std::int64_t next = 0;
    for (const auto& [offset, length] : ranges) {
      EXPECT_EQ(offset, next);
      EXPECT_GE(length, kStep);
      EXPECT_LT(length, 2 * kStep);
      next = offset + length;
    }
    EXPECT_LE(next, c.size);
    EXPECT_LT(c.size - next, kStep);
  }
}

namespace {

// How many pages of the file open on fd are in memory; -1 when it cannot be
// told.
long PagesCached(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size <= 0) return -1;
  const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
  const std::size_t length = std::size_t(st.st_size);
  void* map = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) return -1;
  std::vector<unsigned char> resident((length + page - 1) / page);
  long cached = -1;
  if (::mincore(map, length, resident.data()) == 0) {
    cached = 0;
    for (unsigned char r : resident) cached += r & 1;
  }
  ::munmap(map, length);
  return cached;
}

// The pages of the file at path the system keeps when asked to drop them,
// which it does only with pages it has not written out yet.
long PagesKeptWhenDropped(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  const long kept = PagesCached(fd);
  ::close(fd);
  return kept;
}

// Writes bytes as the file at path and flushes it.
void WriteFlushed(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::fsync(fd), 0);
  ::close(fd);
}

// Whether the file system of folder lets go of flushed pages when asked
// (tmpfs keeps them), so that the tests can see which pages were flushed.
bool DropsFlushedPages(const std::string& folder) {
  const std::string probe = folder + "/probe.dat";
  WriteFlushed(probe, std::string(1 << 16, 'p'));
  const bool drops = PagesKeptWhenDropped(probe) == 0;
  ::unlink(probe.c_str());
  return drops;
}

}  // namespace

// What a durable save leaves of the file in memory is all on the disk: the
// system drops every page of it when asked.
TEST_F(SafeSaveTest, ADurableSaveLeavesNoPageOfTheFileOnlyInMemory) {
  if (!DropsFlushedPages(dir_)) GTEST_SKIP() << "this file system keeps flushed pages in memory";
  const std::string path = Path("photo.bmp");
  SafeSaveFile(path, std::string(1 << 20, 'p'));
  EXPECT_EQ(PagesKeptWhenDropped(path), 0);
}

namespace {

struct THeldFile {
  int fd;
  std::string name;
};

// What the process holds open right in folder, as the system names it (a
// file without a name any more ends in " (deleted)").
std::vector<THeldFile> HeldIn(const std::string& folder) {
  std::vector<THeldFile> held;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (dirent* e = ::readdir(d)) {
      char target[4096];
      const ssize_t n = ::readlinkat(::dirfd(d), e->d_name, target, sizeof target - 1);
      if (n <= 0) continue;
      const std::string t(target, std::size_t(n));
      if (t.rfind(folder + "/", 0) == 0 && t.find('/', folder.size() + 1) == std::string::npos)
        held.push_back({std::atoi(e->d_name), t});
    }
    ::closedir(d);
  }
  return held;
}

}  // namespace

// A large file a save replaces is held from before the new one is written
// (for a durable save its pages already on the disk dropped from memory
// then, so the new file takes them) until after the rename, and let go then; a
// small one, a new file and a failed save hold nothing after the save.
TEST_F(SafeSaveTest, ALargeReplacedFileIsDroppedFromMemoryAndLetGoAfterTheSave) {
  constexpr off_t kLarge = off_t{8} << 20;
  const bool drops = DropsFlushedPages(dir_);
  struct Case {
    const char* name;
    off_t oldSize;  // -1: no old file
    bool cached;    // written out and in memory; otherwise without blocks
    TSaveSync sync;
    bool atFolder;
    int renameFault;
    bool heldAfter;
  } cases[] = {
      {"large, durable", kLarge, true, TSaveSync::Durable, false, 0, true},
      {"large, scratch", kLarge + 1, false, TSaveSync::Scratch, false, 0, true},
      {"large, at a folder descriptor", kLarge, true, TSaveSync::Scratch, true, 0, true},
      {"small", kLarge - 1, false, TSaveSync::Durable, false, 0, false},
      {"new file", -1, false, TSaveSync::Durable, false, 0, false},
      {"rename fails", kLarge, false, TSaveSync::Durable, false, EXDEV, false},
  };
  const int folder = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path("photo.bmp");
    ::unlink(path.c_str());
    if (c.cached) {
      WriteFlushed(path, std::string(std::size_t(c.oldSize), 'o'));
    } else if (c.oldSize >= 0) {
      ASSERT_EQ(::truncate(Write("photo.bmp", "").c_str(), c.oldSize), 0);
    }
    int releases = 0;
    SafeSaveFaults().Rename = c.renameFault;
    SafeSaveFaults().TempCreated = [&](const std::string&) {
      if (!c.cached || !drops) return;
      const int old = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(old, 0);
      // A scratch save leaves the old file's pages alone.
      if (c.sync == TSaveSync::Durable)
        EXPECT_EQ(PagesCached(old), 0);
      else
        EXPECT_GT(PagesCached(old), 0);
      ::close(old);
    };
    SafeSaveFaults().ReleaseReplaced = [&](std::function<void()> release) {
      ++releases;
      // The old file is held still, by nothing but a descriptor.
      const std::vector<THeldFile> held = HeldIn(dir_);
      ASSERT_EQ(held.size(), 1u);
      EXPECT_NE(held[0].name.find(" (deleted)"), std::string::npos) << held[0].name;
      release();
    };
    try {
      if (c.atFolder)
        SafeSaveFileAt(folder, "photo.bmp", WriteNew, c.sync);
      else
        SafeSaveFile(path, WriteNew, c.sync);
    } catch (const ESaveError&) {
      EXPECT_NE(c.renameFault, 0);
    }
    SafeSaveFaults() = TSafeSaveFaults{};
    EXPECT_EQ(releases, c.heldAfter ? 1 : 0);
    EXPECT_TRUE(HeldIn(dir_).empty());
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, c.renameFault != 0 ? c.oldSize : off_t(kNew.size()));
  }
  ::close(folder);
}
