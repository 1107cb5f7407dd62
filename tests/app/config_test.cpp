// The settings file and its environment overrides, for the leaderboard client's
// settings: the shared request value, the extra CA file and the two time limits; and the
// layers a deployment and a player set them in (system, player, --config, environment,
// --server-url).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/config.h"

namespace {

// The unnamed stream closes at the end of its statement, so the text is on disk before the path is
// returned. Opening truncates, so a second call with the same name replaces the file.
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
  // An empty string is the loader's success result. The assertion stops here on an error, since
  // the field checks would then say nothing.
  ASSERT_EQ(app::LoadConfigFile(path, c), "");
  EXPECT_EQ(c.requestValue, "abc-123");
  EXPECT_EQ(c.extraCaFile, "/tmp/ca.pem");
  EXPECT_EQ(c.httpConnectTimeoutMs, 250);
  EXPECT_EQ(c.httpTimeoutMs, 1500);
}

TEST(ConfigFile, RefusesTimeLimitsThatAreNotWholePositiveMilliseconds) {
  // Each entry is pasted into the JSON unquoted, so "\"1000\"" arrives as a JSON string and "true"
  // as a boolean. The last one is a whole positive number but lies above 2147483647, the largest
  // 32-bit int.
  for (const char* bad : {"0", "-5", "2.5", "\"1000\"", "true", "99999999999"}) {
    eng::GameConfig c;
    const std::string path = Write("bad-limit.json", std::string(R"({"version":1,"httpTimeoutMs":)") + bad + "}");
    const std::string err = app::LoadConfigFile(path, c);
    // The message must point at the offending setting by its path in the file.
    EXPECT_NE(err.find("/httpTimeoutMs"), std::string::npos) << bad << ": " << err;
    // A refused limit must not reach the config: every bad input has to leave 10000 in place.
    EXPECT_EQ(c.httpTimeoutMs, 10000) << bad;
  }
}

TEST(ConfigFile, TheEnvironmentOverridesTheRequestValue) {
  eng::GameConfig c;
  c.requestValue = "from-the-file";
  // The last argument makes setenv replace a value already inherited from the shell.
  setenv("VAYLO_REQUEST_VALUE", "from-the-environment", 1);
  app::ApplyConfigEnvironment(c);
  // Unset at this point because the second call below needs the variable gone.
  unsetenv("VAYLO_REQUEST_VALUE");
  EXPECT_EQ(c.requestValue, "from-the-environment");
  app::ApplyConfigEnvironment(c);  // unset: the value stays
  EXPECT_EQ(c.requestValue, "from-the-environment");
}


// One case: what each layer says (null: no such file or variable) and what the game uses.
struct LayerCase {
  // Serves as the test's name and as part of its folder's name, so it must be unique and use only
  // characters gtest accepts in test names.
  const char* name;
  const char* system;     // $XDG_CONFIG_DIRS/vaylo/settings.json
  const char* user;       // $XDG_CONFIG_HOME/vaylo/settings.json
  // Null and "" differ: null passes no path at all, while "" creates an empty file and passes its
  // path, which must be an error.
  const char* config;     // --config FILE
  const char* envServer;  // VAYLO_SERVER_URL
  const char* flagServer; // --server-url
  // This and the next two stay null in cases that expect an error, because the test returns before
  // comparing them.
  const char* wantDomain;
  const char* wantPrivacy;
  const char* wantValue;
  const char* wantError;  // part of the error, or null
};

// Gives each case its own folder tree and points the XDG variables into it, so settings installed
// on the machine running the tests cannot take part.
class SettingsLayers : public ::testing::TestWithParam<LayerCase> {
 protected:
  void SetUp() override {
    root = std::filesystem::path(::testing::TempDir()) / ("layers-" + std::string(GetParam().name));
    // A settings file left by an earlier run would count as a layer in a case that wants none.
    std::filesystem::remove_all(root);
    // An ofstream does not create missing folders, so every folder a case may write to has to
    // exist first.
    for (const char* d : {"assets", "sys/vaylo", "user/vaylo", "other/vaylo"}) std::filesystem::create_directories(root / d);
    // The shipped layer, at the bottom. Its privacy link lies under its domainUrl, which is what
    // lets a case check that replacing the server moves the link too.
    std::ofstream(root / "assets/settings.json") << R"({"version":1,"domainUrl":"http://127.0.0.1:8787/vaylo/",
      "privacyPolicyUrl":"http://127.0.0.1:8787/vaylo/privacy.html","requestValue":"shipped"})";
    // The newline is deliberate: the expected value is "from-the-server" without it, so the loader
    // has to drop it.
    std::ofstream(root / "server-value") << "from-the-server\n";
    // A lone newline must count as empty, not as a value.
    std::ofstream(root / "empty-value") << "\n";
    // The first folder listed is the system's most important one; the other has less say.
    std::ofstream(root / "other/vaylo/settings.json") << R"({"requestValue":"less-important"})";
    ::setenv("XDG_CONFIG_DIRS", ((root / "sys").string() + ":" + (root / "other").string()).c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "user").c_str(), 1);
  }
  void TearDown() override {
    for (const char* v : {"XDG_CONFIG_DIRS", "XDG_CONFIG_HOME", "VAYLO_SERVER_URL"}) ::unsetenv(v);
  }
  // Turns ROOT in a case's text into this test's folder, which is unknown when the case table is
  // built. The search restarts from the beginning after each replacement, so the folder's own path
  // must not contain ROOT.
  std::string Fill(const char* text) {
    std::string t = text;
    for (std::size_t at; (at = t.find("ROOT")) != std::string::npos;) t.replace(at, 4, root.string());
    return t;
  }
  std::filesystem::path root;
};

TEST_P(SettingsLayers, EachLayerOverridesTheOneBelow) {
  const LayerCase& c = GetParam();
  if (c.system) std::ofstream(root / "sys/vaylo/settings.json") << Fill(c.system);
  if (c.user) std::ofstream(root / "user/vaylo/settings.json") << Fill(c.user);
  // Stays empty when the case has no --config file.
  std::string config;
  if (c.config) {
    config = (root / "config.json").string();
    std::ofstream(config) << Fill(c.config);
  }
  if (c.envServer) ::setenv("VAYLO_SERVER_URL", c.envServer, 1);
  eng::GameConfig got;
  const std::string err = app::LoadSettings((root / "assets").string(), config, c.flagServer ? c.flagServer : "", got);
  // Error cases end here, as their null expectations must not reach the comparisons below.
  if (c.wantError) {
    EXPECT_NE(err.find(c.wantError), std::string::npos) << err;
    return;
  }
  ASSERT_EQ(err, "");
  EXPECT_EQ(got.domainUrl, c.wantDomain);
  EXPECT_EQ(got.privacyPolicyUrl, c.wantPrivacy);
  EXPECT_EQ(got.requestValue, c.wantValue);
}

// Must match the addresses SetUp writes into the shipped file, as must the privacy link below.
constexpr const char* kLocal = "http://127.0.0.1:8787/vaylo/";
constexpr const char* kLocalPrivacy = "http://127.0.0.1:8787/vaylo/privacy.html";

INSTANTIATE_TEST_SUITE_P(
    Settings, SettingsLayers,
    ::testing::Values(
        LayerCase{"SystemFoldersOnly", nullptr, nullptr, nullptr, nullptr, nullptr, kLocal, kLocalPrivacy,
                  "less-important", nullptr},
        LayerCase{"TheLocalServersValueFile", R"({"requestValueFile":"ROOT/server-value"})", nullptr, nullptr,
                  nullptr, nullptr, kLocal, kLocalPrivacy, "from-the-server", nullptr},
        LayerCase{"AValueFileThatIsNotThereKeepsTheValueBelow", R"({"requestValueFile":"ROOT/no-server"})", nullptr,
                  nullptr, nullptr, nullptr, kLocal, kLocalPrivacy, "less-important", nullptr},
        LayerCase{"ADeploymentsServerTakesTheLinksAlong",
                  R"({"domainUrl":"https://boards.example/vaylo/","requestValue":"deployed"})", nullptr, nullptr,
                  nullptr, nullptr, "https://boards.example/vaylo/", "https://boards.example/vaylo/privacy.html",
                  "deployed", nullptr},
        LayerCase{"LinksGivenBesideTheServerStay",
                  R"({"domainUrl":"https://boards.example/vaylo/","privacyPolicyUrl":"https://example.org/p"})",
                  nullptr, nullptr, nullptr, nullptr, "https://boards.example/vaylo/", "https://example.org/p",
                  "less-important", nullptr},
        LayerCase{"ThePlayersFileBeatsTheSystems", R"({"requestValueFile":"ROOT/server-value"})",
                  R"({"domainUrl":"https://mine.example/","requestValue":"players"})", nullptr, nullptr, nullptr,
                  "https://mine.example/", "https://mine.example/privacy.html", "players", nullptr},
        LayerCase{"ConfigThenEnvironmentThenFlag", R"({"domainUrl":"https://a.example/"})",
                  R"({"domainUrl":"https://b.example/"})", R"({"domainUrl":"https://c.example/"})",
                  "https://d.example/", "https://e.example/", "https://e.example/", "https://e.example/privacy.html",
                  "less-important", nullptr},
        LayerCase{"ConfigBeatsThePlayersFile", nullptr, R"({"requestValue":"players"})",
                  R"({"requestValue":"given"})", nullptr, nullptr, kLocal, kLocalPrivacy, "given", nullptr},
        LayerCase{"BothFormsOfTheValueInOneFile", R"({"requestValue":"a","requestValueFile":"ROOT/server-value"})",
                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "not both"},
        LayerCase{"AnEmptyValueFile", R"({"requestValueFile":"ROOT/empty-value"})", nullptr, nullptr, nullptr,
                  nullptr, nullptr, nullptr, nullptr, "is empty"},
        LayerCase{"AWrongSystemFileNamesItself", R"({"domainUrl":5})", nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr, nullptr, "sys/vaylo/settings.json: /domainUrl: expected a string"},
        LayerCase{"AnEmptyConfigFile", nullptr, nullptr, "", nullptr, nullptr, nullptr, nullptr, nullptr,
                  "not a JSON object"}),
    [](const auto& info) { return std::string(info.param.name); });

// Other packages' drop-ins beside the shipped settings (the local server's package says
// "use my accounts") apply in name order above the shipped file and below every file a
// person edits; files that are not *.json are left alone.
TEST(SettingsDropIns, ApplyAboveTheShippedFileAndBelowTheSystems) {
  const std::filesystem::path root = std::filesystem::path(::testing::TempDir()) / "drop-ins";
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "assets/settings.d");
  std::filesystem::create_directories(root / "sys/vaylo");
  std::ofstream(root / "assets/settings.json") << R"({"version":1,"requestValue":"shipped"})";
  // The files are created in the order 50, 60, 10, so creation order differs from name order. By
  // name, 10 sets requestValue to "earlier" and 60 then replaces it with "later", while
  // gameServicesUrl from 10 survives because no later file mentions it.
  std::ofstream(root / "assets/settings.d/50-server.json") << R"({"version":1,"gameServices":"server"})";
  std::ofstream(root / "assets/settings.d/60-later.json") << R"({"requestValue":"later"})";
  std::ofstream(root / "assets/settings.d/10-earlier.json") << R"({"requestValue":"earlier","gameServicesUrl":"u"})";
  std::ofstream(root / "assets/settings.d/README") << "not a settings file";
  // Ends in .json but holds broken JSON, so the load would fail if hidden files were read.
  std::ofstream(root / "assets/settings.d/.editor-swap.json") << "{";
  ::setenv("XDG_CONFIG_DIRS", (root / "sys").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root / "user").c_str(), 1);
  struct Case {
    const char* system;  // the system's settings.json, or null
    const char* wantServices;
  };
  for (const Case& c : {Case{nullptr, "server"}, Case{R"({"gameServices":"local"})", "local"}}) {
    // Keeps one case's system file from reaching the next, whatever their order.
    std::filesystem::remove(root / "sys/vaylo/settings.json");
    if (c.system) std::ofstream(root / "sys/vaylo/settings.json") << c.system;
    eng::GameConfig got;
    ASSERT_EQ(app::LoadSettings((root / "assets").string(), "", "", got), "");
    EXPECT_EQ(got.gameServices, c.wantServices) << (c.system ? c.system : "no system file");
    EXPECT_EQ(got.requestValue, "later");
    EXPECT_EQ(got.gameServicesUrl, "u");
  }
  // A wrong drop-in stops the start like any other settings file, naming itself.
  std::ofstream(root / "assets/settings.d/70-wrong.json") << R"({"gameServices":1})";
  // The last case's system file is still there and sets gameServices itself, yet the wrong drop-in
  // beneath it must still be reported.
  eng::GameConfig got;
  EXPECT_NE(app::LoadSettings((root / "assets").string(), "", "", got).find("70-wrong.json: /gameServices"),
            std::string::npos);
  for (const char* v : {"XDG_CONFIG_DIRS", "XDG_CONFIG_HOME"}) ::unsetenv(v);
}

}  // namespace
