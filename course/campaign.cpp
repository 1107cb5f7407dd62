// The campaign course (the level number decides the blocks and whether storms come) and
// the completion of a level: the next level, its reward, the reports.
#include <string>

#include "core/game_manager.h"
#include "course/placement.h"
#include "platform/engine/scene.h"
#include "ui/strings.h"

void GameManagerScr::AddBlockCampaign() {
  const int level = currentlvl;
  if (inStorm) {
    AddStormBlock();
  } else if (canStorm) {
    canStorm = false;
    course::RaisePoint(*this, 12);
  } else if (Draw(1, 60) == 27 && level >= 5 && node().localPosition().y > 60) {
    course::PlaceStormEntrance(*this);
  } else {
    // The first two levels keep to the blocks below the first one with sliding parts.
    const int idEnd = level <= 2 && !movingObstaclesIds.empty() ? movingObstaclesIds.front() : maxObstacleId + 1;
    course::PlaceOrdinaryBlock(*this, idEnd);
  }
  const bool chance = inStorm ? Draw(1, 50) == 43
                              : node().localPosition().y > static_cast<float>(start + 200) && Draw(1, 90) == 72;
  if (chance) course::PlacePickup(*this);
}

void GameManagerScr::FinishCampaignLevel() {
  if (runListener) runListener->RunEnding();
  finished = true;
  started = false;
  RestartLevel(false, false);
  SetBalloonColliderEnabled(false);
  // Back to the menu as every other way there goes: the in-run panel (and its pause
  // button) closes with the level.
  CloseGameUICanvas();
  OpenMenuCanvas();
  SetText(scoreText, "");
  SetText(scoreToBeatText, "");
  canTakeRev = false;
  tookRevives = false;
  if (Showing(escCanvas)) Show(escCanvas, false);
  if (balloonExtraTransform && balloonExtraHolderTransform) {
    const eng::Vec3 a = balloonExtraHolderTransform->position();
    balloonExtraTransform->setPosition(eng::Vec3(a.x, a.y - 0.5f, 0));
  }
  currentlvl = currentlvl + 1;
  prefs().SetInt("clvl", currentlvl);
  revives = revives + 4;
  SetText(getRevivesText, Strings::String18 + "4");
  Show(getRevivesCanvas, true);
  prefs().SetInt("revv", revives);
  LoadBestScore();
  finished = false;
  if (platform_.analytics) platform_.analytics->LevelUp(currentlvl - 1);
  UpdateRevivesText();
  if (revivesText) Show(&revivesText->node(), true);

  // One achievement a completion: the highest band the new level number falls in.
  const int level = currentlvl;
  const eng::GameConfig& cfg = platform_.config;
  const std::string* id = nullptr;
  if (level > 100) id = &cfg.achievementLevel100;
  else if (level > 50) id = &cfg.achievementLevel50;
  else if (level > 10) id = &cfg.achievementLevel10;
  else if (level >= 2) id = &cfg.achievementLevel1;
  if (id && platform_.services) platform_.services->ReportAchievement(*id, 100, [](bool) {});
  SendHighscoreToLeaderboard();
}
