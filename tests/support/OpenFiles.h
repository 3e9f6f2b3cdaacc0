// The files this process holds open in a folder, named or not: temporary
// files lose their names once open, so a folder listing no longer shows
// them, but their descriptors still point into the folder.
#pragma once
#include <unistd.h>

#include <filesystem>
#include <string>

namespace testsupport {

inline int OpenFilesIn(const std::string& folder) {
  std::string prefix = folder;
  while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
  prefix += '/';
  int n = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    char target[4096];
    const ssize_t len = ::readlink(e.path().c_str(), target, sizeof target - 1);
    if (len <= 0) continue;
    const std::string t(target, std::size_t(len));
    // Only files right in the folder, not in folders below it.
    if (t.rfind(prefix, 0) == 0 && t.find('/', prefix.size()) == std::string::npos) ++n;
  }
  return n;
}

// The names in a folder.
inline int NamesIn(const std::string& folder) {
  int n = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    (void)e;
    ++n;
  }
  return n;
}

}  // namespace testsupport
