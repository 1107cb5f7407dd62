// The daily course: one course for every player on a UTC day. Its seed comes from the
// day's date alone, so the game that flies it and the server that checks a replay of it
// arrive at the same course without asking each other.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace daily {

// "YYYY-MM-DD" of the UTC day that holds `unixSeconds`.
std::string UtcDay(std::int64_t unixSeconds);
// The UTC day of now.
std::string Today();
// True for a real calendar date written "YYYY-MM-DD" (years 2000 to 9999).
bool IsDay(std::string_view day);
// Seconds since the epoch of the day's 00:00 UTC; nullopt when `day` is not a day.
std::optional<std::int64_t> DayStart(std::string_view day);
// The day before (and after) `day`; "" when `day` is not a day.
std::string PreviousDay(std::string_view day);
std::string NextDay(std::string_view day);
// The seed of the day's course: the first eight bytes of a SHA-256 of the date.
// Zero for something that is not a day.
std::uint64_t Seed(std::string_view day);

}  // namespace daily
