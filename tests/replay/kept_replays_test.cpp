// The kept replays: last and best per mode and campaign level, a bounded folder, atomic
// replacement (a writer killed mid-write leaves the file before intact), and the folder
// treated as the game's own by --fresh and by the tamper reaction.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <filesystem>
#include <random>
#include <thread>

#include "platform/local/local_files.h"
#include "replay/kept_replays.h"
#include "tests/replay/sample_recording.h"

namespace replaytest {
namespace {

namespace fs = std::filesystem;
using replay::KeptReplays;
using replay::Mode;

class KeptReplaysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::path(testing::TempDir()) / ("kept-" + std::to_string(::getpid()) + "-" +
                                          testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  int ScoreOf(const fs::path& file) {
    replay::Recording r;
    EXPECT_EQ(KeptReplays::Load(file, r), "");
    return r.result.score;
  }
  size_t FileCount() {
    size_t n = 0;
    for (auto& e : fs::directory_iterator(dir / "replays")) n += e.is_regular_file();
    return n;
  }
  fs::path dir;
};

TEST_F(KeptReplaysTest, TheLastAndTheBestOfEachModeAreKept) {
  KeptReplays kept(dir);
  for (int score : {10, 30, 20}) ASSERT_EQ(kept.Keep(SampleRecording(Mode::Normal, score)), "");
  ASSERT_EQ(kept.Keep(SampleRecording(Mode::Rain, 5)), "");
  ASSERT_EQ(kept.Keep(SampleRecording(Mode::Campaign, 77, 3)), "");
  EXPECT_EQ(ScoreOf(kept.LastPath(Mode::Normal, 1)), 20);
  EXPECT_EQ(ScoreOf(kept.BestPath(Mode::Normal, 1)), 30);
  EXPECT_EQ(ScoreOf(kept.BestPath(Mode::Rain, 1)), 5);
  EXPECT_EQ(ScoreOf(kept.BestPath(Mode::Campaign, 3)), 77);
  EXPECT_FALSE(kept.HasBest(Mode::Campaign, 4));
  // A best that cannot be read any more is replaced by the next run.
  { std::ofstream(kept.BestPath(Mode::Rain, 1), std::ios::trunc) << "damaged"; }
  ASSERT_EQ(kept.Keep(SampleRecording(Mode::Rain, 1)), "");
  EXPECT_EQ(ScoreOf(kept.BestPath(Mode::Rain, 1)), 1);
}

TEST_F(KeptReplaysTest, TheFolderStaysBoundedWhateverIsPlayed) {
  KeptReplays kept(dir);
  for (int level = 1; level <= 25; ++level) ASSERT_EQ(kept.Keep(SampleRecording(Mode::Campaign, level, level, 30)), "");
  for (Mode m : {Mode::Normal, Mode::Rain})
    for (int i = 0; i < 5; ++i) ASSERT_EQ(kept.Keep(SampleRecording(m, i, 1, 30)), "");
  EXPECT_LE(FileCount(), static_cast<size_t>(KeptReplays::kMaxFiles));
  // The newest levels stay, the lowest went.
  EXPECT_TRUE(kept.HasBest(Mode::Campaign, 25));
  EXPECT_TRUE(kept.HasBest(Mode::Campaign, 16));
  EXPECT_FALSE(kept.HasBest(Mode::Campaign, 15));
}

// A writer killed at any moment leaves a whole file: the one before or the new one.
TEST_F(KeptReplaysTest, AWriterKilledWhileWritingLeavesTheFileBeforeIntact) {
  {
    KeptReplays kept(dir);
    ASSERT_EQ(kept.Keep(SampleRecording(Mode::Normal, 1000, 1, 60 * 120)), "");
  }
  std::mt19937 random(7);
  for (int kill = 0; kill < 12; ++kill) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(ready[0]);
      KeptReplays kept(dir);
      // Ever larger bests, as fast as they can be written, until killed.
      for (int score = 2000;; ++score) {
        kept.Keep(SampleRecording(Mode::Normal, score, 1, 60 * 120));
        if (score == 2000) (void)!::write(ready[1], "x", 1);
      }
    }
    ::close(ready[1]);
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 30000)(random)));
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    KeptReplays after(dir);  // clears the killed writer's temporary
    EXPECT_GE(ScoreOf(after.BestPath(Mode::Normal, 1)), 1000);
    EXPECT_GE(ScoreOf(after.LastPath(Mode::Normal, 1)), 1000);
    for (auto& e : fs::directory_iterator(dir / "replays"))
      EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  }
}

TEST_F(KeptReplaysTest, FreshErasesThemAndTheTamperReactionSetsThemAside) {
  {
    KeptReplays kept(dir);
    ASSERT_EQ(kept.Keep(SampleRecording()), "");
    ASSERT_EQ(kept.SetAside(), "");
    EXPECT_FALSE(fs::exists(dir / "replays"));
    ASSERT_EQ(kept.Keep(SampleRecording()), "");
    ASSERT_EQ(kept.SetAside(), "");
  }
  size_t copies = 0;
  for (auto& e : fs::directory_iterator(dir)) copies += e.path().filename().string().rfind("replays.bad-", 0) == 0;
  EXPECT_EQ(copies, 1u);  // one copy, the newest
  KeptReplays kept(dir);
  ASSERT_EQ(kept.Keep(SampleRecording()), "");
  EXPECT_EQ(eng::EraseGameFiles(dir), "");
  EXPECT_FALSE(fs::exists(dir / "replays"));
}

}  // namespace
}  // namespace replaytest
