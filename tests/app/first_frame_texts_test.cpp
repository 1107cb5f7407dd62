// The game's first frame with and without the start-up text cache: the same pixels in
// every language, the text libraries loaded only after the first frame once the cache
// holds its texts, and a start without the text module that still shows its window.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include "platform/file_read.h"
#include "tests/run_command.h"
#include "tests/test_paths.h"

namespace fs = std::filesystem;

namespace {

struct Started {
  int status = -1;
  std::string log;  // standard error: the loader's lines, with a 0x01 byte at the first frame
};

// One windowed start of `game` showing a frame and saving it as `shot`.
Started Start(const std::string& game, const fs::path& data, const std::string& language, const fs::path& shot,
              int frames = 1) {
  const std::string cmd = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LD_DEBUG=libs VAYLO_FIRST_FRAME_FD=2 " +
                          game + " --data-dir " + data.string() + " --window 270x585 --seed 7 --system-language " +
                          language + " --frames " + std::to_string(frames) + " --screenshot " + shot.string() + " 2>&1 >/dev/null";
  gametest::CommandRun run = gametest::RunCommand(cmd);
  return {run.exitCode, std::move(run.out)};
}

// Whether the loader opened SDL_ttf before the first frame was shown.
bool TextLibrariesBeforeTheFirstFrame(const std::string& log) {
  const size_t frame = log.find('\x01');
  const size_t ttf = log.find("/libSDL2_ttf-2.0.so.0");
  return ttf != std::string::npos && (frame == std::string::npos || ttf < frame);
}

ino_t Inode(const fs::path& file) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::string Bytes(const fs::path& file) {
  std::string b;
  eng::ReadWholeFile(file.string(), b);
  return b;
}

class FirstFrameTextsTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    root = fs::path(::testing::TempDir()) / ("vaylo-first-texts-" + std::string(GetParam()));
    fs::remove_all(root);
    fs::create_directories(root);
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path root;
};

TEST_P(FirstFrameTextsTest, SamePixelsWithAColdAndAWarmCache) {
  const fs::path data = root / "data";
  const Started cold = Start(gametest::GameBinaryPath(), data, GetParam(), root / "cold.png");
  ASSERT_EQ(cold.status, 0) << cold.log.substr(0, 2000);
  ASSERT_TRUE(fs::exists(data / "texts.cache")) << "the first frames' texts are kept";
  const ino_t written = Inode(data / "texts.cache");
  EXPECT_TRUE(TextLibrariesBeforeTheFirstFrame(cold.log)) << "a cold start rasterises its first frame";

  const Started warm = Start(gametest::GameBinaryPath(), data, GetParam(), root / "warm.png");
  ASSERT_EQ(warm.status, 0) << warm.log.substr(0, 2000);
  EXPECT_FALSE(TextLibrariesBeforeTheFirstFrame(warm.log)) << "the cached texts need no text module";
  const std::string coldShot = Bytes(root / "cold.png");
  ASSERT_FALSE(coldShot.empty());
  EXPECT_TRUE(coldShot == Bytes(root / "warm.png")) << "the frame differs with the cached texts";

  // Long enough for the text module to load beside the frames and confirm the cache.
  const Started longer = Start(gametest::GameBinaryPath(), data, GetParam(), root / "longer.png", 30);
  ASSERT_EQ(longer.status, 0) << longer.log.substr(0, 2000);
  EXPECT_EQ(Inode(data / "texts.cache"), written) << "an unchanged cache was written again";
}

INSTANTIATE_TEST_SUITE_P(Languages, FirstFrameTextsTest, ::testing::Values("en", "lt", "ru"));

TEST(FirstFrameTextsFresh, FreshErasesTheCacheAsTheGamesOwnFile) {
  const fs::path root = fs::path(::testing::TempDir()) / "vaylo-first-texts-fresh";
  fs::remove_all(root);
  const Started start = Start(gametest::GameBinaryPath(), root / "data", "en", root / "shot.png");
  ASSERT_EQ(start.status, 0) << start.log.substr(0, 2000);
  ASSERT_TRUE(fs::exists(root / "data" / "texts.cache"));
  const std::string cmd = std::string(gametest::GameBinaryPath()) + " --headless --fresh --frames 1 --data-dir " +
                          (root / "data").string() + " 2>&1";
  const gametest::CommandRun run = gametest::RunCommand(cmd);
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_FALSE(fs::exists(root / "data" / "texts.cache"));
  fs::remove_all(root);
}

TEST(FirstFrameTextsWithoutModule, TheWindowOpensAndSaysWhy) {
  // The game and its window module in a folder without the text module.
  const fs::path root = fs::path(::testing::TempDir()) / "vaylo-no-text-module";
  fs::remove_all(root);
  fs::create_directories(root);
  const fs::path game = gametest::GameBinaryPath();
  fs::copy_file(game, root / "vaylo");
  fs::copy_file(game.parent_path() / "vaylo-window.so", root / "vaylo-window.so");
  const Started s = Start((root / "vaylo").string(), root / "data", "en", root / "shot.png");
  EXPECT_EQ(s.status, 0) << s.log.substr(0, 2000);
  EXPECT_NE(s.log.find("text module vaylo-text.so is not installed"), std::string::npos) << s.log.substr(0, 2000);
  EXPECT_NE(s.log.find('\x01'), std::string::npos) << "no first frame";
  EXPECT_TRUE(fs::exists(root / "shot.png"));
  EXPECT_FALSE(fs::exists(root / "data" / "texts.cache")) << "no texts to keep";
  fs::remove_all(root);
}

}  // namespace
