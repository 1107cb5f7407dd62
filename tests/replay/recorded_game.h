// RecordedGame: the real game on a headless platform with the replay recorder attached,
// keeping every finished recording, and a replay of any of them in a fresh world.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "replay/build_info.h"
#include "replay/recorder.h"
#include "replay/replay_world.h"
#include "tests/game/fakes.h"
#include "tests/test_paths.h"
#include "world/game_setup.h"

namespace replaytest {

struct RecordedGame {
  gametest::FakePlatform fake;
  std::unique_ptr<GameWorld> world;
  GameManagerScr* gm = nullptr;
  replay::BuildInfo build = replay::CurrentBuild(gametest::SourceDir() + "/assets");
  std::vector<replay::Recording> finished;
  std::unique_ptr<replay::RunRecorder> recorder;

  explicit RecordedGame(std::uint64_t seed = 12345) {
    fake.prefs.SetBool("policy", true);
    fake.prefs.SetInt("plays", 2);
    fake.platform.managerSeed = seed;
    fake.random.Seed(seed * 3 + 1);
    world = BuildGameWorld(fake.platform, gametest::SourceDir() + "/assets", 540, 1170);
    gm = world->gm;
    recorder = std::make_unique<replay::RunRecorder>(*gm, build,
                                                     [this](replay::Recording&& r) { finished.push_back(std::move(r)); });
    world->scene->Frame(1.0f / 60);
    gm->isTutorial = false;
  }
  ~RecordedGame() { recorder.reset(); }
  eng::Scene& scene() { return *world->scene; }
  void Frame(float dt = 1.0f / 60) { world->scene->Frame(dt); }
  bool Call(const std::string& h) { return scene().handlers().Call(h); }
};

// Plays `rec` in a fresh world of this build; fails the test when it cannot be played.
inline replay::Result Replay(const replay::Recording& rec) {
  replay::Result r;
  const std::string err =
      replay::Verify(gametest::SourceDir() + "/assets", rec, replay::CurrentBuild(gametest::SourceDir() + "/assets"), r);
  EXPECT_EQ(err, "");
  return r;
}

}  // namespace replaytest
