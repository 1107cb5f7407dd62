// The user-interface toolkit: retained widgets that are scene nodes, so panels reach
// their widgets by child index. Layout is in reference-canvas units (portrait
// 1080 x 1920 by default), scaled to the window (see Canvas).
//
// A UI node's local position is its offset, in canvas units, from its anchor point in
// the parent's rectangle (y up). Scale multiplies size and children. A node with no
// UiRect takes its parent's rectangle.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/behaviour.h"
#include "platform/engine/handlers.h"
#include "platform/engine/math.h"

namespace eng {

// Root of a UI tree. Everything under it is drawn in screen space above the world,
// in tree order (later siblings on top).
class Canvas : public Component {
 public:
  Vec2 referenceSize{1080, 1920};
  int sortOrder = 0;  // canvases with a larger order draw (and take the pointer) on top
};

// Where a UI node sits in its parent's rectangle.
class UiRect : public Component {
 public:
  Vec2 anchor{0.5f, 0.5f};  // point of the parent's rect, 0..1 each (0,0 bottom left)
  Vec2 pivot{0.5f, 0.5f};   // point of this rect placed at anchor + offset
  Vec2 size{100, 100};      // canvas units
  bool stretch = false;     // fill the parent rect (size then adds to it)
};

// A filled rectangle, rounded rectangle or circle; also the picture of buttons,
// panels and fill bars. fillAmount < 1 draws only the left part (horizontal fill).
class Image : public Component {
 public:
  enum class Shape { Rect, RoundedRect, Circle, Sprite };
  Shape shape = Shape::Rect;
  Color color{};
  float cornerRadius = 24;   // canvas units, RoundedRect
  std::string sprite;        // Sprite: asset name (flags are drawn sprites)
  float fillAmount = 1;      // 0..1
  bool fillHorizontal = false;
  // A panel image blocks the pointer from reaching what lies below it.
  bool raycastTarget = true;
};

class Label : public Component {
 public:
  enum class Align { Left, Center, Right };
  std::string text;
  float fontSize = 48;  // canvas units
  Color color{1, 1, 1, 1};
  Align align = Align::Center;
  bool wrap = true;
  bool bold = false;
  // Key of a text of our own (assets/texts/*.json) that replaces `text` at every change
  // of language; empty for labels the game fills itself.
  std::string textKey;
  // Labels are text, never markup; see RichLabel for the leaderboard.
  virtual ~Label() = default;
};

// A label that understands <size=N>, <color=#RRGGBB> and <sprite="SET" index="N"> with
// their closing tags. Text from outside (a player's name) goes through Escape() first,
// so it can never open a tag.
class RichLabel : public Label {
 public:
  struct Run {
    std::string text;   // empty for a sprite
    float size;         // font size of the run
    Color color;
    bool newline = false;
    std::string spriteSet;  // set when the run is an inline sprite
    int spriteIndex = -1;
  };
  // Splits `markup` into styled runs; unknown or malformed tags stay as text.
  static std::vector<Run> Parse(const std::string& markup, float baseSize, Color baseColor);
  // Makes outside text safe to put into markup.
  static std::string Escape(const std::string& text);

  // How the renderer lays the markup out (the markup itself stays as it is): `rows`
  // draws each line as a table row (its first run a rank column, its last run a score
  // right-aligned, the runs between the name), with every markup size times
  // `markupScale` (shrunk so the rows fit the box); the row whose name equals
  // `highlight` is marked.
  bool rows = false;
  float markupScale = 1;
  std::string highlight;
};

// A pressable control. Draws with the Image on the same node; darkens while pressed.
class Button : public Component {
 public:
  std::string handler;  // name in the HandlerTable
  HandlerArg arg;       // argument passed to the handler (e.g. a language code)
  bool interactable = true;
  bool pressed = false;  // pointer went down on it and is still held
};

class Slider : public Component {
 public:
  std::string handler;  // called with the slider's node whenever the value changes
  float minValue = 0, maxValue = 1;
  bool wholeNumbers = false;
  bool interactable = true;
  Color trackColor{0.2f, 0.2f, 0.25f, 1}, fillColor{1, 0.8f, 0.3f, 1}, knobColor{1, 1, 1, 1};

  float value() const { return value_; }
  // Clamps to the range (and rounds when wholeNumbers); calls the handler if it changed.
  void setValue(float v);
  void setValueWithoutNotify(float v);
  float normalized() const;

 private:
  float value_ = 0;
};

class Toggle : public Component {
 public:
  std::string handler;  // called with the toggle's node whenever isOn changes
  bool interactable = true;
  Color onColor{0.3f, 0.8f, 0.4f, 1}, offColor{0.35f, 0.35f, 0.4f, 1};

  bool isOn() const { return isOn_; }
  // Calls the handler if the state changed, also when code sets it.
  void setIsOn(bool on);
  void setIsOnWithoutNotify(bool on) { isOn_ = on; }

 private:
  bool isOn_ = false;
};

class TextField : public Component {
 public:
  std::string handler;      // end of editing (Enter or focus loss), called with the node
  std::string text;         // UTF-8
  std::string placeholder;  // shown while empty
  int characterLimit = 0;   // 0: none; counted in code points
  // When set, only letters (of any script) and digits are accepted, plus the characters
  // of alsoAllowed; other typed characters are dropped.
  bool lettersDigitsOnly = false;
  std::string alsoAllowed;  // UTF-8
  bool interactable = true;
  bool focused = false;
  float fontSize = 48;
  Color textColor{1, 1, 1, 1};
};

}  // namespace eng
