// Parsing and merging cloud records (see cloud_merge.h for the rules).
#include "persistence/cloud_merge.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>

namespace cloud {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// No height, revive count or level the game writes comes near this: larger ones are
// hostile, and taking them would overflow the next reward. The load count may run up to
// the largest int (the game stops counting there).
constexpr std::int64_t kLargest = 2'000'000'000;
constexpr std::int64_t kLargestLoads = std::numeric_limits<std::int32_t>::max();

// One field as a decimal integer: blanks around it and one leading sign allowed; junk,
// an empty field or a value beyond `limit` either way is no number at all.
std::optional<int> ParseField(std::string_view text, std::int64_t limit) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Digits only from here on: a second sign, a blank inside or trailing junk is not a number.
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::int64_t magnitude = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, magnitude);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value < -limit || value > limit) return std::nullopt;
  return static_cast<int>(value);
}

}  // namespace

Record ParseRecord(std::string_view bytes) {
  Record out;
  if (bytes.empty()) return out;
  // "|" never occurs inside a multi-byte UTF-8 sequence, so the bytes split as the text does.
  std::size_t from = 0;
  for (;;) {
    const std::size_t bar = bytes.find('|', from);
    const std::string_view piece = bytes.substr(from, bar == std::string_view::npos ? bar : bar - from);
    ++out.count;
    if (out.count < out.field.size())
      out.field[out.count] = ParseField(piece, out.count == 6 ? kLargestLoads : kLargest);
    if (bar == std::string_view::npos) return out;
    from = bar + 1;
  }
}

Progress Merge(const Progress& device, const Record& cloud) {
  const auto& f = cloud.field;
  Progress m = device;
  // Only growth is taken from these.
  auto larger = [](int mine, const std::optional<int>& theirs) { return theirs ? std::max(mine, *theirs) : mine; };
  m.best = larger(device.best, f[1]);
  m.best2 = larger(device.best2, f[2]);
  m.plays = larger(device.plays, f[6]);
  m.level = larger(device.level, f[12]);
  // Ownership is never taken away.
  m.colour = device.colour || f[7] == 7;
  m.customBg = device.customBg || f[8] == 7 || f[8] == 5;
  // The side with more loads is the newer one for what goes both ways.
  const bool cloudNewer = cloud.count >= 11 && f[6] && *f[6] > device.plays;
  auto twoWay = [&](int mine, const std::optional<int>& theirs) {
    return cloudNewer && theirs && *theirs >= 0 ? *theirs : mine;
  };
  m.revives = twoWay(device.revives, f[3]);
  m.start = twoWay(device.start, f[4]);
  m.start2 = twoWay(device.start2, f[5]);
  auto option = [&](int mine, const std::optional<int>& theirs) {
    const int cloudCode = theirs && Owns(*theirs) ? *theirs : 0;
    if (!Owns(mine)) return cloudCode;            // owned on the cloud side only, or nowhere
    if (cloudNewer && Owns(cloudCode)) return cloudCode;  // both own it: the newer switch
    return mine;
  };
  m.helpLine = option(device.helpLine, f[10]);
  m.blackBg = option(device.blackBg, f[11]);
  return m;
}

}  // namespace cloud
