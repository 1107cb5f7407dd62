// Text: glyph coverage of the UI font, word wrapping and the texture cache's LRU.
#include "platform/sdl/text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/sdl/sdl_app.h"
#include "tests/render/offscreen.h"

namespace eng {
namespace {

TEST(FontProvidesAll, GameLanguagesAreCovered) {
  const char* texts[] = {"Resolution", "Kokybė: ąčęėįšųūž ĄČĘĖĮŠŲŪŽ", "Качество ёЁ", "Auflösung ß", "1.\n2.\t3"};
  for (const char* t : texts) {
    std::string missing = "untouched";
    EXPECT_TRUE(FontProvidesAll(t, &missing)) << t << " misses " << missing;
    EXPECT_EQ(missing, "");
  }
}

TEST(FontProvidesAll, NamesWhatIsMissing) {
  std::string missing;
  EXPECT_FALSE(FontProvidesAll("ok \xE6\xBC\xA2 ok \xE6\xBC\xA2", &missing));  // a CJK ideograph, twice
  EXPECT_EQ(missing, "\xE6\xBC\xA2") << "each missing character once";
  EXPECT_FALSE(FontProvidesAll("bad \xC3", &missing));
  EXPECT_NE(missing.find("invalid UTF-8"), std::string::npos) << missing;
  EXPECT_FALSE(FontProvidesAll("\xC0\xAF", nullptr)) << "an overlong sequence is no character";
}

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
  int oneW = one->w, oneH = one->h;
  const TextTexture* wrapped = cache->Get(Request("Play again now", oneW * 2 / 3));
  EXPECT_LE(wrapped->w, oneW * 2 / 3);
  EXPECT_GE(wrapped->h, oneH * 2) << "two lines";
  const TextTexture* broken = cache->Get(Request("Play\nagain"));
  EXPECT_GE(broken->h, oneH * 2) << "a line break starts a line";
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

}  // namespace
}  // namespace eng
