// The desktop window around a session, and an offscreen renderer for screenshots of
// headless runs: the only part of the app that talks to SDL. It lives in a module of its
// own (vaylo-window.so), loaded the first time a window, a screenshot or an error box is
// needed, so a headless run loads none of SDL's fifty-odd libraries.
#pragma once

#include <memory>
#include <string>

#include "app/options.h"
#include "world/game_setup.h"
#include "platform/audio.h"
#include "platform/device.h"

namespace app {

class Window {
 public:
  virtual ~Window() = default;
  virtual std::string Open(const Options& opts) = 0;
  virtual eng::Device& device() = 0;
  virtual std::unique_ptr<eng::AudioSystem> CreateAudio() = 0;
  virtual void Attach(GameWorld& world) = 0;
  virtual void PumpEvents(GameWorld& world) = 0;
  virtual void Present(GameWorld& world) = 0;
  // Seconds a frame should last when the loop must wait itself: one refresh of the display
  // without vsync (the software renderer has none), instead of spinning a core; 0 when
  // presenting already waits for the display.
  virtual double FramePeriod() const = 0;
  virtual unsigned long EventCount() const = 0;
  virtual void SetReachability(eng::Reachability r) = 0;
  virtual void ClearReloadRequest() = 0;
  virtual std::string Screenshot(GameWorld& world, const std::string& path) = 0;
};

// Draws a headless world once with SDL's offscreen driver and the software renderer.
class OffscreenRenderer {
 public:
  virtual ~OffscreenRenderer() = default;
  // resW x resH is the resolution the game asked for (the quality divisor shows).
  virtual std::string Capture(GameWorld& world, const std::string& assetsDir, int resW, int resH,
                              const std::string& path) = 0;
};

// What the window module offers (its symbol vaylo_window_api).
struct WindowApi {
  std::unique_ptr<Window> (*makeWindow)();
  std::unique_ptr<OffscreenRenderer> (*makeOffscreen)();
  // An error box for a game started without a terminal (a second copy, missing content).
  void (*showErrorBox)(const std::string& message);
};

// The window module, loaded on first use (from beside the game's program, else from its
// installed library folder); null with `error` saying why when it cannot be loaded.
const WindowApi* WindowModule(std::string* error = nullptr);

}  // namespace app
