// The device without a window: a fixed screen size, the resolution bookkeeping, settable
// language and reachability, quit and reload flags, and a log kept in memory. Also the
// language and date helpers the desktop device shares.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "platform/device.h"

namespace eng {

// "lt_LT.UTF-8" -> "lt", "ru" -> "ru", "de-DE" -> "de"; "", "C" and "POSIX" -> "".
std::string LanguageFromLocale(const std::string& locale);
// The language named by LC_ALL, then LC_MESSAGES, then LANG; "en" when none names one.
std::string LanguageFromEnvironment();
// Local time in the default text form, "%m/%d/%Y %H:%M:%S" ("12/23/2026 08:30:00").
std::string FormatLocalDateTime(std::time_t when);

class HeadlessDevice : public Device {
 public:
  HeadlessDevice(int width = 540, int height = 1170);

  int screenWidth() const override { return width_; }
  int screenHeight() const override { return height_; }
  void SetResolution(int w, int h, bool fullscreen) override;
  int resolutionWidth() const override { return resW_; }
  int resolutionHeight() const override { return resH_; }
  void SetNeverSleep() override { neverSleep_ = true; }
  void Quit() override { quit_ = true; }
  bool quitRequested() const override { return quit_; }
  void OpenUrl(const std::string& url) override;
  std::string systemLanguage() const override { return language_; }
  Reachability reachability() const override { return reachability_; }
  void ReloadScene() override { reload_ = true; }
  bool reloadRequested() const override { return reload_; }
  std::string localDateTime() const override { return FormatLocalDateTime(std::time(nullptr)); }
  void Log(const std::string& line) override;

  // --- what the runner and tests set and read ---
  void SetScreenSize(int w, int h);
  void SetSystemLanguage(const std::string& code) { language_ = code; }
  void SetReachability(Reachability r) { reachability_ = r; }
  void ClearReloadRequest() { reload_ = false; }
  bool neverSleep() const { return neverSleep_; }
  bool fullscreen() const { return fullscreen_; }
  // Links are recorded (and echoed), never opened.
  const std::vector<std::string>& openedUrls() const { return urls_; }
  const std::vector<std::string>& logLines() const { return log_; }
  // Echo of log lines and links to stdout (off by default: --verbose).
  void SetEcho(bool on) { echo_ = on; }

 private:
  int width_, height_, resW_, resH_;
  bool fullscreen_ = false, neverSleep_ = false, quit_ = false, reload_ = false, echo_ = false;
  std::string language_;
  Reachability reachability_ = Reachability::Local;
  std::vector<std::string> urls_, log_;
};

}  // namespace eng
