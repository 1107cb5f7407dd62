// The settings panel, the language panel and the consent panel of the real game, used
// as a player would: sliders and toggles moved, buttons pressed, the click heard or not.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/ui/widgets.h"
#include "tests/game/test_game.h"
#include "ui/strings.h"

namespace gametest {
namespace {

// The helpers act through the game's UI rather than on its fields, so the widgets' own handlers
// run. A failed ASSERT in a helper ends only that helper; the test that called it goes on.
class SettingsGame : public TestGame {
 protected:
  // Children are picked by position, so reordering the settings panel changes which widget these
  // tests touch: 1 and 2 are the volumes, 9, 10 and 17 the toggles, 12 the quality and 13 the
  // close button.
  eng::Node* SettingsChild(size_t i) { return gm->settingsCanvas->child(i); }
  // Counts over the whole play log since the start, so a test takes the number before an action
  // and compares it afterwards.
  long Clicks() const {
    const auto& log = fake.audio->playLog();
    return std::count(log.begin(), log.end(), std::string("click"));
  }
  void Slide(eng::Node* n, float v) { ASSERT_EQ(world->ui->Slide(*n, v), ""); }
  void Toggle(eng::Node* n, bool on) { ASSERT_EQ(world->ui->SetToggle(*n, on), ""); }
  void Press(eng::Node* n) { ASSERT_EQ(world->ui->Press(*n), ""); }
};

// ---- languages ----

struct LanguageCase {
  const char* code;
  // What Strings::Language must hold afterwards; it differs from the code when the code has no
  // texts.
  const char* current;
  const char* flag;
  const char* settingsTitle;
  const char* quitQuestion;
};

class SelectLanguageTest : public SettingsGame, public ::testing::WithParamInterface<LanguageCase> {};

// The picked code and the language in use are checked apart: "DE" shows English texts, yet the
// store keeps "DE".
TEST_P(SelectLanguageTest, ShowsTheTextsAndStoresTheCodeAsGiven) {
  const LanguageCase& c = GetParam();
  ASSERT_TRUE(Call("OpenLanguageSelection"));
  ASSERT_TRUE(GameManagerScr::Showing(gm->selectLanguageCanvas));
  ASSERT_TRUE(Call("SelectLanguage", std::string(c.code)));
  EXPECT_EQ(Strings::Language, c.current) << c.code;
  EXPECT_EQ(gm->languageBtnImg->sprite, c.flag) << c.code;
  EXPECT_EQ(Text(gm->settingsText), c.settingsTitle) << c.code;
  EXPECT_EQ(Text(gm->quitGameText), c.quitQuestion) << c.code;
  EXPECT_EQ(fake.prefs.GetString("language"), c.code);
  EXPECT_FALSE(GameManagerScr::Showing(gm->selectLanguageCanvas));
}

// The last two rows cover the fallback to English: "DE" has no texts, and "lt" shows that codes
// are matched with their case.
INSTANTIATE_TEST_SUITE_P(
    Codes, SelectLanguageTest,
    ::testing::Values(LanguageCase{"LT", "LT", "flag_lt", "Nustatymai", "Ar nori išeiti iš žaidimo ?"},
                      LanguageCase{"RU", "RU", "flag_ru", "Опции", "Вы хотите выйти из игры ?"},
                      LanguageCase{"EN", "EN", "flag_en", "Settings", "Do you want to leave the game ?"},
                      LanguageCase{"DE", "EN", "flag_en", "Settings", "Do you want to leave the game ?"},
                      LanguageCase{"lt", "EN", "flag_en", "Settings", "Do you want to leave the game ?"}));

// Samples labels from outside the settings panel too, since one language change has to rewrite
// them all, including those on panels that are not open.
TEST_F(SettingsGame, LanguageReachesEveryKindOfLabel) {
  ASSERT_TRUE(Call("SelectLanguage", std::string("LT")));
  EXPECT_EQ(Text(gm->continueBuildPhaseText), " Tęsti ");
  EXPECT_EQ(Text(gm->buildPhaseInfoText), "Sudėliok šią žaidimo dalį kaip tu nori");
  EXPECT_EQ(Text(gm->confirmGetRevivesText), " Patvirtinti ");
  EXPECT_EQ(Text(gm->yesText3), "Taip");
  EXPECT_EQ(Text(gm->noText2), "Ne");
  EXPECT_EQ(Text(gm->buyText4), "Pirkti");
  EXPECT_EQ(Text(gm->gpgWarningText),
            "Ar nori prisijungti prie savo google paskyros ir prarasti visą savo lokalų progresą?");
  EXPECT_EQ(Text(gm->waitText1), "Palaukite");
  EXPECT_EQ(Text(gm->shopItemNameText), "Pagalbinė Linija");
}

struct ShopItemCase {
  // Several flags may be set at once; the name then follows a fixed order of precedence.
  bool onHelpLine, onCustomization, onCustomBG, onBlackBG;
  const char* name;
};

class ShopItemNameTest : public SettingsGame, public ::testing::WithParamInterface<ShopItemCase> {};

// The flags are set before the language is chosen because the language change is what writes the
// item's name.
TEST_P(ShopItemNameTest, FollowsTheFirstSelectedItem) {
  const ShopItemCase& c = GetParam();
  gm->shopOnHelpLine = c.onHelpLine;
  gm->shopOnCustomization = c.onCustomization;
  gm->shopOnCustomBG = c.onCustomBG;
  gm->shopOnBlackBG = c.onBlackBG;
  ASSERT_TRUE(Call("SelectLanguage", std::string("LT")));
  EXPECT_EQ(Text(gm->shopItemNameText), c.name);
}

// Help line wins over customization, and the custom background over the black one. With no flag
// set the name falls back to the help line's.
INSTANTIATE_TEST_SUITE_P(Flags, ShopItemNameTest,
                         ::testing::Values(ShopItemCase{false, true, false, false, "Spalvos Keitiklis"},
                                           ShopItemCase{true, true, false, false, "Pagalbinė Linija"},
                                           ShopItemCase{false, false, true, true, "Fono Spalvos Keitiklis"},
                                           ShopItemCase{false, false, false, true, "Juodas Fonas"},
                                           ShopItemCase{false, false, false, false, "Pagalbinė Linija"}));

class StoredLanguageTest : public SettingsGame {
 protected:
  // The code has to be in the store before the game starts, because the test looks at what
  // start-up made of it and selects no language itself.
  void PrepareStore() override {
    TestGame::PrepareStore();
    fake.prefs.SetString("language", "DE");
  }
};

// Falling back to English must not overwrite the stored choice.
TEST_F(StoredLanguageTest, CodeWithoutTextsStartsInEnglishAndStaysStored) {
  EXPECT_EQ(Strings::Language, "EN");
  EXPECT_EQ(gm->languageBtnImg->sprite, "flag_en");
  EXPECT_EQ(Text(gm->soundsText), "Sounds");
  EXPECT_EQ(fake.prefs.GetString("language"), "DE");
}

// ---- volumes and quality ----

TEST_F(SettingsGame, VolumeSlidersSetTheChannelsAndStoreThem) {
  ASSERT_TRUE(Call("OpenSettings"));
  // Taken after the panel is opened, so a click from opening it is not blamed on the sliders.
  const long clicks = Clicks();
  // The slider runs in percent: 35 becomes 0.35 for the channel and the store, while soundVolume
  // keeps the 35.
  Slide(SettingsChild(1), 35);
  Slide(SettingsChild(2), 80);
  EXPECT_FLOAT_EQ(gm->audioSource->volume(), 0.35f);
  EXPECT_FLOAT_EQ(fake.prefs.GetFloat("sounds"), 0.35f);
  EXPECT_FLOAT_EQ(gm->soundVolume, 35);
  EXPECT_FLOAT_EQ(gm->audioSource2->volume(), 0.8f);
  EXPECT_FLOAT_EQ(fake.prefs.GetFloat("music"), 0.8f);
  EXPECT_FLOAT_EQ(gm->musicVolume, 80);
  EXPECT_EQ(Clicks(), clicks);  // sliders make no click
}

struct QualitySliderCase {
  float position;
  int quality, width, height;  // from a 1080 x 2340 start size
};

class QualitySliderTest : public SettingsGame, public ::testing::WithParamInterface<QualitySliderCase> {};

// Quality is 4 minus the position and also the divisor of the start size: position 1 gives quality
// 3, so 1080 x 2340 becomes 360 x 780.
TEST_P(QualitySliderTest, RunsTheOtherWayRound) {
  const QualitySliderCase& c = GetParam();
  // The start size is fixed here, before any slide, because the new resolution is worked out from
  // it.
  gm->startWidth = 1080;
  gm->startHeight = 2340;
  ASSERT_TRUE(Call("OpenSettings"));
  eng::Node* slider = SettingsChild(12);
  Slide(slider, c.position == 2 ? 1 : 2);  // from somewhere else, so the value changes
  Slide(slider, c.position);
  EXPECT_EQ(gm->resQuality, c.quality);
  EXPECT_EQ(fake.prefs.GetInt("quality"), c.quality);
  EXPECT_EQ(fake.device.resolutionWidth(), c.width);
  EXPECT_EQ(fake.device.resolutionHeight(), c.height);
  EXPECT_TRUE(fake.device.fullscreen());
}

INSTANTIATE_TEST_SUITE_P(Positions, QualitySliderTest,
                         ::testing::Values(QualitySliderCase{1, 3, 360, 780}, QualitySliderCase{2, 2, 540, 1170},
                                           QualitySliderCase{3, 1, 1080, 2340}));

// The position is cut before it is turned round: 2.7 becomes 2, and 4 - 2 gives quality 2 and a
// width of 1080 / 2 = 540. Rounding to 3, or cutting 4 - 2.7 = 1.3 afterwards, would give quality
// 1 and the full width.
TEST_F(SettingsGame, FractionalQualityIsCutNotRounded) {
  gm->startWidth = 1080;
  gm->startHeight = 2340;
  auto* slider = SettingsChild(12)->getComponent<eng::Slider>();
  // Whole steps are switched off so that a fraction can reach the game's handler.
  slider->wholeNumbers = false;
  slider->setValue(2.7f);
  EXPECT_EQ(gm->resQuality, 2);
  EXPECT_EQ(fake.device.resolutionWidth(), 540);
}

// ---- steering toggles ----

using Flag = eng::Protected<bool> GameManagerScr::*;

struct ToggleCase {
  size_t child;
  const char* key;
  // A pointer to member lets one test body read a different setting for each row.
  Flag field;
};

class StoredTogglesTest : public SettingsGame, public ::testing::WithParamInterface<ToggleCase> {
 protected:
  // Stores the setting as on before the game starts, so that start-up itself has to move the
  // toggle.
  void PrepareStore() override {
    TestGame::PrepareStore();
    fake.prefs.SetBool(GetParam().key, true);
  }
};

TEST_P(StoredTogglesTest, SilentAtStartUpClickingWhenThePanelIsOpen) {
  const ToggleCase& c = GetParam();
  EXPECT_TRUE(gm->*c.field) << c.key;
  EXPECT_TRUE(SettingsChild(c.child)->getComponent<eng::Toggle>()->isOn()) << c.key;
  EXPECT_EQ(Clicks(), 0) << "the start-up set the toggle behind the hidden panel";

  ASSERT_TRUE(Call("OpenSettings"));
  // Counted once the panel is open, so the one extra click expected below comes from the toggle
  // alone.
  const long clicks = Clicks();
  Toggle(SettingsChild(c.child), false);
  EXPECT_FALSE(gm->*c.field) << c.key;
  // Switching off must store false, not remove the key.
  EXPECT_TRUE(fake.prefs.HasKey(c.key));
  EXPECT_FALSE(fake.prefs.GetBool(c.key)) << c.key;
  EXPECT_EQ(Clicks(), clicks + 1) << c.key;
}

// Each row ties a toggle's place in the panel to its store key and its field; the three must
// belong together.
INSTANTIATE_TEST_SUITE_P(Toggles, StoredTogglesTest,
                         ::testing::Values(ToggleCase{9, "invert", &GameManagerScr::isControlsInverted},
                                           ToggleCase{10, "touch", &GameManagerScr::isTouchControls},
                                           ToggleCase{17, "reduceMotion", &GameManagerScr::reduceMotion}));

TEST_F(SettingsGame, OpeningHidesTheRevivesLabelAndClosingBringsItBack) {
  eng::Node* revives = &gm->revivesText->node();
  ASSERT_TRUE(GameManagerScr::Showing(revives));
  ASSERT_TRUE(Call("OpenSettings"));
  EXPECT_TRUE(GameManagerScr::Showing(gm->settingsCanvas));
  EXPECT_FALSE(GameManagerScr::Showing(revives));
  Press(SettingsChild(13));  // the panel's close button
  EXPECT_FALSE(GameManagerScr::Showing(gm->settingsCanvas));
  EXPECT_TRUE(GameManagerScr::Showing(revives));
}

// ---- consent and links ----

class ConsentGame : public SettingsGame {
 protected:
  // Unlike the other fixtures this one does not call the base version, so nothing is stored
  // beforehand and the game comes up with the consent panel. The device is offline from the start.
  void PrepareStore() override { fake.device.SetReachability(eng::Reachability::None); }
  eng::Node* ConsentChild(size_t i) { return gm->confirmPolicyCanvas->child(i); }
};

// Offline, accepting has to finish without a sign-in: the panel closes, the waiting screen is not
// left up, and no SignIn call is made.
TEST_F(ConsentGame, AcceptingOfflineStoresConsentAndLoadsTheDevice) {
  ASSERT_TRUE(GameManagerScr::Showing(gm->confirmPolicyCanvas));
  EXPECT_FALSE(fake.prefs.HasKey("plays"));
  const long clicks = Clicks();
  Press(ConsentChild(4));
  EXPECT_TRUE(fake.prefs.GetBool("policy"));
  EXPECT_FALSE(GameManagerScr::Showing(gm->confirmPolicyCanvas));
  EXPECT_FALSE(GameManagerScr::Showing(gm->afkCanvas));
  EXPECT_TRUE(gm->justAcceptedPolicy);  // no sign-in answer consumed it
  // The key was absent before the press, so this value comes from accepting.
  EXPECT_EQ(fake.prefs.GetInt("plays"), 2);
  EXPECT_EQ(Clicks(), clicks + 1);
  EXPECT_TRUE(std::find(fake.services.calls.begin(), fake.services.calls.end(), "SignIn") ==
              fake.services.calls.end());
}

struct LinkCase {
  size_t child;
  bool privacy;
};

class ConsentLinkTest : public ConsentGame, public ::testing::WithParamInterface<LinkCase> {};

// Reading a document is not consent: the panel stays and no policy key is written.
TEST_P(ConsentLinkTest, OpensTheDocumentAndKeepsThePanel) {
  Press(ConsentChild(GetParam().child));
  const std::string url = GetParam().privacy ? fake.platform.config.privacyPolicyUrl
                                             : fake.platform.config.termsOfServiceUrl;
  // Fatal on purpose, as front() on an empty list is undefined.
  ASSERT_EQ(fake.device.openedUrls().size(), 1u);
  EXPECT_EQ(fake.device.openedUrls().front(), url);
  EXPECT_TRUE(GameManagerScr::Showing(gm->confirmPolicyCanvas));
  EXPECT_FALSE(fake.prefs.HasKey("policy"));
}

INSTANTIATE_TEST_SUITE_P(Documents, ConsentLinkTest, ::testing::Values(LinkCase{2, true}, LinkCase{3, false}));

TEST_F(SettingsGame, TheLanguagePickerMarksTheLanguageInUse) {
  for (const char* lang : {"LT", "RU", "EN"}) {
    // Selecting also closes the picker, so it is opened again to look at its marks.
    ASSERT_TRUE(Call("SelectLanguage", std::string(lang)));
    ASSERT_TRUE(Call("OpenLanguageSelection"));
    int marked = 0;
    for (const char* option : {"langEN", "langLT", "langRU"}) {
      // Looks among the picker's direct children by name; it stays null when there is no such
      // option, which ends the test below.
      const eng::Node* n = nullptr;
      for (const eng::Node* c : gm->selectLanguageCanvas->children())
        if (c->name() == option) n = c;
      ASSERT_NE(n, nullptr) << option;
      // The option's first child carries the language code as its text, and that text is compared
      // with the selected language.
      const eng::Label* code = n->child(0)->getComponent<eng::Label>();
      const bool current = code->text == lang;
      EXPECT_EQ(code->bold, current) << lang << " " << option;
      marked += code->bold ? 1 : 0;
    }
    // Needed besides the check for each option: if no option's text matched the language, all
    // three would agree on not being bold and pass.
    EXPECT_EQ(marked, 1) << lang;
    ASSERT_TRUE(Call("CloseLanguageSelection"));
  }
}

}  // namespace
}  // namespace gametest
