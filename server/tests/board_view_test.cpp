// The list text the game reads: the 299-character cut and the check value.
#include <gtest/gtest.h>

#include "server/board_view.h"

namespace vs {
namespace {

std::vector<Entry> Entries(const std::string& stem, int n, std::int64_t top) {
  std::vector<Entry> out;
  for (int i = 0; i < n; ++i) out.push_back({stem + std::to_string(i % 10), top - i});
  return out;
}

TEST(BoardView, JoinsNamesAndScoresBestFirst) {
  BoardView v = BuildBoardView({{"Ana", 30}, {"Bo b", 20}, {"Cy", 10}}, 10);
  EXPECT_EQ(v.text, "Ana|30|Bo b|20|Cy|10");
  EXPECT_EQ(v.shown, 3u);
  EXPECT_EQ(v.check, 0) << "a board with fewer entries than the list length lets every best in";
}

TEST(BoardView, EmptyBoard) {
  BoardView v = BuildBoardView({}, 10);
  EXPECT_EQ(v.text, "");
  EXPECT_EQ(v.check, 0);
}

TEST(BoardView, FullBoardChecksAgainstTheLowestShown) {
  BoardView v = BuildBoardView(Entries("Pl", 5, 500), 5);
  EXPECT_EQ(v.shown, 5u);
  EXPECT_EQ(v.check, 496);
  // More entries than the list length: only the list length counts.
  BoardView w = BuildBoardView(Entries("Pl", 8, 500), 5);
  EXPECT_EQ(w.shown, 5u);
  EXPECT_EQ(w.check, 496);
}

// 16-character names with 4-digit scores: 21 characters an entry plus a bar between
// entries, so 13 entries take 285 characters and a 14th would make 307.
struct CutCase {
  const char* label;
  std::string stem;  // 15 characters; the entry number adds the 16th
};

class ViewCut : public testing::TestWithParam<CutCase> {};

TEST_P(ViewCut, KeepsTheMostEntriesThatFitIn299Characters) {
  BoardView v = BuildBoardView(Entries(GetParam().stem, 20, 9999), 20);
  EXPECT_EQ(v.shown, 13u);
  EXPECT_EQ(v.check, 9999 - 12) << "the check follows the entries shown";
  std::u32string decoded;
  std::size_t chars = 0;
  for (char c : v.text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++chars;
  EXPECT_EQ(chars, 13u * 21u + 12u);
  EXPECT_LE(chars, kMaxViewCharacters);
}

INSTANTIATE_TEST_SUITE_P(Names, ViewCut,
                         testing::Values(CutCase{"latin", "Abcdefghijklmno"},
                                         CutCase{"cyrillic", "Жёлтыйшарвнебес"},   // 2 bytes a letter
                                         CutCase{"devanagari", "नमस्तेदुनियाकहा"}),  // 3 bytes a code point
                         [](const auto& info) { return std::string(info.param.label); });

TEST(BoardView, ExactlyTwoHundredNinetyNineCharactersFit) {
  // Entry "name|score": a 16-letter name and a 6-digit score is 23 characters; 12 entries
  // with 11 bars make 287; a 13th entry "Abcdefghijk|1" (13) with its bar makes 301;
  // "Abcdefghi|1" (11) with its bar makes exactly 299.
  std::vector<Entry> top;
  for (int i = 0; i < 12; ++i) top.push_back({"Abcdefghijklmno" + std::to_string(i % 10), 999999 - i});
  auto withLast = [&](const std::string& name) {
    auto t = top;
    t.push_back({name, 1});
    return BuildBoardView(t, 20);
  };
  BoardView fits = withLast("Abcdefghi");
  EXPECT_EQ(fits.shown, 13u);
  EXPECT_EQ(fits.text.size(), 299u);
  BoardView over = withLast("Abcdefghijk");
  EXPECT_EQ(over.shown, 12u);
  EXPECT_EQ(over.text.size(), 287u);
}

TEST(BoardView, CharactersThatWouldBreakTheListShowAsQuestionMarks) {
  BoardView v = BuildBoardView({{"a|b", 3}, {"<script>", 2}, {"x\ny", 1}}, 10);
  EXPECT_EQ(v.text, "a?b|3|?script?|2|x?y|1");
  EXPECT_EQ(v.entries[1].name, "<script>") << "the entries keep the stored name for the web page";
}

}  // namespace
}  // namespace vs
