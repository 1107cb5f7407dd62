// What a recorded run's frame times may be. The game paces a run to at most
// kRunFramesPerSecond frames a second, so a recording whose frames come quicker than
// that, on their own or on average, was slowed down (or made frame by frame), and one
// whose times are not real numbers was made by hand; so was one that starts at another
// time scale than the game's. The server's verifier refuses them before it plays
// anything.
#pragma once

#include <string>
#include <vector>

#include "replay/format.h"

namespace replay {

inline constexpr double kRunFramesPerSecond = 60;
// No single frame is quicker than this (the pacer's frames jitter around 1/60 s).
inline constexpr double kMinFrameSeconds = 1.0 / 120;
// No run of kAverageWindow frames is quicker than this on average.
inline constexpr int kAverageWindow = 60;
inline constexpr double kMinAverageFrameSeconds = 1.0 / 64;
// A stall longer than this is not a frame the game would record.
inline constexpr double kMaxFrameSeconds = 60;

// "" when every frame time is one the game could have recorded, else why not
// ("frame 12 took 0.004 s, quicker than ...").
std::string CheckFrameTimes(const std::vector<Frame>& frames);
// "" when the run starts with the clocks a run of the game starts with: time scale 1
// (the game sets it so at every start, and nothing in a run changes it), else why not.
// A recording at another scale plays again to its own result, but slower (or quicker)
// than the game: slow motion with every frame time real.
std::string CheckRunClocks(const Clocks& clocks);
// The real time the run took by its own frames: the sum of the frame times, in seconds.
double RecordedSeconds(const std::vector<Frame>& frames);

}  // namespace replay
