// Nickname rules shared by every submission: UTF-8, length, allowed characters and the
// banned-word list that the game's nickname filter reads too.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vs {

// Decodes UTF-8 into code points; nullopt for anything malformed (overlong forms,
// surrogates, values above U+10FFFF, cut sequences).
std::optional<std::u32string> DecodeUtf8(std::string_view s);
std::string EncodeUtf8(std::u32string_view s);
// Code points in valid UTF-8 (invalid bytes count one each).
std::size_t CountCodePoints(std::string_view s);

// The banned words, lower case, one a line in the shared file (blank lines and lines
// starting with '#' are skipped).
class BannedWords {
 public:
  BannedWords() = default;
  explicit BannedWords(std::vector<std::string> words);
  // Throws std::runtime_error when the file cannot be read or holds no word.
  static BannedWords Load(const std::string& path);

  // The first banned word found anywhere in the name after lower-casing, or empty.
  std::string FindIn(std::u32string_view name) const;
  std::size_t size() const { return words_.size(); }

 private:
  std::vector<std::string> words_;
};

enum class NameProblem { None, Encoding, Length, Characters, BannedWord };

struct NameCheck {
  NameProblem problem = NameProblem::None;
  std::string name;  // trimmed, when valid
};

// The nickname rules: valid UTF-8; 3 to 16 characters after trimming spaces at both ends;
// letters of any script, digits, space, '_', '-', '.'; no banned word.
NameCheck CheckNickname(std::string_view raw, const BannedWords& banned);

}  // namespace vs
