#include "app/main/uMain_History.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "app/pixels/BitmapRows.h"
#include "app/pixels/RotateImage.h"
#include "platform/graphics/BmpFormat.h"
#include "platform/rtl/files/FileUtils.h"
#include "platform/rtl/files/SafeSave.h"
#include "platform/rtl/compute/ParallelRows.h"
#include "platform/rtl/files/Streams.h"
#include "platform/rtl/threads/Threads.h"

namespace {

constexpr const char* kFolderName = "HisBmpDir";
// Per-process folders in the shared temporary folder carry this prefix; in
// the history roots they are named "<pid>-XXXXXX".
constexpr const char* kTempPrefix = "lumiqa-HisBmpDir-";
// Held (flock) by the living process that owns the folder.
constexpr const char* kLockName = ".lock";
// The picture kept aside from the entries.
constexpr const char* kAsideStem = "aside";
// A deleted entry's file is renamed to this and a number at once, and removed
// by the history's thread: dropping a photo's pages from the cache takes
// longer than the step change that deletes it.
constexpr const char* kGonePrefix = ".gone-";

// A real folder owned by us, nothing else (a link, another user's folder).
bool OwnFolder(const std::string& folder) {
  struct stat st;
  return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// A root to hold per-process folders: made if needed, ours, and private.
// Permission bits alone do not tell whether a folder can take a new one
// (read-only mounts, root), so the caller's mkdtemp has the last word.
bool UsableRoot(const std::string& folder) {
  if (folder.empty() || !ForceDirectories(folder) || !OwnFolder(folder)) return false;
  return ::chmod(folder.c_str(), 0700) == 0;
}

std::string CacheFolder() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg && xdg[0] == '/') return ExcludeTrailingPathDelimiter(xdg);
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return ExcludeTrailingPathDelimiter(home) + "/.cache";
  return {};
}

// The folders that hold per-process history folders, in the order they are
// tried; the shared temporary folder comes after them.
std::vector<std::string> Roots(const std::string& programFolder) {
  std::vector<std::string> roots;
  if (!programFolder.empty()) roots.push_back(IncludeTrailingPathDelimiter(programFolder) + kFolderName);
  if (const std::string cache = CacheFolder(); !cache.empty()) roots.push_back(cache + "/lumiqa/" + kFolderName);
  return roots;
}

std::string TempRoot() { return ExcludeTrailingPathDelimiter(GetTempPath()); }

bool AllDigits(const std::string& s, std::size_t from, std::size_t to) {
  if (from >= to || to > s.size()) return false;
  for (std::size_t i = from; i < to; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// The pid in a history folder's name (prefix, "<pid>-", six characters of
// mkdtemp), or -1 when the name is not one the history makes.
long FolderPid(const std::string& name, const std::string& prefix) {
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return -1;
  const std::size_t dash = name.find('-', prefix.size());
  if (dash == std::string::npos || dash - prefix.size() > 10 || name.size() - dash - 1 != 6 ||
      !AllDigits(name, prefix.size(), dash))
    return -1;
  return std::stol(name.substr(prefix.size(), dash - prefix.size()));
}

// A file's stem the history writes: an entry's number, or the picture kept aside.
bool HistoryStem(const std::string& name, std::size_t from, std::size_t to) {
  return AllDigits(name, from, to) || name.compare(from, to - from, kAsideStem) == 0;
}

// Names the history writes into its folder: "N.bmp", "aside.bmp", the lock,
// a deleted entry's ".gone-N" until its removal ends, and the safe save's
// temporary ".N.bmp.xxxxxxxx.tmp" (with "-old" when moved aside).
bool HistoryFileName(const std::string& name) {
  if (name == kLockName) return true;
  if (name.compare(0, std::strlen(kGonePrefix), kGonePrefix) == 0)
    return AllDigits(name, std::strlen(kGonePrefix), name.size());
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".bmp") == 0) return HistoryStem(name, 0, name.size() - 4);
  std::string n = name;
  if (n.size() > 4 && n.compare(n.size() - 4, 4, "-old") == 0) n.resize(n.size() - 4);
  if (n.size() < 1 + 1 + 5 + 8 + 4 || n[0] != '.' || n.compare(n.size() - 4, 4, ".tmp") != 0) return false;
  const std::size_t bmp = n.find(".bmp.");
  return bmp != std::string::npos && bmp > 1 && HistoryStem(n, 1, bmp) && bmp + 5 + 8 + 4 == n.size();
}

// Takes the folder's lock file without waiting: the descriptor, or -1 when
// a living process holds it (or it cannot be opened).
int TryLock(const std::string& folder) {
  const std::string lock = folder + "/" + kLockName;
  const int fd = ::open(lock.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The history's own folder as made: a real folder (not a link), ours and
// private. The descriptor, or -1 when it is anything else.
int OpenCheckedFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Makes and takes the lock file of the folder open on dir: the descriptor,
// or -1.
int TryLockAt(int dir) {
  const int fd = ::openat(dir, kLockName, O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    ::unlinkat(dir, kLockName, 0);
    return -1;
  }
  return fd;
}

std::string HistoryEntryName(int position) { return std::to_string(position) + ".bmp"; }

// The rows of a picture as a 24-bit entry holds them.
std::int64_t EntryBytesOf(const TBitmap& picture) {
  return (std::int64_t(picture.Width()) * 3 + 3) / 4 * 4 * std::int64_t(picture.Height());
}

// A history file's stream that closes its descriptor with it.
class THistoryFileStream : public THandleStream {
 public:
  explicit THistoryFileStream(int fd) : THandleStream(fd) {}
  ~THistoryFileStream() override { ::close(Handle()); }
  THistoryFileStream(const THistoryFileStream&) = delete;
  THistoryFileStream& operator=(const THistoryFileStream&) = delete;
};

// Writes the picture as the entry file name of the folder open on dir,
// private whatever the umask.
void HistorySave(int dir, const std::string& name, TBitmap* picture) {
  SafeSaveFileAt(dir, name, [picture](TStream& out) { picture->SaveToStream(out); }, TSaveSync::Scratch, 0600);
}

// Deletes the regular files in folder whose names the history writes (the
// lock aside), nothing else.
void RemoveHistoryFiles(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(dir))
    if (e->d_name != std::string(kLockName) && HistoryFileName(e->d_name)) names.emplace_back(e->d_name);
  ::closedir(dir);
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
  }
}

// Removes the history folder of a run that is gone: only the names the
// history makes, and the folder itself when that leaves it empty.
void RemoveIfStale(const std::string& folder, long pid) {
  if (!OwnFolder(folder)) return;
  const int fd = TryLock(folder);
  if (fd < 0) {
    // A folder without its lock file may be one being set up: only a pid
    // that is gone makes it stale.
    struct stat st;
    if (::lstat((folder + "/" + kLockName).c_str(), &st) == 0) return;
    if (pid <= 0 || ::kill(pid_t(pid), 0) == 0 || errno != ESRCH) return;
  }
  RemoveHistoryFiles(folder);
  ::unlink((folder + "/" + kLockName).c_str());
  if (fd >= 0) ::close(fd);
  ::rmdir(folder.c_str());
}

void RemoveStaleIn(const std::string& root, const std::string& prefix) {
  DIR* dir = ::opendir(root.c_str());
  if (!dir) return;
  std::vector<std::pair<std::string, long>> found;
  while (const dirent* e = ::readdir(dir)) {
    const long pid = FolderPid(e->d_name, prefix);
    if (pid >= 0) found.emplace_back(e->d_name, pid);
  }
  ::closedir(dir);
  for (const auto& [name, pid] : found) RemoveIfStale(root + "/" + name, pid);
}

}  // namespace

void RemoveStaleHistory(const std::string& programFolder) {
  for (const std::string& root : Roots(programFolder)) {
    if (!OwnFolder(root)) continue;
    // Entries straight in the root are left by runs of the earlier layout,
    // which wrote there; no run writes there now.
    RemoveHistoryFiles(root);
    RemoveStaleIn(root, "");
  }
  RemoveStaleIn(TempRoot(), kTempPrefix);
}

// Writes entry files one after another on a thread of its own. A written
// job lets its picture go at once, so a picture the history no longer holds
// is freed there and then (the GDI's handle registry is locked); cancelled
// jobs go on the history's thread.
class TStepHistory::TWriter {
 public:
  struct TJob {
    std::uint64_t ticket = 0;
    int position = 0;
    int dir = -1;  // the history's folder
    std::string file;
    std::shared_ptr<TBitmap> picture;  // none: the file is removed
  };
  struct TDone {
    std::uint64_t ticket = 0;
    bool written = false;
    int error = 0;
  };

  // notice: queued for the main thread after every write ended.
  explicit TWriter(std::weak_ptr<TNotice> notice) : notice_(std::move(notice)) {}
  ~TWriter() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  void Queue(TJob job) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(std::move(job));
      if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    }
    changed_.notify_all();
  }

  // Drops the queued jobs for positions from `from` on, and waits while the
  // running one is for a position from `waitFrom` on (its file is about to
  // be deleted or written by the caller).
  void Cancel(int from, int waitFrom) {
    std::deque<TJob> dropped;
    std::unique_lock<std::mutex> lock(mutex_);
    for (auto it = queue_.begin(); it != queue_.end();) {
      if (it->position >= from) {
        dropped.push_back(std::move(*it));
        it = queue_.erase(it);
      } else {
        ++it;
      }
    }
    changed_.wait(lock, [&] { return !running_ || runningPosition_ < waitFrom; });
  }

  void WaitIdle() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return queue_.empty() && !running_; });
  }

  std::vector<TDone> TakeDone() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(done_, {});
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, nothing left to write
      TJob job = std::move(queue_.front());
      queue_.pop_front();
      running_ = true;
      runningPosition_ = job.position;
      lock.unlock();
      if (!job.picture) {
        ::unlinkat(job.dir, job.file.c_str(), 0);
        lock.lock();
        running_ = false;
        changed_.notify_all();
        continue;
      }
      TDone done{job.ticket, false, 0};
      try {
        HistorySave(job.dir, job.file, job.picture.get());
        done.written = true;
      } catch (const ESaveError& e) {
        done.error = e.ErrorCode();
      } catch (...) {
        done.error = 0;
      }
      job.picture.reset();
      lock.lock();
      done_.push_back(std::move(done));
      lock.unlock();
      // Told once the result can be taken in, and before a flush returns.
      // The history takes the write in at once: an entry written leaves
      // memory, so the picture it shared is no longer copied at the next
      // edit in place.
      TThread::Queue([notice = notice_] {
        const std::shared_ptr<TNotice> n = notice.lock();
        if (!n) return;
        n->history->Collect();
        if (n->listener) n->listener();
      });
      lock.lock();
      running_ = false;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<TJob> queue_;
  std::vector<TDone> done_;
  bool running_ = false;
  int runningPosition_ = -1;
  bool stop_ = false;
  std::weak_ptr<TNotice> notice_;
  std::thread thread_;
};

TStepHistory::TStepHistory(const std::string& programFolder)
    : onWritten_(std::make_shared<TNotice>(TNotice{this, nullptr})), writer_(std::make_unique<TWriter>(onWritten_)) {
  RemoveStaleHistory(programFolder);
  const std::string pid = std::to_string(::getpid());
  std::vector<std::pair<std::string, std::string>> candidates;
  for (const std::string& root : Roots(programFolder)) candidates.emplace_back(root, root + "/" + pid + "-XXXXXX");
  candidates.emplace_back(std::string(), TempRoot() + "/" + kTempPrefix + pid + "-XXXXXX");
  for (auto& [root, pattern] : candidates) {
    if (!root.empty() && !UsableRoot(root)) continue;
    // mkdtemp makes the folder 0700 whatever the umask, under a name no
    // other process has, so no two runs ever share entries.
    if (!::mkdtemp(pattern.data())) continue;
    // Checked once and held: from here on nothing goes by its path.
    dir_ = OpenCheckedFolder(pattern);
    lock_ = dir_ >= 0 ? TryLockAt(dir_) : -1;
    if (lock_ < 0) {
      if (dir_ >= 0) ::close(dir_);
      dir_ = -1;
      ::rmdir(pattern.c_str());
      continue;
    }
    folder_ = pattern;
    root_ = root;
    return;
  }
  failure_ = errno;
}

TStepHistory::~TStepHistory() {
  Clear();
  writer_.reset();
  if (!aside_.file.empty()) DeleteEntryFile(aside_.file);
  if (folder_.empty()) return;
  ::unlinkat(dir_, kLockName, 0);
  ::close(lock_);
  // Removed by its name only while the name still leads to it. Each fails,
  // and so keeps the folder, when anything else is in it.
  struct stat held, named;
  const bool same = ::fstat(dir_, &held) == 0 && ::lstat(folder_.c_str(), &named) == 0 &&
                    held.st_dev == named.st_dev && held.st_ino == named.st_ino;
  ::close(dir_);
  if (!same) return;
  RemoveDir(folder_);
  if (!root_.empty()) RemoveDir(root_);
}

std::string TStepHistory::EntryFile(int position) const { return folder_ + "/" + HistoryEntryName(position); }

int TStepHistory::OpenEntry(const std::string& name) const {
  if (dir_ < 0 || name.empty()) return -1;
  return ::openat(dir_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
}

void TStepHistory::DeleteEntryFile(const std::string& name) {
  // A missing file is no error.
  if (dir_ < 0 || name.empty()) return;
  // The name is free at once for the next entry; the removal follows on the
  // writer's thread (position -1: no later push cancels or waits for it).
  // A file already under the new name is not ours to replace.
  const std::string gone = kGonePrefix + std::to_string(++gone_);
  if (writer_ && ::renameat2(dir_, name.c_str(), dir_, gone.c_str(), RENAME_NOREPLACE) == 0)
    writer_->Queue(TWriter::TJob{0, -1, dir_, gone, nullptr});
  else
    ::unlinkat(dir_, name.c_str(), 0);
}

void TStepHistory::DropFrom(int position) {
  if (position < 0) position = 0;
  // No write may bring back a file deleted here.
  writer_->Cancel(position, position);
  while (Count() > position && Count() > 0) {
    DeleteEntryFile(entries_.back().file);
    entries_.pop_back();
  }
}

void TStepHistory::Collect() {
  for (TWriter::TDone& done : writer_->TakeDone()) {
    if (done.ticket == aside_.ticket && aside_.ticket != 0) {
      // Written, the picture kept aside leaves memory; a failed write keeps
      // it there, which is no loss to the history.
      if (done.written) {
        aside_.ticket = 0;
        aside_.held.reset();
      }
      continue;
    }
    // A write for an entry replaced or dropped since says nothing.
    const auto entry = std::find_if(entries_.begin(), entries_.end(),
                                    [&done](const TEntry& e) { return e.ticket == done.ticket; });
    if (entry == entries_.end()) continue;
    if (done.written) {
      entry->ticket = 0;
      wroteSinceAsked_ = true;
    } else if (entry - entries_.begin() > index_ && entry->held) {
      // The user has undone past it: its picture is that step's only copy,
      // so it stays for redo, which writes it again. Nothing is lost yet.
      entry->ticket = 0;
      entry->unwritten = true;
      failure_ = done.error;
    } else {
      // Kept in memory, every failed edit would hold a whole picture until
      // the program is killed with the user's work: the entry is given up
      // instead (the user was told the step cannot be undone).
      entry->ticket = 0;
      entry->held.reset();
      entry->lost = true;
      failedSinceAsked_ = true;
      failure_ = done.error;
    }
  }
  Trim();
}

// A written entry leaves memory, so the picture it shared is the caller's
// alone again (written over in place without a copy, or reused); one pushed
// with keepShared stays while its pixels are shared, which costs nothing.
void TStepHistory::Trim() {
  for (TEntry& e : entries_)
    if (e.held && e.ticket == 0 && !e.unwritten && !(e.keepWhileShared && e.held->SharesPixels())) e.held.reset();
}

bool TStepHistory::Push(TBitmap* bitmap, bool keepShared) {
  Collect();
  if (!bitmap || bitmap->Empty()) return false;
  if (folder_.empty()) return false;  // failure_ says why there is none
  const int position = index_ + 1;
  const std::string name = HistoryEntryName(position);
  // A write asked for earlier must not land after this one.
  writer_->Cancel(position, position);
  try {
    // Entries are 24-bit files whatever the picture holds; the caller's
    // bitmap is left as it is. They live as long as the step, so they are
    // not flushed to the disk: a flush of a 12-megapixel entry costs more
    // than the edit it records.
    if (bitmap->PixelFormat() == pf24bit) {
      HistorySave(dir_, name, bitmap);
    } else {
      TBitmap copy;
      copy.Assign(bitmap);
      copy.SetPixelFormat(pf24bit);
      HistorySave(dir_, name, &copy);
    }
  } catch (const ESaveError& e) {
    failure_ = e.ErrorCode();
    return false;
  } catch (...) {
    failure_ = 0;
    return false;
  }
  // Asked for, a 24-bit picture stays in memory too, sharing the caller's
  // pixels, for as long as Trim keeps it.
  std::shared_ptr<TBitmap> held;
  if (keepShared && bitmap->PixelFormat() == pf24bit) {
    held = std::make_shared<TBitmap>();
    held->ShareFrom(*bitmap);
  }
  // The new file took the place of the entry at position, if there was one.
  if (position < Count()) {
    DropFrom(position + 1);
    entries_[std::size_t(position)] = TEntry{name, held, 0, keepShared, EntryBytesOf(*bitmap)};
  } else {
    entries_.push_back(TEntry{name, held, 0, keepShared, EntryBytesOf(*bitmap)});
  }
  index_ = position;
  Trim();
  return true;
}

bool TStepHistory::ReplaceCurrent(TBitmap* bitmap) {
  if (index_ < 0) return Push(bitmap);
  --index_;
  if (Push(bitmap)) return true;
  ++index_;
  return false;
}

bool TStepHistory::Keep(TBitmap* bitmap, bool keepShared) {
  const int position = index_ + 1;
  // Only queued writes of this entry are dropped: one already running ends
  // first, and the new file replaces it, so nobody waits for it.
  writer_->Cancel(position, position + 1);
  auto held = std::make_shared<TBitmap>();
  if (bitmap->PixelFormat() == pf24bit) {
    held->ShareFrom(*bitmap);
  } else {
    held->Assign(bitmap);
    held->SetPixelFormat(pf24bit);
  }
  TEntry entry{HistoryEntryName(position), held, ++tickets_, keepShared && bitmap->PixelFormat() == pf24bit,
               EntryBytesOf(*held)};
  if (position < Count()) {
    DropFrom(position + 1);
    entries_[std::size_t(position)] = entry;
  } else {
    entries_.push_back(entry);
  }
  index_ = position;
  if (folder_.empty()) {
    // Nowhere to write it: given up at once, as a failed write is.
    TEntry& kept = entries_[std::size_t(position)];
    kept.ticket = 0;
    kept.held.reset();
    kept.lost = true;
    failedSinceAsked_ = true;  // failure_ says why
  } else
    writer_->Queue(TWriter::TJob{entry.ticket, position, dir_, entry.file, held});
  Trim();
  return true;
}

bool TStepHistory::PushLater(TBitmap* bitmap, bool keepShared) {
  Collect();
  if (!bitmap || bitmap->Empty()) return false;
  return Keep(bitmap, keepShared);
}

bool TStepHistory::ReplaceCurrentLater(TBitmap* bitmap) {
  Collect();
  if (!bitmap || bitmap->Empty()) return false;
  if (index_ >= 0) --index_;
  return Keep(bitmap);
}

void TStepHistory::Flush() {
  writer_->WaitIdle();
  Collect();
}

namespace {
// Whether two bitmaps hold the very same pixels (one shares the other's).
bool SamePixels(const TBitmap& a, const TBitmap& b) {
  return !a.Empty() && !b.Empty() && a.Width() == b.Width() && a.Height() == b.Height() &&
         a.PixelFormat() == b.PixelFormat() && a.ScanLine(0) == b.ScanLine(0);
}
}  // namespace

bool TStepHistory::HoldsForWrites(const TBitmap* besides) const {
  const auto holds = [besides](const TEntry& e) {
    return e.held && e.ticket != 0 && !(besides && SamePixels(*e.held, *besides));
  };
  return holds(aside_) || std::any_of(entries_.begin(), entries_.end(), holds);
}

bool TStepHistory::LetGo(const TBitmap* besides) {
  Collect();
  if (!HoldsForWrites(besides)) return false;
  if (onWaiting_) onWaiting_();
  Flush();
  return true;
}

void TStepHistory::SetOnWaiting(std::function<void()> hook) { onWaiting_ = std::move(hook); }

TStepHistory::TWrites TStepHistory::TakeWriteResult() {
  Collect();
  const TWrites result = failedSinceAsked_ ? TWrites::Failed : wroteSinceAsked_ ? TWrites::Written : TWrites::None;
  failedSinceAsked_ = wroteSinceAsked_ = false;
  return result;
}

std::int64_t TStepHistory::EntryBytes(int position) const {
  return position >= 0 && position < Count() ? entries_[std::size_t(position)].bytes : 0;
}

bool TStepHistory::InMemory(int position) const {
  return position >= 0 && position < Count() && entries_[std::size_t(position)].held != nullptr;
}

namespace {
std::unique_ptr<TBitmap> SharedCopy(const TBitmap& held) {
  auto b = std::make_unique<TBitmap>();
  b->ShareFrom(held);
  return b;
}
}  // namespace

std::unique_ptr<TBitmap> TStepHistory::LandOnCurrent() {
  TEntry& e = entries_[std::size_t(index_)];
  std::unique_ptr<TBitmap> picture = e.held ? SharedCopy(*e.held) : ReadEntryPicture(e.file);
  if (e.unwritten && !folder_.empty()) {
    // Written again as any new step is: a failure now gives it up, as the
    // current entry, and the user hears of it.
    e.unwritten = false;
    e.ticket = ++tickets_;
    writer_->Queue(TWriter::TJob{e.ticket, index_, dir_, e.file, e.held});
  }
  Trim();
  return picture;
}

std::unique_ptr<TBitmap> TStepHistory::Undo(TBitmap* shown) {
  Collect();
  if (!CanUndo()) return nullptr;
  // Leaving it would lose the step: it is written first, or stays.
  if (CurrentLost() && !ReplaceCurrent(shown)) return nullptr;
  --index_;
  return LandOnCurrent();
}

std::unique_ptr<TBitmap> TStepHistory::Redo() {
  Collect();
  if (!CanRedo()) return nullptr;
  ++index_;
  return LandOnCurrent();
}

void TStepHistory::Clear() {
  DropFrom(0);
  index_ = -1;
  Collect();
}

bool TStepHistory::KeepAside(TBitmap* picture) {
  Collect();
  if (!picture || picture->Empty() || folder_.empty()) return false;
  auto held = std::make_shared<TBitmap>();
  if (picture->PixelFormat() == pf24bit) {
    held->ShareFrom(*picture);
  } else {
    held->Assign(picture);
    held->SetPixelFormat(pf24bit);
  }
  // A write still queued for the picture before ends first on the same
  // thread; its result no longer matches the ticket, so it says nothing.
  aside_ = TEntry{std::string(kAsideStem) + ".bmp", held, ++tickets_, false};
  // Position -1: no dropping of entries ever cancels it.
  writer_->Queue(TWriter::TJob{aside_.ticket, -1, dir_, aside_.file, held});
  return true;
}

std::unique_ptr<TBitmap> TStepHistory::Aside() {
  Collect();
  if (aside_.file.empty()) return nullptr;
  if (aside_.held) return SharedCopy(*aside_.held);
  return ReadEntryPicture(aside_.file);
}

void TStepHistory::SetIndex(int index) {
  index_ = std::max(-1, std::min(index, Count() - 1));
  Trim();
}

void TStepHistory::SetOnWritten(std::function<void()> listener) { onWritten_->listener = std::move(listener); }

std::unique_ptr<TEntryRows> TStepHistory::OpenRows(int position) {
  Collect();
  if (position < 0 || position >= Count()) return nullptr;
  const TEntry& e = entries_[std::size_t(position)];
  if (e.ticket != 0 || e.lost || e.unwritten || e.file.empty()) return nullptr;
  return OpenFileRows(OpenEntry(e.file));
}

std::unique_ptr<TEntryRows> TStepHistory::OpenFileRows(int fd) {
  if (fd < 0) return nullptr;
  std::unique_ptr<TEntryRows> rows(new TEntryRows);
  try {
    rows->file_ = std::make_unique<THistoryFileStream>(fd);
    // The file's extent and headers by the rules every bitmap load follows.
    const TBmpLayout layout = ReadBmpStreamLayout(*rows->file_, nullptr);
    if (layout.BitCount != 24 || layout.OutBits != 24 || layout.Compression != BMP_RGB || !layout.Plain() ||
        layout.SrcStride < std::uint64_t(layout.Width) * 3)
      return nullptr;
    rows->width_ = layout.Width;
    rows->height_ = layout.Height;
    rows->topDown_ = layout.TopDown;
    rows->pixels_ = std::int64_t(layout.PixelOffset);
    rows->stride_ = std::int64_t(layout.SrcStride);
  } catch (const Exception&) {
    return nullptr;
  }
  return rows;
}

std::unique_ptr<TBitmap> TStepHistory::ReadPicture(const std::string& file) {
  return ReadPictureFrom(::open(file.c_str(), O_RDONLY | O_CLOEXEC), file);
}

std::unique_ptr<TBitmap> TStepHistory::ReadEntryPicture(const std::string& name) const {
  // The loader takes a name: the folder's descriptor leads to the same file.
  return ReadPictureFrom(OpenEntry(name), "/proc/self/fd/" + std::to_string(dir_) + "/" + name);
}

// An entry's or the aside picture's file: the history's own 24-bit files
// are read straight into the new bitmap's rows on all cores; anything else
// (a file replaced under the history) goes through the picture loader.
std::unique_ptr<TBitmap> TStepHistory::ReadPictureFrom(int fd, const std::string& file) {
  if (fd < 0) return nullptr;
  if (std::unique_ptr<TEntryRows> rows = OpenFileRows(fd)) {
    try {
      // The read writes every pixel: the picture's memory (a kept block
      // of an earlier picture, often) need not be cleared first.
      return BitmapWrittenBy(rows->Width(), rows->Height(),
                             [&rows](const RowImage& to) { rows->ReadRows(to.Row(0), to.Stride); });
    } catch (const Exception&) {
      return nullptr;
    }
  }
  return LoadPicture(file);
}

TEntryRows::~TEntryRows() = default;

void TEntryRows::ReadInto(TBitmap* picture) const {
  if (!picture || picture->PixelFormat() != pf24bit || picture->Width() != width_ || picture->Height() != height_)
    throw EInvalidGraphicOperation("The picture is not of the entry's size");
  // A bitmap's rows lie as the history's files hold them: bottom-up, padded
  // to 32 bits, so each band is one read.
  ReadRows(static_cast<Byte*>(picture->ScanLine(0)), -std::ptrdiff_t(picture->RowBytes()));
}

void TEntryRows::ReadRows(Byte* top, std::ptrdiff_t stride) const {
  ParallelRows(height_, [&](int begin, int end) { Read(begin, end - begin, top + begin * stride, stride); });
}

void TEntryRows::Read(int first, int count, Byte* top, std::ptrdiff_t stride) const {
  if (count <= 0) return;
  if (first < 0 || first > height_ - count) throw EReadError("Rows outside the picture");
  const std::int64_t used = std::int64_t(width_) * 3;
  // The file's row of picture row y.
  const auto at = [this](int y) { return pixels_ + std::int64_t(topDown_ ? y : height_ - 1 - y) * stride_; };
  if (!topDown_ && stride == -std::ptrdiff_t(stride_)) {
    // Laid out as in the file: one read from the band's bottom row, which
    // comes first, to the end of its top row's pixels.
    file_->ReadBufferAt(top + std::ptrdiff_t(count - 1) * stride, std::int64_t(count - 1) * stride_ + used,
                        at(first + count - 1));
    return;
  }
  for (int y = first; y < first + count; ++y)
    file_->ReadBufferAt(top + std::ptrdiff_t(y - first) * stride, used, at(y));
}
