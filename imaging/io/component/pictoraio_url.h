// The internet library behind TPictoraIO::LoadFromUrl: loaded on the first
// load from an address and kept until the I/O module ends.
#pragma once
#include <atomic>

// The User-Agent text the loads send.
inline constexpr const char* kUrlAgent = "Mozilla/4.*";
// Bodies longer than this are not loaded (the load aborts): 256 MB unless
// changed (tests make it small).
inline std::atomic<long long> UrlMaxBody{256LL << 20};

// Lets the library go (the I/O module's end); the next load takes it again.
void FreeUrlLibrary();
