// The hidden panel: the two secret sequences confirmed by the third button, a wrong one,
// any number of presses before a right one, the revive for a player with none, and the
// confirming button pressed twice.
#include <gtest/gtest.h>

#include <string>

#include "tests/game/test_game.h"

namespace gametest {
namespace {

class HiddenPanel : public TestGame {
 protected:
  // A '1' presses the first button and any other character the second. A failed ASSERT_TRUE only
  // leaves this helper; the calling test carries on.
  void Enter(const std::string& digits) {
    for (char d : digits) ASSERT_TRUE(Call(d == '1' ? "SecretButton1" : "SecretButton2"));
  }
  bool Open() { return GameManagerScr::Showing(gm->secCanvas); }
};

TEST_F(HiddenPanel, TheSecretButtonsMakeNoSound) {
  // Pressed in the shop as a player would, including a right sequence and its confirmation.
  ASSERT_TRUE(Call("OpenShop"));
  const size_t before = fake.audio->playLog().size();
  Enter("1121121121121");
  ASSERT_TRUE(Call("SecretButton3"));
  EXPECT_TRUE(Open());
  EXPECT_EQ(fake.audio->playLog().size(), before) << "a secret button clicked";
}

struct SequenceCase {
  const char* name;
  const char* presses;
  // Put into both the field and the stored "revv", so the case can check that the two still agree
  // afterwards.
  int revivesBefore;
  bool opens;
  int revivesAfter;
};

class Sequences : public HiddenPanel, public ::testing::WithParamInterface<SequenceCase> {};

// Opening the panel lifts a count of 0 to 1 and leaves 3 as it is; a wrong sequence grants
// nothing. The typed code is emptied either way.
TEST_P(Sequences, ButtonThreeOpensThePanelOnlyAfterASequence) {
  const SequenceCase& c = GetParam();
  gm->revives = c.revivesBefore;
  fake.prefs.SetInt("revv", c.revivesBefore);
  Enter(c.presses);
  ASSERT_TRUE(Call("SecretButton3"));
  EXPECT_EQ(Open(), c.opens);
  EXPECT_EQ(gm->revives, c.revivesAfter);
  EXPECT_EQ(fake.prefs.GetInt("revv"), c.revivesAfter);
  EXPECT_EQ(gm->secretcode, "");
}

// Both sequences are thirteen presses long. OneShort has twelve. OneTooMany has fourteen, and its
// last thirteen, 1211211211211, match neither sequence although its first thirteen are the first
// one.
INSTANTIATE_TEST_SUITE_P(
    Table, Sequences,
    ::testing::Values(SequenceCase{"FirstWithNoRevive", "1121121121121", 0, true, 1},
                      SequenceCase{"SecondWithNoRevive", "2112112112112", 0, true, 1},
                      SequenceCase{"FirstWithThree", "1121121121121", 3, true, 3},
                      SequenceCase{"OneShort", "112112112112", 0, false, 0},
                      SequenceCase{"Wrong", "1121121121122", 0, false, 0},
                      SequenceCase{"Nothing", "", 0, false, 0},
                      // However many presses came first, the last thirteen decide.
                      SequenceCase{"AfterManyPresses", "2222222222222222222221121121121121", 0, true, 1},
                      SequenceCase{"OneTooMany", "11211211211211", 0, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The failed try must leave nothing behind that spoils the next one.
TEST_F(HiddenPanel, AWrongSequenceClearsSoTheRightOneRightAfterOpens) {
  Enter("1212");
  ASSERT_TRUE(Call("SecretButton3"));
  EXPECT_FALSE(Open());
  Enter("2112112112112");
  ASSERT_TRUE(Call("SecretButton3"));
  EXPECT_TRUE(Open());
}

// Opening uses up the sequence: after Back, the third button finds no presses and the panel stays
// closed until a sequence is entered again.
TEST_F(HiddenPanel, ButtonThreeTwiceOpensOnlyTheFirstTime) {
  Enter("1121121121121");
  ASSERT_TRUE(Call("SecretButton3"));
  EXPECT_TRUE(Open());
  ASSERT_TRUE(Call("Back"));
  EXPECT_FALSE(Open());
  ASSERT_TRUE(Call("SecretButton3"));
  EXPECT_FALSE(Open());
}

// The field says 0 but the store says 2. The stored count is enough to withhold the free revive,
// and neither value is changed to match the other.
TEST_F(HiddenPanel, AStoredReviveCountsToo) {
  gm->revives = 0;
  fake.prefs.SetInt("revv", 2);
  Enter("1121121121121");
  ASSERT_TRUE(Call("SecretButton3"));
  EXPECT_TRUE(Open());
  EXPECT_EQ(gm->revives, 0);
  EXPECT_EQ(fake.prefs.GetInt("revv"), 2);
}

TEST_F(HiddenPanel, TheSecretButtonsSitInTheShopWhereNothingIsDrawn) {
  ASSERT_TRUE(Call("OpenShop"));
  // Zero alpha hides the buttons from view, but they must still take a press. The null check comes
  // first because the image is read through the node.
  for (const char* name : {"corner1", "corner2", "corner3"}) {
    eng::Node* b = scene().Find(name);
    ASSERT_NE(b, nullptr) << name;
    EXPECT_EQ(b->getComponent<eng::Image>()->color.a, 0) << name;
    EXPECT_EQ(world->ui->Press(*b), "") << name;  // reachable by a player who knows
  }
}

TEST_F(HiddenPanel, TheTestPanelOpensAndCloses) {
  ASSERT_TRUE(Call("OpenTestCanvas"));
  EXPECT_TRUE(GameManagerScr::Showing(gm->testCanvas));
  ASSERT_TRUE(Call("CloseTestCanvas"));
  EXPECT_FALSE(GameManagerScr::Showing(gm->testCanvas));
}

}  // namespace
}  // namespace gametest
