// Making a run start the same wherever it is flown, and summing up where it ended.
#include "replay/run_state.h"

#include <cstring>

#include "common/daily_course.h"
#include "core/game_manager.h"
#include "course/moving_block.h"
#include "platform/engine/scene.h"
#include "run/balloon.h"

namespace replay {

namespace {

// The platform generator's seed is kept apart from the manager's.
constexpr std::uint64_t kPlatformSeedMix = 0x9E3779B97F4A7C15ull;

// FNV-1a, 64 bits, over the exact bits of every value.
class Digest {
 public:
  void Bytes(const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) {
      h_ ^= b[i];
      h_ *= 0x100000001b3ull;
    }
  }
  // Hashes the value's memory as it stands, so the width of the type counts, and 0.0 and -0.0
  // differ. Don't pass a struct with padding, whose unused bytes are not fixed, or a pointer,
  // whose value changes between processes.
  template <class T>
  void Add(const T& v) {
    Bytes(&v, sizeof v);
  }
  // Chosen over the template for a bool, so a flag always adds one byte, 0 or 1.
  void Add(bool v) { Add(static_cast<unsigned char>(v ? 1 : 0)); }
  void Node(const eng::Node* n) {
    // A missing node still leaves a mark, so it does not hash like a list without that entry.
    if (!n) return Add(0xFFu);
    const eng::Vec3 p = n->position();
    Add(p.x);
    Add(p.y);
    Add(p.z);
    Add(n->rotation());
    Add(n->activeSelf());
  }
  std::uint64_t value() const { return h_; }

 private:
  std::uint64_t h_ = 0xcbf29ce484222325ull;
};

}  // namespace

Header HeaderOfRun(GameManagerScr& gm, const eng::Scene& scene) {
  Header h;
  // Campaign must be tested first: ApplyRunSettings sets normalGameMode for a campaign run too.
  h.mode = gm.campaignMode ? Mode::Campaign : (gm.normalGameMode ? Mode::Normal : Mode::Rain);
  h.level = gm.campaignMode ? static_cast<int>(gm.currentlvl) : 1;
  h.startHeight = gm.RunStartHeight();
  h.screenW = static_cast<std::uint16_t>(scene.screenWidth());
  h.screenH = static_cast<std::uint16_t>(scene.screenHeight());
  h.invertedControls = gm.isControlsInverted;
  h.touchControls = gm.isTouchControls;
  h.revives = gm.revives;
  h.bestNormal = gm.prefs().GetInt("bscore");
  h.bestRain = gm.prefs().GetInt("bscore2");
  // When recording, RunSeed has already set dailyDay, so the day in the header belongs to the seed
  // beside it.
  h.day = gm.dailyDay;
  return h;
}

// The counterpart of HeaderOfRun: a setting saved there that matters to the run must be put back
// here. Player calls it before StartGame, so the game starts with the recorded settings.
void ApplyRunSettings(GameManagerScr& gm, const Header& h) {
  gm.isTutorial = false;
  gm.buildPhase = false;
  gm.campaignMode = h.mode == Mode::Campaign;
  gm.normalGameMode = h.mode != Mode::Rain;
  gm.currentlvl = h.level;
  if (h.mode == Mode::Normal) gm.start = h.startHeight;
  if (h.mode == Mode::Rain) gm.start2 = h.startHeight;
  gm.isControlsInverted = h.invertedControls;
  gm.isTouchControls = h.touchControls;
  gm.revives = h.revives;
  // The best scores are set both in the store and in the manager's fields, so the two agree during
  // the replay.
  gm.prefs().SetInt("bscore", h.bestNormal);
  gm.prefs().SetInt("bscore2", h.bestRain);
  gm.bestScore = h.bestNormal;
  gm.bestScore2 = h.bestRain;
  gm.dailyDay = h.day;
}

// Recorder and Player both call this in the first frame of a run, so both fly on from the same
// state. State that a run changes and this does not reset can carry over from an earlier run and
// make the replay end differently.
void PrepareRun(GameManagerScr& gm, std::uint64_t seed) {
  eng::Scene& scene = gm.scene();
  gm.r.Seed(seed);
  // The mix gives the platform's generator a different but repeatable seed, so it does not run in
  // step with gm.r.
  if (gm.platform().random) gm.platform().random->Seed(seed ^ kPlatformSeedMix);
  if (gm.DailyRun()) gm.SeedDailyCourse(seed);
  // The course of whatever came before goes: pools parked, no storm, no wind.
  gm.PreLoad();
  gm.lastBlock = gm.lastBlock2 = 0;
  gm.canCamMove = true;
  gm.leftWind = gm.rightWind = false;
  gm.finished = false;
  gm.canTakeRev = false;
  gm.tookRevives = false;
  gm.acceleration = eng::Vec2(0, 0);
  gm.currentRainDrop = 0;
  gm.camPosAdd = gm.stormStartPos = eng::Vec2(0, 0);
  gm.Show(gm.stormVisual3, false);
  gm.Show(gm.stormVisual4, false);
  // The routines are stopped before their handles are cleared, since a cleared handle could no
  // longer stop them.
  gm.StopRoutine(gm.stormSkyFade1);
  gm.StopRoutine(gm.stormSkyFade2);
  gm.stormSkyFade1 = gm.stormSkyFade2 = 0;
  for (MovingBlockScr* b : gm.mBlocks) {
    if (b->started) b->node().setLocalPosition(eng::Vec3(b->startPos, b->node().localPosition().z));
    b->movingRight = true;
  }
  // A crash of the run before may still have its collider switch or its grace pending.
  gm.CancelInvoke("EnableBalloonCollider");
  if (gm.balloonTransform) {
    gm.balloonTransform->setRotation(0);
    if (auto* balloon = gm.balloonTransform->getComponent<BalloonScr>()) {
      balloon->CancelInvoke("ResetDeath");
      balloon->canDie = true;
    }
  }
  gm.ResetPositions();
  gm.revivePrice = 1;
  // Set before the callers look at these flags, so frame 0 already counts towards the flight time
  // in recorder and Player alike.
  gm.started = true;
  gm.lost = false;
  // Contacts and the order of bodies of earlier runs must not reach this one.
  scene.ResetPhysics();
}

// Must run before PrepareRun, which reseeds gm.r. An ordinary run draws its seed from that
// generator and so moves it on; a daily run's seed comes from the UTC day alone, so every run of
// one day gets the same. A replay takes the seed from the header instead.
std::uint64_t RunSeed(GameManagerScr& gm) {
  if (!gm.DailyRun()) return gm.r.Next();
  gm.dailyDay = gm.TodayUtc();
  return daily::Seed(gm.dailyDay);
}

Clocks ReadClocks(const eng::Scene& scene, const GameManagerScr& gm) {
  const eng::Time& t = scene.time();
  Clocks c;
  c.time = t.time;
  c.realtime = t.realtime;
  c.frameCount = t.frameCount;
  c.fixedAccumulator = scene.fixedAccumulator();
  c.deltaTime = t.deltaTime;
  c.unscaledDeltaTime = t.unscaledDeltaTime;
  c.timeScale = t.timeScale;
  c.lastEsc = gm.lastEsc;
  return c;
}

// Mirrors ReadClocks, so a clock added to one belongs in the other. StateDigest hashes most of
// these values, and a replay without them could not match. It runs inside the frame, so deltaTime
// must come back too: Player adds it to the flight time right after.
void RestoreClocks(eng::Scene& scene, GameManagerScr& gm, const Clocks& c) {
  eng::Time& t = scene.time();
  t.time = c.time;
  t.realtime = c.realtime;
  t.frameCount = static_cast<unsigned long>(c.frameCount);
  scene.SetFixedAccumulator(c.fixedAccumulator);
  t.deltaTime = c.deltaTime;
  t.unscaledDeltaTime = c.unscaledDeltaTime;
  t.timeScale = c.timeScale;
  gm.lastEsc = c.lastEsc;
}

std::int32_t RunScore(const GameManagerScr& gm) {
  // The camera's height with the fraction cut off towards zero: 41.9 scores 41 and -0.5 scores 0.
  // Without a camera the score is 0.
  return gm.camTransform ? static_cast<std::int32_t>(gm.camTransform->position().y) : 0;
}

// The order, number and types of the values all shape the result. Changing any of them changes the
// digest of the same run, and recordings made before would no longer match.
std::uint64_t StateDigest(GameManagerScr& gm, const eng::Scene& scene) {
  Digest d;
  d.Node(gm.camTransform);
  d.Node(gm.balloonTransform);
  d.Node(gm.wallsTransform);
  d.Node(&gm.node());
  d.Node(gm.pickupRev);
  d.Node(gm.stormEntrance);
  d.Node(gm.stormExit);
  for (const eng::Node* n : gm.blocksPool) d.Node(n);
  for (const eng::Node* n : gm.rainDrops) d.Node(n);
  // Direction and mobility are added besides position, as blocks in the same place could still
  // move differently next.
  for (const MovingBlockScr* b : gm.mBlocks) {
    d.Node(&b->node());
    d.Add(b->movingRight);
    d.Add(b->canMove);
  }
  d.Add(static_cast<bool>(gm.started));
  d.Add(static_cast<bool>(gm.lost));
  d.Add(static_cast<bool>(gm.inStorm));
  d.Add(static_cast<bool>(gm.canStorm));
  d.Add(static_cast<bool>(gm.canCamMove));
  d.Add(gm.leftWind);
  d.Add(gm.rightWind);
  d.Add(gm.finished);
  d.Add(static_cast<bool>(gm.canTakeRev));
  d.Add(static_cast<int>(gm.phase));
  d.Add(static_cast<float>(gm.increase));
  d.Add(static_cast<int>(gm.revivePrice));
  d.Add(gm.lastBlock);
  d.Add(gm.lastBlock2);
  d.Add(gm.touchAccel);
  d.Add(gm.acceleration.x);
  d.Add(gm.currentRainDrop);
  const eng::Time& t = scene.time();
  d.Add(t.time);
  d.Add(t.realtime);
  // Widened to 64 bits because unsigned long has different sizes on different platforms.
  d.Add(static_cast<std::uint64_t>(t.frameCount));
  d.Add(scene.fixedAccumulator());
  // The generators' states show whether both runs drew the same numbers, even where the difference
  // has not yet reached the screen.
  d.Add(gm.r.Peek());
  if (gm.platform().random) d.Add(gm.platform().random->Peek());
  return d.value();
}

}  // namespace replay
