// The run-time library's pseudo-random generator: one linear congruential
// sequence (seed x 134775813 + 1) shared by the program, so a seed set by a
// test repeats every draw after it. GUI thread only.
#pragma once
#include <cstdint>

std::uint32_t RandSeed();
void SetRandSeed(std::uint32_t seed);
// Uniform in [0, range): the high 32 bits of seed x range; 0 for a range of
// 0 or less (the seed still advances).
int Random(int range);
