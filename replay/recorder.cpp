// The live game's recorder: starts a recording at the first frame of each run, keeps
// frames, presses and the balloon's path, and hands each finished run on.
#include "replay/recorder.h"

#include "core/game_manager.h"
#include "platform/engine/scene.h"
#include "replay/run_state.h"

namespace replay {

namespace {

// Panels that something outside the recording opens during a run (a handler it does not
// record, a network answer): the back key closes them first (GameManagerScr::Back). Such
// a press did nothing to the run and is left out, so a replay, where they never open,
// does not act on it.
bool BackReachesTheRun(const GameManagerScr& gm) {
  for (const eng::Node* p :
       {gm.afkCanvas, gm.quitGameCanvas, gm.confirmPolicyCanvas, gm.leaderboardCanvas, gm.warningGPGLogin,
        gm.gpgWarningPanel2, gm.gpgMenuPanel, gm.customizationCanvas, gm.buyCustomPanel, gm.buyCustomBgPanel,
        gm.customBgSettingsPanel, gm.buyBlackBgPanel, gm.blackBgSettingsPanel, gm.buyHelpLnPanel,
        gm.helpLnSettingsPanel, gm.shopCanvas, gm.enterNickPanel, gm.checkpointPanel, gm.secCanvas,
        gm.selectLanguageCanvas, gm.settingsCanvas, gm.menuCanvas})
    if (GameManagerScr::Showing(p)) return false;
  return true;
}

}  // namespace

RunRecorder::RunRecorder(GameManagerScr& gm, BuildInfo build, Sink sink)
    : gm_(gm), build_(std::move(build)), sink_(std::move(sink)) {
  gm_.runListener = this;
  gm_.scene().SetFrameTap(this);
  gm_.scene().handlers().onCall = [this](const std::string& name) { OnHandler(name); };
}

RunRecorder::~RunRecorder() {
  CutOff();
  if (gm_.runListener == this) gm_.runListener = nullptr;
  if (gm_.scene().frameTap() == this) gm_.scene().SetFrameTap(nullptr);
  gm_.scene().handlers().onCall = nullptr;
}

void RunRecorder::RunStarting() {
  if (active_) Finish(true);
  // The run begins with the next frame, once whatever started it has finished.
  pending_ = true;
  rec_ = Recording{};
}

void RunRecorder::RunEnding() {
  if (active_) Finish(true);
  pending_ = false;
}

void RunRecorder::GameDataErased() {
  active_ = pending_ = false;
  rec_ = Recording{};
  if (onErased) onErased();
}

void RunRecorder::CutOff() {
  if (active_) Finish(false);
  pending_ = false;
}

void RunRecorder::Begin() {
  eng::Scene& scene = gm_.scene();
  const std::uint64_t seed = RunSeed(gm_);
  PrepareRun(gm_, seed);
  // Presses made between the start and this frame stay: they come before frame 0.
  std::vector<Event> early = std::move(rec_.events);
  rec_ = Recording{};
  rec_.events = std::move(early);
  rec_.header = HeaderOfRun(gm_, scene);
  rec_.header.gameVersion = build_.gameVersion;
  rec_.header.contentDigest = build_.contentDigest;
  rec_.header.seed = seed;
  rec_.header.clocks = ReadClocks(scene, gm_);
  rec_.header.runTicket = gm_.TakeRunTicket(rec_.header.day);
  active_ = true;
  flight_ = 0;
  if (onBegin) onBegin(rec_.header);
}

void RunRecorder::OnFrameInput(eng::Scene& scene, float realDt) {
  if (pending_) {
    pending_ = false;
    Begin();
  }
  if (!active_) return;
  if (rec_.frames.size() >= kMaxFrames) return Finish(false);
  const eng::InputState in = scene.input().state();
  Frame f;
  f.dt = realDt;
  f.axis = in.axis;
  f.accel[0] = in.accel.x;
  f.accel[1] = in.accel.y;
  f.accel[2] = in.accel.z;
  f.pointer[0] = in.pointer.x;
  f.pointer[1] = in.pointer.y;
  f.pointerHeld = in.pointerHeld;
  f.pointerDown = in.pointerDown;
  f.pointerUp = in.pointerUp;
  f.backDown = in.backDown && BackReachesTheRun(gm_);
  rec_.frames.push_back(f);
  // The balloon's path for a later ghost, by time flown.
  if (gm_.started && !gm_.lost) flight_ += scene.time().deltaTime;
  if (gm_.balloonTransform && rec_.track.size() < kMaxTrackPoints) {
    const eng::Vec3 p = gm_.balloonTransform->position();
    while (static_cast<float>(rec_.track.size()) * kTrackStep <= flight_ && rec_.track.size() < kMaxTrackPoints)
      rec_.track.push_back({p.x, p.y});
  }
  if (onFrame) onFrame();
}

void RunRecorder::OnHandler(const std::string& name) {
  if (!active_ && !pending_) return;
  EventKind kind;
  if (!EventOfHandler(name, kind)) return;
  if (rec_.events.size() >= kMaxEvents) return Finish(false);
  Event e;
  e.kind = kind;
  e.revives = gm_.revives;
  const bool inFrame = active_ && gm_.scene().inFrame() && !rec_.frames.empty();
  e.beforeFrame = !inFrame;
  e.frame = static_cast<std::uint32_t>(inFrame ? rec_.frames.size() - 1 : rec_.frames.size());
  rec_.events.push_back(e);
}

void RunRecorder::Finish(bool endedInFrame) {
  active_ = false;
  rec_.result.score = RunScore(gm_);
  rec_.result.digest = StateDigest(gm_, gm_.scene());
  rec_.result.endedInFrame = endedInFrame;
  rec_.result.flightSeconds = flight_;
  Recording done = std::move(rec_);
  rec_ = Recording{};
  if (sink_) sink_(std::move(done));
}

}  // namespace replay
