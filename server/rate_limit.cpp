// Token buckets: refill by elapsed time, take one token a request.
#include "server/rate_limit.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace vs {

namespace {
// Past this many addresses in one shard the oldest state is dropped rather than growing.
constexpr std::size_t kMaxPerShard = 1 << 16;
}  // namespace

// The burst is raised to at least 1, because a bucket that can't hold one whole token would refuse
// its client forever.
RateLimiter::RateLimiter(double perMinute, double burst)
    : perSecond_(perMinute / 60.0), burst_(std::max(1.0, burst)) {}

// The key's hash picks one of 16 shards and only that one is locked, so clients in different
// shards don't wait for each other.
int RateLimiter::Take(const std::string& key, Clock::time_point now) {
  if (perSecond_ <= 0) return 0;
  Shard& shard = shards_[std::hash<std::string>{}(key) % shards_.size()];
  std::lock_guard<std::mutex> lock(shard.mutex);
  // An unknown key starts with a full bucket, and the refill below is skipped for it.
  auto [it, fresh] = shard.buckets.try_emplace(key, Bucket{burst_, now});
  Bucket& b = it->second;
  if (!fresh) {
    double elapsed = std::chrono::duration<double>(now - b.last).count();
    if (elapsed > 0) b.tokens = std::min(burst_, b.tokens + elapsed * perSecond_);
    // Threads can reach the lock out of order with an older `now`. Keeping the later time stops
    // the same stretch from being refilled twice.
    b.last = std::max(b.last, now);
  }
  int wait = 0;
  if (b.tokens >= 1.0) {
    b.tokens -= 1.0;
  } else {
    // A refused request takes nothing from the bucket. At 30 a minute (0.5 a second) with 0.25
    // tokens left, 0.75 / 0.5 = 1.5 s is rounded up to 2.
    wait = std::max(1, static_cast<int>(std::ceil((1.0 - b.tokens) / perSecond_)));
  }
  // Comes last because it may erase the very bucket `b` refers to.
  if (shard.buckets.size() >= shard.sweepAt) Sweep(shard, now);
  return wait;
}

// Works the refill out in local values and stores nothing, so asking neither adds a key nor moves
// its time.
int RateLimiter::Wait(const std::string& key, Clock::time_point now) {
  if (perSecond_ <= 0) return 0;
  Shard& shard = shards_[std::hash<std::string>{}(key) % shards_.size()];
  std::lock_guard<std::mutex> lock(shard.mutex);
  auto it = shard.buckets.find(key);
  if (it == shard.buckets.end()) return burst_ >= 1.0 ? 0 : 1;
  const Bucket& b = it->second;
  const double elapsed = std::max(0.0, std::chrono::duration<double>(now - b.last).count());
  const double tokens = std::min(burst_, b.tokens + elapsed * perSecond_);
  return tokens >= 1.0 ? 0 : std::max(1, static_cast<int>(std::ceil((1.0 - tokens) / perSecond_)));
}

std::size_t RateLimiter::tracked() {
  std::size_t n = 0;
  for (Shard& s : shards_) {
    std::lock_guard<std::mutex> lock(s.mutex);
    n += s.buckets.size();
  }
  return n;
}

// A bucket that has refilled completely holds nothing worth keeping.
void RateLimiter::Sweep(Shard& shard, Clock::time_point now) {
  // The caller holds the shard's mutex. Erasing a full bucket changes no answer, since Take would
  // create it full again.
  for (auto it = shard.buckets.begin(); it != shard.buckets.end();) {
    double elapsed = std::chrono::duration<double>(now - it->second.last).count();
    if (it->second.tokens + elapsed * perSecond_ >= burst_)
      it = shard.buckets.erase(it);
    else
      ++it;
  }
  // When too many are still refilling, the whole shard is emptied and its clients start again with
  // a full burst.
  if (shard.buckets.size() >= kMaxPerShard) shard.buckets.clear();
  // Waiting for the map to double keeps the full scan rare: with 3000 buckets left, the next sweep
  // comes at 6000.
  shard.sweepAt = std::max<std::size_t>(4096, shard.buckets.size() * 2);
}

}  // namespace vs
