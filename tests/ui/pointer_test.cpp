// The pointer and keyboard as a player uses them: taps, drags, toggles, and typing into
// a text field with focus and end of editing.
#include <gtest/gtest.h>

#include "tests/ui/ui_test_scene.h"

namespace eng {
namespace {

using testing::UiScene;

// Puts a button at the centre with its "tap" handler recorded in calls. In PointerFrame the first
// flag says that the pointer went down in this frame, the second that it came up; both false means
// held or idle.
class Pointer : public UiScene {
 public:
  Pointer() {
    button = ButtonNode("play", nullptr, 0, 0);
    Listen("tap");
  }
  Node* button;
};

// Goes through one tap frame by frame: pressing marks the button and captures the pointer, and
// releasing calls the handler. The capture lasts one frame longer than the press, so code that
// asks in the release frame still finds the pointer taken.
TEST_F(Pointer, TapCallsHandlerOnReleaseAndCapturesThePointer) {
  Vec2 c = Centre(*button);
  PointerFrame(c, true, false);
  EXPECT_TRUE(button->getComponent<Button>()->pressed);
  EXPECT_TRUE(ui.pointerCapturedByUi());
  EXPECT_TRUE(calls.empty());
  PointerFrame(c, false, false);  // held
  EXPECT_TRUE(ui.pointerCapturedByUi());
  PointerFrame(c, false, true);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(std::get<Node*>(calls[0].arg), button);
  EXPECT_FALSE(button->getComponent<Button>()->pressed);
  EXPECT_TRUE(ui.pointerCapturedByUi());  // through the release frame
  PointerFrame(c, false, false);
  EXPECT_FALSE(ui.pointerCapturedByUi());
}

// The release at (10, 10) is off the button, so the press that began on it is dropped.
TEST_F(Pointer, ReleaseAwayFromTheButtonCancels) {
  PointerFrame(Centre(*button), true, false);
  PointerFrame({10, 10}, false, true);
  EXPECT_TRUE(calls.empty());
}

TEST_F(Pointer, TouchOnEmptyScreenGoesToTheGame) {
  Tap({10, 10});
  EXPECT_FALSE(ui.pointerCapturedByUi());
  EXPECT_TRUE(calls.empty());
}

// Both handlers are recorded, so an empty list shows that the locked button did not fire and that
// the tap did not fall through to the button below it.
TEST_F(Pointer, NonInteractableButtonSwallowsTheTap) {
  Node* locked = ButtonNode("locked", nullptr, 0, 0, "locked");  // on top of "play"
  Listen("locked");
  locked->getComponent<Button>()->interactable = false;
  PointerFrame(Centre(*button), true, false);
  EXPECT_TRUE(ui.pointerCapturedByUi());
  EXPECT_FALSE(locked->getComponent<Button>()->pressed);
  EXPECT_FALSE(button->getComponent<Button>()->pressed);
  PointerFrame(Centre(*button), false, true);
  EXPECT_TRUE(calls.empty());
}

// The button is hidden between press and release, as when a panel closes under the finger, so the
// release must check it again.
TEST_F(Pointer, ButtonHiddenWhileHeldDoesNothing) {
  PointerFrame(Centre(*button), true, false);
  button->setActive(false);
  PointerFrame(Centre(*button), false, true);
  EXPECT_TRUE(calls.empty());
}

TEST_F(Pointer, SliderFollowsTheDragInWholeSteps) {
  Node* n = Rect("quality", nullptr, 0, 500, 600, 60);
  auto* s = n->addComponent<Slider>();
  s->minValue = 1;
  s->maxValue = 3;
  s->wholeNumbers = true;
  // Sets the start value without a call, so that calls counts just what the drag causes.
  s->setValueWithoutNotify(1);
  s->handler = "quality";
  Listen("quality");
  ScreenRect r = ui.RectOf(*n);
  float y = r.y + r.h / 2;
  PointerFrame({r.x + 1, y}, true, false);  // far left: 1
  EXPECT_EQ(s->value(), 1);
  EXPECT_TRUE(calls.empty());  // it started at 1 already
  // Over the range 1 to 3 the middle gives 1 + 0.5 * 2 = 2. At 0.55 the raw value is 2.1, which
  // rounds to 2 again and makes no call.
  PointerFrame({r.x + r.w * 0.5f, y}, false, false);
  EXPECT_EQ(s->value(), 2);
  PointerFrame({r.x + r.w * 0.55f, y}, false, false);  // still 2
  PointerFrame({r.x + r.w + 300, y}, false, false);    // past the end: 3
  EXPECT_EQ(s->value(), 3);
  PointerFrame({r.x + r.w + 300, y}, false, true);
  // One call for the change to 2 and one for 3; the release itself adds none.
  EXPECT_EQ(calls.size(), 2u);
  PointerFrame({r.x + 1, y}, false, false);  // released: no more drag
  EXPECT_EQ(s->value(), 3);
}

// Each tap flips the state and calls the handler once, so two taps end where they began with two
// calls.
TEST_F(Pointer, ToggleFlipsOnRelease) {
  Node* n = Rect("invert", nullptr, 0, -500, 100, 100);
  auto* t = n->addComponent<Toggle>();
  t->handler = "invert";
  Listen("invert");
  Tap(Centre(*n));
  EXPECT_TRUE(t->isOn());
  Tap(Centre(*n));
  EXPECT_FALSE(t->isOn());
  EXPECT_EQ(calls.size(), 2u);
}

// Adds a text field whose "nick" handler is recorded, so that tests can tell when editing ends.
// Tests set the field up further before calling Focus.
class Typing : public UiScene {
 public:
  Typing() {
    field = Rect("nickField", nullptr, 0, 300, 600, 100);
    tf = field->addComponent<TextField>();
    tf->handler = "nick";
    Listen("nick");
  }
  // A failed assertion here leaves just this helper, not the test that called it.
  void Focus() {
    Tap(Centre(*field));
    ASSERT_EQ(ui.focusedField(), field);
  }
  Node* field;
  TextField* tf;
};

// The four characters take 1, 2, 2 and 4 bytes, so removing single bytes would leave broken text.
// The fifth backspace finds an empty text and changes nothing, and no edit calls the handler while
// the field has focus.
TEST_F(Typing, BackspaceRemovesWholeCodePoints) {
  Focus();
  EXPECT_TRUE(tf->focused);
  ui.OnTextInput("a");
  ui.OnTextInput("ė");
  ui.OnTextInput("Ж");
  ui.OnTextInput("😀");
  EXPECT_EQ(tf->text, "aėЖ😀");
  const char* after[] = {"aėЖ", "aė", "a", "", ""};
  for (const char* expected : after) {
    ui.OnKeyBackspace();
    EXPECT_EQ(tf->text, expected);
  }
  EXPECT_TRUE(calls.empty());
}

// The control character and the lone lead byte are dropped and use up no room. Two letters are
// then in, so of the two emoji one fits, making 3 code points in 8 bytes.
TEST_F(Typing, LimitCountsCodePointsAndBadBytesAreDropped) {
  tf->characterLimit = 3;
  Focus();
  ui.OnTextInput("Ąž\x01");
  ui.OnTextInput("\xC3");  // a lone lead byte
  ui.OnTextInput("😀😀");
  EXPECT_EQ(tf->text, "Ąž😀");
}

// Enter calls the handler once and removes the focus, so a second Enter finds no field to end.
TEST_F(Typing, EnterEndsEditingOnce) {
  Focus();
  ui.OnTextInput("Ann");
  ui.OnKeyEnter();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(std::get<Node*>(calls[0].arg), field);
  EXPECT_FALSE(tf->focused);
  EXPECT_EQ(ui.focusedField(), nullptr);
  ui.OnKeyEnter();
  ui.OnTextInput("x");  // no focus: ignored
  EXPECT_EQ(tf->text, "Ann");
  EXPECT_EQ(calls.size(), 1u);
}

// A tap on the focused field itself must not end editing, or placing a finger there twice would
// submit the text.
TEST_F(Typing, TappingElsewhereEndsEditing) {
  Focus();
  Tap(Centre(*field));  // again on the field: still editing
  EXPECT_TRUE(calls.empty());
  Tap({5, 5});
  EXPECT_EQ(calls.size(), 1u);
  EXPECT_EQ(ui.focusedField(), nullptr);
}

// The second field has no handler, so the one call comes from the first field losing its focus.
TEST_F(Typing, FocusingAnotherFieldEndsTheFirst) {
  Node* other = Rect("other", nullptr, 0, -300, 600, 100);
  other->addComponent<TextField>();
  Focus();
  Tap(Centre(*other));
  EXPECT_EQ(calls.size(), 1u);
  EXPECT_EQ(ui.focusedField(), other);
}

// Unlike a tap elsewhere, hiding the field drops the focus without a call. The frame is run with
// no press, so the loss of focus cannot come from a tap.
TEST_F(Typing, ClosedPanelAbandonsEditingSilently) {
  Focus();
  field->setActive(false);
  PointerFrame({5, 5}, false, false);
  EXPECT_EQ(ui.focusedField(), nullptr);
  EXPECT_FALSE(tf->focused);
  EXPECT_TRUE(calls.empty());
}

// Type needs no Focus beforehand: it replaces "old", applies the limit of 4, which cuts the name
// to "Ramu", and ends editing with one call. A refusal on the hidden field leaves the text as it
// was.
TEST_F(Typing, TypeReplacesTextAndEndsEditing) {
  tf->text = "old";
  tf->characterLimit = 4;
  EXPECT_EQ(ui.Type(*field, "Ramunė"), "");
  EXPECT_EQ(tf->text, "Ramu");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(std::get<Node*>(calls[0].arg), field);
  EXPECT_FALSE(tf->focused);

  field->setActive(false);
  EXPECT_EQ(ui.Type(*field, "x"), "nickField is hidden");
  EXPECT_EQ(tf->text, "Ramu");
}

}  // namespace
}  // namespace eng
