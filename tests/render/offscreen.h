// An SDL window of the given size that the render tests draw into: hidden, on SDL's
// offscreen driver, with the software renderer.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/sdl/sdl_app.h"

namespace rendertest {

inline ::testing::AssertionResult OpenOffscreen(eng::SdlApp& app, int w, int h, const std::string& assetsDir = "") {
  eng::SdlAppOptions o;
  o.width = w;
  o.height = h;
  o.hidden = o.offscreen = o.software = true;
  if (!assetsDir.empty()) o.assetsDir = assetsDir;
  std::string error;
  if (app.Open(o, &error)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "cannot open an offscreen window: " << error;
}

}  // namespace rendertest
