// Every panel's see-through veil (and the death screen's) dims the whole window, its top
// and bottom rows included, in landscape and square-ish windows, at full and reduced
// resolution: the veil's rectangle is the window, and the pixels drawn with the panel
// open are darker than without it.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/scene.h"
#include "platform/sdl/screenshot.h"
#include "platform/sdl/sdl_app.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/widgets.h"
#include "tests/game/fakes.h"
#include "tests/render/offscreen.h"
#include "tests/test_paths.h"
#include "world/game_setup.h"

namespace eng {
namespace {

struct Size {
  int w, h;
  int quality;  // the resolution is the window's divided by this (the quality setting)
};

// The veil of a canvas: the canvas itself or its first child "dim", when see-through.
const Node* VeilOf(const Node& canvas) {
  auto veil = [](const Node* n) {
    const auto* img = n ? n->getComponent<Image>() : nullptr;
    return img && img->color.a > 0 && img->color.a < 1;
  };
  if (veil(&canvas)) return &canvas;
  if (!canvas.children().empty() && canvas.children()[0]->name() == "dim" && veil(canvas.children()[0]))
    return canvas.children()[0];
  return nullptr;
}

void CollectCanvases(Node& n, std::vector<Node*>& out) {
  if (n.getComponent<Canvas>()) {
    out.push_back(&n);
    return;
  }
  for (Node* c : n.children()) CollectCanvases(*c, out);
}

class PanelVeil : public ::testing::TestWithParam<Size> {
 protected:
  void SetUp() override {
    const Size s = GetParam();
    ASSERT_TRUE(rendertest::OpenOffscreen(app, s.w, s.h, gametest::SourceDir() + "/assets"));
    fake.prefs.SetBool("policy", true);
    world = BuildGameWorld(fake.platform, gametest::SourceDir() + "/assets", s.w, s.h);
    app.SyncScreenSize(*world->scene);
    app.device().SetResolution(s.w / s.quality, s.h / s.quality, false);
    world->scene->Frame(1.0f / 60);
  }

  // Brightness (r+g+b) of every pixel of the rows the test looks at.
  std::vector<int> Rows(const std::vector<int>& rows) {
    app.Draw(*world->scene, world->ui.get());
    SDL_Surface* s = ReadPixels(app.sdlRenderer());
    std::vector<int> out;
    if (!s) return out;
    for (int y : rows)
      for (int x = 0; x < s->w; ++x) {
        Uint32 p;
        std::memcpy(&p, static_cast<Uint8*>(s->pixels) + y * s->pitch + x * 4, 4);
        out.push_back(static_cast<int>(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)));
      }
    SDL_FreeSurface(s);
    return out;
  }

  SdlApp app;
  gametest::FakePlatform fake;
  std::unique_ptr<GameWorld> world;
};

TEST_P(PanelVeil, DimsTheWholeWindowTopRowsIncluded) {
  const Size size = GetParam();
  const std::vector<int> rows = {0, 1, 2, 3, 4, 5, 6, 7, size.h / 2, size.h - 2, size.h - 1};
  std::vector<Node*> canvases;
  for (Node* root : world->scene->roots()) CollectCanvases(*root, canvases);
  int checked = 0;
  for (Node* canvas : canvases) {
    const Node* veil = VeilOf(*canvas);
    if (!veil || canvas->activeSelf()) continue;
    const std::string at = canvas->name() + " at " + std::to_string(size.w) + "x" + std::to_string(size.h);
    const std::vector<int> without = Rows(rows);
    canvas->setActive(true);
    // Only the veil over what lies beneath: the panel's own boxes would cover its middle.
    std::vector<std::pair<Node*, bool>> hidden;
    for (Node* c : canvas->children())
      if (c != veil) hidden.push_back({c, c->activeSelf()}), c->setActive(false);
    // Past any fade-in of the panel.
    for (int i = 0; i < 60; ++i) world->scene->Frame(1.0f / 60);
    const ScreenRect r = world->ui->RectOf(*veil);
    EXPECT_LE(r.x, 0.01f) << at;
    EXPECT_LE(r.y, 0.01f) << at;
    EXPECT_GE(r.x + r.w, size.w - 0.01f) << at;
    EXPECT_GE(r.y + r.h, size.h - 0.01f) << at;
    const std::vector<int> with = Rows(rows);
    ASSERT_EQ(with.size(), without.size()) << at;
    size_t undimmed = 0, first = 0;
    for (size_t i = 0; i < with.size(); ++i)
      if (without[i] > 0 && with[i] >= without[i] && undimmed++ == 0) first = i;
    EXPECT_EQ(undimmed, 0u) << at << ": not dimmed, first at x=" << first % size.w << " row "
                            << rows[first / size.w];
    for (auto& [c, on] : hidden) c->setActive(on);
    canvas->setActive(false);
    ++checked;
  }
  EXPECT_GE(checked, 3) << "the death screen, the pause panel and the quit dialog at least";
}

INSTANTIATE_TEST_SUITE_P(Windows, PanelVeil, ::testing::Values(Size{1280, 720, 1}, Size{1280, 1024, 1}, Size{1280, 720, 3},
                                                           Size{1280, 1024, 3}, Size{1366, 768, 2}),
                         [](const auto& info) {
                           return std::to_string(info.param.w) + "x" + std::to_string(info.param.h) + "_q" +
                                  std::to_string(info.param.quality);
                         });

}  // namespace
}  // namespace eng
