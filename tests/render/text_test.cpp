// Text: glyph coverage of the UI font, word wrapping and the texture cache's LRU.
#include "platform/sdl/text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/sdl/sdl_app.h"
#include "tests/render/offscreen.h"

namespace eng {
namespace {

TEST(FontProvidesAll, GameLanguagesAreCovered) {
  // The last text holds a line break and a tab, which must not be reported as missing glyphs.
  const char* texts[] = {"Resolution", "Kokybė: ąčęėįšųūž ĄČĘĖĮŠŲŪŽ", "Качество ёЁ", "Auflösung ß", "1.\n2.\t3"};
  for (const char* t : texts) {
    // Starts non-empty to show that a successful call clears the string.
    std::string missing = "untouched";
    EXPECT_TRUE(FontProvidesAll(t, &missing)) << t << " misses " << missing;
    EXPECT_EQ(missing, "");
  }
}

TEST(FontProvidesAll, NamesWhatIsMissing) {
  std::string missing;
  EXPECT_FALSE(FontProvidesAll("ok \xE6\xBC\xA2 ok \xE6\xBC\xA2", &missing));  // a CJK ideograph, twice
  EXPECT_EQ(missing, "\xE6\xBC\xA2") << "each missing character once";
  // The byte announces a two-byte character, but the text ends there. The report then describes
  // the fault instead of quoting a character.
  EXPECT_FALSE(FontProvidesAll("bad \xC3", &missing));
  EXPECT_NE(missing.find("invalid UTF-8"), std::string::npos) << missing;
  // The bytes spell "/" in two bytes where one is enough, which UTF-8 forbids. The null pointer
  // shows that the report is optional.
  EXPECT_FALSE(FontProvidesAll("\xC0\xAF", nullptr)) << "an overlong sequence is no character";
}

// Each test gets a new window and an empty cache with room for 3 entries, so render counts start
// at 0. Members are destroyed in reverse order: the cache goes before the fonts and the app whose
// renderer it was given.
class TextCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rendertest::OpenOffscreen(app, 200, 200));
    cache = std::make_unique<TextCache>(app.sdlRenderer(), fonts, 3);
  }
  TextRequest Request(const std::string& text, int wrap = 0) {
    TextRequest r;
    r.text = text;
    r.fontSize = 20;
    r.wrapWidth = wrap;
    return r;
  }
  SdlApp app;
  Fonts fonts;
  std::unique_ptr<TextCache> cache;
};

TEST_F(TextCacheTest, WrapsAtWordsWithinTheWidth) {
  const TextTexture* one = cache->Get(Request("Play again now"));
  ASSERT_NE(one->texture, nullptr);
  // The sizes are copied because the entry belongs to the cache and later calls to Get may evict
  // it.
  int oneW = one->w, oneH = one->h;
  const TextTexture* wrapped = cache->Get(Request("Play again now", oneW * 2 / 3));
  EXPECT_LE(wrapped->w, oneW * 2 / 3);
  EXPECT_GE(wrapped->h, oneH * 2) << "two lines";
  const TextTexture* broken = cache->Get(Request("Play\nagain"));
  EXPECT_GE(broken->h, oneH * 2) << "a line break starts a line";
  // Empty text still yields an entry that can be dereferenced, only without a texture.
  EXPECT_EQ(cache->Get(Request(""))->texture, nullptr);
}

TEST_F(TextCacheTest, ALoneQuestionMarkStaysWithTheWordBeforeIt) {
  // Wrapped just before the mark, "Leave the game ?" would put "?" on a line of its own.
  const int wordsW = cache->Get(Request("Leave the game"))->w;
  const int oneLineH = cache->Get(Request("Leave the game"))->h;
  const TextTexture* t = cache->Get(Request("Leave the game ?", wordsW + 1));
  EXPECT_LT(t->h, oneLineH * 2) << "the mark went to a line of its own";
}

TEST_F(TextCacheTest, KeepsTheMostRecentlyUsed) {
  // The renders count rises only on a miss. From newest to oldest the cache holds c, b, a; asking
  // for "a" again makes it a, c, b, so "d" pushes out "b".
  cache->Get(Request("a"));
  cache->Get(Request("b"));
  cache->Get(Request("c"));
  EXPECT_EQ(cache->renders(), 3u);
  cache->Get(Request("a"));  // now the most recent
  cache->Get(Request("d"));  // evicts "b"
  EXPECT_EQ(cache->size(), 3u);
  EXPECT_EQ(cache->renders(), 4u);
  cache->Get(Request("a"));
  cache->Get(Request("c"));
  EXPECT_EQ(cache->renders(), 4u) << "a and c stayed";
  // "d" is now the oldest and makes room, so the plain "a" is still cached when its bold form is
  // requested below.
  cache->Get(Request("b"));
  EXPECT_EQ(cache->renders(), 5u) << "b was evicted";

  TextRequest bold = Request("a");
  bold.bold = true;
  cache->Get(bold);
  TextRequest bigger = Request("a");
  bigger.pixelsPerUnit = 2;
  cache->Get(bigger);
  EXPECT_EQ(cache->renders(), 7u) << "style and size are part of the key";
}

TEST_F(TextCacheTest, TheKeyTellsApartWhatTheAlphaChanges) {
  // Markup runs bake the base colour's alpha in; a plain label's is applied when drawn.
  auto raster = TextModule()->makeRasteriser(FindFontFile("", false), FindFontFile("", true));
  for (bool rich : {false, true}) {
    TextRequest opaque = Request("<b>Best</b> 12"), faded = opaque;
    opaque.rich = faded.rich = rich;
    faded.color.a = 0.5f;
    const bool samePixels = raster->Render(opaque).argb == raster->Render(faded).argb;
    EXPECT_EQ(samePixels, !rich) << (rich ? "markup" : "plain");
    EXPECT_EQ(TextKey(opaque) == TextKey(faded), samePixels) << (rich ? "markup" : "plain");
  }
}

// A label of digits alone (the climbing score) is composed from its look's digits, each
// rasterised once: it must be the label rasterised whole, bit for bit, in every look.
struct DigitLook {
  const char* name;
  float fontSize, pixelsPerUnit;
  bool bold;
  Color color;
  Label::Align align;
  int wrap;
};

class ComposedDigits : public TextCacheTest, public ::testing::WithParamInterface<DigitLook> {};

TEST_P(ComposedDigits, AreTheLabelRasterisedWhole) {
  const DigitLook look = GetParam();
  auto raster = TextModule()->makeRasteriser(FindFontFile("", false), FindFontFile("", true));
  std::vector<std::string> numbers = {"0", "7", "10", "11", "2024", "99999", "1234567890", "8080808"};
  for (int i = 0; i < 100; ++i) numbers.push_back(std::to_string(i * 37 + 100));
  auto request = [&](const std::string& n) {
    TextRequest r = Request(n, look.wrap);
    r.fontSize = look.fontSize;
    r.pixelsPerUnit = look.pixelsPerUnit;
    r.bold = look.bold;
    r.color = look.color;
    r.align = look.align;
    return r;
  };
  // The look's first label of digits is rasterised whole; the digits are learnt at the next.
  const size_t first = cache->renders();
  cache->Get(request("5"));
  EXPECT_EQ(cache->renders(), first + 1);
  for (const std::string& n : numbers) {
    const TextRequest r = request(n);
    const size_t composedBefore = cache->composed();
    const TextTexture* t = cache->Get(r);
    ASSERT_NE(t->texture, nullptr) << n;
    EXPECT_EQ(cache->composed(), composedBefore + 1) << n << " should be composed from its digits";
    const TextPixels whole = raster->Render(r);
    ASSERT_EQ(t->w, whole.w) << n;
    ASSERT_EQ(t->h, whole.h) << n;
    EXPECT_TRUE(t->argb == whole.argb) << n << " differs from the label rasterised whole";
  }
  // Text other than digits, and digits past what the check covered, are rasterised whole.
  const size_t renders = cache->renders();
  cache->Get(Request("12 34"));
  cache->Get(Request("-5"));
  cache->Get(request("123456789012"));  // longer than the labels the digits were checked against
  EXPECT_EQ(cache->renders(), renders + 3);
}

INSTANTIATE_TEST_SUITE_P(
    Looks, ComposedDigits,
    ::testing::Values(DigitLook{"Score", 120, 1.1f, true, {1, 1, 1, 1}, Label::Align::Center, 0},
                      DigitLook{"ScoreShadow", 120, 1.1f, true, {0.16f, 0.14f, 0.3f, 1}, Label::Align::Center, 0},
                      DigitLook{"GoldFaded", 100, 0.93f, true, {1, 0.82f, 0.4f, 0.5f}, Label::Align::Right, 300},
                      DigitLook{"SmallRegular", 17, 1, false, {0.2f, 0.9f, 0.5f, 1}, Label::Align::Left, 0},
                      DigitLook{"OddScale", 37, 1.37f, false, {1, 1, 1, 1}, Label::Align::Center, 40}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace eng
