// vaylo_icons: draws the game's icon with the game's own shape tessellation (a balloon
// on a sky tile) and writes it as PNG files at the sizes desktops ask for:
//   vaylo_icons OUTDIR   ->  OUTDIR/<size>x<size>/vaylo.png for 16 … 512
#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/sdl/png_writer.h"
#include "platform/sdl/shapes.h"

namespace {

using eng::Affine;
using eng::Color;
using eng::Mesh;
using eng::Vec2;

// The icon in a 100 x 100 frame, y up, centre at (50, 50).
void DrawIcon(Mesh& mesh, const Affine& xf, int sizePx) {
  const int q = std::max(2, eng::QuarterSegments(sizePx * 0.25f));
  std::vector<Vec2> poly;
  // Sky tile: dusk to day, in horizontal bands (a cheap vertical gradient).
  const Color top{0.37f, 0.33f, 0.47f, 1}, bottom{0.56f, 0.83f, 0.96f, 1};
  eng::RoundedRectOutline({50, 50}, {100, 100}, 20, q, poly);
  eng::AppendConvex(mesh, xf, poly, eng::ToSdlColor(bottom));
  const int bands = 40;
  for (int i = 0; i < bands; ++i) {
    const float t = (i + 0.5f) / bands;
    const Color c{bottom.r + (top.r - bottom.r) * t, bottom.g + (top.g - bottom.g) * t,
                  bottom.b + (top.b - bottom.b) * t, 1};
    poly.clear();
    eng::RoundedRectOutline({50, 50}, {100, 100}, 20, q, poly);
    // Keep the rows y0..y1 of the rounded tile: swap the axes so that the right-clip
    // helper clips y from above, mirror it to clip from below, then map back.
    const float y0 = 100.0f * i / bands, y1 = 100.0f * (i + 1) / bands + 0.5f;
    std::vector<Vec2> band;
    for (Vec2 p : poly) band.push_back({p.y, p.x});
    eng::ClipConvexRight(band, y1);
    for (Vec2& p : band) p = {-p.x, p.y};
    eng::ClipConvexRight(band, -y0);
    std::vector<Vec2> back;
    for (Vec2 p : band) back.push_back({p.y, -p.x});
    if (back.size() >= 3) eng::AppendConvex(mesh, xf, back, eng::ToSdlColor(c));
  }
  // Two soft clouds.
  for (auto [c, s] : {std::pair{Vec2{26, 30}, Vec2{34, 12}}, std::pair{Vec2{76, 72}, Vec2{26, 9}}}) {
    poly.clear();
    eng::EllipseOutline(c, s, q, poly);
    eng::AppendConvex(mesh, xf, poly, eng::ToSdlColor({1, 1, 1, 0.35f}));
  }
  // The string, swinging a little to the left below the knot.
  eng::AppendPolyline(mesh, xf, {{50, 33}, {47, 25}, {51, 17}, {48, 9}}, std::max(1.6f, 120.0f / sizePx),
                      eng::ToSdlColor({0.93f, 0.95f, 0.98f, 1}));
  // Knot, body, shade and highlight.
  poly = {{46, 33}, {54, 33}, {50, 38}};
  eng::AppendConvex(mesh, xf, poly, eng::ToSdlColor({0.78f, 0.80f, 0.86f, 1}));
  poly.clear();
  eng::EllipseOutline({50, 60}, {44, 52}, q, poly);
  eng::AppendConvex(mesh, xf, poly, eng::ToSdlColor({0.98f, 0.36f, 0.45f, 1}));
  poly.clear();
  eng::EllipseOutline({53, 57}, {38, 46}, q, poly);
  eng::AppendConvex(mesh, xf, poly, eng::ToSdlColor({0.86f, 0.25f, 0.37f, 0.45f}));
  poly.clear();
  eng::EllipseOutline({41, 71}, {10, 15}, q, poly);
  eng::AppendConvex(mesh, xf, poly, eng::ToSdlColor({1, 1, 1, 0.7f}));
}

bool WriteIcon(int size, const std::filesystem::path& file) {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_RGBA32);
  if (!surface) return false;
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  if (!renderer) return false;
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 0);
  SDL_RenderClear(renderer);
  Mesh mesh;
  // 100 x 100 frame, y up -> pixels, y down.
  const float k = size / 100.0f;
  Affine xf{k, 0, 0, -k, 0, static_cast<float>(size)};
  DrawIcon(mesh, xf, size);
  SDL_RenderGeometry(renderer, nullptr, mesh.vertices.data(), static_cast<int>(mesh.vertices.size()),
                     mesh.indices.data(), static_cast<int>(mesh.indices.size()));
  SDL_RenderPresent(renderer);
  std::filesystem::create_directories(file.parent_path());
  const bool ok = eng::SavePng(surface, file.string()).empty();
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(surface);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vaylo_icons OUTDIR\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
    const auto file = out / (std::to_string(size) + "x" + std::to_string(size)) / "vaylo.png";
    if (!WriteIcon(size, file)) {
      std::fprintf(stderr, "vaylo_icons: cannot write %s: %s\n", file.c_str(), SDL_GetError());
      return 1;
    }
  }
  return 0;
}
