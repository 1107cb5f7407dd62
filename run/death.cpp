// The end of a run and what follows it: the crash with its death screen and fade, the
// revive, the restart that every other path uses, leaving for the menu, and pause.
#include <string>

#include "core/game_manager.h"
#include "ui/game_texts.h"
#include "platform/engine/scene.h"
#include "ui/strings.h"

namespace {

// The label on a panel's child, or null when the content lacks it.
eng::Label* ChildLabel(eng::Node* panel, size_t index) {
  if (!panel) return nullptr;
  eng::Node* c = panel->child(index);
  return c ? c->getComponent<eng::Label>() : nullptr;
}

void SetAlpha(eng::Picture* p, float alpha) {
  if (p) p->color.a = alpha;
}

// The string hangs half a unit below its anchor on the balloon.
void HangString(GameManagerScr& gm) {
  if (!gm.balloonExtraTransform || !gm.balloonExtraHolderTransform) return;
  const eng::Vec3 a = gm.balloonExtraHolderTransform->position();
  gm.balloonExtraTransform->setPosition(eng::Vec3(a.x, a.y - 0.5f, 0));
}

}  // namespace

void GameManagerScr::GameOver(bool playSound) {
  const float camY = camTransform ? camTransform->position().y : 0;
  // The balloon is down: hide the revive count, silence the wreck, clear the score.
  CloseRevivesText();
  lost = true;
  if (playSound) {
    PlayDeathSound();
    SetBalloonColliderEnabled(false);
  }
  SetText(scoreText, "");
  SetText(scoreToBeatText, "");
  canTakeRev = false;
  // The death screen with the checkpoint offer, outside the tutorial.
  if (!isTutorial) {
    Show(deadCanvas, true);
    // Offered once the crash is at least one 25-unit band above the band the run began in.
    // A daily run starts from the bottom for everyone: no checkpoint.
    Show(openCheckpointInfoButton, !campaignMode && !DailyRun() && CheckpointCost() >= 1);
    SaveNewHighscore(static_cast<int>(camY), playSound);
    if (Showing(tutorialUI)) Show(tutorialUI, false);
  }
  tookRevives = false;  // cleared once SaveNewHighscore has seen the pickup of this run
  // A crash in the tutorial flies the section again at once, and says so.
  if (isTutorial && playSound) {
    ShowNotice(GameTexts::Get("notice.tutorialCrash"));
    RestartLevel(false, true);
  }
  // The revive offer: the revive control, or the one shown when the player cannot pay.
  // A daily attempt cannot be bought on: it offers neither.
  const bool canPay = revives >= revivePrice;
  const bool offer = !DailyRun();
  if (deadCanvas) Show(deadCanvas->child(4), offer && canPay);
  SetText(revivePriceText, std::to_string(static_cast<int>(revivePrice)));
  if (revivePriceText) Show(&revivePriceText->node(), offer);
  if (deadCanvas) Show(deadCanvas->child(7), offer && !canPay);
  // The result line: the share of the level in the campaign, the height otherwise.
  // Read from the camera here, after a tutorial crash has already put it back.
  const float endY = camTransform ? camTransform->position().y : 0;
  if (campaignMode) {
    SetText(ChildLabel(deadCanvas, 1),
            Strings::String3 + "\n" + std::to_string(static_cast<int>(endY / 300 * 100)) + "%");
  } else {
    SetText(ChildLabel(deadCanvas, 1), Strings::String3 + "\n" + std::to_string(static_cast<int>(endY)));
  }
  // Close the pause panel, let the string hang, fade the balloon, report the run.
  if (Showing(escCanvas)) Show(escCanvas, false);
  HangString(*this);
  if (playSound) StartRoutine(PlayDieAnimation());
  if (platform_.analytics) platform_.analytics->GameOver(campaignMode ? 0 : (normalGameMode ? 1 : 2));
}

void GameManagerScr::PlayDeathSound() {
  if (audioSource && dieSound) audioSource->PlayOneShot(*dieSound);
}

eng::Routine GameManagerScr::PlayDieAnimation() {
  const eng::Color balloon = playerSprite ? playerSprite->color : eng::Color{};
  const eng::Color line = playerLnSprite ? playerLnSprite->color : eng::Color{};
  const int steps = 100;
  int i = 100;
  // Real-time steps: the fade ignores the time scale. A revive or a restart (lost
  // cleared) runs the rest through undrawn, ending the routine in the same frame.
  while (i > 40) {
    if (lost) {
      const float alpha = (1.0f / static_cast<float>(steps)) * static_cast<float>(i);
      if (playerSprite) playerSprite->color = eng::Color{balloon.r, balloon.g, balloon.b, alpha};
      if (playerLnSprite) playerLnSprite->color = eng::Color{line.r, line.g, line.b, alpha};
      co_await eng::WaitRealtime(0.01f);
      --i;
    } else {
      --i;
    }
  }
}

void GameManagerScr::Revive() {
  if (revives < revivePrice || DailyRun()) return;
  revives = revives - revivePrice;
  SetBalloonColliderEnabled(false);
  Show(deadCanvas, false);
  lost = false;  // started stays true: the run goes on from where it stopped
  // See-through and not solid for two seconds.
  SetAlpha(playerSprite, 0.4f);
  SetAlpha(playerLnSprite, 0.4f);
  Invoke("EnableBalloonCollider", 2);
  UpdateScoreText();
  prefs().SetInt("revv", revives);
  CloseRevivesText();
  UpdateRevivesText();
  revivePrice = revivePrice * 2;
  leftWind = false;
  rightWind = false;
}

void GameManagerScr::EnableBalloonCollider() {
  SetAlpha(playerSprite, 1);
  SetAlpha(playerLnSprite, 1);
  SetBalloonColliderEnabled(true);
}

void GameManagerScr::RestartLevel(bool playSound, bool important) {
  if (runListener && important && !isTutorial) runListener->RunStarting();
  // Back to the first phase at the start height, under its sky.
  phase = 1;
  ResetPositions();
  if (cam) cam->backgroundColor = PhaseColor();
  // The score of the run just started, and the pools put back in place.
  if (important) UpdateScoreText();
  PreLoad();
  // A run that ended between the entrance and the exit of a storm left the camera
  // frozen and the storm drawn; every run after a restart starts clear of it.
  canCamMove = true;
  Show(stormVisual3, false);
  Show(stormVisual4, false);
  // A sky fade of the old storm must not finish over the new run.
  StopRoutine(stormSkyFade1);
  StopRoutine(stormSkyFade2);
  stormSkyFade1 = stormSkyFade2 = 0;
  // The solid collider of an earlier revive was due back later: this run decides now.
  CancelInvoke("EnableBalloonCollider");
  // Close the death screen and start flying again with a fresh revive price and bests.
  Show(deadCanvas, false);
  if (important) {
    started = true;
    lost = false;
  }
  if (Showing(escCanvas)) Show(escCanvas, false);
  if (playSound) PlayClickSound();
  if (newHighScoreText) Show(&newHighScoreText->node(), false);
  revivePrice = 1;
  bestScore = prefs().GetInt("bscore");
  bestScore2 = prefs().GetInt("bscore2");
  eng::Time& t = scene().time();
  if (t.timeScale < 1) t.timeScale = 1;
  leftWind = false;
  rightWind = false;
  if (important) CloseRevivesText();
}

void GameManagerScr::ClickRestartLevel() { RestartLevel(true, true); }

void GameManagerScr::LeaveLevel() {
  if (runListener) runListener->RunEnding();
  Show(escCanvas, false);
  GameOver(false);  // records the abandoned run's score
  RestartLevel(true, true);
  GameOver(false);  // stops the fresh run again, silently
  Show(deadCanvas, false);
  CloseGameUICanvas();
  OpenMenuCanvas();
  // The restart above was only the way back to the menu: no run follows.
  if (runListener) runListener->RunEnding();
}

void GameManagerScr::PauseLevel() {
  if (lost) return;
  if (started) {
    DisableMovingObstacles();
    started = false;
    Show(escCanvas, true);
  } else {
    EnableMovingObstacles();
    started = true;
    Show(escCanvas, false);
  }
  // The time scale stays: the climb and the course stop because started is false.
  CloseRevivesText();
}

void GameManagerScr::ContinueLevel() {
  started = true;
  lost = false;
}
