// The banned-word list is checked for UTF-8 without ICU (so that reading it at start
// loads no ICU): that check must agree with ICU's strict conversion, which the rule
// applies to typed names, on every edge of the encoding.
#include <gtest/gtest.h>

#include <string>

#include "common/nickname_rule.h"

namespace {

// Runs a table of byte strings through two checks, the UTF-8 test on its own and the normalisation
// of a typed name, and expects the same verdict from both. Each row carries a label, the raw bytes
// and whether they are well formed, and becomes a separate test named by its label.
struct Utf8Case {
  const char* label;
  std::string bytes;
  bool wellFormed;
};

class Utf8CheckTest : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8CheckTest, AgreesWithIcusStrictConversion) {
  const Utf8Case& c = GetParam();
  EXPECT_EQ(nickname::IsUtf8(c.bytes), c.wellFormed);
  // Only whether a value comes back is compared, not the normalised text. The empty string counts
  // as well formed, so it too must yield a value.
  EXPECT_EQ(nickname::Normalise(c.bytes).has_value(), c.wellFormed);
}

// The rows sit on both sides of each limit: e0 a0 80 is U+0800, the lowest that needs three bytes,
// while e0 9f bf would give U+07FF, which fits in two. f4 8f bf bf is U+10FFFF and f4 90 80 80
// would be one more. The row with a NUL passes its length, or the string would end after "a".
INSTANTIATE_TEST_SUITE_P(
    Edges, Utf8CheckTest,
    ::testing::Values(Utf8Case{"empty", "", true}, Utf8Case{"ascii", "Pilot", true},
                      Utf8Case{"nul_inside", std::string("a\0b", 3), true},
                      Utf8Case{"two_bytes_lowest", "\xc2\x80", true}, Utf8Case{"overlong_two", "\xc1\xbf", false},
                      Utf8Case{"overlong_slash", "\xc0\xaf", false},
                      Utf8Case{"three_bytes_lowest", "\xe0\xa0\x80", true},
                      Utf8Case{"overlong_three", "\xe0\x9f\xbf", false},
                      Utf8Case{"last_before_surrogates", "\xed\x9f\xbf", true},
                      Utf8Case{"first_surrogate", "\xed\xa0\x80", false},
                      Utf8Case{"last_surrogate", "\xed\xbf\xbf", false},
                      Utf8Case{"noncharacter_fffe", "\xef\xbf\xbe", true},
                      Utf8Case{"four_bytes_lowest", "\xf0\x90\x80\x80", true},
                      Utf8Case{"overlong_four", "\xf0\x8f\xbf\xbf", false},
                      Utf8Case{"highest_code_point", "\xf4\x8f\xbf\xbf", true},
                      Utf8Case{"above_highest", "\xf4\x90\x80\x80", false},
                      Utf8Case{"five_byte_lead", "\xf8\x88\x80\x80\x80", false},
                      Utf8Case{"lone_continuation", "a\x80", false}, Utf8Case{"cut_two", "a\xc3", false},
                      Utf8Case{"cut_four", "\xf0\x9f\x8e", false},
                      Utf8Case{"bad_third_byte", "\xe2\x82\x41", false},
                      Utf8Case{"bad_last_of_four", "\xf0\x9f\x8e\x41", false},
                      Utf8Case{"byte_ff", "An\xff", false}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
