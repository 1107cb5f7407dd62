// SDL start-up, the window, and events into the scene's input and the UI.
#include "platform/sdl/sdl_app.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/engine/scene.h"
#include "platform/sdl/screenshot.h"
#include "platform/sdl/window_manager.h"
#include "platform/ui/ui_system.h"

namespace eng {

namespace {
// Turns SDL into a window that a scene can run in. Open starts video and creates the window and
// its renderer; a frame then goes through PumpEvents, Draw and Present in that order. Some events
// go straight to the scene's input or the UI, while steering keys, pad and stick only set state
// that UpdateSteering merges once the queue is empty. screenW_ and screenH_ hold the last output
// size seen, which resizing and finger positions depend on.
constexpr float kStickDeadZone = 0.25f;

// A null value counts as no match, since SDL returns null for an unset hint or when no video
// driver runs.
bool Named(const char* value, const char* name) { return value && std::strcmp(value, name) == 0; }

// Maps a raw axis to -1..1 and stretches what lies beyond the dead zone, so that steering starts
// from 0 instead of jumping to 0.25. A reading of 0.625 gives (0.625 - 0.25) / 0.75 = 0.5. The
// clamp is for -32768, which would divide to just under -1.
float StickValue(Sint16 raw) {
  float v = std::clamp(raw / 32767.0f, -1.0f, 1.0f);
  float m = std::fabs(v);
  if (m < kStickDeadZone) return 0;
  return std::copysign((m - kStickDeadZone) / (1 - kStickDeadZone), v);
}
}  // namespace

// renderer_ was built on sdl_, so it goes first, and sdl_ goes before its window. Each step checks
// its handle, so this also cleans up after an Open that stopped halfway.
SdlApp::~SdlApp() {
  renderer_.reset();
  if (pad_) SDL_GameControllerClose(pad_);
  if (sdl_) SDL_DestroyRenderer(sdl_);
  if (window_) SDL_DestroyWindow(window_);
  if (subsystems_) SDL_QuitSubSystem(subsystems_);
}

bool SdlApp::Open(const SdlAppOptions& o, std::string* error) {
  auto fail = [&](const std::string& what) {
    if (error) *error = what + ": " + SDL_GetError();
    return false;
  };
  if (window_) return true;
  // The driver is picked while video starts, so the hint has to come first. Override priority lets
  // it win over an SDL_VIDEODRIVER set in the environment.
  if (o.offscreen) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return fail("cannot start SDL video");
  subsystems_ = SDL_INIT_VIDEO | SDL_INIT_EVENTS;

  const char* driver = SDL_GetCurrentVideoDriver();
  software_ = o.software || Named(driver, "offscreen") || Named(driver, "dummy") ||
              Named(SDL_GetHint(SDL_HINT_RENDER_DRIVER), "software");
  // Keeps SDL from backing the window's surface with a 3D renderer, which would bring the GPU back
  // in under the software renderer.
  if (software_) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");

  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | (o.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
  int w = std::max(1, o.width), h = std::max(1, o.height);
  SDL_Rect usable;
  // If the display's usable area cannot be read, the requested size stands.
  if (o.fitToDisplay && SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
    // A portrait window taller than a landscape monitor would not fit: keep its shape.
    const double scale = std::min({1.0, 0.92 * usable.w / w, 0.92 * usable.h / h});
    // One scale for both sides keeps the shape, and its cap of 1.0 means a window is never
    // enlarged. For 540 by 1170 on a usable area of 1920 by 1040, the scale is 956.8 / 1170, about
    // 0.818, which gives 441 by 956.
    w = std::max(1, static_cast<int>(w * scale));
    h = std::max(1, static_cast<int>(h * scale));
  }
  window_ = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
  if (!window_) return fail("cannot open a window");
  if (software_) {
    sdl_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  } else {
    // SDL_RENDER_DRIVER, when set, picks the driver here.
    sdl_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | (o.vsync ? SDL_RENDERER_PRESENTVSYNC : 0));
    // Without a working accelerated driver the game still opens, drawn in software.
    if (!sdl_) {
      software_ = true;
      sdl_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
  }
  if (!sdl_) return fail("cannot create a renderer");
  SDL_RendererInfo info;
  // Asks what was really created, because PresentWaits relies on software_ being true for any
  // software renderer.
  if (SDL_GetRendererInfo(sdl_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE)) software_ = true;
  device_.Attach(window_, sdl_);
  renderer_ = std::make_unique<Renderer>(sdl_, o.assetsDir);
  if (!o.textCacheFile.empty()) renderer_->textCache().UseStartupCache(o.textCacheFile);
  SDL_StopTextInput();  // on only while a text field is focused
  // Full screen is asked for once the window exists, so that without a window manager
  // the game can fill the screen itself.
  borderlessFullscreen_ = o.borderlessFullscreen;
  if (o.fullscreen) ToggleFullscreen();
  // The starting size that SyncScreenSize compares later sizes with.
  SDL_GetRendererOutputSize(sdl_, &screenW_, &screenH_);
  return true;
}

// Mouse events come in window points, which differ from output pixels on a high-DPI display: with
// a window 540 wide and an output of 1080, x = 100 becomes 200. Without a window the ratio is 1,
// and the max guards against dividing by zero.
Vec2 SdlApp::ToPixels(float x, float y) const {
  int ww = 1, wh = 1, pw = 1, ph = 1;
  if (window_) SDL_GetWindowSize(window_, &ww, &wh);
  if (sdl_) SDL_GetRendererOutputSize(sdl_, &pw, &ph);
  return {x * static_cast<float>(pw) / static_cast<float>(std::max(1, ww)),
          y * static_cast<float>(ph) / static_cast<float>(std::max(1, wh))};
}

// The scene is compared apart from the stored size, so a newly built scene gets its size even when
// the window has not changed. An output of zero size is ignored and the last good one stays.
void SdlApp::SyncScreenSize(Scene& scene) {
  int w = 0, h = 0;
  if (!sdl_ || SDL_GetRendererOutputSize(sdl_, &w, &h) != 0 || w <= 0 || h <= 0) return;
  if (w != screenW_ || h != screenH_) {
    device_.OnScreenResized(screenW_, screenH_, w, h);
    screenW_ = w;
    screenH_ = h;
  }
  if (scene.screenWidth() != w || scene.screenHeight() != h) scene.SetScreenSize(w, h);
}

// The size is synced first because finger positions are scaled by it. Steering and text input come
// after the loop, since they depend on the keys held and the field focused once all events are in.
void SdlApp::PumpEvents(Scene& scene, UiSystem* ui) {
  SyncScreenSize(scene);
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    ++eventCount_;
    HandleEvent(e, scene, ui);
  }
  UpdateSteering(scene, ui);
  UpdateTextInput(ui);
}

void SdlApp::HandleEvent(const SDL_Event& e, Scene& scene, UiSystem* ui) {
  Input& in = scene.input();
  switch (e.type) {
    case SDL_QUIT:
      device_.Quit();
      break;
    case SDL_WINDOWEVENT:
      // Losing the focus lets go of the steering keys, so none counts as held while the keyboard
      // belongs to another window. The pad's state is kept.
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED)
        SyncScreenSize(scene);
      else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
        left_ = right_ = keyA_ = keyD_ = false;
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      OnKey(e.key, e.type == SDL_KEYDOWN, scene, ui);
      break;
    case SDL_TEXTINPUT:
      if (ui && ui->focusedField()) ui->OnTextInput(e.text.text);
      break;
    case SDL_MOUSEBUTTONDOWN:
      // SDL also reports touches as mouse events marked SDL_TOUCH_MOUSEID. The finger cases handle
      // touches, so taking these too would press twice.
      if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID)
        in.pointerPress(ToPixels(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.which != SDL_TOUCH_MOUSEID && !fingerDown_)
        in.pointerMove(ToPixels(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID) {
        // Moves to the release position first, so that the release happens there and not at the
        // last motion event.
        in.pointerMove(ToPixels(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
        in.pointerRelease();
      }
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // Finger positions are fractions of the window: 0.5 on an output 1080 wide is pixel 540.
      Vec2 p{e.tfinger.x * static_cast<float>(screenW_), e.tfinger.y * static_cast<float>(screenH_)};
      // Only one finger drives the pointer. Others are ignored until the one stored in finger_ is
      // lifted.
      if (e.type == SDL_FINGERDOWN && !fingerDown_) {
        fingerDown_ = true;
        finger_ = e.tfinger.fingerId;
        in.pointerPress(p);
      } else if (fingerDown_ && e.tfinger.fingerId == finger_) {
        in.pointerMove(p);
        if (e.type == SDL_FINGERUP) {
          fingerDown_ = false;
          in.pointerRelease();
        }
      }
      break;
    }
    case SDL_CONTROLLERDEVICEADDED:
      // The first pad is used and further ones are ignored while it is open. Here `which` is a
      // device index, but on removal it is an instance id, hence the different lookup below.
      if (!pad_) pad_ = SDL_GameControllerOpen(e.cdevice.which);
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      if (pad_ && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad_)) == e.cdevice.which) {
        SDL_GameControllerClose(pad_);
        pad_ = nullptr;
        // Clears what the pad last reported, or a stick held while unplugging would go on
        // steering.
        stick_ = 0;
        padLeft_ = padRight_ = false;
      }
      break;
    case SDL_CONTROLLERAXISMOTION:
      if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) stick_ = StickValue(e.caxis.value);
      break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
      if (e.cbutton.button == SDL_CONTROLLER_BUTTON_DPAD_LEFT) padLeft_ = down;
      if (e.cbutton.button == SDL_CONTROLLER_BUTTON_DPAD_RIGHT) padRight_ = down;
      if (e.cbutton.button == SDL_CONTROLLER_BUTTON_B && down) in.pressBack();
      break;
    }
    default:
      break;
  }
}

// Steering keys go by scancode, the place on the keyboard, so A and D stay side by side on any
// layout. Their state is recorded even while a text field is focused, so no release is missed;
// UpdateSteering decides whether they count.
void SdlApp::OnKey(const SDL_KeyboardEvent& k, bool down, Scene& scene, UiSystem* ui) {
  bool editing = ui && ui->focusedField();
  switch (k.keysym.scancode) {
    case SDL_SCANCODE_LEFT: left_ = down; return;
    case SDL_SCANCODE_RIGHT: right_ = down; return;
    case SDL_SCANCODE_A: keyA_ = down; return;
    case SDL_SCANCODE_D: keyD_ = down; return;
    default: break;
  }
  if (!down) return;
  switch (k.keysym.sym) {
    case SDLK_BACKSPACE:
      // Holding the key goes on deleting text, but outside a field it counts as one back press.
      if (editing) ui->OnKeyBackspace();
      else if (!k.repeat) scene.input().pressBack();
      break;
    case SDLK_ESCAPE:
    case SDLK_AC_BACK:
      if (k.repeat) break;
      if (editing) ui->Unfocus();  // like a phone's back key closing the keyboard
      else scene.input().pressBack();
      break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      if (editing && !k.repeat) ui->OnKeyEnter();
      break;
    case SDLK_F11:
      if (!k.repeat) ToggleFullscreen();
      break;
    default:
      break;
  }
}

// Keys for the same side count once and opposite sides cancel. The stick is added before clamping:
// right held with the stick at -0.4 gives 0.6. A and D are letters while a field is focused, but
// the arrows still steer.
void SdlApp::UpdateSteering(Scene& scene, UiSystem* ui) {
  bool editing = ui && ui->focusedField();
  float keys = 0;
  if (left_ || padLeft_ || (keyA_ && !editing)) keys -= 1;
  if (right_ || padRight_ || (keyD_ && !editing)) keys += 1;
  float steer = std::clamp(keys + stick_, -1.0f, 1.0f);
  // Set only on a change, so that a script or the autopilot can steer in between.
  if (steer != lastSteer_) scene.input().setHorizontalTarget(steer);
  lastSteer_ = steer;
}

// Compares with SDL's own state, so input is started or stopped only when the focus calls for a
// change.
void SdlApp::UpdateTextInput(UiSystem* ui) {
  bool want = ui && ui->focusedField();
  if (want && !SDL_IsTextInputActive()) SDL_StartTextInput();
  if (!want && SDL_IsTextInputActive()) SDL_StopTextInput();
}

// Tries in turn to leave the game's own full screen, to leave SDL's, and to enter one.
// ownFullscreen_ comes first because SDL's window flags know nothing of that mode.
void SdlApp::ToggleFullscreen() {
  if (!window_) return;
  if (ownFullscreen_) {
    // Back to the window as it was before.
    ownFullscreen_ = false;
    SDL_SetWindowBordered(window_, SDL_TRUE);
    SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
    SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
    return;
  }
  if (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) {
    SDL_SetWindowFullscreen(window_, 0);
    return;
  }
  SDL_Rect display;
  // A failed display lookup gives a negative index, which the max turns into the first display. If
  // the bounds cannot be read, SDL's full screen is used after all.
  if ((borderlessFullscreen_ || LacksWindowManager(window_)) && SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &display) == 0) {
    // Nobody would carry out SDL's full-screen request: SDL would take the window for
    // the screen's size while it stays as it was, and the picture would be cut off and
    // misplaced. A borderless window over the whole display is full screen here.
    SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
    // Position and size are saved before the border goes and the window moves, since the way back
    // restores exactly these.
    SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
    ownFullscreen_ = true;
    SDL_SetWindowBordered(window_, SDL_FALSE);
    SDL_SetWindowPosition(window_, display.x, display.y);
    SDL_SetWindowSize(window_, display.w, display.h);
    return;
  }
  SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
}

bool SdlApp::fullscreen() const {
  return window_ && (ownFullscreen_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP));
}

void SdlApp::Draw(const Scene& scene, const UiSystem* ui) {
  if (!renderer_) return;
  int rw = device_.resolutionWidth(), rh = device_.resolutionHeight();
  renderer_->DrawFrame(scene, ui, rw, rh);
}

void SdlApp::Present() {
  if (sdl_) SDL_RenderPresent(sdl_);
}

// The flag is recorded only on success, so a failed start can be tried again and the destructor
// quits just what was started.
void SdlApp::StartControllers() {
  if (!window_ || (subsystems_ & SDL_INIT_GAMECONTROLLER)) return;
  // Optional: without it the keyboard and the pointer still steer. The pads already
  // plugged in arrive as added devices with the next events.
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) subsystems_ |= SDL_INIT_GAMECONTROLLER;
}

bool SdlApp::PresentWaits() const {
  // The software renderer reports vsync but presents at once.
  if (!sdl_ || software_) return false;
  // Vsync was only a request when the renderer was created, so the renderer is asked whether it
  // has it.
  SDL_RendererInfo info;
  return SDL_GetRendererInfo(sdl_, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC);
}

// Held to 30..240, so an odd report cannot upset frame pacing: 360 Hz gives 240.
int SdlApp::RefreshRate() const {
  SDL_DisplayMode mode;
  if (window_ && SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0)
    return std::clamp(mode.refresh_rate, 30, 240);
  return 60;
}

bool SdlApp::SaveScreenshot(const Scene& scene, const UiSystem* ui, const std::string& path, std::string* error) {
  if (!sdl_) {
    if (error) *error = "no window is open";
    return false;
  }
  Draw(scene, ui);
  // The eng:: is needed, as the bare name would find this method. Reading back comes before any
  // present, after which the drawn frame may no longer be there.
  return eng::SaveScreenshot(sdl_, path, error);
}

}  // namespace eng
