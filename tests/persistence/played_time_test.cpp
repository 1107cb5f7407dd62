// The played time sent with a cloud save counts from the start of the process, across
// the scene reloads that log-out and login cause, on the app's own session.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/script.h"
#include "app/script_runner.h"
#include "app/session.h"
#include "platform/local/local_game_services.h"

namespace {

namespace fs = std::filesystem;

TEST(PlayedTimeTest, CountsFromStartUpAcrossSceneReloads) {
  const fs::path dir = fs::temp_directory_path() / ("vaylo-played-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  {
    app::Options o;
    o.headless = true;
    o.dataDir = (dir / "data").string();
    o.servicesDir = (dir / "account").string();
    o.seed = 3;
    app::Session session(o);
    ASSERT_EQ(session.Init(), "");
    // Consent and sign-in, 6 s in the menu, log-out (a scene reload), consent and sign-in
    // again, then a save from the game-services menu.
    auto parsed = app::ParseScript(
        "frames 2\n"
        "press acceptButton\n"
        "seconds 6\n"
        "expect logged true\n"
        "call DisableGPG\n"
        "frames 2\n"
        "expect-shown confirmPolicyCanvas true\n"
        "press acceptButton\n"
        "seconds 1\n"
        "expect logged true\n"
        "call SaveGPGdata\n"
        "seconds 1\n"
        "expect-shown afkCanvas false\n");
    ASSERT_TRUE(std::holds_alternative<std::vector<app::ScriptCommand>>(parsed));
    const app::ScriptResult r = app::RunScript(session, std::get<std::vector<app::ScriptCommand>>(parsed), "t.vs");
    ASSERT_EQ(r.exitCode, 0) << r.message;
  }
  eng::LocalGameServices account(eng::ServicesFolder{dir / "account"});
  double played = 0;
  std::string description;
  ASSERT_TRUE(account.SavedGameInfo("vaylo_data", played, description));
  // About 7 s since start-up; the scene that saved had run for only about one second.
  EXPECT_GT(played, 6.5);
  EXPECT_LT(played, 9.0);
  EXPECT_EQ(description.rfind("Saved game at ", 0), 0u) << description;
  fs::remove_all(dir);
}

}  // namespace
