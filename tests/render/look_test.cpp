// The look on the shipped content: every hazard is drawn exactly as its collider (pixels
// just inside are ink, just outside are not), the ink keeps its contrast against every
// sky the game can show, and the look adds nothing to a run without a window.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/game_manager.h"
#include "world/game_setup.h"
#include "platform/engine/camera.h"
#include "platform/engine/picture.h"
#include "platform/engine/scene.h"
#include "platform/physics.h"
#include "platform/sdl/look_palette.h"
#include "platform/sdl/screenshot.h"
#include "platform/sdl/sdl_app.h"
#include "tests/render/offscreen.h"
#include "run/balloon.h"
#include "tests/game/fakes.h"
#include "tests/game/test_game.h"
#include "tests/test_paths.h"

namespace {

using namespace eng;

// ---- contrast of the hazard ink ----

TEST(LookInk, KeepsThreeToOneAgainstEverySkyTheGameShows) {
  gametest::FakePlatform fake;
  fake.prefs.SetBool("policy", true);
  auto world = BuildGameWorld(fake.platform, gametest::SourceDir() + "/assets", 540, 1170);
  const GameManagerScr& gm = *world->gm;
  ASSERT_FALSE(gm.bgColors.empty());
  std::vector<std::pair<std::string, Color>> skies;
  for (size_t i = 0; i < gm.bgColors.size(); ++i) skies.push_back({"bgColors[" + std::to_string(i) + "]", gm.bgColors[i]});
  skies.push_back({"blackColor", gm.blackColor});
  skies.push_back({"white", {1, 1, 1, 1}});
  skies.push_back({"storm grey", {0.3f, 0.3f, 0.3f, 1}});
  // The custom background can be anything: a sweep of the colour cube.
  for (float r = 0; r <= 1.001f; r += 0.25f)
    for (float g = 0; g <= 1.001f; g += 0.25f)
      for (float b = 0; b <= 1.001f; b += 0.25f) skies.push_back({"custom", {r, g, b, 1}});
  for (const auto& [name, sky] : skies) {
    Color ink = look::HazardInk(sky);
    // The whole gradient the sky is drawn with, not only its middle.
    for (float v : {0.0f, 0.25f, look::kSkyPivot, 0.9f, 1.0f}) {
      Color at = look::SkyAt(sky, v);
      EXPECT_GE(look::ContrastRatio(ink, at), 3.0f)
          << name << " (" << sky.r << "," << sky.g << "," << sky.b << ") at height " << v;
    }
  }
}

// ---- the HUD's text over the sky ----

// The score's place: the top of the gradient. Over every sky the game can show (the
// phases, black, white, the storm grey and 125 custom colours) the white score and its
// gold keep their contrast against the plate drawn over that sky; dark skies need none.
TEST(LookHud, TheScoreKeepsItsContrastOverEverySky) {
  std::vector<std::pair<std::string, Color>> skies;
  gametest::FakePlatform fake;
  fake.prefs.SetBool("policy", true);
  auto world = BuildGameWorld(fake.platform, gametest::SourceDir() + "/assets", 540, 1170);
  for (size_t i = 0; i < world->gm->bgColors.size(); ++i)
    skies.push_back({"bgColors[" + std::to_string(i) + "]", world->gm->bgColors[i]});
  skies.push_back({"white", {1, 1, 1, 1}});
  skies.push_back({"storm grey", {0.3f, 0.3f, 0.3f, 1}});
  for (float r = 0; r <= 1.001f; r += 0.25f)
    for (float g = 0; g <= 1.001f; g += 0.25f)
      for (float b = 0; b <= 1.001f; b += 0.25f) skies.push_back({"custom", {r, g, b, 1}});
  for (const auto& [name, sky] : skies) {
    const Color top = look::SkyTop(sky);
    const Color plate = look::HudPlate(top);
    const Color behind = look::Mix(top, plate, plate.a);
    EXPECT_GE(look::ContrastRatio(look::kHudWhite, behind), 4.5f) << name << " (" << sky.r << "," << sky.g << "," << sky.b << ")";
    EXPECT_GE(look::ContrastRatio(look::kHudGold, behind), 3.0f) << name << " (" << sky.r << "," << sky.g << "," << sky.b << ")";
  }
  EXPECT_EQ(look::HudPlate(look::SkyTop(world->gm->blackColor)).a, 0) << "the black sky needs no plate";
}

TEST(LookInk, ContrastRatioMatchesKnownValues) {
  EXPECT_NEAR(look::ContrastRatio({0, 0, 0, 1}, {1, 1, 1, 1}), 21.0f, 0.01f);
  EXPECT_NEAR(look::ContrastRatio({1, 1, 1, 1}, {1, 1, 1, 1}), 1.0f, 1e-4f);
  // #777777 on white is the classic 4.48:1.
  float g = 0x77 / 255.0f;
  EXPECT_NEAR(look::ContrastRatio({g, g, g, 1}, {1, 1, 1, 1}), 4.48f, 0.02f);
}

// ---- hazards drawn as their colliders ----

constexpr int kW = 540, kH = 960;

struct Rgb {
  int r, g, b;
  bool near(Rgb o, int tol) const {
    return std::abs(r - o.r) <= tol && std::abs(g - o.g) <= tol && std::abs(b - o.b) <= tol;
  }
};

class HazardPixels : public ::testing::TestWithParam<std::string> {
 protected:
  static void SetUpTestSuite() {
    app_ = new SdlApp;
    ASSERT_TRUE(rendertest::OpenOffscreen(*app_, kW, kH));
    app_->renderer().look().SetScenery(false);
    fake_ = new gametest::FakePlatform;
    fake_->prefs.SetBool("policy", true);
    world_ = BuildGameWorld(fake_->platform, gametest::SourceDir() + "/assets", kW, kH).release();
    app_->SyncScreenSize(*world_->scene);
    world_->scene->Frame(1.0f / 60);
    // Only the camera and the section under test are drawn.
    for (Node* root : world_->scene->roots())
      if (!root->getComponent<Camera>()) root->setActive(false);
  }
  static void TearDownTestSuite() {
    delete world_;
    delete fake_;
    delete app_;
  }

  static inline SdlApp* app_ = nullptr;
  static inline gametest::FakePlatform* fake_ = nullptr;
  static inline GameWorld* world_ = nullptr;
};

struct Sample {
  Vec2 local;
  bool inside;
};

void Solids(Node& n, std::vector<const Collider*>& out) {
  if (!n.activeInHierarchy()) return;
  for (const auto& c : n.components())
    if (auto* col = dynamic_cast<const Collider*>(c.get()); col && !col->isTrigger && col->tag == "Obstacle")
      out.push_back(col);
  for (Node* ch : n.children()) Solids(*ch, out);
}

// The outline of a collider in its node's local units (convex, counter-clockwise).
std::vector<Vec2> Outline(const Collider& c) {
  std::vector<Vec2> v;
  switch (c.shape) {
    case Collider::Shape::Box:
      v = {{-c.size.x / 2, -c.size.y / 2}, {c.size.x / 2, -c.size.y / 2}, {c.size.x / 2, c.size.y / 2},
           {-c.size.x / 2, c.size.y / 2}};
      break;
    case Collider::Shape::Circle:
      for (int i = 0; i < 16; ++i) {
        float a = i * 3.14159265f / 8;
        v.push_back({std::cos(a) * c.radius, std::sin(a) * c.radius});
      }
      break;
    case Collider::Shape::Polygon:
      v = c.points;
      break;
    case Collider::Shape::Capsule:
      break;
  }
  for (Vec2& p : v) p = p + c.offset;
  return v;
}

// Points 2 pixels inside and outside each edge's middle and each corner of the outline
// (a corner point lies 2 pixels from both of its edges).
std::vector<Sample> Samples(const std::vector<Vec2>& poly, float pxPerUnit) {
  std::vector<Sample> out;
  float d = 2.0f / pxPerUnit;
  Vec2 centre{0, 0};
  for (Vec2 p : poly) centre = centre + p * (1.0f / poly.size());
  size_t n = poly.size();
  auto inward = [&](size_t i) {
    Vec2 a = poly[i], b = poly[(i + 1) % n], e = b - a;
    float len = std::max(1e-6f, std::hypot(e.x, e.y));
    Vec2 nn{-e.y / len, e.x / len};
    Vec2 m = (a + b) * 0.5f;
    if ((centre.x - m.x) * nn.x + (centre.y - m.y) * nn.y < 0) nn = nn * -1.0f;
    return nn;
  };
  for (size_t i = 0; i < n; ++i) {
    Vec2 a = poly[i], b = poly[(i + 1) % n];
    if (std::hypot(b.x - a.x, b.y - a.y) < 1e-5f) continue;
    Vec2 in = inward(i), m = (a + b) * 0.5f;
    out.push_back({m + in * d, true});
    out.push_back({m - in * d, false});
    Vec2 in0 = inward((i + n - 1) % n);
    float k = 1 + in.x * in0.x + in.y * in0.y;
    if (k > 0.3f) {  // not too sharp a corner
      Vec2 bis = (in + in0) * (d / k);
      out.push_back({a + bis, true});
      out.push_back({a - bis, false});
    }
  }
  return out;
}

bool InsideConvex(const std::vector<Vec2>& poly, Vec2 p, float margin) {
  Vec2 centre{0, 0};
  for (Vec2 q : poly) centre = centre + q * (1.0f / poly.size());
  for (size_t i = 0; i < poly.size(); ++i) {
    Vec2 a = poly[i], b = poly[(i + 1) % poly.size()];
    Vec2 e = b - a;
    float len = std::hypot(e.x, e.y);
    if (len < 1e-6f) continue;
    Vec2 n{e.y / len, -e.x / len};
    if ((centre.x - a.x) * n.x + (centre.y - a.y) * n.y > 0) n = n * -1.0f;
    if ((p.x - a.x) * n.x + (p.y - a.y) * n.y > margin) return false;
  }
  return true;
}

TEST_P(HazardPixels, InkLiesExactlyAlongTheCollider) {
  Scene& scene = *world_->scene;
  Camera* cam = scene.mainCamera();
  ASSERT_NE(cam, nullptr);
  Vec3 eye = cam->node().position();
  Node* section = scene.Instantiate(GetParam(), {eye.x, eye.y, 0});
  ASSERT_NE(section, nullptr) << GetParam();
  section->setActive(true);
  std::vector<const Collider*> solids;
  Solids(*section, solids);
  ASSERT_FALSE(solids.empty()) << GetParam();

  app_->Draw(scene, nullptr);
  SDL_Surface* s = ReadPixels(app_->sdlRenderer());
  ASSERT_NE(s, nullptr);
  auto at = [&](Vec2 px) {
    Uint32 v = static_cast<const Uint32*>(s->pixels)[static_cast<int>(px.y) * s->pitch / 4 + static_cast<int>(px.x)];
    return Rgb{int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)};
  };
  Color inkC = look::HazardInk(cam->backgroundColor);
  Rgb ink{int(inkC.r * 255 + 0.5f), int(inkC.g * 255 + 0.5f), int(inkC.b * 255 + 0.5f)};
  float ppu = kH / (2 * cam->orthographicSize);
  // Every collider's outline in world units, to skip outside points that touch another.
  std::vector<std::vector<Vec2>> worldPolys;
  for (const Collider* c : solids) {
    std::vector<Vec2> w;
    for (Vec2 p : Outline(*c)) {
      Vec3 q = c->node().transformPoint({p.x, p.y, 0});
      w.push_back({q.x, q.y});
    }
    worldPolys.push_back(w);
  }
  int checked = 0;
  for (size_t k = 0; k < solids.size(); ++k) {
    const Collider& c = *solids[k];
    ASSERT_NE(c.shape, Collider::Shape::Capsule) << "no capsule hazards in the content";
    float scale = std::fabs(c.node().lossyScale().x);
    for (const Sample& smp : Samples(Outline(c), ppu * scale)) {
      Vec3 w = c.node().transformPoint({smp.local.x, smp.local.y, 0});
      Vec2 px = cam->WorldToScreenPoint(w);
      if (px.x < 1 || px.y < 1 || px.x >= kW - 1 || px.y >= kH - 1) continue;
      if (!smp.inside) {
        bool touchesOther = false;
        for (size_t o = 0; o < worldPolys.size(); ++o)
          if (o != k && InsideConvex(worldPolys[o], {w.x, w.y}, 4.0f / ppu)) touchesOther = true;
        if (touchesOther) continue;
      }
      Rgb got = at(px);
      if (smp.inside)
        EXPECT_TRUE(got.near(ink, 2)) << GetParam() << "/" << c.node().name() << " inside at (" << px.x << ","
                                      << px.y << ") is (" << got.r << "," << got.g << "," << got.b << ")";
      else
        EXPECT_FALSE(got.near(ink, 2)) << GetParam() << "/" << c.node().name() << " ink outside at (" << px.x
                                       << "," << px.y << ")";
      ++checked;
    }
  }
  EXPECT_GT(checked, 0) << GetParam();
  SDL_FreeSurface(s);
  section->setActive(false);
}

std::vector<std::string> HazardTemplates() {
  std::vector<std::string> names;
  for (int i = 1; i <= 35; ++i) names.push_back(std::to_string(i));
  for (int i = 100; i <= 105; ++i) names.push_back(std::to_string(i));
  names.push_back("raindrop");
  return names;
}

INSTANTIATE_TEST_SUITE_P(Templates, HazardPixels, ::testing::ValuesIn(HazardTemplates()),
                         [](const auto& info) { return "t" + info.param; });

// ---- "+N" for a revive picked up in flight, none over a reward notice ----

class LookFeedback : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rendertest::OpenOffscreen(app, kW, kH));
    fake.prefs.SetBool("policy", true);
    world = BuildGameWorld(fake.platform, gametest::SourceDir() + "/assets", kW, kH);
    app.SyncScreenSize(*world->scene);
    gm = world->gm;
    Frames(2);
    gm->isTutorial = false;
    if (auto* b = gm->balloonTransform->getComponent<BalloonScr>()) b->canDie = false;
  }
  // Game frames, each drawn as a window would draw it.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      world->scene->Frame(1.0f / 60);
      app.Draw(*world->scene, world->ui.get());
    }
  }
  Look& look() { return app.renderer().look(); }

  SdlApp app;
  gametest::FakePlatform fake;
  std::unique_ptr<GameWorld> world;
  GameManagerScr* gm = nullptr;
};

TEST_F(LookFeedback, APickupInFlightRisesAPlusAndARewardNoticeDoesNot) {
  gm->PlayNormalGame();
  gm->PlayNormalGame();
  ASSERT_TRUE(gm->started);
  Frames(60);
  ASSERT_NE(gm->pickupRev, nullptr);
  const int before = gm->revives;
  // Hung just above the balloon, which climbs into it.
  gm->canTakeRev = true;
  gm->pickupRev->setPosition(gm->balloonTransform->position() + Vec3{0, 1.2f, 0});
  for (int i = 0; i < 120 && gm->revives == before; ++i) Frames(1);
  ASSERT_GT(gm->revives, before) << "the pickup was never taken";
  Frames(2);
  EXPECT_EQ(look().risingTexts(), 1u);

  // A crash at a new best: the reward comes with its notice, and no "+N" over it.
  Frames(90);  // the first "+N" has risen away
  ASSERT_EQ(look().risingTexts(), 0u);
  gm->balloonTransform->getComponent<BalloonScr>()->canDie = true;
  const int beforeReward = gm->revives;
  gm->camTransform->setPosition({0, 150, -10});  // high enough for a rewarded best
  gm->GameOver(true);
  for (int i = 0; i < 120 && !GameManagerScr::Showing(gm->getRevivesCanvas); ++i) Frames(1);
  ASSERT_TRUE(GameManagerScr::Showing(gm->getRevivesCanvas));
  ASSERT_GT(gm->revives, beforeReward);
  Frames(2);
  EXPECT_EQ(look().risingTexts(), 0u);
}

// ---- nothing of the look in a run without a window ----

class HeadlessLook : public gametest::TestGame {};

size_t CountNodes(const Node& n) {
  size_t c = 1;
  for (const Node* ch : n.children()) c += CountNodes(*ch);
  return c;
}

TEST_F(HeadlessLook, ACrashAndARunAddNoSceneNodes) {
  auto count = [&] {
    size_t c = 0;
    for (const Node* r : scene().roots()) c += CountNodes(*r);
    return c;
  };
  gm->isTutorial = false;
  ASSERT_TRUE(Call("PlayNormalGame"));
  ASSERT_TRUE(Call("StartGame"));
  Frames(30);
  const size_t before = count();
  Frames(240);
  gm->GameOver(true);  // the burst, the death sound
  Frames(60);
  EXPECT_EQ(count(), before) << "particles and scenery must not live in the scene";
}

}  // namespace
