// Draws one frame of a scene with SDL: the sky colour of the main camera, the world's
// pictures through the camera (by layer, then tree order), then every canvas of the UI.
// At a resolution below the output size the frame is drawn into a smaller texture and
// scaled up with nearest-neighbour filtering.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/sdl/draw_list.h"
#include "platform/sdl/look.h"
#include "platform/sdl/sprites.h"
#include "platform/sdl/text.h"
#include "platform/sdl/ui_renderer.h"

namespace eng {

class Scene;
class UiSystem;
class Picture;

class Renderer {
 public:
  // The SDL renderer stays owned by the caller and must outlive this object.
  Renderer(SDL_Renderer* renderer, const std::string& assetsDir);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Draws the scene (and the UI, when given) into the renderer's window. The scene's
  // screen size is the logical size that layout and the camera use; resW x resH is the
  // resolution drawn at (0, or the output size or more: directly at the output size).
  // Does not present.
  void DrawFrame(const Scene& scene, const UiSystem* ui, int resW = 0, int resH = 0);

  SDL_Renderer* sdl() const { return renderer_; }
  TextCache& textCache() { return text_; }
  SpriteCache& sprites() { return sprites_; }
  Look& look() { return look_; }
  // The software renderer's fast path for opaque fills (on by default there).
  DrawList& drawList() { return draw_; }
  // Pictures drawn in the last frame (those inside the view).
  size_t picturesDrawn() const { return picturesDrawn_; }
  // Whether the sky is filled between the walls only (on by default; tests compare).
  void SetSkyClip(bool on) { clipSky_ = on; }
  // Columns the sky was filled in during the last frame (the whole width when unclipped).
  std::pair<int, int> skyColumns() const { return skyColumns_; }
  // Walks of the tree for its pictures so far (once per change of its shape).
  size_t pictureWalks() const { return pictureWalks_; }

 private:
  struct Item {
    const Picture* picture;
    int layer;
    size_t order;
  };
  void DrawScene(const Scene& scene, const UiSystem* ui, int targetW, int targetH);
  void DrawWorld(const Scene& scene, float sx, float sy, int targetW, int targetH);
  void DrawPicture(const Picture& pic, const Affine& xf);
  void Collect(const class Node& node);
  void CollectPictures(const Scene& scene);
  static Affine PictureTransform(const class Node& n, Vec3 eye, float kx, float ky, int targetW, int targetH);
  // The same with the node's world position and lossy scale already known.
  static Affine PictureTransform(const class Node& n, Vec3 position, Vec2 scale, Vec3 eye, float kx, float ky,
                                 int targetW, int targetH);
  void ShaftColumns(const Scene& scene, float sx, float sy, int targetW, int targetH, int& x0, int& x1);
  bool EnsureTarget(int w, int h);

  SDL_Renderer* renderer_;
  Fonts fonts_;
  TextCache text_;
  SpriteCache sprites_;
  DrawList draw_;
  Look look_;
  UiRenderer ui_;
  SDL_Texture* target_ = nullptr;
  int targetW_ = 0, targetH_ = 0;
  std::vector<Item> items_;
  std::vector<Item> unsorted_, sorted_;  // the last frame's pictures before and after the sort
  // The world's pictures in tree order, as of the scene's structure version.
  std::vector<const Picture*> pictures_;
  std::vector<const Picture*> walls_;  // those of them named as the shaft's walls
  const Scene* picturesScene_ = nullptr;
  unsigned long picturesVersion_ = 0;
  size_t pictureWalks_ = 0;
  bool clipSky_ = true;
  std::pair<int, int> skyColumns_{0, 0};
  size_t picturesDrawn_ = 0;
};

}  // namespace eng
