// The back key on the shop's panels and the hidden panel: each closes through its own
// close operation, with the click sound only where the shop and the colour purchase
// have one.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/game/test_game.h"

namespace gametest {
namespace {

using Panel = eng::Node* GameManagerScr::*;

struct BackCase {
  const char* name;
  Panel panel;
  bool click;
};

class ShopBack : public TestGame, public ::testing::WithParamInterface<BackCase> {
 protected:
  long Clicks() const {
    const auto& log = fake.audio->playLog();
    return std::count(log.begin(), log.end(), std::string("click"));
  }
};

TEST_P(ShopBack, ClosesThePanelWithOrWithoutAClick) {
  const BackCase& c = GetParam();
  gm->isTutorial = false;
  Frames(20);
  eng::Node* panel = gm->*c.panel;
  panel->setActive(true);
  const long clicks = Clicks();
  scene().input().pressBack();
  Frame();
  EXPECT_FALSE(GameManagerScr::Showing(panel));
  EXPECT_EQ(Clicks() - clicks, c.click ? 1 : 0);
  EXPECT_TRUE(GameManagerScr::Showing(gm->menuCanvas));
  EXPECT_FALSE(GameManagerScr::Showing(gm->quitGameCanvas));
}

#define ROW(field, click) BackCase{#field, &GameManagerScr::field, click}
INSTANTIATE_TEST_SUITE_P(Rows, ShopBack,
                         ::testing::Values(ROW(customizationCanvas, false), ROW(buyCustomPanel, true),
                                           ROW(buyCustomBgPanel, false), ROW(customBgSettingsPanel, false),
                                           ROW(buyBlackBgPanel, false), ROW(blackBgSettingsPanel, false),
                                           ROW(buyHelpLnPanel, false), ROW(helpLnSettingsPanel, false),
                                           ROW(shopCanvas, true), ROW(secCanvas, false)),
                         [](const auto& info) { return std::string(info.param.name); });
#undef ROW

}  // namespace
}  // namespace gametest
