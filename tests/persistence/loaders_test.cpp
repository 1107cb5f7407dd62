// The start-up loads of the real game from a prepared store: defaults written back on a
// first start, volumes, quality, the tutorial keys, the option codes, and the wipe.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/test_game.h"
#include "ui/strings.h"

namespace gametest {
namespace {

// The real game, booted by the test after it has prepared the store and the device.
class BootGame : public TestGame {
 protected:
  // Googletest calls SetUp before the test body, so the empty override puts off the boot until the
  // body has filled the store and set the device.
  void SetUp() override {}
  void PrepareStore() override {}
  // The qualified call gets past the empty override above. A test may boot again after
  // world.reset(), and the new scene then starts from the same fake store.
  void Boot() { TestGame::SetUp(); }
  // The index is a position among the settings panel's children: 1 and 2 are the volume sliders
  // and 12 is the quality slider. Reordering the panel means changing these numbers.
  eng::Slider* SettingsSlider(size_t i) { return gm->settingsCanvas->child(i)->getComponent<eng::Slider>(); }
  eng::Toggle* SettingsToggle(size_t i) { return gm->settingsCanvas->child(i)->getComponent<eng::Toggle>(); }
};

// ---- first start ----

struct FirstStartCase {
  // The language the device reports, then the code expected both in the store and in
  // Strings::Language, then the panel title that shows the texts really changed.
  const char* system;
  const char* code;
  const char* settingsTitle;
};

class FirstStartTest : public BootGame, public ::testing::WithParamInterface<FirstStartCase> {};

TEST_P(FirstStartTest, WritesTheDefaultsAndAsksForConsent) {
  fake.device.SetSystemLanguage(GetParam().system);
  // With no network, consent leads straight to the local load, so the checks after ConfirmPolicy
  // can follow at once. With a network, the sign-in and the cloud read would come first.
  fake.device.SetReachability(eng::Reachability::None);
  Boot();
  EXPECT_EQ(fake.prefs.GetString("language"), GetParam().code);
  EXPECT_EQ(Strings::Language, GetParam().code);
  EXPECT_EQ(Text(gm->settingsText), GetParam().settingsTitle);
  EXPECT_FLOAT_EQ(fake.prefs.GetFloat("sounds"), 0.5f);
  EXPECT_FLOAT_EQ(fake.prefs.GetFloat("music"), 0.5f);
  EXPECT_EQ(fake.prefs.GetInt("start"), 0);
  EXPECT_EQ(fake.prefs.GetInt("start2"), 0);
  // A zero alone could also come from reading an absent key; HasKey shows that both checkpoints
  // were written.
  EXPECT_TRUE(fake.prefs.HasKey("start") && fake.prefs.HasKey("start2"));
  EXPECT_EQ(fake.prefs.GetInt("quality"), 1);
  // The slider runs against the stored divisor: quality 1, the full resolution, sits at 3, and
  // quality 3 sits at 1.
  EXPECT_FLOAT_EQ(SettingsSlider(12)->value(), 3);
  EXPECT_TRUE(gm->isTutorial);
  EXPECT_TRUE(GameManagerScr::Showing(gm->confirmPolicyCanvas));
  // The progress is loaded once consent is given.
  EXPECT_FALSE(fake.prefs.HasKey("plays"));
  ASSERT_TRUE(Call("ConfirmPolicy"));
  EXPECT_EQ(fake.prefs.GetInt("revv"), 0);
  EXPECT_TRUE(fake.prefs.HasKey("revv"));
  // The first load leaves 2, not 1: a missing count behaves as 1 and this load adds one, just as a
  // stored 5 becomes 6.
  EXPECT_EQ(fake.prefs.GetInt("plays"), 2);
  EXPECT_EQ(gm->plays, 2);
}

INSTANTIATE_TEST_SUITE_P(SystemLanguages, FirstStartTest,
                         ::testing::Values(FirstStartCase{"lt", "LT", "Nustatymai"},
                                           FirstStartCase{"ru", "RU", "Опции"},
                                           FirstStartCase{"de", "EN", "Settings"},
                                           FirstStartCase{"", "EN", "Settings"}));

// ---- volumes ----

struct VolumeCase {
  const char* name;
  bool hasSounds, hasMusic;
  // Source volumes run from 0 to 1 and the sliders from 0 to 100, so a stored 0.35 is expected as
  // 35. The first of each pair goes with "sounds", the second with "music".
  float channel, channel2;  // volumes after start-up
  float slider, slider2;
};

class VolumeLoadTest : public BootGame, public ::testing::WithParamInterface<VolumeCase> {};

// The two keys are used as a pair. If either is missing, both volumes go back to 0.5 and both keys
// are rewritten, so a lone stored 0.35 is lost.
TEST_P(VolumeLoadTest, AppliesBothOrRewritesBoth) {
  const VolumeCase& c = GetParam();
  fake.prefs.SetBool("policy", true);
  if (c.hasSounds) fake.prefs.SetFloat("sounds", 0.35f);
  if (c.hasMusic) fake.prefs.SetFloat("music", 0.8f);
  Boot();
  EXPECT_FLOAT_EQ(gm->audioSource->volume(), c.channel) << c.name;
  EXPECT_FLOAT_EQ(gm->audioSource2->volume(), c.channel2) << c.name;
  EXPECT_FLOAT_EQ(SettingsSlider(1)->value(), c.slider) << c.name;
  EXPECT_FLOAT_EQ(SettingsSlider(2)->value(), c.slider2) << c.name;
  // True as soon as one key is missing. With only "sounds" stored, the 0.35 set above must read
  // back as 0.5.
  const bool rewritten = !(c.hasSounds && c.hasMusic);
  EXPECT_FLOAT_EQ(fake.prefs.GetFloat("sounds"), rewritten ? 0.5f : 0.35f) << c.name;
  EXPECT_FLOAT_EQ(fake.prefs.GetFloat("music"), rewritten ? 0.5f : 0.8f) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Keys, VolumeLoadTest,
                         ::testing::Values(VolumeCase{"both stored", true, true, 0.35f, 0.8f, 35, 80},
                                           VolumeCase{"only sounds", true, false, 0.5f, 0.5f, 50, 50},
                                           VolumeCase{"only music", false, true, 0.5f, 0.5f, 50, 50}));

// ---- resolution quality ----

struct QualityCase {
  const char* name;
  bool stored;
  int quality;
  // The stored quality divides both sides of the screen: 3 gives 540 / 3 = 180 by 1170 / 3 = 390.
  int resQuality, width, height;  // 540 x 1170 screen
  float slider;
  int storedAfter;
};

class QualityLoadTest : public BootGame, public ::testing::WithParamInterface<QualityCase> {};

TEST_P(QualityLoadTest, SetsResolutionAndSlider) {
  const QualityCase& c = GetParam();
  fake.prefs.SetBool("policy", true);
  // For the absent case the key is never set, so its quality of 0 goes unused; the case with a
  // stored 0 is a separate one.
  if (c.stored) fake.prefs.SetInt("quality", c.quality);
  Boot();
  EXPECT_EQ(gm->resQuality, c.resQuality) << c.name;
  EXPECT_EQ(fake.device.resolutionWidth(), c.width) << c.name;
  EXPECT_EQ(fake.device.resolutionHeight(), c.height) << c.name;
  EXPECT_TRUE(fake.device.fullscreen()) << c.name;
  EXPECT_FLOAT_EQ(SettingsSlider(12)->value(), c.slider) << c.name;
  // An odd value is kept as stored: 5 stays 5 though the slider has no place for it, and 0 stays 0
  // while the screen keeps its full size. Only the absent key gains a value, 1.
  EXPECT_EQ(fake.prefs.GetInt("quality"), c.storedAfter) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Stored, QualityLoadTest,
    ::testing::Values(QualityCase{"absent", false, 0, 1, 540, 1170, 3, 1},
                      QualityCase{"full", true, 1, 1, 540, 1170, 3, 1},
                      QualityCase{"half", true, 2, 2, 270, 585, 2, 2},
                      QualityCase{"third", true, 3, 3, 180, 390, 1, 3},
                      QualityCase{"unknown divisor leaves the slider", true, 5, 5, 108, 234, 3, 5},
                      QualityCase{"zero never divides by zero", true, 0, 0, 540, 1170, 3, 0}));

// ---- tutorial and build layout ----

struct TutorialCase {
  const char* name;
  // Which of the two keys the store holds before the boot.
  bool tutorial, blocks;
  bool isTutorial;     // in this start of the game
  bool tutorialAfter;  // key still there for the next start
};

class TutorialKeysTest : public BootGame, public ::testing::WithParamInterface<TutorialCase> {};

// The "tutorial" key alone decides this start: present means no tutorial. It survives for the next
// start only if "blocks" is there too, so a store with "tutorial" but no layout skips the tutorial
// now and shows it next time.
TEST_P(TutorialKeysTest, DecideThisStartAndTheNext) {
  const TutorialCase& c = GetParam();
  fake.prefs.SetBool("policy", true);
  if (c.tutorial) fake.prefs.SetInt("tutorial", 1);
  // Eight numbers read as four x, y pairs: (1, 0), (-3, 1), (0, 2) and (3, 2).
  if (c.blocks) fake.prefs.SetString("blocks", "1|0|-3|1|0|2|3|2");
  Boot();
  EXPECT_EQ(gm->isTutorial, c.isTutorial) << c.name;
  EXPECT_EQ(fake.prefs.HasKey("tutorial"), c.tutorialAfter) << c.name;
  if (c.blocks) {
    // The pairs go in order to the children of pool entry 24. Checking the first and the fourth
    // shows that the whole string was read and that no pair slipped.
    EXPECT_EQ(gm->blocksPool[24]->child(0)->localPosition().xy(), eng::Vec2(1, 0)) << c.name;
    EXPECT_EQ(gm->blocksPool[24]->child(3)->localPosition().xy(), eng::Vec2(3, 2)) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, TutorialKeysTest,
                         ::testing::Values(TutorialCase{"neither", false, false, true, false},
                                           TutorialCase{"tutorial without blocks", true, false, false, false},
                                           TutorialCase{"both", true, true, false, true},
                                           TutorialCase{"blocks only", false, true, true, false}));

// ---- owned options ----

using Flag = eng::Protected<bool> GameManagerScr::*;

struct OptionCase {
  const char* key;
  int code;
  // Pointers to members of the manager, so one test body can check the flags of whichever option
  // the case names.
  Flag owned, on;
  bool ownedAfter, onAfter;
  // Loading does not correct the store: an unlisted code such as 6 under "gcbg" counts as not
  // owned, yet stays as it was.
  int codeAfter;
};

class OptionCodeTest : public BootGame, public ::testing::WithParamInterface<OptionCase> {};

// A code has meaning only together with its key: 7 is owned and on for "gcbg" but not owned for
// "hln", where 9 is on and 8 is off.
TEST_P(OptionCodeTest, OnlyListedCodesCount) {
  const OptionCase& c = GetParam();
  fake.prefs.SetBool("policy", true);
  fake.prefs.SetInt(c.key, c.code);
  Boot();
  EXPECT_EQ(gm->*c.owned, c.ownedAfter) << c.key << " " << c.code;
  EXPECT_EQ(gm->*c.on, c.onAfter) << c.key << " " << c.code;
  EXPECT_EQ(fake.prefs.GetInt(c.key), c.codeAfter) << c.key << " " << c.code;
}

INSTANTIATE_TEST_SUITE_P(
    Codes, OptionCodeTest,
    ::testing::Values(
        OptionCase{"gcbg", 7, &GameManagerScr::gotCustomBG, &GameManagerScr::isCustomBG, true, true, 7},
        OptionCase{"gcbg", 5, &GameManagerScr::gotCustomBG, &GameManagerScr::isCustomBG, true, false, 5},
        OptionCase{"gcbg", 6, &GameManagerScr::gotCustomBG, &GameManagerScr::isCustomBG, false, false, 6},
        OptionCase{"hln", 9, &GameManagerScr::gotHelpLine, &GameManagerScr::helpLineEnabled, true, true, 9},
        OptionCase{"hln", 8, &GameManagerScr::gotHelpLine, &GameManagerScr::helpLineEnabled, true, false, 8},
        OptionCase{"hln", 7, &GameManagerScr::gotHelpLine, &GameManagerScr::helpLineEnabled, false, false, 7},
        OptionCase{"gbbg", 9, &GameManagerScr::gotBlackBG, &GameManagerScr::isBlackBG, true, true, 9},
        OptionCase{"gbbg", 8, &GameManagerScr::gotBlackBG, &GameManagerScr::isBlackBG, true, false, 8},
        OptionCase{"gbbg", 0, &GameManagerScr::gotBlackBG, &GameManagerScr::isBlackBG, false, false, 0}));

TEST_F(BootGame, GuidanceLineShowsOnlyWhenOwnedAndSwitchedOn) {
  for (int code : {9, 8, 7}) {
    // Each pass uses the same fake store, so the keys written by the previous boot must go before
    // the next code is set.
    fake.prefs.values.clear();
    fake.prefs.SetBool("policy", true);
    fake.prefs.SetInt("hln", code);
    Boot();
    // Code 8 (owned, switched off) and code 7 (not owned) must look the same here: line hidden,
    // switch off.
    EXPECT_EQ(GameManagerScr::Showing(gm->balloonLineTransform), code == 9) << code;
    EXPECT_EQ(gm->helpLnSwitch->isOn(), code == 9) << code;
    // Drops the scene so that the next Boot builds a new one and no flag carries over from this
    // pass.
    world.reset();
  }
}

TEST_F(BootGame, CustomBackgroundTakesItsStoredColour) {
  fake.prefs.SetBool("policy", true);
  fake.prefs.SetInt("gcbg", 7);
  // Three different values, so that swapped channels would show. They are exact in binary, which
  // lets the colours below be compared with ==. The alpha of 1 is not stored.
  fake.prefs.SetFloat("bg_r", 0.25f);
  fake.prefs.SetFloat("bg_g", 0.5f);
  fake.prefs.SetFloat("bg_b", 0.75f);
  Boot();
  EXPECT_EQ(gm->customColor, (eng::Color{0.25f, 0.5f, 0.75f, 1}));
  EXPECT_EQ(gm->bgPreview->color, (eng::Color{0.25f, 0.5f, 0.75f, 1}));
  EXPECT_FLOAT_EQ(gm->bg_gSlider->value(), 0.5f);
  EXPECT_TRUE(gm->customBgSwitch->isOn());
}

TEST_F(BootGame, ColourOptionWithoutStoredColoursTintsBlack) {
  fake.prefs.SetBool("policy", true);
  fake.prefs.SetBool("cancc", true);
  Boot();
  EXPECT_TRUE(gm->gotColorChanger);
  EXPECT_EQ(gm->playerSprite->color, (eng::Color{0, 0, 0, 1}));
  EXPECT_EQ(gm->playerLnSprite->color, (eng::Color{0, 0, 0, 1}));
  // The missing components are read as 0 and also written back, hence the check that each key now
  // exists.
  for (const char* k : {"r1", "g1", "b1", "r2", "g2", "b2"}) {
    EXPECT_TRUE(fake.prefs.HasKey(k)) << k;
    EXPECT_FLOAT_EQ(fake.prefs.GetFloat(k), 0) << k;
  }
}

TEST_F(BootGame, StoredColoursTintTheBalloonAndItsString) {
  fake.prefs.SetBool("policy", true);
  fake.prefs.SetBool("cancc", true);
  // The first three keys tint the balloon and the last three its string. The two colours differ,
  // so mixing up the sets would fail.
  fake.prefs.SetFloat("r1", 0);
  fake.prefs.SetFloat("g1", 1);
  fake.prefs.SetFloat("b1", 1);
  fake.prefs.SetFloat("r2", 1);
  fake.prefs.SetFloat("g2", 0.5f);
  fake.prefs.SetFloat("b2", 0);
  Boot();
  EXPECT_EQ(gm->playerSprite->color, (eng::Color{0, 1, 1, 1}));
  EXPECT_EQ(gm->playerLnSprite->color, (eng::Color{1, 0.5f, 0, 1}));
  EXPECT_FLOAT_EQ(gm->gSlider2->value(), 0.5f);
}

TEST_F(BootGame, ChangedColoursAreStoredEachUnderItsOwnKey) {
  fake.prefs.SetBool("policy", true);
  fake.prefs.SetBool("cancc", true);
  Boot();
  // Six different values, so that a component written under another's key shows.
  gm->rValue = 0.1f;
  gm->gValue = 0.2f;
  gm->bValue = 0.3f;
  gm->rValue2 = 0.4f;
  gm->gValue2 = 0.5f;
  gm->bValue2 = 0.6f;
  // The fields were set directly, without the sliders; this one call must both store the six
  // values and tint the two sprites.
  gm->UpdateColors();
  const std::pair<const char*, float> stored[] = {{"r1", 0.1f}, {"g1", 0.2f}, {"b1", 0.3f},
                                                  {"r2", 0.4f}, {"g2", 0.5f}, {"b2", 0.6f}};
  for (const auto& [key, value] : stored) EXPECT_FLOAT_EQ(fake.prefs.GetFloat(key), value) << key;
  EXPECT_EQ(gm->playerSprite->color, (eng::Color{0.1f, 0.2f, 0.3f, 1}));
  EXPECT_EQ(gm->playerLnSprite->color, (eng::Color{0.4f, 0.5f, 0.6f, 1}));
}

// ---- a returning player ----

TEST_F(BootGame, ReturningPlayerGetsProgressAndCountsTheLoad) {
  // The "gpg" key is left out, so no sign-in is awaited and the progress is already loaded when
  // Boot returns.
  fake.prefs.SetBool("policy", true);
  fake.prefs.SetString("language", "LT");
  fake.prefs.SetInt("revv", 12);
  fake.prefs.SetInt("plays", 5);
  fake.prefs.SetInt("start", 150);
  fake.prefs.SetInt("start2", 75);
  fake.prefs.SetBool("invert", true);
  Boot();
  EXPECT_EQ(Strings::Language, "LT");
  EXPECT_EQ(gm->revives, 12);
  EXPECT_EQ(Text(gm->revivesText), "12");
  EXPECT_EQ(gm->start, 150);
  EXPECT_EQ(gm->start2, 75);
  EXPECT_TRUE(gm->isControlsInverted);
  EXPECT_TRUE(SettingsToggle(9)->isOn());
  // The load is counted in the running copy and in the store alike: 5 becomes 6 in both.
  EXPECT_EQ(gm->plays, 6);
  EXPECT_EQ(fake.prefs.GetInt("plays"), 6);
  EXPECT_FALSE(GameManagerScr::Showing(gm->confirmPolicyCanvas));
}

TEST_F(BootGame, NetworkButtonsFollowReachability) {
  for (eng::Reachability r : {eng::Reachability::None, eng::Reachability::Mobile}) {
    // The boot of the previous pass left its defaults in the store; clearing them gives both
    // passes the same start, with reachability as the one difference.
    fake.prefs.values.clear();
    fake.prefs.SetBool("policy", true);
    fake.device.SetReachability(r);
    Boot();
    const bool online = r != eng::Reachability::None;
    EXPECT_EQ(GameManagerScr::Showing(gm->leaderboardButton), online);
    EXPECT_EQ(GameManagerScr::Showing(gm->gpgMoreButton), online);
    world.reset();
  }
}

// ---- the wipe ----

TEST_F(BootGame, DeleteDataThenReloadIsAFirstStart) {
  fake.prefs.SetBool("policy", true);
  fake.prefs.SetInt("tutorial", 1);
  // A stored layout keeps the "tutorial" key from being removed during the first boot, so the wipe
  // has both keys to delete.
  fake.prefs.SetString("blocks", "0|0");
  fake.prefs.SetInt("revv", 3);
  Boot();
  // Makes sure the first start was not a tutorial; otherwise the same check after the wipe would
  // prove nothing.
  ASSERT_FALSE(gm->isTutorial);
  ASSERT_TRUE(Call("DeleteData"));
  // This has to be checked before the second Boot, which writes defaults back into the store.
  EXPECT_TRUE(fake.prefs.Keys().empty());
  // In memory nothing is reset by the wipe itself.
  EXPECT_EQ(gm->revives, 3);

  // The wipe leaves the fields in memory alone, so the old scene must go before a start can depend
  // on the emptied store.
  world.reset();
  Boot();
  EXPECT_TRUE(GameManagerScr::Showing(gm->confirmPolicyCanvas));
  EXPECT_TRUE(gm->isTutorial);
  // Consent is pending again and no progress has been loaded, so the 3 revives held before the
  // reset must be gone.
  EXPECT_EQ(gm->revives, 0);
}

}  // namespace
}  // namespace gametest
