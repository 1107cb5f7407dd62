// Whole frames of the real game, late in a climb (rain mode, and normal mode with its
// obstacles), drawn by our draw list straight into the window with the sky between the
// walls only, and by SDL alone with the whole sky: every pixel must be the same,
// translucent rain, halo and highlights included.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/engine/scene.h"
#include "platform/sdl/screenshot.h"
#include "platform/sdl/sdl_app.h"
#include "run/balloon.h"
#include "tests/game/fakes.h"
#include "tests/render/offscreen.h"
#include "tests/test_paths.h"
#include "world/game_setup.h"

namespace eng {
namespace {

std::vector<Uint32> Pixels(SdlApp& app, GameWorld& world) {
  app.Draw(*world.scene, world.ui.get());
  SDL_Surface* s = ReadPixels(app.sdlRenderer());
  if (!s) return {};
  std::vector<Uint32> out(static_cast<size_t>(s->w) * static_cast<size_t>(s->h));
  for (int y = 0; y < s->h; ++y)
    std::memcpy(out.data() + static_cast<size_t>(y) * s->w, static_cast<Uint8*>(s->pixels) + y * s->pitch,
                static_cast<size_t>(s->w) * 4);
  SDL_FreeSurface(s);
  return out;
}

class LateFrame : public ::testing::TestWithParam<bool> {};

TEST_P(LateFrame, DirectDrawingMatchesSdlPixelForPixel) {
  const bool normal = GetParam();
  SdlApp app;
  ASSERT_TRUE(rendertest::OpenOffscreen(app, 540, 1170, gametest::SourceDir() + "/assets"));
  gametest::FakePlatform fake;
  fake.prefs.SetBool("policy", true);
  auto world = BuildGameWorld(fake.platform, gametest::SourceDir() + "/assets", 540, 1170);
  GameManagerScr& gm = *world->gm;
  app.SyncScreenSize(*world->scene);
  world->scene->Frame(1.0f / 60);
  gm.isTutorial = false;
  gm.campaignMode = false;
  gm.normalGameMode = normal;
  gm.start = gm.start2 = static_cast<int>(gm.nextPhaseScore * 10);
  if (auto* b = gm.balloonTransform->getComponent<BalloonScr>()) b->canDie = false;
  gm.PreLoad();
  gm.StartGame();
  for (int i = 0; i < 150; ++i) world->scene->Frame(1.0f / 60);
  ASSERT_GE(static_cast<int>(gm.phase), 9);

  ASSERT_TRUE(app.renderer().drawList().directFill());
  const size_t before = app.renderer().drawList().directRects();
  const std::vector<Uint32> direct = Pixels(app, *world);
  EXPECT_GT(app.renderer().drawList().directRects(), before);
  const auto [skyX0, skyX1] = app.renderer().skyColumns();
  EXPECT_GT(skyX0, 0) << "the sky should stop at the left wall";
  EXPECT_LT(skyX1, 540) << "the sky should stop at the right wall";
  // SDL alone, with the sky filled under the walls too.
  app.renderer().drawList().SetDirectFill(false);
  app.renderer().SetSkyClip(false);
  const std::vector<Uint32> sdl = Pixels(app, *world);
  ASSERT_FALSE(direct.empty());
  ASSERT_EQ(direct.size(), sdl.size());
  size_t differ = 0, first = 0;
  for (size_t i = 0; i < direct.size(); ++i)
    if ((direct[i] & 0xFFFFFF) != (sdl[i] & 0xFFFFFF) && differ++ == 0) first = i;
  EXPECT_EQ(differ, 0u) << "first differing pixel at " << first % 540 << "," << first / 540;
}

INSTANTIATE_TEST_SUITE_P(Modes, LateFrame, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Normal" : "Rain"; });

}  // namespace
}  // namespace eng
