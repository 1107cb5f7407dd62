// Tamper reports and protected values: early reports wait for the reaction, every
// report reaches it, a reaction that reports does not loop, and memory edits are seen.
#include "platform/tamper.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/protected.h"

namespace {

// Tamper state is global to the process, and the handlers set here capture locals of the test body
// by reference. Resetting on both sides keeps reports from leaking between tests and drops a
// handler before a later report could call it with dangling references.
class TamperTest : public ::testing::Test {
 protected:
  void SetUp() override { eng::ResetTamperState(); }
  void TearDown() override { eng::ResetTamperState(); }
};

TEST_F(TamperTest, ReportsBeforeTheReactionAreDeliveredOnRegistrationInOrder) {
  eng::ReportTampering("first");
  eng::ReportTampering("second");
  EXPECT_TRUE(eng::TamperingReported());
  std::vector<std::string> got;
  // Registration hands over the waiting reports before it returns, so `got` can be checked at
  // once.
  eng::SetTamperHandler([&](const std::string& what) { got.push_back(what); });
  EXPECT_EQ(got, (std::vector<std::string>{"first", "second"}));
  eng::ReportTampering("third");
  EXPECT_EQ(got, (std::vector<std::string>{"first", "second", "third"}));
  // A replacing handler does not get the old reports again.
  std::vector<std::string> later;
  eng::SetTamperHandler([&](const std::string& what) { later.push_back(what); });
  EXPECT_TRUE(later.empty());
}

TEST_F(TamperTest, AReactionThatReportsItselfIsNotReentered) {
  int calls = 0;
  eng::SetTamperHandler([&](const std::string&) {
    ++calls;
    eng::ReportTampering("from inside the reaction");
  });
  eng::ReportTampering("outside");
  EXPECT_EQ(calls, 1);
  // The count reaching exactly 2 shows that the guard is lifted once the handler returns, and that
  // the nested reports were dropped, not queued for later delivery.
  eng::ReportTampering("again");
  EXPECT_EQ(calls, 2);
}

TEST_F(TamperTest, ResetForgetsReportsAndTheReaction) {
  int calls = 0;
  eng::SetTamperHandler([&](const std::string&) { ++calls; });
  eng::ReportTampering("x");
  eng::ResetTamperState();
  EXPECT_FALSE(eng::TamperingReported());
  eng::ReportTampering("kept for the next reaction");
  EXPECT_EQ(calls, 1);
}

TEST_F(TamperTest, ProtectedValuesInNormalUseReportNothing) {
  // Worked through: 3 + 4 = 7, incremented to 8, less 2 is 6, times 3 is 18, which the copy must
  // also hold.
  eng::Protected<int> revives = 3;
  revives += 4;
  ++revives;
  revives -= 2;
  revives *= 3;
  eng::Protected<int> copy = revives;
  eng::Protected<float> speed = 0.35f;
  speed *= 2.0f;
  eng::Protected<bool> logged;
  logged = true;
  EXPECT_EQ(static_cast<int>(copy), 18);
  EXPECT_FLOAT_EQ(speed.get(), 0.7f);
  EXPECT_TRUE(logged.get());
  EXPECT_FALSE(eng::TamperingReported());
}

TEST_F(TamperTest, AnEditedProtectedValueIsReportedWhenRead) {
  std::vector<std::string> got;
  eng::SetTamperHandler([&](const std::string& what) { got.push_back(what); });
  eng::Protected<int> revives = 5;
  // The edit alone reports nothing; the read below triggers the check, so its result is discarded.
  revives.CorruptForTest();
  (void)revives.get();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_NE(got[0].find("protected value"), std::string::npos) << got[0];
}

TEST_F(TamperTest, EveryProtectedValueGetsItsOwnKey) {
  std::set<std::uint64_t> keys;
  for (int i = 0; i < 1000; ++i) keys.insert(eng::detail::ProtectKey());
  EXPECT_EQ(keys.size(), 1000u);
  // Checked separately, since a single zero key would still pass the uniqueness count.
  EXPECT_EQ(keys.count(0), 0u);
}

}  // namespace
