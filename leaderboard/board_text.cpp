// Decoding, counting and laying out the leaderboard view's text.
#include "leaderboard/board_text.h"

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

std::string BoardMarkup(const std::string& text) {
  const std::vector<std::string> fields = SplitBars(text);
  std::string out;
  for (size_t i = 0; i + 1 < fields.size(); i += 2) {
    // i = 0, 2, 4 give entries 1 to 3, with medal sprites 0 to 2; i = 6 gives entry 4.
    const size_t entry = i / 2 + 1;
    const std::string name = eng::RichLabel::Escape(fields[i]);
    const std::string score = eng::RichLabel::Escape(fields[i + 1]);
    if (entry <= 3) {
      out += "<size=38><sprite=\"medals\" index=\"" + std::to_string(entry - 1) + "\"></size>" + name;
    } else {
      out += "<size=30><color=#FFFFFF>" + std::to_string(entry) + ". </color></size>" + name;
    }
    out += "<size=28><color=#E6E164> " + score + "</color></size>\n";
  }
  return out;
}

}  // namespace leaderboard
