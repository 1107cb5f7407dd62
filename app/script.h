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

// Number parsing shared by the parser and the runner (whole text must be a number).
bool ParseNumber(const std::string& s, double& out);
bool ParseBool(const std::string& s, bool& out);

}  // namespace app
