// The device and the application around the game: screen, resolution, sleep, quit,
// links, language, network reachability, scene reload, date and time, the log.
#pragma once

#include <string>

namespace eng {

enum class Reachability { None, Mobile, Local };

class Device {
 public:
  virtual ~Device() = default;
  // Size of the window (or phone screen) in pixels.
  virtual int screenWidth() const = 0;
  virtual int screenHeight() const = 0;
  // Renders at w x h and scales up to the window (the resolution quality setting).
  virtual void SetResolution(int w, int h, bool fullscreen) = 0;
  virtual int resolutionWidth() const = 0;
  virtual int resolutionHeight() const = 0;
  virtual void SetNeverSleep() = 0;
  virtual void Quit() = 0;
  virtual bool quitRequested() const = 0;
  virtual void OpenUrl(const std::string& url) = 0;
  // ISO 639-1 code of the system language, lower case ("lt", "ru", "de", "en").
  virtual std::string systemLanguage() const = 0;
  virtual Reachability reachability() const = 0;
  // Asks for the scene to be built again from its content at the end of this frame.
  virtual void ReloadScene() = 0;
  virtual bool reloadRequested() const = 0;
  // Local date and time in the default text form, e.g. "12/23/2026 08:30:00".
  virtual std::string localDateTime() const = 0;
  virtual void Log(const std::string& line) = 0;
};

}  // namespace eng
