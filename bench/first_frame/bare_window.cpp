// The floor of the game's start-up: a bare SDL program that opens the game's window the
// same way (size, flags, renderer choice), fills it once, presents and exits. Like the
// game, it reports the moment of its first frame on $VAYLO_FIRST_FRAME_FD.
#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  int w = 540, h = 1170;
  if (argc > 1 && std::sscanf(argv[1], "%dx%d", &w, &h) != 2) return 2;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return 1;
  const char* driver = SDL_GetCurrentVideoDriver();
  const bool software = driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
  if (software) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Window* window = SDL_CreateWindow("Vaylo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                        SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_SHOWN);
  if (!window) return 1;
  SDL_Renderer* r = SDL_CreateRenderer(window, -1, software ? SDL_RENDERER_SOFTWARE
                                                            : SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!r) return 1;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
  }
  SDL_SetRenderDrawColor(r, 120, 160, 220, 255);
  SDL_RenderClear(r);
  SDL_RenderPresent(r);
  if (const char* fd = std::getenv("VAYLO_FIRST_FRAME_FD"); fd && *fd) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = write(std::atoi(fd), &byte, 1);
  }
  SDL_DestroyRenderer(r);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
