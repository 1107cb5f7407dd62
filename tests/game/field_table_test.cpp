// The field table: reading fields as JSON, setting plain ones from text (and refusing
// bad text), and binding content nodes only to the right kind of node.
#include <gtest/gtest.h>

#include <set>

#include "world/field_table.h"
#include "tests/game/mini_scene.h"

namespace gametest {
namespace {

// Pairs the text given to the setter with the JSON the same field must then read back as.
struct SetCase {
  const char* field;
  const char* text;
  nlohmann::json expected;
};
class FieldSetTest : public ::testing::TestWithParam<SetCase> {};

TEST_P(FieldSetTest, SetsFromTextAndReadsBack) {
  MiniGame g;
  const SetCase& c = GetParam();
  // An empty string means success; any other result is the error message.
  EXPECT_EQ(SetGameField(*g.gm, c.field, c.text), "") << c.field;
  const GameField* f = FindGameField(c.field);
  ASSERT_NE(f, nullptr);
  // Reading through the table's own getter lets the test check protected fields as well.
  EXPECT_EQ(f->get(*g.gm), c.expected) << c.field;
}

// The fractions used, such as 7.5 and 0.25, are exact in binary, so a float read back as a JSON
// number compares equal. A bool takes "1" as well as "true", and a colour given without alpha gets
// an alpha of 1.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FieldSetTest,
    ::testing::Values(SetCase{"speed", "7.5", 7.5},                      // protected float
                      SetCase{"phase", "4", 4},                          // protected int
                      SetCase{"started", "true", true},                  // protected bool
                      SetCase{"leftWind", "1", true},                    // bool
                      SetCase{"lastBlock", "-3", -3},                    // int
                      SetCase{"windSpeed", "2.5", 2.5},                  // float
                      SetCase{"lNick", "Žaidėjas", "Žaidėjas"},          // string
                      SetCase{"acceleration", "0.25,0", nlohmann::json::array({0.25, 0.0})},
                      SetCase{"camStartPos", "1,2,-10", nlohmann::json::array({1.0, 2.0, -10.0})},
                      SetCase{"blackColor", "#FF0000", nlohmann::json::array({1.0, 0.0, 0.0, 1.0})}));

struct BadCase {
  const char* field;
  const char* text;
};
class FieldRefuseTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(FieldRefuseTest, RefusesAndKeepsTheValue) {
  MiniGame g;
  // Taken before the attempt so that the refused field can be compared with its earlier value,
  // whatever the default is.
  const nlohmann::json before = DumpGameFields(*g.gm);
  const std::string error = SetGameField(*g.gm, GetParam().field, GetParam().text);
  // The message has to name the field, not merely be non-empty.
  EXPECT_NE(error.find(GetParam().field), std::string::npos) << error;
  const nlohmann::json after = DumpGameFields(*g.gm);
  // An unknown field is not in the dump. Both dumps are const, and operator[] on a const JSON
  // object requires the key to exist, so the check must come first.
  if (before.contains(GetParam().field)) {
    EXPECT_EQ(after[GetParam().field], before[GetParam().field]);
  }
}

// A number must use up the whole text, hence "7.5x" fails. "99999999999" is beyond the 32-bit
// limit of 2147483647, and a vector needs all its components. References and pools cannot be set
// from text at all.
INSTANTIATE_TEST_SUITE_P(Texts, FieldRefuseTest,
                         ::testing::Values(BadCase{"speed", "fast"}, BadCase{"speed", "7.5x"}, BadCase{"speed", ""},
                                           BadCase{"speed", "nan"}, BadCase{"phase", "2.5"},
                                           BadCase{"phase", "99999999999"}, BadCase{"started", "yes"},
                                           BadCase{"acceleration", "1"}, BadCase{"blackColor", "red"},
                                           BadCase{"camTransform", "Camera"}, BadCase{"blocksPool", "1"},
                                           BadCase{"noSuchField", "1"}));

// A reference reads as the name of its node, whether the field holds the node or a component on
// it: the label in scoreText gives "Score". An unset reference reads as null.
TEST(FieldTableTest, ReferencesReadAsNodeNames) {
  MiniGame g;
  g.gm->scoreText = g.scene->CreateNode("Score")->addComponent<eng::Label>();
  g.gm->mBlocks.clear();
  const nlohmann::json dump = DumpGameFields(*g.gm);
  EXPECT_EQ(dump["camTransform"], "Camera");
  EXPECT_EQ(dump["cam"], "Camera");
  EXPECT_EQ(dump["scoreText"], "Score");
  EXPECT_TRUE(dump["menuCanvas"].is_null());
  EXPECT_EQ(dump["SAVE_NAME"], "vaylo_data");
  EXPECT_EQ(dump["bgColors"].size(), g.gm->bgColors.size());
  EXPECT_EQ(dump["clickSound"], "click");
}

TEST(FieldTableTest, NamesAreUnique) {
  std::set<std::string> names;
  // insert reports false in second when the name is already there. Fields are looked up by name,
  // so two entries with one name could not be told apart.
  for (const GameField& f : GameFields()) EXPECT_TRUE(names.insert(f.name).second) << f.name;
}

// An empty error means the binding is accepted.
struct BindCase {
  const char* field;
  const char* component;  // what the node carries: "none", "label", "rich", "image", "slider"
  const char* error;
};
class FieldBindTest : public ::testing::TestWithParam<BindCase> {};

TEST_P(FieldBindTest, ChecksTheNodeKind) {
  MiniGame g;
  eng::Node* n = g.scene->CreateNode("content");
  // The node gets at most one component; "none" matches no branch and leaves it bare.
  const std::string kind = GetParam().component;
  if (kind == "label") n->addComponent<eng::Label>();
  if (kind == "rich") n->addComponent<eng::RichLabel>();
  if (kind == "image") n->addComponent<eng::Image>();
  if (kind == "slider") n->addComponent<eng::Slider>();
  const GameField* f = FindGameField(GetParam().field);
  ASSERT_NE(f, nullptr);
  // Stops the test before an empty bind function could be called.
  ASSERT_TRUE(f->bind);
  EXPECT_EQ(f->bind(*g.gm, *n), GetParam().error);
  // Only an accepted binding is read back, and it must give the name of the node created above.
  if (std::string(GetParam().error).empty()) {
    EXPECT_EQ(f->get(*g.gm), "content");
  }
}

// A label field also takes a rich label, but leaderboardText does not take a plain one. A picture
// is not the same as an image, so stormExitImg refuses the latter. Fields that need just a node,
// such as menuCanvas, accept it with or without a component.
INSTANTIATE_TEST_SUITE_P(Kinds, FieldBindTest,
                         ::testing::Values(BindCase{"scoreText", "label", ""},
                                           BindCase{"scoreText", "rich", ""},
                                           BindCase{"scoreText", "image", "needs a label"},
                                           BindCase{"leaderboardText", "label", "needs a rich label"},
                                           BindCase{"leaderboardText", "rich", ""},
                                           BindCase{"languageBtnImg", "none", "needs an image"},
                                           BindCase{"stormExitImg", "image", "needs a picture"},
                                           BindCase{"rSlider", "label", "needs a slider"},
                                           BindCase{"helpLnSwitch", "slider", "needs a toggle"},
                                           BindCase{"menuCanvas", "none", ""},
                                           BindCase{"balloonTransform", "slider", ""}));

// These fields stay in the table and can be found by name, but their bind is empty, so code that
// binds content must test it before calling.
TEST(FieldTableTest, FieldsTheGameFillsItselfAreNotBound) {
  for (const char* name : {"cam", "blocksPool", "pickupRev", "scoreToBeatText", "lvlProgressBar", "playerSprite",
                           "balloonExtraHolderTransform", "selectedBlock"}) {
    const GameField* f = FindGameField(name);
    ASSERT_NE(f, nullptr) << name;
    EXPECT_FALSE(f->bind) << name;
  }
}

}  // namespace
}  // namespace gametest
