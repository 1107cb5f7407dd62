// Two installations of the game program itself (two data directories) on one real server's
// game-services accounts, written once for both engines (SQLite in
// game_accounts_test.cpp, PostgreSQL in postgres_game_accounts_test.cpp): linking through
// the screen carries progress both ways, and both saving at the same time keeps both.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "server/tests/server_process.h"

namespace vs::test {

class GameInstallations {
 public:
  GameInstallations(const TempDir& dir, const ServerProcess& server) : dir_(dir) {
    std::ofstream(dir / "settings.json") << R"({"version": 1, "domainUrl": ")" << server.baseUrl()
                                         << R"(/vaylo/", "requestValue": ")" << kRequestValue
                                         << R"(", "gameServices": "server"})";
  }
  static std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Runs the game on installation `name` with `script` (the consent already given);
  // returns "" or its log. Frames of 2 ms: the headless game's time then runs no faster
  // than the wall clock, so its own time limits (a save gives up after 10 s) hold for a
  // slow server as in a window.
  std::string Run(const std::string& name, const std::string& script) const {
    std::ofstream(dir_ / (name + ".vs")) << "pref set policy bool true\n" << script;
    const std::string cmd = "env -u VAYLO_SERVER_URL -u VAYLO_REQUEST_VALUE -u VAYLO_GAME_SERVICES "
                            "-u VAYLO_GAME_SERVICES_URL SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=offscreen " +
                            GameBinary() + " --headless --frame-dt 0.002 --seed 3 --system-language en --data-dir " +
                            (dir_ / ("data-" + name)) + " --config " + (dir_ / "settings.json") + " --script " +
                            (dir_ / (name + ".vs")) + " --dump " + (dir_ / (name + ".json")) + " > " +
                            (dir_ / (name + ".log")) + " 2>&1";
    return std::system(cmd.c_str()) == 0 ? "" : ReadAll(dir_ / (name + ".log"));
  }
  // A label's text in the dump of the installation's last run.
  std::string Label(const std::string& name, const std::string& path) const {
    const std::string dump = ReadAll(dir_ / (name + ".json"));
    const std::string key = "\"" + path + "\": \"";
    const std::size_t at = dump.find(key);
    if (at == std::string::npos) return "<no label>";
    return dump.substr(at + key.size(), dump.find('"', at + key.size()) - at - key.size());
  }

 private:
  const TempDir& dir_;
};

inline void ProgressCrossesALinkBothWays(const TempDir& dir, const ServerProcess& server) {
  GameInstallations games(dir, server);
  // The first installation signs in (a new account), saves its best, shows a code.
  ASSERT_EQ(games.Run("a", R"(pref set gpg bool true
pref set bscore int 700
frames 2
until expect logged true within 20
call SaveGPGdata
until expect isSaving false within 20
call OpenGPGmenu
call OpenLinkPanel
press showCodeButton
until expect linkBusy false within 20
)"), "") << server.Output();
  const std::string code = games.Label("a", "LinkCanvas/linkCode");
  ASSERT_EQ(code.size(), 9u) << code;
  // The second one, never signed in, with a best of the other mode, types it.
  ASSERT_EQ(games.Run("b", R"(pref set bscore2 int 300
frames 2
call OpenGPGmenu
call OpenLinkPanel
type linkCodeField ")" + code + R"("
press useCodeButton
until expect linkBusy false within 20
expect logged true
until expect isSaving false within 20
expect-pref bscore 700
expect-pref bscore2 300
)"), "") << server.Output();
  // The first one, started again, has the second one's best.
  ASSERT_EQ(games.Run("a", R"(frames 2
until expect-pref bscore2 300 within 20
expect-pref bscore 700
)"), "") << server.Output();

  // Both save at the same time, a few times, each raising its own figure: the version
  // check refuses the commit that lost a race, that side merges and commits again.
  auto saves = [](const char* key, int from) {
    std::string s = "frames 2\nuntil expect logged true within 20\n";
    for (int i = 1; i <= 4; ++i)
      s += std::string("pref set ") + key + " int " + std::to_string(from + i) +
           "\ncall SaveGPGdata\nuntil expect isSaving false within 20\n";
    return s;
  };
  std::string logA, logB;
  std::thread a([&] { logA = games.Run("a", saves("bscore", 700)); });
  std::thread b([&] { logB = games.Run("b", saves("clvl", 10)); });
  a.join();
  b.join();
  ASSERT_EQ(logA, "");
  ASSERT_EQ(logB, "");
  // A save whose commit lost more races than one conversation reads again for (on a slow
  // machine the other side's four saves can win them all) keeps its progress on its own
  // installation, marked for the cloud, and sends it at the next start: a quiet round in
  // which each starts once and has nothing left marked.
  for (const char* name : {"a", "b"})
    ASSERT_EQ(games.Run(name, R"(frames 2
until expect logged true within 20
until expect-pref cloudPending absent within 20
)"), "") << name << "\n" << server.Output();
  for (const char* name : {"a", "b"})
    EXPECT_EQ(games.Run(name, R"(frames 2
until expect-pref bscore 704 within 20
until expect-pref clvl 14 within 20
expect-pref bscore2 300
)"), "") << name << "\n" << server.Output();
}

}  // namespace vs::test
