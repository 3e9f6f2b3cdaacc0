/*
 * Path helpers work on text alone, with '/' as the only separator. Calls that pass a name to the
 * system mostly go through ToCPath first, and most report failure by SetLastError with codes
 * mapped from errno. Reading a named file goes CheckRegularFile, then OpenRegularFile, then
 * ReadRegularFile, and each raises EFOpenError or EReadError. FindFirst reads, filters and sorts a
 * whole folder into a TSearchRecState that FindNext walks and FindClose drops. Temp names come
 * from mkstemp, and the program's location from /proc/self/exe.
 */
#include "platform/rtl/files/FileUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

#include "platform/rtl/core/Exceptions.h"

namespace {

// NUL inside a name would silently cut the path short at the system call.
bool ToCPath(std::string_view in, std::string& out) {
  // Empty names and names holding NUL are refused, so callers fail with ERROR_INVALID_NAME or
  // false without making a system call.
  if (in.empty() || in.find('\0') != std::string_view::npos) return false;
  out.assign(in);
  return true;
}

bool StatPath(std::string_view name, struct stat& st) {
  std::string p;
  return ToCPath(name, p) && ::stat(p.c_str(), &st) == 0;
}

// Index just past the last '/', or 0 when there is none: for "a/b.txt" it is 2, so the path part
// is "a/" and the name is "b.txt".
std::size_t NameStart(std::string_view fileName) {
  const std::size_t slash = fileName.rfind(PathDelim);
  return slash == std::string_view::npos ? 0 : slash + 1;
}

bool Fail(DWORD code) {
  SetLastError(code);
  return false;
}

bool FailErrno() { return Fail(ErrorFromErrno(errno)); }

// ASCII-only folding: other bytes, including those of UTF-8 letters, must match exactly.
char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

}  // namespace

// Holds the whole listing of one FindFirst and the index of the entry FindNext gives next. Copies
// of a TSearchRec share it through FindHandle, so they advance together.
struct TSearchRecState {
  std::vector<TSearchRec> entries;
  std::size_t next = 0;
};

std::string ExtractFilePath(std::string_view fileName) {
  return std::string(fileName.substr(0, NameStart(fileName)));
}

std::string ExtractFileDir(std::string_view fileName) {
  // NameStart counts the '/' itself: "a/b" gives 2 and so "a", and "/b" gives 1, which stays as
  // "/". A name without '/' gives "".
  std::size_t n = NameStart(fileName);
  if (n > 1) --n;  // keep "/" alone for a name in the root
  return std::string(fileName.substr(0, n));
}

std::string ExtractFileName(std::string_view fileName) {
  return std::string(fileName.substr(NameStart(fileName)));
}

std::string ExtractFileExt(std::string_view fileName) {
  const std::string_view name = fileName.substr(NameStart(fileName));
  // Searched in the name part only: "v1.2/readme" gives "", and "archive.tar.gz" gives ".gz".
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

std::string ChangeFileExt(std::string_view fileName, std::string_view ext) {
  const std::size_t start = NameStart(fileName);
  const std::size_t dot = fileName.rfind('.');
  // A dot before start lies in a folder name, so "v1.2/readme" with ".txt" becomes
  // "v1.2/readme.txt" instead of cutting into the folder.
  const std::size_t cut = (dot == std::string_view::npos || dot < start) ? fileName.size() : dot;
  std::string out(fileName.substr(0, cut));
  out += ext;
  return out;
}

std::string IncludeTrailingPathDelimiter(std::string_view path) {
  std::string out(path);
  // An empty path becomes "/". When GetCurrentDir fails and returns "", ExpandFileName therefore
  // resolves the name against the root.
  if (out.empty() || out.back() != PathDelim) out += PathDelim;
  return out;
}

std::string ExcludeTrailingPathDelimiter(std::string_view path) {
  // Stops at one character, so "/" and "///" both give "/", and "a//" gives "a".
  std::size_t n = path.size();
  while (n > 1 && path[n - 1] == PathDelim) --n;
  return std::string(path.substr(0, n));
}

std::string NativePath(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    if (c == '\\') c = PathDelim;
    // A separator right after another is dropped: a folder ending in '/' joined with "\Skin" gives
    // a single '/'.
    if (c == PathDelim && !out.empty() && out.back() == PathDelim) continue;
    out += c;
  }
  return out;
}

std::string GetCurrentDir() {
  std::vector<char> buf(4096);
  // Deep folders need more room; stop at a size no real path reaches.
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    // Only ERANGE means the buffer was too short. Any other error, or still failing once doubling
    // from 4096 reaches 1 MiB, gives "".
    if (errno != ERANGE || buf.size() >= (1u << 20)) return std::string();
    buf.resize(buf.size() * 2);
  }
  return std::string(buf.data());
}

std::string ExpandFileName(std::string_view fileName) {
  std::string full;
  if (!fileName.empty() && fileName[0] == PathDelim) {
    full.assign(fileName);
  } else {
    full = IncludeTrailingPathDelimiter(GetCurrentDir());
    full += fileName;
  }
  std::vector<std::string_view> parts;
  const std::string_view f = full;
  std::size_t i = 0;
  // The <= makes the text after the last '/' count as a part too; a trailing '/' gives an empty
  // last part, which is skipped. With the current folder "/home/u", "a/../b/./c" gives the parts
  // home, u, b, c and so "/home/u/b/c".
  while (i <= f.size()) {
    std::size_t j = f.find(PathDelim, i);
    if (j == std::string_view::npos) j = f.size();
    const std::string_view part = f.substr(i, j - i);
    if (part == "..") {
      // ".." at the root has nothing to pop and is dropped, so "/../x" gives "/x".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out;
  for (const std::string_view part : parts) {
    out += PathDelim;
    out += part;
  }
  // A name that ended in '/' still names a folder.
  if (out.empty() || (!fileName.empty() && fileName.back() == PathDelim)) out += PathDelim;
  return out;
}

bool FileExists(std::string_view fileName) {
  struct stat st;
  // stat follows symbolic links, so a link to a regular file counts as a file.
  return StatPath(fileName, st) && S_ISREG(st.st_mode);
}

bool DirectoryExists(std::string_view dir) {
  struct stat st;
  return StatPath(dir, st) && S_ISDIR(st.st_mode);
}

bool CreateDir(std::string_view dir) {
  std::string p;
  if (!ToCPath(dir, p)) return Fail(ERROR_INVALID_NAME);
  // Private to the user whatever the umask: a folder the program makes may
  // hold what another local user must not swap or read.
  return ::mkdir(p.c_str(), 0700) == 0 || FailErrno();
}

bool ForceDirectories(std::string_view dir) {
  // Trailing slashes are dropped first, so "a/b/" recurses on "a" and not on "a/b".
  const std::string d = ExcludeTrailingPathDelimiter(dir);
  if (d.empty() || d.find('\0') != std::string::npos) return false;
  if (DirectoryExists(d)) return true;
  const std::string parent = ExtractFileDir(d);
  // Parents are made first: "x/y/z" recurses down to "x", creates it, then "x/y", then "x/y/z".
  // For "/" the parent equals d, so the root never recurses on itself; a relative single name has
  // "" as parent and does not recurse.
  if (!parent.empty() && parent != d && !ForceDirectories(parent)) return false;
  // Another process may make it between our test and mkdir.
  return CreateDir(d) || DirectoryExists(d);
}

bool DeleteFile(std::string_view fileName) {
  std::string p;
  struct stat st;
  if (!ToCPath(fileName, p)) return Fail(ERROR_INVALID_NAME);
  // lstat examines a symbolic link itself, so a link to a folder is unlinked as a link while a
  // real folder is refused with ERROR_ACCESS_DENIED.
  if (::lstat(p.c_str(), &st) != 0) return FailErrno();
  if (S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  return ::unlink(p.c_str()) == 0 || FailErrno();
}

bool RemoveDir(std::string_view dir) {
  std::string p;
  if (!ToCPath(dir, p)) return Fail(ERROR_INVALID_NAME);
  return ::rmdir(p.c_str()) == 0 || FailErrno();
}

bool RenameFile(std::string_view oldName, std::string_view newName) {
  std::string from, to;
  if (!ToCPath(oldName, from) || !ToCPath(newName, to)) return Fail(ERROR_INVALID_NAME);
  // rename() would replace the target; the framework's call refuses instead.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // EINVAL and ENOSYS are how a file system or kernel without RENAME_NOREPLACE answers. Any other
  // errno is the result: EEXIST, for a target that exists, maps to ERROR_ALREADY_EXISTS.
  if (errno != EINVAL && errno != ENOSYS) return FailErrno();
  // File systems without the flag: a checked rename.
  struct stat st;
  // lstat, so a dangling link at the target also counts as existing.
  if (::lstat(to.c_str(), &st) == 0) return Fail(ERROR_ALREADY_EXISTS);
  return ::rename(from.c_str(), to.c_str()) == 0 || FailErrno();
}

Int64 FileAge(std::string_view fileName) {
  struct stat st;
  if (!StatPath(fileName, st)) return -1;
  // Whole seconds; stat follows links, so this is the target's time.
  return static_cast<Int64>(st.st_mtime);
}

Int64 FileSize(std::string_view fileName) {
  struct stat st;
  // A folder, device or link to one gives -1 like a missing name.
  if (!StatPath(fileName, st) || !S_ISREG(st.st_mode)) return -1;
  return static_cast<Int64>(st.st_size);
}

// ---- reading files named by a file or a user ------------------------------

namespace {
[[noreturn]] void RaiseCannotOpen(std::string_view fileName, const std::string& reason) {
  throw EFOpenError("Cannot open file \"" + std::string(fileName) + "\". " + reason);
}

void CheckRegularStat(std::string_view fileName, const struct stat& st) {
  // Folders are tested first so they get their own message.
  if (S_ISDIR(st.st_mode)) RaiseCannotOpen(fileName, "It is a folder");
  if (!S_ISREG(st.st_mode)) RaiseCannotOpen(fileName, "It is not a regular file");
}
}  // namespace

void CheckRegularFile(std::string_view fileName) {
  std::string p;
  if (!ToCPath(fileName, p)) RaiseCannotOpen(fileName, "Invalid file name");
  struct stat st;
  // stat follows links, so a link to a regular file passes; the system's error text becomes the
  // reason.
  if (::stat(p.c_str(), &st) != 0) RaiseCannotOpen(fileName, std::strerror(errno));
  CheckRegularStat(fileName, st);
}

int OpenRegularFile(std::string_view fileName) {
  // The check comes before open, so a FIFO or device already there is never opened; the fstat
  // below covers a name swapped between the two.
  CheckRegularFile(fileName);
  const std::string p(fileName);
  int fd;
  do {
    // O_NONBLOCK makes opening a FIFO return at once instead of waiting for a writer; an open
    // interrupted by a signal is retried.
    fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) RaiseCannotOpen(fileName, std::strerror(errno));
  struct stat st;
  // errno is saved before close, which may change it.
  const int statError = ::fstat(fd, &st) != 0 ? errno : 0;
  if (statError != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    if (statError != 0) RaiseCannotOpen(fileName, std::strerror(statError));
    // Not a regular file: CheckRegularStat raises here in every case, folder or other, after the
    // descriptor is closed.
    CheckRegularStat(fileName, st);
  }
  // Reads of what was opened are a plain file's from here on.
  const int flags = ::fcntl(fd, F_GETFL);
  // If F_GETFL fails, the descriptor is returned with its flags unchanged.
  if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

std::string ReadRegularFile(std::string_view fileName, Int64 maxBytes) {
  const int fd = OpenRegularFile(fileName);
  // Closes the descriptor on every exit, including each raise below.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st;
  if (::fstat(fd, &st) != 0) RaiseCannotOpen(fileName, std::strerror(errno));
  const auto tooLarge = [&] {
    throw EReadError("File \"" + std::string(fileName) + "\" is too large (more than " + std::to_string(maxBytes) +
                     " bytes)");
  };
  // A negative limit refuses every file, even an empty one.
  if (maxBytes < 0 || st.st_size > maxBytes) tooLarge();
  // One byte more than the size: a file that grows while it is read is
  // seen growing, and stays within the limit or is refused.
  std::string bytes(static_cast<std::size_t>(st.st_size) + 1, '\0');
  std::size_t got = 0;
  for (;;) {
    if (got == bytes.size()) {
      if (static_cast<Int64>(got) > maxBytes) tooLarge();
      // The buffer doubles but never beyond maxBytes + 1. A file reported as 0 bytes with maxBytes
      // 100 reads into 1, 2, 4 and so on up to 64, then 101 bytes; filling all 101 makes got
      // exceed the limit and raises.
      bytes.resize(static_cast<std::size_t>(std::min<Int64>(static_cast<Int64>(got) * 2, maxBytes + 1)));
    }
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EReadError("Cannot read file \"" + std::string(fileName) + "\". " + std::strerror(errno));
    // Zero is the end of the file; got is then the real length, which may differ from st_size.
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (static_cast<Int64>(got) > maxBytes) tooLarge();
  // Drops the unused tail of the buffer, including the spare byte.
  bytes.resize(got);
  return bytes;
}

// ---- listing ----------------------------------------------------------------

bool MatchesMask(std::string_view name, std::string_view mask) {
  // "*.*" matches every name, even one without a dot; "*" matches every name through the loop
  // below.
  if (mask == "*.*") return true;
  // Iterative wildcard match with one back-tracking point: linear in
  // practice and never recursive, whatever the mask.
  std::size_t n = 0, m = 0;
  std::size_t starM = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    // '?' takes any one byte, and other bytes compare folded, so the mask "*.BMP" matches "a.bmp".
    if (m < mask.size() && (mask[m] == '?' || FoldAscii(mask[m]) == FoldAscii(name[n]))) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      // Remembers the star and where the name stood; at first the star matches nothing.
      starM = m++;
      starN = n;
    } else if (starM != std::string_view::npos) {
      // Back-tracks: the last star takes one more byte of the name and matching resumes after the
      // star. For "a*c" against "abxc", the star takes "b", then "bx", then 'c' matches.
      m = starM + 1;
      n = ++starN;
    } else {
      // No star to stretch: a mismatch before any '*' is final.
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  // Trailing stars match the empty rest, and any other mask byte left over fails, so "ab" against
  // "ab?" is false.
  return m == mask.size();
}

namespace {

int AttributesOf(const std::string& path, const std::string& name, const struct stat& st) {
  int attr = 0;
  if (S_ISDIR(st.st_mode)) {
    attr |= faDirectory;
  } else if (S_ISREG(st.st_mode)) {
    attr |= faArchive;
  } else {
    // Neither folder nor regular file: a device, FIFO, socket, or a dangling link that only lstat
    // could read.
    attr |= faSysFile;
  }
  // Names starting with '.' are hidden, except "." (size 1) and "..".
  if (name.size() > 1 && name[0] == '.' && name != "..") attr |= faHidden;
  // access tests write permission with the real user's IDs. Anything not writable, or whose test
  // fails, is read-only.
  if (::access(path.c_str(), W_OK) != 0) attr |= faReadOnly;
  return attr;
}

int NextEntry(TSearchRec& f) {
  TSearchRecState* s = f.FindHandle.get();
  // No state (never found, or after FindClose) and a used-up list both give ERROR_NO_MORE_FILES.
  if (s == nullptr || s->next >= s->entries.size()) return static_cast<int>(ERROR_NO_MORE_FILES);
  const TSearchRec& e = s->entries[s->next++];
  f.Name = e.Name;
  f.Size = e.Size;
  f.Attr = e.Attr;
  f.Time = e.Time;
  return 0;
}

}  // namespace

int FindFirst(std::string_view pathMask, int attr, TSearchRec& f) {
  // Drops any earlier listing first, so a failed call leaves f without a handle.
  FindClose(f);
  const std::string folder = ExtractFilePath(pathMask);
  const std::string mask = ExtractFileName(pathMask);
  std::string dirPath;
  // A mask without a folder lists "."; a folder holding NUL fails as a missing path.
  if (!ToCPath(folder.empty() ? std::string_view(".") : std::string_view(folder), dirPath)) {
    return static_cast<int>(ERROR_PATH_NOT_FOUND);
  }
  if (mask.empty() || mask.find('\0') != std::string::npos) return static_cast<int>(ERROR_FILE_NOT_FOUND);
  DIR* dir = ::opendir(dirPath.c_str());
  if (dir == nullptr) return static_cast<int>(ERROR_PATH_NOT_FOUND);
  auto state = std::make_shared<TSearchRecState>();
  // Folders, hidden and system entries are opt-in, as in the framework.
  const int excluded = ~attr & (faHidden | faSysFile | faDirectory);
  const std::string prefix = IncludeTrailingPathDelimiter(dirPath);
  while (const dirent* d = ::readdir(dir)) {
    const std::string name = d->d_name;
    if (!MatchesMask(name, mask)) continue;
    const std::string path = prefix + name;
    struct stat st;
    // stat follows links. When it fails, as for a dangling link, lstat still lets the link itself
    // be listed; an entry neither can read is skipped.
    if (::stat(path.c_str(), &st) != 0 && ::lstat(path.c_str(), &st) != 0) continue;
    TSearchRec e;
    e.Name = name;
    e.Attr = AttributesOf(path, name, st);
    if ((e.Attr & excluded) != 0) continue;
    e.Size = S_ISREG(st.st_mode) ? static_cast<Int64>(st.st_size) : 0;
    e.Time = static_cast<Int64>(st.st_mtime);
    state->entries.push_back(std::move(e));
  }
  ::closedir(dir);
  // Byte order, not case-folded: "B.bmp" sorts before "a.bmp".
  std::sort(state->entries.begin(), state->entries.end(),
            [](const TSearchRec& a, const TSearchRec& b) { return a.Name < b.Name; });
  // Nothing matched: f keeps no handle, and the empty listing is freed with state.
  if (state->entries.empty()) return static_cast<int>(ERROR_FILE_NOT_FOUND);
  f.ExcludeAttr = excluded;
  f.FindHandle = std::move(state);
  // Fills f with the first entry and returns 0.
  return NextEntry(f);
}

int FindNext(TSearchRec& f) { return NextEntry(f); }

// The state is freed once no copy of the record holds it.
void FindClose(TSearchRec& f) { f.FindHandle.reset(); }

// ---- temp files and the program ---------------------------------------------

std::string GetTempPath() {
  const char* env = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  const std::string dir = (env != nullptr && env[0] != '\0') ? std::string(env) : std::string("/tmp");
  return IncludeTrailingPathDelimiter(dir);
}

std::string GetTempFileName(std::string_view dir, std::string_view prefix) {
  // A '/' in the prefix would put the file in another folder, and a NUL would cut the name short
  // at the system call.
  if (prefix.find(PathDelim) != std::string_view::npos || prefix.find('\0') != std::string_view::npos ||
      dir.find('\0') != std::string_view::npos) {
    SetLastError(ERROR_INVALID_NAME);
    return std::string();
  }
  std::string templ = dir.empty() ? GetTempPath() : IncludeTrailingPathDelimiter(dir);
  templ += prefix;
  templ += "XXXXXX";
  // mkstemp creates the file exclusively, so two callers never share a name.
  const int fd = ::mkstemp(templ.data());
  if (fd < 0) {
    FailErrno();
    return std::string();
  }
  ::close(fd);
  return templ;
}

std::string ProgramFileName() {
  std::vector<char> buf(4096);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return std::string();
    // readlink adds no NUL and returns at most the buffer size. A result that fills the buffer may
    // be cut, so the buffer doubles, up to 1 MiB.
    if (static_cast<std::size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<std::size_t>(n));
    if (buf.size() >= (1u << 20)) return std::string();
    buf.resize(buf.size() * 2);
  }
}

// Everything through the last '/', so the folder comes with its '/', and a failed ProgramFileName
// gives "".
std::string ProgramFolder() { return ExtractFilePath(ProgramFileName()); }
