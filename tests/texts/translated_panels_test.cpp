// No English left on the menu, settings, dialogs, death screen, build phase and in-run
// panels once the player picks Lithuanian or Russian: every label with words changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>

#include "app/dump.h"
#include "tests/game/test_game.h"
#include "ui/strings.h"

namespace {

// The panels whose every caption is translated here.
const char* const kPanels[] = {"MenuCanvas",      "SettingsCanvas",     "ConfirmPolicyCanvas", "DeadCanvas",
                               "BuildPhaseCanvas", "TutorialCanvas",     "GameUICanvas",        "EscCanvas",
                               "QuitGameCanvas",   "CheckpointCanvas",   "GetRevivesCanvas",    "AfkCanvas",
                               "SelectLanguageCanvas"};

// Labels that are the same in every language: the game's name, language codes, the pause
// sign, and those the game writes when it shows them (the result line, the reward notice).
const std::set<std::string> kSameEverywhere = {
    "MenuCanvas/title", "SelectLanguageCanvas/langEN/code", "SelectLanguageCanvas/langLT/code",
    "SelectLanguageCanvas/langRU/code", "GameUICanvas/pauseButton/label", "DeadCanvas/result",
    "GetRevivesCanvas/message"};

bool HasWord(const std::string& s) {
  for (size_t i = 0; i + 1 < s.size(); ++i)
    if (std::isalpha(static_cast<unsigned char>(s[i])) && std::isalpha(static_cast<unsigned char>(s[i + 1])))
      return true;
  return false;
}

class TranslatedPanels : public gametest::TestGame, public ::testing::WithParamInterface<const char*> {
 protected:
  std::map<std::string, std::string> Labels() {
    std::map<std::string, std::string> out;
    scene().ForEachNode([&](eng::Node& n) {
      auto* l = n.getComponent<eng::Label>();
      if (!l) return;
      const std::string path = app::NodePath(n);
      for (const char* p : kPanels)
        if (path.rfind(std::string(p) + "/", 0) == 0) out[path] = l->text;
    });
    return out;
  }
};

TEST_P(TranslatedPanels, LeaveNoEnglishCaption) {
  ASSERT_TRUE(Call("SelectLanguage", std::string("EN")));
  const auto english = Labels();
  ASSERT_GT(english.size(), 20u);
  ASSERT_TRUE(Call("SelectLanguage", std::string(GetParam())));
  const auto other = Labels();
  for (const auto& [path, text] : english) {
    if (!HasWord(text) || kSameEverywhere.count(path)) continue;
    EXPECT_NE(other.at(path), text) << path << " stays English in " << GetParam();
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, TranslatedPanels, ::testing::Values("LT", "RU"));

}  // namespace
