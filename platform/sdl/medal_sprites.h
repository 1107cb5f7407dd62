// The "medals" sprite set of the leaderboard: gold, silver and bronze (indices 0, 1, 2),
// drawn by us into a surface, in the flat rounded look of the game's panels.
#pragma once

#include <SDL.h>

namespace eng {

inline constexpr int kMedalCount = 3;

// Draws medal `index` into the d x d square at (x0, y0) of an ARGB8888 surface, blending
// over what is there. Returns false (drawing nothing) for an index that is not a medal.
bool DrawMedal(SDL_Surface* dst, int x0, int y0, int d, int index);

}  // namespace eng
