// LocalAdService: the desktop edition's rewarded video, a promotion of the game played
// on a panel of the scene, with its outcomes told to the listeners from Poll.
#include "platform/local/local_ads.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "platform/engine/node.h"
#include "platform/engine/scene.h"
#include "platform/ui/widgets.h"

namespace eng {

namespace {

// Searches depth first and tests a child before its descendants. The name of `n` itself is not
// compared, and a null `n` gives null, so lookups can be nested.
Node* FindBelow(Node* n, const std::string& name) {
  if (!n) return nullptr;
  for (size_t i = 0; i < n->childCount(); ++i) {
    Node* c = n->child(i);
    if (!c) continue;
    if (c->name() == name) return c;
    if (Node* deeper = FindBelow(c, name)) return deeper;
  }
  return nullptr;
}

// The whole string must be one finite number of zero or more. "3s" fails because strtod stops
// before the "s". errno is cleared first because strtod sets it on a range error but does not
// reset it. `out` is written only on success.
bool ReadNumber(const std::string& s, double& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(s.c_str(), &end);
  if (errno != 0 || end != s.c_str() + s.size() || !std::isfinite(v) || v < 0) return false;
  out = v;
  return true;
}

bool ReadFlag(const std::string& s, bool& out) {
  // The comma expression stores the flag and then yields true, so the return value reports that
  // the text was readable, not what the flag is.
  if (s == "1" || s == "true" || s == "on") return out = true, true;
  if (s == "0" || s == "false" || s == "off") return out = false, true;
  return false;
}

// The sky of the video passes through the first phases' colours, as a climb does.
const Color kSkies[] = {{0.561f, 0.827f, 0.957f, 1}, {0.435f, 0.698f, 0.902f, 1}, {0.549f, 0.608f, 0.816f, 1},
                        {0.722f, 0.557f, 0.722f, 1}, {0.816f, 0.549f, 0.549f, 1}};

}  // namespace

// Parts are read into a copy, so a bad part late in the text leaves `out` as it was. For
// "ready=0,seconds=3" the first comma is at 7 and reading resumes at 8; the second part ends at
// 17, which sets pos to 18 and ends the loop. Empty parts are skipped, so an empty text succeeds
// and changes nothing.
std::string ParseLocalAdSettings(const std::string& text, LocalAdSettings& out) {
  LocalAdSettings s = out;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t comma = text.find(',', pos);
    if (comma == std::string::npos) comma = text.size();
    const std::string part = text.substr(pos, comma - pos);
    pos = comma + 1;
    if (part.empty()) continue;
    const size_t eq = part.find('=');
    const std::string key = part.substr(0, eq);
    // A part without "=" becomes a key with an empty value, which both readers refuse. It ends in
    // the same message as an unknown key, for which `ok` stays false.
    const std::string value = eq == std::string::npos ? "" : part.substr(eq + 1);
    bool ok = false;
    if (key == "ready") ok = ReadFlag(value, s.ready);
    else if (key == "fails") ok = ReadFlag(value, s.fails);
    else if (key == "seconds") ok = ReadNumber(value, s.playSeconds);
    else if (key == "skip") ok = ReadNumber(value, s.skipAfterSeconds);
    else if (key == "load") ok = ReadNumber(value, s.loadSeconds);
    if (!ok) return "ad settings: cannot read \"" + part + "\" (ready=0|1, fails=0|1, seconds=S, skip=S, load=S)";
  }
  out = s;
  return "";
}

void LocalAdService::AddListener(AdListener* l) {
  // A listener registered twice would be told each outcome twice.
  if (l && std::find(listeners_.begin(), listeners_.end(), l) == listeners_.end()) listeners_.push_back(l);
}

void LocalAdService::RemoveListener(AdListener* l) { std::erase(listeners_, l); }

void LocalAdService::Initialize(const std::string& gameId) {
  gameId_ = gameId;
  initialized_ = !gameId.empty();
  if (!initialized_) {
    // For an Error the placement field carries the message, and Deliver passes it to OnAdError.
    outcomes_.push_back({Event::Error, "no game identifier: videos cannot be loaded"});
    return;
  }
  // Loading is timed from the last Poll, since now_ changes only there.
  loadedAt_ = now_ + settings_.loadSeconds;
  readyReported_ = false;
}

bool LocalAdService::IsReady(const std::string& /*placement*/) const {
  return initialized_ && settings_.ready && !playing_ && now_ >= loadedAt_;
}

void LocalAdService::Show(const std::string& placement) {
  // A refusal queues a Failed result and leaves the state of a video that is already playing
  // untouched.
  if (!initialized_ || settings_.fails || !settings_.ready || playing_) return Fail(placement);
  playing_ = true;
  skipped_ = false;
  placement_ = placement;
  started_ = now_;
  outcomes_.push_back({Event::Started, placement});
  DrawPanel();
}

void LocalAdService::Skip() {
  // Only once the control is offered.
  if (playing_ && now_ - started_ >= settings_.skipAfterSeconds) skipped_ = true;
}

double LocalAdService::progress() const {
  if (!playing_) return 0;
  // A video without length counts as complete, which also avoids dividing by zero.
  if (settings_.playSeconds <= 0) return 1;
  return std::clamp((now_ - started_) / settings_.playSeconds, 0.0, 1.0);
}

// The clock moves first, so everything below and every call until the next Poll sees the same
// time. With the default settings, a video started at 10 ends at the first Poll from 15 on; if
// that comes at exactly 15, the next is ready from 15.5.
void LocalAdService::Poll(double realtime) {
  now_ = realtime;
  if (playing_ && (skipped_ || realtime - started_ >= settings_.playSeconds)) {
    playing_ = false;
    // A skip wins when the length has passed in the same Poll.
    outcomes_.push_back({Event::Finished, placement_, skipped_ ? AdListener::Result::Skipped : AdListener::Result::Finished});
    // The next video loads.
    loadedAt_ = realtime + settings_.loadSeconds;
    readyReported_ = false;
  }
  if (!readyReported_ && IsReady("")) {
    readyReported_ = true;
    for (const std::string& p : settings_.placements) outcomes_.push_back({Event::Ready, p});
  }
  DrawPanel();
  // Swapping the queue out lets a listener call Show while being told: the new outcome joins the
  // emptied queue and goes out at the next Poll, without disturbing this loop.
  std::vector<Outcome> due;
  due.swap(outcomes_);
  for (const Outcome& o : due) Deliver(o);
}

void LocalAdService::Deliver(const Outcome& o) {
  // A listener may add or remove listeners while being told.
  std::vector<AdListener*> listeners = listeners_;
  for (AdListener* l : listeners) {
    // A listener removed by an earlier one may already be destroyed, so the pointer is looked up
    // in the live list before it is used. One added meanwhile first hears the next outcome.
    if (std::find(listeners_.begin(), listeners_.end(), l) == listeners_.end()) continue;
    switch (o.event) {
      case Event::Ready: l->OnAdReady(o.placement); break;
      case Event::Started: l->OnAdStarted(o.placement); break;
      case Event::Finished: l->OnAdFinished(o.placement, o.result); break;
      case Event::Error: l->OnAdError(o.placement); break;
    }
  }
}

void LocalAdService::AttachPanel(Scene& scene, const std::string& canvasName) {
  // Clears the old parts first, or captions and obstacles would pile up over repeated attachments.
  DetachPanel();
  panel_ = scene.Find(canvasName);
  if (!panel_) return;
  skip_ = FindBelow(panel_, "skipButton");
  balloon_ = FindBelow(panel_, "balloon");
  heart_ = FindBelow(panel_, "heart");
  sky_ = FindBelow(panel_, "sky");
  title_ = FindBelow(panel_, "gameTitle");
  countdown_ = FindBelow(panel_, "countdown");
  progressFill_ = FindBelow(FindBelow(panel_, "progress"), "fill");
  if (Node* captions = FindBelow(panel_, "captions"))
    for (size_t i = 0; i < captions->childCount(); ++i) captions_.push_back(captions->child(i));
  if (Node* obstacles = FindBelow(panel_, "obstacles"))
    for (size_t i = 0; i < obstacles->childCount(); ++i) {
      Node* o = obstacles->child(i);
      // The starting position is kept because DrawPanel computes each place from it and the
      // elapsed time, so no error builds up over frames.
      obstacles_.push_back({o, o->localPosition().x, o->localPosition().y});
    }
  if (skip_)
    if (auto* b = skip_->getComponent<Button>()) b->handler = kSkipHandler;
  // The handler captures this service, which must therefore still exist whenever the scene calls
  // it.
  scene.handlers().Add0(kSkipHandler, [this] { Skip(); });
  DrawPanel();
}

void LocalAdService::AbandonVideo() {
  if (!playing_) return;
  playing_ = false;
  // Drops the Started or Finished outcomes still queued for this placement. Ready outcomes stay.
  outcomes_.erase(std::remove_if(outcomes_.begin(), outcomes_.end(),
                                 [&](const Outcome& o) { return o.placement == placement_ && o.event != Event::Ready; }),
                  outcomes_.end());
  if (panel_) panel_->setActive(false);
  loadedAt_ = now_ + settings_.loadSeconds;
  readyReported_ = false;
}

// Only forgets the pointers; the nodes belong to the scene. A playing video runs on unseen, as
// DrawPanel returns without a panel.
void LocalAdService::DetachPanel() {
  panel_ = skip_ = balloon_ = heart_ = sky_ = title_ = countdown_ = progressFill_ = nullptr;
  captions_.clear();
  obstacles_.clear();
}

void LocalAdService::DrawPanel() {
  if (!panel_) return;
  panel_->setActive(playing_);
  if (!playing_) return;
  const float t = static_cast<float>(now_ - started_);
  // The lower bound keeps the division below defined for a video of zero length.
  const float length = static_cast<float>(std::max(settings_.playSeconds, 0.01));
  const float f = std::clamp(t / length, 0.0f, 1.0f);
  if (skip_) skip_->setActive(t >= settings_.skipAfterSeconds);
  // Rounds the remaining time up: 1.2 s into a 5 s video, 3.8 s remain and the label reads 4.
  if (countdown_)
    if (Node* label = countdown_->child(0))
      if (auto* l = label->getComponent<Label>())
        l->text = std::to_string(static_cast<int>(std::ceil(std::max(0.0f, length - t))));
  if (progressFill_)
    if (auto* img = progressFill_->getComponent<Image>()) img->fillAmount = f;
  // The sky darkens through the phases while the course streams down past the balloon.
  if (sky_)
    if (auto* img = sky_->getComponent<Image>()) {
      // Five colours make four blends. At f = 0.6, k is 2.4, so the third and fourth colours mix
      // at 0.4. At f = 1, k is 4 and the cap holds i at 3, which keeps i + 1 inside the table and
      // gives the last colour.
      const float k = f * (std::size(kSkies) - 1);
      const size_t i = std::min(static_cast<size_t>(k), std::size(kSkies) - 2);
      img->color = Lerp(kSkies[i], kSkies[i + 1], k - static_cast<float>(i));
    }
  const float span = 2400, speed = 520;
  for (const Part& p : obstacles_) {
    // Wraps the fall into -1200..1200. With baseY 0 and t = 3 the sum is -360; fmod keeps the
    // sign, so 2400 is added, and 2040 - 1200 places the part at 840, near the top again.
    float y = std::fmod(p.baseY - speed * t + span / 2, span);
    if (y < 0) y += span;
    p.node->setLocalPosition(Vec3(p.baseX, y - span / 2, 0));
  }
  if (balloon_) {
    const float sway = 170 * std::sin(t * 2.1f);
    balloon_->setLocalPosition(Vec3(sway, -250 + 40 * std::sin(t * 1.3f), 0));
    // The cosine matches the sway's sine: the tilt is greatest in mid-swing, where the balloon
    // moves fastest, and zero at the turning points.
    balloon_->setLocalRotation(-12 * std::cos(t * 2.1f));
  }
  if (heart_) {
    // Visible for the same stretch as the third caption, 2.75 s to 4.25 s of a 5 s video.
    heart_->setActive(f >= 0.55f && f < 0.85f);
    const float pulse = 1 + 0.15f * std::sin(t * 9);
    heart_->setLocalScale(Vec2(pulse, pulse));
  }
  // Three captions, then the game's name.
  const size_t shown = f < 0.3f ? 0 : f < 0.55f ? 1 : f < 0.85f ? 2 : 3;
  for (size_t i = 0; i < captions_.size(); ++i) captions_[i]->setActive(i == shown);
  if (title_) title_->setActive(shown == 3);
}

}  // namespace eng
