// LocalAdService: a timed stand-in for a rewarded video.
#include "platform/local/local_ads.h"

#include <algorithm>

namespace eng {

void LocalAdService::AddListener(AdListener* l) {
  if (l && std::find(listeners_.begin(), listeners_.end(), l) == listeners_.end()) listeners_.push_back(l);
}

void LocalAdService::RemoveListener(AdListener* l) { std::erase(listeners_, l); }

bool LocalAdService::IsReady(const std::string& /*placement*/) const { return settings_.ready; }

void LocalAdService::Show(const std::string& placement) {
  if (gameId_.empty() || settings_.fails || !settings_.ready || playing_) {
    outcomes_.push_back({placement, AdListener::Result::Failed});
    return;
  }
  playing_ = true;
  skipped_ = false;
  placement_ = placement;
  started_ = now_;
}

void LocalAdService::Skip() {
  if (playing_) skipped_ = true;
}

double LocalAdService::progress() const {
  if (!playing_) return 0;
  if (settings_.playSeconds <= 0) return 1;
  return std::clamp((now_ - started_) / settings_.playSeconds, 0.0, 1.0);
}

void LocalAdService::Poll(double realtime) {
  now_ = realtime;
  if (playing_ && (skipped_ || realtime - started_ >= settings_.playSeconds)) {
    playing_ = false;
    outcomes_.push_back({placement_, skipped_ ? AdListener::Result::Skipped : AdListener::Result::Finished});
  }
  std::vector<Outcome> due;
  due.swap(outcomes_);
  for (const Outcome& o : due) Deliver(o);
}

void LocalAdService::Deliver(const Outcome& o) {
  // A listener may add or remove listeners while being told.
  std::vector<AdListener*> listeners = listeners_;
  for (AdListener* l : listeners) {
    if (std::find(listeners_.begin(), listeners_.end(), l) != listeners_.end()) l->OnAdFinished(o.placement, o.result);
  }
}

}  // namespace eng
