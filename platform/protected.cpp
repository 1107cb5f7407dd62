// Keys for protected values: each value gets its own unpredictable 64-bit mask, drawn
// from the system's random source once per process and spread by a counter.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>

#include "platform/protected.h"

namespace eng::detail {

namespace {

std::uint64_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

std::uint64_t ProcessSeed() {
  std::uint64_t seed = 0;
  try {
    std::random_device device;
    seed = (static_cast<std::uint64_t>(device()) << 32) ^ device();
  } catch (...) {
    // No system random source: fall back to the clock and an address, still per process.
  }
  static int anchor;
  seed ^= static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  seed ^= reinterpret_cast<std::uintptr_t>(&anchor);
  return Mix(seed);
}

}  // namespace

std::uint64_t ProtectKey() {
  static const std::uint64_t seed = ProcessSeed();
  static std::atomic<std::uint64_t> counter{0};
  std::uint64_t key = Mix(seed ^ Mix(counter.fetch_add(1, std::memory_order_relaxed)));
  return key != 0 ? key : 0xA5A5A5A5A5A5A5A5ull;
}

}  // namespace eng::detail
