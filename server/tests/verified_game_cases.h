// The game program itself against the real server with the real verifier, written once for
// both engines (SQLite in verified_game_test.cpp, PostgreSQL in
// postgres_verified_game_test.cpp): a Classic best and a daily best flown by the game go
// to the server as their replays, are played again there and come back marked verified,
// on the boards and in the game's own daily board; a campaign level the game completes
// goes as its replay too and is marked on the campaign board.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "common/daily_course.h"
#include "server/tests/recorded_runs.h"
#include "server/tests/server_process.h"

namespace vs::test {

class VerifiedGame {
 public:
  VerifiedGame(const TempDir& dir, const ServerProcess& server) : dir_(dir) {
    std::ofstream(dir / "settings.json") << R"({"version": 1, "domainUrl": ")" << server.baseUrl()
                                         << R"(/vaylo/", "requestValue": ")" << kRequestValue << R"("})";
  }
  static std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Runs the game on its data directory with `script` (a returning player: consent
  // given, the first run's build phase done); returns "" or its log. --real-time: the
  // server refuses a replay that records more time than passed since its ticket, which a
  // headless game running ahead of the wall clock would do (unless its ticket is older).
  std::string Run(const std::string& name, const std::string& script, bool realTime = true) const {
    std::ofstream(dir_ / (name + ".vs")) << "pref set policy bool true\npref set tutorial int 1\n"
                                            "pref set plays int 3\npref set blocks string \"-2|0|2|0|-1|2|2|2\"\n"
                                         << script;
    const std::string cmd = "env -u VAYLO_SERVER_URL -u VAYLO_REQUEST_VALUE -u VAYLO_GAME_SERVICES "
                            "SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=offscreen " +
                            GameBinary() + " --headless" + (realTime ? " --real-time" : "") +
                            " --verbose --seed 3 --system-language en --data-dir " +
                            (dir_ / "game") + " --config " + (dir_ / "settings.json") + " --script " +
                            (dir_ / (name + ".vs")) + " --dump " + (dir_ / (name + ".json")) + " > " +
                            (dir_ / (name + ".log")) + " 2>&1";
    return std::system(cmd.c_str()) == 0 ? "" : ReadAll(dir_ / (name + ".log"));
  }
  // A value of the store in the dump of run `name` ("" when absent).
  std::string Pref(const std::string& name, const std::string& key) const {
    const std::string dump = ReadAll(dir_ / (name + ".json"));
    size_t at = dump.find("\"" + key + "\": {");
    if (at == std::string::npos) return "";
    at = dump.find("\"value\": ", at);
    if (at == std::string::npos) return "";
    at += 9;
    const size_t end = dump.find_first_of(",}\n", at);
    std::string v = dump.substr(at, end - at);
    if (v.size() >= 2 && v.front() == '"') v = v.substr(1, v.size() - 2);
    return v;
  }
  std::string Label(const std::string& name, const std::string& path) const {
    const std::string dump = ReadAll(dir_ / (name + ".json"));
    const std::string key = "\"" + path + "\": \"";
    const size_t at = dump.find(key);
    if (at == std::string::npos) return "<no label>";
    return dump.substr(at + key.size(), dump.find("\",", at + key.size()) - at - key.size());
  }

 private:
  const TempDir& dir_;
};

// Polls Board.php at `query` until an entry of `name` is listed (at most 20 s).
inline std::string BoardWith(httplib::Client& c, const std::string& query, const std::string& name) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string board;
  while (std::chrono::steady_clock::now() < giveUp) {
    board = GetText(c, "/vaylo/Board.php?" + query);
    if (board.find(name + "|") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return board;
}

inline void TheGamesBestsAreVerified(const TempDir& dir, const ServerProcess& server) {
  httplib::Client c = server.Client();
  ASSERT_EQ(PostScore(c, "SetScore.php", "Ace", 900), 200);
  VerifiedGame game(dir, server);
  // A Classic run flown straight into the course: a new best the board takes (it is not
  // full), the nickname typed and the score sent as always; leaving the run sends its
  // replay. Then the day's course, flown the same way: its best goes only as its replay.
  // Each run takes the ticket fetched ahead of it (at the start, after the run before).
  // The first ticket is asked for two seconds after start-up: the script waits as a
  // player would before the first run.
  ASSERT_EQ(game.Run("flights", R"(frames 2
seconds 3
press normalPlayBtn
press normalPlayBtn
expect started true
axis 0
until expect lost true within 20
until expect-shown enterNickPanel true within 20
type nickField "Pilot"
press submitButton
until expect-shown afkCanvas false within 20
call LeaveLevel
frames 5
until expect replaysSending false within 20
press dailyPlayBtn
expect started true
until expect lost true within 20
until expect-shown afkCanvas false within 20
call LeaveLevel
frames 5
until expect replaysSending false within 20
)"), "") << server.Output();
  const std::string best = game.Pref("flights", "bscore");
  const std::string dailyBest = game.Pref("flights", "dbest");
  const std::string day = game.Pref("flights", "dday");
  ASSERT_GT(std::atoi(best.c_str()), 0) << best;
  ASSERT_GT(std::atoi(dailyBest.c_str()), 0) << dailyBest;
  const std::string log = VerifiedGame::ReadAll(dir / "flights.log");
  EXPECT_EQ(log.find("refused a replay"), std::string::npos) << log;

  // The Classic board: the plain entry without a mark, the game's one proven.
  const std::string normal = BoardWith(c, "board=normal", "Pilot");
  const std::string prefix = "Ace|900|||Pilot|" + best + "|v|";
  ASSERT_EQ(normal.rfind(prefix, 0), 0u) << normal << "\n" << server.Output();
  const std::string normalId = normal.substr(prefix.size(), normal.size() - prefix.size() - 1);
  EXPECT_EQ(GetText(c, "/vaylo/ReplayStatus.php?id=" + normalId), "verified");
  EXPECT_EQ(GetText(c, "/vaylo/GetLeaderboard.php"), "Ace|900|Pilot|" + best);

  // The day's board takes only verified entries: the game's is there, with its replay.
  const std::string daily = BoardWith(c, "board=daily&day=" + day, "Pilot");
  const std::string dailyPrefix = "Pilot|" + dailyBest + "|v|";
  ASSERT_EQ(daily.rfind(dailyPrefix, 0), 0u) << daily << "\n" << server.Output();
  const std::string dailyId = daily.substr(dailyPrefix.size(), daily.size() - dailyPrefix.size() - 1);
  EXPECT_NE(dailyId, normalId);
  EXPECT_EQ(GetText(c, "/vaylo/ReplayStatus.php?id=" + dailyId), "verified");
  auto file = c.Get(("/vaylo/replay/" + dailyId + ".vrep").c_str());
  ASSERT_TRUE(file);
  EXPECT_EQ(file->status, 200);
  EXPECT_EQ(file->body, VerifiedGame::ReadAll(dir / "game/replays/daily-best.vrep"));

  // The game's own daily board (today's) shows the entry with its mark.
  if (day != daily::Today()) return;  // flown just before midnight
  ASSERT_EQ(game.Run("board", R"(frames 2
press dailyBoardButton
until expect-text leaderboardErrorText "" within 20
)"), "");
  const std::string shown = game.Label("board", "LeaderboardCanvas/board");
  EXPECT_NE(shown.find("Pilot"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\xE2\x9C\x93 " + dailyBest), std::string::npos) << shown;
}

// The game completes campaign level 1 with its autopilot; the level's replay goes to the
// server on its own (its board's check, then SubmitReplay.php), which plays it again and
// puts the level on the campaign board marked verified; the game asks for the verdict and
// tells the player. A level takes some 36 s of flight:
// rather than fly it in real time, the game is handed a run ticket the server signed
// (with its key in the database) two minutes ago, as if it had waited that long on the
// menu. Fetching tickets is the Classic case's.
inline void TheGamesCompletedCampaignLevelIsVerified(const TempDir& dir, const ServerProcess& server,
                                                     const std::string& ticketKey) {
  httplib::Client c = server.Client();
  VerifiedGame game(dir, server);
  const std::string script = "pref set nick string \"Pilot\"\npref set clvl int 1\nframes 2\nset runTicket " +
                             TicketIssuedAgo(ticketKey, 120'000) + R"(
seconds 3
expect campaignMode true
press campaignPlayBtn
expect started true
autopilot on
until expect-pref clvl 2 within 40
frames 5
until expect replaysSending false within 20
until expect-text noticeText "The server replayed your flight and verified it )" +
                             "\xE2\x9C\x93\" within 20\n";
  ASSERT_EQ(game.Run("campaign", script, false), "") << VerifiedGame::ReadAll(dir / "campaign.log") << server.Output();
  const std::string log = VerifiedGame::ReadAll(dir / "campaign.log");
  // The level's plain submission goes as always; the replay beside it is what proves it.
  const std::string queued = "Leaderboard: replay queued ";
  const std::size_t at = log.find(queued);
  ASSERT_NE(at, std::string::npos) << log << server.Output();
  const std::string id = log.substr(at + queued.size(), log.find('\n', at) - at - queued.size());
  EXPECT_EQ(WaitForStatus(c, id), "verified") << server.Output();

  // The board counts levels completed: one, proven by the replay.
  EXPECT_EQ(GetText(c, "/vaylo/Board.php?board=campaign"), "Pilot|1|v|" + id + "|");
  EXPECT_EQ(GetText(c, "/vaylo/GetLeaderboard0.php"), "Pilot|1");
  auto file = c.Get(("/vaylo/replay/" + id + ".vrep").c_str());
  ASSERT_TRUE(file);
  ASSERT_EQ(file->status, 200);
  const replay::Recording rec = DecodeOrFail(file->body);
  EXPECT_EQ(rec.header.mode, replay::Mode::Campaign);
  EXPECT_EQ(rec.header.level, 1);
}

}  // namespace vs::test
