// The orthographic camera's mapping between screen pixels and world units.
#include <gtest/gtest.h>

#include <ostream>

#include "platform/engine/camera.h"
#include "platform/engine/scene.h"

namespace {

// Checks the camera's mapping in both directions: a pixel is turned into a world point, compared
// with a value worked out by hand, and turned back. Pixel rows count downwards while world y
// counts upwards, so row 0 is y = 15 and row 1170 is y = 5. The fixture builds a fresh scene and
// camera for each point, and a separate test covers the aspect ratio when the screen size changes.
struct PointCase {
  eng::Vec2 screen;
  eng::Vec2 world;
};
std::ostream& operator<<(std::ostream& os, const PointCase& c) { return os << "screen " << c.screen.x << "," << c.screen.y; }


// 540 x 1170 pixels, half-height 5, camera at (1, 10): the view spans x = 1 +- 5 * 540/1170.
class ScreenToWorld : public ::testing::TestWithParam<PointCase> {
 protected:
  ScreenToWorld() {
    scene.SetScreenSize(540, 1170);
    eng::Node* n = scene.CreateNode("cam");
    n->setLocalPosition({1, 10, -10});
    cam = n->addComponent<eng::Camera>();
    cam->orthographicSize = 5;
  }
  eng::Scene scene;
  eng::Camera* cam;
};

// Half the view's width: the half-height of 5 times the aspect ratio, about 2.31 world units.
constexpr float kHalfW = 5.0f * 540 / 1170;

TEST_P(ScreenToWorld, MapsAndInverts) {
  const PointCase c = GetParam();
  eng::Vec3 w = cam->ScreenToWorldPoint(c.screen);
  EXPECT_NEAR(w.x, c.world.x, 1e-4);
  EXPECT_NEAR(w.y, c.world.y, 1e-4);
  // The point lies on the z = 0 plane even though the camera stands at z = -10.
  EXPECT_EQ(w.z, 0);
  eng::Vec2 back = cam->WorldToScreenPoint(w);
  // One world unit is 1170 / 10 = 117 pixels, so rounding in the world point grows by that factor
  // on the way back and needs the looser tolerance.
  EXPECT_NEAR(back.x, c.screen.x, 1e-2);
  EXPECT_NEAR(back.y, c.screen.y, 1e-2);
}

INSTANTIATE_TEST_SUITE_P(Corners, ScreenToWorld,
                         ::testing::Values(PointCase{{0, 0}, {1 - kHalfW, 15}}, PointCase{{540, 0}, {1 + kHalfW, 15}},
                                           PointCase{{0, 1170}, {1 - kHalfW, 5}},
                                           PointCase{{540, 1170}, {1 + kHalfW, 5}},
                                           PointCase{{270, 585}, {1, 10}}, PointCase{{135, 877.5f}, {1 - kHalfW / 2, 7.5f}}));

TEST(CameraAspect, FollowsTheScreen) {
  eng::Scene scene;
  auto* cam = scene.CreateNode("cam")->addComponent<eng::Camera>();
  // Set after the camera was created, so the ratio must follow the scene's current size.
  scene.SetScreenSize(1080, 1920);
  EXPECT_FLOAT_EQ(cam->aspect(), 1080.0f / 1920);
  scene.SetScreenSize(100, 0);  // a minimised window must not divide by zero
  EXPECT_FLOAT_EQ(cam->aspect(), 1.0f);
}

}  // namespace
