// The game's side of the nickname rule it shares with the leaderboard server
// (common/nickname_rule.h): the banned-word list (assets/banned_words.txt, the list the
// server reads), the rule applied to a typed nickname, and the server's refusal of one.
#pragma once

#include <string>
#include <vector>

#include "common/nickname_rule.h"
#include "platform/http.h"

namespace leaderboard {

// One word a line; blank lines and lines starting with '#' are skipped, surrounding white
// space is trimmed. Throws eng::LoadError naming the file when it cannot be read, a line
// is not UTF-8 or it holds no word.
std::vector<std::string> LoadBannedWords(const std::string& path);

// The shared rule over the game's banned words.
nickname::Verdict CheckNickname(const std::string& text, const std::vector<std::string>& words);

// Whether a submission's answer says the server refused the nickname itself (400, and the
// refusal text of the name's rule), not the score or the request.
bool NameRefused(const eng::HttpResult& r);

}  // namespace leaderboard
