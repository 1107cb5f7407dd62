// The submission check: form parsing, the shared value in constant time, nickname and score.
#include "server/submission_rules.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <optional>

#include "server/hex_digit.h"

namespace vs {

// Decides the fate of one score submission without keeping any state between calls. Check takes
// the raw body through size, content type, field parsing, shared value, nickname and score in that
// order, and the first step that fails returns its Verdict, so later steps can rely on what
// earlier ones established. Refuse and RefuseName build the refusals, while an accepted submission
// returns the Verdict that CheckNickname filled with the normalised name, with the score added at
// the end.
const char* RefusalLabel(Refusal r) {
  switch (r) {
    case Refusal::None: return "none";
    case Refusal::TooLarge: return "too_large";
    case Refusal::NotForm: return "not_form";
    case Refusal::MalformedForm: return "malformed_form";
    case Refusal::UnknownField: return "unknown_field";
    case Refusal::RepeatedField: return "repeated_field";
    case Refusal::SharedValue: return "shared_value";
    case Refusal::MissingField: return "missing_field";
    case Refusal::NameEncoding: return "name_encoding";
    case Refusal::NameLength: return "name_length";
    case Refusal::NameCharacters: return "name_characters";
    case Refusal::NameInvisible: return "name_invisible";
    case Refusal::NameBannedWord: return "name_banned_word";
    case Refusal::NameBanned: return "name_banned";
    case Refusal::ScoreFormat: return "score_format";
    case Refusal::ScoreRange: return "score_range";
    case Refusal::RateLimited: return "rate_limited";
    case Refusal::VerifiedOnly: return "verified_only";
    case Refusal::Unavailable: return "unavailable";
  }
  // Reached only by a value outside the enumerators; with no default case, a compiler can warn
  // when a new Refusal lacks its label.
  return "none";
}

// Hashing first gives CRYPTO_memcmp two digests of the same fixed size whatever the input lengths,
// and it does not stop at the first differing byte.
bool SameSecret(std::string_view a, std::string_view b) {
  unsigned char da[SHA256_DIGEST_LENGTH], db[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(a.data()), a.size(), da);
  SHA256(reinterpret_cast<const unsigned char*>(b.data()), b.size(), db);
  return CRYPTO_memcmp(da, db, sizeof da) == 0;
}

// Decodes one form component ('+' is a space, %XX a byte); nullopt when an escape is broken.
std::optional<std::string> FormDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      // Both hex digits must lie inside the input: "%41" passes (0 + 2 < 3), "%4" is refused.
      if (i + 2 >= s.size()) return std::nullopt;
      int hi = HexValue(s[i + 1]), lo = HexValue(s[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      // "%41" gives 4 * 16 + 1 = 65, 'A'. A "%00" becomes a real zero byte in the result.
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

bool IsFormContentType(std::string_view ct) {
  // Without a ';' find returns npos and substr keeps the whole header.
  std::string_view media = ct.substr(0, ct.find(';'));
  while (!media.empty() && media.back() == ' ') media.remove_suffix(1);
  std::string lower;
  for (char c : media) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower == "application/x-www-form-urlencoded";
}

namespace {

Verdict Refuse(int status, Refusal r, std::string reason) {
  Verdict v;
  v.status = status;
  v.refusal = r;
  v.reason = std::move(reason);
  return v;
}

Verdict RefuseName(Refusal r, const std::string& what) {
  return Refuse(400, r, std::string(nickname::kRefusalPrefix) + what);
}

}  // namespace

// Maps each nickname problem to a 400 refusal; on success the status stays 200, the refusal None
// and the score 0 for the caller to fill.
Verdict CheckNickname(std::string_view raw, const BannedWords& banned) {
  nickname::Verdict name = nickname::Check(raw, banned);
  switch (name.problem) {
    case nickname::Problem::None: break;
    case nickname::Problem::Encoding: return RefuseName(Refusal::NameEncoding, "is not valid UTF-8");
    case nickname::Problem::Invisible: return RefuseName(Refusal::NameInvisible, "shows nothing visible");
    case nickname::Problem::TooShort:
    case nickname::Problem::TooLong:
      return RefuseName(Refusal::NameLength, "must be " + std::to_string(nickname::kMinLength) + " to " +
                                                 std::to_string(nickname::kMaxLength) + " characters long");
    case nickname::Problem::Characters:
      return RefuseName(Refusal::NameCharacters, "may hold letters, digits, spaces and _ - . only");
    case nickname::Problem::BannedWord: return RefuseName(Refusal::NameBannedWord, "is not allowed");
  }
  Verdict ok;
  ok.name = std::move(name.name);
  return ok;
}

SubmissionRules::SubmissionRules(std::string requestValue, BannedWords banned, ScoreCeilings ceilings)
    : requestValue_(std::move(requestValue)), banned_(std::move(banned)), ceilings_(ceilings) {}

Verdict SubmissionRules::Check(Board board, std::string_view contentType, std::string_view body) const {
  if (body.size() > kMaxSubmissionBytes) return Refuse(413, Refusal::TooLarge, "the form is larger than 1 KiB");
  if (!IsFormContentType(contentType))
    return Refuse(400, Refusal::NotForm, "the body must be an application/x-www-form-urlencoded form");

  // An optional tells an absent field from an empty one: "n=" counts as given and goes on to the
  // nickname check.
  std::optional<std::string> fields[3];  // n, s, scr
  static constexpr std::string_view kNames[] = {"n", "s", "scr"};
  std::size_t pos = 0;
  // An empty body skips the loop and is refused below for its missing request value. The <= lets a
  // trailing '&' produce one more, empty pair, so "n=a&" is malformed.
  while (pos <= body.size() && !body.empty()) {
    std::size_t amp = body.find('&', pos);
    std::string_view pair = body.substr(pos, amp == std::string_view::npos ? std::string_view::npos : amp - pos);
    // Only the first '=' splits, so "s=1=2" has the value "1=2".
    std::size_t eq = pair.find('=');
    if (pair.empty() || eq == std::string_view::npos)
      return Refuse(400, Refusal::MalformedForm, "the form is not well formed (expected name=value pairs)");
    // Decoding comes after splitting, so an escaped '&' or '=' stays part of its value. Keys are
    // decoded too: "%6E" is "n" and counts as a repeat of it.
    auto key = FormDecode(pair.substr(0, eq));
    auto value = FormDecode(pair.substr(eq + 1));
    if (!key || !value) return Refuse(400, Refusal::MalformedForm, "the form has a broken %-escape");
    int which = -1;
    for (int k = 0; k < 3; ++k)
      if (*key == kNames[k]) which = k;
    if (which < 0) return Refuse(400, Refusal::UnknownField, "the form has an unknown field");
    if (fields[which]) return Refuse(400, Refusal::RepeatedField, "the field \"" + *key + "\" is given more than once");
    fields[which] = std::move(*value);
    if (amp == std::string_view::npos) break;
    pos = amp + 1;
  }

  // Tested before the other fields' presence, so a caller without the right value is not told
  // which of them is missing.
  if (!fields[2] || !SameSecret(*fields[2], requestValue_))
    return Refuse(403, Refusal::SharedValue, "the request value is missing or wrong");
  if (!fields[0]) return Refuse(400, Refusal::MissingField, "the field \"n\" (nickname) is missing");
  if (!fields[1]) return Refuse(400, Refusal::MissingField, "the field \"s\" (score) is missing");

  Verdict ok = CheckNickname(*fields[0], banned_);
  if (ok.refusal != Refusal::None) return ok;

  const std::string& s = *fields[1];
  // Eighteen digits always fit in 64 bits, so std::stoll below cannot overflow and throw.
  bool digits = !s.empty() && s.size() <= 18;
  for (char c : s) digits = digits && c >= '0' && c <= '9';
  // "0" passes, "007" does not; signs and spaces already failed the digit test.
  if (!digits || (s.size() > 1 && s[0] == '0'))
    return Refuse(400, Refusal::ScoreFormat, "the score must be a plain decimal number");
  std::int64_t score = std::stoll(s);
  std::int64_t ceiling = board == Board::Campaign ? ceilings_.level : ceilings_.score;
  // The ceiling itself is refused: with the default of 1,000,000 the highest accepted score is
  // 999,999.
  if (score >= ceiling)
    return Refuse(400, Refusal::ScoreRange, "the score must be below " + std::to_string(ceiling));

  ok.score = score;
  return ok;
}

}  // namespace vs
