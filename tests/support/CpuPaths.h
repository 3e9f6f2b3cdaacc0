// Runs a check once on each vector path the processor offers (plain, AVX2,
// AVX-512), so the narrower paths are tested on a processor with wider
// ones; the cap goes back to the widest afterwards.
#pragma once
#include <gtest/gtest.h>

#include "platform/rtl/compute/Cpu.h"

template <class F>
void ForEachCpuPath(F check) {
  struct TRestoreCap {
    ~TRestoreCap() { SetCpuPathCap(cpuAvx512); }
  } restore;
  const struct {
    TCpuPathCap cap;
    const char* name;
  } paths[] = {{cpuPlain, "plain"}, {cpuAvx2, "avx2"}, {cpuAvx512, "avx512"}};
  for (const auto& p : paths) {
    SetCpuPathCap(p.cap);
    SCOPED_TRACE(p.name);
    check();
  }
}
