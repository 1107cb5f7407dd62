// What the server's verifier decides about one replay file: whether it is a replay at
// all, whether its frame times are ones the game could have recorded, whether this build
// can play it, and whether playing it again comes to the score and state it claims (a
// campaign replay: and completes its level, the value it proves).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "replay/build_info.h"

namespace verify {

enum class Verdict { Verified, Mismatch, Invalid, Unverifiable };
// The program's exit code of each verdict (2 and 3 for the refusals, 4 for its own errors).
int ExitCode(Verdict v);
// "verified", "mismatch", "invalid", "unverifiable": the first word of the line printed.
const char* VerdictWord(Verdict v);

struct Limits {
  // A replay of more frames is refused before it is unpacked or played: a small file of
  // identical frames compresses to almost nothing and would keep the verifier busy for
  // hours, and its frames alone would take some 32 bytes each.
  std::uint32_t maxFrames = 216'000;  // an hour at the game's 60 frames a second
};

struct Outcome {
  Verdict verdict = Verdict::Invalid;
  std::string line;  // "verified 812 0123456789abcdef", "invalid frame 12 took ...", ...
};

// Decodes, checks and plays `bytes` with the content in `assetsDir` of the build `build`.
Outcome CheckReplayBytes(std::string_view bytes, const std::string& assetsDir, const replay::BuildInfo& build,
                         const Limits& limits);

}  // namespace verify
