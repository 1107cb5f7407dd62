// Protected values: game state that reads and writes as a plain int, float or bool but
// is kept masked in memory with a random key and a check value, so an edit behind the
// game's back is noticed (and reported through ReportTampering).
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "platform/tamper.h"

namespace eng {

namespace detail {
std::uint64_t ProtectKey();  // a fresh random key per value
}

template <class T>
class Protected {
  static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= 8);

 public:
  Protected(T v = T{}) : key_(detail::ProtectKey()) { store(v); }
  Protected(const Protected& o) : key_(detail::ProtectKey()) { store(o.get()); }
  Protected& operator=(const Protected& o) {
    store(o.get());
    return *this;
  }
  Protected& operator=(T v) {
    store(v);
    return *this;
  }
  operator T() const { return get(); }
  T get() const {
    std::uint64_t bits = masked_ ^ key_;
    if (check(bits) != check_) ReportTampering("protected value changed in memory");
    T v;
    std::memcpy(&v, &bits, sizeof(T));
    return v;
  }
  Protected& operator+=(T d) { return *this = get() + d; }
  Protected& operator-=(T d) { return *this = get() - d; }
  Protected& operator*=(T d) { return *this = get() * d; }
  Protected& operator++() { return *this = get() + 1; }
  // For tests: flips bits of the masked word as a memory editor would.
  void CorruptForTest() { masked_ ^= 0x5A; }

 private:
  void store(T v) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof(T));
    masked_ = bits ^ key_;
    check_ = check(bits);
  }
  std::uint64_t check(std::uint64_t bits) const {
    std::uint64_t h = (bits + 0x9E3779B97F4A7C15ull) ^ (key_ * 0xBF58476D1CE4E5B9ull);
    h ^= h >> 31;
    return h * 0x94D049BB133111EBull;
  }
  std::uint64_t key_;
  std::uint64_t masked_ = 0;
  std::uint64_t check_ = 0;
};

}  // namespace eng
