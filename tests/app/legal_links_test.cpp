// The shipped settings and the documents behind the consent links: the links point at
// the two documents the leaderboard server serves from assets/legal, and a new server
// address carries links that were not given themselves.
#include "app/config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/test_paths.h"

namespace {

// The whole stream buffer is copied in one go. A path that can't be opened gives an empty string
// and no error, so callers notice a missing document only because their searches in the text then
// fail.
std::string Read(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(ShippedSettings, LinkTheDocumentsServedBesideTheBoards) {
  eng::GameConfig config;
  // LoadConfigFile returns its error as text, and empty text means success. The test stops here on
  // failure, since the link checks below would otherwise compare values that were never loaded.
  ASSERT_EQ(app::LoadConfigFile(gametest::SourceDir() + "/assets/settings.json", config), "");
  // The links are compared by plain joining, so domainUrl in the settings must end with a slash.
  EXPECT_EQ(config.privacyPolicyUrl, config.domainUrl + "privacy.html");
  EXPECT_EQ(config.termsOfServiceUrl, config.domainUrl + "terms.html");
  for (const char* doc : {"privacy.html", "terms.html"}) {
    const std::string text = Read(std::filesystem::path(gametest::SourceDir()) / "assets/legal" / doc);
    EXPECT_NE(text.find("<html"), std::string::npos) << doc;
    EXPECT_NE(text.find("</html>"), std::string::npos) << doc;
  }
  // The privacy policy names what the data directory holds.
  const std::string privacy = Read(std::filesystem::path(gametest::SourceDir()) / "assets/legal/privacy.html");
  // These names must appear in the policy word for word. Renaming one of them here means changing
  // privacy.html as well.
  for (const char* file : {"prefs.json", "install.key", "analytics.jsonl", "services/"})
    EXPECT_NE(privacy.find(file), std::string::npos) << file;
}

// A null server or privacy leaves that variable unset, which is a different case from setting it
// to an empty string.
struct EnvCase {
  const char* name;
  const char* server;   // VAYLO_SERVER_URL, or null
  const char* privacy;  // VAYLO_PRIVACY_URL, or null
  const char* wantPrivacy;
  const char* wantTerms;
};

class ConfigEnvironment : public ::testing::TestWithParam<EnvCase> {
 protected:
  // The environment belongs to the whole process, so a variable left behind would leak into later
  // tests. Removing one that was never set does no harm.
  void TearDown() override {
    ::unsetenv("VAYLO_SERVER_URL");
    ::unsetenv("VAYLO_PRIVACY_URL");
  }
};

TEST_P(ConfigEnvironment, MovesTheLinksThatFollowTheServer) {
  const EnvCase& c = GetParam();
  if (c.server) ::setenv("VAYLO_SERVER_URL", c.server, 1);
  if (c.privacy) ::setenv("VAYLO_PRIVACY_URL", c.privacy, 1);
  eng::GameConfig config;
  config.domainUrl = "http://127.0.0.1:8787/vaylo/";
  config.privacyPolicyUrl = "http://127.0.0.1:8787/vaylo/privacy.html";
  config.termsOfServiceUrl = "https://example.org/terms";  // a deployment's own address
  app::ApplyConfigEnvironment(config);
  EXPECT_EQ(config.privacyPolicyUrl, c.wantPrivacy);
  EXPECT_EQ(config.termsOfServiceUrl, c.wantTerms);
}

// The last case sets both variables: the privacy address given by itself wins over the one that
// would be derived from the server.
INSTANTIATE_TEST_SUITE_P(
    Overrides, ConfigEnvironment,
    ::testing::Values(EnvCase{"none", nullptr, nullptr, "http://127.0.0.1:8787/vaylo/privacy.html",
                              "https://example.org/terms"},
                      EnvCase{"server", "https://boards.example.net/vaylo/", nullptr,
                              "https://boards.example.net/vaylo/privacy.html", "https://example.org/terms"},
                      EnvCase{"serverAndPrivacy", "https://boards.example.net/vaylo/", "https://x.example/p",
                              "https://x.example/p", "https://example.org/terms"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
