// The watch mode: pacing the recorded frames by real time and speed, and the panel.
#include "replay/watch.h"

#include <algorithm>
#include <cstdio>

#include "core/game_manager.h"
#include "platform/engine/scene.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/widgets.h"
#include "ui/game_texts.h"

namespace replay {

namespace {
// A stall of the window plays at most this much of the replay at once.
constexpr float kMaxBudget = 0.5f;
constexpr int kMaxFramesPerAdvance = 400;

template <class T>
T* Find(eng::Node* root, const std::string& name) {
  eng::Node* n = root ? root->find(name) : nullptr;
  return n ? n->getComponent<T>() : nullptr;
}
}  // namespace

Watch::Watch(const std::string& assetsDir, Recording rec, const std::string& language) : rec_(std::move(rec)) {
  world_ = ReplayWorld::Build(assetsDir, rec_.header, language);
  player_ = std::make_unique<Player>(world_->gm(), rec_);
  GameManagerScr& gm = world_->gm();
  gm.onWatchControl = [this](const eng::HandlerArg& a) { Control(a); };
  canvas_ = gm.scene().Find("WatchCanvas");
  if (canvas_) {
    canvas_->setActive(true);
    fill_ = Find<eng::Image>(canvas_, "watchProgressFill");
    speedLabel_ = Find<eng::Label>(canvas_, "watchSpeed");
    if (eng::Node* b = canvas_->find("watchPause")) pauseLabel_ = Find<eng::Label>(b, "label");
    // A daily run says which day's course it flew.
    if (auto* title = Find<eng::Label>(canvas_, "watchTitle"); title && !rec_.header.day.empty())
      title->text = GameTexts::Format("replay.daily", {rec_.header.day});
  }
  // The run starts now, so the first picture is already the run's.
  player_->Step();
  ShowState();
}

Watch::~Watch() {
  player_.reset();
  world_.reset();
}

void Watch::HandleInput() {
  eng::Scene& scene = *world().scene;
  // The edges of the window's events; the recorded input replaces them at each frame.
  scene.input().BeginFrame(0);
  if (world().ui) world().ui->ProcessPointer();
  if (scene.input().backDown()) leaving_ = true;
}

void Watch::Control(const eng::HandlerArg& arg) {
  const std::string* what = std::get_if<std::string>(&arg);
  if (const double* n = std::get_if<double>(&arg)) {
    speed_ = std::clamp(static_cast<float>(*n), 0.25f, 8.0f);
    paused_ = false;
  } else if (what && *what == "pause") {
    paused_ = !paused_;
  } else if (what && *what == "leave") {
    leaving_ = true;
  } else if (what) {
    float s = 0;
    if (std::sscanf(what->c_str(), "%f", &s) == 1 && s > 0) {
      speed_ = std::clamp(s, 0.25f, 8.0f);
      paused_ = false;
    }
  }
  ShowState();
}

void Watch::Advance(float realDt) {
  if (!paused_ && !player_->finished()) {
    // The recorded input takes the world's input over while frames play; the window's
    // pointer is put back after them, for the panel's next press and release.
    eng::Input& input = world().scene->input();
    const eng::InputState real = input.state();
    budget_ = std::min(budget_ + std::max(realDt, 0.0f) * speed_, kMaxBudget * speed_);
    const auto& frames = rec_.frames;
    for (int n = 0; n < kMaxFramesPerAdvance && !player_->finished(); ++n) {
      const size_t next = player_->frame();
      const float dt = next < frames.size() ? frames[next].dt : 0;
      if (dt > budget_) break;
      budget_ -= dt;
      player_->Step();
    }
    input.Restore(real);
  }
  ShowState();
}

void Watch::ShowState() {
  const size_t total = std::max<size_t>(rec_.frames.size(), 1);
  if (fill_) fill_->fillAmount = std::clamp(static_cast<float>(player_->frame()) / static_cast<float>(total), 0.0f, 1.0f);
  if (speedLabel_) {
    char text[32];
    std::snprintf(text, sizeof text, speed_ == 0.5f ? "%.1fx" : "%.0fx", static_cast<double>(speed_));
    speedLabel_->text = paused_ ? GameTexts::Get("replay.paused") : std::string(text);
  }
  if (pauseLabel_) pauseLabel_->text = GameTexts::Get(paused_ ? "replay.play" : "replay.pause");
}

}  // namespace replay
