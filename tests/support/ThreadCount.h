// Forces the row-parallel facility's thread count for a scope, and gives
// the default back when the scope ends, whether the test passed or not.
#pragma once
#include "platform/rtl/compute/ParallelRows.h"

struct TThreadCountScope {
  explicit TThreadCountScope(int threads) { SetParallelThreadCount(threads); }
  ~TThreadCountScope() { SetParallelThreadCount(0); }
  TThreadCountScope(const TThreadCountScope&) = delete;
  TThreadCountScope& operator=(const TThreadCountScope&) = delete;
};
