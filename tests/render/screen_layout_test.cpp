// Layout checks on the real scene with the game's own font, at a tall, a square and a
// wide window in each language: every text of a panel lies on an opaque backing of its
// own panel (nothing beneath shows through it), and the revive count reads whole beside
// its heart, inside the play column, for small and large counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/engine/scene.h"
#include "platform/sdl/sdl_app.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/widgets.h"
#include "tests/game/fakes.h"
#include "tests/render/offscreen.h"
#include "tests/test_paths.h"
#include "world/game_setup.h"

namespace {

using namespace eng;

struct Size {
  int w, h;
};
constexpr Size kSizes[] = {{540, 1170}, {1024, 1024}, {1280, 720}};

std::string Path(const Node& n) {
  std::string p = n.name();
  for (const Node* a = n.parent(); a; a = a->parent()) p = a->name() + "/" + p;
  return p;
}

void PreOrder(const Node& n, std::vector<const Node*>& out) {
  out.push_back(&n);
  for (const Node* c : n.children()) PreOrder(*c, out);
}

// Every canvas, shown or not (a canvas inside a canvas is part of it).
void CollectCanvases(const Node& n, std::vector<const Node*>& out) {
  if (n.getComponent<Canvas>()) {
    out.push_back(&n);
    return;
  }
  for (const Node* c : n.children()) CollectCanvases(*c, out);
}
std::vector<const Node*> AllCanvases(const Scene& scene) {
  std::vector<const Node*> out;
  for (const Node* root : scene.roots()) CollectCanvases(*root, out);
  return out;
}

// Shown within its canvas: every node from it up to the canvas is active.
bool ShownInCanvas(const Node& n) {
  for (const Node* a = &n; a; a = a->parent())
    if (!a->activeSelf() && !a->getComponent<Canvas>()) return false;
  return true;
}

class ScreenLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rendertest::OpenOffscreen(app, 540, 1170, gametest::SourceDir() + "/assets"));
    fake.prefs.SetBool("policy", true);
    world = BuildGameWorld(fake.platform, gametest::SourceDir() + "/assets", 540, 1170);
    world->scene->Frame(1.0f / 60);
  }

  // The text of `n` as the renderer draws it, placed in its box.
  ScreenRect DrawnText(const Node& n) {
    const Label& l = *n.getComponent<Label>();
    ScreenRect r = world->ui->RectOf(n);
    TextRequest req;
    req.text = l.text;
    req.rich = dynamic_cast<const RichLabel*>(&l) != nullptr;
    req.fontSize = l.fontSize;
    req.pixelsPerUnit = world->ui->CanvasScale(n);
    req.bold = l.bold;
    req.wrapWidth = l.wrap ? std::max(1, static_cast<int>(r.w)) : 0;
    req.align = l.align;
    const TextTexture* t = app.renderer().textCache().Get(req);
    if (!t) return {};
    float w = static_cast<float>(t->w), h = static_cast<float>(t->h);
    float left = l.align == Label::Align::Left    ? r.x
                 : l.align == Label::Align::Right ? r.x + r.w - w
                                                  : r.x + (r.w - w) / 2;
    return {left, r.y + (r.h - h) / 2, w, h};
  }

  SdlApp app;
  gametest::FakePlatform fake;
  std::unique_ptr<GameWorld> world;
};

bool Inside(const ScreenRect& in, const ScreenRect& out) {
  return in.x >= out.x - 1 && in.y >= out.y - 1 && in.x + in.w <= out.x + out.w + 1 &&
         in.y + in.h <= out.y + out.h + 1;
}

// A panel is a canvas over other screens: its root, or its first child "dim", is a
// see-through veil. The death screen is a screen of its own over the flight, not a panel.
bool IsPanel(const Node& canvas) {
  auto veil = [](const Node* n) {
    const auto* img = n ? n->getComponent<Image>() : nullptr;
    return img && img->color.a < 1;
  };
  if (canvas.name() == "DeadCanvas" || canvas.name() == "NoTouchCanvas") return false;
  if (veil(&canvas)) return true;
  return !canvas.children().empty() && canvas.children()[0]->name() == "dim" && veil(canvas.children()[0]);
}

TEST_F(ScreenLayout, EveryTextOfAPanelLiesOnAnOpaqueBackingOfThatPanel) {
  size_t checked = 0;
  for (const char* lang : {"EN", "LT", "RU"}) {
    world->gm->SelectLanguage(lang);
    for (Size size : kSizes) {
      world->scene->SetScreenSize(size.w, size.h);
      for (const Node* canvas : AllCanvases(*world->scene)) {
        if (!IsPanel(*canvas)) continue;
        std::vector<const Node*> order;
        PreOrder(*canvas, order);
        for (size_t i = 0; i < order.size(); ++i) {
          const Node& n = *order[i];
          const Label* l = n.getComponent<Label>();
          if (!l || l->text.empty() || !ShownInCanvas(n)) continue;
          ScreenRect text = DrawnText(n);
          bool backed = false;
          for (size_t j = 0; j <= i && !backed; ++j) {
            const Image* img = order[j]->getComponent<Image>();
            backed = img && img->color.a >= 1 && ShownInCanvas(*order[j]) &&
                     Inside(text, world->ui->RectOf(*order[j]));
          }
          ++checked;
          EXPECT_TRUE(backed) << lang << " " << size.w << "x" << size.h << " " << Path(n) << " \""
                              << l->text.substr(0, 30) << "\" has no opaque backing of its panel under it";
        }
      }
    }
  }
  EXPECT_GT(checked, 100u);
}

class RevivesCount : public ScreenLayout, public ::testing::WithParamInterface<int> {};

TEST_P(RevivesCount, ReadsWholeBesideItsHeartInsideThePlayColumn) {
  world->gm->revives = GetParam();
  world->gm->UpdateRevivesText();
  ASSERT_EQ(world->gm->revivesText->text, std::to_string(GetParam()));
  const Node& label = world->gm->revivesText->node();
  const Node* heart = label.child(0);
  ASSERT_NE(heart, nullptr);
  for (Size size : kSizes) {
    world->scene->SetScreenSize(size.w, size.h);
    world->scene->Frame(1.0f / 60);
    const std::string at = std::to_string(size.w) + "x" + std::to_string(size.h);
    ScreenRect text = DrawnText(label), box = world->ui->RectOf(label), h = world->ui->RectOf(*heart);
    // Whole: the digits fit the label's box, and none lies under the heart.
    EXPECT_TRUE(Inside(text, box)) << at << ": the count is wider than its box";
    EXPECT_GE(text.x, h.x + h.w) << at << ": the heart covers the count";
    // Inside the play column (1080 canvas units wide, centred), so a wide window keeps
    // it beside the menu instead of at the screen's far edge.
    const float scale = world->ui->CanvasScale(label);
    const float columnRight = size.w / 2.0f + 540 * scale;
    EXPECT_LE(text.x + text.w, std::min<float>(columnRight, size.w)) << at << ": the count leaves the play column";
    EXPECT_GE(h.x, size.w / 2.0f - 540 * scale) << at;
    // Readable: its digits are at least the smallest type a player must read.
    EXPECT_GE(text.h, 34 * scale) << at;
  }
}

INSTANTIATE_TEST_SUITE_P(Counts, RevivesCount, ::testing::Values(0, 7, 57, 500, 12345));

}  // namespace
