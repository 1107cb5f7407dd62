// TestGame: the real game world built from the shipped content on a headless platform,
// stepped a fixed frame at a time, with handlers called by name and input injected.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "world/game_setup.h"
#include "platform/engine/scene.h"
#include "tests/game/fakes.h"
#include "tests/test_paths.h"

namespace gametest {

class TestGame : public ::testing::Test {
 protected:
  static constexpr float kDt = 1.0f / 60.0f;

  // Settings a returning player has: consent given, so the start-up takes the local path.
  virtual void PrepareStore() { fake.prefs.SetBool("policy", true); }

  void SetUp() override {
    PrepareStore();
    world = BuildGameWorld(fake.platform, gametest::SourceDir() + "/assets", 540, 1170);
    gm = world->gm;
    Frame();  // Start() of every behaviour runs before the first frame
  }

  eng::Scene& scene() { return *world->scene; }
  void Frame(float dt = kDt) { world->scene->Frame(dt); }
  void Frames(int n, float dt = kDt) {
    for (int i = 0; i < n; ++i) Frame(dt);
  }
  bool Call(const std::string& handler, const eng::HandlerArg& arg = {}) {
    return scene().handlers().Call(handler, arg);
  }
  static std::string Text(const eng::Label* l) { return l ? l->text : "<no label>"; }

  FakePlatform fake;
  std::unique_ptr<GameWorld> world;
  GameManagerScr* gm = nullptr;
};

}  // namespace gametest
