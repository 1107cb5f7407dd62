// The desktop device.
#include "platform/sdl/sdl_device.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/headless/headless_device.h"

namespace eng {

// Answers the game's questions about the desktop through SDL: sizes, drawing resolution, language,
// time, links and log. Sizes are asked afresh from the handles given to Attach, so they are 0
// before it. A drawing resolution of 0 by 0 follows the window; SetResolution fixes one and
// OnScreenResized keeps it in proportion.
void SdlDevice::Attach(SDL_Window* window, SDL_Renderer* renderer) {
  window_ = window;
  renderer_ = renderer;
}

// The renderer's output size comes first, with the window's pixel size as the fallback.
int SdlDevice::screenWidth() const {
  int w = 0, h = 0;
  if (renderer_ && SDL_GetRendererOutputSize(renderer_, &w, &h) == 0 && w > 0) return w;
  if (window_) SDL_GetWindowSizeInPixels(window_, &w, &h);
  return w;
}

int SdlDevice::screenHeight() const {
  int w = 0, h = 0;
  if (renderer_ && SDL_GetRendererOutputSize(renderer_, &w, &h) == 0 && h > 0) return h;
  if (window_) SDL_GetWindowSizeInPixels(window_, &w, &h);
  return h;
}

void SdlDevice::SetResolution(int w, int h, bool fullscreen) {
  resW_ = std::max(1, w);
  resH_ = std::max(1, h);
  // Both sides must reach the screen's: on 1080 by 2340, a request for 1080 by 2000 stays fixed.
  if (resW_ >= screenWidth() && resH_ >= screenHeight()) resW_ = resH_ = 0;  // full size: follow the window
  fullscreenAsked_ = fullscreen;
}

int SdlDevice::resolutionWidth() const { return resW_ > 0 ? resW_ : screenWidth(); }
int SdlDevice::resolutionHeight() const { return resH_ > 0 ? resH_ : screenHeight(); }

// A width of 720 on a screen going from 1080 to 1440 becomes 960. When following the window there
// is nothing to scale.
void SdlDevice::OnScreenResized(int oldW, int oldH, int newW, int newH) {
  if (resW_ <= 0 || oldW <= 0 || oldH <= 0) return;
  resW_ = std::max(1, static_cast<int>(std::lround(static_cast<double>(resW_) * newW / oldW)));
  resH_ = std::max(1, static_cast<int>(std::lround(static_cast<double>(resH_) * newH / oldH)));
}

void SdlDevice::SetNeverSleep() {
  neverSleep_ = true;
  SDL_DisableScreenSaver();
}

// The address is recorded whether or not it is printed or opened.
void SdlDevice::OpenUrl(const std::string& url) {
  urls_.push_back(url);
  if (echo_) {
    std::printf("Open URL: %s\n", url.c_str());
    std::fflush(stdout);
  }
  if (openUrls_ && SDL_OpenURL(url.c_str()) != 0) std::fprintf(stderr, "cannot open %s: %s\n", url.c_str(), SDL_GetError());
}

std::string SdlDevice::systemLanguage() const {
  if (!language_.empty()) return language_;
  if (SDL_Locale* locales = SDL_GetPreferredLocales()) {
    std::string code;
    // Takes the first preferred locale that yields a code; the list ends at a null language.
    for (SDL_Locale* l = locales; l->language && code.empty(); ++l) code = LanguageFromLocale(l->language);
    SDL_free(locales);
    if (!code.empty()) return code;
  }
  return LanguageFromEnvironment();
}

std::string SdlDevice::localDateTime() const { return FormatLocalDateTime(std::time(nullptr)); }

void SdlDevice::Log(const std::string& line) {
  if (!echo_) return;
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  // Flushed so that each line shows at once, even through a pipe.
  std::fflush(stdout);
}

}  // namespace eng
