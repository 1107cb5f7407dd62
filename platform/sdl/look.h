// The game's look on top of the plain drawing of the scene: the sky with depth and its
// parallax scenery, hazards drawn from their colliders with an ink outline and a shade,
// walls with joints, wind chevrons, the pickup's glow, the shaded balloon with its
// swinging string, its burst and its see-through blink, and the feedback of the UI
// (score bump, "+N", phase sweep, new best, pressed buttons, panel fades).
// All of it lives here, in the renderer: the scene holds no node of it, so a run without
// a window pays nothing for it. It only reads the scene; it never changes it.
#pragma once

#include <SDL.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/engine/math.h"
#include "platform/sdl/draw_list.h"
#include "platform/sdl/text.h"

namespace eng {

class Node;
class Picture;
class Scene;
class UiSystem;
class Collider;

class Look {
 public:
  Look(DrawList& draw, TextCache& text) : draw_(draw), text_(text) {}

  // Off: the sky is one colour and pictures are drawn as they are (tests of the plain
  // drawing switch it off).
  void SetEnabled(bool on) { enabled_ = on; }
  bool enabled() const { return enabled_; }
  // Parallax scenery behind the course (tests of hazard pixels switch it off).
  void SetScenery(bool on) { scenery_ = on; }
  bool reduceMotion() const { return reduceMotion_; }

  // Reads the clock, the comfort switch and what the UI shows; once a frame.
  void BeginFrame(const Scene& scene, const UiSystem* ui);
  // The sky: a gradient around the phase colour, then the scenery. camY: the camera's
  // world height; ppu: target pixels per world unit.
  void DrawSky(Color sky, float camY, float ppu, int w, int h);
  // World units -> target pixels of this frame's camera.
  void SetWorldFrame(const struct Affine& world) { world_ = world; }
  // Draws a picture in the look's own way; false: draw it plainly.
  bool DrawPicture(const Picture& pic, const struct Affine& xf);
  // What is drawn over the world: particles and the string.
  void DrawWorldOverlay();
  // What is drawn over the UI: "+N", the phase sweep, the new-best ribbon.
  void DrawUiOverlay(int w, int h, float uiScale);

  // UI feedback the UI renderer asks for.
  float LabelScale(const Node& node) const;    // the score bump
  bool LabelGold(const Node& node) const;      // score after a new best
  Color LabelPlate(const Node& node) const;    // dark plate behind the score on a light sky
  float CanvasAlpha(const Node& canvas) const; // fade-in of a panel
  float CanvasSlide(const Node& canvas) const; // pixels a panel still has to rise

  // The canvases shown this frame, in draw order (read once for the UI renderer too).
  const std::vector<Node*>& canvases() const { return canvases_; }
  // Number of live particles (for tests and the benchmark).
  size_t particles() const { return particles_.size(); }
  // Number of "+N" texts rising now.
  size_t risingTexts() const;

 private:
  struct Particle {
    Vec2 pos, vel;  // world units
    float life, age, size, spin, angle;
    Color color;
    bool text;      // a rising "+N" (UI space) instead of a petal
    std::string label;
  };
  void DrawHazard(const Picture& pic, const Collider& col, const Affine& xf);
  void DrawBalloon(const Picture& pic, const Affine& xf);
  void DrawString();
  void DrawWall(const Picture& pic, const Affine& xf);
  void DrawWind(const Collider& col, const Affine& xf, bool left);
  void DrawPickup(const Picture& pic, const Affine& xf);
  void RisePlus(int amount);
  void ObserveBalloon(const Scene& scene);
  void ObserveUi(const Scene& scene, const UiSystem& ui);
  void Burst(Vec2 at, Color tint);

  DrawList& draw_;
  TextCache& text_;
  bool enabled_ = true, scenery_ = true, reduceMotion_ = false;
  double now_ = 0, last_ = -1;
  float dt_ = 0;
  Affine world_{};
  Color sky_{};
  Color ink_{};
  int w_ = 0, h_ = 0;

  // The balloon, as observed.
  const Node* balloon_ = nullptr;
  bool colliderWas_ = true;
  bool burst_ = false;      // burst: the body is gone until it is revived or restarted
  float burstMinAlpha_ = 1;
  bool ghost_ = false;      // the two see-through seconds after a revive
  Vec2 lastPos_{};
  float vx_ = 0, tilt_ = 0;
  Color stringColor_{1, 1, 1, 1};
  bool stringSeen_ = false;
  // The main menu is up: the balloon waits behind the selected mode's button, which in a
  // wide window is too small to cover it, so it is not drawn at all.
  bool underMenu_ = false;
  std::vector<Vec2> string_, stringOld_;
  Vec2 anchor_{};

  // Feedback.
  std::vector<Particle> particles_;
  std::vector<Node*> canvases_;
  std::unordered_map<const Node*, float> lastX_;
  std::unordered_map<const Collider*, bool> inWind_;  // hazards' x, for the slide arrows
  std::unordered_map<const Node*, double> shownAt_;
  std::unordered_map<const Node*, bool> wasShown_;
  // What the last walk over the shown UI found, and for which tree and canvases.
  struct UiFound {
    unsigned long version = 0;
    std::vector<Node*> canvases;
    const Node *score = nullptr, *toBeat = nullptr, *reduce = nullptr;
  } uiFound_;
  const Node* scoreLabel_ = nullptr;
  const Node* toBeatLabel_ = nullptr;
  long lastHundreds_ = -1;
  double bumpAt_ = -10, bestAt_ = -10, sweepAt_ = -10;
  bool hadToBeat_ = false, newBest_ = false;
  Color lastSky_{-1, -1, -1, -1};
  int steadyFrames_ = 0;
  bool stormShown_ = false;
  Vec2 balloonScreen_{};
  // The revive pickup: where it was drawn this frame and the last, and whether it touched
  // the balloon then. One that touched it and has gone down to its parking place since
  // was taken (the game changes no label for it during a run).
  bool pickupSeen_ = false, pickupTouching_ = false;
  Vec2 pickupAt_{}, lastPickupAt_{};
};

}  // namespace eng
