// The verifier's decision, step by step: the file (its frame count within the limit), its
// frame times and time scale, the build it needs, then the replay itself (and for the
// campaign, that it completes its level).
#include "verify/verification.h"

#include "replay/format.h"
#include "replay/frame_rules.h"
#include "core/game_manager.h"
#include "replay/player.h"
#include "replay/replay_world.h"

namespace verify {

int ExitCode(Verdict v) {
  switch (v) {
    case Verdict::Verified: return 0;
    case Verdict::Mismatch: return 1;
    case Verdict::Invalid: return 2;
    case Verdict::Unverifiable: return 3;
  }
  return 4;
}

const char* VerdictWord(Verdict v) {
  switch (v) {
    case Verdict::Verified: return "verified";
    case Verdict::Mismatch: return "mismatch";
    case Verdict::Invalid: return "invalid";
    case Verdict::Unverifiable: return "unverifiable";
  }
  return "invalid";
}

namespace {

Outcome Say(Verdict v, const std::string& rest) { return {v, std::string(VerdictWord(v)) + " " + rest}; }

// A reason stays on its line and holds no control characters: the server stores, logs
// and shows it, and part of it (the version) comes from the file.
std::string OneLine(std::string s) {
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return s;
}

}  // namespace

Outcome CheckReplayBytes(std::string_view bytes, const std::string& assetsDir, const replay::BuildInfo& build,
                         const Limits& limits) {
  replay::Recording rec;
  // A replay of more frames than the limit is refused before its frames are unpacked: what
  // the verifier allocates follows its limit, whatever the file claims.
  if (std::string err = replay::Decode(bytes, rec, {limits.maxFrames}); !err.empty())
    return Say(Verdict::Invalid, OneLine(err));
  if (std::string err = replay::CheckFrameTimes(rec.frames); !err.empty()) return Say(Verdict::Invalid, OneLine(err));
  if (std::string err = replay::CheckRunClocks(rec.header.clocks); !err.empty())
    return Say(Verdict::Invalid, OneLine(err));
  if (std::string err = replay::CheckCompatible(rec.header, build.gameVersion, build.contentDigest); !err.empty())
    return Say(Verdict::Unverifiable, OneLine(err));
  std::unique_ptr<replay::ReplayWorld> world;
  try {
    world = replay::ReplayWorld::Build(assetsDir, rec.header);
  } catch (const std::exception& e) {
    return Say(Verdict::Unverifiable, OneLine(std::string("cannot build the game: ") + e.what()));
  }
  replay::Player player(world->gm(), rec);
  const replay::Result got = player.PlayToEnd();
  if (got.score != rec.result.score || got.digest != rec.result.digest)
    return Say(Verdict::Mismatch, std::to_string(got.score) + " " + replay::DigestText(got.digest) + " claimed " +
                                      std::to_string(rec.result.score) + " " + replay::DigestText(rec.result.digest));
  // What a campaign replay proves is its level completed: the game moves on to the next
  // level once it is.
  if (rec.header.mode == replay::Mode::Campaign && static_cast<int>(world->gm().currentlvl) <= rec.header.level)
    return Say(Verdict::Invalid, "the replay does not complete campaign level " + std::to_string(rec.header.level));
  return Say(Verdict::Verified, std::to_string(got.score) + " " + replay::DigestText(got.digest));
}

}  // namespace verify
