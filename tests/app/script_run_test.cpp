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

// Each test gets its own headless session on its own empty data directory, so preferences stored
// by one test can't be seen by another.
class ScriptRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running side by side apart, and the test name does the
    // same for tests within one process.
    dir = fs::temp_directory_path() /
          ("vaylo-script-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so a directory of the same name may remain from a run that was cut
    // short. Its stored preferences would change the results.
    fs::remove_all(dir);
    app::Options o;
    o.headless = true;
    o.dataDir = dir.string();
    o.seed = 7;
    session = std::make_unique<app::Session>(o);
    // Init returns its error as text, empty on success. A fatal failure in SetUp makes the
    // framework skip the test body, so no script runs on a session that didn't start.
    ASSERT_EQ(session->Init(), "");
  }
  void TearDown() override {
    // The session goes first, so that nothing still works with the directory when it is deleted.
    session.reset();
    fs::remove_all(dir);
  }
  // Parses and runs a script in one step. A script that doesn't parse comes back as a result with
  // code 2 and "parse: " before the message, so a typo in a test shows up in its failure output.
  // The name t.vs is what failure messages put before the line number.
  app::ScriptResult Run(const std::string& text) {
    auto parsed = app::ParseScript(text);
    if (auto* err = std::get_if<app::ScriptError>(&parsed)) return {2, "parse: " + err->message};
    return app::RunScript(*session, std::get<std::vector<app::ScriptCommand>>(parsed), "t.vs");
  }
  fs::path dir;
  std::unique_ptr<app::Session> session;
};

// The order of the lines matters: the preference must be read back as 5 before it is deleted, and
// "absent" is then the expected word for a key with no value. Likewise windSpeed is read only
// after it was set.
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

// Code 1 stands for a check or action that the game's state turned down, such as a wrong value or
// a hidden button. Code 2 stands for a line that can't be carried out at all, such as an unknown
// field or node.
struct FailingLine {
  const char* script;
  int code;
  const char* words;
};

// ScriptRun already derives from testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base and make the class ambiguous.
class ScriptFailures : public ScriptRun, public ::testing::WithParamInterface<FailingLine> {};

TEST_P(ScriptFailures, ExitWithTheLineAndWhatWasFound) {
  auto r = Run(GetParam().script);
  EXPECT_EQ(r.exitCode, GetParam().code) << r.message;
  EXPECT_NE(r.message.find(GetParam().words), std::string::npos) << r.message;
}

// The expected words often include the position: in "frames 1\nexpect started true\n" the second
// line fails, giving "t.vs:2:". The counts of 18 and 2 nodes come from the real scene, so adding
// or removing a node named title or confirmButton means updating them.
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
                      FailingLine{"set mapSize wide\n", 2, "mapSize"},
                      // Lines left after the game quit were never run.
                      FailingLine{"call QuitGame\nframes 1\nexpect started true\n", 1,
                                  "t.vs:2: not reached: the game quit after line 1"},
                      FailingLine{"frames 1\nexpect-quit\n", 1, "t.vs:2: expected the game to have quit"},
                      // A bare name that several nodes have is refused; paths must lead somewhere.
                      FailingLine{"expect-text title Settings\n", 2, "\"title\" names 18 nodes"},
                      FailingLine{"press confirmButton\n", 2, "names 2 nodes"},
                      FailingLine{"expect-shown deadCanvas/#99 true\n", 2, "has no child #99"},
                      FailingLine{"expect-shown settingsCanvas/nothing true\n", 2, "has no child \"nothing\""},
                      FailingLine{"expect-shown SettingsCanvas/#x true\n", 2, "child index"}));

// The passing side of the "not reached" case: after QuitGame, expect-quit is still carried out,
// while an ordinary line would fail the script.
TEST_F(ScriptRun, AQuitTheScriptExpectsPasses) {
  auto r = Run("frames 1\ncall QuitGame\nexpect-quit\n");
  EXPECT_EQ(r.exitCode, 0) << r.message;
}

// All four ways of naming the title must lead to the same label, "Settings". The last two lines
// store and read back the largest 32-bit int, to show that it survives the store unrounded.
TEST_F(ScriptRun, NodesByFieldPathAndChildIndex) {
  auto r = Run(
      "frames 2\n"
      "expect-text settingsText Settings\n"           // a field
      "expect-text settingsCanvas/title Settings\n"   // a path from a field
      "expect-text SettingsCanvas/title Settings\n"   // a path from a node name
      "expect-text settingsCanvas/#0 Settings\n"      // a child by index
      "expect-shown deadCanvas/#4 false\n"
      "pref set big int 2147483647\n"
      "expect-pref big 2147483647\n");
  EXPECT_EQ(r.exitCode, 0) << r.message;
}

TEST_F(ScriptRun, SystemLanguageFlagInCapitalsStoresThatLanguage) {
  // SetUp has already started a session without the flag, which may have stored a language. It is
  // closed and its data deleted, so the new session starts from an empty store and the flag
  // decides.
  session.reset();
  fs::remove_all(dir);
  // The string needs a name because argv keeps a pointer into it; the pointer from a temporary
  // would dangle before ParseOptions reads it.
  const std::string data = dir.string();
  const char* argv[] = {"vaylo", "--headless", "--data-dir", data.c_str(), "--system-language", "LT"};
  auto parsed = app::ParseOptions(6, argv);
  ASSERT_TRUE(std::holds_alternative<app::Options>(parsed));
  session = std::make_unique<app::Session>(std::get<app::Options>(parsed));
  ASSERT_EQ(session->Init(), "");
  // The flag is parsed to lower case, "lt", yet the stored preference is "LT", so this checks the
  // step from one form to the other.
  auto r = Run("frames 1\nexpect-pref language LT\n");
  EXPECT_EQ(r.exitCode, 0) << r.message;
}

TEST_F(ScriptRun, DumpHoldsFieldsNodesPanelsLabelsAndStore) {
  fs::path out = dir / "state.json";
  // The path is put into the script without quotes, so a temporary directory with a space in its
  // name would split it into two words. The exit code is asserted before the file is opened, as
  // parsing a missing dump would throw.
  auto r = Run("frames 3\npref set nick string Jonas\ndump " + out.string() + "\n");
  ASSERT_EQ(r.exitCode, 0) << r.message;
  std::ifstream in(out);
  nlohmann::json d = nlohmann::json::parse(in);
  EXPECT_EQ(d["fields"]["campaignMode"], true);
  // 3.01 has no exact binary form, so the value is compared within a small tolerance.
  EXPECT_NEAR(d["fields"]["mapSize"].get<double>(), 3.01, 1e-6);
  EXPECT_TRUE(d["nodes"].contains("GameManager"));
  EXPECT_EQ(d["panels"]["menuCanvas"], true);
  EXPECT_EQ(d["panels"]["deadCanvas"], false);
  EXPECT_EQ(d["prefs"]["nick"]["value"], "Jonas");
  EXPECT_EQ(d["prefs"]["nick"]["type"], "string");
  EXPECT_FALSE(d["labels"].empty());
}

TEST_F(ScriptRun, DumpHoldsCameraScreensTimeScaleNodeShapesAndWidgets) {
  fs::path out = dir / "state.json";
  // The steps build the state checked below: the normal mode is started and settings opened before
  // the slider is moved, and the dump comes last to record it all.
  auto r = Run("call ConfirmPolicy\nseconds 1\ntimescale 0.5\ncall PlayNormalGame\ncall OpenSettings\nslider soundSlider 35\ndump " + out.string() + "\n");
  ASSERT_EQ(r.exitCode, 0) << r.message;
  std::ifstream in(out);
  nlohmann::json d = nlohmann::json::parse(in);
  EXPECT_NEAR(d["camera"]["orthographicSize"].get<double>(), 7.6, 1e-5);
  const std::string bg = d["camera"]["background"];
  // The colour is written as # and six capital hex digits, seven characters in all. The form is
  // checked and not the colour itself.
  EXPECT_EQ(bg.size(), 7u);
  EXPECT_EQ(bg[0], '#');
  EXPECT_EQ(bg.find_first_not_of("#0123456789ABCDEF"), std::string::npos) << bg;
  EXPECT_EQ(d["screen"], nlohmann::json::array({540, 1170}));
  EXPECT_EQ(d["render"], nlohmann::json::array({540, 1170}));
  EXPECT_DOUBLE_EQ(d["timeScale"].get<double>(), 0.5);
  // The selected mode's button is scaled up; each node says where it stands among its siblings.
  const nlohmann::json& normal = d["nodes"]["MenuCanvas/playButtons/normalPlayBtn"];
  EXPECT_EQ(normal["scale"], nlohmann::json::array({1.5, 1.5}));
  EXPECT_DOUBLE_EQ(normal["rotation"].get<double>(), 0);
  // Indexes count from 0, as in the script's own paths, so settingsCanvas/#0 is the title.
  EXPECT_EQ(d["nodes"]["SettingsCanvas/title"]["index"], 0);
  EXPECT_EQ(d["nodes"]["SettingsCanvas/soundSlider"]["index"], 1);
  EXPECT_DOUBLE_EQ(d["widgets"]["SettingsCanvas/soundSlider"]["slider"].get<double>(), 35);
  EXPECT_EQ(d["widgets"]["SettingsCanvas/invertToggle"]["toggle"], false);
}

}  // namespace
