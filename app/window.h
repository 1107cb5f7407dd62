// The desktop window around a session (SDL), and an offscreen renderer for screenshots
// of headless runs. Only this part of the app talks to SDL.
#pragma once

#include <memory>
#include <string>

#include "app/options.h"
#include "world/game_setup.h"
#include "platform/audio.h"
#include "platform/device.h"

namespace eng {
class SdlApp;
class SdlAudio;
}

namespace app {

class Window {
 public:
  Window();
  ~Window();
  std::string Open(const Options& opts);
  eng::Device& device();
  std::unique_ptr<eng::AudioSystem> CreateAudio();
  void Attach(GameWorld& world);
  void PumpEvents(GameWorld& world);
  void Present(GameWorld& world);
  // Seconds a frame should last when the loop must wait itself: one refresh of the display
  // without vsync (the software renderer has none), instead of spinning a core; 0 when
  // presenting already waits for the display.
  double FramePeriod() const;
  unsigned long EventCount() const;
  void SetReachability(eng::Reachability r);
  void ClearReloadRequest();
  std::string Screenshot(GameWorld& world, const std::string& path);

 private:
  std::unique_ptr<eng::SdlApp> app_;
  eng::SdlAudio* audio_ = nullptr;  // the session owns it and keeps it as long as the window
  bool presented_ = false;
};

// Draws a headless world once with SDL's offscreen driver and the software renderer.
class OffscreenRenderer {
 public:
  OffscreenRenderer();
  ~OffscreenRenderer();
  // resW x resH is the resolution the game asked for (the quality divisor shows).
  std::string Capture(GameWorld& world, const std::string& assetsDir, int resW, int resH, const std::string& path);

 private:
  std::unique_ptr<eng::SdlApp> app_;
  int w_ = 0, h_ = 0;
};

// An error box for a game started without a terminal (a second copy, missing content).
void ShowErrorBox(const std::string& message);

}  // namespace app
