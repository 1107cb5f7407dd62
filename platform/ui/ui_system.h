// The UI system: lays out canvases on the screen, routes the pointer and the keyboard
// to widgets (the topmost shown widget under the pointer takes it; a shown panel blocks
// what lies below), and lets scripts and tests use a widget as a player would.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/math.h"

namespace eng {

class Scene;
class Node;

// A rectangle in screen pixels, origin top left.
struct ScreenRect {
  float x = 0, y = 0, w = 0, h = 0;
  bool contains(Vec2 p) const { return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h; }
};

class UiSystem {
 public:
  explicit UiSystem(Scene& scene) : scene_(scene) {}

  // Screen rectangle of a UI node (under a Canvas) for the scene's screen size.
  ScreenRect RectOf(const Node& node) const;
  // Pixels per canvas unit for the current screen size.
  float CanvasScale(const Node& canvasNode) const;
  // Canvas roots in draw order (bottom first).
  // Only canvases active in the hierarchy; equal orders keep tree order.
  std::vector<Node*> Canvases() const;
  // The widget node that would take the pointer at p (null: none; the world gets it).
  Node* HitTest(Vec2 screen) const;
  // True when the pointer is over shown UI (so the game should not treat it as a touch).
  bool PointerOverUi(Vec2 screen) const { return HitTest(screen) != nullptr; }

  // Once per frame, after input edges are known (Scene::onInput).
  void ProcessPointer();
  // The current pointer gesture went down on UI (true from its down frame through its
  // up frame), so the game can ignore it as a steering touch.
  bool pointerCapturedByUi() const { return captured_; }
  // Keyboard for the focused text field.
  void OnTextInput(const std::string& utf8);
  void OnKeyEnter();
  void OnKeyBackspace();
  Node* focusedField() const { return focused_; }
  void Unfocus();  // ends editing (calls the end-of-editing handler)

  // Player-like use by name, for scripts and tests. Each returns "" on success or a
  // message saying why a player could not do it (hidden, covered, not interactable,
  // not that kind of widget).
  std::string Press(Node& widget);
  std::string Slide(Node& widget, float value);
  std::string SetToggle(Node& widget, bool on);
  std::string Type(Node& widget, const std::string& utf8);

 private:
  std::string CheckReachable(Node& widget) const;
  Scene& scene_;
  Node* pressed_ = nullptr;   // button or slider under a held pointer
  Node* focused_ = nullptr;   // text field being edited
  bool captured_ = false;     // see pointerCapturedByUi
  // The canvases in tree order as of the scene's structure version (walked again only
  // when the tree changes shape; the order by sortOrder is taken fresh each time).
  mutable std::vector<Node*> canvases_;
  mutable unsigned long canvasesVersion_ = 0;
};

}  // namespace eng
