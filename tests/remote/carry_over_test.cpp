// Switching an installation from the local game-services folder to the server: at the
// first sign-in the folder's saved game is merged into the new account's (nothing goes
// backwards) and its achievements are unlocked there, once; the folder is left as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "core/game_manager.h"
#include "platform/curl/curl_http.h"
#include "platform/remote/remote_game_services.h"
#include "tests/game/test_game.h"
#include "tests/remote/test_server.h"

namespace gametest {
namespace {

namespace fs = std::filesystem;

// What the local folder held: best 700, 9 revives, 30 loads, campaign level 12.
constexpr const char* kLocalRecord = "700|0|9|0|0|30|0|0|0|0|0|12|1";
constexpr const char* kLocalAchievements = R"({"ach_level_1": "2026-12-01T10:00:00.000Z",
  "ach_level_10": "2026-12-02T10:00:00.000Z", "not a name!": "2026-12-03T10:00:00.000Z"})";

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class CarryOverTest : public TestGame {
 protected:
  // A player who played on the local folder, then erased this computer's progress
  // (a log-out): a best on the other mode and three loads are all the store has now.
  void PrepareStore() override {
    fake.prefs.SetBool("policy", true);
    fake.prefs.SetBool("gpg", true);
    fake.prefs.SetInt("bscore2", 250);
    fake.prefs.SetInt("plays", 3);
  }
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("vaylo-carry-over-" + std::to_string(getpid()));
    fs::remove_all(root_);
    server_ = std::make_unique<Server>(root_ / "server");
    ASSERT_NE(server_->port(), 0);
    local_ = root_ / "game" / "services";
    fs::create_directories(local_ / "saves");
    std::ofstream(local_ / "saves" / "vaylo_data") << kLocalRecord;
    std::ofstream(local_ / "achievements.json") << kLocalAchievements;
    services_ = Make();
    fake.platform.services = services_.get();
    TestGame::SetUp();
  }
  void TearDown() override {
    world.reset();
    services_.reset();
    server_.reset();
    fs::remove_all(root_);
  }
  std::unique_ptr<eng::RemoteGameServices> Make() {
    auto s = std::make_unique<eng::RemoteGameServices>(http_, server_->url(), root_ / "game", "game");
    s->CarryOverFrom(local_);
    return s;
  }
  bool RunUntil(const std::function<bool()>& done) {
    WallClockFrames clock;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      http_.Poll();
      fake.platform.services->Poll(0);
      Frame(clock.Next());
    }
    return true;
  }
  bool Settled() {
    return gm->logged && gm->cloudMerged && !gm->cloudSyncRunning && !gm->isSaving;
  }
  // The account's saved game as the server holds it.
  std::string ServerRecord() {
    std::optional<std::string> record;
    services_->OpenSavedGame("vaylo_data", false, [&](eng::RequestStatus, eng::SavedGameHandle h) {
      services_->ReadSavedGame(h, [&](eng::RequestStatus, std::string bytes) { record = bytes; });
    });
    EXPECT_TRUE(RunUntil([&] { return record.has_value(); }));
    return record.value_or("<not read>");
  }

  fs::path root_, local_;
  std::unique_ptr<Server> server_;
  eng::CurlHttp http_{eng::HttpLimits{1000, 3000, 64 * 1024, ""}};
  std::unique_ptr<eng::RemoteGameServices> services_;
};

TEST_F(CarryOverTest, TheFirstSignInMergesTheLocalFolderIntoTheAccountAndKeepsIt) {
  ASSERT_TRUE(RunUntil([&] { return Settled(); }));
  // Both sides in the store: the folder's best, level and (more loads) revives, and the
  // store's own best of the other mode.
  EXPECT_EQ(fake.prefs.GetInt("bscore"), 700);
  EXPECT_EQ(fake.prefs.GetInt("bscore2"), 250);
  EXPECT_EQ(fake.prefs.GetInt("clvl"), 12);
  EXPECT_EQ(fake.prefs.GetInt("revv"), 9);
  // ... and in the account's saved game on the server.
  const std::string record = ServerRecord();
  EXPECT_EQ(record.rfind("700|250|9|", 0), 0u) << record;
  EXPECT_NE(record.find("|12|1"), std::string::npos) << record;
  // The folder's achievements are the account's (a name the server cannot take stays out).
  auto again = Make();
  bool in = false;
  fake.platform.services = again.get();
  again->SignIn([&](bool ok) { in = ok; });
  ASSERT_TRUE(RunUntil([&] { return in; }));
  std::vector<std::string> unlocked = again->UnlockedAchievements();
  std::sort(unlocked.begin(), unlocked.end());
  EXPECT_EQ(unlocked, (std::vector<std::string>{"ach_level_1", "ach_level_10"}));
  fake.platform.services = services_.get();
  // The local copy is kept exactly.
  EXPECT_EQ(ReadAll(local_ / "saves" / "vaylo_data"), kLocalRecord);
  EXPECT_EQ(ReadAll(local_ / "achievements.json"), kLocalAchievements);
}

// Carried over once: what the folder says later is not merged again (an erased or
// replaced progress on this computer stays as the player left it).
TEST_F(CarryOverTest, TheLocalFolderIsCarriedOverOnlyOnce) {
  ASSERT_TRUE(RunUntil([&] { return Settled(); }));
  std::ofstream(local_ / "saves" / "vaylo_data") << "9999|0|0|0|0|99|0|0|0|0|0|99|1";
  ASSERT_TRUE(Call("SaveGPGdata"));
  ASSERT_TRUE(RunUntil([&] { return Settled(); }));
  EXPECT_EQ(fake.prefs.GetInt("bscore"), 700);
  EXPECT_EQ(ServerRecord().rfind("700|250|", 0), 0u);
  const std::string carried = ReadAll(root_ / "game" / "services" / "carried-over");
  EXPECT_NE(carried.find("save vaylo_data\n"), std::string::npos) << carried;
  EXPECT_NE(carried.find("achievements\n"), std::string::npos) << carried;
}

}  // namespace
}  // namespace gametest
