// A tiny scene for UI tests: a canvas at the reference size, helpers that place
// rectangles and widgets on it, and a log of handler calls.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/scene.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/widgets.h"

namespace eng::testing {

class UiScene : public ::testing::Test {
 public:
  UiScene() : ui(scene) {
    scene.SetScreenSize(1080, 1920);
    canvas = scene.CreateNode("Canvas");
    canvas->addComponent<Canvas>();
  }

  // A rectangle centred at (x, y) canvas units from the parent's centre.
  Node* Rect(const std::string& name, Node* parent, float x, float y, float w, float h) {
    Node* n = scene.CreateNode(name, parent ? parent : canvas);
    n->setLocalPosition({x, y});
    n->addComponent<UiRect>()->size = {w, h};
    return n;
  }
  // A full-size panel that blocks the pointer.
  Node* Panel(const std::string& name, Node* parent = nullptr) {
    Node* n = scene.CreateNode(name, parent ? parent : canvas);
    n->addComponent<UiRect>()->stretch = true;
    n->addComponent<Image>();
    return n;
  }
  Node* ButtonNode(const std::string& name, Node* parent, float x, float y, const std::string& handler = "tap") {
    Node* n = Rect(name, parent, x, y, 200, 100);
    n->addComponent<Image>();
    n->addComponent<Button>()->handler = handler;
    return n;
  }

  // Records every call of `name` with its argument.
  void Listen(const std::string& name) {
    scene.handlers().Add(name, [this, name](const HandlerArg& a) { calls.push_back({name, a}); });
  }

  Vec2 Centre(const Node& n) const {
    ScreenRect r = ui.RectOf(n);
    return {r.x + r.w / 2, r.y + r.h / 2};
  }

  // One frame of pointer input at `p`: press, hold or release as asked.
  void PointerFrame(Vec2 p, bool press, bool release) {
    scene.input().pointerMove(p);
    if (press) scene.input().pointerPress(p);
    if (release) scene.input().pointerRelease();
    scene.input().BeginFrame(1.0f / 60);
    ui.ProcessPointer();
  }
  void Tap(Vec2 p) { PointerFrame(p, true, true); }

  struct Call {
    std::string name;
    HandlerArg arg;
  };
  Scene scene;
  UiSystem ui;
  Node* canvas = nullptr;
  std::vector<Call> calls;
};

}  // namespace eng::testing
