// Whether the desktop has a window manager to carry out a full-screen request: a bare X
// server (a kiosk, a test display) has none, and then the game fills the screen itself.
#pragma once

#include <SDL.h>

namespace eng {

// True only on X11 when no window manager runs (the root window names none); false on
// every other video driver and whenever it cannot tell.
bool LacksWindowManager(SDL_Window* window);

}  // namespace eng
