// The automation script: one command a line, '#' starts a comment. Parsed up front so a
// wrong line is reported (with its number) before anything runs. See docs/automation.md.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace app {

struct ScriptCommand {
  int line = 0;          // 1-based line number in the file
  std::string verb;      // "frames", "call", "pointer", "expect-text", ...
  std::vector<std::string> args;  // words after the verb (the last may be the rest of the line)
  std::string source;    // the line as written, for messages
};

struct ScriptError {
  int line;
  std::string message;
};

// Parses a whole script. On the first bad line returns the error instead.
std::variant<std::vector<ScriptCommand>, ScriptError> ParseScript(const std::string& text);

// Splits the text after a verb into words; a word may be "quoted" (with \" \\ \n escapes).
// Returns nullopt on an unterminated quote.
std::optional<std::vector<std::string>> SplitWords(const std::string& text);

// "until EXPECT-LINE [within S]": the expect line to wait for and the limit in seconds
// of wall time (10 when not given). Nullopt when the words are no such line.
struct UntilLine {
  std::string verb;
  std::vector<std::string> args;
  double seconds = 10;
};
std::optional<UntilLine> SplitUntil(const std::vector<std::string>& words);

// Number parsing shared by the parser, the runner and the flags; the whole text must
// be the number, in decimal (no hex, no leading '+' or spaces).
// A finite decimal number ("2", "-1.5", "1e3").
bool ParseNumber(const std::string& s, double& out);
// A finite number that fits a float.
bool ParseFloat(const std::string& s, float& out);
// A whole number in decimal digits with an optional '-', within [lo, hi]. Returns "" or
// what is wrong ("must be a whole number", "is out of range"), for messages that name
// the line or the flag.
std::string ParseWhole(const std::string& s, long long lo, long long hi, long long& out);
bool ParseBool(const std::string& s, bool& out);

}  // namespace app
