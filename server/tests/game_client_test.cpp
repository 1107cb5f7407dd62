// The game program against the real vaylo-server: a crash sets a new best, the server's
// check lets it onto the board (which is not full), the player types a nickname and
// submits, and the board then holds it, in the server's view and in the game's panel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "server/tests/server_process.h"

namespace vs::test {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(GameClient, ANewBestTravelsFromTheCrashToTheBoardAndBackIntoThePanel) {
  TempDir dir;
  ServerProcess server(dir.path());
  ASSERT_TRUE(server.running());
  auto c = server.Client();
  ASSERT_EQ(PostScore(c, "SetScore.php", "Ace", 900), 200);

  std::ofstream(dir / "settings.json") << R"({"version": 1, "domainUrl": ")" << server.baseUrl()
                                       << R"(/vaylo/", "requestValue": ")" << kRequestValue << R"("})";
  // The panel lists the board best first, with its medals: the earlier entry, then ours.
  std::ofstream(dir / "run.vs") << R"(pref set policy bool true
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
until expect-shown enterNickPanel true within 20
type nickField "Pilot_Ž7"
press submitButton
until expect-shown afkCanvas false within 20
call ShowLeaderboard
until expect-text leaderboardErrorText "" within 20
expect-text leaderboardText "<size=38><sprite=\"medals\" index=\"0\"></size>Ace<size=28><color=#E6E164> 900</color></size>\n<size=38><sprite=\"medals\" index=\"1\"></size>Pilot_Ž7<size=28><color=#E6E164> 250</color></size>\n"
)";
  // Settings come from the file only: the environment's overrides are removed.
  const std::string cmd = "env -u VAYLO_SERVER_URL -u VAYLO_REQUEST_VALUE SDL_AUDIODRIVER=dummy "
                          "SDL_VIDEODRIVER=offscreen " +
                          GameBinary() + " --headless --fresh --seed 3 --system-language en --data-dir " +
                          (dir / "game") + " --config " + (dir / "settings.json") + " --script " + (dir / "run.vs") +
                          " --dump " + (dir / "dump.json") + " > " + (dir / "game.log") + " 2>&1";
  const int rc = std::system(cmd.c_str());
  ASSERT_EQ(rc, 0) << ReadAll(dir / "game.log") << "\nserver:\n" << server.Output();

  EXPECT_EQ(GetText(c, "/vaylo/GetLeaderboard.php"), "Ace|900|Pilot_Ž7|250");
  EXPECT_EQ(GetText(c, "/vaylo/GetLowScore.php"), "0") << "a board of two is not full";
  const std::string access = server.Output();
  EXPECT_NE(access.find("POST /vaylo/SetScore.php 200"), std::string::npos) << access;
}

}  // namespace
}  // namespace vs::test
