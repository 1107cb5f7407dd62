// The notices in the real game: every action that used to change nothing on screen (a
// purchase the player cannot pay, a bought checkpoint, the tutorial asked for again, a
// nickname too short) now says what happened, in the player's language; a notice goes
// after a few seconds, and a newer one keeps its full time.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/ui/widgets.h"
#include "tests/run/run_game.h"
#include "ui/game_texts.h"

namespace gametest {
namespace {

// Runs the game's actions, by handler name or by direct call, and reads back the notice the player
// would see. The fixture gives the helpers; the table runs each action in English and then in
// Russian, and the single tests cover an affordable purchase, the timing and the pointer. Both
// languages of a case share one game, so an action must set up for itself any state it needs:
// between them the loop resets only the language, the notice and the number of revives.
class NoticeTest : public RunGame {
 public:
  // The ASSERT ends only this helper, not the test that called it, so the steps after a failed
  // press still run.
  void Press(const char* handler) { ASSERT_TRUE(Call(handler)) << handler; }
  bool NoticeShown() { return gm->noticeText && Shown(&gm->noticeText->node()); }
  std::string Notice() { return NoticeShown() ? Text(gm->noticeText) : "<no notice>"; }
  // Sets the fields of a normal run that started at 0 and was lost with the camera at height y,
  // without playing it. The checkpoint cases use 150 and expect a price of 6 and a next start at
  // 150.
  void DeadAt(float y) {
    gm->campaignMode = false;
    gm->normalGameMode = true;
    gm->started = true;
    gm->lost = true;
    gm->start = 0;
    gm->camTransform->setPosition({0, y, -10});
  }
};

// One action and the exact notice it must give in each language, starting from the given number of
// revives.
struct NoticeCase {
  const char* name;
  int revives;
  std::function<void(NoticeTest&, GameManagerScr&)> act;
  const char* en;  // the notice in English
  const char* ru;  // the same notice in Russian
};

class NoticeTable : public NoticeTest, public ::testing::WithParamInterface<NoticeCase> {};

TEST_P(NoticeTable, TheActionSaysWhatHappened) {
  const NoticeCase& c = GetParam();
  for (const char* lang : {"EN", "RU"}) {
    SCOPED_TRACE(lang);
    gm->SelectLanguage(lang);
    // Without this, the notice left from the English pass could be read as the result of the
    // Russian one. It also raises the notice serial, so a hide still pending from that pass does
    // nothing.
    gm->HideNotice();
    // Set again for each language, since a purchase in the first pass may have spent some.
    gm->revives = c.revives;
    c.act(*this, *gm);
    EXPECT_EQ(Notice(), std::string(lang) == "EN" ? c.en : c.ru);
  }
}

void Buy(NoticeTest& t, GameManagerScr&, const char* handler) { t.Press(handler); }

// Several purchases are tried just short of the price, 49 of 50 and 99 of 100, to pin the limit.
// The price and the player's revives both appear in the text, so swapped values would fail too.
INSTANTIATE_TEST_SUITE_P(
    Actions, NoticeTable,
    ::testing::Values(
        NoticeCase{"colour", 3, [](NoticeTest& t, GameManagerScr& gm) { Buy(t, gm, "BuyCustomization"); },
                   "Not enough revives: this costs 100, you have 3.",
                   "Не хватает возрождений: цена 100, у тебя 3."},
        NoticeCase{"guidanceLine", 49, [](NoticeTest& t, GameManagerScr& gm) { Buy(t, gm, "BuyHelpLine"); },
                   "Not enough revives: this costs 50, you have 49.",
                   "Не хватает возрождений: цена 50, у тебя 49."},
        NoticeCase{"blackSky", 0, [](NoticeTest& t, GameManagerScr& gm) { Buy(t, gm, "BuyBlackBG"); },
                   "Not enough revives: this costs 20, you have 0.",
                   "Не хватает возрождений: цена 20, у тебя 0."},
        NoticeCase{"customSky", 99, [](NoticeTest& t, GameManagerScr& gm) { Buy(t, gm, "BuyCustomBG"); },
                   "Not enough revives: this costs 100, you have 99.",
                   "Не хватает возрождений: цена 100, у тебя 99."},
        NoticeCase{"checkpointTooDear", 2,
                   [](NoticeTest& t, GameManagerScr& gm) {
                     t.DeadAt(150);
                     Buy(t, gm, "OpenCheckpointInfo");
                     Buy(t, gm, "BuyCheckpoint");
                   },
                   "Not enough revives: this costs 6, you have 2.",
                   "Не хватает возрождений: цена 6, у тебя 2."},
        NoticeCase{"checkpointBought", 10,
                   [](NoticeTest& t, GameManagerScr& gm) {
                     // The same steps as in the case above, but 10 revives cover the price of 6,
                     // so the notice tells of the purchase instead.
                     t.DeadAt(150);
                     Buy(t, gm, "OpenCheckpointInfo");
                     Buy(t, gm, "BuyCheckpoint");
                   },
                   "Checkpoint bought: your next run starts at 150.",
                   "Контрольная точка куплена: следующий забег начнётся с 150."},
        NoticeCase{"tutorialAgain", 0, [](NoticeTest& t, GameManagerScr& gm) { Buy(t, gm, "ResetTutorial"); },
                   "The tutorial starts with your next run.", "Обучение начнётся со следующего забега."},
        NoticeCase{"tutorialCrash", 0,
                   [](NoticeTest&, GameManagerScr& gm) {
                     // The flags are set on each pass because the first GameOver may have changed
                     // them.
                     gm.isTutorial = true;
                     gm.started = true;
                     gm.lost = false;
                     gm.GameOver(true);
                   },
                   "Crashed! Steer past the blocks with the arrow keys: the section starts again.",
                   "Авария! Обходи блоки стрелками: участок начинается заново."},
        NoticeCase{"nicknameTooShort", 0,
                   [](NoticeTest& t, GameManagerScr& gm) {
                     // Two letters, one below the least number the notice names.
                     gm.lNick = "ab";
                     Buy(t, gm, "SubmitScoreToLeaderboard");
                   },
                   "The nickname needs at least 3 letters.", "В нике должно быть не меньше 3 букв."}),
    [](const ::testing::TestParamInfo<NoticeCase>& i) { return std::string(i.param.name); });

// The price is 100, so 120 revives leave 20.
TEST_F(NoticeTest, APurchaseThePlayerCanPaySaysNothingAndTakesThePrice) {
  gm->revives = 120;
  ASSERT_TRUE(Call("BuyCustomization"));
  EXPECT_FALSE(NoticeShown());
  EXPECT_EQ(gm->revives, 20);
}

TEST_F(NoticeTest, GoesAfterAFewSecondsAndANewerOneKeepsItsTime) {
  gm->ShowNotice("first");
  Frames(120);  // two seconds
  EXPECT_EQ(Notice(), "first");
  gm->ShowNotice("second");
  // A notice lasts 2.8 seconds. At this point the first was shown 3 seconds ago and the second
  // only 1, so a hide routine that ignored the serial would already have taken the second away.
  Frames(60);  // the first one's time is up, the second's is not
  EXPECT_EQ(Notice(), "second");
  // Now 4 seconds after the second notice, well past its time.
  Frames(180);
  EXPECT_FALSE(NoticeShown());
}

TEST_F(NoticeTest, TheNoticeTakesNoInput) {
  gm->ShowNotice("x");
  // Walks from the label up to the root, because a parent with a raycast image or a button could
  // catch the pointer just as the label's own node could.
  for (const eng::Node* n = &gm->noticeText->node(); n; n = n->parent()) {
    const auto* img = n->getComponent<eng::Image>();
    EXPECT_TRUE(!img || !img->raycastTarget) << n->name() << " would take the pointer";
    EXPECT_EQ(n->getComponent<eng::Button>(), nullptr) << n->name();
  }
}

}  // namespace
}  // namespace gametest
