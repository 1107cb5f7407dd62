// One fuzz target: a function taking any bytes. Built with clang and libFuzzer
// (-DVAYLO_FUZZ=ON) each target is its own fuzzer binary; in the ordinary build every
// target registers itself with the corpus replay (fuzz/replay.cpp) instead.
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef VAYLO_LIBFUZZER

#define VAYLO_FUZZ_TARGET(name) extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)

#else

namespace fuzz {
using TargetFn = int (*)(const std::uint8_t* data, std::size_t size);
bool RegisterTarget(const char* name, TargetFn fn);
}  // namespace fuzz

#define VAYLO_FUZZ_TARGET(name)                                                           \
  static int FuzzTarget_##name(const std::uint8_t* data, std::size_t size);                \
  [[maybe_unused]] static const bool fuzzRegistered_##name = fuzz::RegisterTarget(#name, FuzzTarget_##name); \
  static int FuzzTarget_##name(const std::uint8_t* data, std::size_t size)

#endif
