// The room left on a file system, so that a failure to reserve a file can be
// told apart as a full disk.
#pragma once
#include <string>

#include "platform/rtl/core/Types.h"

// The bytes an unprivileged writer may still add on the file system that
// holds path (a file or folder), or -1 when it cannot be told.
Int64 DiskFreeSpace(const std::string& path);
