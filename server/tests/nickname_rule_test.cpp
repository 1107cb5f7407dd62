// The shared nickname cases through the server's submission check, with the shipped
// banned-word list: what the game's panel accepts, the server accepts under the same name.
#include <gtest/gtest.h>

#include "common/tests/nickname_cases.h"
#include "server/submission_rules.h"
#include "server/tests/server_process.h"

namespace vs {
namespace {

constexpr const char* kForm = "application/x-www-form-urlencoded";

Refusal RefusalFor(nickname::Problem p) {
  switch (p) {
    case nickname::Problem::None: return Refusal::None;
    case nickname::Problem::Encoding: return Refusal::NameEncoding;
    case nickname::Problem::Invisible: return Refusal::NameInvisible;
    case nickname::Problem::TooShort:
    case nickname::Problem::TooLong: return Refusal::NameLength;
    case nickname::Problem::Characters: return Refusal::NameCharacters;
    case nickname::Problem::BannedWord: return Refusal::NameBannedWord;
  }
  return Refusal::None;
}

class SharedNicknameCases : public testing::TestWithParam<nickname::cases::Case> {
 protected:
  static void SetUpTestSuite() {
    rules_ = new SubmissionRules(test::kRequestValue,
                                 BannedWords::Load(test::SourceDir() + "/assets/banned_words.txt"), {});
  }
  static void TearDownTestSuite() {
    delete rules_;
    rules_ = nullptr;
  }
  static SubmissionRules* rules_;
};
SubmissionRules* SharedNicknameCases::rules_ = nullptr;

TEST_P(SharedNicknameCases, TheSubmissionCheckDecidesAsTheRule) {
  const nickname::cases::Case& c = GetParam();
  const Verdict v = rules_->Check(Board::Normal, kForm, test::FormBody(c.typed, "10"));
  EXPECT_EQ(v.refusal, RefusalFor(c.problem)) << RefusalLabel(v.refusal) << ": " << v.reason;
  if (c.problem == nickname::Problem::None) {
    EXPECT_EQ(v.status, 200);
    EXPECT_EQ(v.name, c.normalised);
  } else {
    EXPECT_EQ(v.status, 400);
    // The game tells a refusal for the name from others by this.
    EXPECT_EQ(v.reason.rfind(nickname::kRefusalPrefix, 0), 0u) << v.reason;
  }
}

INSTANTIATE_TEST_SUITE_P(Shared, SharedNicknameCases, testing::ValuesIn(nickname::cases::kCases),
                         [](const auto& info) { return nickname::cases::Label(info.param); });

}  // namespace
}  // namespace vs
