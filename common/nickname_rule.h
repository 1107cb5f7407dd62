// The nickname rule the game's nickname panel and the leaderboard server both apply:
// normalising (NFKC, trimmed), the length and character checks, the banned-word search,
// and the keys under which two names count as the same name or as a banned one.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nickname {

// Lengths in code points of the normalised name.
inline constexpr std::size_t kMinLength = 3;
inline constexpr std::size_t kMaxLength = 16;

// Every refusal the server sends because of the nickname starts with this, after a 400
// status: the game forgets a remembered name it sees refused so.
inline constexpr std::string_view kRefusalPrefix = "the nickname ";

// In the order the checks run: the first that fails is the verdict.
enum class Problem {
  None,
  Encoding,    // not valid UTF-8
  Invisible,   // nothing but combining marks, fillers, format or control characters
  TooShort,    // fewer than kMinLength code points once normalised (empty included)
  TooLong,     // more than kMaxLength
  Characters,  // a character other than letters, digits, marks, space, '_', '-', '.'
  BannedWord,  // holds a word of the banned-word list, however disguised
};

struct Verdict {
  Problem problem = Problem::None;
  std::string name;  // the normalised name (empty when the text is not UTF-8)
};

// NFKC, then white space trimmed at both ends; nullopt when `raw` is not valid UTF-8
// (overlong forms, surrogates, values above U+10FFFF, cut sequences).
std::optional<std::string> Normalise(std::string_view raw);

// Whether the text is well-formed UTF-8, by the rule Normalise applies, without ICU.
bool IsUtf8(std::string_view text);

// Code points of valid UTF-8.
std::size_t CountCodePoints(std::string_view utf8);

// The banned words, each searched for in a name through BanForms().
class BannedWords {
 public:
  BannedWords() = default;
  explicit BannedWords(std::vector<std::string> words);
  // One word a line; blank lines and lines starting with '#' are skipped, white space
  // around a word is trimmed. Throws std::runtime_error naming the file when it cannot be
  // read, a line is not UTF-8 or it holds no word.
  static BannedWords Load(const std::string& path);
  // The same reading and checks, without working out the words' keys and without ICU
  // (which Load wakes, and with it the normaliser and confusable tables): for a game
  // that checks a name only when one is typed.
  static std::vector<std::string> ReadList(const std::string& path);

  // The first word found in the name, or empty.
  std::string FindIn(std::string_view name) const;
  const std::vector<std::string>& words() const { return words_; }
  std::size_t size() const { return words_.size(); }

 private:
  std::vector<std::string> words_;
  std::vector<std::string> keys_;  // BanKey of each word
};

// The whole rule: normalise, then the checks in the order of Problem.
Verdict Check(std::string_view raw, const BannedWords& banned);

// Two names that look the same have the same key: normalised, case-folded (U+0130 İ
// folds to i), and reduced to ICU's confusable skeleton (Cyrillic а and Latin a, rn and m).
// Spaces, digits and punctuation count, so "Bob 1" and "Bob 2" differ.
std::string SameNameKey(std::string_view name);

// The key a ban compares: SameNameKey's steps with everything but letters left out
// before the skeleton is taken (marks, punctuation, spaces, digits, symbols), so a dot,
// space, digit or accent put into a banned name does not hide it.
std::string BanKey(std::string_view name);

}  // namespace nickname
