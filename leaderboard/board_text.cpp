// Decoding, counting and laying out the leaderboard view's text.
#include "leaderboard/board_text.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/ui/widgets.h"

namespace leaderboard {

namespace {

// Length of the well-formed UTF-8 sequence at s[i] (no overlongs, no surrogates, at
// most U+10FFFF), 0 when there is none.
size_t SequenceAt(const std::string& s, size_t i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char c = b(0);
  if (c < 0x80) return 1;
  size_t n;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    // After E0, a second byte below A0 would encode a value under U+0800, which fits in two bytes;
    // after ED, one above 9F would give a surrogate.
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    // F0 needs at least 90 to reach U+10000; F4 90 80 80 would already be U+110000.
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // Tested before any later byte is read, so a character cut off at the end counts as malformed.
  if (i + n > s.size()) return 0;
  if (b(1) < lo || b(1) > hi) return 0;
  for (size_t k = 2; k < n; ++k)
    if ((b(k) & 0xC0) != 0x80) return 0;
  return n;
}

// Empty pieces are kept so that names and scores stay paired: "a||b|5" gives four fields, and
// empty text gives one empty field.
std::vector<std::string> SplitBars(const std::string& text) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t bar = text.find('|', start);
    fields.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return fields;
}

}  // namespace

std::string ValidUtf8(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    if (const size_t n = SequenceAt(bytes, i)) {
      out.append(bytes, i, n);
      i += n;
    } else {
      // Only one byte is given up, so a good character after a broken lead byte survives: E2 41
      // becomes U+FFFD, then "A".
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

size_t CountCharacters(const std::string& utf8) {
  size_t count = 0;
  // Continuation bytes look like 10xxxxxx, so each character counts once, at its first byte.
  for (char c : utf8)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  return count;
}

// One line of a board: the medal or the entry number, the name, the score (the label's
// rows take the first run for the rank and the last for the score).
static std::string EntryLine(size_t entry, const std::string& name, const std::string& score) {
  std::string out;
  if (entry <= 3) {
    out += "<size=38><sprite=\"medals\" index=\"" + std::to_string(entry - 1) + "\"></size>" + name;
  } else {
    out += "<size=30><color=#FFFFFF>" + std::to_string(entry) + ". </color></size>" + name;
  }
  return out + "<size=28><color=#E6E164> " + score + "</color></size>\n";
}

std::string BoardMarkup(const std::string& text) {
  const std::vector<std::string> fields = SplitBars(text);
  std::string out;
  for (size_t i = 0; i + 1 < fields.size(); i += 2)
    out += EntryLine(i / 2 + 1, eng::RichLabel::Escape(fields[i]), eng::RichLabel::Escape(fields[i + 1]));
  return out;
}

std::string VerifiedBoardMarkup(const std::string& text) {
  const std::vector<std::string> fields = SplitBars(text);
  std::string out;
  for (size_t i = 0; i + 3 < fields.size(); i += 4) {
    // The mark goes with the score, so the name stays the name (the player's own row is
    // found by it).
    const std::string mark = fields[i + 2] == "v" ? "\xE2\x9C\x93 " : "";
    out += EntryLine(i / 4 + 1, eng::RichLabel::Escape(fields[i]), mark + eng::RichLabel::Escape(fields[i + 1]));
  }
  return out;
}

std::string WinnerMarkup(const std::string& text, const std::string& caption) {
  const std::vector<std::string> fields = SplitBars(text);
  if (fields.size() < 2 || fields[0].empty()) return "";
  // A star in the rank column, the caption with the name, the score.
  return "<size=34><color=#F2C14E>\xE2\x98\x85</color></size><color=#A9B4CC>" + eng::RichLabel::Escape(caption) +
         " </color>" + eng::RichLabel::Escape(fields[0]) + "<size=28><color=#E6E164> " +
         eng::RichLabel::Escape(fields[1]) + "</color></size>\n";
}

int ParseLowestScore(const std::string& body) {
  const size_t a = body.find_first_not_of(" \t\r\n\v\f");
  if (a == std::string::npos) return 0;
  const size_t b = body.find_last_not_of(" \t\r\n\v\f");
  const std::string s = body.substr(a, b - a + 1);
  size_t i = (s[0] == '+' || s[0] == '-') ? 1 : 0;
  if (i == s.size()) return 0;
  for (size_t k = i; k < s.size(); ++k)
    if (s[k] < '0' || s[k] > '9') return 0;
  errno = 0;
  const long long v = std::strtoll(s.c_str(), nullptr, 10);
  if (errno != 0 || v < INT_MIN || v > INT_MAX) return 0;
  return static_cast<int>(v);
}

}  // namespace leaderboard
