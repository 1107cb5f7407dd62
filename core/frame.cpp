// The manager's frame update (course extension, flight, wind, the shaft walls, touch
// steering) and its physics step (tutorial hint, tilt steering).
#include <algorithm>

#include "core/game_manager.h"
#include "platform/engine/scene.h"

void GameManagerScr::Update() {
  eng::Scene& sc = scene();
  const float dt = sc.time().deltaTime;
  eng::Node& point = node();

  // The back key first, so a press acts before anything moves.
  if (sc.input().backDown()) Back();

  // Extend the course of the mode, then phases and the score. At most one course call a frame; the comparisons are strict.
  if (!lost && started && camTransform) {
    const float camY = camTransform->localPosition().y;
    if (campaignMode) {
      if (camY > point.localPosition().y - 4) AddBlockCampaign();
      if (balloonTransform && balloonTransform->localPosition().y >= 300 && !finished) FinishCampaignLevel();
      UpdateScoreText();
    } else if (normalGameMode) {
      if (camY > point.localPosition().y - 4) AddBlock();
      PhaseCheck();
      UpdateScoreText();
    } else {
      if (camY > point.localPosition().y - 8) AddRain();
      PhaseCheck();
      UpdateScoreText();
    }
  }

  // Flight: climb, steer, wind, the shaft's walls, the string and the guidance line.
  if (!lost && started && balloonTransform) {
    const eng::Vec2 climb{0, dt * speed * (increase - 1)};
    eng::Vec2 side = acceleration * dt * speed2 * (increase * 0.5f);
    if (isControlsInverted) side = side * -1.0f;
    balloonTransform->translate(eng::Vec3(climb + side));
    if (canCamMove && camTransform) camTransform->translate(eng::Vec3(climb));
    if (wallsTransform) wallsTransform->translate(eng::Vec3(climb));
    balloonTransform->setRotation(acceleration.x * (isControlsInverted ? 30.0f : -30.0f));
    if (leftWind) {
      balloonTransform->translate(eng::Vec3(-windSpeed * dt, 0, 0));
      if (balloonTransform->rotation() < 10) balloonTransform->rotate(5);
    } else if (rightWind) {
      balloonTransform->translate(eng::Vec3(windSpeed * dt, 0, 0));
      if (balloonTransform->rotation() > -10) balloonTransform->rotate(-5);
    }
    eng::Vec3 p = balloonTransform->position();
    const float half = mapSize;
    p.x = std::clamp(p.x, -half, half);
    balloonTransform->setPosition(p);
    if (balloonExtraTransform && balloonExtraHolderTransform)
      balloonExtraTransform->setPosition(balloonExtraHolderTransform->position() - eng::Vec3(0, 0.5f, 0));
    if (balloonLineTransform)
      balloonLineTransform->setPosition(
          eng::Vec3(p.x, p.y + balloonLineAddition, balloonLineTransform->position().z));
  }

  // Dragging in the build phase, and touch steering.
  if (buildPhase) BuildPhaseDragStep();
  if (isTouchControls) GetAcceleration();
}

void GameManagerScr::FixedUpdate() {
  // The tutorial hint goes once the balloon has been steered a unit off the middle.
  if (Showing(tutorialUI) && balloonTransform) {
    const float x = balloonTransform->localPosition().x;
    if (x < -1 || x > 1) {
      Show(tutorialUI, false);
      if (isTutorial) EndTutorial();
    }
  }
  // Tilt steering, read at the physics rate.
  if (!isTouchControls) GetAcceleration2();
}

void GameManagerScr::GetAcceleration2() {
  const eng::Input& in = scene().input();
  acceleration = eng::Vec2(in.acceleration().x, 0);
  // No accelerometer (a desktop): the keyboard or stick axis stands in.
  if (acceleration.x == 0) acceleration = eng::Vec2(in.horizontal() * 0.25f, 0);
  if (acceleration.x > 0.5f) acceleration.x = 0.5f;
  if (acceleration.x < -0.5f) acceleration.x = -0.5f;
}

void GameManagerScr::GetAcceleration() {
  eng::Scene& sc = scene();
  const float dt = sc.time().deltaTime;
  const eng::Input& in = sc.input();
  acceleration = eng::Vec2(0, 0);
  if (touchAccel > 0) {
    touchAccel -= 5 * dt;
    if (touchAccel < 0) touchAccel = 0;
  } else if (touchAccel < 0) {
    touchAccel += 5 * dt;
    if (touchAccel > 0) touchAccel = 0;
  }
  // The pointer comes in top-left pixels; the top 30 % of the screen does not steer.
  const float screenH = static_cast<float>(sc.screenHeight());
  const eng::Vec2 pointer = in.pointerPosition();
  if (in.pointerHeld() && cam && screenH - pointer.y < 0.7f * screenH) {
    const eng::Vec3 world = cam->ScreenToWorldPoint(pointer);
    if (world.x < 0) {
      touchAccel -= 12 * dt;
      if (touchAccel < -1) touchAccel = -1;
    } else {
      touchAccel += 12 * dt;
      if (touchAccel > 1) touchAccel = 1;
    }
  }
  acceleration = eng::Vec2(touchAccel * 0.25f, 0);
}
