/*
 * Free space from statvfs: the blocks unprivileged writers may use, times the fragment size.
 */
#include "platform/rtl/files/DiskSpace.h"

#include <sys/statvfs.h>

Int64 DiskFreeSpace(const std::string& path) {
  struct statvfs fs {};
  if (::statvfs(path.c_str(), &fs) != 0) return -1;
  return static_cast<Int64>(fs.f_bavail) * static_cast<Int64>(fs.f_frsize);
}
