// Steps shared by the endless and the campaign course: raising the placement point,
// the overlap test, the storm entrance, an ordinary block and the revive pickup.
#pragma once

#include "core/game_manager.h"

namespace course {

// Moves the placement point (the manager's node) up by dy and back to x = 0.
void RaisePoint(GameManagerScr& gm, float dy);
// True when any enabled shape lies within radius of p (bodies moved this frame count).
bool Overlaps(GameManagerScr& gm, eng::Vec2 p, float radius);
// The storm-entrance branch once its draw has hit: places the entrance 16 above the
// point when the entrance is parked or left behind, else places nothing.
void PlaceStormEntrance(GameManagerScr& gm);
// Draws ids in 1 <= id < idEnd until one differs from the last two, then puts that
// block 12 above the point.
void PlaceOrdinaryBlock(GameManagerScr& gm, int idEnd);
// Puts the single pickup near the point's height unless something is in the way.
void PlacePickup(GameManagerScr& gm);

}  // namespace course
