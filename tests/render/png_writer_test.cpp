// The PNG writer: RGB and RGBA images read back by an independent decoder pixel for pixel,
// rows with padding included; a wrong size is refused.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>
#include <unistd.h>

#include <filesystem>

#include "platform/sdl/png_writer.h"

namespace eng {
namespace {

// The four formulas stay within a byte: at x = 6, y = 4 they give 180, 200, 24 and 135, so no cast
// wraps. A width of 7 makes an RGB row 21 bytes long, which SDL pads to a pitch of 24, so a writer
// that ignored the pitch would skew the rows.
TEST(PngWriter, RoundTripsRgbAndRgbaThroughAnotherDecoder) {
  for (Uint32 format : {SDL_PIXELFORMAT_RGB24, SDL_PIXELFORMAT_RGBA32}) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 7, 5, 32, format);
    ASSERT_NE(s, nullptr);
    const bool alpha = format == SDL_PIXELFORMAT_RGBA32;
    for (int y = 0; y < s->h; ++y)
      for (int x = 0; x < s->w; ++x) {
        Uint8* p = static_cast<Uint8*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
        p[0] = static_cast<Uint8>(x * 30);
        p[1] = static_cast<Uint8>(y * 50);
        p[2] = static_cast<Uint8>(x * y);
        if (alpha) p[3] = static_cast<Uint8>(255 - x * 20);
      }
    const auto path = std::filesystem::temp_directory_path() /
                      ("vaylo-png-" + std::to_string(getpid()) + (alpha ? "-rgba.png" : "-rgb.png"));
    // SavePng returns an error text, and an empty one means success.
    ASSERT_EQ(SavePng(s, path.string()), "");
    SDL_Surface* loaded = IMG_Load(path.string().c_str());
    // Removed before the assertion below, so a failed load leaves no file behind.
    std::filesystem::remove(path);
    ASSERT_NE(loaded, nullptr) << IMG_GetError();
    // The decoder picks its own pixel layout; converting back to the source format lets the bytes
    // be compared channel by channel.
    SDL_Surface* back = SDL_ConvertSurfaceFormat(loaded, format, 0);
    SDL_FreeSurface(loaded);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->w, 7);
    ASSERT_EQ(back->h, 5);
    for (int y = 0; y < s->h; ++y)
      for (int x = 0; x < s->w; ++x) {
        const Uint8* a = static_cast<Uint8*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
        const Uint8* b = static_cast<Uint8*>(back->pixels) + y * back->pitch + x * back->format->BytesPerPixel;
        for (int c = 0; c < (alpha ? 4 : 3); ++c) ASSERT_EQ(a[c], b[c]) << x << "," << y << " channel " << c;
      }
    SDL_FreeSurface(back);
    SDL_FreeSurface(s);
  }
}

TEST(PngWriter, RefusesAWrongSize) {
  // Twelve bytes are exactly two rows of two RGB pixels, which the accepted call at the end needs:
  // 2 * 3 = 6 bytes a row.
  const std::uint8_t px[12] = {};
  EXPECT_TRUE(EncodePng(px, 0, 1, 3, 3).empty());
  EXPECT_TRUE(EncodePng(px, 2, 2, 3, 5).empty());  // a pitch shorter than a row
  EXPECT_TRUE(EncodePng(px, 1, 1, 2, 2).empty());  // neither RGB nor RGBA
  EXPECT_FALSE(EncodePng(px, 2, 2, 3, 6).empty());
}

}  // namespace
}  // namespace eng
