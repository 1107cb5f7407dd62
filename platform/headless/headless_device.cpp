// The device without a window, and the locale and date helpers of the desktop devices.
#include "platform/headless/headless_device.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace eng {

// Keeps a windowless device's state in memory and turns locale and clock values into text. A new
// device takes its language from the environment, where a variable whose value gives no code
// passes the search on to the next. Screen size and resolution are separate pairs, both held to at
// least 1. Links and log lines are appended to lists and, while echo is on, printed too.
std::string LanguageFromLocale(const std::string& locale) {
  std::string code;
  for (char c : locale) {
    if (!std::isalpha(static_cast<unsigned char>(c))) break;
    code += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  // "C.UTF-8" stops at the dot as "c" and gives nothing, as does a run of letters that is not two
  // or three long.
  if (code == "c" || code == "posix" || code.size() < 2 || code.size() > 3) return "";
  return code;
}

std::string LanguageFromEnvironment() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    if (!v || !*v) continue;
    std::string code = LanguageFromLocale(v);
    if (!code.empty()) return code;
  }
  return "en";
}

std::string FormatLocalDateTime(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char buf[32];
  size_t n = std::strftime(buf, sizeof buf, "%m/%d/%Y %H:%M:%S", &local);
  return std::string(buf, n);
}

HeadlessDevice::HeadlessDevice(int width, int height)
    : width_(std::max(1, width)), height_(std::max(1, height)), resW_(width_), resH_(height_),
      language_(LanguageFromEnvironment()) {}

void HeadlessDevice::SetScreenSize(int w, int h) {
  // Tested before the size changes: with both pairs at 540x1170 a new 800x600 moves both, but a
  // resolution of 270x585 stays.
  bool full = resW_ == width_ && resH_ == height_;
  width_ = std::max(1, w);
  height_ = std::max(1, h);
  if (full) {
    resW_ = width_;
    resH_ = height_;
  }
}

void HeadlessDevice::SetResolution(int w, int h, bool fullscreen) {
  resW_ = std::max(1, w);
  resH_ = std::max(1, h);
  fullscreen_ = fullscreen;
}

void HeadlessDevice::OpenUrl(const std::string& url) {
  urls_.push_back(url);
  if (echo_) std::printf("Open URL: %s\n", url.c_str());
}

void HeadlessDevice::Log(const std::string& line) {
  log_.push_back(line);
  if (echo_) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
}

}  // namespace eng
