// The headless replay check: load, refuse what this build cannot play, play, compare.
#include "app/replay_check.h"

#include <cstdio>
#include <iostream>

#include "app/asset_dir.h"
#include "replay/build_info.h"
#include "replay/kept_replays.h"
#include "replay/replay_world.h"

namespace app {

// Plays a recording again and compares the outcome with what the recording claims. The content
// folder is settled first, since replay::Verify needs it both to play and to identify the current
// build; then the file is loaded and played into got. Each refusal returns before the report
// starts, so standard output only describes replays that were played.
int CheckReplay(const Options& opts) {
  const std::string assets = opts.assetsDir.empty() ? FindAssetsDir() : opts.assetsDir;
  if (assets.empty()) {
    std::cerr << "vaylo: cannot find the game's content (settings.json and scene/); pass --assets DIR\n";
    return 2;
  }
  replay::Recording rec;
  if (std::string err = replay::KeptReplays::Load(opts.replay, rec); !err.empty()) {
    std::cerr << "vaylo: cannot play the replay " << err << "\n";
    return 2;
  }
  replay::Result got;
  if (std::string err = replay::Verify(assets, rec, replay::CurrentBuild(assets), got); !err.empty()) {
    std::cerr << "vaylo: cannot play the replay " << opts.replay << ": " << err << "\n";
    return 2;
  }
  const replay::Header& h = rec.header;
  std::printf("replay: %s mode", replay::ModeName(h.mode));
  // The day is tested before the mode, so a daily course shows neither level nor start height.
  if (!h.day.empty()) std::printf(", daily course %s", h.day.c_str());
  else if (h.mode == replay::Mode::Campaign) std::printf(", level %d", h.level);
  else std::printf(", start height %d", h.startHeight);
  std::printf(", %zu frames, %.1f s flown\n", rec.frames.size(), static_cast<double>(rec.result.flightSeconds));
  std::printf("score %d (recorded %d)\n", got.score, rec.result.score);
  std::printf("digest %s (recorded %s)\n", replay::DigestText(got.digest).c_str(),
              replay::DigestText(rec.result.digest).c_str());
  // Both must agree: an equal score with a different digest still returns 1.
  const bool same = got.score == rec.result.score && got.digest == rec.result.digest;
  std::printf("%s\n", same ? "the replay matches its recording" : "the replay does NOT match its recording");
  return same ? 0 : 1;
}

}  // namespace app
