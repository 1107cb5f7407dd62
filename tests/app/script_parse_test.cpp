// The automation script's parser and the command-line flags: wrong input is refused
// with the line (or flag) named; good input keeps its words.
#include <gtest/gtest.h>

#include "app/options.h"
#include "app/script.h"

namespace {

struct BadLine {
  const char* script;
  int line;
  const char* words;  // expected in the message
};

class ScriptErrors : public ::testing::TestWithParam<BadLine> {};

// ParseScript returns either the commands or one ScriptError. The alternative is asserted first,
// because std::get on the wrong one throws and would hide which script was accepted by mistake.
TEST_P(ScriptErrors, NamesTheLineAndTheProblem) {
  auto result = app::ParseScript(GetParam().script);
  ASSERT_TRUE(std::holds_alternative<app::ScriptError>(result)) << GetParam().script;
  auto err = std::get<app::ScriptError>(result);
  EXPECT_EQ(err.line, GetParam().line);
  // Only a part of the message is compared, so its wording can change around the expected words
  // without breaking the table.
  EXPECT_NE(err.message.find(GetParam().words), std::string::npos) << err.message;
}

// Each row breaks one rule, and rows with two lines also show that the good first line isn't
// blamed. A new command or argument type should get a row here for each way its input can be
// refused. The limits differ by command: 3000000000 is refused as an int preference because it is
// above 2147483647, the largest 32-bit value.
INSTANTIATE_TEST_SUITE_P(
    Table, ScriptErrors,
    ::testing::Values(BadLine{"frames 10\njump 3\n", 2, "unknown command"},
                      BadLine{"frames ten", 1, "whole number"},
                      BadLine{"frames 1.5", 1, "whole number"},
                      BadLine{"# comment\n\nseconds -1", 3, "negative"},
                      BadLine{"pointer down 10", 1, "usage"},
                      BadLine{"pointer sideways 1 2", 1, "down, move or up"},
                      BadLine{"pointer down world 1 x", 1, "must be a number"},
                      BadLine{"toggle invert maybe", 1, "on or off"},
                      BadLine{"pref set revv integer 3", 1, "int, float, string or bool"},
                      BadLine{"pref set revv int 3.5", 1, "whole number"},
                      BadLine{"pref set touch bool yes", 1, "true or false"},
                      BadLine{"reachability wifi", 1, "none, local or mobile"},
                      BadLine{"type nick \"unclosed", 1, "unterminated quote"},
                      BadLine{"expect-shown menuCanvas perhaps", 1, "true or false"},
                      BadLine{"call", 1, "usage"},
                      BadLine{"call A b c", 1, "usage"},
                      // Whole numbers are read as integers: no exponent, no hex, no wrap.
                      BadLine{"frames 2\nframes 1e3", 2, "frames N must be a whole number"},
                      BadLine{"frames 0x10", 1, "whole number"},
                      BadLine{"frames 99999999999999999999", 1, "out of range"},
                      BadLine{"pref set k int 3000000000", 1, "int value is out of range"},
                      BadLine{"pref set k int 1e3", 1, "whole number"},
                      BadLine{"pointer down 1e40 2", 1, "X must be a number"},
                      BadLine{"seconds inf", 1, "must be a number"},
                      BadLine{"expect-quit now", 1, "usage"}));

// Covers what splitting a line into words must keep. A # outside quotes starts a comment, even
// after a command, while the # inside "Jonas  Ė #1" is text. The two spaces inside the quotes stay
// two, and the non-ASCII letter passes through unchanged.
TEST(ScriptParse, KeepsQuotedWordsAndSkipsComments) {
  auto result = app::ParseScript(
      "# a run\n"
      "frames 3   # warm up\n"
      "type enterNick \"Jonas  Ė #1\"\n"
      "expect-text scoreText \"\"\n"
      "pointer down world -1.5 2\n");
  ASSERT_TRUE(std::holds_alternative<std::vector<app::ScriptCommand>>(result));
  auto cmds = std::get<std::vector<app::ScriptCommand>>(result);
  // The size is asserted before any indexing, since reading past the end of the vector would be
  // undefined. Five script lines give four commands because the comment line gives none.
  ASSERT_EQ(cmds.size(), 4u);
  EXPECT_EQ(cmds[0].line, 2);
  EXPECT_EQ(cmds[0].args, std::vector<std::string>{"3"});
  // The arguments leave out the command word, so args[0] is enterNick and args[1] is the quoted
  // text.
  EXPECT_EQ(cmds[1].args[1], "Jonas  Ė #1");
  // An empty pair of quotes still counts as a word. Dropping it would leave expect-text without
  // the value to compare.
  EXPECT_EQ(cmds[2].args[1], "");
  // Numbers stay as text in the parsed command, so "-1.5" is compared as a string.
  EXPECT_EQ(cmds[3].args, (std::vector<std::string>{"down", "world", "-1.5", "2"}));
}

// The flags are listed without the program name, which the test adds itself.
struct BadFlags {
  std::vector<const char*> argv;
  const char* words;
};

class FlagErrors : public ::testing::TestWithParam<BadFlags> {};

TEST_P(FlagErrors, AreRefusedWithAMessage) {
  auto argv = GetParam().argv;
  // Real arguments begin with the program name, so one is put in front before parsing. The vector
  // is a copy of the parameter, which is const and can't be changed.
  argv.insert(argv.begin(), "vaylo");
  auto result = app::ParseOptions(static_cast<int>(argv.size()), argv.data());
  ASSERT_TRUE(std::holds_alternative<app::OptionsError>(result));
  EXPECT_NE(std::get<app::OptionsError>(result).message.find(GetParam().words), std::string::npos)
      << std::get<app::OptionsError>(result).message;
}

// Most rows pair a flag with a bad value; "--seed" and "--data-dir" alone check a flag that ends
// the line with no value after it. 18446744073709551616 is 2^64, one more than an unsigned 64-bit
// seed can hold, so it must be refused and not wrap to 0. A third part in 540x1170x3 is refused,
// not ignored.
INSTANTIATE_TEST_SUITE_P(Table, FlagErrors,
                         ::testing::Values(BadFlags{{"--bogus"}, "unknown option"},
                                           BadFlags{{"--seed"}, "--seed"},
                                           BadFlags{{"--seed", "-3"}, "--seed"},
                                           BadFlags{{"--frames", "1e3x"}, "--frames"},
                                           BadFlags{{"--window", "540"}, "WxH"},
                                           BadFlags{{"--window", "540x1170x3"}, "WxH"},
                                           BadFlags{{"--frame-dt", "0"}, "--frame-dt"},
                                           BadFlags{{"--data-dir"}, "needs a value"},
                                           BadFlags{{"--reachability", "wifi"}, "none, local or mobile"},
                                           BadFlags{{"--seed", "1e3"}, "--seed needs a whole number"},
                                           BadFlags{{"--seed", "18446744073709551616"}, "--seed 18446744073709551616 is out of range"},
                                           BadFlags{{"--frames", "0x10"}, "--frames must be a whole number"},
                                           BadFlags{{"--frames", "99999999999999999999"}, "--frames is out of range"},
                                           BadFlags{{"--system-language", "C"}, "--system-language"}));

TEST(Flags, GoodValuesAreTaken) {
  const char* argv[] = {"vaylo", "--headless", "--seed", "42", "--window", "600x1300", "--frames", "120",
                        "--frame-dt", "0.02", "--data-dir", "/tmp/x"};
  // The count has to match the array: the program name, --headless and five flags with a value
  // each make 12. A smaller number would cut off the last value.
  auto result = app::ParseOptions(12, argv);
  ASSERT_TRUE(std::holds_alternative<app::Options>(result));
  auto o = std::get<app::Options>(result);
  EXPECT_TRUE(o.headless);
  // The seed is read through a dereference, so it must have been set by the flag for this check to
  // be valid.
  EXPECT_EQ(*o.seed, 42u);
  EXPECT_EQ(o.windowW, 600);
  EXPECT_EQ(o.windowH, 1300);
  EXPECT_EQ(o.frames, 120);
  EXPECT_DOUBLE_EQ(o.frameDt, 0.02);
  EXPECT_EQ(o.dataDir, "/tmp/x");
}

TEST(Flags, TheLargestSeedIsKeptExactly) {
  // Above 2^53 a double would round it.
  const char* argv[] = {"vaylo", "--seed", "18446744073709551615"};
  // The value is 2^64 - 1, the largest unsigned 64-bit number. As a double it would round up to
  // 2^64, so the comparison holds only if the text was read as an integer all the way.
  auto result = app::ParseOptions(3, argv);
  ASSERT_TRUE(std::holds_alternative<app::Options>(result));
  EXPECT_EQ(*std::get<app::Options>(result).seed, 18446744073709551615ull);
}

// The pair holds the text given to the flag and the language that must end up in the options.
class SystemLanguageFlag : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(SystemLanguageFlag, IsReadAsALocale) {
  const char* argv[] = {"vaylo", "--system-language", GetParam().first};
  auto result = app::ParseOptions(3, argv);
  ASSERT_TRUE(std::holds_alternative<app::Options>(result));
  EXPECT_EQ(std::get<app::Options>(result).systemLanguage, GetParam().second);
}

// Letter case, region and encoding are all dropped: lt_LT.UTF-8 is taken as lt and Ru-RU as ru.
// The value "C" names no language and is refused in the flag errors above.
INSTANTIATE_TEST_SUITE_P(Forms, SystemLanguageFlag,
                         ::testing::Values(std::pair{"LT", "lt"}, std::pair{"lt", "lt"},
                                           std::pair{"lt_LT.UTF-8", "lt"}, std::pair{"Ru-RU", "ru"}));

}  // namespace
