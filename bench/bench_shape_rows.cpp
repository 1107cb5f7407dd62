// The pixel rows of the shapes a late-phase frame draws, worked out alone (no pixels
// written): a cloud bank, a distant spire, a tilted hazard box and a hazard's ink ring,
// each moved by a new sub-pixel step every time as the camera moves them.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/sdl/shapes.h"

namespace {

using namespace eng;

std::vector<Vec2> Moved(const std::vector<Vec2>& local, const Affine& xf) {
  std::vector<Vec2> out;
  for (Vec2 p : local) out.push_back(xf(p));
  return out;
}

// The outline in local units and the transform that puts it on screen (the camera's
// climb added per iteration).
struct Case {
  std::vector<Vec2> local, hole;
  Affine xf;
};

Case Cloud() {
  Case c;
  EllipseOutline({0, 0}, {3.4f * 95, 1.2f * 95}, QuarterSegments(3.4f * 95 / 2), c.local);
  c.xf.tx = 301.3f;
  c.xf.ty = 400.6f;
  return c;
}

Case Spire() {
  Case c;
  RoundedRectOutline({0, 0}, {72, 470}, 36, QuarterSegments(36), c.local);
  c.xf.tx = 95.2f;
  c.xf.ty = 620.4f;
  return c;
}

Case TiltedBox() {
  Case c;
  RectOutline({0, 0}, {2.2f, 0.6f}, c.local);
  const float k = 90, cs = 0.9659f, sn = 0.2588f;  // 15 degrees
  c.xf = Affine{k * cs, -k * sn, -k * sn, -k * cs, 270.4f, 500.7f};
  return c;
}

Case InkRing() {
  Case c;
  EllipseOutline({0, 0}, {1.1f, 1.1f}, QuarterSegments(0.55f * 90), c.local);
  EllipseOutline({0, 0}, {1.1f - 0.12f, 1.1f - 0.12f}, QuarterSegments(0.49f * 90), c.hole);
  c.xf = Affine{90, 0, 0, -90, 250.6f, 700.2f};
  return c;
}

void Rows(benchmark::State& state, Case c) {
  std::vector<SDL_Rect> out;
  float step = 0;
  size_t rects = 0;
  for (auto _ : state) {
    Affine xf = c.xf;
    xf.ty += step;
    step = step < 40 ? step + 0.37f : 0;
    const std::vector<Vec2> poly = Moved(c.local, xf);
    out.clear();
    if (c.hole.empty()) {
      ConvexSpans(poly, 540, 1170, out);
    } else {
      ConvexRingSpans(poly, Moved(c.hole, xf), 540, 1170, out);
    }
    rects += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["rects"] = static_cast<double>(rects) / static_cast<double>(state.iterations());
}

void BM_RowsCloud(benchmark::State& state) { Rows(state, Cloud()); }
void BM_RowsSpire(benchmark::State& state) { Rows(state, Spire()); }
void BM_RowsTiltedBox(benchmark::State& state) { Rows(state, TiltedBox()); }
void BM_RowsInkRing(benchmark::State& state) { Rows(state, InkRing()); }

BENCHMARK(BM_RowsCloud);
BENCHMARK(BM_RowsSpire);
BENCHMARK(BM_RowsTiltedBox);
BENCHMARK(BM_RowsInkRing);

}  // namespace
