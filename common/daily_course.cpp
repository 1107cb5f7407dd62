// The daily course's calendar and seed (see daily_course.h).
#include "common/daily_course.h"

#include <nettle/sha2.h>

#include <chrono>
#include <cstdio>

namespace daily {

namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

std::string Format(const year_month_day& ymd) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()));
  return buf;
}

// Fixed positions and digits only, so signs, spaces and unpadded fields such as "2024-2-9" are
// refused.
std::optional<year_month_day> Parse(std::string_view s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  int v[3] = {0, 0, 0};
  const int from[3] = {0, 5, 8}, len[3] = {4, 2, 2};
  for (int f = 0; f < 3; ++f)
    for (int i = 0; i < len[f]; ++i) {
      const char c = s[from[f] + i];
      if (c < '0' || c > '9') return std::nullopt;
      v[f] = v[f] * 10 + (c - '0');
    }
  // Four digits already cap the year at 9999.
  if (v[0] < 2000) return std::nullopt;
  const year_month_day ymd{std::chrono::year(v[0]), std::chrono::month(static_cast<unsigned>(v[1])),
                           std::chrono::day(static_cast<unsigned>(v[2]))};
  // Catches what the digit test lets through: month 13, day 0, or 2023-02-29.
  if (!ymd.ok()) return std::nullopt;
  return ymd;
}

}  // namespace

std::string UtcDay(std::int64_t unixSeconds) {
  const auto t = std::chrono::sys_seconds(std::chrono::seconds(unixSeconds));
  // Floor, not truncation: -1 second belongs to 1969-12-31, while rounding toward zero would give
  // 1970-01-01.
  return Format(year_month_day(std::chrono::floor<days>(t)));
}

std::string Today() {
  return UtcDay(std::chrono::duration_cast<std::chrono::seconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count());
}

bool IsDay(std::string_view day) { return Parse(day).has_value(); }

std::optional<std::int64_t> DayStart(std::string_view day) {
  const auto ymd = Parse(day);
  if (!ymd) return std::nullopt;
  // Whole days times 86400: 2000-01-01 is day 10957, giving 946684800.
  return std::chrono::duration_cast<std::chrono::seconds>(sys_days(*ymd).time_since_epoch()).count();
}

std::string PreviousDay(std::string_view day) {
  const auto ymd = Parse(day);
  // Stepping in sys_days carries over month ends and leap days: 2024-03-01 gives 2024-02-29. The
  // result is not range-checked: 2000-01-01 gives 1999-12-31, which IsDay refuses.
  return ymd ? Format(year_month_day(sys_days(*ymd) - days(1))) : std::string();
}

std::string NextDay(std::string_view day) {
  const auto ymd = Parse(day);
  return ymd ? Format(year_month_day(sys_days(*ymd) + days(1))) : std::string();
}

std::uint64_t Seed(std::string_view day) {
  if (!IsDay(day)) return 0;
  // Every byte of this text feeds the hash, so changing the prefix changes every day's course, and
  // programs built with different prefixes would disagree.
  const std::string text = "vaylo daily course " + std::string(day);
  sha256_ctx ctx;
  sha256_init(&ctx);
  sha256_update(&ctx, text.size(), reinterpret_cast<const std::uint8_t*>(text.data()));
  std::uint8_t md[SHA256_DIGEST_SIZE];
  sha256_digest(&ctx, sizeof md, md);
  std::uint64_t seed = 0;
  // Reads the digest's first eight bytes as little-endian, md[0] lowest; shifting makes the seed
  // independent of the machine's byte order.
  for (int i = 7; i >= 0; --i) seed = (seed << 8) | md[i];
  return seed;
}

}  // namespace daily
