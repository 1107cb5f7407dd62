// The manager's start-up: creation-time set-up, the set-up before the first frame, the
// camera zoom for the screen's shape, the resolution and the reaction to tampering.
// The object pools are the course's (course/pools.cpp).
#include <algorithm>
#include <sstream>
#include <string>

#include "core/game_manager.h"
#include "platform/engine/animation.h"
#include "platform/engine/scene.h"
#include "platform/tamper.h"

void GameManagerScr::Awake() {
  eng::Device* device = platform_.device;
  // The tamper reaction.
  eng::SetTamperHandler([this](const std::string&) { OnCheatingDetected(); });
  // r was seeded when the manager was made (from the clock, or the fixed seed).
  // The camera's zoom follows the screen's shape.
  UpdateScreenRatio();
  // The screen size at start, and the screen kept awake.
  if (device) {
    startWidth = device->screenWidth();
    startHeight = device->screenHeight();
    device->SetNeverSleep();
  }
  // The two sound players were taken when the manager was made (effects, music).
  // Start positions, from where the scene put things.
  managerStartPos = node().position().xy();
  if (balloonTransform) playerStartPos = balloonTransform->position().xy();
  if (wallsTransform) wallsStartPos = wallsTransform->position().xy();
  if (camTransform) camStartPos = camTransform->position();
  // The camera and the pictures of the balloon and its string.
  if (camTransform) cam = camTransform->getComponent<eng::Camera>();
  if (balloonTransform) playerSprite = balloonTransform->getComponent<eng::Picture>();
  if (balloonExtraTransform) playerLnSprite = balloonExtraTransform->getComponent<eng::Picture>();
  // The campaign bar: fill images on the first and the third child.
  if (lvlProgressBarBG) {
    if (eng::Node* c = lvlProgressBarBG->child(0)) lvlProgressBar2 = c->getComponent<eng::Image>();
    if (eng::Node* c = lvlProgressBarBG->child(2)) lvlProgressBar = c->getComponent<eng::Image>();
  }
  // The pools.
  blocksPool.assign(static_cast<size_t>(std::max(0, static_cast<int>(maxObstacleStormId) + 1)), nullptr);
  rainDrops.assign(static_cast<size_t>(std::max(0, maxRainDrop + 1)), nullptr);
  PreLoad();
  // Settings and progress from the store.
  LoadSettings();
  // The string hangs from the balloon's third child.
  if (balloonTransform) balloonExtraHolderTransform = balloonTransform->child(2);
  if (balloonExtraHolderTransform && balloonExtraTransform)
    balloonExtraTransform->setPosition(balloonExtraHolderTransform->position() - eng::Vec3(0, 0.5f, 0));
  // The distance-to-best label sits on the score label's first child.
  if (scoreText)
    if (eng::Node* c = scoreText->node().child(0)) scoreToBeatText = c->getComponent<eng::Label>();
  // Cloud saved games on; signing in is the sign-in flow's business.
  if (platform_.services) platform_.services->Configure(true);
}

void GameManagerScr::Start() {
  // The ad service reports to the manager.
  if (platform_.ads) {
    platform_.ads->AddListener(this);
    platform_.ads->Initialize(gameId);
  }
  // Consent first, then the cloud for a player who signed in before, else the device.
  if (!prefs().HasKey("policy")) {
    Show(confirmPolicyCanvas, true);
  } else if (prefs().HasKey("gpg")) {
    EnableGPG();
  } else {
    LoadLocal();
  }
  // A best the server missed last time is offered again, and its replay; the first run
  // gets its ticket ahead, once the start is over (the HTTP client loads its library
  // with its first request).
  RetryUnsentBests();
  SendWaitingReplays();
  StartRoutine(FetchRunTicketAfterStartUp());
  // The storm entrance plays its idle animation.
  if (stormEntrance)
    if (auto* anim = stormEntrance->getComponent<eng::Animation>())
      if (!anim->clips.empty()) anim->Play(anim->clips.front().name);
}

void GameManagerScr::UpdateScreenRatio() {
  eng::Camera* c = cam;
  if (!c && camTransform) c = camTransform->getComponent<eng::Camera>();
  if (!c) c = scene().mainCamera();
  // Width over height of the screen the camera draws to, kept in double so that a
  // ratio of exactly 0.8 meets the 0.8 bound; the 0.7 bound is a single-precision one.
  const eng::Scene& sc = scene();
  const double ratio = sc.screenHeight() > 0 ? static_cast<double>(sc.screenWidth()) / sc.screenHeight() : 1.0;
  std::ostringstream line;
  line << "Screen ratio: " << static_cast<float>(ratio);
  if (platform_.device) platform_.device->Log(line.str());
  if (!c) return;
  float size;
  if (ratio <= 0.45) size = 8.17f;
  else if (ratio <= 0.47) size = 7.6f;
  else if (ratio <= 0.48) size = 7.35f;
  else if (ratio <= 0.51) size = 7.0f;
  else if (ratio <= 0.58) size = 6.2f;
  else if (ratio <= 0.61) size = 5.8f;
  else if (ratio <= 0.63) size = 5.6f;
  else if (static_cast<float>(ratio) <= 0.7f) size = 5.25f;
  else if (ratio <= 0.8) size = 4.65f;
  else size = 4.25f;
  c->orthographicSize = size;
}

void GameManagerScr::LoadRes() {
  if (!platform_.device) return;
  // A corrupt quality never divides by zero: anything below 1 counts as 1.
  const int q = resQuality < 1 ? 1 : resQuality;
  platform_.device->SetResolution(startWidth / q, startHeight / q, true);
}

void GameManagerScr::OnCheatingDetected() {
  // One reaction, however many reports follow while it runs.
  if (tamperReactionStarted) return;
  tamperReactionStarted = true;
  if (runListener) runListener->GameDataErased();
  // Local data goes first: the next start is a first start.
  prefs().DeleteAll();
  // Then the cloud copy, with a sign-out; the game waits for both before it quits. A
  // sign-in of this scene still on its way signs out again when it answers.
  Show(noTouchPanel, true);
  signInTicket = std::make_shared<int>(0);
  DeleteGameData(SAVE_NAME);
  if (platform_.analytics) platform_.analytics->Event("cheat_detected");
  StartRoutine(QuitAfterCloudDelete());
}

eng::Routine GameManagerScr::QuitAfterCloudDelete() {
  // The service answers within its own time; 2 s of real time is as long as we wait.
  const double giveUpAt = scene().time().realtime + 2;
  while (!cloudDeleteDone && scene().time().realtime < giveUpAt) co_await eng::NextFrame();
  // Signed out even when the service never answered.
  if (!cloudDeleteDone && platform_.services) platform_.services->SignOut();
  if (platform_.device) {
    platform_.device->Quit();
    // Where quitting is only a request, the game comes back as at a first start.
    platform_.device->ReloadScene();
  }
}
