// The daily course: one normal-mode course a UTC day for every player, flown from the
// bottom of the shaft on the day's seed as often as the player likes, with the best of
// the day kept (and forgotten with the day) and offered to the day's board.
#include <string>

#include "common/daily_course.h"
#include "core/game_manager.h"
#include "ui/game_texts.h"

namespace {

// SplitMix64: turns a seed and a tag into a well-spread seed of another stream.
std::uint64_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

constexpr std::uint64_t kCourseTag = 0xC0;
constexpr std::uint64_t kStormTag = 0x5702;
constexpr std::uint64_t kPickupTag = 0x71C4;

// A height as a whole number of hundredths, so that the same float makes the same seed.
std::uint64_t HeightKey(float y) { return static_cast<std::uint64_t>(static_cast<std::int64_t>(y * 100.0f)); }

}  // namespace

std::string GameManagerScr::TodayUtc() const { return todayHook ? todayHook() : daily::Today(); }

void GameManagerScr::SeedDailyCourse(std::uint64_t seed) {
  dailySeed = seed;
  dailyCourse.Seed(Mix(seed ^ kCourseTag));
  dailyStorm.Seed(Mix(seed ^ kStormTag));
  dailyPickup.Seed(Mix(seed ^ kPickupTag));
  dailyLast = dailyLast2 = 0;
}

void GameManagerScr::BeginDailyStorm(float entranceY) {
  if (DailyRun()) dailyStorm.Seed(Mix(Mix(dailySeed ^ kStormTag) ^ HeightKey(entranceY)));
}

void GameManagerScr::BeginDailyPickupChance(float pointY) {
  if (DailyRun()) dailyPickup.Seed(Mix(Mix(dailySeed ^ kPickupTag) ^ HeightKey(pointY)));
}

int GameManagerScr::RunStartHeight() const {
  if (campaignMode || DailyRun()) return 0;
  return normalGameMode ? static_cast<int>(start) : static_cast<int>(start2);
}

void GameManagerScr::PlayDailyGame() {
  // A daily run is a normal-mode run: select normal mode the way its button does, so the
  // row of mode buttons shows it when the player comes back to the menu.
  if (!(normalGameMode && !campaignMode)) PlayNormalGame();
  // The very first run opens the build phase and its tutorial flight, whichever button
  // started it; the daily course waits for the next press.
  if (!isTutorial) dailyDay = TodayUtc();
  StartGame();
  if (platform_.analytics) platform_.analytics->LevelStart("L1");
}

int GameManagerScr::DailyBest() {
  const eng::PreferenceStore& p = prefs();
  if (!p.HasKey("dday") || p.GetString("dday") != TodayUtc()) return 0;
  return p.GetInt("dbest");
}

void GameManagerScr::SaveDailyBest(int score, bool showUI) {
  eng::PreferenceStore& p = prefs();
  // The best belongs to the day the run flew (a run across midnight is of its start day).
  const int old = p.HasKey("dday") && p.GetString("dday") == dailyDay ? p.GetInt("dbest") : 0;
  if (score <= old) {
    OpenRevivesText();
    return;
  }
  p.SetString("dday", dailyDay);
  p.SetInt("dbest", score);
  if (newHighScoreText && showUI) Show(&newHighScoreText->node(), true);
  ShowDailyButton();
  SendDailyBestToBoard();
}

void GameManagerScr::ShowDailyButton() {
  const int best = DailyBest();
  SetText(dailyButtonText, best > 0 ? GameTexts::Format("daily.buttonBest", {std::to_string(best)})
                                    : GameTexts::Get("daily.button"));
  // Like the leaderboard button: the board needs a network.
  Show(dailyBoardButton, platform_.device && platform_.device->reachability() != eng::Reachability::None);
}
