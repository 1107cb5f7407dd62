// Token buckets per client address, kept in memory only (nothing about a client is
// written anywhere), with a bound on how many addresses are remembered.
#pragma once

#include <array>
#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace vs {

class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  // `perMinute` tokens are added a minute up to `burst`; perMinute <= 0 turns the limit off.
  RateLimiter(double perMinute, double burst);

  // Takes a token for `key`. Returns 0 when the request may go on, otherwise the whole
  // seconds (at least 1) after which a token will be there again: the Retry-After value.
  int Take(const std::string& key, Clock::time_point now = Clock::now());
  // The same answer without taking the token: whether `key` could go on now.
  int Wait(const std::string& key, Clock::time_point now = Clock::now());

  bool enabled() const { return perSecond_ > 0; }
  // How many clients are remembered just now.
  std::size_t tracked();

 private:
  struct Bucket {
    double tokens;
    Clock::time_point last;
  };
  struct Shard {
    std::mutex mutex;
    std::unordered_map<std::string, Bucket> buckets;
    std::size_t sweepAt = 4096;
  };
  void Sweep(Shard& shard, Clock::time_point now);

  double perSecond_;
  double burst_;
  std::array<Shard, 16> shards_;
};

}  // namespace vs
