// The local game services: answers come only from Poll after the latency, configured
// failures give their statuses, and the account, achievements and saves persist.
#include "platform/local/local_game_services.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "platform/local/local_files.h"

namespace fs = std::filesystem;
using eng::LocalGameServices;
using eng::LocalServicesSettings;
using eng::RequestStatus;
using eng::SavedGameHandle;

namespace {

// Drives LocalGameServices against a temporary folder that each test gets for itself. The helpers
// make one request, let Settle advance a simulated clock until no callback is pending, and return
// the status the callback stored, so a test reads like synchronous code. Persistence is checked by
// building another client on the same folder, and conflicts by two clients on one shared account
// folder. A saved game opens with Success only after Configure(true) and an answered sign-in, so
// the tests that need one do both first.
class LocalServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vaylo-services-XXXXXX";
    // mkdtemp replaces the X characters in place, so tmpl has to be a writable array and not a
    // pointer to a literal.
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { fs::remove_all(dir); }

  // Polls in steps until nothing is waiting (at most 10 s of simulated real time).
  void Settle(LocalGameServices& s) {
    // The clock moves before each call, so the first Poll is already 0.01 later than the last one.
    // The step limit ends the loop when a request is never answered, instead of hanging the test.
    for (int i = 0; i < 1000 && s.pendingCallbacks() > 0; ++i) s.Poll(now += 0.01);
  }
  bool SignIn(LocalGameServices& s) {
    std::optional<bool> result;
    s.SignIn([&](bool ok) { result = ok; });
    Settle(s);
    // A sign-in that was never answered counts as a failed one here, unlike the helpers below,
    // which throw.
    return result.value_or(false);
  }
  RequestStatus Open(LocalGameServices& s, SavedGameHandle& handle, bool forDelete = false) {
    std::optional<RequestStatus> status;
    s.OpenSavedGame("vaylo_data", forDelete, [&](RequestStatus st, SavedGameHandle h) {
      status = st;
      handle = h;
    });
    Settle(s);
    // value() throws when the callback never ran, so a missing answer fails the test and cannot
    // pass for a status.
    return status.value();
  }
  // The default played time and the fixed description are what the round-trip test later expects
  // from SavedGameInfo, so they must change together.
  RequestStatus Commit(LocalGameServices& s, const SavedGameHandle& h, const std::string& bytes,
                       double played = 61.5) {
    std::optional<RequestStatus> status;
    s.CommitSavedGame(h, played, "Saved game at noon", bytes, [&](RequestStatus st) { status = st; });
    Settle(s);
    return status.value();
  }
  RequestStatus Read(LocalGameServices& s, const SavedGameHandle& h, std::string& bytes) {
    std::optional<RequestStatus> status;
    s.ReadSavedGame(h, [&](RequestStatus st, std::string b) {
      // The caller's bytes are replaced by whatever the callback delivers, with any status.
      status = st;
      bytes = std::move(b);
    });
    Settle(s);
    return status.value();
  }

  fs::path dir;
  // Simulated seconds, shared by all clients that a test settles, so time only moves forward when
  // a second client takes over.
  double now = 0;
};

TEST_F(LocalServicesTest, AnswersArriveOnlyFromPollOnceTheLatencyHasPassed) {
  LocalGameServices s(dir, LocalServicesSettings{.latency = 0.5});
  // This poll tells the client the time, so the sign-in below falls due at 10.0 + 0.5 = 10.5. The
  // poll at 10.3 is too early, and the one at exactly 10.5 already answers.
  s.Poll(10.0);
  bool answered = false;
  s.SignIn([&](bool ok) {
    answered = true;
    EXPECT_TRUE(ok);
  });
  EXPECT_FALSE(answered);
  // The signed-in state changes together with the answer, not when the request is made.
  EXPECT_FALSE(s.signedIn());
  s.Poll(10.3);
  EXPECT_FALSE(answered);
  s.Poll(10.5);
  EXPECT_TRUE(answered);
  EXPECT_TRUE(s.signedIn());
}

TEST_F(LocalServicesTest, RequestsMadeInsideACallbackWaitForALaterPoll) {
  LocalGameServices s(dir, LocalServicesSettings{.latency = 0});
  s.Configure(true);
  std::vector<std::string> order;
  s.SignIn([&](bool) {
    order.push_back("signed in");
    s.OpenSavedGame("vaylo_data", false, [&](RequestStatus, SavedGameHandle) { order.push_back("opened"); });
  });
  // Queued before the sign-in is answered. Its result is ignored, as only the order of the
  // callbacks counts here.
  s.ReportAchievement("a", 100, [&](bool) { order.push_back("achievement"); });
  s.Poll(1.0);
  EXPECT_EQ(order, (std::vector<std::string>{"signed in", "achievement"}));
  // The same time as before: with no latency the open was already due, so what it waited for is
  // another call of Poll and not a later clock.
  s.Poll(1.0);
  EXPECT_EQ(order, (std::vector<std::string>{"signed in", "achievement", "opened"}));
}

// A setting, and what each request answers under it.
struct FailureCase {
  // Becomes the last part of the test's name, so it may hold only letters and digits.
  const char* name;
  LocalServicesSettings settings;
  bool signIn;
  RequestStatus open, read, commit;
};

class LocalServicesFailureTest : public LocalServicesTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(LocalServicesFailureTest, AnswersAsConfigured) {
  const FailureCase& c = GetParam();
  LocalGameServices s(dir, c.settings);
  s.Configure(true);
  // A failed sign-in does not end the test: the requests below then show what a signed-out client
  // answers, Timeout when offline and AuthError otherwise.
  EXPECT_EQ(SignIn(s), c.signIn);
  EXPECT_EQ(s.signedIn(), c.signIn);
  SavedGameHandle handle;
  EXPECT_EQ(Open(s, handle), c.open);
  // The handle is valid exactly when the open succeeded.
  EXPECT_EQ(handle.valid, c.open == RequestStatus::Success);
  // Read and commit are asked with a handle that a good open would give.
  SavedGameHandle good{"vaylo_data", true};
  std::string bytes = "unchanged";
  EXPECT_EQ(Read(s, good, bytes), c.read);
  EXPECT_EQ(Commit(s, good, "1|2|3"), c.commit);
}

// Each row after the first turns on one switch. OpenFails still expects Success for read and
// commit because those two get the handle made by hand, not the one from the failed open.
INSTANTIATE_TEST_SUITE_P(
    Settings, LocalServicesFailureTest,
    ::testing::Values(
        FailureCase{"AllWorks", {}, true, RequestStatus::Success, RequestStatus::Success, RequestStatus::Success},
        FailureCase{"Offline", {.offline = true}, false, RequestStatus::Timeout, RequestStatus::Timeout,
                    RequestStatus::Timeout},
        FailureCase{"SignInFails", {.signInFails = true}, false, RequestStatus::AuthError, RequestStatus::AuthError,
                    RequestStatus::AuthError},
        FailureCase{"OpenFails", {.openFails = true}, true, RequestStatus::InternalError, RequestStatus::Success,
                    RequestStatus::Success},
        FailureCase{"ReadFails", {.readFails = true}, true, RequestStatus::Success, RequestStatus::InternalError,
                    RequestStatus::Success},
        FailureCase{"CommitFails", {.commitFails = true}, true, RequestStatus::Success, RequestStatus::Success,
                    RequestStatus::InternalError}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LocalServicesTest, SavedGamesNeedConfiguringAndASafeName) {
  LocalGameServices s(dir);
  ASSERT_TRUE(SignIn(s));
  SavedGameHandle handle;
  // Signed in but not configured yet, so the open fails for that reason alone.
  EXPECT_EQ(Open(s, handle), RequestStatus::InternalError);
  s.Configure(true);
  // An empty name, a way out of the folder, a leading dot and a subfolder: each is refused before
  // it can become a file name under saves.
  for (const char* name : {"", "../prefs.json", ".hidden", "a/b"}) {
    std::optional<RequestStatus> status;
    s.OpenSavedGame(name, false, [&](RequestStatus st, SavedGameHandle) { status = st; });
    Settle(s);
    EXPECT_EQ(status, RequestStatus::BadInput) << name;
  }
  std::string bytes;
  // The name is a good one, so it is the handle's false flag that gets the read refused.
  EXPECT_EQ(Read(s, SavedGameHandle{"vaylo_data", false}, bytes), RequestStatus::BadInput);
}

TEST_F(LocalServicesTest, ASavedGameRoundTripsIntoANewClientAndCanBeDeleted) {
  static const char kRecord[] = "13|0|0|5|120|1|0|1|1|0|0|9|8\0binary";
  // The length is given because the record holds a zero byte: built from the pointer alone, the
  // string would stop before "binary". The - 1 drops the literal's own terminator.
  const std::string record(kRecord, sizeof kRecord - 1);
  {
    // This client is gone before the next one is built, so what the second reads must come from
    // the disk.
    LocalGameServices s(dir);
    s.Configure(true);
    ASSERT_TRUE(SignIn(s));
    SavedGameHandle h;
    ASSERT_EQ(Open(s, h), RequestStatus::Success);
    // Starts non-empty, so the check for "" shows that the read really replaced it.
    std::string bytes = "x";
    EXPECT_EQ(Read(s, h, bytes), RequestStatus::Success);
    EXPECT_EQ(bytes, "");  // opened but never written
    ASSERT_EQ(Commit(s, h, record), RequestStatus::Success);
  }
  LocalGameServices s(dir);
  s.Configure(true);
  // The earlier sign-in is remembered, but it does not sign the new client in.
  EXPECT_TRUE(s.lastSessionSignedIn());
  EXPECT_FALSE(s.signedIn());
  ASSERT_TRUE(SignIn(s));
  SavedGameHandle h;
  ASSERT_EQ(Open(s, h), RequestStatus::Success);
  std::string bytes;
  ASSERT_EQ(Read(s, h, bytes), RequestStatus::Success);
  EXPECT_EQ(bytes, record);
  double played = 0;
  std::string description;
  ASSERT_TRUE(s.SavedGameInfo("vaylo_data", played, description));
  EXPECT_DOUBLE_EQ(played, 61.5);
  EXPECT_EQ(description, "Saved game at noon");

  SavedGameHandle forDelete;
  std::optional<RequestStatus> status;
  s.OpenSavedGame("vaylo_data", true, [&](RequestStatus st, SavedGameHandle got) {
    status = st;
    forDelete = got;
  });
  Settle(s);
  ASSERT_EQ(status, RequestStatus::Success);
  s.DeleteSavedGame(forDelete);
  // The handle opened before the delete still reads with Success and gives no bytes, the same
  // answer as for a saved game never written.
  ASSERT_EQ(Read(s, h, bytes), RequestStatus::Success);
  EXPECT_EQ(bytes, "");
  EXPECT_FALSE(s.SavedGameInfo("vaylo_data", played, description));
}

// Two installations on one account: both open the saved game, both commit. The second
// commit was made on a version the first had replaced, so both are kept until an open
// resolves them by its strategy.
struct ConflictCase {
  // Used only in failure messages. The suite below has no name generator, so spaces are allowed
  // here.
  const char* name;
  bool forDelete;
  const char* kept;
};

class SavedGameConflictTest : public LocalServicesTest, public ::testing::WithParamInterface<ConflictCase> {};

TEST_P(SavedGameConflictTest, TheOpenKeepsOneVersionByItsStrategy) {
  const ConflictCase& c = GetParam();
  const eng::ServicesFolder shared{dir / "account"};
  LocalGameServices a(shared), b(shared);
  for (LocalGameServices* s : {&a, &b}) {
    s->Configure(true);
    ASSERT_TRUE(SignIn(*s));
  }
  SavedGameHandle ha, hb;
  // Both handles are taken before either commit, so they stand for the same version and the second
  // commit must conflict.
  ASSERT_EQ(Open(a, ha), RequestStatus::Success);
  ASSERT_EQ(Open(b, hb), RequestStatus::Success);
  ASSERT_EQ(Commit(a, ha, "long|played", 500), RequestStatus::Success);
  // The conflicting commit also answers Success. The played times 500 and 20 go against the commit
  // order, so the two strategies pick different versions: the latest is "saved|last", the longest
  // played "long|played".
  ASSERT_EQ(Commit(b, hb, "saved|last", 20), RequestStatus::Success);
  // The file holds the first commit until the conflict is resolved.
  EXPECT_EQ(eng::ReadFileText(dir / "account" / "saves" / "vaylo_data"), "long|played");

  SavedGameHandle h;
  ASSERT_EQ(Open(a, h, c.forDelete), RequestStatus::Success);
  std::string bytes;
  ASSERT_EQ(Read(a, h, bytes), RequestStatus::Success);
  EXPECT_EQ(bytes, c.kept) << c.name;
  EXPECT_EQ(eng::ReadFileText(dir / "account" / "saves" / "vaylo_data"), c.kept) << c.name;
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir / "account" / "saves")) ++files;
  EXPECT_EQ(files, 2u) << "one saved game and its metadata";

  // A commit on the handle opened before the resolution is a conflict again, not a
  // silent overwrite; one on the fresh handle replaces the saved game.
  EXPECT_EQ(Commit(b, hb, "stale"), RequestStatus::Success);
  EXPECT_EQ(eng::ReadFileText(dir / "account" / "saves" / "vaylo_data"), c.kept) << c.name;
  // Resolves the conflict made by the stale commit and renews hb, so the next commit replaces the
  // saved game directly.
  ASSERT_EQ(Open(b, hb), RequestStatus::Success);
  ASSERT_EQ(Commit(b, hb, "fresh"), RequestStatus::Success);
  ASSERT_EQ(Open(a, h), RequestStatus::Success);
  ASSERT_EQ(Read(a, h, bytes), RequestStatus::Success);
  EXPECT_EQ(bytes, "fresh") << c.name;
}

INSTANTIATE_TEST_SUITE_P(Strategies, SavedGameConflictTest,
                         ::testing::Values(ConflictCase{"most recent for reading", false, "saved|last"},
                                           ConflictCase{"longest played for deleting", true, "long|played"}));

// A delete takes the conflicting versions committed since its open too: otherwise the
// next open would resolve to one of them and the erased saved game would come back.
TEST_F(LocalServicesTest, DeletingASavedGameTakesItsConflictingVersionsWithIt) {
  const eng::ServicesFolder shared{dir / "account"};
  LocalGameServices a(shared), b(shared);
  for (LocalGameServices* s : {&a, &b}) {
    s->Configure(true);
    ASSERT_TRUE(SignIn(*s));
  }
  SavedGameHandle ha, hb, forDelete;
  ASSERT_EQ(Open(a, ha), RequestStatus::Success);
  ASSERT_EQ(Open(b, hb), RequestStatus::Success);
  // Opened before both commits below, so the delete has to cover versions newer than its handle.
  ASSERT_EQ(Open(b, forDelete, true), RequestStatus::Success);
  ASSERT_EQ(Commit(a, ha, "900|first"), RequestStatus::Success);
  ASSERT_EQ(Commit(b, hb, "800|conflicting"), RequestStatus::Success);
  // Makes sure that there is a conflicting version on disk before the delete.
  ASSERT_TRUE(fs::exists(dir / "account" / "saves" / "vaylo_data.conflict-1"));
  b.DeleteSavedGame(forDelete);
  SavedGameHandle h;
  ASSERT_EQ(Open(a, h), RequestStatus::Success);
  std::string bytes = "x";
  ASSERT_EQ(Read(a, h, bytes), RequestStatus::Success);
  EXPECT_EQ(bytes, "");
  // Only the copy kept aside is left.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir / "account" / "saves")) ++files;
  // The open and read just before created no file of their own.
  EXPECT_EQ(files, 1u);
  EXPECT_EQ(eng::ReadFileText(dir / "account" / "saves" / "vaylo_data.deleted"), "900|first");
}

TEST_F(LocalServicesTest, LatencyAndFailuresComeFromTheSettingsFile) {
  fs::create_directories(dir / "account");
  // Written before the client is built, whose settings are checked right after construction.
  ASSERT_TRUE(eng::ReplaceFile(dir / "account" / "settings.json",
                               R"({"latency": 1.5, "readFails": true, "openFails": "yes", "offline": 1})"));
  LocalGameServices s(eng::ServicesFolder{dir / "account"});
  EXPECT_DOUBLE_EQ(s.settings().latency, 1.5);
  EXPECT_TRUE(s.settings().readFails);
  // Members of the wrong type change nothing.
  EXPECT_FALSE(s.settings().openFails);
  EXPECT_FALSE(s.settings().offline);
  s.Configure(true);
  // Starts the clock at 0, so with the latency of 1.5 from the file the poll at 1.4 must not
  // answer yet.
  s.Poll(0);
  std::optional<bool> ok;
  s.SignIn([&](bool r) { ok = r; });
  s.Poll(1.4);
  EXPECT_FALSE(ok.has_value());
  s.Poll(1.5);
  EXPECT_EQ(ok, true);
  // The folder is used as it is, with no services/ below it.
  EXPECT_TRUE(fs::exists(dir / "account" / "account.json"));
}

TEST_F(LocalServicesTest, SigningOutIsRememberedAndStopsRequests) {
  {
    LocalGameServices s(dir);
    s.Configure(true);
    ASSERT_TRUE(SignIn(s));
    s.SignOut();
    EXPECT_FALSE(s.signedIn());
    SavedGameHandle h;
    // SignOut takes effect without a Poll, and the client refuses the open although it is still
    // configured.
    EXPECT_EQ(Open(s, h), RequestStatus::AuthError);
  }
  EXPECT_FALSE(LocalGameServices(dir).lastSessionSignedIn());
}

TEST_F(LocalServicesTest, UnlockedAchievementsPersistAcrossClients) {
  {
    LocalGameServices s(dir);
    std::optional<bool> signedOut;
    s.ReportAchievement("ach_score_1000", 100, [&](bool ok) { signedOut = ok; });
    Settle(s);
    EXPECT_EQ(signedOut, false);
    ASSERT_TRUE(SignIn(s));
    std::vector<bool> results;
    // The repeated id is answered with true again but is listed only once below.
    for (const char* id : {"ach_score_1000", "ach_level_1", "ach_score_1000"}) {
      s.ReportAchievement(id, 100.0, [&](bool ok) { results.push_back(ok); });
    }
    s.ReportAchievement("ach_level_10", 40.0, nullptr);  // progress only, and no callback
    Settle(s);
    EXPECT_EQ(results, (std::vector<bool>{true, true, true}));
  }
  LocalGameServices s(dir);
  // The list is ordered by id, not by time of report: ach_score_1000 was reported first.
  // ach_level_10 is absent because 40 percent does not unlock it.
  EXPECT_EQ(s.UnlockedAchievements(), (std::vector<std::string>{"ach_level_1", "ach_score_1000"}));
  auto file = eng::ReadJsonFile(dir / "services" / "achievements.json");
  ASSERT_TRUE(file && file->is_object());
  EXPECT_TRUE((*file)["ach_level_1"].is_string());
}

TEST_F(LocalServicesTest, AnUnreadableAchievementsFileIsSetAsideNotOverwritten) {
  fs::create_directories(dir / "services");
  ASSERT_TRUE(eng::ReplaceFile(dir / "services" / "achievements.json", "{not json"));
  LocalGameServices s(dir);
  // The damaged file reads as no achievements and does not stop the client from being built.
  EXPECT_TRUE(s.UnlockedAchievements().empty());
  ASSERT_TRUE(SignIn(s));
  s.ReportAchievement("a", 100, nullptr);
  Settle(s);
  // Checked after a new report, the moment at which the old bytes could have been lost.
  EXPECT_EQ(eng::ReadFileText(dir / "services" / "achievements.json.bad"), "{not json");
}

}  // namespace
