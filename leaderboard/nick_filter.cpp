// Reading the banned-word list and testing nicknames against it.
#include "leaderboard/nick_filter.h"

#include <fstream>

#include "leaderboard/board_text.h"
#include "platform/engine/loader.h"

namespace leaderboard {

std::vector<std::string> LoadBannedWords(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw eng::LoadError(path + ": cannot read the banned-word list");
  std::vector<std::string> words;
  std::string line;
  while (std::getline(in, line)) {
    const size_t a = line.find_first_not_of(" \t\r");
    if (a == std::string::npos || line[a] == '#') continue;
    const size_t b = line.find_last_not_of(" \t\r");
    std::string w = line.substr(a, b - a + 1);
    for (char& c : w)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    words.push_back(std::move(w));
  }
  if (words.empty()) throw eng::LoadError(path + ": the banned-word list holds no word");
  return words;
}

bool ContainsBannedWord(const std::string& nickname, const std::vector<std::string>& words) {
  // The words are Latin letters, so lowering the Latin letters is enough to match any case.
  std::string lower = nickname;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const std::string& w : words)
    if (lower.find(w) != std::string::npos) return true;
  return false;
}

bool LongEnough(const std::string& nickname) { return CountCharacters(nickname) > 2; }

}  // namespace leaderboard
