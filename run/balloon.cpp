// The balloon's contact and trigger callbacks, handed on to the manager.
#include "run/balloon.h"

#include "core/game_manager.h"
#include "platform/physics.h"

// The name must match the string given to Invoke in OnCollisionEnter.
BalloonScr::BalloonScr() { RegisterMethod("ResetDeath", [this] { ResetDeath(); }); }

void BalloonScr::OnCollisionEnter(eng::Collider&) {
  if (!canDie || !gameManager) return;
  // Cleared before GameOver, so further contacts within 0.2 s can't end the run twice, even when a
  // tutorial crash restarts it at once.
  canDie = false;
  Invoke("ResetDeath", 0.2f);
  gameManager->GameOver(true);
}

void BalloonScr::OnTriggerEnter(eng::Collider& other) {
  if (!gameManager) return;
  const std::string& tag = other.tag;
  if (tag == "Revive") {
    // Entering again gives nothing, as TakeRevive clears canTakeRev.
    gameManager->TakeRevive();
  } else if (tag == "StormEntrance") {
    gameManager->EnterStorm();
  } else if (tag == "StormExit") {
    gameManager->EndStorm();
  } else if (tag == "StormExitStart") {
    gameManager->StartEndStorm();
  } else if (tag == "LeftWind") {
    gameManager->leftWind = true;
  } else if (tag == "RightWind") {
    gameManager->rightWind = true;
  }
}

void BalloonScr::OnTriggerExit(eng::Collider& other) {
  if (!gameManager) return;
  // Only wind lasts while inside a zone; Revive and RestartLevel also clear both flags.
  if (other.tag == "LeftWind") {
    gameManager->leftWind = false;
  } else if (other.tag == "RightWind") {
    gameManager->rightWind = false;
  }
}
