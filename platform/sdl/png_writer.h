// A small PNG writer on zlib, for screenshots and the icon: 8-bit RGB or RGBA rows,
// one IDAT chunk, no interlacing. The game needs nothing more of an image library.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

namespace eng {

// The PNG file of `height` rows of `width` pixels, `channels` (3: RGB, 4: RGBA) bytes
// each, rows `pitch` bytes apart. Empty when the size is wrong or zlib fails.
std::vector<std::uint8_t> EncodePng(const std::uint8_t* pixels, int width, int height, int channels, int pitch);

// Writes the surface as a PNG (RGB when it has no alpha, else RGBA). Returns "" or the error.
std::string SavePng(SDL_Surface* surface, const std::string& path);

}  // namespace eng
