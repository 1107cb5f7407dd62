// ServicesGame: the real game on the local game services in a temporary folder, booted
// by the test once it has prepared the store, the services and the cloud record; frames
// run as the app runs them (due service answers first), and a requested scene reload
// builds the world again on the same store and services.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/local/local_files.h"
#include "platform/local/local_game_services.h"
#include "tests/game/test_game.h"

namespace gametest {

class ServicesGame : public TestGame {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vaylo-cloud-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
    services = std::make_unique<eng::LocalGameServices>(dir);
    fake.platform.services = services.get();
  }
  void TearDown() override {
    world.reset();
    std::filesystem::remove_all(dir);
  }
  void PrepareStore() override {}
  void Boot() { TestGame::SetUp(); }

  // One frame as the app runs it: due service answers first, a requested reload last.
  void Step() {
    services->Poll(scene().time().realtime);
    Frame();
    if (fake.device.reloadRequested()) {
      fake.device.ClearReloadRequest();
      fake.platform.playedInEarlierScenes += scene().time().time;
      world.reset();
      world = BuildGameWorld(fake.platform, gametest::SourceDir() + "/assets", 540, 1170);
      gm = world->gm;
      Frame();
      ++reloads;
    }
  }
  // Runs frames until `seconds` of real time have passed since the scene began.
  void RunUntil(double seconds) {
    while (scene().time().realtime < seconds) Step();
  }
  void RunFor(double seconds) { RunUntil(scene().time().realtime + seconds); }
  // Runs until no answer is on its way (at most 10 s of frames), then one frame more.
  void Settle() {
    for (int i = 0; i < 600 && services->pendingCallbacks() > 0; ++i) Step();
    Step();
  }

  std::filesystem::path SavePath() const { return std::filesystem::path(dir) / "services" / "saves" / "vaylo_data"; }
  std::string SavedRecord() const {
    std::ifstream in(SavePath(), std::ios::binary);
    if (!in) return "<none>";
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // A cloud record left by another device, as the service keeps it: a plain file.
  void PutCloudRecord(const std::string& record) {
    std::filesystem::create_directories(SavePath().parent_path());
    ASSERT_TRUE(eng::ReplaceFile(SavePath(), record));
  }
  // Signs the account in directly, as a previous session of the game would have.
  void SignInNow() {
    const double latency = services->settings().latency;
    services->settings().latency = 0;
    services->SignIn([](bool) {});
    services->Poll(scene().time().realtime);
    services->settings().latency = latency;
    ASSERT_TRUE(services->signedIn());
  }

  std::string dir;
  std::unique_ptr<eng::LocalGameServices> services;
  int reloads = 0;
};

}  // namespace gametest
