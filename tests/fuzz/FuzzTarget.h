// Every fuzz target is compiled into one program (linking forty sanitized
// programs cost more than compiling their harnesses); each file registers
// its target under a name, and the program runs the target its own file
// name names: fuzz_<name> is a link to it, so libFuzzer's command line, its
// forked workers and scripts/fuzz.sh see one program per target.
#pragma once

#include <cstddef>
#include <cstdint>

using TFuzzRun = int (*)(const std::uint8_t* data, std::size_t size);
using TFuzzInit = void (*)();

bool RegisterFuzzTarget(const char* name, TFuzzRun run);
// Runs once, before the first input, and only in the program of that name.
bool RegisterFuzzInit(const char* name, TFuzzInit init);

// LUMIQA_FUZZ_TARGET(bmp) { ... } defines the target fuzz_bmp; its body
// sees the input as `data` and `size` and returns 0.
#define LUMIQA_FUZZ_TARGET(name)                                                                 \
  static int LumiqaFuzzRun_##name(const std::uint8_t* data, std::size_t size);                   \
  [[maybe_unused]] static const bool lumiqaFuzzTarget_##name =                                   \
      RegisterFuzzTarget(#name, &LumiqaFuzzRun_##name);                                          \
  static int LumiqaFuzzRun_##name(const std::uint8_t* data, std::size_t size)

#define LUMIQA_FUZZ_INIT(name)                                                                   \
  static void LumiqaFuzzInit_##name();                                                           \
  [[maybe_unused]] static const bool lumiqaFuzzInit_##name = RegisterFuzzInit(#name, &LumiqaFuzzInit_##name); \
  static void LumiqaFuzzInit_##name()
