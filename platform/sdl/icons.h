// The menu's icons, drawn by our own code into white surfaces that images tint:
// "icon_campaign", "icon_classic", "icon_rain", "icon_leaders", "icon_awards",
// "icon_signin", "icon_settings", "icon_shop", "icon_lock".
#pragma once

#include <SDL.h>

#include <string>
#include <vector>

namespace eng {

bool IsIcon(const std::string& name);
// Every icon's name, in the order above.
const std::vector<std::string>& IconNames();
// A new 96 x 96 ARGB surface; null for a name that is no icon.
SDL_Surface* DrawIcon(const std::string& name);

}  // namespace eng
