/*
 * Keeps one seed for the whole file, and every Random call advances it before scaling, so each
 * draw depends on all earlier calls.
 */
#include "platform/rtl/text/Random.h"

namespace {
std::uint32_t gRtlRandSeed = 0;
}  // namespace

std::uint32_t RandSeed() { return gRtlRandSeed; }

void SetRandSeed(std::uint32_t seed) { gRtlRandSeed = seed; }

int Random(int range) {
  gRtlRandSeed = gRtlRandSeed * 0x08088405u + 1u;
  if (range <= 0) return 0;
  return static_cast<int>((std::uint64_t(gRtlRandSeed) * std::uint64_t(range)) >> 32);
}
