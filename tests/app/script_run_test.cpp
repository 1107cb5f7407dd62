// The automation script on the real game, headless: checks that pass, checks that fail
// with their line, player actions refused as a player would be, and the state dump.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/script.h"
#include "app/script_runner.h"
#include "app/session.h"

namespace {

namespace fs = std::filesystem;

class ScriptRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("vaylo-script-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    app::Options o;
    o.headless = true;
    o.dataDir = dir.string();
    o.seed = 7;
    session = std::make_unique<app::Session>(o);
    ASSERT_EQ(session->Init(), "");
  }
  void TearDown() override {
    session.reset();
    fs::remove_all(dir);
  }
  app::ScriptResult Run(const std::string& text) {
    auto parsed = app::ParseScript(text);
    if (auto* err = std::get_if<app::ScriptError>(&parsed)) return {2, "parse: " + err->message};
    return app::RunScript(*session, std::get<std::vector<app::ScriptCommand>>(parsed), "t.vs");
  }
  fs::path dir;
  std::unique_ptr<app::Session> session;
};

TEST_F(ScriptRun, ChecksPassOnTheRealGame) {
  auto r = Run(
      "frames 2\n"
      "expect started false\n"
      "expect campaignMode true\n"
      "expect mapSize 3.01\n"
      "expect-shown menuCanvas true\n"
      "pref set revv int 5\n"
      "expect-pref revv 5\n"
      "pref delete revv\n"
      "expect-pref revv absent\n"
      "set windSpeed 7.5\n"
      "expect windSpeed 7.5\n");
  EXPECT_EQ(r.exitCode, 0) << r.message;
}

struct FailingLine {
  const char* script;
  int code;
  const char* words;
};

class ScriptFailures : public ScriptRun, public ::testing::WithParamInterface<FailingLine> {};

TEST_P(ScriptFailures, ExitWithTheLineAndWhatWasFound) {
  auto r = Run(GetParam().script);
  EXPECT_EQ(r.exitCode, GetParam().code) << r.message;
  EXPECT_NE(r.message.find(GetParam().words), std::string::npos) << r.message;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScriptFailures,
    ::testing::Values(FailingLine{"frames 1\nexpect started true\n", 1, "t.vs:2: expected started = true"},
                      FailingLine{"expect-pref nosuchkey 3\n", 1, "absent"},
                      FailingLine{"expect-shown gameUICanvas true\n", 1, "to be shown"},
                      FailingLine{"expect noSuchField 1\n", 2, "no field"},
                      FailingLine{"call NoSuchOperation\n", 2, "no handler or operation"},
                      FailingLine{"press noSuchNode\n", 2, "no node or field"},
                      // The pause button lives on the in-run panel, hidden in the menu.
                      FailingLine{"frames 1\npress gameUICanvas\n", 1, "t.vs:2: press gameUICanvas"},
                      FailingLine{"set mapSize wide\n", 2, "mapSize"}));

TEST_F(ScriptRun, DumpHoldsFieldsNodesPanelsLabelsAndStore) {
  fs::path out = dir / "state.json";
  auto r = Run("frames 3\npref set nick string Jonas\ndump " + out.string() + "\n");
  ASSERT_EQ(r.exitCode, 0) << r.message;
  std::ifstream in(out);
  nlohmann::json d = nlohmann::json::parse(in);
  EXPECT_EQ(d["fields"]["campaignMode"], true);
  EXPECT_NEAR(d["fields"]["mapSize"].get<double>(), 3.01, 1e-6);
  EXPECT_TRUE(d["nodes"].contains("GameManager"));
  EXPECT_EQ(d["panels"]["menuCanvas"], true);
  EXPECT_EQ(d["panels"]["deadCanvas"], false);
  EXPECT_EQ(d["prefs"]["nick"]["value"], "Jonas");
  EXPECT_EQ(d["prefs"]["nick"]["type"], "string");
  EXPECT_FALSE(d["labels"].empty());
}

}  // namespace
