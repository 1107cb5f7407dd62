// Start-up rules of the manager: the camera zoom table, the pools, the resolution rule
// and the reaction to tampering.
#include <gtest/gtest.h>

#include <cmath>

#include "course/moving_block.h"
#include "tests/game/mini_scene.h"

namespace gametest {
namespace {

// Checks the rules the manager applies at start-up by calling each one directly on a MiniGame and
// reading the result from the camera, the pools or the fake device. The zoom and resolution tests
// are tables of inputs and results. The pool test calls PreLoad twice, because the first call
// creates nodes and later ones may only move them. The last test compares the calls recorded by
// the fakes, including their order.
struct RatioCase {
  int w, h;
  float size;
  const char* why;
};

class ScreenRatioTest : public ::testing::TestWithParam<RatioCase> {};

TEST_P(ScreenRatioTest, PicksTheFirstBoundNotExceeded) {
  MiniGame g;
  // The size has to be set before the update, which works from the screen as it is at that moment.
  g.scene->SetScreenSize(GetParam().w, GetParam().h);
  g.gm->UpdateScreenRatio();
  EXPECT_FLOAT_EQ(g.camera->orthographicSize, GetParam().size) << GetParam().why;
  // This must be an ASSERT, because back() on an empty list is undefined.
  ASSERT_FALSE(g.fake.device.logLines().empty());
  // Searching backwards from position 0 can match only at the beginning, so this is a "starts
  // with" test.
  EXPECT_EQ(g.fake.device.logLines().back().rfind("Screen ratio: ", 0), 0u);
}

// The ratio is width divided by height, and a bound belongs to its own row: 0.45 gives 8.17,
// anything just above it 7.6. Floats near 0.7 lie about 0.00000006 apart, so 0.70000001 rounds to
// 0.7 and stays in that row, while 0.7000001 does not.
INSTANTIATE_TEST_SUITE_P(
    Bounds, ScreenRatioTest,
    ::testing::Values(RatioCase{45, 100, 8.17f, "exactly 0.45 is inside the first row"},
                      RatioCase{4500001, 10000000, 7.6f, "just above 0.45"},
                      RatioCase{47, 100, 7.6f, "exactly 0.47"},
                      RatioCase{1, 2, 7.0f, "0.5 falls in the 0.51 row"},
                      RatioCase{62, 100, 5.6f, "0.62"},
                      RatioCase{7, 10, 5.25f, "exactly 0.7"},
                      RatioCase{70000001, 100000000, 5.25f, "0.70000001 is 0.7 in single precision"},
                      RatioCase{7000001, 10000000, 4.65f, "0.7000001 is past 0.7 even in single precision"},
                      RatioCase{8, 10, 4.65f, "exactly 0.8"},
                      RatioCase{81, 100, 4.25f, "beyond every bound"},
                      RatioCase{12, 10, 4.25f, "a landscape screen"}));

// Templates built in code: section 5 has two sliding blocks and a still one, section 7
// lists as moving in the values but carries none.
void RegisterTemplates(eng::Scene& s) {
  auto plain = [](const std::string& name) {
    // The name is captured by value, since the template runs long after the argument is gone.
    return [name](eng::Scene& sc) { return sc.CreateNode(name); };
  };
  for (int id = 1; id <= 35; ++id) s.RegisterTemplate(std::to_string(id), plain(std::to_string(id)));
  for (int id = 100; id <= 105; ++id) s.RegisterTemplate(std::to_string(id), plain(std::to_string(id)));
  s.RegisterTemplate("raindrop", plain("raindrop"));
  s.RegisterTemplate("PR", plain("PR"));
  // This comes after the loop so that it replaces the plain template for section 5.
  s.RegisterTemplate("5", [](eng::Scene& sc) {
    eng::Node* root = sc.CreateNode("5");
    sc.CreateNode("slider-a", root)->addComponent<MovingBlockScr>();
    sc.CreateNode("still", root);
    eng::Node* b = sc.CreateNode("slider-b", root);
    b->addComponent<MovingBlockScr>();
    sc.CreateNode("grandchild", b)->addComponent<MovingBlockScr>();  // not a direct child
    return root;
  });
}

TEST(PreLoadTest, FillsThePoolsOnceThenOnlyParksThem) {
  MiniGame g;
  g.MakePools();  // only for the storm gates; the pools start empty below
  RegisterTemplates(*g.scene);
  // Empty slots are what makes PreLoad create nodes, so those filled by MakePools are cleared
  // again.
  g.gm->blocksPool.assign(106, nullptr);
  g.gm->rainDrops.assign(31, nullptr);
  g.gm->pickupRev = nullptr;
  // Section 7 has no sliding block, so listing it must add nothing to mBlocks.
  g.gm->movingObstaclesIds = {5, 7};
  // Both storm flags are raised so that their clearing can be seen.
  g.gm->canStorm = true;
  g.gm->inStorm = true;

  // Counted after MakePools, so its nodes do not enter the difference.
  const size_t before = g.scene->nodeCount();
  g.gm->PreLoad();
  // 35 + 6 + 31 + 1 template roots, plus the four children of section 5.
  EXPECT_EQ(g.scene->nodeCount() - before, 73u + 4u);
  ASSERT_EQ(g.gm->mBlocks.size(), 2u);
  // The order follows the children of the section, with the still one skipped.
  EXPECT_EQ(g.gm->mBlocks[0]->node().name(), "slider-a");
  EXPECT_EQ(g.gm->mBlocks[1]->node().name(), "slider-b");
  EXPECT_FALSE(g.gm->canStorm);
  EXPECT_FALSE(g.gm->inStorm);
  ASSERT_NE(g.gm->blocksPool[105], nullptr);
  // The id is the index itself, so slot 0 and the gap after 35 stay null, and code that walks the
  // pool must expect that.
  EXPECT_EQ(g.gm->blocksPool[0], nullptr);
  EXPECT_EQ(g.gm->blocksPool[36], nullptr);

  // A restart: everything goes back to y = -100, nothing new is made or collected.
  eng::Node* block = g.gm->blocksPool[12];
  // The x value is changed too, because parking resets the whole position and not just the height.
  block->setPosition({1, 50, 0});
  g.gm->rainDrops[30]->setPosition({2, 70, 0});
  g.gm->pickupRev->setPosition({0, 30, 0});
  g.gm->stormEntrance->setPosition({1, 40, 0});
  const size_t afterFirst = g.scene->nodeCount();
  g.gm->PreLoad();
  EXPECT_EQ(g.scene->nodeCount(), afterFirst);
  EXPECT_EQ(g.gm->mBlocks.size(), 2u);
  // The same node must still be in the slot; an equal node count alone would not prove it.
  EXPECT_EQ(g.gm->blocksPool[12], block);
  for (eng::Node* n : {block, g.gm->rainDrops[30], g.gm->pickupRev, g.gm->stormEntrance})
    EXPECT_EQ(n->position(), eng::Vec3(0, -100, 0)) << n->name();
}

struct ResCase {
  // quality is the divisor of the creation size, and w and h are the expected result.
  int quality, w, h;
};
class LoadResTest : public ::testing::TestWithParam<ResCase> {};

TEST_P(LoadResTest, DividesTheCreationSize) {
  MiniGame g;
  // The creation size is set by hand, as the manager is not woken here. Quality 3 then gives 1080
  // / 3 = 360 by 1920 / 3 = 640.
  g.gm->startWidth = 1080;
  g.gm->startHeight = 1920;
  g.gm->resQuality = GetParam().quality;
  g.gm->LoadRes();
  EXPECT_EQ(g.fake.device.resolutionWidth(), GetParam().w);
  EXPECT_EQ(g.fake.device.resolutionHeight(), GetParam().h);
  EXPECT_TRUE(g.fake.device.fullscreen());
}

INSTANTIATE_TEST_SUITE_P(Qualities, LoadResTest,
                         ::testing::Values(ResCase{1, 1080, 1920}, ResCase{2, 540, 960}, ResCase{3, 360, 640},
                                           ResCase{0, 1080, 1920} /* corrupt value: no division by zero */));

TEST(CheatingTest, ErasesLocalAndCloudDataReportsAndQuits) {
  MiniGame g;
  // Two keys of different types are stored, and both must go, the consent included.
  g.fake.prefs.SetInt("revv", 40);
  g.fake.prefs.SetBool("policy", true);
  g.gm->OnCheatingDetected();
  EXPECT_TRUE(g.fake.prefs.Keys().empty());
  // Comparing the whole list fixes the order: the save is opened and deleted before the sign-out.
  EXPECT_EQ(g.fake.services.calls,
            (std::vector<std::string>{"OpenSavedGame vaylo_data delete", "DeleteSavedGame vaylo_data", "SignOut"}));
  EXPECT_EQ(g.fake.analytics.events, std::vector<std::string>{"Event cheat_detected"});
  // The fake device records the requests, so the test carries on and can see both.
  EXPECT_TRUE(g.fake.device.quitRequested());
  EXPECT_TRUE(g.fake.device.reloadRequested());
}

}  // namespace
}  // namespace gametest
