// Nickname rules: UTF-8 decoding, character classes (ICU) and the banned-word search.
#include "server/nickname.h"

#include <unicode/uchar.h>

#include <fstream>
#include <stdexcept>

namespace vs {

// Turns the raw bytes of a submitted nickname into a trimmed, checked name or the reason it is
// refused. CheckNickname drives the work: it decodes to code points, so that length and character
// classes are judged per character and not per byte, then searches for banned words and encodes
// the result again. BannedWords::Load puts the list through the same decoding and lower-casing
// that FindIn applies to a name, which is what makes the two comparable.
std::optional<std::u32string> DecodeUtf8(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    char32_t cp;
    int extra;
    if (b < 0x80) {
      cp = b;
      extra = 0;
    } else if ((b & 0xE0) == 0xC0) {
      cp = b & 0x1F;
      extra = 1;
    } else if ((b & 0xF0) == 0xE0) {
      cp = b & 0x0F;
      extra = 2;
    } else if ((b & 0xF8) == 0xF0) {
      cp = b & 0x07;
      extra = 3;
    } else {
      return std::nullopt;
    }
    // The whole sequence must fit before its continuation bytes are read; "E2 82" at the end of
    // the input is refused here.
    if (i + static_cast<std::size_t>(extra) >= s.size() && extra > 0) return std::nullopt;
    for (int k = 1; k <= extra; ++k) {
      auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      if ((c & 0xC0) != 0x80) return std::nullopt;
      // Each continuation byte adds six bits: E2 82 AC starts with 0x02, becomes 0x82 and ends as
      // 0x20AC.
      cp = (cp << 6) | (c & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // kMin is the smallest value that needs this many extra bytes, so C0 80, which decodes to 0,
    // is refused as overlong. The upper bound also stops lead bytes F5 to F7, which the masks
    // above let through.
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    out.push_back(cp);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

std::string EncodeUtf8(std::u32string_view s) {
  std::string out;
  for (char32_t cp : s) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

std::size_t CountCodePoints(std::string_view s) {
  std::size_t n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

BannedWords::BannedWords(std::vector<std::string> words) : words_(std::move(words)) {}

BannedWords BannedWords::Load(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read the banned-word list " + path);
  std::vector<std::string> words;
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    auto decoded = DecodeUtf8(line.substr(start));
    if (!decoded) throw std::runtime_error(path + ": a line is not valid UTF-8");
    std::u32string lower;
    // The mapping must stay the same as in FindIn, or a listed word with capitals would no longer
    // match.
    for (char32_t cp : *decoded) lower.push_back(static_cast<char32_t>(u_tolower(static_cast<UChar32>(cp))));
    words.push_back(EncodeUtf8(lower));
  }
  if (words.empty()) throw std::runtime_error(path + ": the banned-word list is empty");
  return BannedWords(std::move(words));
}

std::string BannedWords::FindIn(std::u32string_view name) const {
  std::u32string lower;
  for (char32_t cp : name) lower.push_back(static_cast<char32_t>(u_tolower(static_cast<UChar32>(cp))));
  // Searching the encoded bytes is enough: in valid UTF-8 a match cannot begin in the middle of a
  // character. The words are tried in list order, and a hit inside a longer word counts too.
  std::string text = EncodeUtf8(lower);
  for (const std::string& w : words_)
    if (text.find(w) != std::string::npos) return w;
  return "";
}

namespace {
bool AllowedInName(char32_t cp) {
  if (cp < 0x80) {
    return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9') || cp == ' ' ||
           cp == '_' || cp == '-' || cp == '.';
  }
  auto c = static_cast<UChar32>(cp);
  // ASCII was settled above, so this concerns other scripts only, including their own decimal
  // digits.
  if (u_isUAlphabetic(c) || u_isdigit(c)) return true;
  // Vowel signs and other combining marks belong to the letters of many scripts.
  int8_t type = u_charType(c);
  return type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK;
}
}  // namespace

NameCheck CheckNickname(std::string_view raw, const BannedWords& banned) {
  auto decoded = DecodeUtf8(raw);
  if (!decoded) return {NameProblem::Encoding, ""};
  std::u32string& s = *decoded;
  std::size_t b = 0, e = s.size();
  while (b < e && s[b] == U' ') ++b;
  while (e > b && s[e - 1] == U' ') --e;
  // Trimming comes before the length check: "  Al " has five characters but leaves "Al", which is
  // too short. Only U+0020 is trimmed; an inner space stays.
  std::u32string name = s.substr(b, e - b);
  if (name.size() < 3 || name.size() > 16) return {NameProblem::Length, ""};
  for (char32_t cp : name)
    if (!AllowedInName(cp)) return {NameProblem::Characters, ""};
  if (!banned.FindIn(name).empty()) return {NameProblem::BannedWord, ""};
  return {NameProblem::None, EncodeUtf8(name)};
}

}  // namespace vs
