// The menu's small achievements list: what the game service says is unlocked, one
// achievement a line, by the name the player knows it by.
#include <string>
#include <utility>
#include <vector>

#include "core/game_manager.h"
#include "ui/game_texts.h"

namespace {

// The player-facing name of an achievement identifier of this build, in the current
// language; unknown ones (a service that knows more than this build) show as they are.
std::string AchievementName(const eng::GameConfig& config, const std::string& id) {
  const std::pair<const std::string*, const char*> names[] = {
      {&config.achievement1000, "awards.points1000"},   {&config.achievement5000, "awards.points5000"},
      {&config.achievement10000, "awards.points10000"}, {&config.achievementLevel1, "awards.level1"},
      {&config.achievementLevel10, "awards.level10"},   {&config.achievementLevel50, "awards.level50"},
      {&config.achievementLevel100, "awards.level100"},
  };
  for (const auto& [key, name] : names)
    if (*key == id) return GameTexts::Get(name);
  return id;
}

}  // namespace

void GameManagerScr::OpenAchievements() {
  PlayClickSound();
  std::vector<std::string> unlocked;
  if (platform_.services) unlocked = platform_.services->UnlockedAchievements();
  std::string text;
  for (const std::string& id : unlocked) {
    if (!text.empty()) text += "\n";
    text += AchievementName(platform_.config, id);
  }
  if (text.empty()) text.push_back('-');  // not `= "-"`: g++ 12 misreports that as an overflow
  // The list is the label on the panel's second child (the first is the title).
  if (achievementsPanel)
    if (eng::Node* list = achievementsPanel->child(1)) SetText(list->getComponent<eng::Label>(), text);
  Show(achievementsPanel, true);
}

void GameManagerScr::CloseAchievements() {
  PlayClickSound();
  Show(achievementsPanel, false);
}
