// The window module: the window and offscreen screenshots through the SDL backend.
#include "app/window.h"

#include <SDL.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/engine/scene.h"
#include "platform/sdl/sdl_app.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/text_raster.h"
#include "platform/ui/ui_system.h"

namespace app {

namespace {

class SdlWindow : public Window {
 public:
  SdlWindow() : app_(std::make_unique<eng::SdlApp>()) {}
  std::string Open(const Options& opts) override;
  eng::Device& device() override;
  std::unique_ptr<eng::AudioSystem> CreateAudio() override;
  void Attach(GameWorld& world) override;
  void PumpEvents(GameWorld& world) override;
  void Present(GameWorld& world) override;
  double FramePeriod() const override;
  unsigned long EventCount() const override;
  void SetReachability(eng::Reachability r) override;
  void ClearReloadRequest() override;
  std::string Screenshot(GameWorld& world, const std::string& path) override;

 private:
  std::unique_ptr<eng::SdlApp> app_;
  eng::SdlAudio* audio_ = nullptr;  // the session owns it and keeps it as long as the window
  // The texts of the first frames shown make the start-up cache.
  static constexpr int kStartupFrames = 3;
  int presented_ = 0;  // frames shown, counted up to kStartupFrames
};

class SdlOffscreen : public OffscreenRenderer {
 public:
  std::string Capture(GameWorld& world, const std::string& assetsDir, int resW, int resH,
                      const std::string& path) override;

 private:
  std::unique_ptr<eng::SdlApp> app_;
  int w_ = 0, h_ = 0;
};

std::string SdlWindow::Open(const Options& opts) {
  eng::SdlAppOptions o;
  o.width = opts.windowW;
  o.height = opts.windowH;
  o.fullscreen = opts.fullscreen;
  o.fitToDisplay = !opts.windowGiven;
  o.assetsDir = opts.assetsDir;
  // The first frames' texts, kept so that the next start draws them without the text module.
  if (!opts.dataDir.empty()) o.textCacheFile = opts.dataDir + "/texts.cache";
  std::string err;
  if (!app_->Open(o, &err)) return "cannot open the window: " + err;
  app_->device().SetEcho(opts.verbose);
  if (!opts.systemLanguage.empty()) app_->device().SetSystemLanguage(opts.systemLanguage);
  app_->device().SetReachability(opts.reachability == "none"     ? eng::Reachability::None
                                 : opts.reachability == "mobile" ? eng::Reachability::Mobile
                                                                 : eng::Reachability::Local);
  return "";
}

eng::Device& SdlWindow::device() { return app_->device(); }

std::unique_ptr<eng::AudioSystem> SdlWindow::CreateAudio() {
  // The clips are made once the first frame is up: until then the start-up has every core.
  auto audio = std::make_unique<eng::SdlAudio>(eng::synth::Synthesize, true);
  audio_ = audio.get();
  return audio;
}

void SdlWindow::Attach(GameWorld& world) { app_->SyncScreenSize(*world.scene); }

void SdlWindow::PumpEvents(GameWorld& world) { app_->PumpEvents(*world.scene, world.ui.get()); }

void SdlWindow::Present(GameWorld& world) {
  app_->Draw(*world.scene, world.ui.get());
  app_->Present();
  if (presented_ < kStartupFrames && ++presented_ == kStartupFrames) app_->renderer().textCache().FinishStartup();
  if (presented_ == 1) {
    // The start-up benchmark times the first frame through this descriptor.
    if (const char* fd = std::getenv("VAYLO_FIRST_FRAME_FD"); fd && *fd) {
      const char byte = 1;
      [[maybe_unused]] ssize_t n = write(std::atoi(fd), &byte, 1);
    }
    // What the first frame does not need starts once it is shown.
    if (audio_) audio_->MakeClips();
    app_->StartControllers();
    // Texts the start-up cache lacks need the text module: it loads beside the frames.
    eng::LoadTextModuleAside();
  }
}

unsigned long SdlWindow::EventCount() const { return app_->eventCount(); }

double SdlWindow::FramePeriod() const { return app_->PresentWaits() ? 0.0 : 1.0 / app_->RefreshRate(); }

void SdlWindow::SetReachability(eng::Reachability r) { app_->device().SetReachability(r); }
void SdlWindow::ClearReloadRequest() { app_->device().ClearReloadRequest(); }

std::string SdlWindow::Screenshot(GameWorld& world, const std::string& path) {
  std::string err;
  if (!app_->SaveScreenshot(*world.scene, world.ui.get(), path, &err)) return err;
  return "";
}

std::string SdlOffscreen::Capture(GameWorld& world, const std::string& assetsDir, int resW, int resH,
                                       const std::string& path) {
  int w = world.scene->screenWidth(), h = world.scene->screenHeight();
  if (!app_ || w != w_ || h != h_) {
    app_ = std::make_unique<eng::SdlApp>();
    eng::SdlAppOptions o;
    o.width = w;
    o.height = h;
    o.hidden = true;
    o.offscreen = true;
    o.software = true;
    o.vsync = false;
    o.assetsDir = assetsDir;
    std::string err;
    if (!app_->Open(o, &err)) {
      app_.reset();
      return "cannot open an offscreen renderer: " + err;
    }
    w_ = w;
    h_ = h;
  }
  app_->device().SetResolution(resW, resH, false);
  std::string err;
  if (!app_->SaveScreenshot(*world.scene, world.ui.get(), path, &err)) return err;
  return "";
}

void ShowErrorBox(const std::string& message) {
  // A game started from the desktop's menu has no terminal: the player sees this box.
  // Without a display SDL says it cannot show it; standard error has the line anyway.
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Vaylo", message.c_str(), nullptr);
}

std::unique_ptr<Window> MakeWindow() { return std::make_unique<SdlWindow>(); }
std::unique_ptr<OffscreenRenderer> MakeOffscreen() { return std::make_unique<SdlOffscreen>(); }

}  // namespace

}  // namespace app

// What the game's program looks up in the module.
extern "C" __attribute__((visibility("default"))) const app::WindowApi vaylo_window_api = {
    app::MakeWindow, app::MakeOffscreen, app::ShowErrorBox};
