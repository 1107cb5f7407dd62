// Which node takes the pointer: panels block, hidden things do not, later siblings and
// higher canvases are on top; and the refusals of player-like use by scripts.
#include <gtest/gtest.h>

#include <functional>

#include "tests/ui/ui_test_scene.h"

namespace eng {
namespace {

using testing::UiScene;

// Puts one button at the centre of the canvas before the test body runs. Whatever a test then adds
// to the same canvas is a later sibling and lies on top of it.
class HitTesting : public UiScene {
 protected:
  HitTesting() { button = ButtonNode("play", nullptr, 0, 0); }
  Node* button;
};

// The panel wins because it was added after the button. Hiding it is enough to uncover the button,
// with no frame run in between.
TEST_F(HitTesting, ShownPanelOverButtonBlocksIt) {
  Node* panel = Panel("settingsCanvas");
  EXPECT_EQ(ui.HitTest(Centre(*button)), panel);
  panel->setActive(false);
  EXPECT_EQ(ui.HitTest(Centre(*button)), button);
}

// Two things that let the pointer through lie over the button at once: an image with raycastTarget
// off and a node with just a label. The hit must pass both.
TEST_F(HitTesting, PanelWithoutRaycastTargetAndLabelsLetThePointerThrough) {
  Node* overlay = Panel("overlay");
  overlay->getComponent<Image>()->raycastTarget = false;
  Node* caption = Rect("caption", nullptr, 0, 0, 400, 400);
  caption->addComponent<Label>()->text = "over the button";
  EXPECT_EQ(ui.HitTest(Centre(*button)), button);
}

TEST_F(HitTesting, LaterSiblingIsOnTopAndChildrenOverParents) {
  Node* second = ButtonNode("second", nullptr, 50, 0);
  EXPECT_EQ(ui.HitTest(Centre(*button)), second);
  // The second button is 50 units further right, so this point is 90 pixels left of the first
  // one's centre but 140 left of the second one's.
  EXPECT_EQ(ui.HitTest({Centre(*button).x - 90, Centre(*button).y}), button);  // only the first is there

  Node* panel = Panel("panel");
  Node* inside = ButtonNode("inside", panel, 300, 300);
  EXPECT_EQ(ui.HitTest(Centre(*inside)), inside);
  // The panel came after both buttons and covers them, while its own child lies above it.
  EXPECT_EQ(ui.HitTest(Centre(*second)), panel);
}

// The icon's image is hit first, being a child of the button, but the result is the button above
// it in the tree. Without this a tap on the picture would miss the button.
TEST_F(HitTesting, IconInsideAButtonHandsThePointerToIt) {
  Node* icon = Rect("icon", button, 0, 0, 50, 50);
  icon->addComponent<Image>();
  EXPECT_EQ(ui.HitTest(Centre(*icon)), button);
}

// With the button hidden, nothing else at that point counts as UI, the bare canvas included.
TEST_F(HitTesting, HiddenButtonTakesNothing) {
  button->setActive(false);
  EXPECT_EQ(ui.HitTest(Centre(*button)), nullptr);
  EXPECT_FALSE(ui.PointerOverUi(Centre(*button)));
}

// Each canvas gets a button at the same centre point, so the hit tells which canvas is on top.
// Order 5 wins; once it is hidden, two canvases of order 0 remain above -1, and the later one in
// the tree wins.
TEST_F(HitTesting, CanvasesBySortOrderThenTreeOrder) {
  auto addCanvas = [&](const char* name, int order) {
    Node* c = scene.CreateNode(name);
    c->addComponent<Canvas>()->sortOrder = order;
    return ButtonNode(std::string(name) + "Button", c, 0, 0);
  };
  Node* high = addCanvas("high", 5);
  Node* low = addCanvas("low", -1);
  Node* sameLater = addCanvas("sameLater", 0);  // order 0 like the fixture's canvas, later in the tree
  (void)low;
  EXPECT_EQ(ui.HitTest(Centre(*button)), high);
  high->parent()->setActive(false);
  EXPECT_EQ(ui.HitTest(Centre(*button)), sameLater);

  // The list runs from bottom to top, the reverse of who gets the pointer: "low" was created after
  // the fixture's canvas, yet comes first because of its order of -1.
  std::vector<Node*> order = ui.Canvases();
  ASSERT_EQ(order.size(), 3u);  // the hidden canvas is left out
  EXPECT_EQ(order[0]->name(), "low");
  EXPECT_EQ(order[1], canvas);
  EXPECT_EQ(order[2]->name(), "sameLater");
}

// Scripts use widgets as a player would, or are told why they cannot.
struct Refusal {
  const char* name;
  // Brings the scene into the state in which the press must be refused; it runs just before Press.
  std::function<void(UiScene&, Node& button)> setup;
  const char* message;  // expected part of the reason
};

class PressRefused : public HitTesting, public ::testing::WithParamInterface<Refusal> {};

// Press answers with a reason, and an empty string means that it went through. The listener is
// added first, so an empty call list shows that the refusal came before the handler.
TEST_P(PressRefused, SaysWhyAndCallsNothing) {
  Listen("tap");
  GetParam().setup(*this, *button);
  std::string why = ui.Press(*button);
  EXPECT_NE(why.find(GetParam().message), std::string::npos) << why;
  EXPECT_TRUE(calls.empty());
}

// In HiddenParent the button itself stays active and its group is switched off, yet the reason
// names the button. In CoveredByPanel the stretched image is added after the button under the same
// parent, so it lies on top, and the reason names the cover.
INSTANTIATE_TEST_SUITE_P(
    Reasons, PressRefused,
    ::testing::Values(
        Refusal{"Hidden", [](UiScene&, Node& b) { b.setActive(false); }, "play is hidden"},
        Refusal{"HiddenParent",
                [](UiScene& t, Node& b) {
                  Node* group = t.scene.CreateNode("group", t.canvas);
                  b.setParent(group, false);
                  group->setActive(false);
                },
                "play is hidden"},
        Refusal{"CoveredByPanel", [](UiScene&, Node& b) {
                  Scene& s = b.scene();
                  Node* p = s.CreateNode("quitGameCanvas", b.parent());
                  p->addComponent<UiRect>()->stretch = true;
                  p->addComponent<Image>();
                }, "covered by quitGameCanvas"},
        Refusal{"NotInteractable", [](UiScene&, Node& b) { b.getComponent<Button>()->interactable = false; },
                "not interactable"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each call checks the kind of widget and names the node it was given, so a script that mixes up
// two widgets learns which one was wrong.
TEST_F(HitTesting, PressNotAButtonNamesTheNode) {
  Node* label = Rect("title", nullptr, 0, 500, 100, 100);
  label->addComponent<Label>();
  EXPECT_EQ(ui.Press(*label), "title is not a button");
  EXPECT_EQ(ui.Slide(*button, 3), "play is not a slider");
  EXPECT_EQ(ui.SetToggle(*button, true), "play is not a toggle");
  EXPECT_EQ(ui.Type(*button, "x"), "play is not a text field");
}

// Without an argument of its own the button passes its node; once arg is set, that value goes
// instead. std::get throws if the other kind arrived, which fails the test.
TEST_F(HitTesting, PressPassesArgumentOrNode) {
  Listen("tap");
  EXPECT_EQ(ui.Press(*button), "");
  button->getComponent<Button>()->arg = std::string("lt");
  EXPECT_EQ(ui.Press(*button), "");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(std::get<Node*>(calls[0].arg), button);
  EXPECT_EQ(std::get<std::string>(calls[1].arg), "lt");
}

TEST_F(HitTesting, SlideAndSetToggleActLikeThePlayer) {
  Node* s = Rect("soundSlider", nullptr, 0, 400, 600, 60);
  auto* slider = s->addComponent<Slider>();
  slider->maxValue = 100;
  slider->wholeNumbers = true;
  slider->handler = "volume";
  Node* t = Rect("touchToggle", nullptr, 0, -400, 100, 100);
  auto* toggle = t->addComponent<Toggle>();
  toggle->handler = "touch";
  Listen("volume");
  Listen("touch");
  // With wholeNumbers on, 35.4 is rounded to 35 before it is stored.
  EXPECT_EQ(ui.Slide(*s, 35.4f), "");
  EXPECT_EQ(slider->value(), 35);
  EXPECT_EQ(ui.SetToggle(*t, true), "");
  EXPECT_EQ(ui.SetToggle(*t, true), "");  // no change, no call
  // One call came from the slider and one from the first SetToggle. Setting the toggle to the
  // state it has succeeds without a call.
  EXPECT_EQ(calls.size(), 2u);

  // The cover takes the pointer from both widgets, so both calls are refused and the values set
  // above must stay.
  Node* cover = Panel("cover");
  EXPECT_EQ(ui.Slide(*s, 80), "soundSlider is covered by cover");
  EXPECT_EQ(ui.SetToggle(*t, false), "touchToggle is covered by cover");
  EXPECT_EQ(slider->value(), 35);
  EXPECT_TRUE(toggle->isOn());
  // The cover goes away first, leaving the interactable flag as the one reason to refuse.
  cover->setActive(false);
  slider->interactable = false;
  EXPECT_EQ(ui.Slide(*s, 80), "soundSlider is not interactable");
}

}  // namespace
}  // namespace eng
