// Test helpers for replays: real runs recorded by the game's own code (the
// vaylo_record_run tool), the verifier program run on bytes, and a replay made ready
// for the server (a ticket of its own in the header, encoded, as a SubmitReplay form).
#pragma once

#include <httplib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "replay/format.h"

namespace vs::test {

std::string VerifierBinary();
// The flags that give a test server the verifier (without a limit on its address space
// in the sanitizers' builds, which reserve far more than they use).
std::vector<std::string> VerifierFlags();
// A run ticket as the server would have issued it `agoMs` ago, signed with the key in
// the database (SQLite file or PostgreSQL URL): for runs longer than a test can wait.
std::string TicketIssuedAgo(const std::string& key, long long agoMs);
std::string SqliteTicketKey(const std::string& dbFile);

// The replay file of an autopilot run of `frames` frames (more arguments: --day D,
// --seed S, --rain). Records each distinct run once per test program.
std::string RecordRun(int frames, const std::vector<std::string>& more = {});
replay::Recording DecodeOrFail(const std::string& bytes);

struct VerifyResult {
  int exitCode = -1;
  std::string line;
};
VerifyResult RunVerifyProgram(const std::string& input, const std::vector<std::string>& args = {});

// RFC 4648 base64 with padding.
std::string Base64(const std::string& bytes);
// The SubmitReplay.php form: n, scr, r.
std::string ReplayForm(const std::string& name, const std::string& bytes, const std::string& scr);
// A run ticket from the server (RunTicket.php); "" when it did not give one.
std::string FetchTicket(httplib::Client& client);
// `rec` with `ticket` in its header, encoded.
std::string WithTicket(replay::Recording rec, const std::string& ticket);
// `file` (a replay file) with its payload replaced by `raw`, compressed, and sealed again
// with a correct checksum: what a hostile client would build.
std::string WithRawPayload(const std::string& file, const std::string& raw);
// Four bytes, little-endian, as the payload holds counts.
std::string U32(std::uint32_t v);

struct Answer {
  int status = 0;
  std::string body;
};
Answer PostReplay(httplib::Client& client, const std::string& name, const std::string& bytes);
// Polls ReplayStatus.php until the answer is no longer "pending" (at most `timeoutMs`).
std::string WaitForStatus(httplib::Client& client, const std::string& id, int timeoutMs = 20000);
// The id of a "queued 12" or "unverifiable 12" answer.
std::string IdOf(const std::string& body);

}  // namespace vs::test
