// Events from the desktop reaching the game: steering keys and the stick, the back key,
// the pointer, and keys going to a focused text field instead.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/engine/scene.h"
#include "platform/sdl/sdl_app.h"
#include "tests/render/offscreen.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/widgets.h"

namespace eng {
namespace {

// Hand-made SDL events are given to the app, and the tests then read what the scene's input and
// the UI made of them. The fixture holds one canvas with one text field. Feed delivers a batch and
// begins an input frame, so the checks after it see the edges of that frame, while held keys and
// the stick carry over to the next batch. Tests that need typing call FocusField first, since
// focus decides whether a key goes to the field or to the game.
SDL_Event Key(SDL_Scancode sc, SDL_Keycode sym, bool down, bool repeat = false) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.keysym.scancode = sc;
  e.key.keysym.sym = sym;
  e.key.repeat = repeat ? 1 : 0;
  return e;
}

class SdlInput : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failure here ends SetUp, and googletest then skips the test body.
    ASSERT_TRUE(rendertest::OpenOffscreen(app, 540, 960));
    app.SyncScreenSize(scene);
    Node* canvas = scene.CreateNode("Canvas");
    canvas->addComponent<Canvas>();
    field = scene.CreateNode("field", canvas);
    field->addComponent<UiRect>()->size = {800, 120};
    tf = field->addComponent<TextField>();
    tf->handler = "EndNick";
    scene.handlers().Add("EndNick", [this](const HandlerArg&) { ++ended; });
  }

  // Delivers events the way a frame does, then starts the frame's input.
  void Feed(std::initializer_list<SDL_Event> events) {
    for (const SDL_Event& e : events) app.HandleEvent(e, scene, &ui);
    // Runs before BeginFrame, so whatever the app passes on here still belongs to the frame about
    // to begin.
    app.PumpEvents(scene, &ui);
    scene.input().BeginFrame(1.0f / 60);
  }

  // Focuses by a tap at the field's centre. Press and release each get their own frame and
  // ProcessPointer call, so the UI sees both edges.
  void FocusField() {
    ScreenRect r = ui.RectOf(*field);
    scene.input().pointerPress({r.x + r.w / 2, r.y + r.h / 2});
    scene.input().BeginFrame(1.0f / 60);
    ui.ProcessPointer();
    scene.input().pointerRelease();
    scene.input().BeginFrame(1.0f / 60);
    ui.ProcessPointer();
    ASSERT_EQ(ui.focusedField(), field);
  }

  SdlApp app;
  Scene scene;
  // Built from scene, so it must stay declared after it; members are constructed in this order and
  // destroyed in reverse.
  UiSystem ui{scene};
  Node* field = nullptr;
  TextField* tf = nullptr;
  int ended = 0;
};

// Each direction counts once however many of its keys are held; opposite keys cancel.
TEST_F(SdlInput, SteeringKeysSumAndClamp) {
  struct Step {
    SDL_Event event;
    float target;
  };
  // Each row builds on the keys still held. Left gives -1, D brings it to 0, and the right arrow
  // adds nothing to D. Letting go of left leaves 1, which the right arrow alone keeps up once D is
  // released.
  const Step steps[] = {
      {Key(SDL_SCANCODE_LEFT, SDLK_LEFT, true), -1},   {Key(SDL_SCANCODE_D, SDLK_d, true), 0},
      {Key(SDL_SCANCODE_RIGHT, SDLK_RIGHT, true), 0},  {Key(SDL_SCANCODE_LEFT, SDLK_LEFT, false), 1},
      {Key(SDL_SCANCODE_D, SDLK_d, false), 1},         {Key(SDL_SCANCODE_RIGHT, SDLK_RIGHT, false), 0},
      {Key(SDL_SCANCODE_A, SDLK_a, true), -1},         {Key(SDL_SCANCODE_A, SDLK_a, false), 0},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    Feed({steps[i].event});
    EXPECT_FLOAT_EQ(scene.input().horizontalTarget(), steps[i].target) << "step " << i;
  }
}

TEST_F(SdlInput, StickHasADeadZoneAndAddsToKeys) {
  auto axis = [](Sint16 v) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.axis = SDL_CONTROLLER_AXIS_LEFTX;
    e.caxis.value = v;
    return e;
  };
  Feed({axis(3000)});
  EXPECT_FLOAT_EQ(scene.input().horizontalTarget(), 0) << "inside the dead zone";
  Feed({axis(32767)});
  EXPECT_FLOAT_EQ(scene.input().horizontalTarget(), 1);
  // About half travel to the left. The checks take a range, so the exact dead zone and scaling may
  // change.
  Feed({axis(-16384)});
  float half = scene.input().horizontalTarget();
  EXPECT_LT(half, -0.2f);
  EXPECT_GT(half, -0.6f);
  // The stick has not moved back, so the raw sum lies between -1.6 and -1.2 before the clamp.
  Feed({Key(SDL_SCANCODE_LEFT, SDLK_LEFT, true)});
  EXPECT_FLOAT_EQ(scene.input().horizontalTarget(), -1) << "summed and clamped";
}

TEST_F(SdlInput, EscapeAndBackspaceAreTheBackKey) {
  for (SDL_Keycode sym : {SDLK_ESCAPE, SDLK_BACKSPACE}) {
    Feed({Key(SDL_GetScancodeFromKey(sym), sym, true)});
    EXPECT_TRUE(scene.input().backDown()) << SDL_GetKeyName(sym);
    // No release comes in between; only the repeat flag tells this from a new press.
    Feed({Key(SDL_GetScancodeFromKey(sym), sym, true, true)});
    EXPECT_FALSE(scene.input().backDown()) << "a held key repeats no back press";
  }
}

TEST_F(SdlInput, MouseBecomesThePointerInOutputPixels) {
  SDL_Event down{};
  down.type = SDL_MOUSEBUTTONDOWN;
  down.button.button = SDL_BUTTON_LEFT;
  down.button.x = 100;
  down.button.y = 700;
  Feed({down});
  EXPECT_TRUE(scene.input().pointerDown());
  Vec2 p = scene.input().pointerPosition();
  // Mouse events carry window coordinates, so the expected point goes through the app's own
  // conversion.
  Vec2 want = app.ToPixels(100, 700);
  EXPECT_FLOAT_EQ(p.x, want.x);
  EXPECT_FLOAT_EQ(p.y, want.y);
  SDL_Event up = down;
  up.type = SDL_MOUSEBUTTONUP;
  Feed({up});
  EXPECT_TRUE(scene.input().pointerUp());
  EXPECT_FALSE(scene.input().pointerHeld());

  SDL_Event right = down;
  right.button.button = SDL_BUTTON_RIGHT;
  Feed({right});
  EXPECT_FALSE(scene.input().pointerDown()) << "only the first button is the finger";
}

TEST_F(SdlInput, FocusedFieldTakesTypingInsteadOfTheGame) {
  FocusField();
  // FocusField does not pump the app, so this is done before asking SDL about text input.
  app.PumpEvents(scene, &ui);
  EXPECT_TRUE(SDL_IsTextInputActive()) << "text input runs while a field is focused";

  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  SDL_strlcpy(text.text.text, "Jonas", sizeof text.text.text);
  // The letters come from the text event alone; the D key press must add nothing to them.
  Feed({text, Key(SDL_SCANCODE_D, SDLK_d, true)});
  EXPECT_EQ(tf->text, "Jonas");
  EXPECT_FLOAT_EQ(scene.input().horizontalTarget(), 0) << "typing a d does not steer";

  Feed({Key(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, true)});
  EXPECT_EQ(tf->text, "Jona");
  EXPECT_FALSE(scene.input().backDown()) << "backspace edits, it is no back key here";

  Feed({Key(SDL_SCANCODE_RETURN, SDLK_RETURN, true)});
  EXPECT_EQ(ended, 1) << "enter ends editing";
  EXPECT_EQ(ui.focusedField(), nullptr);
  EXPECT_FALSE(SDL_IsTextInputActive());
  // The D pressed during editing is let go first. Backspace, with the field closed, is the back
  // key again.
  Feed({Key(SDL_SCANCODE_D, SDLK_d, false), Key(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, true)});
  EXPECT_TRUE(scene.input().backDown());
}

TEST_F(SdlInput, EscapeWhileEditingClosesTheFieldOnly) {
  FocusField();
  // Escape runs the end handler as Enter does, and stays hidden from the game even though focus is
  // gone by the time the frame begins.
  Feed({Key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, true)});
  EXPECT_FALSE(scene.input().backDown());
  EXPECT_EQ(ui.focusedField(), nullptr);
  EXPECT_EQ(ended, 1);
}

}  // namespace
}  // namespace eng
