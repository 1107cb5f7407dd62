// Pictures: what a node looks like in the world. Vector shapes made of triangles
// (rectangles, rounded rectangles, circles, ellipses, capsules, polygons, lines) or a
// PNG sprite, each with a colour including alpha. Drawn by layer, then tree order.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/behaviour.h"
#include "platform/engine/math.h"

namespace eng {

class Picture : public Component {
 public:
  enum class Shape { Rect, RoundedRect, Circle, Ellipse, Capsule, Polygon, Line, Sprite };
  Shape shape = Shape::Rect;
  Vec2 size{1, 1};             // width and height in local units (circle: diameter)
  Vec2 offset{};               // centre relative to the node, local units
  float cornerRadius = 0.1f;   // RoundedRect
  float thickness = 0.05f;     // Line
  std::vector<Vec2> points;    // Polygon (convex or simple, counter-clockwise) / Line (polyline)
  std::string sprite;          // Sprite: asset name
  Color color{};
  int layer = 0;               // larger draws later (on top)
  bool visible = true;
};

}  // namespace eng
