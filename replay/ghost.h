// The ghost: a see-through balloon where the best run of the same mode (and start
// height) was after as much flight as the run under way. Only drawn: it has no collider,
// changes nothing in the run and is not recorded.
#pragma once

#include <vector>

#include "replay/format.h"

class GameManagerScr;
namespace eng {
class Node;
}

namespace replay {

class Ghost {
 public:
  static constexpr float kAlpha = 0.35f;
  // Makes the ghost's node (hidden) in the manager's scene, looking like the balloon.
  explicit Ghost(GameManagerScr& gm);
  // The path to follow (empty: no ghost for this run).
  void SetPath(std::vector<TrackPoint> path) { path_ = std::move(path); }
  bool hasPath() const { return !path_.empty(); }
  // Puts the ghost where the path was after `flightSeconds` of flight, or hides it when
  // the run is not flying or the path is over.
  void Follow(float flightSeconds, bool flying);
  eng::Node* node() const { return node_; }

 private:
  std::vector<TrackPoint> path_;
  eng::Node* node_ = nullptr;
};

}  // namespace replay
