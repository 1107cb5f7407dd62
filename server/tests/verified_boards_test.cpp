// Replays submitted to the real server (SQLite) and verified by the real verifier: a
// recorded run goes on its board marked verified with its replay to download; edited,
// slowed, replayed and out-of-day submissions get the contract's answers; verifiers that
// are killed, too slow or fed too much are bounded and reported while the server goes on.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "common/daily_course.h"
#include "server/tests/recorded_runs.h"
#include "server/tests/server_process.h"

namespace vs::test {
namespace {

// The verifier's flags come first and the test's own follow, so every server started through the
// fixture is able to verify.
std::vector<std::string> Flags(std::vector<std::string> more = {}) {
  std::vector<std::string> all = VerifierFlags();
  all.insert(all.end(), more.begin(), more.end());
  return all;
}

// Each test gets its own data directory, server and ticket key. Start must come before Client and
// Run, since one needs the process and the other signs with key_.
class VerifiedBoards : public testing::Test {
 public:
  void Start(std::vector<std::string> more = {}) {
    server_ = std::make_unique<ServerProcess>(dir_.path(), Flags(std::move(more)));
    ASSERT_TRUE(server_->running());
    // The key can be read once the server is up. With it the tests sign tickets themselves, with
    // an issue time of their choice, and need not wait for a fetched ticket to age.
    key_ = SqliteTicketKey(dir_ / "data/vaylo-server.db");
  }
  httplib::Client Client() { return server_->Client(); }
  // The 600-frame run (10 s recorded) with a ticket from a minute ago.
  std::string Run(const std::function<void(replay::Recording&)>& edit = {}, long long ticketAgoMs = 60'000,
                  const std::vector<std::string>& more = {}) {
    // Looks at the first flag only, so --campaign has to lead the list. A campaign run needs the
    // 3,000 frames to complete its level; 600 would end too early.
    const bool campaign = !more.empty() && more[0] == "--campaign";
    replay::Recording rec = DecodeOrFail(RecordRun(campaign ? 3000 : 600, more));
    // The edit comes after the recording and before the ticket is added. The recorded result stays
    // as it was unless the edit changes it, so edited frames no longer lead to the claimed score
    // and digest.
    if (edit) edit(rec);
    return WithTicket(rec, TicketIssuedAgo(key_, ticketAgoMs));
  }

  // Members are destroyed in reverse order, so server_ goes before the directory it works in. Keep
  // dir_ declared first.
  TempDir dir_;
  std::unique_ptr<ServerProcess> server_;
  std::string key_;
};

TEST_F(VerifiedBoards, RecordedRunIsVerifiedAndListedWithItsReplay) {
  Start();
  httplib::Client c = Client();
  const std::string ticket = FetchTicket(c);
  ASSERT_EQ(ticket.rfind("1.", 0), 0u) << ticket;
  // The parts add up to 124 characters: the "1." in front, then fields of 13, 10, 32 and 64
  // characters with one separator between neighbours.
  ASSERT_EQ(ticket.size(), 2u + 13 + 1 + 10 + 1 + 32 + 1 + 64) << ticket;
  // A short run can be sent at once: it recorded less than the margin.
  replay::Recording rec = DecodeOrFail(RecordRun(100));
  const std::string bytes = WithTicket(rec, ticket);
  Answer a = PostReplay(c, "Pilot", bytes);
  ASSERT_EQ(a.status, 202) << a.body;
  ASSERT_EQ(a.body.rfind("queued ", 0), 0u) << a.body;
  const std::string id = IdOf(a.body);
  EXPECT_EQ(WaitForStatus(c, id), "verified");
  const std::string score = std::to_string(rec.result.score);
  // A board line holds the name, the score, a v for verified and the replay's id.
  // GetLeaderboard.php below lists the same entry with name and score alone.
  EXPECT_EQ(GetText(c, "/vaylo/Board.php?board=normal"), "Pilot|" + score + "|v|" + id + "|");
  EXPECT_EQ(GetText(c, "/vaylo/GetLeaderboard.php"), "Pilot|" + score);
  auto file = c.Get(("/vaylo/replay/" + id + ".vrep").c_str());
  ASSERT_TRUE(file);
  EXPECT_EQ(file->status, 200);
  // The download must equal the submitted bytes, ticket included, and not a fresh encoding of the
  // run.
  EXPECT_EQ(file->body, bytes);
  EXPECT_EQ(file->get_header_value("Content-Disposition"), "attachment; filename=\"vaylo-normal-" + id + ".vrep\"");
  EXPECT_EQ(file->get_header_value("Content-Type"), "application/octet-stream");
  const std::string page = GetText(c, "/vaylo/");
  EXPECT_NE(page.find("href=\"replay/" + id + ".vrep\" download"), std::string::npos) << page;
  EXPECT_NE(page.find("<h2>Daily "), std::string::npos);
  // The ticket worked once.
  a = PostReplay(c, "Pilot", bytes);
  EXPECT_EQ(a.status, 400);
  EXPECT_EQ(a.body, "the run ticket was used before\n");
  // A plain submission that raises the entry takes its mark and replay away.
  EXPECT_EQ(PostScore(c, "SetScore.php", "Pilot", rec.result.score + 5), 200);
  EXPECT_EQ(GetText(c, "/vaylo/Board.php?board=normal"), "Pilot|" + std::to_string(rec.result.score + 5) + "|||");
  EXPECT_EQ(GetText(c, "/vaylo/ReplayStatus.php?id=999"), "ERROR 404");
  const std::string metrics = GetText(c, "/metrics");
  // The counts follow from the steps above: the first post was queued and the second, with the
  // used ticket, was refused. The plain score does not count as a replay submission.
  for (const char* line : {"vaylo_replay_submissions_total{answer=\"queued\"} 1\n",
                           "vaylo_replay_submissions_total{answer=\"refused\"} 1\n",
                           "vaylo_verifications_total{status=\"verified\"} 1\n", "vaylo_verifications_running 0\n",
                           "vaylo_requests_total{script=\"SubmitReplay.php\",status=\"202\"} 1\n"})
    EXPECT_NE(metrics.find(line), std::string::npos) << line << metrics;
}

// The status is compared as a prefix, so a row gives the start of the answer and leaves out the
// scores and digests that follow it.
struct Edited {
  const char* name;
  std::function<void(replay::Recording&)> edit;
  const char* status;  // what ReplayStatus.php comes to
};

const Edited kEdited[] = {
    {"score_raised_by_one", [](replay::Recording& r) { r.result.score += 1; }, "rejected mismatch "},
    {"one_frame_edited",
     [](replay::Recording& r) {
       replay::Frame& f = r.frames[r.frames.size() / 2];
       // Takes the opposite sign, or 0.5 if the value was zero, so the middle frame is changed
       // whatever was recorded there.
       f.accel[0] = f.accel[0] > 0 ? -0.5f : 0.5f;
     },
     "rejected mismatch "},
};

// VerifiedBoards is already a Google Test fixture, so only the parameter interface is added;
// TestWithParam would bring in a second testing::Test base.
class EditedReplay : public VerifiedBoards, public testing::WithParamInterface<Edited> {};

// The server's own checks do not play the run, so an edited replay with a good ticket is still
// answered 202. The mismatch shows when the verifier plays it.
TEST_P(EditedReplay, IsQueuedThenRejectedAndStaysOffTheBoard) {
  Start();
  httplib::Client c = Client();
  Answer a = PostReplay(c, "Cheater", Run(GetParam().edit));
  ASSERT_EQ(a.status, 202) << a.body;
  const std::string status = WaitForStatus(c, IdOf(a.body));
  EXPECT_EQ(status.rfind(GetParam().status, 0), 0u) << status;
  EXPECT_EQ(GetText(c, "/vaylo/Board.php?board=normal"), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, EditedReplay, testing::ValuesIn(kEdited),
                         [](const testing::TestParamInfo<Edited>& i) { return std::string(i.param.name); });

struct Refused {
  const char* name;
  // A function and not a finished string, because the bytes are signed with the key of a server
  // that does not run yet when this table is built.
  std::function<std::string(VerifiedBoards&)> bytes;
  int status;
  const char* bodyStart;
};

class RefusedReplay : public VerifiedBoards, public testing::WithParamInterface<Refused> {
 public:
  // Call this after Start, as most rows sign with the fixture's key.
  std::string Make() { return GetParam().bytes(*this); }
};

// Each row spoils one thing and keeps the rest valid, so the expected text names the check that
// refused it. The run records 10 s, so a ticket from 3 s ago is too young for it, while one from 7
// hours ago is past the default age.
const Refused kRefused[] = {
    {"frame_times_halved",
     [](VerifiedBoards& t) {
       return t.Run([](replay::Recording& r) {
         for (replay::Frame& f : r.frames) f.dt /= 2;
       });
     },
     400, "the frames up to frame "},  // 1/120 s each: allowed alone, not on average
    {"flown_in_slow_motion", [](VerifiedBoards& t) { return t.Run({}, 60'000, {"--time-scale", "0.5"}); }, 400,
     "the run starts at time scale 0.5"},
    {"recorded_longer_than_since_the_ticket", [](VerifiedBoards& t) { return t.Run({}, 3'000); }, 400,
     "the replay records 10.0 s, more than"},
    {"ticket_too_old", [](VerifiedBoards& t) { return t.Run({}, 7 * 3600 * 1000LL); }, 400, "the run ticket is too old"},
    {"no_ticket", [](VerifiedBoards&) { return replay::Encode(DecodeOrFail(RecordRun(600))); }, 400,
     "the replay has no run ticket"},
    {"ticket_not_ours",
     [](VerifiedBoards&) { return WithTicket(DecodeOrFail(RecordRun(600)), TicketIssuedAgo(std::string(64, 'k'), 60'000)); },
     400, "the run ticket is not signed by this server"},
    {"daily_ticket_of_another_day",
     [](VerifiedBoards& t) { return t.Run({}, 60'000, {"--day", daily::PreviousDay(daily::Today())}); }, 400,
     "the run ticket is of another UTC day"},
    {"daily_of_unknown_version",
     [](VerifiedBoards& t) {
       // On the normal board the same unknown version is kept as unverifiable; a daily board
       // refuses it outright, because it lists verified runs only.
       return t.Run([](replay::Recording& r) { r.header.gameVersion = "0.0.1"; }, 60'000, {"--day", daily::Today()});
     },
     400, "a daily board takes only verified replays"},
    {"damaged", [](VerifiedBoards& t) { return t.Run().substr(0, 300); }, 400, "the replay is damaged"},
    // Some 60 KB that would unpack to 60 MB: refused from its frame count, unpacked.
    {"payload_far_larger_than_its_frames",
     [](VerifiedBoards& t) {
       // A payload that states 1,000 frames and carries about 1 KB for them. The 60 MiB of zeros
       // added below compress to very little, so the upload itself stays small.
       const std::string frames = U32(1000) + std::string(1000, '\0') + U32(0) + U32(0);
       return WithRawPayload(t.Run(), frames + std::string(60u << 20, '\0'));
     },
     400, "the replay is damaged: payload too large for its 1000 frames"},
};

TEST_P(RefusedReplay, GetsItsAnswerBeforeAnythingIsKept) {
  Start();
  httplib::Client c = Client();
  Answer a = PostReplay(c, "Pilot", Make());
  EXPECT_EQ(a.status, GetParam().status) << a.body;
  EXPECT_EQ(a.body.rfind(GetParam().bodyStart, 0), 0u) << a.body;
  // The data directory is new, so the first replay kept would have id 1. A 404 for it shows that
  // the refusal left no record behind.
  EXPECT_EQ(GetText(c, "/vaylo/ReplayStatus.php?id=1"), "ERROR 404");
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedReplay, testing::ValuesIn(kRefused),
                         [](const testing::TestParamInfo<Refused>& i) { return std::string(i.param.name); });

TEST_F(VerifiedBoards, FormProblemsAreRefused) {
  // The lowered limit lets a 5,000-byte replay count as too large without a big upload.
  Start({"--max-replay-bytes", "4096"});
  httplib::Client c = Client();
  const std::string form = "application/x-www-form-urlencoded";
  auto post = [&](const std::string& body) {
    auto r = c.Post("/vaylo/SubmitReplay.php", body, form.c_str());
    // Status 0 stands for no response at all, so a dropped connection cannot pass for one of the
    // expected codes.
    return r ? r->status : 0;
  };
  const std::string good = Run();
  EXPECT_EQ(post(ReplayForm("Pilot", good, "wrong")), 403);
  // Unlike the score form, whose fields may come in any order, this one must have the shared value
  // after the name and before the replay. Here it comes first.
  EXPECT_EQ(post("scr=" + UrlEncode(kRequestValue) + "&n=Pilot&r=" + UrlEncode(Base64(good))), 400);  // order
  EXPECT_EQ(post(ReplayForm("Pilot", std::string(5000, 'x'), kRequestValue)), 413);
  // Decodes to "QUJD=": four characters are already a complete base64 group, so the extra padding
  // sign makes the text invalid.
  EXPECT_EQ(post("n=Pilot&scr=" + UrlEncode(kRequestValue) + "&r=QUJD%3D"), 400);  // not base64
  EXPECT_EQ(post(ReplayForm("x", good, kRequestValue)), 400);                       // the nickname
  auto r = c.Post("/vaylo/RunTicket.php", "scr=wrong", form.c_str());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 403);
  EXPECT_EQ(GetText(c, "/vaylo/health"), "ok\n");
}

// No verifier is run for a version the server does not know, so the answer is final at once and
// the test reads the status without waiting. The replay is stored and listed by the admin command
// but gets no board entry.
TEST_F(VerifiedBoards, UnknownVersionIsKeptUnverifiable) {
  Start();
  httplib::Client c = Client();
  const std::string bytes = Run([](replay::Recording& r) { r.header.gameVersion = "0.0.1"; });
  Answer a = PostReplay(c, "Pilot", bytes);
  ASSERT_EQ(a.status, 202) << a.body;
  ASSERT_EQ(a.body.rfind("unverifiable ", 0), 0u) << a.body;
  const std::string status = GetText(c, "/vaylo/ReplayStatus.php?id=" + IdOf(a.body));
  EXPECT_EQ(status.rfind("unverifiable recorded by version 0.0.1", 0), 0u) << status;
  EXPECT_EQ(GetText(c, "/vaylo/Board.php?board=normal"), "");
  CommandResult list = RunServerCommand({"--data-dir", dir_ / "data", "admin", "replays"});
  EXPECT_EQ(list.exitCode, 0) << list.output;
  EXPECT_NE(list.output.find("\tnormal\tPilot\t"), std::string::npos) << list.output;
  EXPECT_NE(list.output.find(std::to_string(bytes.size()) + " bytes"), std::string::npos) << list.output;
}

TEST_F(VerifiedBoards, DailyBoardsTakeVerifiedRunsAndNameYesterdaysWinner) {
  // Yesterday's run needs a ticket of yesterday, older than the default age allows.
  Start({"--ticket-max-age", "172800", "--list-length", "1"});
  httplib::Client c = Client();
  const std::string today = daily::Today(), yesterday = daily::PreviousDay(today);
  // Time since UTC midnight plus one hour, which puts the ticket at 23:00 yesterday. At 15:00 this
  // gives 54,000,000 + 3,600,000 = 57,600,000 ms, or 16 hours ago.
  const long long sinceYesterday =
      (std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count() -
       *daily::DayStart(today)) * 1000 + 3'600'000;
  const std::string old = Run({}, sinceYesterday, {"--day", yesterday});
  Answer a = PostReplay(c, "Early", old);
  ASSERT_EQ(a.status, 202) << a.body;
  const std::string oldId = IdOf(a.body);
  a = PostReplay(c, "Today", Run({}, 60'000, {"--day", today}));
  ASSERT_EQ(a.status, 202) << a.body;
  EXPECT_EQ(WaitForStatus(c, oldId), "verified");
  EXPECT_EQ(WaitForStatus(c, IdOf(a.body)), "verified");
  const std::string score = std::to_string(DecodeOrFail(old).result.score);
  EXPECT_EQ(GetText(c, "/vaylo/Board.php?board=daily&day=" + yesterday), "Early|" + score + "|v|" + oldId + "|");
  EXPECT_EQ(GetText(c, "/vaylo/GetDailyWinner.php"), "Early|" + score + "|" + oldId);
  // The day parameter names the day on which the question is asked, and the answer is the winner
  // of the day before it. Asked for yesterday, it looks at a day without runs.
  EXPECT_EQ(GetText(c, "/vaylo/GetDailyWinner.php?day=" + yesterday), "");
  const std::string todays = GetText(c, "/vaylo/Board.php?board=daily");
  EXPECT_EQ(todays.rfind("Today|", 0), 0u) << todays;
  EXPECT_EQ(GetText(c, "/vaylo/GetDailyLowScore.php?day=" + yesterday), score);  // a full board of one
  EXPECT_EQ(GetText(c, "/vaylo/GetDailyLowScore.php?day=2000-01-01"), "0");
  // 30 February has the form of a date but is none, so it is an error and not an empty board.
  EXPECT_EQ(GetText(c, "/vaylo/Board.php?board=daily&day=2026-02-30"), "ERROR 400");
  EXPECT_EQ(GetText(c, "/vaylo/GetLeaderboard.php"), "");  // the daily runs are on no other board
  auto file = c.Get(("/vaylo/replay/" + oldId + ".vrep").c_str());
  ASSERT_TRUE(file);
  EXPECT_EQ(file->get_header_value("Content-Disposition"),
            "attachment; filename=\"vaylo-daily-" + yesterday + "-" + oldId + ".vrep\"");
}

TEST_F(VerifiedBoards, ACampaignReplayProvesTheLevelItCompletes) {
  Start();
  httplib::Client c = Client();
  Answer done = PostReplay(c, "Pilot", Run({}, 60'000, {"--campaign"}));  // 3,000 frames: completed at ~2,150
  // Calls RecordRun directly because Run would record 3,000 frames for a campaign. 300 frames stop
  // well before the level is completed.
  Answer cut = PostReplay(c, "Quitter", WithTicket(DecodeOrFail(RecordRun(300, {"--campaign"})), TicketIssuedAgo(key_, 60'000)));
  ASSERT_EQ(done.status, 202) << done.body;
  ASSERT_EQ(cut.status, 202) << cut.body;
  EXPECT_EQ(WaitForStatus(c, IdOf(done.body)), "verified");
  EXPECT_EQ(WaitForStatus(c, IdOf(cut.body)), "rejected the replay does not complete campaign level 1");
  // On the campaign board the score is the level, here 1. The cut run was accepted for checking
  // but leaves no entry.
  EXPECT_EQ(GetText(c, "/vaylo/Board.php?board=campaign"), "Pilot|1|v|" + IdOf(done.body) + "|");
}

TEST_F(VerifiedBoards, VerifiedOnlyBoardsRefusePlainSubmissions) {
  Start({"--verified-only", "normal,campaign"});
  httplib::Client c = Client();
  EXPECT_EQ(PostScore(c, "SetScore.php", "Pilot", 10), 400);
  EXPECT_EQ(PostScore(c, "SetScore0.php", "Pilot", 3), 400);
  // This script's board is not in the --verified-only list, so plain scores still go through.
  EXPECT_EQ(PostScore(c, "SetScore2.php", "Pilot", 10), 200);
  Answer a = PostReplay(c, "Pilot", Run());
  ASSERT_EQ(a.status, 202) << a.body;
  EXPECT_EQ(WaitForStatus(c, IdOf(a.body)), "verified");
  EXPECT_EQ(GetText(c, "/vaylo/GetLeaderboard.php").rfind("Pilot|", 0), 0u);
}

TEST_F(VerifiedBoards, FullQueueAnswers503) {
  // With no slots no verifier starts, so the first replay stays in the queue and takes its only
  // place for the whole test.
  Start({"--verify-slots", "0", "--verify-queue", "1"});
  httplib::Client c = Client();
  EXPECT_EQ(PostReplay(c, "Pilot", Run()).status, 202);
  // Signed with a newly issued ticket, so that the answer is about the full queue and not about a
  // ticket used before.
  Answer a = PostReplay(c, "Pilot", WithTicket(DecodeOrFail(RecordRun(600)), TicketIssuedAgo(key_, 60'000)));
  EXPECT_EQ(a.status, 503) << a.body;
}

// A replay that plays long: the recorded run with its flight carried on for `frames`
// frames in all (the leave press moved to the end), with the result it replays to.
std::string LongReplay(VerifiedBoards& t, int frames, long long ticketAgoMs, const std::string& key) {
  replay::Recording rec = DecodeOrFail(RecordRun(600));
  // Taken before the resize. Events at this frame number lie one past the last recorded frame, and
  // the loop below moves them to the new end; otherwise the run would still be left at frame 600.
  const auto recorded = static_cast<std::uint32_t>(rec.frames.size());
  const replay::Frame last = rec.frames.back();
  rec.frames.resize(static_cast<std::size_t>(frames), last);
  for (replay::Event& e : rec.events)
    if (e.frame == recorded) e.frame = static_cast<std::uint32_t>(frames);
  // The recording still claims the result of the short run, so a mismatch is expected here. Its
  // line carries the score and digest that the long run really reaches, and these become the new
  // claim.
  VerifyResult r = RunVerifyProgram(replay::Encode(rec), {"--max-frames", std::to_string(frames)});
  // "mismatch <score> <digest> claimed ...": take the replayed result.
  std::istringstream in(r.line);
  std::string word, digest;
  in >> word >> rec.result.score >> digest;
  // The digest is printed in hexadecimal, hence base 16.
  rec.result.digest = std::stoull(digest, nullptr, 16);
  (void)t;
  // The ticket comes last, so the time spent playing the run above does not add to its age.
  return WithTicket(rec, TicketIssuedAgo(key, ticketAgoMs));
}

TEST_F(VerifiedBoards, VerifierKilledMidRunIsRetriedAndTheServerGoesOn) {
  Start();
  httplib::Client c = Client();
  const int frames = 150'000;  // about 1.5 s of verification
  // 150,000 frames at 60 a second record 2,500 s, so the ticket has to be older than that;
  // 3,000,000 ms are 3,000 s.
  Answer a = PostReplay(c, "Patient", LongReplay(*this, frames, 3'000'000, key_));
  ASSERT_EQ(a.status, 202) << a.body;
  // Find the verifier among the server's children and kill it.
  pid_t child = -1;
  // Polls for about two seconds, because the verifier starts some time after the 202 and ends by
  // itself when the run is played.
  for (int i = 0; i < 400 && child < 0; ++i) {
    std::ifstream kids("/proc/" + std::to_string(server_->pid()) + "/task/" + std::to_string(server_->pid()) +
                       "/children");
    // Linux lists children under the thread that created them, so all the server's threads are
    // searched and not just the main one.
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(server_->pid()) + "/task")) {
      std::ifstream k(task.path() / "children");
      pid_t p;
      if (k >> p) child = p;
    }
    if (child < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_GT(child, 0) << "no verifier ran";
  kill(child, SIGKILL);
  // A killed verifier says nothing about the replay, so the replay must go back to waiting and
  // still end as verified. The larger wait limit leaves time for another try at the long run.
  EXPECT_EQ(WaitForStatus(c, IdOf(a.body), 60000), "verified");
  EXPECT_NE(server_->Output().find("died of signal 9; it waits for another try"), std::string::npos)
      << server_->Output();
  EXPECT_EQ(GetText(c, "/vaylo/health"), "ok\n");
}

TEST_F(VerifiedBoards, VerifierOverItsCpuTimeIsStoppedAndReported) {
  Start({"--verify-cpu-seconds", "1"});
  httplib::Client c = Client();
  // At the rate given above, 200,000 frames take about 2 s to verify, twice the limit. They record
  // some 3,333 s, which the ticket age of 4,000 s covers. Using up the CPU time rejects the
  // replay, unlike a kill from outside, which leads to another try.
  Answer a = PostReplay(c, "Patient", LongReplay(*this, 200'000, 4'000'000, key_));
  ASSERT_EQ(a.status, 202) << a.body;
  EXPECT_EQ(WaitForStatus(c, IdOf(a.body), 60000), "rejected the replay took more than the verifier's 1 s of CPU time");
  // The next replay is verified as usual.
  a = PostReplay(c, "Pilot", Run());
  EXPECT_EQ(WaitForStatus(c, IdOf(a.body)), "verified");
}

// A replay of more frames than the verifier plays (an hour) passes the server's checks
// when its ticket is old enough; the verifier rejects it from its frame count, before it
// unpacks or plays any of it.
// Longer than the verifier plays: refused at once, its frames never unpacked on a
// request thread.
TEST_F(VerifiedBoards, AReplayLongerThanTheVerifierPlaysIsRefused) {
  Start();
  httplib::Client c = Client();
  replay::Recording rec = DecodeOrFail(RecordRun(600));
  rec.frames.resize(300'000, rec.frames.back());  // 5,000 s of sixtieths
  // The ticket is 5,100 s old and so covers the 5,000 s recorded, which leaves the frame count as
  // the reason for the refusal. The limit of 216,000 frames is one hour at 60 a second.
  Answer a = PostReplay(c, "Patient", WithTicket(rec, TicketIssuedAgo(key_, 5'100'000)));
  EXPECT_EQ(a.status, 400);
  EXPECT_EQ(a.body, "the replay is too long: 300000 frames, more than the 216000 a replay may have\n");
  EXPECT_EQ(GetText(c, "/vaylo/Board.php?board=normal"), "");
}

TEST_F(VerifiedBoards, RemovedReplayKeepsItsEntry) {
  Start();
  httplib::Client c = Client();
  Answer a = PostReplay(c, "Pilot", Run());
  const std::string id = IdOf(a.body);
  ASSERT_EQ(WaitForStatus(c, id), "verified");
  CommandResult rm = RunServerCommand({"--data-dir", dir_ / "data", "admin", "remove-replay", id});
  EXPECT_EQ(rm.exitCode, 0) << rm.output;
  EXPECT_EQ(GetText(c, "/vaylo/replay/" + id + ".vrep"), "ERROR 404");
  const std::string board = GetText(c, "/vaylo/Board.php?board=normal");
  // The entry keeps its score and its v, and only the id is now empty. Compare the "|||" left by a
  // higher plain score, which loses the mark as well.
  EXPECT_EQ(board.substr(board.size() - 4), "|v||") << board;
  // A second removal finds nothing to remove, and the command reports that through its exit code.
  EXPECT_EQ(RunServerCommand({"--data-dir", dir_ / "data", "admin", "remove-replay", id}).exitCode, 1);
}

// Three replays separate the two conditions for removal: shown is old but on a board, fresh is on
// no board but young, and kept is both old and on no board, so it alone may go.
TEST_F(VerifiedBoards, RetentionRemovesOldReplaysNoEntryShows) {
  Start();
  httplib::Client c = Client();
  Answer shown = PostReplay(c, "Pilot", Run());
  ASSERT_EQ(WaitForStatus(c, IdOf(shown.body)), "verified");
  Answer kept = PostReplay(c, "Other", Run([](replay::Recording& r) { r.header.gameVersion = "0.0.1"; }));
  Answer fresh = PostReplay(c, "Third", Run([](replay::Recording& r) { r.header.gameVersion = "0.0.2"; }));
  ASSERT_EQ(kept.status, 202);
  ASSERT_EQ(fresh.status, 202);
  // Both older ones were submitted three days ago.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir_ / "data/vaylo-server.db").c_str(), &db), SQLITE_OK);
  // 259,200,000 ms are three days, one more than the retention of two days used below. Changing
  // the stored time spares the test from waiting.
  const std::string sql = "UPDATE replays SET submitted_at = submitted_at - 259200000 WHERE id IN (" +
                          IdOf(shown.body) + ", " + IdOf(kept.body) + ")";
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  CommandResult prune =
      RunServerCommand({"--data-dir", dir_ / "data", "--replay-retention-days", "2", "admin", "prune-replays"});
  EXPECT_EQ(prune.exitCode, 0) << prune.output;
  EXPECT_EQ(prune.output, "removed 1 replay\n");
  EXPECT_EQ(GetText(c, "/vaylo/replay/" + IdOf(kept.body) + ".vrep"), "ERROR 404");
  EXPECT_NE(GetText(c, "/vaylo/replay/" + IdOf(shown.body) + ".vrep"), "ERROR 404") << "its entry shows it";
  EXPECT_NE(GetText(c, "/vaylo/replay/" + IdOf(fresh.body) + ".vrep"), "ERROR 404") << "younger than the retention";
  // Pruning takes the replay's file away but not its record, so the status can still be asked for
  // afterwards.
  EXPECT_EQ(GetText(c, "/vaylo/ReplayStatus.php?id=" + IdOf(kept.body)).rfind("unverifiable ", 0), 0u);
}

}  // namespace
}  // namespace vs::test
