// The state a recorded run starts from and ends in: how a run start is made the same in
// the game and in a replay (seed, course, pools, sliding blocks, physics, clocks), and
// the score and digest a run ends with.
#pragma once

#include <cstdint>

#include "replay/format.h"

class GameManagerScr;
namespace eng {
class Scene;
}

namespace replay {

// The mode, level, start height, daily course day and settings of the run the manager
// is about to fly.
Header HeaderOfRun(GameManagerScr& gm, const eng::Scene& scene);
// Sets the manager up for a run of `h` (mode, level, start height, daily course day,
// controls, revives);
// StartGame then starts it. For a replay's fresh world.
void ApplyRunSettings(GameManagerScr& gm, const Header& h);

// Puts everything a run depends on where every run of this seed starts: both random
// generators reseeded, the course and pools parked, sliding blocks back at their start,
// the balloon, camera and walls at the start height, earlier delayed calls and storm
// fades stopped, and a fresh physics world. Called at the first frame of the run, after
// StartGame or a restart.
void PrepareRun(GameManagerScr& gm, std::uint64_t seed);
// The seed of the run about to start: the day's in a daily run (a restart after
// midnight flies the new day's course), else a fresh draw of the manager's generator.
std::uint64_t RunSeed(GameManagerScr& gm);

Clocks ReadClocks(const eng::Scene& scene, const GameManagerScr& gm);
void RestoreClocks(eng::Scene& scene, GameManagerScr& gm, const Clocks& c);

// The height the run came to (the camera's, in whole units).
std::int32_t RunScore(const GameManagerScr& gm);
// A digest of everything the run moves or decides: positions of the balloon, camera,
// walls, placement point and every pooled object, the sliding blocks, the run flags and
// counters, the engine clocks and both generators' next draw.
std::uint64_t StateDigest(GameManagerScr& gm, const eng::Scene& scene);

}  // namespace replay
