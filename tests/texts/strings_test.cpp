// The text table: language selection, the texts whose spaces and letters are easy to
// get wrong, and that the game's font can draw every letter of every language.
#include "ui/strings.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

// Checks the text table that Strings keeps in static members. A list of language codes drives
// ChangeLanguage, and the current texts are compared, member by member, with what Strings::Texts
// returns for the same language; other tests pin exact strings by language and field name. The
// last test turns the texts of EN, LT and RU into code points and asks the font for a glyph of
// each. The current language is shared by the whole process and these tests do not put it back, so
// a test that depends on it must call ChangeLanguage first.
struct LanguageCase {
  const char* name;
  std::string code;
  std::string language;  // current code afterwards
  std::string highscore;  // String1 afterwards
  std::string resolution;  // String23 afterwards
};

class ChangeLanguageTest : public ::testing::TestWithParam<LanguageCase> {};

// Every field, reached through its own member, to catch a text put in the wrong field.
const std::map<std::string, std::string*> kFields = {
    {"String1", &Strings::String1},   {"String3", &Strings::String3},   {"String6", &Strings::String6},
    {"String7", &Strings::String7},   {"String8", &Strings::String8},   {"String9", &Strings::String9},
    {"String10", &Strings::String10}, {"String11", &Strings::String11}, {"String13", &Strings::String13},
    {"String14", &Strings::String14}, {"String15", &Strings::String15}, {"String16", &Strings::String16},
    {"String17", &Strings::String17}, {"String18", &Strings::String18}, {"String19", &Strings::String19},
    {"String20", &Strings::String20}, {"String21", &Strings::String21}, {"String22", &Strings::String22},
    {"String23", &Strings::String23}, {"String24", &Strings::String24}, {"String25", &Strings::String25},
    {"String26", &Strings::String26}, {"String27", &Strings::String27}, {"String28", &Strings::String28},
    {"String30", &Strings::String30}, {"String31", &Strings::String31}, {"String32", &Strings::String32},
    {"String33", &Strings::String33}, {"String34", &Strings::String34}, {"String36", &Strings::String36},
    {"String37", &Strings::String37}, {"String38", &Strings::String38}, {"String39", &Strings::String39},
    {"String40", &Strings::String40}, {"String41", &Strings::String41}, {"String42", &Strings::String42},
};

// Compares two routes to the same texts: the static members that ChangeLanguage filled, and the
// name and text pairs from Texts for the language now current. Two texts swapped between members
// show up as mismatches under both field names.
TEST_P(ChangeLanguageTest, FillsTheTextsOfTheCodeOrEnglish) {
  Strings::ChangeLanguage("RU");  // start from another language than most cases expect
  Strings::ChangeLanguage(GetParam().code);
  EXPECT_EQ(Strings::Language, GetParam().language);
  EXPECT_EQ(Strings::String1, GetParam().highscore);
  EXPECT_EQ(Strings::String23, GetParam().resolution);
  const auto texts = Strings::Texts(Strings::Language);
  std::map<std::string, std::string> byField(texts.begin(), texts.end());
  // With equal sizes, and each name of kFields found below, the two sets of names must be the
  // same. A field added to the table therefore also needs its entry in kFields, or this stops the
  // test.
  ASSERT_EQ(byField.size(), kFields.size());
  for (const auto& [field, member] : kFields) {
    // Checked before the lookup below, because operator[] on a map would insert an empty text for
    // a missing name.
    ASSERT_TRUE(byField.count(field)) << field;
    EXPECT_EQ(*member, byField[field]) << field;
    EXPECT_FALSE(member->empty()) << field;
  }
}

// Codes must match exactly: an unlisted code, a lower-case one and an empty one are all expected
// to end as "EN", in the texts and in Strings::Language alike.
INSTANTIATE_TEST_SUITE_P(Codes, ChangeLanguageTest,
                         ::testing::Values(LanguageCase{"English", "EN", "EN", "Highscore", "Resolution"},
                                           LanguageCase{"Lithuanian", "LT", "LT", "Rekordas", "Kokyb\u0117"},
                                           LanguageCase{"Russian", "RU", "RU", "\u0420\u0435\u043a\u043e\u0440\u0434",
                                                        "\u041a\u0430\u0447\u0435\u0441\u0442\u0432\u043e"},
                                           LanguageCase{"German", "DE", "EN", "Highscore", "Resolution"},
                                           LanguageCase{"LowerCase", "lt", "EN", "Highscore", "Resolution"},
                                           LanguageCase{"Empty", "", "EN", "Highscore", "Resolution"}),
                         [](const auto& info) { return std::string(info.param.name); });

std::string Text(const std::string& language, const std::string& field) {
  for (const auto& [name, text] : Strings::Texts(language)) {
    if (name == field) return text;
  }
  // ADD_FAILURE can be used in a function that returns a value, where a fatal ASSERT cannot. The
  // test goes on with an empty text, so its own comparison usually fails as well.
  ADD_FAILURE() << field << " missing in " << language;
  return {};
}

TEST(StringsTest, SpacesAndLettersThatAreEasyToGetWrong) {
  EXPECT_EQ(Text("EN", "String17"), "Confirm");
  // The spaces on both sides are part of the expected text here and in Russian, while the English
  // one has none.
  EXPECT_EQ(Text("LT", "String17"), " Patvirtinti ");
  EXPECT_EQ(Text("RU", "String17"), " \u041f\u043e\u0434\u0442\u0432\u0435\u0440\u0434\u0438\u0442\u044c ");
  EXPECT_EQ(Text("RU", "String19"), "\u041f\u0435\u0440\u0435\u0432\u0435\u0440\u043d\u0443\u0442\u044b\u0435 "
                                    "\u0443\u043f\u0440\u0430\u0432\u043b\u0435\u043d\u0438\u044f ");
  EXPECT_EQ(Text("EN", "String19"), "Inverted controls");
  // The Russian String23 is all Cyrillic ("Качество"): no Latin a after the ve.
  const std::string ru23 = Text("RU", "String23");
  // Spelled out as UTF-8 bytes, two for each of the eight letters, so a look-alike Latin letter,
  // which takes a single byte, cannot pass unseen.
  EXPECT_EQ(ru23, "\xD0\x9A\xD0\xB0\xD1\x87\xD0\xB5\xD1\x81\xD1\x82\xD0\xB2\xD0\xBE");
  EXPECT_EQ(Text("EN", "String18"), "You received ");
  EXPECT_EQ(Text("EN", "String6"), " Leave ");
  EXPECT_EQ(Text("EN", "String34"), "Couldn't get the leaderboard.");
}

// Only the side effects of Texts matter here, so its result is dropped. The current code and one
// Lithuanian text must survive the request for Russian.
TEST(StringsTest, TextsOfOneLanguageLeaveTheCurrentOnesAlone) {
  Strings::ChangeLanguage("LT");
  (void)Strings::Texts("RU");
  EXPECT_EQ(Strings::Language, "LT");
  EXPECT_EQ(Strings::String21, "Taip");
}

// Decodes UTF-8; false on a malformed sequence.
bool Decode(const std::string& s, std::vector<Uint32>& out) {
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The high bits of the first byte give the length of the sequence: 0xD0 >> 5 is 6, so two
    // bytes. A continuation byte (0x80 to 0xBF) matches no case and gives 0, which is refused
    // below.
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    // The mask drops the length bits of the first byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. For D0 9A this leaves 0x10, and the loop makes it (0x10 << 6) | 0x1A = 0x41A.
    Uint32 cp = len == 1 ? c : c & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
      const unsigned char cc = static_cast<unsigned char>(s[i + k]);
      // Each following byte must begin with the bits 10. On failure the code points decoded so far
      // stay in out, so the caller should not use them.
      if ((cc >> 6) != 2) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    out.push_back(cp);
    i += len;
  }
  return true;
}

TEST(StringsFontTest, DejaVuSansDrawsEveryLetterOfEveryLanguage) {
  ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
  TTF_Font* font = TTF_OpenFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 24);
  ASSERT_NE(font, nullptr) << TTF_GetError();
  // Problems are gathered here instead of failing at the first, so one run names every text and
  // letter concerned.
  std::string missing;
  for (const char* language : {"EN", "LT", "RU"}) {
    for (const auto& [field, text] : Strings::Texts(language)) {
      std::vector<Uint32> cps;
      if (!Decode(text, cps)) {
        missing += std::string(" ") + language + "/" + field + ": not UTF-8;";
        continue;
      }
      for (Uint32 cp : cps) {
        // The 32-bit call takes whole code points, as Decode yields them, and returns 0 when the
        // font has no glyph.
        if (!TTF_GlyphIsProvided32(font, cp)) {
          char buf[32];
          std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
          missing += std::string(" ") + language + "/" + field + ": " + buf + ";";
        }
      }
    }
  }
  // The font must be closed while the library is still initialised, hence before TTF_Quit.
  TTF_CloseFont(font);
  TTF_Quit();
  EXPECT_TRUE(missing.empty()) << "not in the font:" << missing;
}

}  // namespace
