// Playing a recording back: the run start as the game made it, then frame by frame.
#include "replay/player.h"

#include "core/game_manager.h"
#include "platform/engine/scene.h"
#include "replay/run_state.h"

namespace replay {

Player::Player(GameManagerScr& gm, const Recording& rec) : gm_(gm), rec_(rec) {
  gm_.runListener = this;
  gm_.scene().SetFrameTap(this);
}

Player::~Player() {
  if (gm_.runListener == this) gm_.runListener = nullptr;
  if (gm_.scene().frameTap() == this) gm_.scene().SetFrameTap(nullptr);
}

void Player::RunStarting() {
  if (!starting_) Capture();
}

void Player::RunEnding() { Capture(); }

void Player::Capture() {
  if (ended_ || !begun_) return;
  ended_ = true;
  result_.score = RunScore(gm_);
  result_.digest = StateDigest(gm_, gm_.scene());
  result_.endedInFrame = true;
  result_.flightSeconds = flight_;
}

void Player::RunPresses(size_t frame, bool beforeFrame) {
  while (press_ < rec_.events.size() && !ended_) {
    const Event& e = rec_.events[press_];
    if (e.frame != frame || e.beforeFrame != beforeFrame) break;
    ++press_;
    // A revive is paid from what the player held then (a video may have added some).
    gm_.revives = e.revives;
    gm_.scene().handlers().Call(HandlerName(e.kind));
  }
}

bool Player::Step() {
  if (done_) return false;
  if (!begun_) {
    // The run starts as the game started it; the first frame then makes it a fresh run.
    ApplyRunSettings(gm_, rec_.header);
    starting_ = true;
    gm_.StartGame();
    starting_ = false;
    begun_ = true;
  }
  if (next_ < rec_.frames.size() && !ended_) {
    RunPresses(next_, true);
    if (!ended_) {
      // The run sees the screen it was flown on (touch steering reads it), whatever
      // window shows the replay; the window's size is put back for drawing.
      eng::Scene& scene = gm_.scene();
      const int w = scene.screenWidth(), h = scene.screenHeight();
      scene.SetScreenSize(rec_.header.screenW, rec_.header.screenH);
      scene.Frame(rec_.frames[next_].dt);
      scene.SetScreenSize(w, h);
      ++next_;
    }
    if (!ended_ && next_ < rec_.frames.size()) return true;
  }
  // Presses after the last frame, then the run as it stands when none ended it.
  if (!ended_) RunPresses(rec_.frames.size(), true);
  if (!ended_) {
    result_.score = RunScore(gm_);
    result_.digest = StateDigest(gm_, gm_.scene());
    result_.endedInFrame = false;
    result_.flightSeconds = flight_;
  }
  done_ = true;
  return false;
}

const Result& Player::PlayToEnd() {
  while (Step()) {
  }
  return result_;
}

void Player::OnFrameInput(eng::Scene& scene, float) {
  if (next_ >= rec_.frames.size()) return;
  if (next_ == 0) {
    PrepareRun(gm_, rec_.header.seed);
    RestoreClocks(scene, gm_, rec_.header.clocks);
  }
  const Frame& f = rec_.frames[next_];
  eng::InputState in;
  in.axis = f.axis;
  in.accel = eng::Vec3(f.accel[0], f.accel[1], f.accel[2]);
  in.pointer = eng::Vec2(f.pointer[0], f.pointer[1]);
  in.pointerHeld = f.pointerHeld;
  in.pointerDown = f.pointerDown;
  in.pointerUp = f.pointerUp;
  in.backDown = f.backDown;
  scene.input().Restore(in);
  if (gm_.started && !gm_.lost) flight_ += scene.time().deltaTime;
  RunPresses(next_, false);
}

}  // namespace replay
