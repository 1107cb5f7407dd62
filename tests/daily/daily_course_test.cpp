// The daily course's calendar and seed: everyone gets the same course on a day, another
// one the next day, and the edges of months, years and leap days come out right.
#include <gtest/gtest.h>

#include <set>

#include "common/daily_course.h"

namespace {

TEST(DailyCourse, TheSeedIsTheSameForEveryoneOnADayAndDiffersBetweenDays) {
  EXPECT_EQ(daily::Seed("2026-12-30"), daily::Seed(std::string("2026-12-") + "30"));
  std::set<std::uint64_t> seeds;
  std::string day = "2026-01-01";
  for (int i = 0; i < 3 * 366; ++i, day = daily::NextDay(day)) {
    ASSERT_TRUE(daily::IsDay(day)) << day;
    EXPECT_NE(daily::Seed(day), 0u) << day;
    seeds.insert(daily::Seed(day));
  }
  EXPECT_EQ(seeds.size(), 3u * 366);
  EXPECT_EQ(daily::Seed("not a day"), 0u);
}

TEST(DailyCourse, DaysAreUtcCalendarDates) {
  struct Case {
    const char* day;
    bool isDay;
  };
  for (const Case& c : {Case{"2026-12-30", true}, Case{"2028-02-29", true}, Case{"2027-02-29", false},
                        Case{"2000-02-29", true}, Case{"2026-13-01", false}, Case{"2026-00-10", false},
                        Case{"2026-04-31", false}, Case{"1999-12-31", false}, Case{"2026-1-05", false},
                        Case{"2026-01-05 ", false}, Case{"2026/01/05", false}, Case{"", false},
                        Case{"20x6-01-05", false}})
    EXPECT_EQ(daily::IsDay(c.day), c.isDay) << c.day;

  EXPECT_EQ(daily::UtcDay(0), "1970-01-01");
  EXPECT_EQ(daily::UtcDay(1798761599), "2026-12-31");  // the last second of the year
  EXPECT_EQ(daily::UtcDay(1798761600), "2027-01-01");
  EXPECT_EQ(daily::DayStart("2027-01-01"), 1798761600);
  EXPECT_FALSE(daily::DayStart("2027-02-29").has_value());

  EXPECT_EQ(daily::PreviousDay("2027-01-01"), "2026-12-31");
  EXPECT_EQ(daily::PreviousDay("2028-03-01"), "2028-02-29");
  EXPECT_EQ(daily::NextDay("2027-02-28"), "2027-03-01");
  EXPECT_EQ(daily::NextDay("bad"), "");
  EXPECT_EQ(daily::UtcDay(*daily::DayStart(daily::Today())), daily::Today());
}

}  // namespace
