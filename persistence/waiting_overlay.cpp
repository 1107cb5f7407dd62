// The shared waiting overlay: the consent's sign-in, the leaderboard's score check and
// submission, and the cloud save each hold it, and it hides only when the last is done.
#include "core/game_manager.h"

void GameManagerScr::HoldWaitingOverlay(WaitFor who) {
  ++waitingHolds[static_cast<int>(who)];
  Show(afkCanvas, true);
}

void GameManagerScr::ReleaseWaitingOverlay(WaitFor who, bool all) {
  int& holds = waitingHolds[static_cast<int>(who)];
  // Ending a hold that was never taken only hides an overlay that nobody holds.
  if (holds > 0) holds = all ? 0 : holds - 1;
  for (int h : waitingHolds)
    if (h > 0) return;
  Show(afkCanvas, false);
}
