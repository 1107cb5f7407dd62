// Best scores in the real game: the reward for a new best, the notice, the labels, the
// stored keys per mode, the score achievements, the count label after the leaderboard
// offer, the menu's best-score label, and the achievements list.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/local/local_game_services.h"
#include "tests/run/run_game.h"

namespace gametest {
namespace {

// Shared by the score tests below. SaveNewHighscore is mostly called straight on a hand-set death
// screen, without flying a run, so the stored best and the score alone decide each outcome.
class HighscoreTest : public RunGame {
 protected:
  // A normal-mode death screen with the given stored best ("revv" absent beforehand).
  void DeadWithBest(bool normal, int stored) {
    gm->campaignMode = false;
    gm->normalGameMode = normal;
    gm->started = true;
    gm->lost = true;
    fake.prefs.SetInt(normal ? "bscore" : "bscore2", stored);
    // With the key gone, a later HasKey("revv") tells whether SaveNewHighscore wrote the count,
    // even when the number itself did not change.
    fake.prefs.DeleteKey("revv");
  }
  // Picks the achievement reports out of the fake service's call log, in the order they were made.
  // rfind with position 0 matches at the start of the string only, so it works as a prefix test.
  std::vector<std::string> Achievements() {
    std::vector<std::string> out;
    for (const std::string& c : fake.services.calls)
      if (c.rfind("Achievement ", 0) == 0) out.push_back(c);
    return out;
  }
};

// One save: the best already stored, the score reached, whether it replaces the best, and how many
// revives it adds.
struct BestCase {
  const char* name;
  int stored, score;
  bool newBest;
  int reward;
};

class NewBestTest : public HighscoreTest, public ::testing::WithParamInterface<BestCase> {};

TEST_P(NewBestTest, RewardsEveryNewHundredAndAnnouncesIt) {
  const BestCase& c = GetParam();
  DeadWithBest(true, c.stored);
  // Starting from 1 rather than 0 shows that the reward is added to the count and does not replace
  // it.
  gm->revives = 1;
  // Taken before the save, because a score that is no new best must leave the menu label exactly
  // as it was.
  const std::string menuLabel = Text(gm->menuHighscoreText);
  gm->SaveNewHighscore(c.score, true);

  EXPECT_EQ(fake.prefs.GetInt("bscore"), c.newBest ? c.score : c.stored);
  EXPECT_EQ(gm->revives, 1 + c.reward);
  // "revv" is written on every new best, also when the reward is 0.
  EXPECT_EQ(fake.prefs.HasKey("revv"), c.newBest);
  if (c.newBest) {
    EXPECT_EQ(fake.prefs.GetInt("revv"), 1 + c.reward);
  }
  EXPECT_EQ(gm->newHighScoreText->node().activeSelf(), c.newBest);  // on the death screen
  EXPECT_EQ(Text(gm->menuHighscoreText), c.newBest ? "Highscore\n" + std::to_string(c.score) : menuLabel);
  // The notice follows the reward, not the new best: 250 to 299 is a new best but opens no notice.
  EXPECT_EQ(Shown(gm->getRevivesCanvas), c.reward > 0);
  if (c.reward > 0) {
    EXPECT_EQ(Text(gm->getRevivesText), "You received " + std::to_string(c.reward));
  }
  // Offered or not, the run's end shows the count again and leaves no overlay up.
  EXPECT_TRUE(LabelShown(gm->revivesText));
  EXPECT_FALSE(Shown(gm->afkCanvas));
}

// The reward is two revives for each whole hundred gained, by integer division. From 0 to 250
// gains 2 hundreds and gives 4; from 250 to 299 stays at 2 and gives 0; from 250 to 300 goes from
// 2 to 3 and gives 2.
INSTANTIATE_TEST_SUITE_P(Scores, NewBestTest,
                         ::testing::Values(BestCase{"first 250", 0, 250, true, 4},
                                           BestCase{"250 to 299", 250, 299, true, 0},
                                           BestCase{"250 to 300", 250, 300, true, 2},
                                           BestCase{"equal", 250, 250, false, 0},
                                           BestCase{"lower", 250, 120, false, 0}),
                         [](const auto& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so "first 250" becomes "first_250".
                           std::string s = info.param.name;
                           for (char& ch : s)
                             if (ch == ' ') ch = '_';
                           return s;
                         });

TEST_F(HighscoreTest, RainModeKeepsItsOwnBest) {
  DeadWithBest(false, 100);
  // Far above the 150 scored: if rain mode compared with this key, there would be no new best and
  // bscore2 would stay at 100.
  fake.prefs.SetInt("bscore", 5000);
  gm->SaveNewHighscore(150, true);
  EXPECT_EQ(fake.prefs.GetInt("bscore2"), 150);
  EXPECT_EQ(fake.prefs.GetInt("bscore"), 5000);
  EXPECT_EQ(gm->revives, 0);  // 150 / 100 = 1 = 100 / 100: no new hundred
}

TEST_F(HighscoreTest, ALeftRunIsRewardedWithoutTheNotice) {
  DeadWithBest(true, 0);
  // With false as the second argument the reward is still paid, 420 / 100 = 4 hundreds and so 8
  // revives, but the notice stays closed.
  gm->SaveNewHighscore(420, false);
  EXPECT_EQ(gm->revives, 8);
  EXPECT_FALSE(Shown(gm->getRevivesCanvas));
}

TEST_F(HighscoreTest, TheCampaignKeepsNoBest) {
  // Cleared before the run, so a key found afterwards can only have been written during it.
  for (const char* key : {"bscore", "bscore2", "revv"}) fake.prefs.DeleteKey(key);
  StartRun("campaign");
  gm->camTransform->setPosition({0, 200, -10});
  gm->GameOver(true);
  EXPECT_FALSE(fake.prefs.HasKey("bscore"));
  EXPECT_FALSE(fake.prefs.HasKey("bscore2"));
  EXPECT_FALSE(fake.prefs.HasKey("revv"));
  EXPECT_EQ(gm->revives, 0);
  EXPECT_FALSE(LabelShown(gm->revivesText));
  EXPECT_TRUE(Achievements().empty());
}

struct AchievementCase {
  int score;
  std::vector<std::string> reported;
};

class ScoreAchievementTest : public HighscoreTest, public ::testing::WithParamInterface<AchievementCase> {};

// The comparison covers the whole list and its order, so a missing, extra or misplaced report
// fails. The stored best of 0 makes each score in the table a new best.
TEST_P(ScoreAchievementTest, ReportsEveryThresholdTheNewBestReaches) {
  const AchievementCase& c = GetParam();
  DeadWithBest(true, 0);
  gm->SaveNewHighscore(c.score, true);
  EXPECT_EQ(Achievements(), c.reported);
}

// 999 and 4999 sit one point below a threshold. A single jump from 0 to 10000 reports all three,
// lowest first.
INSTANTIATE_TEST_SUITE_P(
    Thresholds, ScoreAchievementTest,
    ::testing::Values(AchievementCase{999, {}}, AchievementCase{1000, {"Achievement ach_score_1000 100"}},
                      AchievementCase{4999, {"Achievement ach_score_1000 100"}},
                      AchievementCase{5000, {"Achievement ach_score_1000 100", "Achievement ach_score_5000 100"}},
                      AchievementCase{10000,
                                      {"Achievement ach_score_1000 100", "Achievement ach_score_5000 100",
                                       "Achievement ach_score_10000 100"}}),
    [](const auto& info) { return std::to_string(info.param.score); });

TEST_F(HighscoreTest, AchievementsComeOnlyWithANewBest) {
  DeadWithBest(false, 12000);
  // 11000 is past all three thresholds but below the stored 12000, so nothing is reported. The old
  // best had passed them too, yet 12500 reports them again: what counts is the new score, not
  // which thresholds were newly crossed.
  gm->SaveNewHighscore(11000, true);
  EXPECT_TRUE(Achievements().empty());
  gm->SaveNewHighscore(12500, true);  // rain mode reports the same three
  EXPECT_EQ(Achievements().size(), 3u);
}

TEST_F(HighscoreTest, WithoutNetworkTheBestIsStillRewardedAndTheCountShown) {
  fake.device.SetReachability(eng::Reachability::None);
  DeadWithBest(true, 100);
  gm->SaveNewHighscore(390, true);
  // 390 against 100 gains 3 - 1 = 2 hundreds, which makes 4 revives.
  EXPECT_EQ(gm->revives, 4);
  EXPECT_TRUE(LabelShown(gm->revivesText));
  EXPECT_FALSE(Shown(gm->afkCanvas));
}

struct MenuCase {
  const char* name;
  const char* mode;
  const char* key;
  int stored;  // -1: no key
  const char* label;
  int field;  // the level, or the best score of the mode
};

class MenuBestTest : public HighscoreTest, public ::testing::WithParamInterface<MenuCase> {};

// A missing key is filled with the mode's default, 1 for the campaign level and 0 for a best
// score. The label, the field and the stored value must then agree.
TEST_P(MenuBestTest, ShowsTheSelectedModesBestAndStoresAMissingDefault) {
  const MenuCase& c = GetParam();
  const std::string mode = c.mode;
  gm->campaignMode = mode == "campaign";
  gm->normalGameMode = mode == "normal";
  // Removed first, so that a value left by the start-up cannot stand in for the missing key of the
  // -1 cases.
  fake.prefs.DeleteKey(c.key);
  if (c.stored >= 0) fake.prefs.SetInt(c.key, c.stored);
  ASSERT_TRUE(Call("LoadBestScore"));
  EXPECT_EQ(Text(gm->menuHighscoreText), c.label);
  EXPECT_TRUE(fake.prefs.HasKey(c.key));
  const int field = mode == "campaign" ? gm->currentlvl : mode == "normal" ? gm->bestScore : gm->bestScore2;
  EXPECT_EQ(field, c.field);
  EXPECT_EQ(fake.prefs.GetInt(c.key), c.field);
}

INSTANTIATE_TEST_SUITE_P(Modes, MenuBestTest,
                         ::testing::Values(MenuCase{"campaign_first", "campaign", "clvl", -1, "Level\n1", 1},
                                           MenuCase{"campaign_seven", "campaign", "clvl", 7, "Level\n7", 7},
                                           MenuCase{"normal_first", "normal", "bscore", -1, "Highscore\n0", 0},
                                           MenuCase{"normal_420", "normal", "bscore", 420, "Highscore\n420", 420},
                                           MenuCase{"rain_33", "rain", "bscore2", 33, "Highscore\n33", 33}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the menu's achievements list ----

class AchievementsListTest : public RunGame {
 protected:
  void SetUp() override {
    RunGame::SetUp();
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/vaylo-achievements-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    // The test may have pointed the platform at a service on its own stack, which is gone by now;
    // the fixture's fake takes its place again.
    fake.platform.services = &fake.services;
    std::filesystem::remove_all(dir);
  }
  std::string List() { return Text(gm->achievementsPanel->child(1)->getComponent<eng::Label>()); }
  std::filesystem::path dir;
};

TEST_F(AchievementsListTest, ListsWhatTheLocalServiceUnlockedByName) {
  eng::LocalServicesSettings settings;
  settings.latency = 0;
  eng::LocalGameServices local(dir, settings);
  local.SignIn([](bool) {});
  // The sign-in is checked only after a Poll, and the reports below are likewise polled before the
  // list is opened.
  local.Poll(1);
  ASSERT_TRUE(local.signedIn());
  fake.platform.services = &local;
  // A new best of 1000 reports its achievement through the game.
  gm->campaignMode = false;
  gm->normalGameMode = true;
  gm->SaveNewHighscore(1000, true);
  local.ReportAchievement("ach_level_1", 100.0, [](bool) {});
  // An id the game has no name for. It is listed under the raw id, after the known awards.
  local.ReportAchievement("ach_from_elsewhere", 100.0, [](bool) {});
  local.Poll(2);

  ASSERT_TRUE(Call("OpenAchievements"));
  EXPECT_TRUE(Shown(gm->achievementsPanel));
  // A tick marks an unlocked award and a circle one still to earn. The known awards keep a fixed
  // order, whichever was unlocked first.
  EXPECT_EQ(List(),
            "\u2713 1000 points\n\u25CB 5000 points\n\u25CB 10000 points\n\u2713 Level 1 done\n"
            "\u25CB Level 10 done\n\u25CB Level 50 done\n\u25CB Level 100 done\n\u2713 ach_from_elsewhere");
  ASSERT_TRUE(Call("CloseAchievements"));
  EXPECT_FALSE(Shown(gm->achievementsPanel));
  // The names follow the language.
  ASSERT_TRUE(Call("SelectLanguage", std::string("LT")));
  // The list is opened anew after the language change, and its text is read from that opening.
  ASSERT_TRUE(Call("OpenAchievements"));
  EXPECT_EQ(List().substr(0, List().find('\n')), "\u2713 1000 taškų");
  EXPECT_NE(List().find("\u2713 1 lygis įveiktas"), std::string::npos);
}

TEST_F(AchievementsListTest, AServiceThatKnowsNoneListsEveryAwardStillToEarn) {
  ASSERT_TRUE(Call("OpenAchievements"));
  EXPECT_EQ(List(),
            "\u25CB 1000 points\n\u25CB 5000 points\n\u25CB 10000 points\n\u25CB Level 1 done\n"
            "\u25CB Level 10 done\n\u25CB Level 50 done\n\u25CB Level 100 done");
}

}  // namespace
}  // namespace gametest
