// A fresh folder per test, removed with everything in it afterwards.
#pragma once
#include <sys/fsuid.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/rtl/files/FileUtils.h"
#include "platform/rtl/files/SafeSave.h"
#include "platform/sys/Shell.h"

class TTempFolder {
 public:
  TTempFolder() {
    std::string pattern = GetTempPath() + "lumiqa-apptest-XXXXXX";
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TTempFolder() {
    if (!path_.empty()) DeleteFolderTree(path_);
  }
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline std::string ReadAll(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteAll(const std::string& fileName, const std::string& bytes) {
  std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

// Clears the injected save faults when a test ends, however it ends.
struct FaultGuard {
  ~FaultGuard() { SafeSaveFaults() = TSafeSaveFaults{}; }
};

// While it lives, files are opened on this thread as a user other than root
// would open them: root reads a file of any mode, so a run as root takes
// nobody's file access (setfsuid, this thread only). Under any other user
// it changes nothing: the modes already count.
class TReadAsAnotherUser {
 public:
  TReadAsAnotherUser() {
    if (::geteuid() != 0) return;
    ::setfsuid(kNobody);
    // An invalid value changes nothing and tells the current one.
    changed_ = ::setfsuid(uid_t(-1)) == int(kNobody);
  }
  ~TReadAsAnotherUser() {
    if (changed_) ::setfsuid(0);
  }
  TReadAsAnotherUser(const TReadAsAnotherUser&) = delete;
  TReadAsAnotherUser& operator=(const TReadAsAnotherUser&) = delete;

 private:
  static constexpr uid_t kNobody = 65534;
  bool changed_ = false;
};
