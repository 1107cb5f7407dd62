// Colour parsing for scene content.
#include "platform/engine/math.h"

#include <cstring>

namespace eng {

namespace {
int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

bool ParseHexColor(const char* text, Color& out) {
  if (!text || text[0] != '#') return false;
  size_t n = std::strlen(text + 1);
  if (n != 6 && n != 8) return false;
  float comp[4] = {1, 1, 1, 1};
  for (size_t i = 0; i < n / 2; ++i) {
    int hi = Hex(text[1 + 2 * i]), lo = Hex(text[2 + 2 * i]);
    if (hi < 0 || lo < 0) return false;
    // Two hex digits make one byte: "80" gives 8 * 16 + 0 = 128, which becomes about 0.502.
    comp[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
  }
  // Written only once every digit has passed, so a failed parse leaves the caller's colour
  // untouched. Six digits keep alpha at 1.
  out = {comp[0], comp[1], comp[2], comp[3]};
  return true;
}

}  // namespace eng
