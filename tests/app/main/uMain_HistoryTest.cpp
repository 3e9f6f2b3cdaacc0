#include "app/main/uMain_History.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "app/pixels/BitmapRows.h"
#include "app/pixels/RotateImage.h"
#include "tests/app/TempFolder.h"
#include "platform/rtl/compute/PictureMemory.h"
#include "platform/rtl/files/SafeSave.h"
#include "platform/rtl/threads/Threads.h"

namespace {

// A small picture whose every pixel says which one it is.
std::unique_ptr<TBitmap> Picture(int tag, int w = 12, int h = 9) {
  auto b = std::make_unique<TBitmap>(w, h, pf24bit);
  for (int y = 0; y < h; ++y) {
    auto* p = static_cast<Byte*>(b->ScanLine(y));
    for (int x = 0; x < w; ++x, p += 3) p[0] = Byte(tag), p[1] = Byte(x), p[2] = Byte(y);
  }
  return b;
}

// The tag of a picture made by Picture, or -1 when it is not one.
int TagOf(const std::unique_ptr<TBitmap>& b) {
  if (!b || b->PixelFormat() != pf24bit) return -1;
  const int tag = static_cast<const Byte*>(b->ScanLine(0))[0];
  auto expected = Picture(tag, b->Width(), b->Height());
  for (int y = 0; y < b->Height(); ++y)
    if (std::memcmp(b->ScanLine(y), expected->ScanLine(y), std::size_t(b->Width()) * 3) != 0) return -1;
  return tag;
}

// Every name in a folder but the lock the living history holds there.
std::set<std::string> FilesIn(const std::string& folder) {
  std::set<std::string> names;
  TSearchRec rec;
  for (int r = FindFirst(folder + "/*", faAnyFile, rec); r == 0; r = FindNext(rec))
    if (rec.Name != "." && rec.Name != ".." && rec.Name != ".lock") names.insert(rec.Name);
  FindClose(rec);
  return names;
}

// Points XDG_CACHE_HOME somewhere for one test.
class CacheHome {
 public:
  explicit CacheHome(const std::string& path) {
    const char* old = std::getenv("XDG_CACHE_HOME");
    had_ = old != nullptr;
    if (had_) old_ = old;
    ::setenv("XDG_CACHE_HOME", path.c_str(), 1);
  }
  ~CacheHome() {
    if (had_)
      ::setenv("XDG_CACHE_HOME", old_.c_str(), 1);
    else
      ::unsetenv("XDG_CACHE_HOME");
  }

 private:
  bool had_ = false;
  std::string old_;
};

// The folder's parent, and whether its name is "<prefix><pid>-XXXXXX".
std::string Parent(const std::string& folder) { return folder.substr(0, folder.rfind('/')); }
bool OwnName(const std::string& folder, const std::string& prefix = "") {
  const std::string name = folder.substr(folder.rfind('/') + 1);
  const std::string start = prefix + std::to_string(::getpid()) + "-";
  return name.size() == start.size() + 6 && name.compare(0, start.size(), start) == 0;
}

TEST(StepHistory, LivesBesideTheProgramWhenItCan) {
  TTempFolder program;
  std::string folder;
  {
    TStepHistory h(program.Path());
    folder = h.Folder();
    EXPECT_EQ(Parent(folder), program / "HisBmpDir");
    EXPECT_TRUE(OwnName(folder)) << folder;
    EXPECT_TRUE(DirectoryExists(folder));
    EXPECT_EQ(h.Index(), -1);
    EXPECT_EQ(h.Count(), 0);
    EXPECT_FALSE(h.CanUndo());
    EXPECT_FALSE(h.CanRedo());
  }
  EXPECT_FALSE(DirectoryExists(folder));
  EXPECT_FALSE(DirectoryExists(program / "HisBmpDir"));
}

TEST(StepHistory, FallsBackToThePerUserCacheFolder) {
  TTempFolder program, cache;
  CacheHome home(cache.Path());
  // Something that is not a folder stands where the history would go.
  WriteAll(program / "HisBmpDir", "not a folder");
  std::string folder;
  {
    TStepHistory h(program.Path());
    folder = h.Folder();
    EXPECT_EQ(Parent(folder), cache / "lumiqa/HisBmpDir");
    EXPECT_TRUE(OwnName(folder)) << folder;
    EXPECT_TRUE(h.Push(Picture(1).get()));
    EXPECT_TRUE(FileExists(folder + "/0.bmp"));
  }
  EXPECT_FALSE(DirectoryExists(folder));
  EXPECT_EQ(ReadAll(program / "HisBmpDir"), "not a folder");
  // A history folder another user made, or a link standing for one, is not
  // shared either.
  TTempFolder other, shared;
  ASSERT_TRUE(CreateDir(other / "HisBmpDir"));
  ASSERT_TRUE(CreateDir(program / "linked-program"));
  ASSERT_EQ(::symlink(shared.Path().c_str(), (program / "linked-program/HisBmpDir").c_str()), 0);
  std::vector<std::string> folders = {program / "linked-program"};
  // Giving a folder away takes the rights to do so.
  if (::chown((other / "HisBmpDir").c_str(), ::geteuid() + 4321, ::getegid()) == 0) folders.push_back(other.Path());
  for (const std::string& folder : folders) {
    SCOPED_TRACE(folder);
    TStepHistory h(folder);
    EXPECT_EQ(Parent(h.Folder()), cache / "lumiqa/HisBmpDir");
  }
  EXPECT_TRUE(FilesIn(shared.Path()).empty());
  // Without a program folder at all, the same.
  TStepHistory h("");
  EXPECT_EQ(Parent(h.Folder()), cache / "lumiqa/HisBmpDir");
}

// Two runs beside one program (the single-instance guard may have let a
// second one through): each undo gives back its own pictures.
TEST(StepHistory, TwoRunsNeverShareEntries) {
  TTempFolder program;
  TStepHistory a(program.Path()), b(program.Path());
  ASSERT_NE(a.Folder(), b.Folder());
  EXPECT_EQ(Parent(a.Folder()), Parent(b.Folder()));
  ASSERT_TRUE(a.Push(Picture(1).get()));
  ASSERT_TRUE(b.Push(Picture(5).get()));
  ASSERT_TRUE(a.Push(Picture(2).get()));
  ASSERT_TRUE(b.Push(Picture(6).get()));
  EXPECT_EQ(TagOf(a.Undo()), 1);
  EXPECT_EQ(TagOf(b.Undo()), 5);
}

// Folders 0700 and entries 0600 even under a umask that would open them to
// everyone, wherever the history ends up.
TEST(StepHistory, FoldersAndEntriesArePrivateWhateverTheUmask) {
  TTempFolder program, cache, blocked;
  WriteAll(blocked / "file", "");
  struct Case {
    const char* where;
    std::function<void()> arrange;
    std::string cacheHome;
  };
  const Case cases[] = {
      {"beside the program", [] {}, cache.Path()},
      {"cache", [&] { WriteAll(program / "HisBmpDir", "x"); }, cache.Path()},
      // No cache folder yet: the history makes it, and every folder above.
      {"new cache", [&] { WriteAll(program / "HisBmpDir", "x"); }, cache / "home/.cache"},
      {"temporary folder", [&] { WriteAll(program / "HisBmpDir", "x"); }, blocked / "file"},
  };
  // Put back however the loop ends.
  struct TUmask {
    mode_t old = ::umask(0);
    ~TUmask() { ::umask(old); }
  } openMask;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    c.arrange();
    CacheHome home(c.cacheHome);
    TStepHistory h(program.Path());
    ASSERT_FALSE(h.Folder().empty());
    ASSERT_TRUE(h.Push(Picture(1).get()));
    ASSERT_TRUE(h.Push(Picture(2).get()));
    ASSERT_TRUE(h.ReplaceCurrent(Picture(3).get()));
    std::vector<std::string> folders = {h.Folder()};
    if (std::string(c.where) != "temporary folder") folders.push_back(Parent(h.Folder()));
    else EXPECT_TRUE(OwnName(h.Folder(), "lumiqa-HisBmpDir-")) << h.Folder();
    if (std::string(c.where) == "new cache") {
      EXPECT_EQ(Parent(h.Folder()), cache / "home/.cache/lumiqa/HisBmpDir");
      for (const char* made : {"home/.cache/lumiqa", "home/.cache", "home"}) folders.push_back(cache / made);
    }
    for (const std::string& f : folders) {
      struct stat st;
      ASSERT_EQ(::lstat(f.c_str(), &st), 0) << f;
      EXPECT_EQ(st.st_mode & 0777, 0700u) << f;
    }
    for (const std::string& name : FilesIn(h.Folder())) {
      struct stat st;
      ASSERT_EQ(::lstat((h.Folder() + "/" + name).c_str(), &st), 0) << name;
      EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
    EXPECT_EQ(FilesIn(h.Folder()).size(), 2u);
  }
}

// A run that ends without its clean-up (killed, crashed) leaves its folder;
// the next history removes it once that process is gone, never while it
// lives, and never a file the history did not make.
TEST(StepHistory, AKilledRunsHistoryIsRemovedAtTheNextStart) {
  TTempFolder program, cache;
  CacheHome home(cache.Path());
  int toChild[2], fromChild[2];
  ASSERT_EQ(::pipe(toChild), 0);
  ASSERT_EQ(::pipe(fromChild), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(toChild[1]);
    TStepHistory* h = new TStepHistory(program.Path());
    h->Push(Picture(1).get());
    h->Push(Picture(2).get());
    const std::string line = h->Folder() + "\n";
    if (::write(fromChild[1], line.data(), line.size()) < 0) _exit(1);
    char c;
    while (::read(toChild[0], &c, 1) > 0) {
    }
    _exit(0);  // no destructor: the folder stays as a killed run's would
  }
  ::close(toChild[0]);
  ::close(fromChild[1]);
  std::string folder;
  char c;
  while (::read(fromChild[0], &c, 1) == 1 && c != '\n') folder += c;
  ::close(fromChild[0]);
  ASSERT_EQ(Parent(folder), program / "HisBmpDir");
  ASSERT_EQ(FilesIn(folder), (std::set<std::string>{"0.bmp", "1.bmp"}));
  {
    // The other run still lives: its folder is left alone.
    TStepHistory h(program.Path());
    EXPECT_EQ(FilesIn(folder), (std::set<std::string>{"0.bmp", "1.bmp"}));
  }
  ::close(toChild[1]);
  int status;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(DirectoryExists(folder));
  // A stale folder of the cache root that holds a file of someone else's
  // keeps that file (and so the folder); one with no lock file yet whose
  // process is gone goes too.
  const std::string cacheRoot = cache / "lumiqa/HisBmpDir";
  ASSERT_TRUE(ForceDirectories(cacheRoot + "/" + std::to_string(child) + "-abcdef"));
  ASSERT_TRUE(ForceDirectories(cacheRoot + "/" + std::to_string(child) + "-ghijkl"));
  WriteAll(cacheRoot + "/" + std::to_string(child) + "-abcdef/3.bmp", "entry");
  // A deleted entry whose removal the run did not live to end.
  WriteAll(cacheRoot + "/" + std::to_string(child) + "-abcdef/.gone-12", "entry");
  WriteAll(cacheRoot + "/" + std::to_string(child) + "-ghijkl/3.bmp", "entry");
  WriteAll(cacheRoot + "/" + std::to_string(child) + "-ghijkl/notes.txt", "mine");
  // Names the history never makes are not touched.
  ASSERT_TRUE(ForceDirectories(cacheRoot + "/photos"));
  WriteAll(cacheRoot + "/photos/1.bmp", "a photo");
  // Entries an earlier layout wrote straight into the folder beside the
  // program go too, and only they.
  const std::string programRoot = program / "HisBmpDir";
  WriteAll(programRoot + "/1.bmp", "an old entry");
  WriteAll(programRoot + "/.1.bmp.abcdefgh.tmp", "half an old entry");
  WriteAll(programRoot + "/notes.txt", "mine");
  {
    TStepHistory h(program.Path());
    EXPECT_FALSE(DirectoryExists(folder));
    EXPECT_FALSE(DirectoryExists(cacheRoot + "/" + std::to_string(child) + "-abcdef"));
    EXPECT_EQ(FilesIn(cacheRoot + "/" + std::to_string(child) + "-ghijkl"), (std::set<std::string>{"notes.txt"}));
    EXPECT_EQ(ReadAll(cacheRoot + "/photos/1.bmp"), "a photo");
    EXPECT_FALSE(FileExists(programRoot + "/1.bmp"));
    EXPECT_FALSE(FileExists(programRoot + "/.1.bmp.abcdefgh.tmp"));
    EXPECT_EQ(ReadAll(programRoot + "/notes.txt"), "mine");
  }
}

TEST(StepHistory, RotateTwiceUndoTwiceThenPushDropsTheRedoTail) {
  TTempFolder program;
  TStepHistory h(program.Path());
  ASSERT_TRUE(h.Push(Picture(10).get()));  // as the step found it
  EXPECT_FALSE(h.CanUndo());
  ASSERT_TRUE(h.Push(Picture(11).get()));
  ASSERT_TRUE(h.Push(Picture(12).get()));
  EXPECT_EQ(h.Index(), 2);
  EXPECT_TRUE(h.CanUndo());
  EXPECT_FALSE(h.CanRedo());

  EXPECT_EQ(TagOf(h.Undo()), 11);
  EXPECT_EQ(TagOf(h.Undo()), 10);
  EXPECT_EQ(h.Index(), 0);
  EXPECT_FALSE(h.CanUndo());
  EXPECT_TRUE(h.CanRedo());
  EXPECT_EQ(h.Undo(), nullptr);  // nothing before the first entry
  EXPECT_EQ(h.Index(), 0);

  EXPECT_EQ(TagOf(h.Redo()), 11);
  EXPECT_EQ(TagOf(h.Undo()), 10);

  ASSERT_TRUE(h.Push(Picture(13).get()));
  EXPECT_FALSE(h.CanRedo());
  EXPECT_TRUE(h.CanUndo());
  EXPECT_EQ(h.Count(), 2);
  h.Flush();  // the dropped entry's removal ends on the history's thread
  EXPECT_EQ(FilesIn(h.Folder()), (std::set<std::string>{"0.bmp", "1.bmp"}));
  EXPECT_EQ(h.Redo(), nullptr);
  EXPECT_EQ(TagOf(h.Undo()), 10);
  EXPECT_EQ(TagOf(h.Redo()), 13);
}

TEST(StepHistory, ReplacesTheCurrentEntryAndKeepsTheFirst) {
  TTempFolder program;
  TStepHistory h(program.Path());
  ASSERT_TRUE(h.ReplaceCurrent(Picture(1).get()));  // empty: a plain push
  ASSERT_TRUE(h.Push(Picture(2).get()));
  ASSERT_TRUE(h.ReplaceCurrent(Picture(3).get()));
  EXPECT_EQ(h.Count(), 2);
  EXPECT_EQ(h.Index(), 1);
  EXPECT_EQ(TagOf(h.Undo()), 1);
  EXPECT_EQ(TagOf(h.Redo()), 3);
  // After an undo, replacing entry 1 (position moved to 0, then a push)
  // keeps the picture before in entry 0.
  EXPECT_EQ(TagOf(h.Undo()), 1);
  h.SetIndex(0);
  ASSERT_TRUE(h.Push(Picture(4).get()));
  EXPECT_EQ(h.Count(), 2);
  EXPECT_EQ(TagOf(h.Undo()), 1);
  EXPECT_EQ(TagOf(h.Redo()), 4);
  h.SetIndex(99);
  EXPECT_EQ(h.Index(), 1);
  h.SetIndex(-7);
  EXPECT_EQ(h.Index(), -1);
}

TEST(StepHistory, AFailedWriteLeavesTheHistoryAsItWas) {
  TTempFolder program;
  TStepHistory h(program.Path());
  ASSERT_TRUE(h.Push(Picture(1).get()));
  ASSERT_TRUE(h.Push(Picture(2).get()));
  ASSERT_TRUE(h.Push(Picture(3).get()));
  EXPECT_EQ(TagOf(h.Undo()), 2);
  const std::pair<std::function<void(TSafeSaveFaults&)>, int> faults[] = {
      {[](TSafeSaveFaults& f) { f.CreateTemp = EACCES; }, EACCES},
      {[](TSafeSaveFaults& f) { f.Rename = EXDEV; }, EXDEV},
      {[](TSafeSaveFaults& f) { f.DiskSpace = 10; }, ENOSPC},
  };
  for (const auto& [fault, code] : faults) {
    {
      FaultGuard guard;
      fault(SafeSaveFaults());
      EXPECT_FALSE(h.Push(Picture(9).get()));
      EXPECT_EQ(h.LastFailure(), code);
      EXPECT_FALSE(h.ReplaceCurrent(Picture(9).get()));
      EXPECT_EQ(h.LastFailure(), code);
    }
    EXPECT_EQ(h.Index(), 1);
    EXPECT_EQ(h.Count(), 3);
    EXPECT_TRUE(h.CanRedo());
    EXPECT_EQ(FilesIn(h.Folder()), (std::set<std::string>{"0.bmp", "1.bmp", "2.bmp"}));
  }
  // The entries are still the pictures they were.
  EXPECT_EQ(TagOf(h.Redo()), 3);
  EXPECT_EQ(TagOf(h.Undo()), 2);
  EXPECT_EQ(TagOf(h.Undo()), 1);
  EXPECT_FALSE(h.Push(nullptr));
  TBitmap empty;
  EXPECT_FALSE(h.Push(&empty));
  EXPECT_EQ(h.Count(), 3);
}

// Entries last as long as their step: they are written whole, but never
// flushed to the disk, which would cost more than a slider's edit.
TEST(StepHistory, EntriesAreNotFlushedToTheDisk) {
  TTempFolder program;
  TStepHistory h(program.Path());
  FaultGuard guard;
  // A flush would fail; no push asks for one.
  SafeSaveFaults().Sync = EIO;
  ASSERT_TRUE(h.Push(Picture(1).get()));
  ASSERT_TRUE(h.Push(Picture(2).get()));
  ASSERT_TRUE(h.ReplaceCurrent(Picture(3).get()));
  EXPECT_EQ(h.Count(), 2);
  EXPECT_EQ(FilesIn(h.Folder()), (std::set<std::string>{"0.bmp", "1.bmp"}));
  EXPECT_EQ(TagOf(h.Undo()), 1);
  EXPECT_EQ(TagOf(h.Redo()), 3);
}

TEST(StepHistory, DeletesOnlyItsOwnFiles) {
  TTempFolder program;
  std::string folder;
  {
    TStepHistory h(program.Path());
    folder = h.Folder();
    WriteAll(folder + "/notes.txt", "someone else's");
    WriteAll(folder + "/7.bmp", "not an entry of ours");
    // Under the name the first deleted entry would be moved to.
    WriteAll(folder + "/.gone-1", "not a removal of ours");
    ASSERT_TRUE(h.Push(Picture(1).get()));
    ASSERT_TRUE(h.Push(Picture(2).get()));
    h.Clear();
    EXPECT_EQ(h.Index(), -1);
    EXPECT_EQ(h.Count(), 0);
    // The entries' names go at once, their files once the removals end.
    EXPECT_FALSE(FileExists(folder + "/0.bmp"));
    EXPECT_FALSE(FileExists(folder + "/1.bmp"));
    h.Flush();
    EXPECT_EQ(FilesIn(folder), (std::set<std::string>{".gone-1", "7.bmp", "notes.txt"}));
    ASSERT_TRUE(h.Push(Picture(3).get()));
  }
  // The folder stays because it is not empty; what was not ours is intact.
  EXPECT_EQ(FilesIn(folder), (std::set<std::string>{".gone-1", "7.bmp", "notes.txt"}));
  EXPECT_EQ(ReadAll(folder + "/notes.txt"), "someone else's");
  EXPECT_EQ(ReadAll(folder + "/.gone-1"), "not a removal of ours");
}

// A deleted entry's file is removed on the history's thread, after what was
// queued before it; the next entry of the same number, written meanwhile on
// the caller's thread, must not be the file removed.
TEST(StepHistory, AnEntryWrittenWhileTheOldOnesRemovalWaitsStays) {
  TTempFolder program;
  TStepHistory h(program.Path());
  ASSERT_TRUE(h.Push(Picture(1).get()));
  ASSERT_TRUE(h.Push(Picture(2).get()));
  std::promise<void> release;
  const std::shared_future<void> go = release.get_future().share();
  const std::thread::id caller = std::this_thread::get_id();
  {
    FaultGuard guard;
    // The history's thread is held in the write of a picture aside, so the
    // removals queue behind it.
    SafeSaveFaults().TempCreated = [go, caller](const std::string&) {
      if (std::this_thread::get_id() != caller) go.wait();
    };
    ASSERT_TRUE(h.KeepAside(Picture(9).get()));
    h.Clear();
    ASSERT_TRUE(h.Push(Picture(3).get()));
    ASSERT_TRUE(h.Push(Picture(4).get()));
    release.set_value();
    h.Flush();
  }
  EXPECT_EQ(FilesIn(h.Folder()), (std::set<std::string>{"0.bmp", "1.bmp", "aside.bmp"}));
  EXPECT_EQ(TagOf(LoadPicture(h.EntryFile(0))), 3);
  EXPECT_EQ(TagOf(LoadPicture(h.EntryFile(1))), 4);
  EXPECT_EQ(TagOf(h.Undo()), 3);
}

TEST(StepHistory, AnUnreadableEntryGivesNoPictureAfterMoving) {
  TTempFolder program;
  TStepHistory h(program.Path());
  ASSERT_TRUE(h.Push(Picture(1).get()));
  ASSERT_TRUE(h.Push(Picture(2).get()));
  WriteAll(h.EntryFile(0), "damaged");
  EXPECT_EQ(h.Undo(), nullptr);
  EXPECT_EQ(h.Index(), 0);
  EXPECT_EQ(TagOf(h.Redo()), 2);
  // A deleted entry file is no error when the history is cleared.
  ASSERT_TRUE(DeleteFile(h.EntryFile(0)));
  h.Clear();
  h.Flush();
  EXPECT_TRUE(FilesIn(h.Folder()).empty());
}

TEST(StepHistory, EntriesAreTwentyFourBitFilesWhateverThePicture) {
  TTempFolder program;
  TStepHistory h(program.Path());
  TBitmap deep(6, 5, pf32bit);
  ASSERT_TRUE(h.Push(&deep));
  EXPECT_EQ(deep.PixelFormat(), pf32bit);  // the caller's picture is left alone
  const std::string bytes = ReadAll(h.EntryFile(0));
  ASSERT_GT(bytes.size(), 30u);
  EXPECT_EQ(Byte(bytes[28]), 24);
  EXPECT_EQ(h.EntryFile(3), h.Folder() + "/3.bmp");
}

// A slider's entries answer at once: the writer is held inside its first
// write while every call below returns (one that waited for the write would
// never return), and the entry being written answers a redo from memory.
TEST(StepHistory, KeptEntriesAnswerWhileTheirFileIsStillBeingWritten) {
  TTempFolder program;
  TStepHistory h(program.Path());
  ASSERT_TRUE(h.Push(Picture(1).get()));
  std::promise<void> release;
  const std::shared_future<void> go = release.get_future().share();
  int started = 0;  // written by the writer before it waits, read after the flush
  {
    FaultGuard guard;
    SafeSaveFaults().TempCreated = [go, &started](const std::string&) {
      ++started;
      go.wait();
    };
    ASSERT_TRUE(h.PushLater(Picture(2).get()));
    ASSERT_TRUE(h.ReplaceCurrentLater(Picture(3).get()));
    ASSERT_TRUE(h.ReplaceCurrentLater(Picture(4).get()));
    EXPECT_EQ(h.Count(), 2);
    EXPECT_EQ(h.Index(), 1);
    EXPECT_TRUE(h.InMemory(1));
    EXPECT_FALSE(FileExists(h.EntryFile(1)));
    EXPECT_EQ(TagOf(h.Undo()), 1);
    EXPECT_TRUE(h.InMemory(1));  // not written yet, so still held
    EXPECT_EQ(TagOf(h.Redo()), 4);
    EXPECT_FALSE(FileExists(h.EntryFile(1)));
    release.set_value();
    h.Flush();
  }
  // The first change's write, if it had begun, ended before the last one's.
  EXPECT_GE(started, 1);
  EXPECT_LE(started, 2);
  EXPECT_EQ(h.TakeWriteResult(), TStepHistory::TWrites::Written);
  EXPECT_EQ(h.TakeWriteResult(), TStepHistory::TWrites::None);
  EXPECT_EQ(TagOf(LoadPicture(h.EntryFile(1))), 4);
  EXPECT_EQ(FilesIn(h.Folder()), (std::set<std::string>{"0.bmp", "1.bmp"}));
  // Written, the entries leave memory and answer from their files.
  EXPECT_FALSE(h.InMemory(1));
  EXPECT_FALSE(h.InMemory(0));
  EXPECT_EQ(TagOf(h.Undo()), 1);
  EXPECT_EQ(TagOf(h.Redo()), 4);
}

// A write behind the user's back that fails gives its entry up: no picture
// stays in memory for it, however many edits fail (a full disk would
// otherwise grow the program by a picture an edit), undo and redo never
// land on it, and the failure is reported once.
TEST(StepHistory, AFailedLaterWriteGivesTheEntryUpAndIsReportedOnce) {
  TTempFolder program;
  TStepHistory h(program.Path());
  ASSERT_TRUE(h.Push(Picture(1).get()));
  ASSERT_TRUE(h.PushLater(Picture(2).get()));
  h.Flush();
  EXPECT_EQ(h.TakeWriteResult(), TStepHistory::TWrites::Written);
  const std::pair<std::function<void(TSafeSaveFaults&)>, int> faults[] = {
      {[](TSafeSaveFaults& f) { f.CreateTemp = EACCES; }, EACCES},
      {[](TSafeSaveFaults& f) { f.Rename = EXDEV; }, EXDEV},
      {[](TSafeSaveFaults& f) { f.DiskSpace = 10; }, ENOSPC},
  };
  int tag = 20;
  for (const auto& [fault, code] : faults) {
    SCOPED_TRACE(code);
    for (const bool keepShared : {false, true}) {
      const std::unique_ptr<TBitmap> picture = Picture(++tag);
      {
        FaultGuard guard;
        fault(SafeSaveFaults());
        EXPECT_TRUE(h.PushLater(picture.get(), keepShared));
        h.Flush();
      }
      EXPECT_EQ(h.TakeWriteResult(), TStepHistory::TWrites::Failed);
      EXPECT_EQ(h.LastFailure(), code);
      EXPECT_EQ(h.TakeWriteResult(), TStepHistory::TWrites::None);
      ASSERT_EQ(h.Count(), 3);
      EXPECT_FALSE(h.InMemory(2));
      EXPECT_EQ(h.OpenRows(2), nullptr);
      // The lost step is not left while the caller's picture is its only
      // copy: without that picture, or when it cannot be written either,
      // the undo is refused.
      EXPECT_TRUE(h.CurrentLost());
      EXPECT_TRUE(h.CanUndo());
      EXPECT_EQ(h.Undo(), nullptr);
      {
        FaultGuard guard;
        fault(SafeSaveFaults());
        EXPECT_EQ(h.Undo(picture.get()), nullptr);
      }
      EXPECT_EQ(h.LastFailure(), code);
      EXPECT_EQ(h.Index(), 2);
      EXPECT_FALSE(h.CanRedo());
      // Written from it, the step is left and come back to.
      EXPECT_EQ(TagOf(h.Undo(picture.get())), 2);
      EXPECT_FALSE(h.CurrentLost());
      EXPECT_EQ(h.Index(), 1);
      EXPECT_EQ(TagOf(h.Redo()), tag);
      EXPECT_EQ(TagOf(h.Undo()), 2);
      EXPECT_EQ(h.TakeWriteResult(), TStepHistory::TWrites::None);
    }
  }
  // Ten edits on a full disk hold no picture in memory.
  {
    FaultGuard guard;
    SafeSaveFaults().DiskSpace = 10;
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(h.PushLater(Picture(40 + i).get()));
    h.Flush();
  }
  EXPECT_EQ(h.TakeWriteResult(), TStepHistory::TWrites::Failed);
  ASSERT_EQ(h.Count(), 12);
  for (int i = 2; i < h.Count(); ++i) EXPECT_FALSE(h.InMemory(i)) << i;
  // Writing works again, but undo stops at the entry given up before it.
  ASSERT_TRUE(h.PushLater(Picture(60).get()));
  h.Flush();
  EXPECT_EQ(h.TakeWriteResult(), TStepHistory::TWrites::Written);
  EXPECT_EQ(h.Index(), 12);
  EXPECT_FALSE(h.CanUndo());
  EXPECT_EQ(h.Undo(), nullptr);
  EXPECT_EQ(h.Index(), 12);
  // A replacement that fails is given up as well; one that works is kept.
  {
    FaultGuard guard;
    SafeSaveFaults().CreateTemp = EACCES;
    EXPECT_TRUE(h.ReplaceCurrentLater(Picture(61).get()));
    h.Flush();
  }
  EXPECT_EQ(h.TakeWriteResult(), TStepHistory::TWrites::Failed);
  EXPECT_FALSE(h.InMemory(12));
  EXPECT_EQ(h.OpenRows(12), nullptr);  // its file holds the picture before
  ASSERT_TRUE(h.ReplaceCurrentLater(Picture(62).get()));
  h.Flush();
  EXPECT_EQ(h.TakeWriteResult(), TStepHistory::TWrites::Written);
  EXPECT_EQ(TagOf(LoadPicture(h.EntryFile(12))), 62);
  EXPECT_NE(h.OpenRows(12), nullptr);
  EXPECT_FALSE(h.PushLater(nullptr));
  TBitmap empty;
  EXPECT_FALSE(h.ReplaceCurrentLater(&empty));
  EXPECT_EQ(h.Count(), 13);
}

// An entry the user undoes past while its write is under way, and whose
// write then fails, is that step's only copy: it stays in memory (nothing is
// told, nothing is lost), and a redo brings it back and writes it again.
// When that write fails too, it is the current step, given up from memory,
// and is left only once the caller's picture of it is written.
TEST(StepHistory, AnEntryUndonePastWhoseWriteFailsStaysForRedo) {
  TTempFolder program;
  TStepHistory h(program.Path());
  ASSERT_TRUE(h.Push(Picture(1).get()));
  // The step's write, held until the undo past it has answered, fails.
  const auto undoPastAFailingWrite = [&h](int tag) {
    std::promise<void> release;
    const std::shared_future<void> go = release.get_future().share();
    FaultGuard guard;
    SafeSaveFaults().TempCreated = [go](const std::string&) { go.wait(); };
    SafeSaveFaults().DiskSpace = 10;
    EXPECT_TRUE(h.PushLater(Picture(tag).get()));
    EXPECT_EQ(TagOf(h.Undo()), 1);
    release.set_value();
    h.Flush();
  };
  for (const bool writesAgain : {true, false}) {
    SCOPED_TRACE(writesAgain ? "written again" : "fails again");
    const int tag = writesAgain ? 2 : 3;
    undoPastAFailingWrite(tag);
    EXPECT_EQ(h.TakeWriteResult(), TStepHistory::TWrites::None);
    EXPECT_EQ(h.Index(), 0);
    EXPECT_TRUE(h.InMemory(1));
    EXPECT_FALSE(h.LetGo());  // no write to wait for: it stays all the same
    EXPECT_TRUE(h.InMemory(1));
    EXPECT_EQ(h.OpenRows(1), nullptr);
    ASSERT_TRUE(h.CanRedo());
    {
      FaultGuard guard;
      if (!writesAgain) SafeSaveFaults().DiskSpace = 10;
      EXPECT_EQ(TagOf(h.Redo()), tag);
      h.Flush();
    }
    EXPECT_EQ(h.Index(), 1);
    EXPECT_FALSE(h.InMemory(1));
    if (writesAgain) {
      EXPECT_EQ(h.TakeWriteResult(), TStepHistory::TWrites::Written);
      EXPECT_FALSE(h.CurrentLost());
      EXPECT_EQ(TagOf(LoadPicture(h.EntryFile(1))), tag);
      EXPECT_EQ(TagOf(h.Undo()), 1);
      continue;
    }
    EXPECT_EQ(h.TakeWriteResult(), TStepHistory::TWrites::Failed);
    EXPECT_EQ(h.LastFailure(), ENOSPC);
    EXPECT_TRUE(h.CurrentLost());
    EXPECT_EQ(h.Undo(), nullptr);
    EXPECT_EQ(h.Index(), 1);
    const std::unique_ptr<TBitmap> shown = Picture(tag);
    EXPECT_EQ(TagOf(h.Undo(shown.get())), 1);
    EXPECT_EQ(TagOf(h.Redo()), tag);
    EXPECT_EQ(TagOf(LoadPicture(h.EntryFile(1))), tag);
  }
}

// Leaving the step while writes are queued or running leaves no file:
// queued writes are dropped and a running one ends before the files go.
TEST(StepHistory, ClearingLeavesNoFileOfAWriteStillQueued) {
  TTempFolder program;
  TStepHistory h(program.Path());
  ASSERT_TRUE(h.Push(Picture(1).get()));
  std::promise<void> release;
  const std::shared_future<void> go = release.get_future().share();
  {
    FaultGuard guard;
    SafeSaveFaults().TempCreated = [go](const std::string&) { go.wait(); };
    ASSERT_TRUE(h.PushLater(Picture(2).get()));
    ASSERT_TRUE(h.PushLater(Picture(3).get()));
    ASSERT_TRUE(h.PushLater(Picture(4).get()));
    release.set_value();
    h.Clear();
    h.Flush();
  }
  EXPECT_EQ(h.Count(), 0);
  EXPECT_TRUE(FilesIn(h.Folder()).empty());
  EXPECT_EQ(h.TakeWriteResult(), TStepHistory::TWrites::None);
}

// A picture held only for a write still under way (an entry's or the one
// kept aside) goes before an action makes a picture beside it or writes one
// in place: its write is waited for. One holding the very pixels the action
// reads is no picture beside them, and nothing is waited for.
TEST(StepHistory, LetGoWaitsForTheWritesOfPicturesBesideTheOneRead) {
  enum TRead { kTheSame, kAnother, kNone };
  const struct {
    bool aside;  // the write under way is the picture kept aside's
    TRead read;
    bool waits;
  } cases[] = {{false, kTheSame, false}, {false, kAnother, true}, {false, kNone, true},
               {true, kTheSame, false},  {true, kAnother, true},  {true, kNone, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.aside ? "aside" : "entry") << ", read " << int(c.read));
    TTempFolder program;
    TStepHistory h(program.Path());
    ASSERT_TRUE(h.Push(Picture(1).get()));
    const std::unique_ptr<TBitmap> held = Picture(2), other = Picture(3);
    std::promise<void> release;
    const std::shared_future<void> go = release.get_future().share();
    bool released = false, told = false;
    const auto let = [&] {
      if (!std::exchange(released, true)) release.set_value();
    };
    {
      FaultGuard guard;
      SafeSaveFaults().TempCreated = [go](const std::string&) { go.wait(); };
      ASSERT_TRUE(c.aside ? h.KeepAside(held.get()) : h.PushLater(held.get()));
      ASSERT_TRUE(held->SharesPixels());
      h.SetOnWaiting([&] {
        told = true;
        let();
      });
      const TBitmap* read = c.read == kTheSame ? held.get() : c.read == kAnother ? other.get() : nullptr;
      EXPECT_EQ(h.LetGo(read), c.waits);
      h.SetOnWaiting(nullptr);
      EXPECT_EQ(told, c.waits);
      // Waited for, the write has ended and the history holds the picture no more.
      EXPECT_EQ(c.aside ? h.AsideInMemory() : h.InMemory(1), !c.waits);
      EXPECT_EQ(held->SharesPixels(), !c.waits);
      let();
      h.Flush();
    }
    // The files hold the pictures all the same.
    if (c.aside) {
      EXPECT_EQ(TagOf(h.Aside()), 2);
    } else {
      EXPECT_EQ(TagOf(h.Undo()), 1);
      EXPECT_EQ(TagOf(h.Redo()), 2);
    }
  }
}

// An entry pushed to be kept while shared stays in memory as long as the
// caller's picture holds the same pixels, and leaves memory when it does
// not: an undo to it reads no file meanwhile.
TEST(StepHistory, AnEntryKeptWhileSharedAnswersWithoutItsFile) {
  TTempFolder program;
  TStepHistory h(program.Path());
  auto before = Picture(1);
  ASSERT_TRUE(h.Push(before.get(), true));
  ASSERT_TRUE(h.Push(Picture(2).get()));
  EXPECT_TRUE(h.InMemory(0));
  EXPECT_FALSE(h.InMemory(1));
  ASSERT_TRUE(DeleteFile(h.EntryFile(0)));
  EXPECT_EQ(TagOf(h.Undo()), 1);
  EXPECT_EQ(TagOf(h.Redo()), 2);
  // Written over in place, the caller's picture copies itself away; the
  // entry then holds the only copy and leaves memory at the next call.
  static_cast<Byte*>(before->ScanLine(0))[0] = 99;
  EXPECT_EQ(h.Undo(), nullptr);  // its file is gone
  EXPECT_FALSE(h.InMemory(0));
  // Without asking, nothing is kept.
  auto other = Picture(3);
  ASSERT_TRUE(h.Push(other.get()));
  ASSERT_TRUE(h.Push(Picture(4).get()));
  EXPECT_FALSE(h.InMemory(1));
}

// A picture kept aside waits in a file of its own, out of memory once
// written, outlives the entries' clearing, and is read back as it was; a
// newer one replaces it, and the history's end removes its file.
TEST(StepHistory, APictureKeptAsideWaitsInItsFileUntilAskedFor) {
  TTempFolder program;
  std::string folder;
  {
    TStepHistory h(program.Path());
    folder = h.Folder();
    EXPECT_FALSE(h.HasAside());
    EXPECT_EQ(h.Aside(), nullptr);
    ASSERT_TRUE(h.Push(Picture(1).get()));
    std::unique_ptr<TBitmap> photo = Picture(7, 30, 20);
    ASSERT_TRUE(h.KeepAside(photo.get()));
    photo.reset();  // the caller lets it go at once
    EXPECT_TRUE(h.HasAside());
    h.Flush();
    EXPECT_FALSE(h.AsideInMemory());
    // Not an entry: no undo to it, no write reported for the history.
    EXPECT_EQ(h.Count(), 1);
    EXPECT_EQ(h.TakeWriteResult(), TStepHistory::TWrites::None);
    h.Clear();
    h.Flush();
    EXPECT_EQ(FilesIn(folder), (std::set<std::string>{"aside.bmp"}));
    EXPECT_EQ(TagOf(h.Aside()), 7);
    EXPECT_EQ(TagOf(h.Aside()), 7);  // it stays kept aside
    ASSERT_TRUE(h.KeepAside(Picture(8).get()));
    EXPECT_EQ(TagOf(h.Aside()), 8);  // from memory, before its file is written
    h.Flush();
    EXPECT_EQ(TagOf(h.Aside()), 8);
    EXPECT_FALSE(h.KeepAside(nullptr));
    EXPECT_EQ(TagOf(h.Aside()), 8);
  }
  EXPECT_FALSE(DirectoryExists(folder));
}

// A write of the picture aside that fails keeps it in memory, and says
// nothing about the history's own entries.
TEST(StepHistory, APictureAsideWhoseWriteFailsStaysInMemory) {
  TTempFolder program;
  TStepHistory h(program.Path());
  {
    FaultGuard guard;
    SafeSaveFaults().DiskSpace = 10;
    ASSERT_TRUE(h.KeepAside(Picture(5).get()));
    h.Flush();
  }
  EXPECT_TRUE(h.AsideInMemory());
  EXPECT_EQ(h.TakeWriteResult(), TStepHistory::TWrites::None);
  EXPECT_EQ(TagOf(h.Aside()), 5);
}

// A run that died leaves its picture aside, or half of it, behind: the
// next start removes them with the rest of its folder.
TEST(StepHistory, ADeadRunsPictureAsideIsRemovedAtTheNextStart) {
  TTempFolder program;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(0);
  int status;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  const std::string stale = program / ("HisBmpDir/" + std::to_string(child) + "-abcdef");
  ASSERT_TRUE(ForceDirectories(stale));
  WriteAll(stale + "/aside.bmp", "a photo as opened");
  WriteAll(stale + "/.aside.bmp.abcdefgh.tmp", "half of one");
  WriteAll(stale + "/.aside.bmp.abcdefgh.tmp-old", "an older half");
  TStepHistory h(program.Path());
  EXPECT_FALSE(DirectoryExists(stale));
}

}  // namespace

// A written entry's rows come back from its file for any band, into rows
// laid out as a bitmap's (one read) or any other way (a read a row), and
// stay readable through the handle when the entry is replaced and its file
// deleted.
TEST(StepHistory, AWrittenEntrysRowsAreReadFromItsFile) {
  TTempFolder program;
  TStepHistory h(program.Path());
  constexpr int kW = 13, kH = 11;  // rows padded in the file
  ASSERT_TRUE(h.Push(Picture(7, kW, kH).get()));
  std::unique_ptr<TEntryRows> rows = h.OpenRows(0);
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(rows->Width(), kW);
  EXPECT_EQ(rows->Height(), kH);
  const std::unique_ptr<TBitmap> want = Picture(7, kW, kH);
  auto wantRow = [&](int y) { return static_cast<const Byte*>(want->ScanLine(y)); };
  ASSERT_TRUE(h.ReplaceCurrent(Picture(8, kW, kH).get()));
  ASSERT_TRUE(DeleteFile(h.EntryFile(0)));
  struct TBand {
    int first, count;
  } bands[] = {{0, kH}, {0, 1}, {kH - 1, 1}, {3, 5}, {6, 5}};
  for (const TBand& b : bands) {
    SCOPED_TRACE(std::to_string(b.first) + "+" + std::to_string(b.count));
    // A bitmap's own rows: bottom-up, padded as in the file.
    TBitmap into(kW, kH, pf24bit);
    const RowImage bitmap = BitmapRows(&into);
    rows->Read(b.first, b.count, bitmap.Row(b.first), bitmap.Stride);
    // Top-down rows of another stride, with a guard byte after each.
    const std::ptrdiff_t stride = kW * 3 + 1;
    std::vector<Byte> plain(std::size_t(stride) * std::size_t(b.count), 0xA5);
    rows->Read(b.first, b.count, plain.data(), stride);
    for (int y = b.first; y < b.first + b.count; ++y) {
      EXPECT_EQ(std::memcmp(bitmap.Row(y), wantRow(y), kW * 3), 0) << y;
      const Byte* p = plain.data() + (y - b.first) * stride;
      EXPECT_EQ(std::memcmp(p, wantRow(y), kW * 3), 0) << y;
      EXPECT_EQ(p[kW * 3], 0xA5) << y;
    }
  }
  EXPECT_THROW(rows->Read(kH - 2, 3, nullptr, 0), EReadError);
  EXPECT_THROW(rows->Read(-1, 1, nullptr, 0), EReadError);
}

// No rows while an entry is only in memory (written later, or its write
// failed), nor for positions that are not there or a file that is not the
// picture the history wrote; rows that the file no longer holds raise.
TEST(StepHistory, RowsComeOnlyFromAWrittenPictureFile) {
  TTempFolder program;
  TStepHistory h(program.Path());
  EXPECT_EQ(h.OpenRows(0), nullptr);
  ASSERT_TRUE(h.Push(Picture(1).get()));
  EXPECT_EQ(h.OpenRows(1), nullptr);
  EXPECT_EQ(h.OpenRows(-1), nullptr);
  std::promise<void> release;
  const std::shared_future<void> go = release.get_future().share();
  {
    FaultGuard guard;
    SafeSaveFaults().TempCreated = [go](const std::string&) { go.wait(); };
    ASSERT_TRUE(h.PushLater(Picture(2).get()));
    EXPECT_EQ(h.OpenRows(1), nullptr);  // pending
    release.set_value();
    h.Flush();
  }
  EXPECT_NE(h.OpenRows(1), nullptr);
  {
    FaultGuard guard;
    SafeSaveFaults().CreateTemp = EACCES;
    ASSERT_TRUE(h.ReplaceCurrentLater(Picture(3).get()));
    h.Flush();
  }
  EXPECT_EQ(h.OpenRows(1), nullptr);  // failed: given up
  // Not a picture, or not a 24-bit one.
  const std::string file = h.EntryFile(0);
  const std::vector<std::pair<std::string, std::function<void()>>> damages = {
      {"text", [&] { std::ofstream(file, std::ios::binary | std::ios::trunc) << "BMxy"; }},
      {"8-bit", [&] {
         TBitmap grey(12, 9, pf8bit);
         grey.SaveToFile(file);
       }},
  };
  for (const auto& [name, damage] : damages) {
    SCOPED_TRACE(name);
    damage();
    EXPECT_EQ(h.OpenRows(0), nullptr);
  }
  // Cut short after it was opened: the handle sees it and the read fails.
  const std::unique_ptr<TBitmap> picture = Picture(4, 12, 9);
  picture->SaveToFile(file);
  std::unique_ptr<TEntryRows> rows = h.OpenRows(0);
  ASSERT_NE(rows, nullptr);
  ASSERT_EQ(::truncate(file.c_str(), 200), 0);
  std::vector<Byte> into(12 * 3 * 9);
  EXPECT_THROW(rows->Read(0, 9, into.data(), 12 * 3), EReadError);
  EXPECT_NO_THROW(rows->Read(8, 1, into.data(), 12 * 3));  // the first row in the file is still there
}

// The listener hears on the main thread, through the framework's queue,
// once a write behind the user's back has ended.
TEST(StepHistory, TheListenerHearsWhenAWriteEnds) {
  TTempFolder program;
  TStepHistory h(program.Path());
  int heard = 0;
  bool onMain = true;
  h.SetOnWritten([&] {
    ++heard;
    onMain = onMain && IsMainThread();
  });
  while (CheckSynchronize()) {
  }
  ASSERT_TRUE(h.PushLater(Picture(1).get()));
  h.Flush();
  EXPECT_EQ(heard, 0);  // only through the queue
  while (CheckSynchronize()) {
  }
  EXPECT_EQ(heard, 1);
  EXPECT_TRUE(onMain);
  EXPECT_NE(h.OpenRows(0), nullptr);
  h.SetOnWritten(nullptr);
  ASSERT_TRUE(h.ReplaceCurrentLater(Picture(2).get()));
  h.Flush();
  while (CheckSynchronize()) {
  }
  EXPECT_EQ(heard, 1);
}

// A picture shared with an entry whose write has ended is the caller's alone
// again once the main thread's queue has run, with or without a listener:
// the next edit in place (a slider's change, levels) then copies nothing.
TEST(StepHistory, AnEntryWrittenLetsGoOfThePictureThroughTheQueue) {
  TTempFolder program;
  TStepHistory h(program.Path());
  int heard = 0;
  bool sharedWhenHeard = true;
  std::unique_ptr<TBitmap> picture = Picture(1);
  h.SetOnWritten([&] {
    ++heard;
    sharedWhenHeard = picture->SharesPixels();
  });
  ASSERT_TRUE(h.PushLater(picture.get()));
  EXPECT_TRUE(picture->SharesPixels());
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       heard == 0 && std::chrono::steady_clock::now() < until;)
    CheckSynchronize();
  ASSERT_EQ(heard, 1);
  EXPECT_FALSE(sharedWhenHeard);  // taken in before the listener hears
  EXPECT_FALSE(picture->SharesPixels());
  h.SetOnWritten(nullptr);
  std::unique_ptr<TBitmap> next = Picture(2);
  ASSERT_TRUE(h.ReplaceCurrentLater(next.get()));
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       next->SharesPixels() && std::chrono::steady_clock::now() < until;)
    CheckSynchronize();
  EXPECT_FALSE(next->SharesPixels());
}

// Entries read back from their files give the pictures' exact bytes for
// rows with and without padding; a file that is not the history's own
// kind (replaced under it) still loads through the picture loader.
TEST(StepHistory, UndoAndRedoReadTheirFilesExactly) {
  struct TSize {
    int w, h;
  } sizes[] = {{12, 9}, {13, 11}, {1, 1}, {301, 7}, {2, 300}};
  for (const TSize& size : sizes) {
    SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
    TTempFolder program;
    TStepHistory h(program.Path());
    ASSERT_TRUE(h.Push(Picture(1, size.w, size.h).get()));
    ASSERT_TRUE(h.PushLater(Picture(2, size.w, size.h).get()));
    h.Flush();
    ASSERT_FALSE(h.InMemory(1));
    EXPECT_EQ(TagOf(h.Undo()), 1);
    EXPECT_EQ(TagOf(h.Redo()), 2);
    TBitmap other;
    other.Assign(Picture(3, size.w, size.h).get());
    other.SetPixelFormat(pf32bit);
    other.SaveToFile(h.EntryFile(0));
    const std::unique_ptr<TBitmap> undone = h.Undo();
    ASSERT_NE(undone, nullptr);
    undone->SetPixelFormat(pf24bit);
    EXPECT_EQ(TagOf(undone), 3);
  }
}

// An entry read back is written over whole: its picture's memory, a kept
// block of an earlier picture as often as not, is not cleared first, and
// the rows' padding is zero all the same.
TEST(StepHistory, AnEntryReadBackIsNotClearedFirst) {
  struct TKeepAll {
    TKeepAll() {
      ReturnKeptPictureMemory();
      SetPictureKeptResidentLimit(0);  // the test program is large beside its pictures
    }
    ~TKeepAll() {
      SetPictureKeptResidentLimit(kPictureKeptResidentTenths);
      ReturnKeptPictureMemory();
    }
  } keepAll;
  constexpr int kW = 1501, kH = 1900;  // rows of 4503 bytes padded to 4504; 8.6 MB
  TTempFolder program;
  TStepHistory h(program.Path());
  ASSERT_TRUE(h.Push(Picture(1, kW, kH).get()));
  ASSERT_TRUE(h.Push(Picture(2, kW, kH).get()));
  ASSERT_GT(PictureMemoryMappedNow().kept, 0) << "the pictures pushed were kept";
  const std::int64_t cleared = PictureMemoryMappedNow().cleared;
  const std::unique_ptr<TBitmap> undone = h.Undo();
  EXPECT_EQ(PictureMemoryMappedNow().cleared, cleared);
  EXPECT_EQ(TagOf(undone), 1);
  std::int64_t padding = 0;
  for (int y = 0; y < kH; ++y) {
    const auto* row = static_cast<const Byte*>(undone->ScanLine(y));
    for (int x = kW * 3; x < int(undone->RowBytes()); ++x) padding += row[x] != 0;
  }
  EXPECT_EQ(padding, 0);
}

// Another local user who can rename the folder above the history's (a
// shared program folder) puts a folder of theirs in its place, holding an
// entry of their own: the history goes on in the folder it made and
// checked, through its descriptor, and never writes to or reads from the
// other one.
TEST(StepHistory, EntriesStayInTheCheckedFolderWhenItsParentIsSwapped) {
  TTempFolder program;
  TStepHistory h(program.Path());
  ASSERT_FALSE(h.Folder().empty());
  const std::string name = h.Folder().substr(h.Folder().rfind('/') + 1);
  ASSERT_TRUE(h.Push(Picture(1).get()));
  ASSERT_EQ(Parent(h.Folder()), program / "HisBmpDir");
  ASSERT_EQ(::rename((program / "HisBmpDir").c_str(), (program / "moved").c_str()), 0);
  const std::string planted = program / "HisBmpDir/" + name;
  ASSERT_TRUE(ForceDirectories(planted));
  Picture(66)->SaveToFile(planted + "/0.bmp");
  ASSERT_TRUE(h.Push(Picture(2).get()));
  ASSERT_TRUE(h.PushLater(Picture(3).get()));
  h.Flush();
  ASSERT_FALSE(h.InMemory(2));
  ASSERT_TRUE(h.KeepAside(Picture(4).get()));
  h.Flush();
  ASSERT_FALSE(h.AsideInMemory());
  // Nothing went into the other folder; the entries are in the one made.
  EXPECT_EQ(FilesIn(planted), (std::set<std::string>{"0.bmp"}));
  EXPECT_EQ(FilesIn(program / "moved/" + name), (std::set<std::string>{"0.bmp", "1.bmp", "2.bmp", "aside.bmp"}));
  // Undo reads the history's own pictures, never the one planted.
  EXPECT_EQ(TagOf(h.Undo()), 2);
  EXPECT_EQ(TagOf(h.Undo()), 1);
  std::unique_ptr<TEntryRows> rows = h.OpenRows(0);
  ASSERT_NE(rows, nullptr);
  std::vector<Byte> first(std::size_t(rows->Width()) * 3);
  rows->Read(0, 1, first.data(), 0);
  EXPECT_EQ(first[0], 1);
  EXPECT_EQ(TagOf(h.Aside()), 4);
  // Dropping entries deletes the history's files, not the planted one.
  h.Clear();
  h.Flush();
  EXPECT_EQ(FilesIn(planted), (std::set<std::string>{"0.bmp"}));
  EXPECT_EQ(FilesIn(program / "moved/" + name), (std::set<std::string>{"aside.bmp"}));
}
