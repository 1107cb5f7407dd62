// Random numbers. The game manager has its own integer generator (draw); the platform
// has one for floats and picks (uniform, pick). --seed fixes both for a repeatable run.
#pragma once

#include <cstdint>
#include <random>

namespace eng {

class Random {
 public:
  explicit Random(std::uint64_t seed) : gen_(seed) {}
  // Integer in a <= n < b (a when b <= a).
  int Range(int a, int b) {
    if (b <= a) return a;
    return std::uniform_int_distribution<int>(a, b - 1)(gen_);
  }
  // Float in a <= x <= b.
  float Range(float a, float b) {
    if (b <= a) return a;
    std::uniform_real_distribution<double> d(a, std::nextafter(static_cast<double>(b), 1e300));
    return static_cast<float>(std::min(static_cast<double>(b), d(gen_)));
  }
  void Seed(std::uint64_t s) { gen_.seed(s); }
  // A raw 64-bit draw (a seed for something else).
  std::uint64_t Next() { return gen_(); }
  // The draw that would come next, without taking it: a fingerprint of the state.
  std::uint64_t Peek() const {
    std::mt19937_64 copy = gen_;
    return copy();
  }

 private:
  std::mt19937_64 gen_;
};

}  // namespace eng
