// Daily runs of the real game: the day's seed for every installation and a new one the
// next day, one course whatever the player steers (a storm taken or missed included),
// a daily replay played back bit for bit, and the rules of an attempt (from the bottom,
// no revive, no checkpoint, the best of the day kept and forgotten with the day).
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "common/daily_course.h"
#include "course/autopilot.h"
#include "tests/replay/recorded_game.h"

namespace replaytest {
namespace {

constexpr const char* kDay = "2026-12-30";

// A game whose clock says `day`.
struct DailyGame : RecordedGame {
  std::string today = kDay;
  explicit DailyGame(std::uint64_t seed = 12345) : RecordedGame(seed) {
    gm->todayHook = [this] { return today; };
  }
};

// What the course put where, in the order it was placed.
struct Placed {
  int id;  // the section's id; 0 for a storm entrance
  float x, y;
  bool operator==(const Placed&) const = default;
};

// Watches the pools: a section (or the storm entrance) that moves up to a new place was
// just placed there.
class CourseLog {
 public:
  explicit CourseLog(GameManagerScr& gm) : gm_(gm), seen_(gm.blocksPool.size(), -1000.0f) {}
  void Look() {
    for (size_t id = 0; id < gm_.blocksPool.size(); ++id) {
      const eng::Node* n = gm_.blocksPool[id];
      if (!n) continue;
      const eng::Vec3 p = n->position();
      if (p.y > -50 && p.y != seen_[id]) placed.push_back({static_cast<int>(id), p.x, p.y});
      seen_[id] = p.y;
    }
    if (gm_.stormEntrance) {
      const eng::Vec3 p = gm_.stormEntrance->position();
      // The entrance creeps up while the storm pulls: only a jump is a new entrance.
      if (p.y > -50 && std::fabs(p.y - entranceY_) > 1) placed.push_back({0, p.x, p.y});
      entranceY_ = p.y;
    }
  }
  // The ordinary sections and entrances alone, in order (a storm's own sections left out).
  std::vector<Placed> Ordinary() const {
    std::vector<Placed> out;
    for (const Placed& p : placed)
      if (p.id < 100) out.push_back({p.id, p.x, 0});
    return out;
  }
  // Ordinary sections placed after the balloon came out of its first storm.
  int OrdinaryAfterAStorm() const {
    int n = 0;
    bool stormSeen = false;
    for (const Placed& p : placed) {
      if (p.id >= 100) stormSeen = true;
      else if (stormSeen && p.id > 0) ++n;
    }
    return n;
  }
  std::vector<int> StormSections() const {
    std::vector<int> out;
    for (const Placed& p : placed)
      if (p.id >= 100) out.push_back(p.id);
    return out;
  }
  std::vector<Placed> placed;

 private:
  GameManagerScr& gm_;
  std::vector<float> seen_;
  float entranceY_ = -100;
};

// Flies a run whose sections cannot stop it (its solid collider off, its trigger zones
// on) for `frames` frames, steering by `steer(frame)`, except when a storm entrance is
// just ahead: with `takeStorms` it steers into it, else away from it.
CourseLog FlyInvulnerable(RecordedGame& g, int frames, const std::function<float(int)>& steer, bool takeStorms) {
  GameManagerScr& gm = *g.gm;
  CourseLog log(gm);
  g.Frame();  // the run's first frame makes it a fresh run (and switches the collider on)
  gm.SetBalloonColliderEnabled(false);
  for (int i = 0; i < frames; ++i) {
    float a = steer(i);
    const eng::Vec3 e = gm.stormEntrance->position(), b = gm.balloonTransform->position();
    if (!gm.inStorm && e.y > b.y - 1 && e.y < b.y + 12) {
      const float target = takeStorms ? e.x : (e.x > 0 ? -3.0f : 3.0f);
      a = std::clamp(target - b.x, -0.5f, 0.5f);
    }
    g.scene().input().setAccelerometer({a, 0, 0});
    g.Frame();
    log.Look();
  }
  return log;
}

float Left(int i) { return -0.3f * std::fabs(std::sin(static_cast<float>(i) * 0.01f)); }
float Weave(int i) { return 0.4f * std::sin(static_cast<float>(i) * 0.05f); }

void StartDaily(DailyGame& g) { g.Call("PlayDailyGame"); }

TEST(DailyRun, EveryInstallationGetsTheDaysSeedAndTheNextDayAnother) {
  DailyGame a(1), b(987654321);
  b.gm->start = 150;  // a bought checkpoint does not reach the daily course
  b.fake.prefs.SetInt("start", 150);
  for (DailyGame* g : {&a, &b}) {
    for (int i = 0; i < (g == &a ? 7 : 40); ++i) g->Frame(0.0137f);
    StartDaily(*g);
    FlyInvulnerable(*g, 120, Weave, false);
    g->Call("LeaveLevel");
  }
  ASSERT_EQ(a.finished.size(), 1u);
  ASSERT_EQ(b.finished.size(), 1u);
  const replay::Header ha = a.finished[0].header;  // a copy: more runs are recorded below
  const replay::Header& hb = b.finished[0].header;
  EXPECT_EQ(ha.day, kDay);
  EXPECT_EQ(hb.day, kDay);
  EXPECT_EQ(ha.seed, daily::Seed(kDay));
  EXPECT_EQ(hb.seed, ha.seed);
  EXPECT_EQ(hb.mode, replay::Mode::Normal);
  EXPECT_EQ(hb.startHeight, 0);
  // After the run the mode buttons are back: the next Classic run is no daily one.
  EXPECT_EQ(a.gm->dailyDay, "");

  a.today = "2026-12-31";
  StartDaily(a);
  FlyInvulnerable(a, 60, Weave, false);
  a.Call("LeaveLevel");
  ASSERT_EQ(a.finished.size(), 2u);
  EXPECT_EQ(a.finished[1].header.day, "2026-12-31");
  EXPECT_NE(a.finished[1].header.seed, ha.seed);
}

// Long enough to pass a few storm entrances.
constexpr int kLongRun = 20000;

TEST(DailyRun, TheCourseIsTheSameWhateverThePlayerSteersAndWhetherAStormIsTaken) {
  DailyGame stormy(3), calm(4), stormyOther(5);
  StartDaily(stormy);
  StartDaily(calm);
  StartDaily(stormyOther);
  const CourseLog a = FlyInvulnerable(stormy, kLongRun, Left, true);
  const CourseLog b = FlyInvulnerable(calm, kLongRun, Weave, false);
  const CourseLog c = FlyInvulnerable(stormyOther, kLongRun, Weave, true);
  ASSERT_GT(a.OrdinaryAfterAStorm(), 5) << "no storm was taken and left: fly longer";
  ASSERT_TRUE(b.StormSections().empty());
  // The same sections and entrances in the same order; a storm taken only puts its own
  // sections between them (so the calm run, which climbs no storm, got further).
  const std::vector<Placed> oa = a.Ordinary(), ob = b.Ordinary();
  ASSERT_GT(oa.size(), 40u);
  ASSERT_GT(ob.size(), oa.size());
  EXPECT_EQ(oa, std::vector<Placed>(ob.begin(), ob.begin() + static_cast<long>(oa.size())));
  // Two players who take the same storms fly the same storms, however they steer.
  EXPECT_EQ(a.placed, c.placed);
}

// Why the daily run draws from streams of its own: in a Classic run of one seed, taking
// a storm changes every section after it.
TEST(DailyRun, AClassicRunsCourseDependsOnTheStormsTaken) {
  // The first of a few process seeds whose run meets a storm.
  bool compared = false;
  for (std::uint64_t seed = 1; seed <= 8 && !compared; ++seed) {
    RecordedGame stormy(seed), calm(seed);
    for (RecordedGame* g : {&stormy, &calm}) {
      g->gm->campaignMode = false;
      g->gm->normalGameMode = true;
      g->gm->StartGame();
    }
    const CourseLog a = FlyInvulnerable(stormy, kLongRun, Left, true);
    if (a.OrdinaryAfterAStorm() < 5) continue;
    const CourseLog b = FlyInvulnerable(calm, kLongRun, Weave, false);
    const std::vector<Placed> oa = a.Ordinary(), ob = b.Ordinary();
    ASSERT_GT(ob.size(), oa.size());
    EXPECT_NE(oa, std::vector<Placed>(ob.begin(), ob.begin() + static_cast<long>(oa.size())));
    compared = true;
  }
  EXPECT_TRUE(compared) << "no run met a storm";
}

void FlyAutopilot(RecordedGame& g, int frames) {
  Autopilot bot;
  for (int i = 0; i < frames && !g.gm->lost; ++i) {
    g.scene().input().setAccelerometer({bot.Steer(*g.gm), 0, 0});
    g.Frame(1.0f / 60 + 0.003f * std::sin(static_cast<float>(i)));
  }
}

TEST(DailyRun, ADailyReplayPlaysBackBitForBitOnAnotherDay) {
  DailyGame g;
  StartDaily(g);
  FlyAutopilot(g, 2500);
  g.Call("ClickRestartLevel");  // a second attempt, recorded on its own
  FlyAutopilot(g, 600);
  g.Call("LeaveLevel");
  ASSERT_EQ(g.finished.size(), 2u);
  g.today = "2027-01-05";  // the replays are watched days later
  for (const replay::Recording& rec : g.finished) {
    EXPECT_EQ(rec.header.day, kDay);
    const replay::Result r = Replay(rec);
    EXPECT_EQ(r.score, rec.result.score);
    EXPECT_EQ(replay::DigestText(r.digest), replay::DigestText(rec.result.digest));
    replay::Recording back;
    ASSERT_EQ(replay::Decode(replay::Encode(rec), back), "");
    EXPECT_EQ(back.header, rec.header);
  }
}

// Flies into the first section with the collider on, to a crash.
void FlyToACrash(RecordedGame& g) {
  g.scene().input().setAccelerometer({0, 0, 0});
  for (int i = 0; i < 20000 && !g.gm->lost; ++i) g.Frame();
  ASSERT_TRUE(g.gm->lost);
}

TEST(DailyRun, AnAttemptStartsAtTheBottomOffersNoReviveOrCheckpointAndKeepsTheDaysBest) {
  DailyGame g;
  GameManagerScr& gm = *g.gm;
  gm.revives = 50;
  gm.start = 400;
  g.fake.prefs.SetInt("start", 400);
  g.fake.prefs.SetInt("bscore", 9000);
  StartDaily(g);
  g.Frame();
  EXPECT_LT(gm.balloonTransform->position().y, 50);
  FlyToACrash(g);
  const int score = static_cast<int>(gm.camTransform->position().y);
  ASSERT_GT(score, 0);
  EXPECT_FALSE(GameManagerScr::Showing(gm.deadCanvas->child(4)));  // no revive offer
  EXPECT_FALSE(GameManagerScr::Showing(gm.deadCanvas->child(7)));
  EXPECT_FALSE(GameManagerScr::Showing(gm.openCheckpointInfoButton));
  // Nor once the revive count is refreshed (the end of the score check, a video's reward).
  gm.UpdateRevivesText();
  EXPECT_FALSE(GameManagerScr::Showing(gm.deadCanvas->child(4)));
  EXPECT_FALSE(GameManagerScr::Showing(gm.deadCanvas->child(7)));
  g.Call("Revive");
  EXPECT_TRUE(gm.lost);
  EXPECT_EQ(static_cast<int>(gm.revives), 50);
  // The day's best is kept apart; the Classic best stays.
  EXPECT_EQ(g.fake.prefs.GetString("dday"), kDay);
  EXPECT_EQ(g.fake.prefs.GetInt("dbest"), score);
  EXPECT_EQ(gm.DailyBest(), score);
  EXPECT_EQ(g.fake.prefs.GetInt("bscore"), 9000);
  // As many attempts as the player likes: a restart flies the same course again.
  g.Call("ClickRestartLevel");
  g.Frame();
  EXPECT_TRUE(gm.DailyRun());
  EXPECT_FALSE(gm.lost);
  g.Call("LeaveLevel");
  // A new day forgets the best of the last.
  g.today = "2026-12-31";
  EXPECT_EQ(gm.DailyBest(), 0);
}

TEST(DailyRun, TheVeryFirstRunIsTheTutorialWhicheverButtonStartsIt) {
  DailyGame g;
  g.gm->isTutorial = true;
  StartDaily(g);
  EXPECT_TRUE(g.gm->buildPhase);
  EXPECT_FALSE(g.gm->DailyRun());
}

}  // namespace
}  // namespace replaytest
