// Saving what the renderer has drawn as a PNG (also without a display, with the
// offscreen video driver and the software renderer).
#pragma once

#include <SDL.h>

#include <string>

namespace eng {

// Reads the renderer's current target back and writes it to `path` as PNG. Call it after
// drawing and before presenting. Returns false with a message in `error` on failure.
bool SaveScreenshot(SDL_Renderer* renderer, const std::string& path, std::string* error = nullptr);

// The current target's pixels as a surface (ARGB8888); the caller frees it. Null on failure.
SDL_Surface* ReadPixels(SDL_Renderer* renderer);

}  // namespace eng
