// Texts of our own: loading with errors that name the file and key, the language
// fallback, and labels that follow a change of language in the real game.
#include "ui/game_texts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/engine/loader.h"
#include "tests/game/test_game.h"
#include "ui/strings.h"

namespace {

namespace fs = std::filesystem;

// Each test works in a folder of its own, named after the process id and the test, so that tests
// running side by side do not read each other's files.
class GameTextsFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("vaylo-texts-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that ended before TearDown may have left files under the same name, and LoadDirectory
    // would read them too.
    fs::remove_all(dir);
    // The name of a parameterised test holds a slash, as in IsRefusedWithFileAndKey/NotJson, so
    // dir can be two levels deep and its parent has to be created as well.
    fs::create_directories(dir);
  }
  void TearDown() override {
    fs::remove_all(dir);
    // The current language is static state that outlives the test, so it goes back to English for
    // the next one.
    Strings::ChangeLanguage("EN");
  }
  // The temporary stream closes at the end of the statement, so the file is complete before a load
  // reads it.
  void Write(const std::string& name, const std::string& body) { std::ofstream(dir / name) << body; }
  // Loads the folder and turns a LoadError into its message; an empty string means the load
  // succeeded. An exception of another type passes through and fails the test.
  std::string LoadError() {
    try {
      GameTexts::LoadDirectory(dir.string());
    } catch (const eng::LoadError& e) {
      return e.what();
    }
    return "";
  }
  fs::path dir;
};

TEST_F(GameTextsFiles, GivesTheCurrentLanguageAndTheKeyWhenUnknown) {
  Write("a.json", R"({"version":1,"texts":{"menu.play":{"EN":"Play","LT":"Žaisti","RU":"Играть"}}})");
  ASSERT_EQ(LoadError(), "");
  Strings::ChangeLanguage("LT");
  EXPECT_EQ(GameTexts::Get("menu.play"), "Žaisti");
  Strings::ChangeLanguage("RU");
  EXPECT_EQ(GameTexts::Get("menu.play"), "Играть");
  Strings::ChangeLanguage("DE");  // no texts of its own: English
  EXPECT_EQ(GameTexts::Get("menu.play"), "Play");
  EXPECT_EQ(GameTexts::Get("menu.nothing"), "menu.nothing");
  EXPECT_FALSE(GameTexts::Has("menu.nothing"));
}

struct BadFile {
  const char* name;
  const char* body;
  const char* message;  // part of the error
};

class GameTextsBadFile : public GameTextsFiles, public ::testing::WithParamInterface<BadFile> {};

// b.json is valid and defines "dup", which the Duplicate case needs for its clash. The error must
// still name c.json, the file that brings the second definition.
TEST_P(GameTextsBadFile, IsRefusedWithFileAndKey) {
  Write("b.json", R"({"version":1,"texts":{"dup":{"EN":"x","LT":"x","RU":"x"}}})");
  Write("c.json", GetParam().body);
  const std::string error = LoadError();
  EXPECT_NE(error.find("c.json"), std::string::npos) << error;
  EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
}

// Key errors give the path down to the faulty entry: in LanguageMissing the key k has EN and LT
// but no RU, so the message must contain texts.k.RU.
INSTANTIATE_TEST_SUITE_P(
    Cases, GameTextsBadFile,
    ::testing::Values(BadFile{"NotJson", "{", "not valid JSON"},
                      BadFile{"NoTexts", R"({"version":1})", "expected"},
                      BadFile{"NewerVersion", R"({"version":2,"texts":{}})", "version"},
                      BadFile{"Duplicate", R"({"version":1,"texts":{"dup":{"EN":"y","LT":"y","RU":"y"}}})",
                              "texts.dup: defined twice"},
                      BadFile{"LanguageMissing", R"({"version":1,"texts":{"k":{"EN":"y","LT":"y"}}})", "texts.k.RU"},
                      BadFile{"NotAString", R"({"version":1,"texts":{"k":{"EN":1,"LT":"y","RU":"y"}}})",
                              "texts.k.EN"}),
    [](const auto& info) { return std::string(info.param.name); });

class GameTextsInGame : public gametest::TestGame {};

// The same label is read after each switch, so its text has to change in place.
TEST_F(GameTextsInGame, LabelsWithAKeyFollowTheLanguage) {
  gm->SelectLanguage("RU");
  EXPECT_EQ(Text(gm->noNetText), "Нет подключения к интернету");
  gm->SelectLanguage("LT");
  EXPECT_EQ(Text(gm->noNetText), "Nėra interneto ryšio");
  gm->SelectLanguage("EN");
  EXPECT_EQ(Text(gm->noNetText), "No internet connection");
}

}  // namespace
