// One run of the whole game program against a peer server: a crash sets a new best, the
// server's check lets it onto the board, the player types a nickname and submits, and
// the peer records the submission; the game's dump shows what it kept.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "tests/leaderboard/peer_server.h"
#include "tests/test_paths.h"

namespace {

// Runs the real game binary as a child process, with a peer server inside the test answering its
// web calls. A script file drives the game from stored preferences to a submitted nickname, and
// the process writes a JSON dump. The exit code is checked first, then the request the peer
// recorded, then the dump.
TEST(WholeGame, ACrashWithANewBestReachesTheBoardUnderTheTypedNickname) {
  peertest::PeerServer peer;
  // 180 lies between the stored best of 120 and the 250 this run reaches, so the new score beats
  // both.
  peer.SetText("GetLowScore.php", "180");
  peer.SetText("SetScore.php", "");
  const std::string dir = ::testing::TempDir() + "/vaylo-whole-game";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string script = dir + "/run.vs", dump = dir + "/dump.json";
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before the game starts.
  std::ofstream(script) << R"(pref set policy bool true
pref set tutorial int 1
pref set blocks string "-2|0|2|0|-1|2|2|2"
pref set bscore int 120
frames 2
press normalPlayBtn
press normalPlayBtn
expect started true
frames 30
move Camera 0 250
call GameOver true
expect-pref bscore 250
expect-shown afkCanvas true
until expect-shown enterNickPanel true within 10
expect-shown afkCanvas false
type nickField "Pilot_Ž7"
press submitButton
until expect-shown afkCanvas false within 10
)";
  const std::string cmd = "SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=offscreen VAYLO_SERVER_URL=" + peer.base() +
                          " VAYLO_REQUEST_VALUE=whole-game-value " + gametest::GameBinaryPath() +
                          " --headless --fresh --seed 3 --system-language en --data-dir " + dir + "/data --script " +
                          script + " --dump " + dump + " > " + dir + "/out.txt 2>&1";
  const int rc = std::system(cmd.c_str());
  std::ifstream outFile(dir + "/out.txt");
  const std::string out((std::istreambuf_iterator<char>(outFile)), std::istreambuf_iterator<char>());
  ASSERT_EQ(rc, 0) << out;

  const auto subs = peer.submissions();
  ASSERT_EQ(subs.size(), 1u) << out;
  EXPECT_EQ(subs[0].path, "SetScore.php");
  EXPECT_EQ(subs[0].n, "Pilot_Ž7");
  EXPECT_EQ(subs[0].s, "250");
  EXPECT_EQ(subs[0].scr, "whole-game-value");
  EXPECT_EQ(peer.requests("GetLowScore.php"), 1);

  std::ifstream in(dump);
  // With exceptions turned off, a missing or broken dump gives a discarded value, which the next
  // check reports, instead of a throw.
  const nlohmann::json d = nlohmann::json::parse(in, nullptr, false);
  ASSERT_FALSE(d.is_discarded()) << "no dump";
  EXPECT_EQ(d["fields"]["lNick"], "Pilot_Ž7");
  EXPECT_EQ(d["prefs"]["nick"]["value"], "Pilot_Ž7") << d["prefs"].dump();
  EXPECT_EQ(d["prefs"]["bscore"]["value"], 250);
  EXPECT_EQ(d["panels"]["afkCanvas"], false) << d["panels"].dump();
  EXPECT_EQ(d["panels"]["enterNickPanel"], false);
}

}  // namespace
