// The script's `until` line: how it is read, and that a run waits for the network with
// it and fails at its wall-time limit naming the line.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <variant>

#include "app/script.h"
#include "app/script_runner.h"
#include "app/session.h"
#include "tests/leaderboard/peer_server.h"
#include "tests/test_paths.h"

namespace {

// Refused lines must contain the error text; for accepted lines it is left empty and not looked
// at.
struct UntilCase {
  const char* line;
  bool ok;
  const char* error;  // part of the message when refused
};

class UntilLines : public ::testing::TestWithParam<UntilCase> {};

TEST_P(UntilLines, AreCheckedLikeTheExpectLineTheyWaitFor) {
  const UntilCase& c = GetParam();
  auto parsed = app::ParseScript(c.line);
  if (c.ok) {
    // The message after << is evaluated only when the check fails, which is exactly when the
    // result holds an error, so this std::get doesn't throw on a good line.
    ASSERT_TRUE(std::holds_alternative<std::vector<app::ScriptCommand>>(parsed)) << std::get<app::ScriptError>(parsed).message;
  } else {
    ASSERT_TRUE(std::holds_alternative<app::ScriptError>(parsed)) << c.line;
    EXPECT_NE(std::get<app::ScriptError>(parsed).message.find(c.error), std::string::npos)
        << std::get<app::ScriptError>(parsed).message;
  }
}

// Only expect lines can be waited for, so "until frames 10" gets the usage message. The limit may
// be left out, but if given it must be a number above zero. A fault inside the expect part keeps
// that line's own message, as with "maybe".
INSTANTIATE_TEST_SUITE_P(
    Script, UntilLines,
    ::testing::Values(UntilCase{"until expect-shown afkCanvas false", true, ""},
                      UntilCase{"until expect-text leaderboardErrorText \"HTTP Error.\" within 2.5", true, ""},
                      UntilCase{"until expect-pref nick Pilot within 1", true, ""},
                      UntilCase{"until frames 10", false, "usage: until"},
                      UntilCase{"until", false, "usage: until"},
                      UntilCase{"until expect-shown afkCanvas false within 0", false, "usage: until"},
                      UntilCase{"until expect-shown afkCanvas false within soon", false, "usage: until"},
                      UntilCase{"until expect-shown afkCanvas maybe", false, "true or false"}));

// The session is built inside Run and not in SetUp, because the server's address differs by test
// and must be known before the session starts.
class UntilRun : public ::testing::Test {
 protected:
  app::ScriptResult Run(const std::string& script, const std::string& domainUrl) {
    // The address has to be in the environment before Init. It is removed again before the script
    // runs, so later tests don't inherit it.
    setenv("VAYLO_SERVER_URL", domainUrl.c_str(), 1);
    app::Options o;
    o.headless = true;
    o.fresh = true;
    o.dataDir = ::testing::TempDir() + "/until-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    o.assetsDir = gametest::SourceDir() + "/assets";
    o.systemLanguage = "en";
    app::Session session(o);
    EXPECT_EQ(session.Init(true), "");
    auto parsed = app::ParseScript(script);
    unsetenv("VAYLO_SERVER_URL");
    // There is no check for a parse error here: std::get throws on one, so scripts passed to Run
    // must be valid.
    return app::RunScript(session, std::get<std::vector<app::ScriptCommand>>(parsed), "t.vs");
  }
  peertest::PeerServer peer;
};

// "Please wait" is checked first to prove that the request is still open; otherwise an empty text
// from before the call could satisfy the wait. The until line then passes once the answer has
// cleared the text.
TEST_F(UntilRun, WaitsForTheServersAnswer) {
  peer.Set("GetLeaderboard0.php", {peertest::Answer::How::Text, 200, "Ann|7", 200});
  const auto r = Run(
      "pref set policy bool true\n"
      "frames 2\n"
      "call ShowLeaderboard\n"
      "expect-text leaderboardErrorText \"Please wait\"\n"
      "until expect-text leaderboardErrorText \"\" within 5\n",
      peer.base());
  EXPECT_EQ(r.exitCode, 0) << r.message;
}

TEST_F(UntilRun, FailsAtItsLimitNamingTheLine) {
  peertest::SilentListener hung;
  const auto start = std::chrono::steady_clock::now();
  const auto r = Run(
      "pref set policy bool true\n"
      "frames 2\n"
      "call ShowLeaderboard\n"
      "until expect-text leaderboardErrorText \"HTTP Error.\" within 0.3\n",
      hung.base());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.message.find("t.vs:4:"), std::string::npos) << r.message;
  EXPECT_NE(r.message.find("within 0.3 s"), std::string::npos) << r.message;
  EXPECT_NE(r.message.find("Please wait"), std::string::npos) << r.message;
  // The bound covers session start and the script together, so it is far wider than 0.3 seconds.
  // It catches a wait that ignores its limit without failing on a slow machine.
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
}

}  // namespace
