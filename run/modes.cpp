// The three mode buttons of the menu (the first press selects, the next one starts), the
// run start and the reset of positions and difficulty that every start and restart uses.
#include <algorithm>

#include "core/game_manager.h"
#include "platform/engine/scene.h"

namespace {

// Switches the menu between three modes held in two flags, campaignMode and normalGameMode, and
// prepares the scene for a run. With campaignMode set, normalGameMode keeps its earlier value and
// is not used; otherwise it tells the normal mode from the third one. A press on a mode not yet
// selected changes the flags and the button layout, while a press on the selected one goes to
// StartGame. StartGame calls ResetPositions, which picks the starting height, speed and phase by
// the same flags, so they must be set before it runs.
void Place(eng::Node* button, float x, float y, float scale) {
  if (!button) return;
  button->setLocalPosition(eng::Vec3(x, y, button->localPosition().z));
  button->setLocalScale(eng::Vec2(scale, scale));
}

}  // namespace

void GameManagerScr::PlayNormalGame() {
  if (normalGameMode && !campaignMode) {
    StartGame();
    if (platform_.analytics) platform_.analytics->LevelStart("L1");
    return;
  }
  // Kept from before the flags change, because the layout below depends on which mode is being
  // left.
  const bool fromCampaign = campaignMode;
  normalGameMode = true;
  campaignMode = false;
  Place(normalPlayBtn, 0, normalPlayBtnYpos, 1.5f);
  if (fromCampaign) {
    Place(campaignPlayBtn, -playBtnXpos, playBtnYoffset, 1);
    Show(notNormalPlayBtn, true);  // it keeps its right-hand place
  } else {
    // Coming from the third mode, its button leaves the centre for the right, and the campaign
    // button, hidden there, returns on the left.
    Place(notNormalPlayBtn, playBtnXpos, playBtnYoffset, 1);
    Place(campaignPlayBtn, -playBtnXpos, playBtnYoffset, 1);
    Show(campaignPlayBtn, true);
  }
  LoadBestScore();
  Show(leaderboardButton, platform_.device && platform_.device->reachability() != eng::Reachability::None);
}

void GameManagerScr::PlayNotNormalGame() {
  if (!normalGameMode && !campaignMode) {
    StartGame();
    if (platform_.analytics) platform_.analytics->LevelStart("L2");
    return;
  }
  normalGameMode = false;
  campaignMode = false;
  Place(notNormalPlayBtn, 0, normalPlayBtnYpos, 1.5f);
  Place(normalPlayBtn, -playBtnXpos, playBtnYoffset, 1);
  Show(campaignPlayBtn, false);
  LoadBestScore();
  Show(leaderboardButton, platform_.device && platform_.device->reachability() != eng::Reachability::None);
}

void GameManagerScr::PlayCampaignMode() {
  // Only campaignMode is tested, since normalGameMode may still be true from the mode selected
  // before.
  if (campaignMode) {
    StartGame();
    if (platform_.analytics) platform_.analytics->LevelStart("L0");
    return;
  }
  campaignMode = true;
  Place(campaignPlayBtn, 0, normalPlayBtnYpos, 1.5f);
  Place(normalPlayBtn, playBtnXpos, playBtnYoffset, 1);
  Show(notNormalPlayBtn, false);
  Show(campaignPlayBtn, true);
  LoadBestScore();
  Show(leaderboardButton, platform_.device && platform_.device->reachability() != eng::Reachability::None);
}

void GameManagerScr::StartGame() {
  if (runListener && !isTutorial) runListener->RunStarting();
  Show(menuCanvas, false);
  // A revive of an earlier run may still have its collider switch pending.
  CancelInvoke("EnableBalloonCollider");
  ResetPositions();
  CloseRevivesText();
  PlayClickSound();
  SetText(debugText, "");
  if (isTutorial) {
    // The build phase: the player arranges section 24 before flying it.
    buildPhase = true;
    if (blocksPool.size() > 24 && blocksPool[24]) blocksPool[24]->setPosition(eng::Vec3(0, 0, 0));
    Show(buildPhaseCanvas, true);
  } else {
    Show(gameUICanvas, true);
    started = true;
    lost = false;
    ShowRunProgress();
    UpdateScoreText();
    eng::Time& t = scene().time();
    if (t.timeScale < 1) t.timeScale = 1;
  }
  revivePrice = 1;
}

void GameManagerScr::ResetPositions() {
  newRecord = false;
  EnableBalloonCollider();
  EnableMovingObstacles();
  touchAccel = 0;
  // The tutorial's section is arranged and flown at the bottom of the shaft, whatever
  // checkpoint was bought before the tutorial was asked for again.
  const int h = isTutorial ? 0 : RunStartHeight();
  const float hf = static_cast<float>(h);
  node().setLocalPosition(eng::Vec3(managerStartPos + eng::Vec2(0, hf)));
  if (balloonTransform) balloonTransform->setLocalPosition(eng::Vec3(playerStartPos + eng::Vec2(0, hf)));
  if (wallsTransform) wallsTransform->setLocalPosition(eng::Vec3(wallsStartPos + eng::Vec2(0, hf)));
  if (camTransform) camTransform->setLocalPosition(camStartPos + eng::Vec3(0, hf, 0));
  if (balloonExtraTransform && balloonExtraHolderTransform) {
    const eng::Vec3 a = balloonExtraHolderTransform->position();
    balloonExtraTransform->setPosition(eng::Vec3(a.x, a.y - 0.5f, 0));
  }
  const int colours = static_cast<int>(bgColors.size());
  if (campaignMode) {
    increase = startIncrease + levelSpeed * static_cast<float>(180 * currentlvl - 100);
    const int k = static_cast<int>(currentlvl * 0.5f);
    phase = k < 1 ? 1 : std::min(k, colours);
  } else {
    int p = static_cast<int>(hf / nextPhaseScore);
    if (p <= 0) p = 1;
    else if (p > colours) p = colours;
    phase = p;
    increase = startIncrease + levelSpeed * static_cast<float>(150 * phase);
  }
  if (cam) cam->backgroundColor = PhaseColor();
}

void GameManagerScr::OpenMenuCanvas() {
  // Whatever run ends at the menu, the next one is of the mode buttons unless the daily
  // button starts it.
  dailyDay.clear();
  ShowDailyButton();
  FetchRunTicket();
  Show(menuCanvas, true);
  UpdateRevivesText();
  OpenRevivesText();
  LoadBestScore();
}

void GameManagerScr::CloseGameUICanvas() { Show(gameUICanvas, false); }

void GameManagerScr::ShowRunProgress() {
  if (campaignMode) {
    SetText(scoreText, "");
    Show(lvlProgressBarBG, true);
    if (lvlProgressBar) lvlProgressBar->fillAmount = 0;
    if (lvlProgressBar2) lvlProgressBar2->fillAmount = 0;
  } else {
    Show(lvlProgressBarBG, false);
  }
}
