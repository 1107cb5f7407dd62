// Watching a kept replay and racing the ghost, in the whole game (a headless session)
// with screenshots through the offscreen driver: the watch panel and its progress bar,
// pause, the four speeds and leaving, pressed by pointer as a player would; the ghost
// drawn where the best run was, only when the setting is on, and no part of the run.
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "app/session.h"
#include "core/game_manager.h"
#include "platform/engine/scene.h"
#include "platform/ui/ui_system.h"
#include "replay/ghost.h"
#include "replay/kept_replays.h"
#include "replay/replay_world.h"
#include "replay/watch.h"
#include "tests/test_paths.h"

namespace replaytest {
namespace {

namespace fs = std::filesystem;

struct Shot {
  SDL_Surface* s = nullptr;
  explicit Shot(const std::string& path) {
    if (SDL_Surface* png = IMG_Load(path.c_str())) {
      s = SDL_ConvertSurfaceFormat(png, SDL_PIXELFORMAT_ARGB8888, 0);
      SDL_FreeSurface(png);
    }
  }
  ~Shot() { SDL_FreeSurface(s); }
  Uint32 at(int x, int y) const { return static_cast<const Uint32*>(s->pixels)[y * (s->pitch / 4) + x]; }
  // Pixels that differ from `o` inside the box around (cx, cy).
  int Differ(const Shot& o, int cx, int cy, int half) const {
    int n = 0;
    for (int y = std::max(0, cy - half); y < std::min(s->h, cy + half); ++y)
      for (int x = std::max(0, cx - half); x < std::min(s->w, cx + half); ++x) n += at(x, y) != o.at(x, y);
    return n;
  }
  int DifferEverywhere(const Shot& o) const { return Differ(o, s->w / 2, s->h / 2, std::max(s->w, s->h)); }
};

class WatchAndGhost : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("vaylo-watch-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    app::Options o;
    o.headless = true;
    o.dataDir = dir.string();
    o.seed = 11;
    o.reachability = "none";
    session = std::make_unique<app::Session>(o);
    ASSERT_EQ(session->Init(true), "");
    session->prefs().SetBool("policy", true);
    session->prefs().SetInt("plays", 3);
    ASSERT_EQ(session->EnsureWorld(), "");
    gm = session->world().gm;
    gm->isTutorial = false;
    gm->campaignMode = false;
    gm->normalGameMode = true;
    Frames(2);
  }
  void TearDown() override {
    session.reset();
    fs::remove_all(dir);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) session->Frame(1.0f / 60);
  }
  // A run with the autopilot, left after `frames` frames (or its crash): kept as the best.
  void FlyARun(int frames) {
    session->SetAutopilot(true);
    session->world().scene->handlers().Call("PlayNormalGame");
    for (int i = 0; i < frames && !gm->lost; ++i) Frames(1);
    session->world().scene->handlers().Call("LeaveLevel");
    session->SetAutopilot(false);
    Frames(31);  // the menu's "watch best" follows what is kept
  }
  std::string ShotPath(const std::string& name) { return (dir / (name + ".png")).string(); }
  // Presses and releases the pointer on a widget of the shown world, as a player would.
  void Press(GameWorld& w, const std::string& nodeName) {
    eng::Node* n = w.scene->Find(nodeName);
    ASSERT_NE(n, nullptr) << nodeName;
    const eng::ScreenRect r = w.ui->RectOf(*n);
    const eng::Vec2 c{r.x + r.w / 2, r.y + r.h / 2};
    w.scene->input().pointerPress(c);
    Frames(1);
    w.scene->input().pointerRelease();
    Frames(1);
  }
  fs::path dir;
  std::unique_ptr<app::Session> session;
  GameManagerScr* gm = nullptr;
};

TEST_F(WatchAndGhost, TheWatchPanelPausesChangesSpeedAndLeaves) {
  FlyARun(600);
  ASSERT_TRUE(gm->menuCanvas->find("watchBestButton")->activeInHierarchy());
  ASSERT_TRUE(session->world().scene->handlers().Call("WatchBest"));
  ASSERT_TRUE(session->watching());
  replay::Watch& watch = *session->watch();
  GameWorld& shown = session->shownWorld();
  ASSERT_EQ(&shown, &watch.world());
  EXPECT_TRUE(shown.scene->Find("WatchCanvas")->activeInHierarchy());
  EXPECT_TRUE(shown.gm->gameUICanvas->activeInHierarchy());  // the replayed run's score

  // 1x: a second of the window plays a second of the run.
  size_t before = watch.player().frame();
  Frames(60);
  EXPECT_NEAR(static_cast<double>(watch.player().frame() - before), 60, 2);
  ASSERT_EQ(session->Screenshot(ShotPath("early")), "");
  Frames(120);
  ASSERT_EQ(session->Screenshot(ShotPath("later")), "");
  Shot early(ShotPath("early")), later(ShotPath("later"));
  ASSERT_TRUE(early.s && later.s);
  // The progress bar grew: its row differs between the two.
  const eng::ScreenRect bar = shown.ui->RectOf(*shown.scene->Find("watchProgress"));
  EXPECT_GT(early.Differ(later, static_cast<int>(bar.x + bar.w / 2), static_cast<int>(bar.y + bar.h / 2),
                         static_cast<int>(bar.w / 2)),
            0);

  // Pause by the panel's button: nothing moves, the picture stays, the label says so.
  Press(shown, "watchPause");
  EXPECT_TRUE(watch.paused());
  before = watch.player().frame();
  ASSERT_EQ(session->Screenshot(ShotPath("paused1")), "");
  Frames(30);
  ASSERT_EQ(session->Screenshot(ShotPath("paused2")), "");
  EXPECT_EQ(watch.player().frame(), before);
  Shot p1(ShotPath("paused1")), p2(ShotPath("paused2"));
  // Only the renderer's own sway of the balloon and its string goes on.
  const eng::Vec2 balloon = shown.gm->cam->WorldToScreenPoint(shown.gm->balloonTransform->position());
  EXPECT_EQ(p1.DifferEverywhere(p2), p1.Differ(p2, static_cast<int>(balloon.x), static_cast<int>(balloon.y), 90));
  EXPECT_EQ(shown.scene->Find("watchSpeed")->getComponent<eng::Label>()->text, "Paused");

  // The speeds, each pressed on screen (a speed also goes on from a pause).
  struct Speed {
    const char* button;
    double frames;  // recorded frames in 60 frames of the window
  };
  for (const Speed s : {Speed{"watchFourSpeed", 240}, Speed{"watchHalfSpeed", 30}, Speed{"watchDoubleSpeed", 120},
                        Speed{"watchNormalSpeed", 60}}) {
    Press(shown, s.button);
    EXPECT_FALSE(watch.paused()) << s.button;
    before = watch.player().frame();
    Frames(60);
    if (watch.player().finished()) break;
    EXPECT_NEAR(static_cast<double>(watch.player().frame() - before), s.frames, s.frames * 0.05 + 2) << s.button;
  }

  // Leave: the game is back, as it was.
  Press(shown, "watchLeave");
  EXPECT_FALSE(session->watching());
  EXPECT_TRUE(gm->menuCanvas->activeInHierarchy());
}

TEST_F(WatchAndGhost, TheBackKeyLeavesAndAReplayPlaysToItsEnd) {
  FlyARun(90);
  ASSERT_EQ(session->StartWatchBest(), "");
  session->watch()->Control(std::string("4"));
  Frames(200);
  EXPECT_TRUE(session->watch()->player().finished());
  EXPECT_TRUE(session->watch()->player().matches());
  session->shownWorld().scene->input().pressBack();
  Frames(1);
  EXPECT_FALSE(session->watching());
  EXPECT_NE(session->StartWatch((dir / "no-such.vrep").string()), "");
  EXPECT_FALSE(session->watching());
}

TEST_F(WatchAndGhost, TheGhostFliesTheBestRunAndIsNoPartOfTheRun) {
  FlyARun(400);
  replay::Recording best;
  replay::KeptReplays kept(dir);
  ASSERT_EQ(replay::KeptReplays::Load(kept.BestPath(replay::Mode::Normal, 1), best), "");

  // A second run steered otherwise: the ghost is where the best run was.
  session->world().scene->handlers().Call("PlayNormalGame");
  eng::Node* ghost = session->ghost()->node();
  bool seenApart = false;
  for (int i = 0; i < 150 && !gm->lost; ++i) {
    session->world().scene->input().setAccelerometer({i % 80 < 40 ? 0.3f : -0.3f, 0, 0});
    Frames(1);
    ASSERT_TRUE(ghost->activeInHierarchy()) << "frame " << i;
    if (std::abs(ghost->position().x - gm->balloonTransform->position().x) > 0.5f) seenApart = true;
  }
  EXPECT_TRUE(seenApart);
  // Drawn: the picture with and without it differs around the ghost, and only there.
  ASSERT_EQ(session->Screenshot(ShotPath("ghost")), "");
  ghost->setActive(false);
  ASSERT_EQ(session->Screenshot(ShotPath("noghost")), "");
  Shot with(ShotPath("ghost")), without(ShotPath("noghost"));
  ASSERT_TRUE(with.s && without.s);
  const eng::Vec2 at = gm->cam->WorldToScreenPoint(ghost->position());
  const int near = with.Differ(without, static_cast<int>(at.x), static_cast<int>(at.y), 60);
  EXPECT_GT(near, 100);
  EXPECT_EQ(with.DifferEverywhere(without), near);
  session->world().scene->handlers().Call("LeaveLevel");
  Frames(2);
  EXPECT_FALSE(ghost->activeInHierarchy());

  // The run raced against the ghost plays back the same without one.
  replay::Recording raced;
  ASSERT_EQ(replay::KeptReplays::Load(kept.LastPath(replay::Mode::Normal, 1), raced), "");
  replay::Result r;
  ASSERT_EQ(replay::Verify(gametest::SourceDir() + "/assets", raced, replay::CurrentBuild(gametest::SourceDir() + "/assets"), r), "");
  EXPECT_EQ(r.digest, raced.result.digest);

  // Switched off in the settings: no ghost in the next run.
  eng::Node* toggle = gm->settingsCanvas->find("ghostToggle");
  ASSERT_NE(toggle, nullptr);
  toggle->getComponent<eng::Toggle>()->setIsOn(false);
  EXPECT_FALSE(session->prefs().GetBool("ghost"));
  session->world().scene->handlers().Call("PlayNormalGame");
  Frames(30);
  EXPECT_FALSE(ghost->activeInHierarchy());
}

}  // namespace
}  // namespace replaytest
