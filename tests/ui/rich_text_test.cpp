// Rich-text markup of the leaderboard label: styled runs, sprites, literal fallbacks,
// and escaping of names that come from other players.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/widgets.h"

namespace eng {
namespace {

using Runs = std::vector<RichLabel::Run>;
// The size 40 appears in none of the size tags below, so a run that reports it can only have the
// base style, not one left over from a tag.
constexpr float kBase = 40;
constexpr Color kWhite{1, 1, 1, 1};
constexpr Color kRed{1, 0, 0, 1};

// A newline run adds "\n" whatever its text holds. Sprite runs have empty text, so they leave no
// trace here and need checks of their own.
std::string VisibleText(const Runs& runs) {
  std::string out;
  for (const auto& r : runs) out += r.newline ? "\n" : r.text;
  return out;
}

TEST(RichLabelParse, PlainTextIsOneBaseRun) {
  Runs runs = RichLabel::Parse("Hello", kBase, kWhite);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].text, "Hello");
  EXPECT_EQ(runs[0].size, kBase);
  EXPECT_EQ(runs[0].color, kWhite);
  // Empty markup gives no runs at all, not one empty run, so runs[0] exists only after a size
  // check.
  EXPECT_TRUE(RichLabel::Parse("", kBase, kWhite).empty());
}

// A closing tag brings back the style that was in force before its opening tag, not the base
// style. Here "c" is 30 and red, "d" falls back to white but stays at 30, and "e" is back at 40.
TEST(RichLabelParse, NestedTagsRestoreOuterStyleOnClose) {
  Runs runs = RichLabel::Parse("a<size=30>b<color=#FF0000>c</color>d</size>e", kBase, kWhite);
  ASSERT_EQ(runs.size(), 5u);
  EXPECT_EQ(runs[0].text, "a");
  EXPECT_EQ(runs[0].size, kBase);
  EXPECT_EQ(runs[1].text, "b");
  EXPECT_EQ(runs[1].size, 30);
  EXPECT_EQ(runs[1].color, kWhite);
  EXPECT_EQ(runs[2].text, "c");
  EXPECT_EQ(runs[2].size, 30);
  EXPECT_EQ(runs[2].color, kRed);
  EXPECT_EQ(runs[3].text, "d");
  EXPECT_EQ(runs[3].color, kWhite);
  EXPECT_EQ(runs[3].size, 30);
  EXPECT_EQ(runs[4].text, "e");
  EXPECT_EQ(runs[4].size, kBase);
}

// Size and colour must be tracked apart. With one shared stack, </size> would end the colour
// opened last. As it is, "x" is 20 and red, "y" is 40 and still red, and "z" is 40 and white.
TEST(RichLabelParse, SizeAndColorCloseIndependently) {
  // Crossed closing order still closes each tag where it was opened.
  Runs runs = RichLabel::Parse("<size=20><color=#FF0000>x</size>y</color>z", kBase, kWhite);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].size, 20);
  EXPECT_EQ(runs[0].color, kRed);
  EXPECT_EQ(runs[1].text, "y");
  EXPECT_EQ(runs[1].size, kBase);
  EXPECT_EQ(runs[1].color, kRed);
  EXPECT_EQ(runs[2].text, "z");
  EXPECT_EQ(runs[2].color, kWhite);
}

TEST(RichLabelParse, ColorWithAlpha) {
  Runs runs = RichLabel::Parse("<color=#00FF0080>g</color>", kBase, kWhite);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_FLOAT_EQ(runs[0].color.g, 1);
  EXPECT_FLOAT_EQ(runs[0].color.r, 0);
  // The last two of eight hex digits are alpha: 80 is 128, and 128 / 255 is about 0.502. The
  // six-digit form gives alpha 1, as the comparisons with kRed and kWhite show.
  EXPECT_NEAR(runs[0].color.a, 128 / 255.0f, 1e-6);
}

TEST(RichLabelParse, SpriteTagGivesSpriteRunInCurrentSize) {
  Runs runs = RichLabel::Parse("<size=38><sprite=\"medals\" index=\"2\"></size>Ann", kBase, kWhite);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].spriteSet, "medals");
  EXPECT_EQ(runs[0].spriteIndex, 2);
  EXPECT_TRUE(runs[0].text.empty());
  EXPECT_EQ(runs[0].size, 38);
  EXPECT_EQ(runs[1].text, "Ann");
  // An empty spriteSet is what tells a text run from a sprite run.
  EXPECT_TRUE(runs[1].spriteSet.empty());
  EXPECT_EQ(runs[1].size, kBase);
}

TEST(RichLabelParse, LeaderboardLinesSplitAtNewlines) {
  std::string markup =
      "<size=30><color=#FFFFFF>4. </color></size>Bob<size=28><color=#E6E164> 120</color></size>\n"
      "<size=30><color=#FFFFFF>5. </color></size>Eve<size=28><color=#E6E164> 99</color></size>\n";
  // The base colour is red here, so the untagged names can be told from the white entry numbers.
  Runs runs = RichLabel::Parse(markup, kBase, kRed);
  // Four runs for a line: number, name, score and line break. The final "\n" gets its own run too,
  // with no empty run after it.
  ASSERT_EQ(runs.size(), 8u);
  EXPECT_EQ(runs[0].text, "4. ");
  EXPECT_EQ(runs[0].size, 30);
  EXPECT_EQ(runs[0].color, kWhite);
  EXPECT_EQ(runs[1].text, "Bob");
  EXPECT_EQ(runs[1].color, kRed);
  EXPECT_EQ(runs[2].text, " 120");
  EXPECT_EQ(runs[2].size, 28);
  EXPECT_NEAR(runs[2].color.g, 0xE1 / 255.0f, 1e-6);
  EXPECT_TRUE(runs[3].newline);
  EXPECT_EQ(runs[4].text, "5. ");
  EXPECT_TRUE(runs[7].newline);
  EXPECT_EQ(VisibleText(runs), "4. Bob 120\n5. Eve 99\n");
}

// Markup that is not a tag we know stays exactly as written, in the base style.
class RichLabelLiteral : public ::testing::TestWithParam<const char*> {};

TEST_P(RichLabelLiteral, ShownAsWritten) {
  std::string markup = GetParam();
  Runs runs = RichLabel::Parse(markup, kBase, kWhite);
  // The joined text is compared, not the number of runs, so the parser may split a literal
  // wherever it likes. The case with a line break inside the tag passes through a newline run.
  EXPECT_EQ(VisibleText(runs), markup);
  for (const auto& r : runs) {
    EXPECT_EQ(r.size, kBase) << r.text;
    EXPECT_EQ(r.color, kWhite) << r.text;
    EXPECT_TRUE(r.spriteSet.empty()) << r.text;
  }
}

// Together the cases fix the grammar: a size must be a number above zero, a colour "#" with six or
// eight hex digits, a sprite needs a set name and a numeric index, and spaces inside the brackets
// spoil a tag. A closing tag with nothing open is plain text.
INSTANTIATE_TEST_SUITE_P(
    UnknownMalformedUnmatched, RichLabelLiteral,
    ::testing::Values("<b>bold</b>", "<i>", "a </size> b", "x</color>", "<size=abc>x", "<size=-3>x", "<size=0>x",
                      "<size=30", "size=30>", "<color=#GGHHII>x</color>", "<color=red>x", "<color=#FFF>x",
                      "<sprite=\"medals\">", "<sprite=\"medals\" index=\"x\">", "<sprite=\"\" index=\"1\">",
                      "< size=30>x", "<size=30 >x", "a < b > c", "<<>>", "<", ">", "<size=3\n>x"));

TEST(RichLabelParse, LiteralLessThanBeforeARealTag) {
  Runs runs = RichLabel::Parse("1 < 2 <size=20>big</size>", kBase, kWhite);
  ASSERT_EQ(runs.size(), 2u);
  // The lone "<" must not swallow the text up to the next ">", or the real size tag would be lost
  // with it.
  EXPECT_EQ(runs[0].text, "1 < 2 ");
  EXPECT_EQ(runs[1].text, "big");
  EXPECT_EQ(runs[1].size, 20);
}

// Names that try to open tags stay plain, readable text after Escape.
class RichLabelEscape : public ::testing::TestWithParam<const char*> {};

TEST_P(RichLabelEscape, OutsideTextNeverOpensATag) {
  std::string name = GetParam();
  std::string markup = "<size=30><color=#FFFFFF>4. </color></size>" + RichLabel::Escape(name) +
                       "<size=28><color=#E6E164> 7</color></size>";
  Runs runs = RichLabel::Parse(markup, kBase, kRed);
  ASSERT_GE(runs.size(), 3u);
  // Everything between the entry number and the score is the name, in the base style.
  std::string shown;
  // Skips the number in front and the score at the end. The name may come back as several runs, so
  // their texts are joined before the comparison.
  for (size_t i = 1; i + 1 < runs.size(); ++i) {
    EXPECT_EQ(runs[i].size, kBase);
    EXPECT_EQ(runs[i].color, kRed);
    EXPECT_TRUE(runs[i].spriteSet.empty());
    // A break kept in the name would push the score onto the next line of the leaderboard.
    EXPECT_FALSE(runs[i].newline);
    shown += runs[i].text;
  }
  // Readable: the same characters, with a look-alike for '<' and spaces for breaks.
  std::string expected;
  // Going byte by byte works for names such as "Žemaitė", because the bytes of a multi-byte UTF-8
  // character are never equal to an ASCII one.
  for (char c : name) {
    if (c == '<') expected += "\xE2\x80\xB9";  // U+2039
    else if (c == '\n' || c == '\r') expected += ' ';
    else expected += c;
  }
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(runs.back().text, " 7");
  // Tags closed inside the name must not disturb the style of the score behind it.
  EXPECT_EQ(runs.back().size, 28);
}

INSTANTIATE_TEST_SUITE_P(HostileNames, RichLabelEscape,
                         ::testing::Values("<size=200>HUGE</size>", "<color=#FF0000>red", "</color></size>x",
                                           "<sprite=\"medals\" index=\"0\">", "a<b", "<<size=3>>", "line\n<size=9>",
                                           "Žemaitė", "plain"));

}  // namespace
}  // namespace eng
