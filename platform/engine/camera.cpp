// Orthographic camera: screen pixels (origin top left) to world units and back.
#include "platform/engine/camera.h"

#include "platform/engine/scene.h"

namespace eng {

// Maps screen pixels to world units and back from the node's position, the half height and the
// aspect ratio, reading the scene's screen size on each call.
float Camera::aspect() const {
  const Scene& s = scene();
  return s.screenHeight() > 0 ? static_cast<float>(s.screenWidth()) / static_cast<float>(s.screenHeight()) : 1.0f;
}

Vec3 Camera::ScreenToWorldPoint(Vec2 screen) const {
  const Scene& s = scene();
  float w = s.screenWidth() > 0 ? static_cast<float>(s.screenWidth()) : 1.0f;
  float h = s.screenHeight() > 0 ? static_cast<float>(s.screenHeight()) : 1.0f;
  Vec3 cam = node().position();
  // Pixel y grows downwards and world y upwards, hence the flip. On an 800 x 400 screen with size
  // 5 and the camera at (0,0), pixel (800,0) becomes (10,5).
  return {cam.x + (screen.x / w * 2 - 1) * orthographicSize * aspect(), cam.y + (1 - screen.y / h * 2) * orthographicSize,
          0};
}

Vec2 Camera::WorldToScreenPoint(Vec3 world) const {
  const Scene& s = scene();
  float w = s.screenWidth() > 0 ? static_cast<float>(s.screenWidth()) : 1.0f;
  float h = s.screenHeight() > 0 ? static_cast<float>(s.screenHeight()) : 1.0f;
  Vec3 cam = node().position();
  float halfW = orthographicSize * aspect(), halfH = orthographicSize;
  // A zero size or zero screen width would divide by zero below.
  if (halfW == 0 || halfH == 0) return {w / 2, h / 2};
  return {((world.x - cam.x) / halfW + 1) / 2 * w, (1 - (world.y - cam.y) / halfH) / 2 * h};
}

}  // namespace eng
