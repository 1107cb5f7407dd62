// The menu's achievements list: every award of this build, one a line by the name the
// player knows it by, ticked when the game service says it is unlocked.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/game_manager.h"
#include "ui/game_texts.h"

namespace {

using Names = std::vector<std::pair<std::string, const char*>>;

// This build's achievements in the order they are earned: identifier and text key.
Names Achievements(const eng::GameConfig& config) {
  return {{config.achievement1000, "awards.points1000"},   {config.achievement5000, "awards.points5000"},
          {config.achievement10000, "awards.points10000"}, {config.achievementLevel1, "awards.level1"},
          {config.achievementLevel10, "awards.level10"},   {config.achievementLevel50, "awards.level50"},
          {config.achievementLevel100, "awards.level100"}};
}

}  // namespace

void GameManagerScr::OpenAchievements() {
  PlayClickSound();
  std::vector<std::string> unlocked;
  if (platform_.services) unlocked = platform_.services->UnlockedAchievements();
  auto has = [&](const std::string& id) { return std::find(unlocked.begin(), unlocked.end(), id) != unlocked.end(); };
  // Every award of this build, the earned ones ticked, the others still to earn; then
  // any the service knows that this build does not, as they are.
  std::string text;
  const Names all = Achievements(platform_.config);
  for (const auto& [id, key] : all) {
    if (!text.empty()) text += "\n";
    text += (has(id) ? "\u2713 " : "\u25CB ") + GameTexts::Get(key);
  }
  for (const std::string& id : unlocked) {
    bool known = false;
    for (const auto& a : all) known = known || a.first == id;
    if (!known) text += "\n\u2713 " + id;
  }
  // The list is the label on the panel's second child (the first is the title).
  if (achievementsPanel)
    if (eng::Node* list = achievementsPanel->child(1)) SetText(list->getComponent<eng::Label>(), text);
  Show(achievementsPanel, true);
}

void GameManagerScr::CloseAchievements() {
  PlayClickSound();
  Show(achievementsPanel, false);
}
