// Canvas layout in screen pixels: scaling to the window, anchors at the edges,
// stretching, scale of the parent chain.
#include <gtest/gtest.h>

#include "tests/ui/ui_test_scene.h"

namespace eng {
namespace {

using testing::UiScene;

// One window size and the scale the canvas must choose for it; the positions expected in the test
// are multiples of that scale.
struct ScreenCase {
  const char* name;
  int w, h;
  float scale;  // expected pixels per canvas unit
};

class AnchoredLayout : public UiScene, public ::testing::WithParamInterface<ScreenCase> {};

// Canvas y runs up and screen y runs down, so an offset of -20 from the top edge means 20 units
// below it. In the 540 x 960 window that is y = 10, with a size of 200 x 50.
TEST_P(AnchoredLayout, EdgesStayAtEdges) {
  const ScreenCase& c = GetParam();
  scene.SetScreenSize(c.w, c.h);
  Node* top = Rect("top", nullptr, 0, -20, 400, 100);
  top->getComponent<UiRect>()->anchor = {0.5f, 1};
  top->getComponent<UiRect>()->pivot = {0.5f, 1};
  Node* bottomLeft = Rect("bottomLeft", nullptr, 10, 30, 100, 50);
  bottomLeft->getComponent<UiRect>()->anchor = {0, 0};
  bottomLeft->getComponent<UiRect>()->pivot = {0, 0};

  const float s = c.scale;
  EXPECT_FLOAT_EQ(ui.CanvasScale(*canvas), s);
  ScreenRect t = ui.RectOf(*top);
  EXPECT_FLOAT_EQ(t.y, 20 * s);
  EXPECT_FLOAT_EQ(t.h, 100 * s);
  EXPECT_FLOAT_EQ(t.w, 400 * s);
  EXPECT_FLOAT_EQ(t.x + t.w / 2, c.w / 2.0f);

  ScreenRect b = ui.RectOf(*bottomLeft);
  EXPECT_FLOAT_EQ(b.x, 10 * s);
  // The node's lower edge is 30 units above the bottom of the window: 960 - 15 = 945 at scale 0.5.
  // The sum may round differently from the expected value, hence the tolerance.
  EXPECT_NEAR(b.y + b.h, c.h - 30 * s, 1e-3);

  // The canvas fills the window even where its shape differs; the scale changes the units, not the
  // area covered.
  ScreenRect whole = ui.RectOf(*canvas);
  EXPECT_FLOAT_EQ(whole.w, static_cast<float>(c.w));
  EXPECT_FLOAT_EQ(whole.h, static_cast<float>(c.h));
}

// The scale is the smaller of width / 1080 and height / 1920, so that the design fits both ways.
// For 1920 x 1080 these are 1.78 and 0.5625; the tall window gives 1 and 1.3125.
INSTANTIATE_TEST_SUITE_P(Screens, AnchoredLayout,
                         ::testing::Values(ScreenCase{"Phone9x16", 540, 960, 0.5f},
                                           ScreenCase{"Tall9x21", 1080, 2520, 1.0f},
                                           ScreenCase{"Landscape", 1920, 1080, 0.5625f}),
                         [](const auto& info) { return std::string(info.param.name); });

// On a stretched node, size is added to the parent's size. At scale 0.5 the canvas is 1080 x 1920
// units, so the panel is 980 x 1720 units, or 490 x 860 pixels.
TEST_F(UiScene, StretchFillsParentPlusSizeDelta) {
  scene.SetScreenSize(540, 960);
  Node* panel = Panel("panel");
  panel->getComponent<UiRect>()->size = {-100, -200};  // a margin of 50 and 100 canvas units
  ScreenRect r = ui.RectOf(*panel);
  EXPECT_FLOAT_EQ(r.x, 25);
  EXPECT_FLOAT_EQ(r.y, 50);
  EXPECT_FLOAT_EQ(r.w, 490);
  EXPECT_FLOAT_EQ(r.h, 860);
}

TEST_F(UiScene, ParentScaleShrinksChildSizeAndOffset) {
  Node* group = Rect("group", nullptr, 0, 0, 1000, 1000);
  // The scale applies to the child's offset as well as its size: its centre is at 540 + 200 * 0.5
  // = 640 and 960 - 100 * 0.5 = 910.
  group->setLocalScale({0.5f, 0.5f});
  Node* child = Rect("child", group, 200, 100, 100, 100);
  // Group: 500 x 500 around the screen centre (540, 960). Child: 50 x 50, its centre
  // 100 right and 50 up of it.
  ScreenRect g = ui.RectOf(*group);
  EXPECT_FLOAT_EQ(g.w, 500);
  ScreenRect c = ui.RectOf(*child);
  EXPECT_FLOAT_EQ(c.w, 50);
  EXPECT_FLOAT_EQ(c.h, 50);
  EXPECT_FLOAT_EQ(c.x + c.w / 2, 640);
  EXPECT_FLOAT_EQ(c.y + c.h / 2, 910);
}

// A node without a UiRect keeps its parent's size and shifts by its local position, so plain
// grouping nodes can sit inside a layout.
TEST_F(UiScene, NodeWithoutRectTakesParentRectMoved) {
  Node* box = Rect("box", nullptr, 0, 0, 300, 200);
  Node* plain = scene.CreateNode("plain", box);
  plain->setLocalPosition({10, 20});
  ScreenRect b = ui.RectOf(*box), p = ui.RectOf(*plain);
  EXPECT_FLOAT_EQ(p.x, b.x + 10);
  EXPECT_FLOAT_EQ(p.y, b.y - 20);  // y up in canvas units, down on screen
  EXPECT_FLOAT_EQ(p.w, b.w);
  EXPECT_FLOAT_EQ(p.h, b.h);
}

// A UiRect needs a canvas among its ancestors to be laid out; without one the size is zero and the
// node takes no pointer.
TEST_F(UiScene, NodeOutsideAnyCanvasHasNoRect) {
  Node* world = scene.CreateNode("world");
  world->addComponent<UiRect>();
  ScreenRect r = ui.RectOf(*world);
  EXPECT_EQ(r.w, 0);
  EXPECT_EQ(r.h, 0);
  EXPECT_EQ(ui.HitTest({0, 0}), nullptr);
}

// A window of no size gives the button no width, and even the point at the origin must not hit it.
TEST_F(UiScene, ZeroScreenDoesNotDivideByZero) {
  scene.SetScreenSize(0, 0);
  Node* b = ButtonNode("b", nullptr, 0, 0);
  ScreenRect r = ui.RectOf(*b);
  EXPECT_EQ(r.w, 0);
  EXPECT_EQ(ui.HitTest({0, 0}), nullptr);
}

}  // namespace
}  // namespace eng
