// The look's feedback, read from what the UI shows: the score bump every 100 units, the
// new-best moment, "+N" on a gained revive, the sweep of a new phase, panel fades; and
// the frame clock with the "reduce motion" switch of the settings.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "platform/engine/camera.h"
#include "platform/engine/node.h"
#include "platform/engine/scene.h"
#include "platform/sdl/look.h"
#include "platform/sdl/look_palette.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/widgets.h"

namespace eng {

namespace {
constexpr double kBump = 0.25, kFade = 0.15, kSweep = 0.9, kBest = 1.6;
constexpr float kSlidePx = 28;

// The leading whole number of a label ("" or no digits: -1).
long Number(const Node* n) {
  const Label* l = n ? n->getComponent<Label>() : nullptr;
  if (!l || l->text.empty()) return -1;
  const char* s = l->text.c_str();
  while (*s && (*s < '0' || *s > '9')) ++s;
  if (!*s) return -1;
  return std::strtol(s, nullptr, 10);
}

float EaseOut(float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return 1 - (1 - t) * (1 - t);
}
}  // namespace

void Look::BeginFrame(const Scene& scene, const UiSystem* ui) {
  now_ = scene.time().realtime;
  dt_ = last_ < 0 ? 0.0f : static_cast<float>(now_ - last_);
  balloon_ = nullptr;
  stringSeen_ = false;
  pickupSeen_ = false;
  // Particles age in real time.
  for (Particle& p : particles_) {
    p.age += dt_;
    if (p.text) continue;  // "+N" rises by its age, in screen pixels
    p.pos = p.pos + p.vel * dt_;
    p.vel.y -= 5.0f * dt_;
    p.angle += p.spin * dt_;
  }
  particles_.erase(std::remove_if(particles_.begin(), particles_.end(), [](const Particle& p) { return p.age >= p.life; }),
                   particles_.end());
  if (ui) ObserveUi(scene, *ui);
  // The sky starting to move on its own, outside a storm, is a new phase.
  if (const Camera* cam = scene.mainCamera()) {
    Color s = cam->backgroundColor;
    bool moved = std::fabs(s.r - lastSky_.r) + std::fabs(s.g - lastSky_.g) + std::fabs(s.b - lastSky_.b) > 0.002f;
    // The storm's effect hangs under the camera.
    bool storm = false;
    for (const Node* c : cam->node().children())
      if (c->name() == "stormVisual3") storm = c->activeInHierarchy();
    if (moved && steadyFrames_ > 30 && !storm && !stormShown_ && lastSky_.r >= 0 && scoreLabel_) {
      sweepAt_ = now_;
      PlayLookCue("chime");
    }
    if (storm && !stormShown_ && lastSky_.r >= 0) PlayLookCue("storm");
    steadyFrames_ = moved ? 0 : steadyFrames_ + 1;
    stormShown_ = storm;
    lastSky_ = s;
  }
  last_ = now_;
}

void Look::ObserveUi(const Scene& scene, const UiSystem& ui) {
  const Node *score = nullptr, *toBeat = nullptr, *reduce = nullptr;
  // After a long gap between drawn frames (the first, a screenshot) what is shown counts
  // as shown all along.
  bool first = last_ < 0 || dt_ > 0.1f;
  // Only shown canvases are listed: one missing since the last frame was hidden.
  std::unordered_map<const Node*, bool> was;
  was.swap(wasShown_);
  canvases_ = ui.Canvases();
  // One walk over the shown UI for the few widgets the feedback reads.
  std::function<void(const Node&)> walk = [&](const Node& n) {
    const std::string& name = n.name();
    if (!score && name == "scoreText") score = &n;
    else if (!toBeat && name == "scoreToBeat") toBeat = &n;
    else if (!reduce && name == "reduceMotionToggle") reduce = &n;
    for (const Node* c : n.children()) walk(*c);
  };
  // The walk reads only the tree's shape and names: it is redone when that or the list
  // of shown canvases changed.
  const bool walked = uiFound_.version == scene.structureVersion() && uiFound_.canvases == canvases_;
  underMenu_ = false;
  for (const Node* canvas : canvases_) {
    if (canvas->name() == "MenuCanvas") underMenu_ = true;
    if (!first && !was.count(canvas)) shownAt_[canvas] = now_;
    wasShown_[canvas] = true;
    if (!walked) walk(*canvas);
  }
  if (walked) {
    score = uiFound_.score;
    toBeat = uiFound_.toBeat;
    reduce = uiFound_.reduce;
  } else {
    uiFound_ = {scene.structureVersion(), canvases_, score, toBeat, reduce};
  }
  // The switch sits in the settings panel, hidden most of the time.
  if (!reduce)
    for (const Node* root : scene.roots())
      if (root->name() == "SettingsCanvas")
        for (const Node* c : root->children())
          if (c->name() == "reduceMotionToggle") reduce = c;
  if (const Toggle* t = reduce ? reduce->getComponent<Toggle>() : nullptr) reduceMotion_ = t->isOn();
  // The score: a bump at every hundred; the distance label emptying mid-run is a new best.
  scoreLabel_ = score && score->activeInHierarchy() ? score : nullptr;
  toBeatLabel_ = toBeat && toBeat->activeInHierarchy() ? toBeat : nullptr;
  long value = Number(scoreLabel_);
  if (value >= 0) {
    long hundreds = value / 100;
    if (lastHundreds_ >= 0 && hundreds > lastHundreds_) bumpAt_ = now_;
    lastHundreds_ = hundreds;
    bool hasToBeat = Number(toBeat) >= 0;
    if (hadToBeat_ && !hasToBeat && value > 0) {
      bestAt_ = now_;
      newBest_ = true;
      PlayLookCue("best");
    }
    hadToBeat_ = hasToBeat;
  } else {
    lastHundreds_ = -1;
    hadToBeat_ = false;
    newBest_ = false;
  }
}

void Look::RisePlus(int amount) {
  Particle p{};
  p.text = true;
  p.life = 1.1f;
  p.pos = balloonScreen_;
  p.vel = {0, -90};
  p.label = "+" + std::to_string(amount);
  p.color = look::kGold;
  particles_.push_back(p);
  Particle ring = p;
  ring.label.clear();
  ring.life = 0.35f;
  ring.vel = {0, 0};
  if (!reduceMotion_) particles_.push_back(ring);
}

size_t Look::risingTexts() const {
  return static_cast<size_t>(
      std::count_if(particles_.begin(), particles_.end(), [](const Particle& p) { return p.text && !p.label.empty(); }));
}

float Look::LabelScale(const Node& node) const {
  if (!enabled_ || reduceMotion_ || &node != scoreLabel_) return 1;
  double t = now_ - bumpAt_;
  if (t < 0 || t > kBump) return 1;
  return 1 + 0.18f * std::sin(static_cast<float>(t / kBump) * 3.14159265f);
}

bool Look::LabelGold(const Node& node) const { return enabled_ && newBest_ && &node == scoreLabel_; }

Color Look::LabelPlate(const Node& node) const {
  if (!enabled_ || !scoreLabel_ || (&node != scoreLabel_ && &node != toBeatLabel_)) return {0, 0, 0, 0};
  return look::HudPlate(look::SkyTop(sky_));
}

float Look::CanvasAlpha(const Node& canvas) const {
  if (!enabled_) return 1;
  auto it = shownAt_.find(&canvas);
  if (it == shownAt_.end()) return 1;
  return EaseOut(static_cast<float>((now_ - it->second) / kFade));
}

float Look::CanvasSlide(const Node& canvas) const {
  if (!enabled_ || reduceMotion_) return 0;
  auto it = shownAt_.find(&canvas);
  if (it == shownAt_.end()) return 0;
  return (1 - EaseOut(static_cast<float>((now_ - it->second) / kFade))) * kSlidePx;
}

void Look::DrawUiOverlay(int w, int h, float uiScale) {
  if (!enabled_) return;
  if (balloon_) balloonScreen_ = world_({lastPos_.x, lastPos_.y + 0.6f});
  std::vector<Vec2> v;
  // The phase sweep: a pale band running down the sky with three chevrons.
  double ts = now_ - sweepAt_;
  if (!reduceMotion_ && ts >= 0 && ts < kSweep) {
    float k = static_cast<float>(ts / kSweep);
    float y = -h * 0.15f + k * h * 1.3f, bandH = h * 0.12f;
    float a = std::sin(k * 3.14159265f);
    draw_.FillRect(0, y - bandH / 2, static_cast<float>(w), bandH, ToSdlColor({1, 1, 1, 0.16f * a}));
    for (int i = 0; i < 3; ++i) {
      float cx = w / 2.0f, cy = h * 0.32f + i * 34 * uiScale, s = 26 * uiScale;
      v = {{cx - s, cy + s * 0.5f}, {cx, cy - s * 0.5f}, {cx + s, cy + s * 0.5f}};
      Affine id;
      draw_.FillPolyline(id, v, 8 * uiScale, ToSdlColor({1, 1, 1, 0.8f * a * (1 - i * 0.25f)}));
    }
  }
  // The new best: a gold star ribbon under the score.
  double tb = now_ - bestAt_;
  if (tb >= 0 && tb < kBest && scoreLabel_) {
    float a = tb < 0.2 ? static_cast<float>(tb / 0.2) : tb > kBest - 0.4 ? static_cast<float>((kBest - tb) / 0.4) : 1;
    TextRequest req;
    req.text = "\u2605 \u2605 \u2605";
    req.fontSize = 40;
    req.pixelsPerUnit = uiScale;
    req.color = look::kGold;
    req.bold = true;
    if (const TextTexture* t = text_.Get(req); t && t->texture)
      draw_.Copy(t->texture, nullptr,
                 {std::round((w - t->w) / 2.0f), std::round(h * 0.2f), static_cast<float>(t->w), static_cast<float>(t->h)},
                 SDL_Color{255, 255, 255, static_cast<Uint8>(255 * std::clamp(a, 0.0f, 1.0f))});
  }
  // "+N" and its flash ring.
  for (const Particle& p : particles_) {
    if (!p.text) continue;
    float k = p.age / p.life;
    if (p.label.empty()) {
      float r = (20 + 70 * k) * uiScale;
      v.clear();
      EllipseOutline({0, 0}, {2 * r, 2 * r}, QuarterSegments(r), v);
      Affine xf;
      xf.tx = p.pos.x;
      xf.ty = p.pos.y;
      draw_.FillConvex(xf, v, ToSdlColor({1, 0.95f, 0.7f, 0.35f * (1 - k)}));
      continue;
    }
    TextRequest req;
    req.text = p.label;
    req.fontSize = 64;
    req.pixelsPerUnit = uiScale;
    req.color = p.color;
    req.bold = true;
    if (const TextTexture* t = text_.Get(req); t && t->texture) {
      float y = p.pos.y + p.vel.y * p.age * (reduceMotion_ ? 0 : 1);
      draw_.Copy(t->texture, nullptr,
                 {std::round(p.pos.x - t->w / 2.0f), std::round(y - t->h), static_cast<float>(t->w),
                  static_cast<float>(t->h)},
                 SDL_Color{255, 255, 255, static_cast<Uint8>(255 * std::clamp(1.5f * (1 - k), 0.0f, 1.0f))});
    }
  }
}

}  // namespace eng
