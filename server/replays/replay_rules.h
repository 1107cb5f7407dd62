// Everything a submitted replay must pass before it reaches the database: the form, the
// shared value, the size, base64, the replay file itself, the nickname, the run ticket
// (ours, young enough, of the daily replay's day), the recorded time against the real
// time since the ticket, the frame times, and whether a verifier here can play it.
// One function decides; it writes nothing (single use of a ticket is the database's).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/replays/run_tickets.h"
#include "server/submission_rules.h"

namespace vs {

struct ReplayLimits {
  std::size_t maxReplayBytes = 1 << 20;        // of the replay file (checked on its base64 size)
  std::int64_t ticketMaxAgeMs = 6 * 3600 * 1000;
  // Frames a replay may have, as the verifier plays them: a longer one is refused before
  // its frames are unpacked, so a request thread holds no more than a verifier would.
  std::uint32_t maxFrames = 216000;
  ScoreCeilings ceilings;
};

// The game version and content digest the verifiers here play; unset: none.
struct VerifierBuild {
  std::string gameVersion;
  std::array<std::uint8_t, 32> contentDigest{};
};

struct ReplayVerdict {
  int status = 202;          // 202, or 400, 403, 413 with `reason`
  std::string reason;
  std::string name;          // the normalised nickname
  std::string bytes;         // the replay file
  std::string board;         // its board key ("normal", ..., "daily:YYYY-MM-DD")
  std::int64_t claimed = 0;  // Result::score; campaign: the level completed
  std::string nonce;         // of its ticket
  std::string unverifiable;  // why no verifier here can play it ("" when one can)
};

class ReplayRules {
 public:
  ReplayRules(std::string requestValue, BannedWords banned, ReplayLimits limits, std::optional<VerifierBuild> build);

  // Whether the request value is the shared one (RunTicket.php asks no more).
  bool SharedValue(std::string_view value) const;
  ReplayVerdict Check(std::string_view contentType, std::string_view body, const RunTickets& tickets,
                      std::int64_t nowMs) const;
  // The longest form body a replay of the largest size can come in.
  std::size_t MaxFormBytes() const;

 private:
  std::string requestValue_;
  BannedWords banned_;
  ReplayLimits limits_;
  std::optional<VerifierBuild> build_;
};

// Strict RFC 4648 base64 with padding; nullopt for anything else.
std::optional<std::string> DecodeBase64(std::string_view text);
// The recorded time a run may show for `realSeconds` of real time since its ticket.
double AllowedRecordedSeconds(double realSeconds);

}  // namespace vs
