// The text side of the leaderboard view: the server's answer made valid UTF-8, counted
// in characters, and turned into the lines of the board's rich-text label.
#pragma once

#include <string>

namespace leaderboard {

// Views of this many characters or more are refused.
inline constexpr size_t kMaxViewCharacters = 300;

// The text with every byte that is not part of a well-formed UTF-8 character replaced
// by U+FFFD, so the label always gets text it can draw.
std::string ValidUtf8(const std::string& bytes);
// Characters (code points) of well-formed UTF-8 text.
size_t CountCharacters(const std::string& utf8);

// "name|score|name|score|..." as label lines: a medal for the first three, the entry
// number from the fourth, each score after its name. Names and scores are put in as
// plain text, so a name can never open markup. A final unpaired field is dropped.
std::string BoardMarkup(const std::string& text);

// Board.php's "name|score|mark|replay|..." as the same lines, a verified entry (mark
// "v") with a check mark before its score. A final incomplete entry is dropped.
std::string VerifiedBoardMarkup(const std::string& text);
// GetDailyWinner.php's "name|score|replay" as the line above the day's board ("" for an
// empty answer: that day's board was empty); `caption` is the localized "Yesterday".
std::string WinnerMarkup(const std::string& text, const std::string& caption);

// A score check's answer: a decimal integer with optional white space around it and an
// optional sign; anything else (or a number out of range) reads as 0.
int ParseLowestScore(const std::string& body);

}  // namespace leaderboard
