// Run tickets and replays for the server's verifier, in the real game with its recorder,
// against a peer server on 127.0.0.1: the ticket fetched ahead and put in the run's
// replay, the replay of a qualifying best sent (and kept while the server cannot take
// it), the daily best sent only as its replay, and a run without a network or ticket.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "core/game_manager.h"
#include "course/autopilot.h"
#include "leaderboard/replay_outbox.h"
#include "platform/curl/curl_http.h"
#include "replay/build_info.h"
#include "replay/format.h"
#include "replay/recorder.h"
#include "tests/game/test_game.h"
#include "tests/leaderboard/peer_server.h"
#include "tests/replay/sample_recording.h"
#include "ui/game_texts.h"
#include "ui/strings.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kRequestValue = "vaylo-local-dev-value";
constexpr const char* kDay = "2026-12-30";

std::string Ticket(const std::string& day) {
  return "1.1767052800000." + day + ".0123456789abcdef0123456789abcdef." + std::string(64, 'a');
}

std::string FromBase64(const std::string& text) {
  std::string out(text.size() / 4 * 3 + 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return "";
  size_t pad = 0;
  while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
  out.resize(static_cast<size_t>(n) - pad);
  return out;
}

class VerifiedReplays : public gametest::TestGame {
 protected:
  void PrepareStore() override {
    TestGame::PrepareStore();
    fake.prefs.SetInt("plays", 3);
    fake.prefs.SetString("nick", "Pilot");
    peer.SetText("RunTicket.php", Ticket(kDay));
    peer.SetText("GetLowScore.php", "0");
    peer.SetText("GetLowScore0.php", "0");
    peer.SetText("GetDailyLowScore.php", "0");
    peer.SetText("SetScore.php", "");
    peer.SetText("SubmitReplay.php", "queued 7", 202);
    http = std::make_unique<eng::CurlHttp>(eng::HttpLimits{});
    fake.platform.http = http.get();
    fake.platform.config.domainUrl = base.empty() ? peer.base() : base;
    fake.platform.config.requestValue = kRequestValue;
  }
  void SetUp() override {
    dir = fs::temp_directory_path() / ("vaylo-verified-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    TestGame::SetUp();
    gm->isTutorial = false;
    gm->todayHook = [] { return std::string(kDay); };
    outbox = std::make_unique<leaderboard::ReplayOutbox>(dir);
    gm->replayOutbox = outbox.get();
    // As the app does: every finished run with a ticket is offered.
    recorder = std::make_unique<replay::RunRecorder>(
        *gm, replay::CurrentBuild(gametest::SourceDir() + "/assets"), [this](replay::Recording&& rec) {
          if (!rec.header.runTicket.empty()) gm->OfferRunReplay(replay::Encode(rec));
          finished.push_back(std::move(rec));
        });
  }
  void TearDown() override {
    recorder.reset();
    world.reset();
    fs::remove_all(dir);
  }
  bool StepUntil(const std::function<bool()>& done, double seconds = 5) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      fake.platform.http->Poll();
      Frame();
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return true;
  }
  // Lets every request under way finish, and the requests they lead to: frames run until
  // none has been waiting for a while (400 ms at least, however loaded the machine).
  void Settle() {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto lastBusy = start;
    while (Clock::now() - start < std::chrono::seconds(15)) {
      if (http->pendingCount() > 0) lastBusy = Clock::now();
      else if (Clock::now() - start >= std::chrono::milliseconds(400) &&
               Clock::now() - lastBusy >= std::chrono::milliseconds(200))
        return;
      fake.platform.http->Poll();
      Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // Starts a run as `handler` does, flies straight into the course to a crash, and
  // leaves for the menu once the crash's check and submission are done.
  void CrashARun(const std::string& handler) {
    // The first ticket is asked for a little after start-up.
    ASSERT_TRUE(StepUntil([&] {
      return !gm->runTicket.empty() || (scene().time().realtime > 2.5 && !gm->runTicketFetching);
    }));
    if (handler == "PlayNormalGame") {
      gm->campaignMode = false;
      gm->normalGameMode = true;
    }
    Call(handler);
    scene().input().setAccelerometer({0, 0, 0});
    for (int i = 0; i < 20000 && !gm->lost; ++i) Frame();
    ASSERT_TRUE(gm->lost);
    Settle();
    Call("LeaveLevel");
    Settle();
  }
  std::vector<peertest::Submission> SubmissionsTo(const std::string& script) const {
    std::vector<peertest::Submission> out;
    for (const auto& s : peer.submissions())
      if (s.path == script) out.push_back(s);
    return out;
  }

  std::string base;  // "" for the peer
  peertest::PeerServer peer;
  std::unique_ptr<eng::CurlHttp> http;
  fs::path dir;
  std::unique_ptr<leaderboard::ReplayOutbox> outbox;
  std::unique_ptr<replay::RunRecorder> recorder;
  std::vector<replay::Recording> finished;
};

TEST_F(VerifiedReplays, TheTicketFetchedAheadGoesInTheRunAndTheBestsReplayToTheVerifier) {
  ASSERT_TRUE(StepUntil([&] { return gm->runTicket == Ticket(kDay); }));
  CrashARun("PlayNormalGame");
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0].header.runTicket, Ticket(kDay));
  // One ahead of the run, one after its start for the next.
  EXPECT_GE(peer.requests("RunTicket.php"), 2);
  EXPECT_EQ(gm->runTicket, Ticket(kDay));
  // The board's submission as it always was, and the replay beside it.
  const int best = fake.prefs.GetInt("bscore");
  ASSERT_GT(best, 0);
  ASSERT_EQ(SubmissionsTo("SetScore.php").size(), 1u);
  const auto sent = SubmissionsTo("SubmitReplay.php");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].rawBody.rfind("n=Pilot&scr=" + std::string(kRequestValue) + "&r=", 0), 0u);
  replay::Recording rec;
  ASSERT_EQ(replay::Decode(FromBase64(sent[0].r), rec), "");
  EXPECT_EQ(rec.header.runTicket, Ticket(kDay));
  EXPECT_EQ(rec.result.score, best);
  EXPECT_TRUE(outbox->Waiting().empty());
}

TEST_F(VerifiedReplays, AReplayTheServerCannotTakeNowIsKeptAndSentLater) {
  peer.SetText("SubmitReplay.php", "queue full", 503);
  CrashARun("PlayNormalGame");
  EXPECT_EQ(SubmissionsTo("SubmitReplay.php").size(), 1u);
  ASSERT_EQ(outbox->Waiting().size(), 1u);
  // Offline for a while: still kept.
  gm->domainUrl = peertest::ClosedPortBase();
  Call("ShowLeaderboard");
  Settle();
  ASSERT_EQ(outbox->Waiting().size(), 1u);
  // The next board view finds the server able to take it.
  gm->domainUrl = peer.base();
  peer.SetText("SubmitReplay.php", "queued 8", 202);
  Call("ShowLeaderboard");
  Settle();
  EXPECT_EQ(SubmissionsTo("SubmitReplay.php").size(), 2u);
  EXPECT_TRUE(outbox->Waiting().empty());
}

TEST_F(VerifiedReplays, AReplayRefusedForGoodIsDroppedAndOneThatNoLongerQualifiesIsNotSent) {
  peer.SetText("SubmitReplay.php", "ticket already used", 400);
  CrashARun("PlayNormalGame");
  EXPECT_EQ(SubmissionsTo("SubmitReplay.php").size(), 1u);
  EXPECT_TRUE(outbox->Waiting().empty());

  // A best the board has outgrown by the time its replay could go.
  fake.prefs.SetInt("bscore", 0);
  peer.SetText("SubmitReplay.php", "queue full", 503);
  CrashARun("PlayNormalGame");
  ASSERT_EQ(outbox->Waiting().size(), 1u);
  peer.SetText("GetLowScore.php", "100000");
  Call("ShowLeaderboard");
  Settle();
  EXPECT_EQ(SubmissionsTo("SubmitReplay.php").size(), 2u);
  EXPECT_TRUE(outbox->Waiting().empty());
}

// A campaign replay proves the level it completed; one of a level not (yet) completed
// proves nothing and is not sent.
TEST_F(VerifiedReplays, ACampaignReplayGoesOnceItsLevelIsCompleted) {
  replay::Recording rec = replaytest::SampleRecording(replay::Mode::Campaign, 150, 3);
  rec.header.runTicket = Ticket(kDay);
  fake.prefs.SetInt("clvl", 3);  // level 3 is still the one to play: it was not completed
  gm->OfferRunReplay(replay::Encode(rec));
  Settle();
  EXPECT_TRUE(SubmissionsTo("SubmitReplay.php").empty());

  fake.prefs.SetInt("clvl", 4);
  peer.SetText("GetLowScore0.php", "3");  // three levels are not more than the board's lowest
  gm->OfferRunReplay(replay::Encode(rec));
  Settle();
  EXPECT_TRUE(SubmissionsTo("SubmitReplay.php").empty());
  EXPECT_TRUE(outbox->Waiting().empty());

  peer.SetText("GetLowScore0.php", "2");
  gm->OfferRunReplay(replay::Encode(rec));
  Settle();
  const auto sent = SubmissionsTo("SubmitReplay.php");
  ASSERT_EQ(sent.size(), 1u);
  replay::Recording back;
  ASSERT_EQ(replay::Decode(FromBase64(sent[0].r), back), "");
  EXPECT_EQ(back.header.mode, replay::Mode::Campaign);
  EXPECT_EQ(back.header.level, 3);
  EXPECT_TRUE(outbox->Waiting().empty());
}

// A best made while an earlier replay is still on its way goes in the same sending, not
// at the next best or board view.
TEST_F(VerifiedReplays, AReplayAddedWhileAnotherIsSendingGoesToo) {
  peer.Set("SubmitReplay.php", peertest::Answer{peertest::Answer::How::Text, 202, "queued 7", 300});
  replay::Recording classic = replaytest::SampleRecording(replay::Mode::Normal, 150);
  classic.header.runTicket = Ticket(kDay);
  replay::Recording rain = replaytest::SampleRecording(replay::Mode::Rain, 90);
  rain.header.runTicket = Ticket(kDay);
  fake.prefs.SetInt("bscore", 150);
  fake.prefs.SetInt("bscore2", 90);
  peer.SetText("GetLowScore2.php", "0");
  gm->OfferRunReplay(replay::Encode(classic));
  ASSERT_TRUE(StepUntil([&] { return peer.requests("SubmitReplay.php") == 1; }));
  gm->OfferRunReplay(replay::Encode(rain));
  Settle();
  const auto sent = SubmissionsTo("SubmitReplay.php");
  ASSERT_EQ(sent.size(), 2u);
  replay::Recording back;
  ASSERT_EQ(replay::Decode(FromBase64(sent[1].r), back), "");
  EXPECT_EQ(back.header.mode, replay::Mode::Rain);
  EXPECT_TRUE(outbox->Waiting().empty());
}

// Once the server has queued a replay, the game asks for its verdict with growing waits
// and tells the player in a notice once there is one; a verdict that comes during the
// next run waits for its crash.
struct Verdict {
  const char* name;
  const char* status;  // ReplayStatus.php's answer
  const char* text;    // the notice's text key
};

class ReplayVerdict : public VerifiedReplays, public ::testing::WithParamInterface<Verdict> {};

TEST_P(ReplayVerdict, IsToldToThePlayerOnceTheServerHasIt) {
  peer.SetText("ReplayStatus.php", "pending");
  CrashARun("PlayNormalGame");
  ASSERT_EQ(SubmissionsTo("SubmitReplay.php").size(), 1u);
  ASSERT_TRUE(StepUntil([&] { return peer.requests("ReplayStatus.php") >= 2; }));
  EXPECT_NE(Text(gm->noticeText), GameTexts::Get(GetParam().text));

  // The next run is under way, flown by the autopilot, when the verdict comes.
  Call("PlayNormalGame");
  ASSERT_TRUE(gm->started);
  peer.SetText("ReplayStatus.php", GetParam().status);
  Autopilot bot;
  const auto fly = [&] {
    http->Poll();
    scene().input().setAccelerometer({bot.Steer(*gm), 0, 0});
    Frame();
  };
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (peer.requests("ReplayStatus.php") < 3 && std::chrono::steady_clock::now() < giveUp) {
    fly();
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  for (int i = 0; i < 120; ++i) fly();
  ASSERT_EQ(peer.requests("ReplayStatus.php"), 3);
  ASSERT_FALSE(gm->lost);
  EXPECT_NE(Text(gm->noticeText), GameTexts::Get(GetParam().text));
  scene().input().setAccelerometer({0, 0, 0});
  for (int i = 0; i < 20000 && !gm->lost; ++i) Frame();
  ASSERT_TRUE(gm->lost);
  EXPECT_TRUE(StepUntil([&] { return Text(gm->noticeText) == GameTexts::Get(GetParam().text); }))
      << Text(gm->noticeText);
  // Asked no more once answered.
  const int asked = peer.requests("ReplayStatus.php");
  Settle();
  for (int i = 0; i < 60 * 30; ++i) Frame();
  EXPECT_EQ(peer.requests("ReplayStatus.php"), asked);
}

const Verdict kVerdicts[] = {
    {"verified", "verified", "leaderboard.replayVerified"},
    {"rejected", "rejected mismatch 80 0123456789abcdef claimed 81 0123456789abcdef", "leaderboard.replayRejected"},
    {"unverifiable", "unverifiable recorded by version 0.0.1 of the game", "leaderboard.replayUnverifiable"},
};

INSTANTIATE_TEST_SUITE_P(Verdicts, ReplayVerdict, ::testing::ValuesIn(kVerdicts),
                         [](const auto& info) { return std::string(info.param.name); });

// A replay the server keeps but cannot play (another version) is answered so at once:
// the player is told without a question after it.
TEST_F(VerifiedReplays, AReplayTheServerCannotPlayIsToldAtOnce) {
  peer.SetText("SubmitReplay.php", "unverifiable 8", 202);
  CrashARun("PlayNormalGame");
  ASSERT_EQ(SubmissionsTo("SubmitReplay.php").size(), 1u);
  EXPECT_TRUE(StepUntil([&] { return Text(gm->noticeText) == GameTexts::Get("leaderboard.replayUnverifiable"); }))
      << Text(gm->noticeText);
  EXPECT_EQ(peer.requests("ReplayStatus.php"), 0);
}

TEST_F(VerifiedReplays, ADailyBestGoesOnlyAsItsReplayWithATicketOfItsDay) {
  CrashARun("PlayDailyGame");
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0].header.day, kDay);
  EXPECT_GE(peer.requests("GetDailyLowScore.php"), 1);
  EXPECT_TRUE(SubmissionsTo("SetScore.php").empty());
  const auto sent = SubmissionsTo("SubmitReplay.php");
  ASSERT_EQ(sent.size(), 1u);
  replay::Recording rec;
  ASSERT_EQ(replay::Decode(FromBase64(sent[0].r), rec), "");
  EXPECT_EQ(rec.header.day, kDay);
  EXPECT_EQ(rec.result.score, fake.prefs.GetInt("dbest"));
}

TEST_F(VerifiedReplays, ATicketOfAnotherDayIsNotUsedForADailyRun) {
  ASSERT_TRUE(StepUntil([&] { return gm->runTicket == Ticket(kDay); }));
  gm->todayHook = [] { return std::string("2026-12-31"); };  // midnight passed at the menu
  peer.SetText("RunTicket.php", Ticket("2026-12-31"));
  CrashARun("PlayDailyGame");
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0].header.day, "2026-12-31");
  EXPECT_EQ(finished[0].header.runTicket, "");
  // Without a ticket the replay cannot be verified: it is not sent.
  EXPECT_TRUE(SubmissionsTo("SubmitReplay.php").empty());
  EXPECT_TRUE(outbox->Waiting().empty());
  EXPECT_EQ(gm->runTicket, Ticket("2026-12-31"));  // the next attempt has one
}

std::string Line(int i, const std::string& name, const std::string& score) {
  return "<size=38><sprite=\"medals\" index=\"" + std::to_string(i) + "\"></size>" + name +
         "<size=28><color=#E6E164> " + score + "</color></size>\n";
}

TEST_F(VerifiedReplays, TheDailyBoardMarksVerifiedEntriesUnderYesterdaysWinner) {
  peer.SetText("Board.php", "Ann|900|v|12|Bob|800|||");
  peer.SetText("GetDailyWinner.php", "Cid|1200|5\n");
  Call("ShowDailyBoard");
  ASSERT_TRUE(StepUntil([&] { return gm->leaderboardErrorText->text != Strings::String30; }));
  EXPECT_EQ(gm->leaderboardErrorText->text, "");
  EXPECT_EQ(gm->leaderboardText->text,
            "<size=34><color=#F2C14E>\xE2\x98\x85</color></size><color=#A9B4CC>Yesterday: </color>Cid"
            "<size=28><color=#E6E164> 1200</color></size>\n" +
                Line(0, "Ann", "\xE2\x9C\x93 900") + Line(1, "Bob", "800"));
  EXPECT_EQ(gm->leaderboardCanvas->find("title")->getComponent<eng::Label>()->text, std::string("Daily course ") + kDay);

  // A day nobody has flown yet, and no winner the day before.
  peer.SetText("Board.php", "");
  peer.SetText("GetDailyWinner.php", "");
  Call("ShowDailyBoard");
  ASSERT_TRUE(StepUntil([&] { return gm->leaderboardErrorText->text != Strings::String30; }));
  EXPECT_EQ(gm->leaderboardText->text, "");
  EXPECT_EQ(gm->leaderboardErrorText->text, "Nobody has flown today's course yet.");
  // The Classic tab puts the panel's own title back.
  Call("ShowBoardTab", eng::HandlerArg(0.0));
  EXPECT_EQ(gm->leaderboardCanvas->find("title")->getComponent<eng::Label>()->text, "Leaderboard");
}

class OfflineReplays : public VerifiedReplays {
 protected:
  void PrepareStore() override {
    base = peertest::ClosedPortBase();
    VerifiedReplays::PrepareStore();
  }
};

TEST_F(OfflineReplays, TheRunPlaysWithoutATicketAndItsReplayIsNeverSent) {
  CrashARun("PlayNormalGame");
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0].header.runTicket, "");
  EXPECT_GT(fake.prefs.GetInt("bscore"), 0);
  EXPECT_TRUE(outbox->Waiting().empty());
  EXPECT_TRUE(peer.submissions().empty());
}

}  // namespace
