// Everything a submission must pass before it reaches the database: size, form, the
// shared request value, the nickname and the score. One function decides; it writes nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/nickname.h"
#include "server/store/store.h"

namespace vs {

// Why a submission was refused; the metric label of each is RefusalLabel().
enum class Refusal {
  None,
  TooLarge,
  NotForm,
  MalformedForm,
  UnknownField,
  RepeatedField,
  SharedValue,
  MissingField,
  NameEncoding,
  NameLength,
  NameCharacters,
  NameInvisible,
  NameBannedWord,
  NameBanned,  // banned by the boards' owner (checked against the store, not here)
  ScoreFormat,
  ScoreRange,
  RateLimited,
  VerifiedOnly,  // the board takes only verified replays
  Unavailable,
};
inline constexpr int kRefusalCount = static_cast<int>(Refusal::Unavailable) + 1;
const char* RefusalLabel(Refusal r);

inline constexpr std::size_t kMaxSubmissionBytes = 1024;

struct ScoreCeilings {
  std::int64_t score = 1'000'000;  // normal and rain: scores stay below this
  std::int64_t level = 10'000;     // campaign: levels completed stay below this
};

struct Verdict {
  int status = 200;  // 200, 400, 403 or 413
  Refusal refusal = Refusal::None;
  // One line for the response body when refused; a refusal for the nickname starts with
  // nickname::kRefusalPrefix, which the game looks for.
  std::string reason;
  std::string name;  // the normalised nickname (NFKC, trimmed), when accepted
  std::int64_t score = 0;
};

class SubmissionRules {
 public:
  SubmissionRules(std::string requestValue, BannedWords banned, ScoreCeilings ceilings);

  // `contentType` is the request's Content-Type header, `body` its raw body.
  Verdict Check(Board board, std::string_view contentType, std::string_view body) const;

 private:
  std::string requestValue_;
  BannedWords banned_;
  ScoreCeilings ceilings_;
};

// The nickname rule with the refusals a submission gets; the normalised name in `name`.
Verdict CheckNickname(std::string_view raw, const BannedWords& banned);
// One form component decoded ('+' a space, %XX a byte); nullopt when an escape is broken.
std::optional<std::string> FormDecode(std::string_view s);
// Whether a Content-Type names an urlencoded form (parameters after ';' aside).
bool IsFormContentType(std::string_view contentType);

// Compares two secrets in time that depends on neither's content nor length.
bool SameSecret(std::string_view a, std::string_view b);

}  // namespace vs
