// Best scores of the endless modes: a new best stored, rewarded and reported as
// achievements, offered to the leaderboard, and the menu's best-score label.
#include <string>

#include "core/game_manager.h"
#include "ui/strings.h"

void GameManagerScr::SaveNewHighscore(int score, bool showUI) {
  if (campaignMode) return;
  // A daily run has a best of its own, of the day; the normal-mode best is not touched.
  if (DailyRun()) return SaveDailyBest(score, showUI);
  // The stored value, not the field, decides whether this is a new best.
  const std::string key = normalGameMode ? "bscore" : "bscore2";
  const int old = prefs().GetInt(key);
  if (old >= score) {
    if (tookRevives) SaveData();
    OpenRevivesText();
    return;
  }
  // Two revives for every whole hundred passed for the first time.
  const int reward = score / 100 > old / 100 ? 2 * (score / 100 - old / 100) : 0;
  if (reward > 0 && showUI) ShowRewardNotice(reward);
  prefs().SetInt(key, score);
  SetText(menuHighscoreText, Strings::String1 + "\n" + std::to_string(score));
  if (newHighScoreText) Show(&newHighScoreText->node(), true);
  revives += reward;
  prefs().SetInt("revv", revives);  // written also when the reward is 0
  SendHighscoreToLeaderboard();
  // Reported on every new best that reaches them; the result is not looked at.
  if (eng::GameServices* services = platform_.services) {
    const eng::GameConfig& config = platform_.config;
    const auto ignore = [](bool) {};
    if (score >= 1000) {
      services->ReportAchievement(config.achievement1000, 100.0, ignore);
      if (score >= 5000) {
        services->ReportAchievement(config.achievement5000, 100.0, ignore);
        if (score >= 10000) services->ReportAchievement(config.achievement10000, 100.0, ignore);
      }
    }
  }
}

void GameManagerScr::SendHighscoreToLeaderboard() {
  const bool reachable = platform_.device && platform_.device->reachability() != eng::Reachability::None;
  if (reachable) {
    // The check hides the overlay again, or hands it on to the nickname and submission.
    HoldWaitingOverlay(WaitFor::ScoreCheck);
    switch (CurrentBoard()) {
      case Board::Campaign: StartRoutine(CheckLowScore0()); break;
      case Board::Normal: StartRoutine(CheckLowScore()); break;
      case Board::Rain: StartRoutine(CheckLowScore2()); break;
    }
  } else {
    OpenRevivesText();
  }
  SaveData();
}

void GameManagerScr::LoadBestScore() {
  eng::PreferenceStore& store = prefs();
  if (campaignMode) {
    if (!store.HasKey("clvl")) {
      store.SetInt("clvl", 1);
      currentlvl = 1;
    } else {
      currentlvl = store.GetInt("clvl");
    }
    SetText(menuHighscoreText, Strings::String40 + "\n" + std::to_string(static_cast<int>(currentlvl)));
    return;
  }
  const std::string key = normalGameMode ? "bscore" : "bscore2";
  PInt& best = normalGameMode ? bestScore : bestScore2;
  if (store.HasKey(key)) {
    best = store.GetInt(key);
  } else {
    store.SetInt(key, 0);
    best = 0;
  }
  SetText(menuHighscoreText, Strings::String1 + "\n" + std::to_string(static_cast<int>(best)));
}

void GameManagerScr::ShowLeaderboard() {
  PlayClickSound();
  RetryUnsentBests();
  SendWaitingReplays();
  switch (CurrentBoard()) {
    case Board::Campaign: StartRoutine(GetLeaderboard0()); break;
    case Board::Normal: StartRoutine(GetLeaderboard()); break;
    case Board::Rain: StartRoutine(GetLeaderboard2()); break;
  }
}
