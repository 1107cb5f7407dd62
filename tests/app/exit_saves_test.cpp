// A headless run ends its process without freeing its world: whatever it saved, the
// preferences written by their background writer and a run cut off by the end kept as
// the last replay, is on disk once the process has gone, and its output reaches a pipe.
#include <gtest/gtest.h>


#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/local/pref_store.h"
#include "tests/run_command.h"
#include "tests/test_paths.h"

namespace fs = std::filesystem;

namespace {

// A returning player's menu, so that one press starts a run.
constexpr const char* kReturningPlayer =
    "pref set policy bool true\n"
    "pref set tutorial int 1\n"
    "pref set blocks string \"-2|0|2|0|-1|2|2|2\"\n";

struct ExitCase {
  const char* name;
  const char* script;  // after kReturningPlayer
  const char* flags;
  // What must be on disk in the data directory, and in the run's standard output.
  std::function<void(const fs::path& data, const std::string& out)> check;
};

class ExitSavesTest : public ::testing::TestWithParam<ExitCase> {
 protected:
  void SetUp() override {
    root = fs::path(::testing::TempDir()) / ("vaylo-exit-" + std::string(GetParam().name));
    fs::remove_all(root);
    fs::create_directories(root);
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path root;
};

TEST_P(ExitSavesTest, WhatTheRunSavedIsOnDiskAfterItsProcessEnds) {
  const ExitCase& c = GetParam();
  const fs::path script = root / "run.vs";
  std::ofstream(script) << kReturningPlayer << c.script;
  const fs::path data = root / "data";
  const std::string cmd = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy " + std::string(gametest::GameBinaryPath()) +
                          " --headless --seed 1 --data-dir " + data.string() + " --script " + script.string() + " " +
                          c.flags + " 2>" + (root / "err.txt").string();
  const gametest::CommandRun run = gametest::RunCommand(cmd);
  const std::string& out = run.out;
  std::ifstream errIn(root / "err.txt");
  const std::string err((std::istreambuf_iterator<char>(errIn)), std::istreambuf_iterator<char>());
  ASSERT_EQ(run.exitCode, 0) << err;
  c.check(data, out);
}

INSTANTIATE_TEST_SUITE_P(
    Program, ExitSavesTest,
    ::testing::Values(
        // The last thing the run does is a write the store's writer thread makes.
        ExitCase{"PreferenceSetLast", "frames 2\npref set exitProbe int 7\n", "",
                 [](const fs::path& data, const std::string&) {
                   eng::FilePreferenceStore prefs(data);
                   EXPECT_EQ(prefs.GetInt("exitProbe"), 7);
                   EXPECT_TRUE(prefs.GetBool("policy"));
                 }},
        // A run still flying when the script ends is kept as it stands.
        ExitCase{"RunUnderWay",
                 "frames 2\npress normalPlayBtn\npress normalPlayBtn\nexpect started true\nautopilot on\nseconds 1\n"
                 "expect lost false\n",
                 "",
                 [](const fs::path& data, const std::string&) {
                   const fs::path last = data / "replays" / "normal-last.vrep";
                   ASSERT_TRUE(fs::is_regular_file(last));
                   EXPECT_GT(fs::file_size(last), 0u);
                 }},
        // Standard output into a pipe is buffered: the line of a link opened last is
        // flushed before the process goes.
        ExitCase{"OutputIntoAPipe", "frames 2\ncall OpenPrivacyPolicy\n", "--verbose",
                 [](const fs::path&, const std::string& out) {
                   EXPECT_NE(out.find("Open URL: "), std::string::npos) << out;
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
