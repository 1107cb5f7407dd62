// Storms: entering through the entrance (the pull towards its centre, the grey sky),
// storm blocks for 280 units, the exit 300 units up that freezes the camera between its
// two zones, and the end of the storm with the sky fading back to the phase colour.
#include "core/game_manager.h"
#include "course/placement.h"
#include "platform/engine/scene.h"

namespace {

const eng::Color kStormGrey{0.3f, 0.3f, 0.3f, 1};

}  // namespace

void GameManagerScr::EnterStorm() {
  if (inStorm) return;  // a second touch of the entrance
  inStorm = true;
  canStorm = false;
  if (stormEntrance) BeginDailyStorm(stormEntrance->localPosition().y);
  Show(stormVisual3, true);
  Show(stormVisual4, false);
  StartRoutine(StartStorm());
}

eng::Routine GameManagerScr::StartStorm() {
  if (!stormEntrance) co_return;
  stormStartPos = stormEntrance->localPosition().xy();
  stormSkyFade1 = StartRoutine(ChangeBackgroundColorStorm1());
  for (int i = 0; i < 10; ++i) {
    // Paused: hold the pull (real-time waits, so a time scale of 0 does not stop them).
    while (!started && !lost && inStorm) co_await eng::WaitRealtime(0.01f);
    if (started && !lost && inStorm) {
      if (balloonTransform) {
        eng::Vec3 p = balloonTransform->position();
        p.x = eng::Lerp(p.x, stormEntrance->localPosition().x, 0.1f);
        balloonTransform->setPosition(p);
      }
      const eng::Vec3 e = stormEntrance->localPosition();
      stormEntrance->setLocalPosition(eng::Vec3(stormStartPos.x, e.y + 0.01f, e.z));
      co_await eng::WaitRealtime(0.01f);
    } else if (!inStorm) {
      co_return;  // the storm was ended by a restart: no exit
    }
    // Otherwise the balloon crashed: the remaining steps run through unwaited, so a
    // revive still finds its exit in place.
  }
  if (stormExitImg) stormExitImg->color = PhaseColor();
  if (stormExit) {
    const eng::Vec3 x = stormExit->localPosition();
    stormExit->setLocalPosition(eng::Vec3(x.x, stormStartPos.y + 300, x.z));
  }
}

void GameManagerScr::AddStormBlock() {
  if (node().localPosition().y < stormStartPos.y + 280) {
    // The content keeps six storm ids; a range narrowed by hand must not hang the draw.
    int candidates = 0;
    for (int i = 100; i <= maxObstacleStormId; ++i)
      if (i != lastBlock && i != lastBlock2) ++candidates;
    if (candidates == 0) return;
    int id;
    do {
      id = StormDraw(100, maxObstacleStormId + 1);
    } while (id == lastBlock || id == lastBlock2);
    lastBlock2 = lastBlock;
    lastBlock = id;
    course::RaisePoint(*this, 12);
    if (id >= 0 && static_cast<size_t>(id) < blocksPool.size())
      if (eng::Node* block = blocksPool[static_cast<size_t>(id)]) block->setLocalPosition(node().localPosition());
  } else {
    // The last stretch below the exit stays empty.
    course::RaisePoint(*this, 12);
  }
}

void GameManagerScr::StartEndStorm() {
  if (!inStorm || !camTransform || !balloonTransform) return;
  camPosAdd = (camTransform->position() - balloonTransform->position()).xy();
  canCamMove = false;
}

void GameManagerScr::EndStorm() {
  if (!inStorm) return;
  inStorm = false;
  canStorm = false;
  if (stormEntrance) stormEntrance->setLocalPosition(eng::Vec3(0, -100, 0));
  canCamMove = true;
  Show(stormVisual3, false);
  Show(stormVisual4, true);
  // The camera jumps back to the distance from the balloon it had at the first zone.
  if (camTransform && balloonTransform) {
    const eng::Vec3 c = camTransform->position();
    camTransform->setPosition(eng::Vec3(c.x, balloonTransform->position().y + camPosAdd.y, -10));
  }
  stormSkyFade2 = StartRoutine(ChangeBackgroundColorStorm2());
}

eng::Routine GameManagerScr::ChangeBackgroundColorStorm1() {
  if (!cam) co_return;
  for (int i = 0; i < 10; ++i) {
    cam->backgroundColor = eng::Lerp(cam->backgroundColor, kStormGrey, 0.3f);
    co_await eng::WaitSeconds(0.01f);
  }
  cam->backgroundColor = kStormGrey;
}

eng::Routine GameManagerScr::ChangeBackgroundColorStorm2() {
  if (!cam) co_return;
  const eng::Color target = PhaseColor();
  for (int i = 0; i < 10; ++i) {
    cam->backgroundColor = eng::Lerp(cam->backgroundColor, target, 0.5f);
    co_await eng::WaitSeconds(0.01f);
  }
  cam->backgroundColor = target;
}
