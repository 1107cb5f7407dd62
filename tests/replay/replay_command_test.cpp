// vaylo --replay FILE --headless: exit 0 for a recording that plays to its own result,
// 1 for one whose result is not what it plays to, 2 for one it cannot play.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/replay/recorded_game.h"

namespace replaytest {
namespace {

namespace fs = std::filesystem;

// Runs the built game as a child process on recordings made in this process, and judges it by exit
// code and printed text. The tests play a run, leave it, encode finished[0] to a file and call
// RunReplay, which sends both output streams to that file's name plus .out, to be read afterwards.
int RunReplay(const fs::path& file) {
  const std::string cmd = std::string(gametest::GameBinaryPath()) + " --headless --replay " + file.string() +
                          " >" + file.string() + ".out 2>&1";
  const int status = std::system(cmd.c_str());
  // std::system returns a wait status, not the exit code; a child ended by a signal gives -1,
  // which matches none of the expected codes.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ReplayCommand, ExitCodeSaysWhetherTheRecordingPlaysToItsOwnResult) {
  RecordedGame game;
  game.gm->campaignMode = false;
  game.gm->normalGameMode = false;
  game.gm->StartGame();
  // Frame times cycle through 1/60, 1/60 + 0.001 and 1/60 + 0.002 s, so a replay at a constant
  // step would not repeat this run's timing.
  for (int i = 0; i < 200; ++i) game.Frame(1.0f / 60 + (i % 3) * 0.001f);
  game.Call("LeaveLevel");
  ASSERT_EQ(game.finished.size(), 1u);
  const fs::path dir = fs::path(testing::TempDir()) / ("replay-cmd-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  auto write = [&](const std::string& name, const replay::Recording& r) {
    // The unnamed stream closes at the end of this statement, so the bytes are written out before
    // the child opens the path.
    std::ofstream(dir / name, std::ios::binary) << replay::Encode(r);
    return dir / name;
  };
  replay::Recording rec = game.finished[0];
  EXPECT_EQ(RunReplay(write("good.vrep", rec)), 0);
  replay::Recording wrong = rec;
  // Only the stored score differs, so the file still decodes and plays; the mismatch shows up as
  // 1, not 2.
  wrong.result.score += 1;
  EXPECT_EQ(RunReplay(write("wrong.vrep", wrong)), 1);
  replay::Recording other = rec;
  other.header.gameVersion = "0.0.1";
  EXPECT_EQ(RunReplay(write("other.vrep", other)), 2);
  std::ifstream out(dir / "other.vrep.out");
  const std::string text((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("recorded by version 0.0.1"), std::string::npos) << text;
  std::ofstream(dir / "empty.vrep");
  EXPECT_EQ(RunReplay(dir / "empty.vrep"), 2);
  EXPECT_EQ(RunReplay(dir / "missing.vrep"), 2);
  fs::remove_all(dir);
}

// A daily run's replay, downloaded from a board, plays and says which day's course it is.
TEST(ReplayCommand, ADailyReplaySaysItsDay) {
  RecordedGame game;
  // Fixes the day before the daily run starts, so the text expected below does not depend on the
  // clock.
  game.gm->todayHook = [] { return std::string("2026-12-30"); };
  game.Call("PlayDailyGame");
  for (int i = 0; i < 200; ++i) game.Frame(1.0f / 60);
  game.Call("LeaveLevel");
  ASSERT_EQ(game.finished.size(), 1u);
  const fs::path dir = fs::path(testing::TempDir()) / ("replay-daily-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "vaylo-daily-7.vrep", std::ios::binary) << replay::Encode(game.finished[0]);
  EXPECT_EQ(RunReplay(dir / "vaylo-daily-7.vrep"), 0);
  std::ifstream out(dir / "vaylo-daily-7.vrep.out");
  const std::string text((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("replay: normal mode, daily course 2026-12-30,"), std::string::npos) << text;
  fs::remove_all(dir);
}

}  // namespace
}  // namespace replaytest
