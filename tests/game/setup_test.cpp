// Building a game world from content: what is refused (unbound required fields, missing
// templates, nodes of the wrong kind, bad values) and with which message.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "world/game_setup.h"
#include "tests/game/fakes.h"

namespace gametest {
namespace {

namespace fs = std::filesystem;

// Writes small content files into a temporary folder, builds a game world from them and checks the
// text of the error that comes back. Each test calls Write first and then BuildError, which turns
// the thrown LoadError into a string, so the checks are plain substring searches. The registry
// test at the end needs no files: it asks the table of names that content may use directly.
class SetupErrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("vaylo_setup_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Leftovers of an aborted run would be loaded together with the new file, so the folder is
    // emptied first.
    fs::remove_all(dir);
    // Parameterised tests have a slash and an index in their name, which adds a folder level, so
    // the parents must be created too.
    fs::create_directories(dir / "scene");
  }
  void TearDown() override { fs::remove_all(dir); }
  // The stream is a temporary that closes at the end of the statement, so the text is on disk
  // before BuildError reads it.
  void Write(const std::string& name, const std::string& text) { std::ofstream(dir / "scene" / name) << text; }
  // The message of the LoadError that building throws ("" when it does not throw).
  std::string BuildError() {
    // Another exception type is not caught and fails the test. A build that succeeds gives an
    // empty string, in which no expected text is found.
    try {
      BuildGameWorld(fake.platform, dir.string(), 540, 1170);
    } catch (const eng::LoadError& e) {
      return e.what();
    }
    return "";
  }
  FakePlatform fake;
  fs::path dir;
};

// One message has to list the unbound fields together, along with templates and values, so that
// content can be repaired in one go. The single bound field, camTransform, must not appear in it.
TEST_F(SetupErrorTest, NamesTheRequiredFieldsNoNodeIsBoundTo) {
  Write("a.json", R"({"version": 1, "nodes": [{"name": "cam", "bind": "camTransform",
                      "components": [{"type": "camera"}]}]})");
  const std::string e = BuildError();
  EXPECT_NE(e.find("balloonTransform"), std::string::npos) << e;
  EXPECT_NE(e.find("stormExit"), std::string::npos) << e;
  EXPECT_NE(e.find("menuCanvas"), std::string::npos) << e;
  EXPECT_EQ(e.find("camTransform"), std::string::npos) << e;
  EXPECT_NE(e.find("missing templates 1, 2"), std::string::npos) << e;
  EXPECT_NE(e.find("bgColors"), std::string::npos) << e;
}

struct BadContent {
  const char* name;
  const char* json;
  // A part of the message is enough, mostly the offending word or number itself.
  const char* message;
};
// Takes the folder and BuildError from the base and adds the table row.
class BadContentTest : public SetupErrorTest, public ::testing::WithParamInterface<BadContent> {};

TEST_P(BadContentTest, FailsWithAClearMessage) {
  Write("a.json", GetParam().json);
  const std::string e = BuildError();
  EXPECT_NE(e.find(GetParam().message), std::string::npos) << GetParam().name << ": " << e;
  // The file name must be there as well, since content may be spread over several files.
  EXPECT_NE(e.find("a.json"), std::string::npos) << e;
}

// These snippets leave the required fields unbound too, yet the message must still carry the row's
// own text. Among the moving ids, 3 fails because the first one must be at least 4, and 36 because
// it lies just past the last ordinary section, 35.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadContentTest,
    ::testing::Values(
        BadContent{"label field on a plain node", R"({"version": 1, "nodes": [{"name": "s", "bind": "scoreText"}]})",
                   "needs a label"},
        BadContent{"unknown field", R"({"version": 1, "nodes": [{"name": "s", "bind": "scoreTxt"}]})", "scoreTxt"},
        BadContent{"unknown handler",
                   R"({"version": 1, "nodes": [{"name": "b", "components": [{"type": "button", "handler": "PlayNormalGam"}]}]})",
                   "PlayNormalGam"},
        BadContent{"first moving id too small", R"({"version": 1, "values": {"movingObstaclesIds": [3, 9]}})",
                   "4 or more"},
        BadContent{"moving id out of range", R"({"version": 1, "values": {"movingObstaclesIds": [36]}})", "36"},
        BadContent{"empty sky list", R"({"version": 1, "values": {"bgColors": []}})", "at least one colour"},
        BadContent{"bad colour", R"({"version": 1, "values": {"blackColor": "black"}})", "black"},
        BadContent{"wind without a side",
                   R"({"version": 1, "nodes": [{"name": "w", "components": [{"type": "WindAnimScr"}]}]})", "isLeft"},
        BadContent{"sliding block typo",
                   R"({"version": 1, "nodes": [{"name": "m", "components": [{"type": "MovingBlockScr", "speed": 1}]}]})",
                   "speed"}));

TEST(GameRegistryTest, KnowsEveryHandlerTheManagerRegisters) {
  // Declared before the scene, the platform outlives the manager that was given it.
  FakePlatform fake;
  eng::Scene scene;
  auto* gm = scene.CreateNode("GameManager")->addComponent<GameManagerScr>(fake.platform);
  const eng::ContentRegistry reg = MakeGameRegistry(*gm);
  // Buttons in content refer to handlers by these strings, so a renamed handler breaks the content
  // that uses it.
  for (const char* h : {"PlayNormalGame", "PlayNotNormalGame", "PlayCampaignMode", "GameOver", "RestartLevel",
                        "ChangeSoundVolume", "SelectLanguage", "Revive", "LeaveLevel", "PauseLevel", "BuyCheckpoint"})
    EXPECT_TRUE(reg.hasHandler(h)) << h;
  // A method of the manager is not callable from content unless it is registered.
  EXPECT_FALSE(reg.hasHandler("Awake"));
  EXPECT_NE(reg.nodeBinder("camTransform"), nullptr);
  EXPECT_EQ(reg.nodeBinder("cam"), nullptr);  // found by the game on the camera node
  EXPECT_NE(reg.component("BalloonScr"), nullptr);
  EXPECT_NE(reg.valueBinder("placementPoint"), nullptr);
}

}  // namespace
}  // namespace gametest
