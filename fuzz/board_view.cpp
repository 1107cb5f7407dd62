// Fuzz target: a leaderboard view's answer as the game reads it: repaired to UTF-8,
// counted in characters, and, when short enough to show, laid out as the board's markup
// and split into the label's runs. Names from the server must never open markup: the
// runs hold one medal for each of the first three entries and one line per entry.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_target.h"
#include "leaderboard/board_text.h"
#include "platform/ui/widgets.h"

VAYLO_FUZZ_TARGET(board_view) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  const std::string text = leaderboard::ValidUtf8(body);
  // Repaired text is left as it is by a second repair.
  if (leaderboard::ValidUtf8(text) != text) std::abort();
  // Every character comes from one to four bytes of the answer.
  const std::size_t characters = leaderboard::CountCharacters(text);
  if (characters > body.size() || characters * 4 < body.size()) std::abort();
  if (characters >= leaderboard::kMaxViewCharacters) return 0;  // refused, as the game does

  const std::size_t entries = (std::count(text.begin(), text.end(), '|') + 1) / 2;
  const std::string markup = leaderboard::BoardMarkup(text);
  std::size_t medals = 0, lines = 0;
  for (const eng::RichLabel::Run& run : eng::RichLabel::Parse(markup, 30.0f, eng::Color{1, 1, 1, 1})) {
    if (run.spriteIndex >= 0) ++medals;
    if (run.newline) ++lines;
  }
  if (medals != std::min<std::size_t>(entries, 3) || lines != entries) std::abort();
  return 0;
}
