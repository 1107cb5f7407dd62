// Whole frames of the real game, late in a climb (rain mode, and normal mode with its
// obstacles): drawn by our draw list straight into the window with the sky between the
// walls only, and by SDL alone with the whole sky, every pixel must be the same,
// translucent rain, halo and highlights included, and the HUD's labels blended by the
// draw list (the score's glyph edges) or blitted by SDL; and a run of consecutive frames must
// keep the pixels it had when they were pinned.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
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

// The game from the phase-10 checkpoint, 150 frames into the climb, in an offscreen
// window of the phone's shape.
class LateFrame : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    const bool normal = GetParam();
    ASSERT_TRUE(rendertest::OpenOffscreen(app, 540, 1170, gametest::SourceDir() + "/assets"));
    fake.prefs.SetBool("policy", true);
    world = BuildGameWorld(fake.platform, gametest::SourceDir() + "/assets", 540, 1170);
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
  }

  SdlApp app;
  gametest::FakePlatform fake;
  std::unique_ptr<GameWorld> world;
};

TEST_P(LateFrame, DirectDrawingMatchesSdlPixelForPixel) {
  ASSERT_TRUE(app.renderer().drawList().directFill());
  const size_t before = app.renderer().drawList().directRects();
  const size_t labelsBefore = app.renderer().drawList().directImages();
  const std::vector<Uint32> direct = Pixels(app, *world);
  EXPECT_GT(app.renderer().drawList().directRects(), before);
  EXPECT_GT(app.renderer().drawList().directImages(), labelsBefore) << "the HUD's labels should be blended directly";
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

// Consecutive frames of the climb, the camera and the parallax moving in every one and
// the pickup's halo breathing beside the balloon, drawn without the UI (its text is the
// font's): each frame's colours (FNV-1a over the pixels' red, green and blue) must be
// the ones pinned when the frame was last drawn differently, so that work on how the
// frame is drawn cannot change a pixel unnoticed. A deliberate change of the look
// pins the new digests (printed by the failure).
TEST_P(LateFrame, ConsecutiveFramesKeepTheirPinnedPixels) {
  const bool normal = GetParam();
  const std::uint64_t pinned[2][4] = {
      {0xbc840f0ffb70e5aeull, 0xc5f4538d4480de7dull, 0xde485c039e66d576ull, 0xef85c694800a435aull},  // rain
      {0xe178f9fefcce3c9dull, 0x088a183e98fa1dc8ull, 0xb673b76c3d438f3full, 0x832571e30662ba6cull},  // normal
  };
  GameManagerScr& gm = *world->gm;
  const int shown[4] = {0, 1, 17, 40};  // the first frame, the next, and two later on
  int next = 0;
  for (int frame = 0; frame <= shown[3]; ++frame) {
    if (gm.pickupRev) {
      Vec3 b = gm.balloonTransform->position();
      gm.pickupRev->setPosition({b.x + 1.2f, b.y + 2.5f, 0});
    }
    world->scene->Frame(1.0f / 60);
    app.Draw(*world->scene, nullptr);
    if (frame != shown[next]) continue;
    SDL_Surface* s = ReadPixels(app.sdlRenderer());
    ASSERT_NE(s, nullptr);
    std::uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < s->h; ++y) {
      const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
      for (int x = 0; x < s->w; ++x) h = (h ^ (row[x] & 0xFFFFFF)) * 1099511628211ull;
    }
    SDL_FreeSurface(s);
    EXPECT_EQ(h, pinned[normal][next]) << "frame " << frame << ": 0x" << std::hex << h << "ull";
    ++next;
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, LateFrame, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Normal" : "Rain"; });

}  // namespace
}  // namespace eng
