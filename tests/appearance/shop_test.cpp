// The shop on the real game: the carousel after sequences of presses, the four
// purchases at exactly their price and one revive short, the six colour sliders and
// their previews, what closing the colour panels stores, and the background options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/run/run_game.h"

namespace gametest {
namespace {

// The tests call the shop's handlers by name and compare three views of the outcome: the fields of
// GameManagerScr, the nodes of the scene and the values in fake.prefs. The Shop fixture opens the
// shop on top of RunGame. OwnedColours and OwnedBackgrounds then buy options and erase some stored
// keys, so that a later write can be told from an old one. The carousel, the purchases and the
// sliders are table driven, and their rows name handlers, panels and keys as text.
bool Near(eng::Color got, eng::Color want) {
  return std::abs(got.r - want.r) < 1e-5f && std::abs(got.g - want.g) < 1e-5f && std::abs(got.b - want.b) < 1e-5f &&
         std::abs(got.a - want.a) < 1e-5f;
}

class Shop : public RunGame {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test goes on with the shop
  // still closed.
  void SetUp() override {
    RunGame::SetUp();
    ASSERT_TRUE(Call("OpenShop"));
  }
  // Whatever is not one of the three names compared here gives the custom background button, so
  // the tables have to spell the names exactly.
  eng::Node* Button(const std::string& name) {
    if (name == "colour") return gm->customizationBtn;
    if (name == "line") return gm->helpLineBtn;
    if (name == "black") return gm->blackBgBtn;
    return gm->customBgBtn;
  }
  static bool Showing(const eng::Node* n) { return GameManagerScr::Showing(n); }
};

// ---- carousel ----

struct CarouselCase {
  const char* name;
  // Handler names, called in order on the freshly opened shop; an empty list checks the opening
  // state.
  std::vector<const char*> presses;
  const char* centre;
  const char* left;   // "" when no button stands left
  const char* right;  // "" when no button stands right
  // Together with the centre and its neighbours this accounts for all four buttons in every row.
  std::vector<const char*> hidden;
  const char* itemName;
};

class Carousel : public Shop, public ::testing::WithParamInterface<CarouselCase> {};

// The items stand in the fixed order colour, line, black, custom, and the row does not wrap round.
// With black in the centre, line is on the left, custom on the right and colour is hidden; with
// colour in the centre, nothing stands on the left.
TEST_P(Carousel, PlacesTheSelectedItemInTheCentreWithItsNeighbours) {
  const CarouselCase& c = GetParam();
  for (const char* p : c.presses) ASSERT_TRUE(Call(p));
  auto at = [&](const char* name, float x, float y, float scale) {
    eng::Node* b = Button(name);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->activeSelf()) << name;
    EXPECT_FLOAT_EQ(b->localPosition().x, x) << name;
    EXPECT_FLOAT_EQ(b->localPosition().y, y) << name;
    EXPECT_FLOAT_EQ(b->localScale().x, scale) << name;
  };
  at(c.centre, 0, gm->normalShopBtnYpos, 1);
  // Neighbours mirror each other at the same distance from the centre and are drawn at 0.8 of its
  // size. An empty name starts with the terminating zero, which skips the check for that side.
  if (*c.left) at(c.left, -gm->shopBtnXpos, gm->shopBtnYoffset, 0.8f);
  if (*c.right) at(c.right, gm->shopBtnXpos, gm->shopBtnYoffset, 0.8f);
  for (const char* h : c.hidden) EXPECT_FALSE(Button(h)->activeSelf()) << h;
  EXPECT_EQ(Text(gm->shopItemNameText), c.itemName);
  // The copy into a std::string makes the comparisons below compare text and not pointers. Exactly
  // one of the four flags may be true.
  const std::string centre = c.centre;
  EXPECT_EQ(gm->shopOnCustomization, centre == "colour");
  EXPECT_EQ(gm->shopOnHelpLine, centre == "line");
  EXPECT_EQ(gm->shopOnBlackBG, centre == "black");
  EXPECT_EQ(gm->shopOnCustomBG, centre == "custom");
  // Selecting never opens an item.
  for (eng::Node* panel : {gm->buyCustomPanel, gm->buyHelpLnPanel, gm->buyBlackBgPanel, gm->buyCustomBgPanel,
                           gm->customizationCanvas, gm->helpLnSettingsPanel, gm->blackBgSettingsPanel,
                           gm->customBgSettingsPanel})
    EXPECT_FALSE(Showing(panel)) << panel->name();
}

// No row presses the item that is already selected, because a second press opens its panel. Every
// press also goes to a direct neighbour, as only those buttons are visible.
INSTANTIATE_TEST_SUITE_P(
    Presses, Carousel,
    ::testing::Values(
        CarouselCase{"AtStart", {}, "line", "colour", "black", {"custom"}, "Guidance Line"},
        CarouselCase{"Colour", {"OpenCustomization"}, "colour", "", "line", {"black", "custom"}, "Color Customization"},
        CarouselCase{"Black", {"OpenBlackBGMenu"}, "black", "line", "custom", {"colour"}, "Black Background"},
        CarouselCase{"BlackThenCustom", {"OpenBlackBGMenu", "OpenCustomBGMenu"}, "custom", "black", "",
                     {"line", "colour"}, "Background Color Customization"},
        CarouselCase{"CustomBackToBlack", {"OpenBlackBGMenu", "OpenCustomBGMenu", "OpenBlackBGMenu"}, "black", "line",
                     "custom", {"colour"}, "Black Background"},
        CarouselCase{"ColourBackToLine", {"OpenCustomization", "OpenHelpLineMenu"}, "line", "colour", "black",
                     {"custom"}, "Guidance Line"},
        CarouselCase{"AllTheWayAndBack",
                     {"OpenBlackBGMenu", "OpenCustomBGMenu", "OpenBlackBGMenu", "OpenHelpLineMenu", "OpenCustomization"},
                     "colour", "", "line", {"black", "custom"}, "Color Customization"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Shop, OnlyTheListedButtonsMove) {
  // From the start, selecting the colour item moves the colour and line buttons, hides
  // the black one and leaves the hidden custom button where the content put it.
  const eng::Vec3 customAt = gm->customBgBtn->localPosition();
  ASSERT_TRUE(Call("OpenCustomization"));
  EXPECT_EQ(gm->customBgBtn->localPosition().x, customAt.x);
  EXPECT_EQ(gm->customBgBtn->localPosition().y, customAt.y);
  // The black button keeps its place while hidden and comes back to the right.
  ASSERT_TRUE(Call("OpenHelpLineMenu"));
  EXPECT_TRUE(gm->blackBgBtn->activeSelf());
}

// One handler has three outcomes: it selects an item that is not in the centre, opens the buy
// panel of a selected item not yet owned, and opens the settings once it is owned.
TEST_F(Shop, PressingTheSelectedItemOpensItsBuyPanelOrItsSettings) {
  ASSERT_TRUE(Call("OpenBlackBGMenu"));  // selects only
  EXPECT_FALSE(Showing(gm->buyBlackBgPanel));
  ASSERT_TRUE(Call("OpenBlackBGMenu"));
  EXPECT_TRUE(Showing(gm->buyBlackBgPanel));
  Call("CloseBuyBlackBG");
  // Only the flag in memory is set, with no payment and nothing stored by the test. Black is still
  // selected after its buy panel closed, so the next press opens and does not merely select.
  gm->gotBlackBG = true;
  ASSERT_TRUE(Call("OpenBlackBGMenu"));
  EXPECT_TRUE(Showing(gm->blackBgSettingsPanel));
  EXPECT_FALSE(gm->revivesText->node().activeSelf());  // the settings cover its place
  // Back closes one layer at a time, first the settings and then the shop beneath them.
  ASSERT_TRUE(Call("Back"));
  EXPECT_FALSE(Showing(gm->blackBgSettingsPanel));
  EXPECT_TRUE(gm->revivesText->node().activeSelf());
  EXPECT_TRUE(Showing(gm->shopCanvas));
  ASSERT_TRUE(Call("Back"));
  EXPECT_FALSE(Showing(gm->shopCanvas));
}

TEST_F(Shop, ALanguageChangeRenamesTheSelectedItemAndThePanelTitles) {
  ASSERT_TRUE(Call("OpenBlackBGMenu"));
  ASSERT_TRUE(Call("SelectLanguage", std::string("LT")));
  EXPECT_EQ(Text(gm->shopItemNameText), "Juodas Fonas");
  // The title is found by its position as the panel's second child, so reordering the panel's
  // children breaks this lookup.
  EXPECT_EQ(Text(gm->buyBlackBgPanel->child(1)->getComponent<eng::Label>()), "Juodas Fonas");
  EXPECT_EQ(Text(gm->customizationCanvas->child(1)->getComponent<eng::Label>()), "Spalvos Keitiklis");
  ASSERT_TRUE(Call("SelectLanguage", std::string("EN")));
}

// ---- purchases ----

struct PurchaseCase {
  const char* name;
  const char* buy;
  // Panel() turns this text into the node, and a name it does not compare gives the custom
  // background panel.
  const char* panel;  // field of the buy panel
  int price;
  const char* key;
  int keyValue;  // for "cancc" 1 stands for true
  const char* event;
};

class Purchase : public Shop, public ::testing::WithParamInterface<PurchaseCase> {
 protected:
  eng::Node* Panel() {
    const std::string p = GetParam().panel;
    if (p == "buyCustomPanel") return gm->buyCustomPanel;
    if (p == "buyHelpLnPanel") return gm->buyHelpLnPanel;
    if (p == "buyBlackBgPanel") return gm->buyBlackBgPanel;
    return gm->buyCustomBgPanel;
  }
  // The colour option is stored as a bool and the other three as ints; both are folded into an int
  // so that one table column can hold the expected value.
  int Key() {
    const PurchaseCase& c = GetParam();
    return std::string(c.key) == "cancc" ? (fake.prefs.GetBool(c.key) ? 1 : 0) : fake.prefs.GetInt(c.key);
  }
  // Searches the whole recorded list, so the event counts wherever it stands among the others.
  bool Sent() {
    for (const std::string& e : fake.analytics.events)
      if (e == std::string("Event ") + GetParam().event) return true;
    return false;
  }
};

TEST_P(Purchase, WithExactlyThePriceTakesItAllAndStoresTheOption) {
  const PurchaseCase& c = GetParam();
  // Exactly the price is the lowest count that may buy: 20 revives for the black background leave
  // 0. A check for more than the price would fail here.
  gm->revives = c.price;
  Panel()->setActive(true);
  ASSERT_TRUE(Call(c.buy));
  EXPECT_EQ(gm->revives, 0);
  EXPECT_EQ(fake.prefs.GetInt("revv"), 0);
  EXPECT_EQ(Text(gm->revivesText), "0");
  EXPECT_EQ(Key(), c.keyValue);
  EXPECT_FALSE(Showing(Panel()));
  EXPECT_TRUE(Sent());
  // A second purchase is ignored.
  gm->revives = 500;
  // 500 revives cover every price in the table, so only the ownership can stop this purchase. Call
  // still reports success, since the handler was found and ran.
  ASSERT_TRUE(Call(c.buy));
  EXPECT_EQ(gm->revives, 500);
}

TEST_P(Purchase, OneReviveShortChangesNothing) {
  const PurchaseCase& c = GetParam();
  gm->revives = c.price - 1;
  // The whole store is compared afterwards, so a write to any key shows up, not only one to the
  // count or the option.
  const auto before = fake.prefs.values;
  Panel()->setActive(true);
  ASSERT_TRUE(Call(c.buy));
  EXPECT_EQ(gm->revives, c.price - 1);
  EXPECT_EQ(fake.prefs.values, before);
  EXPECT_TRUE(Showing(Panel()));  // stays open; the notice says why
  EXPECT_FALSE(Sent());
  EXPECT_FALSE(gm->gotColorChanger || gm->gotHelpLine || gm->gotBlackBG || gm->gotCustomBG);
}

TEST_P(Purchase, ThePriceStaysPaidAfterARestart) {
  // More than the price, stored, so a purchase that lowers only the count in memory
  // shows up as revives given back by the next start.
  const PurchaseCase& c = GetParam();
  // For the black background 57 revives are stored and 20 are spent. Had the purchase left 57 in
  // the store, the restarted game would show 57 in place of 37.
  gm->revives = c.price + 37;
  fake.prefs.SetInt("revv", gm->revives);
  Panel()->setActive(true);
  ASSERT_TRUE(Call(c.buy));
  ASSERT_EQ(gm->revives, 37);
  // The old world goes before the new one is built on the same fake platform, so the stored values
  // are what carries over. gm points into the old world until it is assigned again, and must not
  // be used in between.
  world.reset();
  world = BuildGameWorld(fake.platform, gametest::SourceDir() + "/assets", 540, 1170);
  gm = world->gm;
  Frame();
  EXPECT_EQ(gm->revives, 37) << "the restarted game gave the price back";
  EXPECT_EQ(Key(), c.keyValue) << "the restarted game forgot the purchase";
}

// The stored values differ by option and also follow the switch. Tests below see hln and gbbg go
// from 9 to 8 when their switch is turned off, and gcbg from 5 to 7 when its switch is turned on.
INSTANTIATE_TEST_SUITE_P(
    Options, Purchase,
    ::testing::Values(PurchaseCase{"Colour", "BuyCustomization", "buyCustomPanel", 100, "cancc", 1, "buy_rgb"},
                      PurchaseCase{"GuidanceLine", "BuyHelpLine", "buyHelpLnPanel", 50, "hln", 9, "buy_help_line"},
                      PurchaseCase{"BlackBackground", "BuyBlackBG", "buyBlackBgPanel", 20, "gbbg", 9,
                                   "buy_background_black"},
                      PurchaseCase{"CustomBackground", "BuyCustomBG", "buyCustomBgPanel", 100, "gcbg", 5,
                                   "buy_background_custom"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Shop, TheSelectedItemShowsItsPriceUntilItIsOwned) {
  // The label is looked up afresh on each call. A missing one gives a text that fails the
  // comparison readably, where a null node would crash the test.
  auto status = [&] {
    for (const eng::Node* c : gm->shopCanvas->children())
      if (c->name() == "itemStatus") return Text(c->getComponent<eng::Label>());
    return std::string("<no status>");
  };
  EXPECT_EQ(status(), "Price: 50 revives");  // the guidance line is selected first
  ASSERT_TRUE(Call("OpenCustomization"));
  EXPECT_EQ(status(), "Price: 100 revives");
  gm->revives = 100;
  ASSERT_TRUE(Call("OpenCustomization"));
  ASSERT_TRUE(Call("BuyCustomization"));
  EXPECT_EQ(status(), "\u2713 Owned");
  // Black is hidden while colour is in the centre, so the walk goes through the guidance line, as
  // a player's would.
  ASSERT_TRUE(Call("OpenHelpLineMenu"));
  ASSERT_TRUE(Call("OpenBlackBGMenu"));
  EXPECT_EQ(status(), "Price: 20 revives");
}

TEST_F(Shop, TheColourOptionBoughtStoresWhiteAndLeavesTheSpritesInTheirOwnColours) {
  const eng::Color balloon = gm->playerSprite->color, line = gm->playerLnSprite->color;
  gm->revives = 100;
  ASSERT_TRUE(Call("BuyCustomization"));
  // White is the neutral tint: the colours are multiplied, so a stored 1 in each component leaves
  // both sprites as they were.
  for (const char* k : {"r1", "g1", "b1", "r2", "g2", "b2"}) EXPECT_FLOAT_EQ(fake.prefs.GetFloat(k), 1.0f) << k;
  EXPECT_TRUE(Near(gm->playerSprite->color, balloon));
  EXPECT_TRUE(Near(gm->playerLnSprite->color, line));
}

TEST_F(Shop, TheBlackBackgroundBoughtIsSwitchedOnAndTheCustomColourTurnsWhite) {
  gm->revives = 20;
  ASSERT_TRUE(Call("BuyBlackBG"));
  EXPECT_TRUE(gm->isBlackBG);
  EXPECT_TRUE(gm->blackBgSwitch->isOn());
  EXPECT_TRUE(Near(gm->customColor, {1, 1, 1, 1}));
}

TEST_F(Shop, TheCustomBackgroundBoughtWhileBlackIsOnSwitchesBlackOff) {
  // 20 for black and 100 for custom use up all 120. Black comes first because its purchase
  // switches it on, which gives the second purchase something to switch off; custom itself starts
  // switched off.
  gm->revives = 120;
  ASSERT_TRUE(Call("BuyBlackBG"));
  ASSERT_TRUE(Call("BuyCustomBG"));
  EXPECT_EQ(fake.prefs.GetInt("gcbg"), 5);
  EXPECT_FALSE(gm->isCustomBG);
  EXPECT_FALSE(gm->customBgSwitch->isOn());
  EXPECT_FALSE(gm->isBlackBG);
  EXPECT_FALSE(gm->blackBgSwitch->isOn());
  EXPECT_EQ(fake.prefs.GetInt("gbbg"), 8);
}

TEST_F(Shop, TheGuidanceLineShowsAtOnceWhenBoughtAndFollowsItsSwitch) {
  ASSERT_FALSE(gm->balloonLineTransform->activeSelf());
  gm->revives = 50;
  ASSERT_TRUE(Call("BuyHelpLine"));
  EXPECT_TRUE(gm->balloonLineTransform->activeSelf());
  EXPECT_TRUE(gm->helpLnSwitch->isOn());
  // setIsOn runs the switch's handler, which hides the line and stores the new state in the same
  // step.
  gm->helpLnSwitch->setIsOn(false);
  EXPECT_FALSE(gm->balloonLineTransform->activeSelf());
  EXPECT_EQ(fake.prefs.GetInt("hln"), 8);
}

TEST_F(Shop, TheGuidanceLineShowsAtOnceEvenWhenItsSwitchWasLeftOn) {
  // Owned before (the switch stayed on), then lost through the cloud record.
  gm->helpLnSwitch->setIsOnWithoutNotify(true);
  gm->revives = 50;
  // The switch is already on, so the purchase cannot count on a change from off to on to show the
  // line.
  ASSERT_TRUE(Call("BuyHelpLine"));
  EXPECT_TRUE(gm->balloonLineTransform->activeSelf());
}

// ---- the colour sliders ----

struct SliderCase {
  // Used only to name the test; the slider itself is picked by the two indices below.
  const char* slider;
  int group;      // 0 balloon, 1 line
  int component;  // 0 r, 1 g, 2 b
};

class ColourSlider : public Shop, public ::testing::WithParamInterface<SliderCase> {};

TEST_P(ColourSlider, SetsOneComponentAndItsGroupsPreviewAndStoresNothing) {
  const SliderCase& c = GetParam();
  // The order of these tables has to match the group and component numbers of SliderCase.
  eng::Slider* sliders[2][3] = {{gm->rSlider, gm->gSlider, gm->bSlider}, {gm->rSlider2, gm->gSlider2, gm->bSlider2}};
  eng::Image* previews[2] = {gm->balloonPreview, gm->linePreview};
  const eng::Color spriteBefore = gm->playerSprite->color;
  const auto before = fake.prefs.values;
  sliders[c.group][c.component]->setValue(0.25f);
  // Everything starts white, so one component differs. For gSlider2, group 1 and component 1, the
  // line preview becomes 1, 0.25, 1, the balloon preview stays white, and of the six values only
  // gValue2 is 0.25.
  float want[3] = {1, 1, 1};
  want[c.component] = 0.25f;
  EXPECT_TRUE(Near(previews[c.group]->color, {want[0], want[1], want[2], 1}));
  EXPECT_TRUE(Near(previews[1 - c.group]->color, {1, 1, 1, 1}));
  const float values[2][3] = {{gm->rValue, gm->gValue, gm->bValue}, {gm->rValue2, gm->gValue2, gm->bValue2}};
  for (int g = 0; g < 2; ++g)
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(values[g][k], g == c.group ? want[k] : 1.0f) << g << k;
  // The move is only remembered in this flag; storing and tinting wait until the panel closes.
  EXPECT_TRUE(gm->changedColor);
  EXPECT_EQ(fake.prefs.values, before);
  EXPECT_TRUE(Near(gm->playerSprite->color, spriteBefore));
}

INSTANTIATE_TEST_SUITE_P(Six, ColourSlider,
                         ::testing::Values(SliderCase{"rSlider", 0, 0}, SliderCase{"gSlider", 0, 1},
                                           SliderCase{"bSlider", 0, 2}, SliderCase{"rSlider2", 1, 0},
                                           SliderCase{"gSlider2", 1, 1}, SliderCase{"bSlider2", 1, 2}),
                         [](const auto& info) { return std::string(info.param.slider); });

class OwnedColours : public Shop {
 protected:
  void SetUp() override {
    Shop::SetUp();
    gm->revives = 100;
    ASSERT_TRUE(Call("BuyCustomization"));
    // The purchase stored r1 as 1. With the key gone, finding it later proves that closing the
    // panel wrote it.
    fake.prefs.values.erase("r1");
  }
  void OpenColourPanel() {
    ASSERT_TRUE(Call("OpenCustomization"));  // selects
    ASSERT_TRUE(Call("OpenCustomization"));  // opens
    ASSERT_TRUE(Showing(gm->customizationCanvas));
  }
};

TEST_F(OwnedColours, OpeningAndClosingWithoutAMoveWritesNothing) {
  OpenColourPanel();
  const auto before = fake.prefs.values;
  ASSERT_TRUE(Call("CloseCustomization"));
  EXPECT_FALSE(Showing(gm->customizationCanvas));
  EXPECT_EQ(fake.prefs.values, before);
}

TEST_F(OwnedColours, RedAtZeroTintsTheBalloonCyanWhenThePanelCloses) {
  OpenColourPanel();
  // Slide moves the slider through the interface at its node, and an empty string means that it
  // worked.
  ASSERT_EQ(world->ui->Slide(gm->rSlider->node(), 0), "");
  EXPECT_TRUE(Near(gm->playerSprite->color, {1, 1, 1, 1}));  // not before the panel closes
  ASSERT_TRUE(Call("Back"));
  EXPECT_FALSE(Showing(gm->customizationCanvas));
  EXPECT_TRUE(Near(gm->playerSprite->color, {0, 1, 1, 1}));
  EXPECT_TRUE(Near(gm->playerLnSprite->color, {1, 1, 1, 1}));
  // The key's presence is checked first, so that a stored 0 is not confused with a value that was
  // never written.
  ASSERT_TRUE(fake.prefs.HasKey("r1"));
  EXPECT_FLOAT_EQ(fake.prefs.GetFloat("r1"), 0);
}

TEST_F(OwnedColours, TheTintMultipliesTheSpritesOwnColour) {
  // A sprite colour other than white tells multiplying from replacing: 0.5 times 0.5 gives 0.25,
  // 0.8 times 0.5 gives 0.4, and blue keeps 1 because bValue is still 1.
  gm->playerSpriteColor = {0.5f, 0.8f, 1, 1};
  gm->rValue = 0.5f;
  gm->gValue = 0.5f;
  ASSERT_TRUE(Call("ApplyColors"));
  EXPECT_TRUE(Near(gm->playerSprite->color, {0.25f, 0.4f, 1, 1}));
}

// ---- backgrounds ----

class OwnedBackgrounds : public Shop {
 protected:
  void SetUp() override {
    Shop::SetUp();
    gm->revives = 120;
    ASSERT_TRUE(Call("BuyCustomBG"));
    // Black is bought last and so stays switched on. In the other order, buying custom would
    // switch it off, and the test of black winning needs it on.
    ASSERT_TRUE(Call("BuyBlackBG"));
    fake.prefs.values.erase("bg_r");
    fake.prefs.values.erase("bg_g");
    fake.prefs.values.erase("bg_b");
  }
};

// Unlike the colour panel, which writes nothing when no slider moved, this one stores its three
// components at every close. SetUp erased the keys, so they can only come from this close.
TEST_F(OwnedBackgrounds, ClosingTheCustomPanelWithoutAMoveStillStoresTheColour) {
  ASSERT_TRUE(Call("OpenBlackBGMenu"));
  ASSERT_TRUE(Call("OpenCustomBGMenu"));
  // The first press brought custom to the centre from beside black; this second one opens its
  // settings, as it is owned.
  ASSERT_TRUE(Call("OpenCustomBGMenu"));
  ASSERT_TRUE(Showing(gm->customBgSettingsPanel));
  ASSERT_TRUE(Call("Back"));
  EXPECT_FALSE(Showing(gm->customBgSettingsPanel));
  for (const char* k : {"bg_r", "bg_g", "bg_b"}) {
    ASSERT_TRUE(fake.prefs.HasKey(k)) << k;
    EXPECT_FLOAT_EQ(fake.prefs.GetFloat(k), 1.0f) << k;
  }
}

TEST_F(OwnedBackgrounds, BlackWinsOverCustomAndSwitchingItOffShowsCustomFromTheNextRun) {
  // Blue is left alone at 1, which gives the 0.2, 0.4, 1 expected in the preview here and in the
  // sky at the end.
  gm->bg_rSlider->setValue(0.2f);
  gm->bg_gSlider->setValue(0.4f);
  ASSERT_TRUE(Near(gm->bgPreview->color, {0.2f, 0.4f, 1, 1}));
  ASSERT_TRUE(Call("CloseCustomBG"));
  // Turning custom on does not turn black off, so both flags are true when the run starts and the
  // game has to choose between them.
  gm->customBgSwitch->setIsOn(true);
  ASSERT_TRUE(gm->isCustomBG);
  EXPECT_EQ(fake.prefs.GetInt("gcbg"), 7);
  ASSERT_TRUE(gm->isBlackBG);
  ASSERT_TRUE(Call("CloseShop"));

  StartRun("normal");
  EXPECT_TRUE(Near(gm->cam->backgroundColor, gm->blackColor));
  gm->blackBgSwitch->setIsOn(false);
  EXPECT_EQ(fake.prefs.GetInt("gbbg"), 8);
  Frames(3);
  EXPECT_TRUE(Near(gm->cam->backgroundColor, gm->blackColor));  // this run keeps its sky
  // The sky is chosen when a run starts, so the switch turned off during the last run shows only
  // after leaving it and starting another.
  ASSERT_TRUE(Call("LeaveLevel"));
  ASSERT_TRUE(Call("PlayNormalGame"));  // normal mode is selected: this starts the run
  ASSERT_FALSE(gm->lost);
  EXPECT_TRUE(Near(gm->cam->backgroundColor, {0.2f, 0.4f, 1, 1}));
}

TEST_F(Shop, TheCustomSwitchDoesNothingUnowned) {
  gm->customBgSwitch->setIsOn(true);
  EXPECT_FALSE(gm->isCustomBG);
  // No key may appear at all, since even a stored "off" would be a trace of an option that was
  // never bought.
  EXPECT_FALSE(fake.prefs.HasKey("gcbg"));
}

}  // namespace
}  // namespace gametest
