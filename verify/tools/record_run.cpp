// vaylo_record_run: a test helper that flies the real game headless with the autopilot
// and writes the run's replay file to standard output, as the game would keep it.
//   --frames N   frames of flight (default 600); the run is left after them
//   --seed S     the game's seed (default 12345)
//   --rain       rain mode instead of normal
//   --campaign   campaign level 1 instead (flown until it is completed or the frames end)
//   --day D      a run of that day's daily course: the same flight on the day's seed,
//                its result as the replay plays to
//   --time-scale S   the run flown at that time scale from its start (slow motion below
//                1), as a modified game could, every frame still a sixtieth of a second
//   --tickets FILE --out-dir DIR   one copy of the run for each run ticket in FILE (one a
//                line), each with its ticket, as DIR/1.vrep, DIR/2.vrep, ... (benchmarks)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "common/daily_course.h"
#include "core/game_manager.h"
#include "course/autopilot.h"
#include "platform/engine/scene.h"
#include "replay/build_info.h"
#include "replay/recorder.h"
#include "replay/replay_world.h"
#include "tests/game/fakes.h"
#include "world/game_setup.h"

int main(int argc, char** argv) {
  long frames = 600;
  std::uint64_t seed = 12345;
  bool rain = false, campaign = false;
  float timeScale = 1;
  std::string day, ticketsFile, outDir;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--frames" && i + 1 < argc) frames = std::atol(argv[++i]);
    else if (a == "--seed" && i + 1 < argc) seed = std::strtoull(argv[++i], nullptr, 10);
    else if (a == "--rain") rain = true;
    else if (a == "--campaign") campaign = true;
    else if (a == "--time-scale" && i + 1 < argc) timeScale = std::strtof(argv[++i], nullptr);
    else if (a == "--day" && i + 1 < argc) day = argv[++i];
    else if (a == "--tickets" && i + 1 < argc) ticketsFile = argv[++i];
    else if (a == "--out-dir" && i + 1 < argc) outDir = argv[++i];
    else {
      std::cerr << "usage: vaylo_record_run [--frames N] [--seed S] [--rain] [--day YYYY-MM-DD] > FILE.vrep\n"
                   "       vaylo_record_run [...] --tickets FILE --out-dir DIR\n";
      return 2;
    }
  }
  if (!day.empty() && !daily::IsDay(day)) {
    std::cerr << "vaylo_record_run: not a day: " << day << "\n";
    return 2;
  }
  const std::string assets = std::string(VAYLO_SOURCE_DIR) + "/assets";
  const replay::BuildInfo build = replay::CurrentBuild(assets);

  gametest::FakePlatform fake;
  fake.prefs.SetBool("policy", true);
  fake.prefs.SetInt("plays", 2);
  fake.platform.managerSeed = seed;
  fake.random.Seed(seed * 3 + 1);
  auto world = BuildGameWorld(fake.platform, assets, 540, 1170);
  GameManagerScr& gm = *world->gm;
  std::vector<replay::Recording> finished;
  auto recorder =
      std::make_unique<replay::RunRecorder>(gm, build, [&](replay::Recording&& r) { finished.push_back(std::move(r)); });
  world->scene->Frame(1.0f / 60);
  gm.isTutorial = false;
  gm.campaignMode = campaign;
  gm.normalGameMode = !rain;
  if (campaign) gm.currentlvl = 1;
  gm.StartGame();
  world->scene->time().timeScale = timeScale;
  Autopilot bot;
  for (long i = 0; i < frames && finished.empty(); ++i) {
    world->scene->input().setAccelerometer({bot.Steer(gm), 0, 0});
    world->scene->Frame(1.0f / 60);
  }
  if (finished.empty()) world->scene->handlers().Call("LeaveLevel");
  recorder.reset();
  if (finished.empty()) {
    std::cerr << "vaylo_record_run: the run was not recorded\n";
    return 1;
  }
  replay::Recording rec = std::move(finished.front());
  if (!day.empty()) {
    rec.header.day = day;
    rec.header.seed = daily::Seed(day);
    rec.header.startHeight = 0;
    rec.header.mode = replay::Mode::Normal;
    replay::Result replayed;
    if (std::string err = replay::Verify(assets, rec, build, replayed); !err.empty()) {
      std::cerr << "vaylo_record_run: " << err << "\n";
      return 1;
    }
    rec.result = replayed;
  }
  if (!ticketsFile.empty()) {
    std::ifstream in(ticketsFile);
    std::string ticket;
    int n = 0;
    while (std::getline(in, ticket)) {
      rec.header.runTicket = ticket;
      std::ofstream(outDir + "/" + std::to_string(++n) + ".vrep", std::ios::binary) << replay::Encode(rec);
    }
    std::cerr << "score " << rec.result.score << ", " << rec.frames.size() << " frames, " << n << " files\n";
    return n > 0 ? 0 : 1;
  }
  const std::string bytes = replay::Encode(rec);
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::cerr << "score " << rec.result.score << ", " << rec.frames.size() << " frames\n";
  return 0;
}
