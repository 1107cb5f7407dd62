// The desktop device: the window's output size, the resolution the frame is drawn at,
// the screen saver, quit, links in the browser, the system language, reachability (a
// setting), scene reload, local date and time, and the log on stdout (when asked for).
#pragma once

#include <SDL.h>

#include <string>
#include <vector>

#include "platform/device.h"

namespace eng {

class SdlDevice : public Device {
 public:
  SdlDevice() = default;
  // The window and renderer whose output size is the screen size (either may be null).
  void Attach(SDL_Window* window, SDL_Renderer* renderer);

  int screenWidth() const override;
  int screenHeight() const override;
  // Remembers the size; the app draws the frame at it and scales it up to the window.
  // A size at or above the window's draws directly. `fullscreen` is recorded only: on a
  // desktop the player chooses full screen (F11).
  void SetResolution(int w, int h, bool fullscreen) override;
  int resolutionWidth() const override;
  int resolutionHeight() const override;
  void SetNeverSleep() override;
  void Quit() override { quit_ = true; }
  bool quitRequested() const override { return quit_; }
  void OpenUrl(const std::string& url) override;
  std::string systemLanguage() const override;
  Reachability reachability() const override { return reachability_; }
  void ReloadScene() override { reload_ = true; }
  bool reloadRequested() const override { return reload_; }
  std::string localDateTime() const override;
  void Log(const std::string& line) override;

  // --- what the app and tests set ---
  void SetReachability(Reachability r) { reachability_ = r; }
  // Overrides the language the system reports ("" goes back to the system's).
  void SetSystemLanguage(const std::string& code) { language_ = code; }
  void ClearReloadRequest() { reload_ = false; }
  // When false, links are only logged (tests, automation).
  void SetOpenUrls(bool on) { openUrls_ = on; }
  // Log lines and opened links on stdout (off by default: debug lines for --verbose).
  void SetEcho(bool on) { echo_ = on; }
  const std::vector<std::string>& openedUrls() const { return urls_; }
  bool fullscreenRequested() const { return fullscreenAsked_; }
  bool neverSleep() const { return neverSleep_; }
  // The window's output changed size: a reduced resolution keeps its divisor.
  void OnScreenResized(int oldW, int oldH, int newW, int newH);

 private:
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  int resW_ = 0, resH_ = 0;  // 0: the screen size
  bool fullscreenAsked_ = false, quit_ = false, reload_ = false, openUrls_ = true, neverSleep_ = false, echo_ = false;
  Reachability reachability_ = Reachability::Local;
  std::string language_;
  std::vector<std::string> urls_;
};

}  // namespace eng
