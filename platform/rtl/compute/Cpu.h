// Processor features chosen at run time: the build targets plain x86-64, and
// a routine with a wider path asks here which one to take.
#pragma once
#include <atomic>

// The widest vector path the routines may take. Every path gives the same
// bytes; tests lower the cap to run the narrower paths on a processor that
// has the wider ones.
enum TCpuPathCap : int { cpuPlain = 0, cpuAvx2 = 1, cpuAvx512 = 2 };
inline std::atomic<int> gCpuPathCap{cpuAvx512};
inline void SetCpuPathCap(TCpuPathCap cap) { gCpuPathCap.store(cap, std::memory_order_relaxed); }
inline bool CpuPathAllowed(TCpuPathCap path) { return gCpuPathCap.load(std::memory_order_relaxed) >= path; }

inline bool CpuHasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2 && CpuPathAllowed(cpuAvx2);
#else
  return false;
#endif
}

// AVX2 together with fused multiply-add (every AVX2 processor made has both,
// but they are separate feature bits).
inline bool CpuHasAvx2Fma() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool both = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return both && CpuPathAllowed(cpuAvx2);
#else
  return false;
#endif
}

// AVX-512 with its byte and word instructions (F and BW).
inline bool CpuHasAvx512Bw() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool bw = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  return bw && CpuPathAllowed(cpuAvx512);
#else
  return false;
#endif
}
