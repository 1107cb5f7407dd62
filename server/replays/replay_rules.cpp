// The replay submission's checks, in the order the answers list them.
#include "server/replays/replay_rules.h"

#include <cmath>

#include "common/daily_course.h"
#include "replay/format.h"
#include "replay/frame_rules.h"
#include "server/store/replay_store.h"

namespace vs {

namespace {

ReplayVerdict Refuse(int status, std::string reason) {
  ReplayVerdict v;
  v.status = status;
  v.reason = std::move(reason);
  return v;
}

// Gives -1 for '=' too, so padding has to be handled before this is asked.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Rounds up to whole groups of three bytes: 4 bytes make 2 groups, so 8 characters.
std::size_t Base64Size(std::size_t bytes) { return (bytes + 2) / 3 * 4; }

}  // namespace

// Reads four characters at a time into three bytes. Empty text decodes to an empty string, not to
// nullopt, and line breaks or blanks are refused like any foreign character.
std::optional<std::string> DecodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + static_cast<std::size_t>(k)];
      // Padding counts only in the last two places of the last group; a '=' elsewhere goes on to
      // Base64Value and is refused there.
      if (c == '=' && last && k >= 2) {
        v[k] = 0;
        ++pad;
        continue;
      }
      if (pad > 0) return std::nullopt;  // data after padding
      v[k] = Base64Value(c);
      if (v[k] < 0) return std::nullopt;
    }
    // Four 6-bit values form one 24-bit number. "TWE=" gives 19, 22, 4 and 0, which is 0x4D6100;
    // with one padding character the first two bytes are kept: "Ma".
    const std::uint32_t n = (static_cast<std::uint32_t>(v[0]) << 18) | (static_cast<std::uint32_t>(v[1]) << 12) |
                            (static_cast<std::uint32_t>(v[2]) << 6) | static_cast<std::uint32_t>(v[3]);
    out += static_cast<char>(n >> 16);
    if (pad < 2) out += static_cast<char>((n >> 8) & 0xFF);
    if (pad < 1) out += static_cast<char>(n & 0xFF);
  }
  return out;
}

// A margin for the clocks of the game's machine and the network (2 s), and for a pacer
// a little quicker than real time (2 %).
double AllowedRecordedSeconds(double realSeconds) { return realSeconds * 1.02 + 2.0; }

ReplayRules::ReplayRules(std::string requestValue, BannedWords banned, ReplayLimits limits,
                         std::optional<VerifierBuild> build)
    : requestValue_(std::move(requestValue)), banned_(std::move(banned)), limits_(limits), build_(std::move(build)) {}

bool ReplayRules::SharedValue(std::string_view value) const { return SameSecret(value, requestValue_); }

// For the default 1048576 bytes, base64 takes 1398104 characters, and three times that plus 2048
// is 4196360.
std::size_t ReplayRules::MaxFormBytes() const {
  // Every base64 character percent-encoded at worst, and the other fields.
  return Base64Size(limits_.maxReplayBytes) * 3 + 2048;
}

// Returns at the first failure, and later steps rely on the earlier ones: the frames and the
// ticket are read only from a recording that decoded. `nowMs` must count from the same start as
// the ticket's issue time.
ReplayVerdict ReplayRules::Check(std::string_view contentType, std::string_view body, const RunTickets& tickets,
                                 std::int64_t nowMs) const {
  if (body.size() > MaxFormBytes()) return Refuse(413, "the replay is too large");
  if (!IsFormContentType(contentType))
    return Refuse(400, "the body must be an application/x-www-form-urlencoded form");
  // n, scr, r in this order, each once.
  static constexpr std::string_view kNames[] = {"n", "scr", "r"};
  // Optional, so that a field that never came differs from one that came empty.
  std::optional<std::string> fields[3];
  std::size_t pos = 0;
  int next = 0;
  // After a trailing '&' `pos` equals the size, so the loop runs once more and refuses the empty
  // pair. An empty body skips the loop and fails at the request value.
  while (!body.empty() && pos <= body.size()) {
    std::size_t amp = body.find('&', pos);
    std::string_view pair = body.substr(pos, amp == std::string_view::npos ? std::string_view::npos : amp - pos);
    std::size_t eq = pair.find('=');
    if (pair.empty() || eq == std::string_view::npos)
      return Refuse(400, "the form is not well formed (expected name=value pairs)");
    // Names and values are decoded only after the split, so an escaped '&' or '=' inside a value
    // doesn't cut it.
    auto key = FormDecode(pair.substr(0, eq));
    if (!key) return Refuse(400, "the form has a broken %-escape");
    // The test of `next` comes first because it guards the index into kNames. A repeated name
    // fails here as well, not being the one expected next.
    if (next >= 3 || *key != kNames[next]) return Refuse(400, "the form must hold n, scr and r, in this order");
    auto value = FormDecode(pair.substr(eq + 1));
    if (!value) return Refuse(400, "the form has a broken %-escape");
    fields[next++] = std::move(*value);
    if (amp == std::string_view::npos) break;
    pos = amp + 1;
  }
  // The fixed order means that when scr is present n is too, which is why the nickname can be
  // dereferenced below without a test.
  if (!fields[1] || !SharedValue(*fields[1])) return Refuse(403, "the request value is missing or wrong");
  if (!fields[2]) return Refuse(400, "the form must hold n, scr and r, in this order");
  // Measured on the encoded text, before any memory is spent on decoding it.
  if (fields[2]->size() > Base64Size(limits_.maxReplayBytes))
    return Refuse(413, "the replay is larger than " + std::to_string(limits_.maxReplayBytes) + " bytes");
  std::optional<std::string> bytes = DecodeBase64(*fields[2]);
  if (!bytes) return Refuse(400, "the replay is not base64 (RFC 4648, with padding)");

  replay::Recording rec;
  if (std::string err = replay::Decode(*bytes, rec, replay::DecodeLimits{limits_.maxFrames}); !err.empty()) {
    // Only the wording of the answer hangs on this phrase from Decode's message; if it changes
    // there, long replays are reported as damaged.
    const bool tooLong = err.find(" frames, more than the ") != std::string::npos;
    return Refuse(400, (tooLong ? "the replay is too long: " : "the replay is damaged: ") + err);
  }

  Verdict name = CheckNickname(*fields[0], banned_);
  if (name.refusal != Refusal::None) return Refuse(400, name.reason);

  const bool daily = !rec.header.day.empty();
  ReplayVerdict ok;
  ok.board = daily ? DailyBoardKey(rec.header.day) : replay::ModeName(rec.header.mode);
  // A campaign replay proves the level it completes (the verifier checks that it does).
  ok.claimed = rec.header.mode == replay::Mode::Campaign ? rec.header.level : rec.result.score;
  // The ceiling itself is already refused. A campaign's claim is a level, so it is held against
  // the level ceiling and not the score's.
  const std::int64_t ceiling = rec.header.mode == replay::Mode::Campaign ? limits_.ceilings.level : limits_.ceilings.score;
  if (ok.claimed < 0 || ok.claimed >= ceiling)
    return Refuse(400, "the score must be from 0 to below " + std::to_string(ceiling));

  if (rec.header.runTicket.empty()) return Refuse(400, "the replay has no run ticket");
  TicketCheck t = tickets.Check(rec.header.runTicket);
  if (!t.problem.empty()) return Refuse(400, t.problem);
  const std::int64_t ageMs = nowMs - t.issuedMs;
  if (ageMs > limits_.ticketMaxAgeMs) return Refuse(400, "the run ticket is too old");
  if (daily && t.day != rec.header.day) return Refuse(400, "the run ticket is of another UTC day than the daily run");
  // A ticket issued after `nowMs` gives a negative age, which counts as no time passed and leaves
  // only the fixed margin.
  const double real = static_cast<double>(ageMs < 0 ? 0 : ageMs) / 1000.0;
  const double recorded = replay::RecordedSeconds(rec.frames);
  // Written as a negation so that a NaN is refused too. A ticket 60 s old allows 60 * 1.02 + 2 =
  // 63.2 s of recording.
  if (!(recorded <= AllowedRecordedSeconds(real))) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "the replay records %.1f s, more than the %.1f s since its run ticket allow",
                  recorded, real);
    return Refuse(400, buf);
  }
  if (std::string err = replay::CheckFrameTimes(rec.frames); !err.empty()) return Refuse(400, err);
  if (std::string err = replay::CheckRunClocks(rec.header.clocks); !err.empty()) return Refuse(400, err);

  // Having no matching verifier is noted rather than refused, so other boards still get a 202 with
  // the reason filled in; the next check turns it into a 400 for daily runs.
  if (!build_) ok.unverifiable = "this server has no verifier";
  else ok.unverifiable = replay::CheckCompatible(rec.header, build_->gameVersion, build_->contentDigest);
  if (daily && !ok.unverifiable.empty()) return Refuse(400, "a daily board takes only verified replays: " + ok.unverifiable);

  // The moves wait until every check has passed, as they empty the locals. The status is still the
  // 202 the verdict started with.
  ok.name = std::move(name.name);
  ok.bytes = std::move(*bytes);
  ok.nonce = std::move(t.nonce);
  return ok;
}

}  // namespace vs
