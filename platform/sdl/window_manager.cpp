// Asks the X server whether a window manager runs, through libX11 loaded at run time, so
// the game does not need the library on systems without X.
#include "platform/sdl/window_manager.h"

#include <SDL_syswm.h>
#include <dlfcn.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace eng {

bool LacksWindowManager(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (!window) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display) return false;
  // SDL has libX11 loaded already; this only finds it again.
  void* lib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (!lib) lib = dlopen("libX11.so.6", RTLD_LAZY);
  if (!lib) return false;
  auto internAtom = reinterpret_cast<decltype(&XInternAtom)>(dlsym(lib, "XInternAtom"));
  auto rootWindow = reinterpret_cast<decltype(&XDefaultRootWindow)>(dlsym(lib, "XDefaultRootWindow"));
  auto getProperty = reinterpret_cast<decltype(&XGetWindowProperty)>(dlsym(lib, "XGetWindowProperty"));
  auto xfree = reinterpret_cast<decltype(&XFree)>(dlsym(lib, "XFree"));
  bool lacks = false;
  if (internAtom && rootWindow && getProperty && xfree) {
    Display* dpy = info.info.x11.display;
    // A window manager that follows the desktop conventions names its own window here.
    Atom check = internAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (getProperty(dpy, rootWindow(dpy), check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
        Success) {
      lacks = !data || count == 0;
      if (data) xfree(data);
    }
  }
  dlclose(lib);
  return lacks;
#else
  (void)window;
  return false;
#endif
}

}  // namespace eng
