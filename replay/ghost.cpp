// The ghost's node and its place along the best run's path.
#include "replay/ghost.h"

#include <cmath>

#include "core/game_manager.h"
#include "platform/engine/picture.h"
#include "platform/engine/scene.h"

namespace replay {

Ghost::Ghost(GameManagerScr& gm) {
  node_ = gm.scene().CreateNode("replayGhost");
  auto* pic = node_->addComponent<eng::Picture>();
  if (const eng::Picture* balloon = gm.playerSprite) {
    pic->shape = balloon->shape;
    pic->size = balloon->size;
    pic->offset = balloon->offset;
    pic->cornerRadius = balloon->cornerRadius;
    pic->thickness = balloon->thickness;
    pic->points = balloon->points;
    pic->sprite = balloon->sprite;
    // Under the balloon, so the player's own always shows on top.
    pic->layer = balloon->layer - 1;
  } else {
    pic->shape = eng::Picture::Shape::Circle;
    pic->size = {0.6f, 0.6f};
  }
  pic->color = eng::Color{0.85f, 0.92f, 1.0f, kAlpha};
  // The scale is copied here once, so a later change of the balloon's size does not reach the
  // ghost.
  if (gm.balloonTransform) node_->setLocalScale(gm.balloonTransform->localScale());
  node_->setActive(false);
}

void Ghost::Follow(float flightSeconds, bool flying) {
  const float at = flightSeconds / kTrackStep;
  // Testing `!(at >= 0)` refuses NaN as well as negative times. The empty path must be tested
  // before `size() - 1`, which would wrap around for it.
  if (!flying || path_.empty() || !(at >= 0) || at > static_cast<float>(path_.size() - 1)) {
    node_->setActive(false);
    return;
  }
  const size_t i = static_cast<size_t>(std::floor(at));
  // At exactly the last point i is the last index, so j is held to it and f is 0. Elsewhere the
  // ghost lies between two points: at = 2.25 gives i = 2, j = 3 and f = 0.25, a quarter of the
  // way.
  const size_t j = std::min(i + 1, path_.size() - 1);
  const float f = at - static_cast<float>(i);
  const float x = path_[i].x + (path_[j].x - path_[i].x) * f;
  const float y = path_[i].y + (path_[j].y - path_[i].y) * f;
  node_->setPosition(eng::Vec3(x, y, node_->position().z));
  node_->setActive(true);
}

}  // namespace replay
