// Dynamic libraries by name. The libraries a program may load here are
// stand-ins linked into it ("wininet.dll": the functions of WinInet.h);
// loading one gives its exports by name, as a program that loads a library
// on first use expects. Any other name is not found.
#pragma once
#include "platform/rtl/core/Types.h"

struct HMODULE__;
using HMODULE = HMODULE__*;
using FARPROC = void (*)();

constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;

// The name is compared ignoring case, with or without ".dll". Each load
// counts; FreeLibrary takes one back. Null when the library is not there.
HMODULE LoadLibraryA(const char* name);
// The export of that name, or null.
FARPROC GetProcAddress(HMODULE module, const char* name);
BOOL FreeLibrary(HMODULE module);
// How many loads of the library are not freed yet.
int LibraryLoadCount(const char* name);

// For tests: makes the named library missing (LoadLibraryA fails as on a
// system without it) or present again. Loads already made stay valid.
void SetLibraryMissing(const char* name, bool missing);
