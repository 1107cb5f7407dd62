// The settings file and its environment overrides, for the leaderboard client's
// settings: the shared request value, the extra CA file and the two time limits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "app/config.h"

namespace {

// Each test feeds a GameConfig from one source, a small JSON file made by Write or an environment
// variable, and checks the fields afterwards. Write replaces a file of the same name, so a loop
// can reuse one path.
std::string Write(const std::string& name, const std::string& text) {
  const std::string path = ::testing::TempDir() + "/" + name;
  std::ofstream(path) << text;
  return path;
}

TEST(ConfigFile, ReadsTheLeaderboardClientsSettings) {
  eng::GameConfig c;
  const std::string path = Write("client-settings.json",
                                 R"({"version":1,"requestValue":"abc-123","extraCaFile":"/tmp/ca.pem",
                                     "httpConnectTimeoutMs":250,"httpTimeoutMs":1500})");
  // An empty string means success; otherwise the result is the error text.
  ASSERT_EQ(app::LoadConfigFile(path, c), "");
  EXPECT_EQ(c.requestValue, "abc-123");
  EXPECT_EQ(c.extraCaFile, "/tmp/ca.pem");
  EXPECT_EQ(c.httpConnectTimeoutMs, 250);
  EXPECT_EQ(c.httpTimeoutMs, 1500);
}

TEST(ConfigFile, RefusesTimeLimitsThatAreNotWholePositiveMilliseconds) {
  // The texts are pasted into the JSON as they are, so the quoted 1000 arrives as a string and not
  // as a number.
  for (const char* bad : {"0", "-5", "2.5", "\"1000\"", "true", "99999999999"}) {
    eng::GameConfig c;
    const std::string path = Write("bad-limit.json", std::string(R"({"version":1,"httpTimeoutMs":)") + bad + "}");
    const std::string err = app::LoadConfigFile(path, c);
    EXPECT_NE(err.find("/httpTimeoutMs"), std::string::npos) << bad << ": " << err;
    // A refused value must leave the default of 10000 in place.
    EXPECT_EQ(c.httpTimeoutMs, 10000) << bad;
  }
}

TEST(ConfigFile, TheEnvironmentOverridesTheRequestValue) {
  eng::GameConfig c;
  c.requestValue = "from-the-file";
  setenv("VAYLO_REQUEST_VALUE", "from-the-environment", 1);
  app::ApplyConfigEnvironment(c);
  // Cleared before the checks so that the variable cannot leak into later tests, and so that the
  // second call finds it unset.
  unsetenv("VAYLO_REQUEST_VALUE");
  EXPECT_EQ(c.requestValue, "from-the-environment");
  app::ApplyConfigEnvironment(c);  // unset: the value stays
  EXPECT_EQ(c.requestValue, "from-the-environment");
}

}  // namespace
