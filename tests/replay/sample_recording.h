// A small recording made by hand (no game needed) for tests of the file and the files.
#pragma once

#include "replay/build_info.h"
#include "replay/format.h"

namespace replaytest {

// The defaults give a 600-frame run that is the same on every call, so tests can compare a loaded
// copy field by field.
inline replay::Recording SampleRecording(replay::Mode mode = replay::Mode::Normal, int score = 100, int level = 1,
                                         int frames = 600) {
  replay::Recording rec;
  rec.header.gameVersion = replay::GameVersion();
  rec.header.mode = mode;
  rec.header.level = level;
  rec.header.seed = 0x1234567890abcdefull;
  rec.header.clocks.time = 12.345;
  rec.header.clocks.realtime = 13.5;
  rec.header.clocks.frameCount = 800;
  rec.header.clocks.fixedAccumulator = 0.0071;
  for (int i = 0; i < frames; ++i) {
    replay::Frame f;
    // The step cycles through 1/60, 1/60 + 0.0005 and 1/60 + 0.001, so neighbouring frames differ.
    f.dt = 1.0f / 60 + (i % 3) * 0.0005f;
    // Tilt holds for ten frames, then steps from -0.2 to 0.2 and wraps: frame 25 gives 2 * 0.1 -
    // 0.2 = 0.
    f.accel[0] = (i / 10 % 5) * 0.1f - 0.2f;
    f.pointerHeld = i % 50 < 10;
    f.pointerDown = i % 50 == 0;
    f.pointer[0] = 100;
    f.pointer[1] = 900;
    rec.frames.push_back(f);
  }
  rec.events.push_back({10, replay::EventKind::Pause, true, 0});
  rec.events.push_back({40, replay::EventKind::Continue, false, 0});
  // Stands at the frame count, one past the last frame's index.
  rec.events.push_back({static_cast<std::uint32_t>(frames), replay::EventKind::Leave, true, 3});
  // One point for six frames: 600 frames give 100.
  for (int i = 0; i < frames / 6; ++i) rec.track.push_back({static_cast<float>(i % 7) * 0.4f - 1.2f, 0.9f * i});
  rec.result.score = score;
  rec.result.digest = 0xfeedfacecafebeefull;
  rec.result.endedInFrame = true;
  rec.result.flightSeconds = frames / 60.0f;
  return rec;
}

}  // namespace replaytest
