#include "platform/rtl/files/SafeSave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>

#include "platform/rtl/core/Exceptions.h"
#include "platform/rtl/files/FileUtils.h"
#include "platform/rtl/files/Streams.h"

namespace {

[[noreturn]] void Fail(const std::string& fileName, const std::string& reason, int err) {
  throw ESaveError("Cannot save file \"" + fileName + "\". " + reason, err);
}

[[noreturn]] void Fail(const std::string& fileName, int err) { Fail(fileName, std::strerror(err), err); }

// A durable save hands what it has written to the disk every few megabytes
// while it goes on writing, so the flush at the end waits for the last part
// only, not the whole file. Nothing rests on it: the fsync still decides.
constexpr std::int64_t kSafeSaveWriteBackBytes = std::int64_t{8} << 20;

// The temporary file as a stream: remembers the first OS error so the save
// can name it, and applies the injected disk limit.
class TTempFileStream : public THandleStream {
 public:
  TTempFileStream(int fd, bool writeBack) : THandleStream(fd), writeBack_(writeBack) {}
  int Error = 0;

  std::int64_t Write(const void* buffer, std::int64_t count) override {
    if (!writeBack_) return Put(buffer, count);
    const std::int64_t chunk =
        SafeSaveFaults().WriteBackBytes > 0 ? SafeSaveFaults().WriteBackBytes : kSafeSaveWriteBackBytes;
    auto* p = static_cast<const unsigned char*>(buffer);
    std::int64_t done = 0;
    while (done < count) {
      const std::int64_t n = Put(p + done, std::min(count - done, chunk));
      done += n;
      if (n <= 0 || Error != 0) break;
      // Bytes rewritten behind the mark are left to the flush.
      const std::int64_t end = Seek(0, soCurrent);
      if (end - handed_ >= chunk) {
        if (SafeSaveFaults().WriteBackStarted) SafeSaveFaults().WriteBackStarted(handed_, end - handed_);
        ::sync_file_range(Handle(), handed_, end - handed_, SYNC_FILE_RANGE_WRITE);
        handed_ = end;
      }
    }
    return done;
  }

 private:
  std::int64_t Put(const void* buffer, std::int64_t count) {
    if (count <= 0) return 0;
    const std::int64_t limit = SafeSaveFaults().DiskSpace;
    std::int64_t allowed = count;
    if (limit >= 0) {
      const std::int64_t pos = Seek(0, soCurrent);
      allowed = pos < 0 || pos >= limit ? 0 : std::min(count, limit - pos);
    }
    errno = 0;
    const std::int64_t n = allowed > 0 ? THandleStream::Write(buffer, allowed) : 0;
    if (n < count && Error == 0) Error = n < allowed && errno != 0 ? errno : ENOSPC;
    return n;
  }

  bool writeBack_;
  std::int64_t handed_ = 0;  // the file up to here went to the disk early
};

// A name next to the target that no one else uses; O_EXCL makes sure. The
// umask applies to a new file's mode, as it would to the target itself.
// target and tempName are relative to dir.
int CreateTempNear(int dir, const std::string& target, mode_t mode, std::string& tempName) {
  if (int e = SafeSaveFaults().CreateTemp) {
    errno = e;
    return -1;
  }
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::random_device entropy;
  std::minstd_rand pick(entropy());
  const std::string folder = ExtractFilePath(target);
  std::string base = ".";
  base += ExtractFileName(target).substr(0, 200);
  base += '.';
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = folder + base;
    for (int i = 0; i < 8; ++i) name += kDigits[pick() % 36];
    name += ".tmp";
    const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd >= 0) {
      tempName = name;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

// A replaced file this large is held open across the save: its flushed
// pages are dropped before the new file is written, and it is let go after
// the rename, where the last descriptor frees its blocks and cached pages.
constexpr off_t kSafeSaveLargeBytes = off_t{8} << 20;

// The large file about to be replaced, held open so that losing its last
// name costs nothing; closed with the holder unless released.
struct TSafeSaveHeld {
  int fd = -1;
  TSafeSaveHeld() = default;
  TSafeSaveHeld(const TSafeSaveHeld&) = delete;
  TSafeSaveHeld& operator=(const TSafeSaveHeld&) = delete;
  ~TSafeSaveHeld() {
    if (fd >= 0) ::close(fd);
  }
  int Release() { return std::exchange(fd, -1); }
};

// Holds the file st describes and drops its cached pages before the new
// file is written: those pages are freed now and the new file's come from
// them, not from memory a virtual machine may have handed back to its host
// (150-200 ms more for a photo's 72 MB).
int SafeSaveHoldReplaced(int dir, const std::string& target, const struct stat& st, bool durable) {
  if (st.st_size < kSafeSaveLargeBytes) return -1;
  const int fd = ::openat(dir, target.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return ::openat(dir, target.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  struct stat now {};
  if (::fstat(fd, &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
    ::close(fd);
    return -1;
  }
  // A scratch file's pages are mostly not written out yet: asking to drop
  // them would only send the disk data about to be deleted.
  if (durable) ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  return fd;
}

void SafeSaveReleaseReplaced(int held) {
  if (held < 0) return;
  std::function<void()> release = [held] { ::close(held); };
  if (SafeSaveFaults().ReleaseReplaced) return SafeSaveFaults().ReleaseReplaced(std::move(release));
  // On the saver's own thread: a thread per save raced the sanitizers'
  // runtimes in programs that also start processes.
  release();
}

// Makes the rename itself last across a crash; a folder that cannot be
// synced (some file systems) does not fail the save.
void SyncFolder(int dir, const std::string& target) {
  if (dir != AT_FDCWD) {
    ::fsync(dir);
    return;
  }
  const std::string folder = ExtractFileDir(target);
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The save of either entry point: fileName relative to dir (AT_FDCWD for a
// path), links followed only for a path.
void SafeSaveIn(int dir, const std::string& fileName, const std::function<void(TStream& out)>& write, TSaveSync sync,
                mode_t mode) {
  if (fileName.empty()) Fail(fileName, "No file name", EINVAL);
  if (fileName.find('\0') != std::string::npos) Fail(fileName, "Invalid file name", EINVAL);
  const bool atFolder = dir != AT_FDCWD;
  if (atFolder && fileName.find('/') != std::string::npos) Fail(fileName, "Invalid file name", EINVAL);
  std::string target = fileName;
  struct stat st {};
  const bool exists = ::fstatat(dir, fileName.c_str(), &st, atFolder ? AT_SYMLINK_NOFOLLOW : 0) == 0;
  if (exists) {
    if (!S_ISREG(st.st_mode)) Fail(fileName, "It is not a regular file", EISDIR);
    // Root may write any file; a file without a single write bit is still
    // meant to stay as it is.
    if (::faccessat(dir, fileName.c_str(), W_OK, 0) != 0 || (st.st_mode & 0222) == 0)
      Fail(fileName, "The file is read-only", EACCES);
    // Through a symbolic link: replace the file it names, keep the link.
    if (!atFolder)
      if (char* real = ::realpath(fileName.c_str(), nullptr)) {
        target = real;
        std::free(real);
      }
  } else if (errno != ENOENT) {
    Fail(fileName, errno);
  }

  TSafeSaveHeld held;
  if (exists) held.fd = SafeSaveHoldReplaced(dir, target, st, sync == TSaveSync::Durable);
  std::string tempName;
  const int fd = CreateTempNear(dir, target, mode, tempName);
  if (fd < 0) {
    const int err = errno;
    Fail(fileName, "Cannot create a temporary file in \"" + ExtractFileDir(target) + "\" (" + std::strerror(err) + ")",
         err);
  }
  if (SafeSaveFaults().TempCreated) SafeSaveFaults().TempCreated(tempName);

  const bool durable = sync == TSaveSync::Durable;
  TTempFileStream out(fd, durable);
  const auto abandon = [&] {
    ::close(fd);
    ::unlinkat(dir, tempName.c_str(), 0);
  };
  try {
    write(out);
  } catch (...) {
    const int err = out.Error;
    abandon();
    if (err != 0) Fail(fileName, err);
    throw;
  }
  if (out.Error != 0) {
    // The writer ignored a short write; the file is not what it meant.
    const int err = out.Error;
    abandon();
    Fail(fileName, err);
  }
  if (exists) {
    // Best effort: only root may give the file back to another owner.
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
    }
    if (::fchmod(fd, st.st_mode & 07777) != 0) {
      const int err = errno;
      abandon();
      Fail(fileName, err);
    }
  }
  int err = durable ? SafeSaveFaults().Sync : 0;
  if (err == 0 && durable && ::fsync(fd) != 0) err = errno;
  if (err != 0) {
    abandon();
    Fail(fileName, err);
  }
  if (::close(fd) != 0) {
    err = errno;
    ::unlinkat(dir, tempName.c_str(), 0);
    Fail(fileName, err);
  }
  // A file renamed over another makes ext4 write it out at once; a scratch
  // file moves the old one aside first, and puts it back if the new one
  // cannot take its place.
  std::string aside;
  if (!durable && exists) {
    aside = tempName;
    aside += "-old";
    if (::renameat(dir, target.c_str(), dir, aside.c_str()) != 0) aside.clear();
  }
  err = SafeSaveFaults().Rename;
  if (err == 0 && ::renameat(dir, tempName.c_str(), dir, target.c_str()) != 0) err = errno;
  if (err != 0) {
    if (!aside.empty()) ::renameat(dir, aside.c_str(), dir, target.c_str());
    ::unlinkat(dir, tempName.c_str(), 0);
    Fail(fileName, err);
  }
  if (!aside.empty()) ::unlinkat(dir, aside.c_str(), 0);
  if (durable) SyncFolder(dir, target);
  SafeSaveReleaseReplaced(held.Release());
}

}  // namespace

TSafeSaveFaults& SafeSaveFaults() {
  static TSafeSaveFaults faults;
  return faults;
}

void SafeSaveFile(const std::string& fileName, const std::function<void(TStream& out)>& write, TSaveSync sync) {
  SafeSaveIn(AT_FDCWD, fileName, write, sync, 0666);
}

void SafeSaveFileAt(int folder, const std::string& name, const std::function<void(TStream& out)>& write,
                    TSaveSync sync, unsigned mode) {
  if (folder < 0) Fail(name, "No folder", EBADF);
  SafeSaveIn(folder, name, write, sync, mode_t(mode & 07777));
}

void SafeSaveFile(const std::string& fileName, const std::string& bytes) {
  SafeSaveFile(fileName, [&](TStream& out) { out.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size())); });
}
