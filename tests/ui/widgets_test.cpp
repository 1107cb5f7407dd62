// Slider and toggle values: range, whole-number steps, and when handlers fire.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/ui/ui_test_scene.h"

namespace eng {
namespace {

using testing::UiScene;

// One row of the table: the slider's range, the value put in, and the value that must be read
// back.
struct SliderCase {
  float min, max;
  float input;
  float expected;
};

// UiScene is already a gtest Test, so the parameter comes from WithParamInterface. TestWithParam
// would bring in a second Test base.
class SliderSteps : public UiScene, public ::testing::WithParamInterface<SliderCase> {};

TEST_P(SliderSteps, ClampsAndRounds) {
  const SliderCase& c = GetParam();
  Node* n = Rect("slider", nullptr, 0, 0, 600, 60);
  auto* s = n->addComponent<Slider>();
  s->minValue = c.min;
  s->maxValue = c.max;
  s->wholeNumbers = true;
  // Starts inside the range: 50 for 0..100, 2 for 1..3.
  s->setValueWithoutNotify(c.min == 0 ? 50 : 2);
  s->setValue(c.input);
  EXPECT_EQ(s->value(), c.expected);
  // The silent setter has to clamp and round by the same rules as setValue.
  s->setValueWithoutNotify(c.input);
  EXPECT_EQ(s->value(), c.expected);
}

// Volumes use 0..100, the quality slider whole steps 1..3. Halves round away from zero.
INSTANTIATE_TEST_SUITE_P(VolumeAndQuality, SliderSteps,
                         ::testing::Values(SliderCase{0, 100, -5, 0}, SliderCase{0, 100, 0.4f, 0},
                                           SliderCase{0, 100, 1.5f, 2}, SliderCase{0, 100, 2.49f, 2},
                                           SliderCase{0, 100, 2.5f, 3}, SliderCase{0, 100, 3.7f, 4},
                                           SliderCase{0, 100, 150, 100}, SliderCase{1, 3, -5, 1},
                                           SliderCase{1, 3, 0.4f, 1}, SliderCase{1, 3, 1.5f, 2},
                                           SliderCase{1, 3, 2.49f, 2}, SliderCase{1, 3, 2.5f, 3},
                                           SliderCase{1, 3, 3.7f, 3}, SliderCase{1, 3, 150, 3}));

class WidgetValues : public UiScene {
 protected:
  // The handler name must match the one given to Listen, or calls stays empty and the counts below
  // fail.
  Slider* MakeSlider(bool whole) {
    Node* n = Rect("volume", nullptr, 0, 0, 600, 60);
    auto* s = n->addComponent<Slider>();
    s->minValue = 0;
    s->maxValue = 100;
    s->wholeNumbers = whole;
    s->handler = "changed";
    Listen("changed");
    return s;
  }
};

// A change is judged on the stored value, after rounding and clamping. 35 and 200 (stored as 100)
// make the two calls; 35.2 and 101 end on the value already held.
TEST_F(WidgetValues, SliderHandlerOncePerChangeWithItsNode) {
  Slider* s = MakeSlider(true);
  s->setValue(35);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(std::get<Node*>(calls[0].arg), &s->node());
  s->setValue(35);
  s->setValue(35.2f);  // rounds to the same value
  s->setValue(200);    // clamps to 100: a change
  s->setValue(101);    // clamps to 100 again: none
  EXPECT_EQ(calls.size(), 2u);
  EXPECT_EQ(s->value(), 100);
  s->setValueWithoutNotify(10);
  EXPECT_EQ(calls.size(), 2u);
  EXPECT_EQ(s->value(), 10);
}

TEST_F(WidgetValues, SliderKeepsFractionsWhenNotWhole) {
  Slider* s = MakeSlider(false);
  s->setValue(35.25f);
  EXPECT_EQ(s->value(), 35.25f);
  // The position within the range: (35.25 - 0) / (100 - 0) = 0.3525.
  EXPECT_FLOAT_EQ(s->normalized(), 0.3525f);
  // NaN compares false with everything, so plain clamping may let it through. It has to be
  // ignored: the old value stays and no handler runs.
  s->setValue(std::nanf(""));
  EXPECT_EQ(s->value(), 35.25f);
  EXPECT_EQ(calls.size(), 1u);
}

TEST_F(WidgetValues, ToggleHandlerOnlyOnChangeAlsoFromCode) {
  Node* n = Rect("invert", nullptr, 0, 0, 100, 100);
  auto* t = n->addComponent<Toggle>();
  t->handler = "switched";
  Listen("switched");
  t->setIsOn(false);  // already off
  EXPECT_TRUE(calls.empty());
  t->setIsOn(true);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(std::get<Node*>(calls[0].arg), n);
  t->setIsOn(true);
  EXPECT_EQ(calls.size(), 1u);
  // Turning it off silently still counts as the new state, so the next setIsOn(false) changes
  // nothing and the setIsOn(true) after it is the second call.
  t->setIsOnWithoutNotify(false);
  t->setIsOn(false);
  EXPECT_EQ(calls.size(), 1u);
  t->setIsOn(true);
  EXPECT_EQ(calls.size(), 2u);
}

}  // namespace
}  // namespace eng
