// The desktop application shell: SDL start-up, the portrait window and its renderer,
// the events fed into the scene's input and the UI (pointer, back key, steering keys and
// stick, text entry, full screen, resize, quit), and drawing and showing each frame.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

#include "platform/engine/math.h"
#include "platform/sdl/renderer.h"
#include "platform/sdl/sdl_device.h"

namespace eng {

class Scene;
class UiSystem;

struct SdlAppOptions {
  int width = 540, height = 1170;  // window size (points; pixels on a normal screen)
  bool fullscreen = false;         // desktop full screen from the start
  bool fitToDisplay = false;       // shrink the window (keeping its shape) to fit the display
  bool hidden = false;             // no visible window (screenshots, tests)
  bool offscreen = false;          // use SDL's offscreen video driver (no display needed)
  bool software = false;           // the software renderer (also chosen for offscreen/dummy)
  bool vsync = true;
  // Full screen as a borderless window over the display even where a window manager
  // runs (chosen by itself where none does).
  bool borderlessFullscreen = false;
  std::string title = "Vaylo";
  std::string assetsDir;           // fonts/ is looked for here
  // The start-up cache of the first frames' texts (none when empty): see TextCache.
  std::string textCacheFile;
};

class SdlApp {
 public:
  SdlApp() = default;
  ~SdlApp();
  SdlApp(const SdlApp&) = delete;
  SdlApp& operator=(const SdlApp&) = delete;

  // Starts SDL and opens the window. False with a message when it cannot.
  bool Open(const SdlAppOptions& options, std::string* error);
  bool isOpen() const { return window_ != nullptr; }

  SdlDevice& device() { return device_; }
  Renderer& renderer() { return *renderer_; }
  SDL_Window* window() const { return window_; }
  SDL_Renderer* sdlRenderer() const { return sdl_; }
  bool software() const { return software_; }

  // Sets the scene's screen size to the window's output size (call after building a scene).
  void SyncScreenSize(Scene& scene);
  // Feeds every pending event to the scene's input and the UI; once a frame, before
  // Scene::Frame. `ui` may be null.
  void PumpEvents(Scene& scene, UiSystem* ui);
  // Events taken from the window so far (the loop rests while none come).
  unsigned long eventCount() const { return eventCount_; }
  // One event (PumpEvents uses it; tests feed synthetic events).
  void HandleEvent(const SDL_Event& event, Scene& scene, UiSystem* ui);
  // Draws the frame at the device's resolution; Present shows it.
  void Draw(const Scene& scene, const UiSystem* ui);
  void Present();
  // Opens the game controllers (the window calls it once its first frame is shown: the
  // device scan is no part of the first frame).
  void StartControllers();
  // Refresh rate of the display the window is on, in Hz (60 when the display says nothing).
  int RefreshRate() const;
  // Whether presenting waits for the display (never with the software renderer).
  bool PresentWaits() const;
  // Draws the frame and saves it as PNG without showing it.
  bool SaveScreenshot(const Scene& scene, const UiSystem* ui, const std::string& path, std::string* error);
  // F11: desktop full screen and back (done by the game itself where no window manager runs).
  void ToggleFullscreen();
  bool fullscreen() const;

  // Window coordinates (points) to output pixels.
  Vec2 ToPixels(float x, float y) const;
  // Steering from the keys and the stick, -1..1, as last computed.
  float steering() const { return lastSteer_; }

 private:
  void OnKey(const SDL_KeyboardEvent& k, bool down, Scene& scene, UiSystem* ui);
  void UpdateSteering(Scene& scene, UiSystem* ui);
  void UpdateTextInput(UiSystem* ui);

  SdlDevice device_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* sdl_ = nullptr;
  std::unique_ptr<Renderer> renderer_;
  SDL_GameController* pad_ = nullptr;
  Uint32 subsystems_ = 0;
  bool software_ = false;
  unsigned long eventCount_ = 0;
  bool left_ = false, right_ = false, keyA_ = false, keyD_ = false, padLeft_ = false, padRight_ = false;
  float stick_ = 0, lastSteer_ = 0;
  bool fingerDown_ = false;
  SDL_FingerID finger_ = 0;
  int screenW_ = 0, screenH_ = 0;
  bool borderlessFullscreen_ = false;
  bool ownFullscreen_ = false;  // full screen made by the game, not by a window manager
  SDL_Rect windowed_{0, 0, 0, 0};
};

}  // namespace eng
