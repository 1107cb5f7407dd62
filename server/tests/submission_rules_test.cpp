// Every rule a submission must pass before the database, as one table of cases.
#include <gtest/gtest.h>

#include "server/submission_rules.h"
#include "server/tests/server_process.h"

namespace vs {
namespace {

// The '!' in this value is sent as %21 in the form bodies below, so an accepted row also proves
// that the body is decoded before the value is compared.
constexpr const char* kValue = "Abc-123_xyz!~Q9";
constexpr const char* kForm = "application/x-www-form-urlencoded";

// Name and score are compared for accepted rows alone, so refused rows can leave them at their
// defaults. They name a board or content type just where the refusal depends on it.
struct Case {
  const char* label;
  std::string body;
  int status;
  Refusal refusal;
  Board board = Board::Normal;
  std::string contentType = kForm;
  std::string name = "";  // the stored name when accepted
  std::int64_t score = 0;
};

// Joins its arguments as they are, without escaping them, so a row can pass a broken escape such
// as An%G1. Text that needs escaping must arrive escaped: a literal plus is written %2B, because a
// bare one decodes to a space.
std::string Form(const std::string& n, const std::string& s, const std::string& scr = "Abc-123_xyz%21~Q9") {
  return "n=" + n + "&s=" + s + "&scr=" + scr;
}

// Some rows break more than one rule and so pin the order of the checks. over_1_KiB also has an
// unknown field but must answer TooLarge, cut_escape also spoils the shared value but must answer
// MalformedForm, and empty_body lacks the name and score too but must stop at SharedValue. The 20
// digits of overflowing do not fit a 64-bit integer, which counts as a format error and not as
// ScoreRange. Scores are not trimmed as names are, so "+12+" is refused.
const Case kCases[] = {
    // accepted
    {"plain", Form("Ana", "1200"), 200, Refusal::None, Board::Normal, kForm, "Ana", 1200},
    {"fields_in_any_order", "s=5&scr=Abc-123_xyz%21~Q9&n=Ana", 200, Refusal::None, Board::Normal, kForm, "Ana", 5},
    {"content_type_with_charset", Form("Ana", "7"), 200, Refusal::None, Board::Normal,
     "application/x-www-form-urlencoded; charset=UTF-8", "Ana", 7},
    {"plus_is_a_space_and_ends_are_trimmed", Form("++Big+Bo++", "0"), 200, Refusal::None, Board::Normal, kForm,
     "Big Bo", 0},
    {"cyrillic_16_letters", Form("%D0%96%D1%91%D0%BB%D1%82%D1%8B%D0%B9%D1%88%D0%B0%D1%80%D0%B2%D0%BD%D0%B5%D0%B1%D0%B5%D1%81%D0%B0", "9"),
     200, Refusal::None, Board::Normal, kForm, "Жёлтыйшарвнебеса", 9},
    {"lithuanian_and_marks", Form("%C5%BDiedas_%C4%85.-1", "3"), 200, Refusal::None, Board::Rain, kForm,
     "Žiedas_ą.-1", 3},
    {"score_just_below_ceiling", Form("Ana", "999999"), 200, Refusal::None, Board::Rain, kForm, "Ana", 999999},
    {"campaign_level", Form("Ana", "5"), 200, Refusal::None, Board::Campaign, kForm, "Ana", 5},
    // size and form
    {"over_1_KiB", Form("Ana", "1") + "&x=" + std::string(1024, 'a'), 413, Refusal::TooLarge},
    {"not_a_form", Form("Ana", "1"), 400, Refusal::NotForm, Board::Normal, "text/plain"},
    {"no_content_type", Form("Ana", "1"), 400, Refusal::NotForm, Board::Normal, ""},
    {"pair_without_equals", "n=Ana&s&scr=Abc-123_xyz%21~Q9", 400, Refusal::MalformedForm},
    {"empty_pair", "n=Ana&&s=1&scr=Abc-123_xyz%21~Q9", 400, Refusal::MalformedForm},
    {"broken_escape", Form("An%G1", "1"), 400, Refusal::MalformedForm},
    {"cut_escape", Form("Ana", "1") + "%4", 400, Refusal::MalformedForm},
    {"unknown_field", Form("Ana", "1") + "&x=1", 400, Refusal::UnknownField},
    {"repeated_name", Form("Ana", "1") + "&n=Bob", 400, Refusal::RepeatedField},
    {"repeated_value", Form("Ana", "1") + "&scr=Abc-123_xyz%21~Q9", 400, Refusal::RepeatedField},
    // the shared value
    {"empty_body", "", 403, Refusal::SharedValue},
    {"missing_value", "n=Ana&s=1", 403, Refusal::SharedValue},
    {"wrong_value", Form("Ana", "1", "Abc-123_xyz%21~Q8"), 403, Refusal::SharedValue},
    {"value_prefix_only", Form("Ana", "1", "Abc-123"), 403, Refusal::SharedValue},
    {"value_with_extra", Form("Ana", "1", "Abc-123_xyz%21~Q9x"), 403, Refusal::SharedValue},
    {"missing_name", "s=1&scr=Abc-123_xyz%21~Q9", 400, Refusal::MissingField},
    {"missing_score", "n=Ana&scr=Abc-123_xyz%21~Q9", 400, Refusal::MissingField},
    // the nickname
    // (the rule itself: server/tests/nickname_rule_test.cpp, over the shared cases)
    {"two_after_trimming_plus_signs", Form("+Al+", "1"), 400, Refusal::NameLength},
    {"escaped_zero_width_joiner", Form("An%E2%80%8Da", "1"), 400, Refusal::NameCharacters},
    {"banned_word_of_this_list", Form("MrHitler", "1"), 400, Refusal::NameBannedWord},
    // the score
    {"negative", Form("Ana", "-1"), 400, Refusal::ScoreFormat},
    {"plus_sign", Form("Ana", "%2B1"), 400, Refusal::ScoreFormat},
    {"empty_score", Form("Ana", ""), 400, Refusal::ScoreFormat},
    {"leading_zero", Form("Ana", "012"), 400, Refusal::ScoreFormat},
    {"fraction", Form("Ana", "1.5"), 400, Refusal::ScoreFormat},
    {"spaces_around", Form("Ana", "+12+"), 400, Refusal::ScoreFormat},
    {"hex", Form("Ana", "0x10"), 400, Refusal::ScoreFormat},
    {"overflowing", Form("Ana", "99999999999999999999"), 400, Refusal::ScoreFormat},
    {"at_ceiling", Form("Ana", "1000000"), 400, Refusal::ScoreRange},
    {"campaign_at_level_ceiling", Form("Ana", "10000"), 400, Refusal::ScoreRange, Board::Campaign},
};

class SubmissionRulesTable : public testing::TestWithParam<Case> {};

TEST_P(SubmissionRulesTable, Decides) {
  // Both ceilings are exclusive. With the first, 999999 passes and 1000000 is refused; the second
  // applies to the campaign board, where 5 passes and 10000 is refused.
  SubmissionRules rules(kValue, BannedWords({"fuck", "hitler"}), ScoreCeilings{1'000'000, 10'000});
  const Case& c = GetParam();
  Verdict v = rules.Check(c.board, c.contentType, c.body);
  EXPECT_EQ(v.status, c.status) << v.reason;
  EXPECT_EQ(v.refusal, c.refusal) << RefusalLabel(v.refusal) << ": " << v.reason;
  if (c.status == 200) {
    EXPECT_EQ(v.name, c.name);
    EXPECT_EQ(v.score, c.score);
  } else {
    // The refusal code alone is not enough: each refused row must also give a reason in words,
    // without a line break.
    EXPECT_FALSE(v.reason.empty());
    EXPECT_EQ(v.reason.find('\n'), std::string::npos) << "one line";
  }
}

// Google Test builds the test names from these labels, so a label must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, SubmissionRulesTable, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

// The unequal pairs differ in the last character, in length with one a prefix of the other, and by
// one side being empty, so a comparison that stops at the shorter string would fail here.
TEST(SameSecret, ComparesWholeValues) {
  EXPECT_TRUE(SameSecret("abc", "abc"));
  EXPECT_FALSE(SameSecret("abc", "abd"));
  EXPECT_FALSE(SameSecret("abc", "abcd"));
  EXPECT_FALSE(SameSecret("", "a"));
}

TEST(BannedWordsFile, TheSharedListLoadsAndCatchesItsWords) {
  BannedWords words = BannedWords::Load(test::SourceDir() + "/assets/banned_words.txt");
  // A lower bound instead of an exact count lets the list be edited, yet still catches one that
  // loads empty or cut short.
  EXPECT_GE(words.size(), 50u);
  // The empty braces leave the ceilings at their defaults. These must admit a score of 1, or Sunny
  // would be refused for its score.
  SubmissionRules rules(kValue, words, {});
  EXPECT_EQ(rules.Check(Board::Normal, kForm, Form("NotShitty", "1")).refusal, Refusal::NameBannedWord);
  EXPECT_EQ(rules.Check(Board::Normal, kForm, Form("Sunny", "1")).refusal, Refusal::None);
}

}  // namespace
}  // namespace vs
