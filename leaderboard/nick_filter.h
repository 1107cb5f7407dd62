// The nickname filter: the banned-word list (assets/banned_words.txt, shared with the
// leaderboard server) and the test a typed nickname must pass.
#pragma once

#include <string>
#include <vector>

namespace leaderboard {

// One lower-case word a line; blank lines and lines starting with '#' are skipped,
// surrounding white space is trimmed. Throws eng::LoadError naming the file when it
// cannot be read or holds no word.
std::vector<std::string> LoadBannedWords(const std::string& path);

// True when the nickname, in lower case, contains any of the words anywhere.
bool ContainsBannedWord(const std::string& nickname, const std::vector<std::string>& words);

// A nickname is long enough at 3 characters (counted as characters, not bytes).
bool LongEnough(const std::string& nickname);

}  // namespace leaderboard
