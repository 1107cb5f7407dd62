// A headless screenshot of a run with a tinted balloon and a custom sky: the pixels show
// the balloon in the tint and the sky in the chosen colour.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/script.h"
#include "app/script_runner.h"
#include "app/session.h"

namespace {

namespace fs = std::filesystem;

struct Counts {
  long balloon = 0, sky = 0, total = 0;
  bool balloonOnCentreColumn = false;
};

// The sky is a gradient around the custom colour and the balloon is shaded, so pixels
// are told apart by their hue: magenta (red and blue, no green) or green alone.
bool Magenta(const Uint8* px) { return px[0] > 150 && px[2] > 150 && px[1] < 100; }
bool Green(const Uint8* px) { return px[1] > 150 && px[0] < 120 && px[2] < 120; }

TEST(TintedScreenshot, ShowsTheTintedBalloonOnTheCustomSky) {
  const fs::path dir = fs::temp_directory_path() / ("vaylo-tint-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  app::Options o;
  o.headless = true;
  o.dataDir = (dir / "data").string();
  o.seed = 3;
  o.fresh = true;
  app::Session session(o);
  ASSERT_EQ(session.Init(), "");
  const std::string shot = (dir / "tinted.png").string();
  // The options as bought: a green balloon (red and blue taken out) on a magenta sky.
  const std::string script =
      "call ConfirmPolicy\n"
      "frames 200\n"  // the start-up's sign-in and load are over

      "set isTutorial false\n"
      "set revives 200\n"
      "call BuyCustomization\n"
      "call BuyCustomBG\n"
      "frames 60\n"  // the purchases' cloud save: open, read and commit
      "call OpenShop\n"
      "call OpenCustomization\n"
      "call OpenCustomization\n"
      "slider rSlider 0\n"
      "slider bSlider 0\n"
      "call CloseCustomization\n"
      "call OpenBlackBGMenu\n"
      "call OpenCustomBGMenu\n"
      "call OpenCustomBGMenu\n"
      "slider bg_gSlider 0\n"
      "toggle customBgSwitch on\n"
      "call CloseCustomBG\n"
      "call CloseShop\n"
      "call PlayNormalGame\n"
      "call PlayNormalGame\n"
      "expect started true\n"
      "frames 3\n"
      "screenshot " + shot + "\n";
  auto parsed = app::ParseScript(script);
  ASSERT_TRUE(std::holds_alternative<std::vector<app::ScriptCommand>>(parsed));
  const app::ScriptResult r = app::RunScript(session, std::get<std::vector<app::ScriptCommand>>(parsed), "t.vs");
  ASSERT_EQ(r.exitCode, 0) << r.message;

  SDL_Surface* loaded = IMG_Load(shot.c_str());
  ASSERT_NE(loaded, nullptr) << IMG_GetError();
  SDL_Surface* img = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(loaded);
  ASSERT_NE(img, nullptr);
  Counts c;
  for (int y = 0; y < img->h; ++y)
    for (int x = 0; x < img->w; ++x) {
      const Uint8* px = static_cast<const Uint8*>(img->pixels) + y * img->pitch + x * 4;
      ++c.total;
      if (Green(px)) {
        ++c.balloon;
        if (std::abs(x - img->w / 2) <= 2) c.balloonOnCentreColumn = true;
      }
      if (Magenta(px)) ++c.sky;
    }
  SDL_FreeSurface(img);
  // The sky fills most of the shaft; the balloon is a green body at the centre.
  EXPECT_GT(c.sky, c.total / 3) << c.sky << " of " << c.total;
  EXPECT_GT(c.balloon, 2000);
  EXPECT_TRUE(c.balloonOnCentreColumn);
  if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

}  // namespace
