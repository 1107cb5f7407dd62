// The game program as a command: `--version`, nothing on standard output at a plain
// start (the debug lines wait for --verbose), `--check-content` opening no window
// and no sound device (SDL's disk driver would write its file if it did), and the
// libraries a start loads: SDL only with a window or a screenshot, curl and ICU with
// neither, OpenSSL never.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "tests/run_command.h"
#include "tests/test_paths.h"

namespace fs = std::filesystem;

namespace {

struct ProgramCase {
  const char* name;
  const char* args;
  const char* wantOut;     // a regular expression the whole standard output matches
};

class QuietStartTest : public ::testing::TestWithParam<ProgramCase> {
 protected:
  void SetUp() override {
    root = fs::path(::testing::TempDir()) / ("vaylo-quiet-" + std::string(GetParam().name));
    fs::remove_all(root);
    fs::create_directories(root);
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path root;
};

TEST_P(QuietStartTest, PrintsOnlyWhatWasAskedFor) {
  const ProgramCase& c = GetParam();
  const fs::path sound = root / "sound.raw";
  // Windowed unless the case asks for --headless: the real window and sound backends.
  const std::string cmd = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + sound.string() + " " +
                          gametest::GameBinaryPath() + " --data-dir " + (root / "data").string() + " " + c.args +
                          " 2>" + (root / "err.txt").string();
  const gametest::CommandRun run = gametest::RunCommand(cmd);
  const std::string& out = run.out;
  std::ifstream errIn(root / "err.txt");
  const std::string err((std::istreambuf_iterator<char>(errIn)), std::istreambuf_iterator<char>());
  ASSERT_EQ(run.exitCode, 0) << err;
  EXPECT_TRUE(std::regex_match(out, std::regex(c.wantOut))) << "stdout: [" << out << "]";
  if (std::string(c.args).find("--check-content") != std::string::npos) {
    EXPECT_FALSE(fs::exists(sound)) << "--check-content opened the sound device";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Program, QuietStartTest,
    ::testing::Values(ProgramCase{"Version", "--version", "vaylo [0-9]+\\.[0-9]+\\.[0-9]+\n"},
                      ProgramCase{"QuietByDefault", "--headless --frames 5", ""},
                      ProgramCase{"QuietInAWindow", "--frames 5", ""},
                      ProgramCase{"VerboseSaysTheScreenRatio", "--headless --frames 5 --verbose",
                                  "(.*\n)*Screen ratio: [0-9.]+\n(.*\n)*"},
                      ProgramCase{"CheckContentOpensNoDevice", "--check-content", "content ok: .*\n"}),
    [](const auto& info) { return std::string(info.param.name); });

struct LibraryCase {
  const char* name;
  const char* args;
  bool screenshot;
  bool sdl;  // whether the start loads SDL (through the window module)
};

class StartLibrariesTest : public ::testing::TestWithParam<LibraryCase> {};

// The loader names every library it opens (LD_DEBUG=libs, on standard error).
TEST_P(StartLibrariesTest, LoadsSdlOnlyWhenItDrawsAndNeverCurlOffline) {
  const LibraryCase& c = GetParam();
  const fs::path root = fs::path(::testing::TempDir()) / ("vaylo-libs-" + std::string(c.name));
  fs::remove_all(root);
  fs::create_directories(root);
  const std::string cmd = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LD_DEBUG=libs " +
                          std::string(gametest::GameBinaryPath()) + " --data-dir " + (root / "data").string() + " " +
                          c.args + (c.screenshot ? " --screenshot " + (root / "shot.png").string() : "") +
                          " --frames 2 2>&1 >/dev/null";
  const gametest::CommandRun run = gametest::RunCommand(cmd);
  const std::string& log = run.out;
  fs::remove_all(root);
  ASSERT_EQ(run.exitCode, 0) << log.substr(0, 2000);
  auto opened = [&](const std::string& lib) { return log.find("/" + lib) != std::string::npos; };
  EXPECT_EQ(opened("libSDL2-2.0.so.0"), c.sdl);
  EXPECT_EQ(log.find("vaylo-window.so") != std::string::npos, c.sdl);
  EXPECT_FALSE(opened("libcurl.so.4"));
  // The game's digests need no TLS library; ICU waits for the first nickname checked.
  EXPECT_FALSE(opened("libcrypto.so.3"));
  EXPECT_FALSE(opened("libicuuc.so"));
}

INSTANTIATE_TEST_SUITE_P(Program, StartLibrariesTest,
                         ::testing::Values(LibraryCase{"Headless", "--headless", false, false},
                                           LibraryCase{"HeadlessScreenshot", "--headless", true, true},
                                           LibraryCase{"Window", "--window 270x585", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
