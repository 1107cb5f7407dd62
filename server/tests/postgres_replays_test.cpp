// Replays on PostgreSQL: a recorded run verified end to end by the server's own
// verifiers, and by verify-worker processes alone (the server with no slots), several
// of them sharing one queue without playing a replay twice.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "server/tests/postgres_fixture.h"
#include "server/tests/recorded_runs.h"
#include "server/tests/server_process.h"

namespace vs {
namespace {

using namespace test;

int Count(const std::string& url, const std::string& sql) {
  PGconn* c = PQconnectdb(url.c_str());
  PGresult* r = PQexec(c, sql.c_str());
  // -1 marks a failure, so it can't be mistaken for a count of 0. After a failed connection the
  // result is null, which PQresultStatus reports as a fatal error and PQclear accepts.
  const int n = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 ? std::atoi(PQgetvalue(r, 0, 0)) : -1;
  PQclear(r);
  PQfinish(c);
  return n;
}

// `vaylo-server verify-worker` in the background, stopped with SIGTERM at the end.
class Worker {
 public:
  Worker(const std::string& url, const std::string& log) {
    std::vector<std::string> args = {ServerBinary(), "verify-worker", "--database", url, "--verify-slots", "2"};
    for (const std::string& f : VerifierFlags()) args.push_back(f);
    // Built before the fork, so the child has nothing to allocate before execv. The pointers lead
    // into the strings of `args`, which must not change from here on.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      // If the test program dies without running the destructor, the kernel kills the worker,
      // which would otherwise go on taking replays from the queue.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(fd, 1);
      dup2(fd, 2);
      execv(argv[0], argv.data());
      // Reached only when execv fails. The child must not return into the test's code, and Stop()
      // then reports 127.
      _exit(127);
    }
  }
  // The worker has to handle SIGTERM and exit with 0: one ended by the signal itself gives -1 from
  // Stop() and fails the test.
  ~Worker() { EXPECT_EQ(Stop(), 0); }
  int Stop() {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    // Forgets the reaped process, so that a later call can't signal another process that was given
    // the same number.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
};

class PostgresReplays : public testing::PostgresTest {};

TEST_F(PostgresReplays, RecordedRunIsVerifiedEndToEnd) {
  TempDir dir;
  std::vector<std::string> args = {"--database", url_};
  for (const std::string& f : VerifierFlags()) args.push_back(f);
  ServerProcess server(dir.path(), args);
  ASSERT_TRUE(server.running());
  httplib::Client c = server.Client();
  const replay::Recording rec = DecodeOrFail(RecordRun(100));
  // The ticket comes from the server itself here, while the raised score below gets one made with
  // the key read from the database.
  const std::string bytes = WithTicket(rec, FetchTicket(c));
  Answer a = PostReplay(c, "Pilot", bytes);
  ASSERT_EQ(a.status, 202) << a.body;
  const std::string id = IdOf(a.body);
  EXPECT_EQ(WaitForStatus(c, id), "verified");
  const std::string score = std::to_string(rec.result.score);
  EXPECT_EQ(GetText(c, "/vaylo/Board.php?board=normal"), "Pilot|" + score + "|v|" + id + "|");
  EXPECT_EQ(GetText(c, "/vaylo/GetLeaderboard.php"), "Pilot|" + score);
  auto file = c.Get(("/vaylo/replay/" + id + ".vrep").c_str());
  ASSERT_TRUE(file);
  // The replay is served byte for byte as it was sent, ticket included.
  EXPECT_EQ(file->body, bytes);
  EXPECT_EQ(PostReplay(c, "Pilot", bytes).body, "the run ticket was used before\n");
  // A score raised by one is played and rejected.
  replay::Recording raised = rec;
  // Only the claimed result changes, not the recorded run. The upload is therefore still accepted
  // with 202, and the mismatch shows only once a verifier has played it.
  raised.result.score += 1;
  a = PostReplay(c, "Raiser", WithTicket(raised, TicketIssuedAgo(testing::PostgresTicketKey(url_), 10'000)));
  ASSERT_EQ(a.status, 202) << a.body;
  // rfind with position 0 tests for a prefix, since more text follows "rejected mismatch ".
  EXPECT_EQ(WaitForStatus(c, IdOf(a.body)).rfind("rejected mismatch ", 0), 0u);
}

TEST_F(PostgresReplays, VerifyWorkersShareTheQueue) {
  TempDir dir;
  // With 0 slots the server only takes replays in, which leaves the verifying to the workers
  // started below.
  std::vector<std::string> args = {"--database", url_, "--verify-slots", "0"};
  for (const std::string& f : VerifierFlags()) args.push_back(f);
  ServerProcess server(dir.path(), args);
  ASSERT_TRUE(server.running());
  httplib::Client c = server.Client();
  // Read only once the server runs, because a server has to have stored the key in this new
  // database first.
  const std::string key = testing::PostgresTicketKey(url_);
  const replay::Recording rec = DecodeOrFail(RecordRun(600));
  std::vector<std::string> ids;
  for (int i = 0; i < 12; ++i) {
    // The same run is sent 12 times, each time with a ticket of its own, as a used ticket is
    // refused.
    Answer a = PostReplay(c, "Pilot " + std::to_string(i), WithTicket(rec, TicketIssuedAgo(key, 60'000)));
    ASSERT_EQ(a.status, 202) << a.body;
    ids.push_back(IdOf(a.body));
  }
  EXPECT_EQ(GetText(c, "/vaylo/ReplayStatus.php?id=" + ids[0]), "pending");  // no verifier here
  {
    // Both workers are stopped at the end of this block, so the counts below are taken when no
    // worker is changing the rows any more.
    Worker one(url_, dir / "worker1.log"), two(url_, dir / "worker2.log");
    for (const std::string& id : ids) EXPECT_EQ(WaitForStatus(c, id, 60000), "verified") << id;
  }
  // Each replay was played once: one claim each.
  EXPECT_EQ(Count(url_, "SELECT count(*) FROM replays WHERE attempts = 1 AND status = 'verified'"), 12);
  // The names "Pilot 0" to "Pilot 11" differ, so 12 equal scores still make 12 entries.
  EXPECT_EQ(Count(url_, "SELECT count(*) FROM board_entries WHERE verified"), 12);
}

}  // namespace
}  // namespace vs
