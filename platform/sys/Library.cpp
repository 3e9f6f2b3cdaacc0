/*
 * Serves LoadLibraryA, GetProcAddress and FreeLibrary from a fixed table of libraries linked into
 * the program. A module handle is the address of the library's table record, so LibraryOfHandle
 * finds it by comparing addresses. loads counts loads not yet freed, and GetProcAddress answers
 * only while that count is above zero; missing makes LoadLibraryA fail without touching existing
 * loads.
 */
#include "platform/sys/Library.h"

#include <atomic>
#include <cstring>
#include <string>

#include "platform/rtl/core/LastError.h"
#include "platform/sys/WinInet.h"

namespace {

struct TLibraryExport {
  const char* name;
  FARPROC address;
};

struct TStandInLibrary {
  const char* name;
  const TLibraryExport* exports;
  std::size_t exportCount;
  std::atomic<int> loads{0};
  std::atomic<bool> missing{false};
};

// Callers must cast the FARPROC back to the function's own type before calling it.
template <class F>
FARPROC LibraryAddress(F* f) {
  return reinterpret_cast<FARPROC>(f);
}

const TLibraryExport kWinInetExports[] = {
    {"InternetOpenA", LibraryAddress(&InternetOpenA)},
    {"InternetConnectA", LibraryAddress(&InternetConnectA)},
    {"HttpOpenRequestA", LibraryAddress(&HttpOpenRequestA)},
    {"HttpSendRequestA", LibraryAddress(&HttpSendRequestA)},
    {"InternetReadFile", LibraryAddress(&InternetReadFile)},
    {"InternetCloseHandle", LibraryAddress(&InternetCloseHandle)},
    {"InternetSetOptionA", LibraryAddress(&InternetSetOptionA)},
};

TStandInLibrary gLibraries[] = {
    {"wininet.dll", kWinInetExports, sizeof kWinInetExports / sizeof kWinInetExports[0]},
};

char LibraryLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

TStandInLibrary* LibraryByName(const char* name) {
  if (!name) return nullptr;
  std::string wanted;
  for (const char* p = name; *p; ++p) wanted += LibraryLower(*p);
  // "WinInet" and "WININET.DLL" both become "wininet.dll".
  if (wanted.size() < 4 || wanted.compare(wanted.size() - 4, 4, ".dll") != 0) wanted += ".dll";
  for (TStandInLibrary& library : gLibraries)
    if (wanted == library.name) return &library;
  return nullptr;
}

TStandInLibrary* LibraryOfHandle(HMODULE module) {
  for (TStandInLibrary& library : gLibraries)
    if (reinterpret_cast<HMODULE>(&library) == module) return &library;
  return nullptr;
}

}  // namespace

HMODULE LoadLibraryA(const char* name) {
  TStandInLibrary* library = LibraryByName(name);
  if (!library || library->missing.load()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  library->loads.fetch_add(1);
  return reinterpret_cast<HMODULE>(library);
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
  TStandInLibrary* library = LibraryOfHandle(module);
  // A handle whose loads have all been freed is refused as invalid.
  if (!library || library->loads.load() <= 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Export names are compared case-sensitively; a null name finds nothing and ends as
  // ERROR_PROC_NOT_FOUND.
  for (std::size_t i = 0; name && i < library->exportCount; ++i)
    if (std::strcmp(library->exports[i].name, name) == 0) return library->exports[i].address;
  SetLastError(ERROR_PROC_NOT_FOUND);
  return nullptr;
}

BOOL FreeLibrary(HMODULE module) {
  TStandInLibrary* library = LibraryOfHandle(module);
  if (!library) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  int loads = library->loads.load();
  // compare_exchange_weak reloads loads when another thread changed it, so concurrent frees never
  // take the count below zero.
  do {
    if (loads <= 0) {
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    }
  } while (!library->loads.compare_exchange_weak(loads, loads - 1));
  return 1;
}

int LibraryLoadCount(const char* name) {
  TStandInLibrary* library = LibraryByName(name);
  // Unknown names report zero rather than an error.
  return library ? library->loads.load() : 0;
}

void SetLibraryMissing(const char* name, bool missing) {
  if (TStandInLibrary* library = LibraryByName(name)) library->missing.store(missing);
}
