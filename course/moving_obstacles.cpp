// Stopping and restarting every registered sliding block at once (pause, run start).
#include "core/game_manager.h"
#include "course/moving_block.h"

void GameManagerScr::DisableMovingObstacles() {
  for (MovingBlockScr* b : mBlocks) b->canMove = false;
}

void GameManagerScr::EnableMovingObstacles() {
  for (MovingBlockScr* b : mBlocks) b->canMove = true;
}
