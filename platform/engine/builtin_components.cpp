// The engine's own component types as scene content knows them (camera, picture,
// collider, rigidbody, animation and the UI widgets), registered with every ContentRegistry.
#include <cfloat>
#include <cmath>
#include <set>

#include "platform/engine/animation.h"
#include "platform/engine/camera.h"
#include "platform/engine/loader.h"
#include "platform/engine/picture.h"
#include "platform/physics.h"
#include "platform/ui/widgets.h"

namespace eng {

namespace {

using nlohmann::json;

// Gives a pointer into obj, good only while that document is alive and unchanged, or null when the
// key is absent. A member written as JSON null still counts as present, so the readers reject it
// as a wrong type instead of using a default.
const json* Member(const json& obj, const char* key) {
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

// One [x, y] pair; `at` is the place of the pair itself.
Vec2 PointAt(const LoadContext& at, const json& v) {
  // Fail throws, so the loop below runs only on an array of exactly two elements.
  if (!v.is_array() || v.size() != 2) at.Fail("expected [x, y]");
  float c[2];
  for (size_t i = 0; i < 2; ++i) {
    if (!v[i].is_number()) at.At(i).Fail("expected a number");
    double d = v[i].get<double>();
    // Checked before the narrowing cast: 1e39 is a finite double but lies beyond the largest
    // float, about 3.4e38, and converting it would be undefined.
    if (!std::isfinite(d) || std::fabs(d) > FLT_MAX) at.At(i).Fail("number out of range");
    c[i] = static_cast<float>(d);
  }
  return {c[0], c[1]};
}

// [[x, y], ...]
std::vector<Vec2> PointsOf(const LoadContext& ctx, const json& obj, const char* key) {
  // An omitted list is empty rather than an error; whether that will do is left to the caller,
  // since it depends on the shape.
  std::vector<Vec2> out;
  const json* v = Member(obj, key);
  if (!v) return out;
  LoadContext at = ctx.At(key);
  if (!v->is_array()) at.Fail("expected a list of points [[x, y], ...]");
  for (size_t i = 0; i < v->size(); ++i) out.push_back(PointAt(at.At(i), (*v)[i]));
  return out;
}

// The default passes through the same test as a value from the file, so callers must hand in a
// positive one, or leaving the member out would fail the load.
float Positive(const LoadContext& ctx, const json& obj, const char* key, float def) {
  float v = ctx.Float(obj, key, def);
  if (!(v > 0)) ctx.At(key).Fail("must be greater than 0");
  return v;
}

Vec2 PositiveSize(const LoadContext& ctx, const json& obj, const char* key, Vec2 def) {
  Vec2 v = ctx.Vec2Of(obj, key, def);
  if (!(v.x > 0 && v.y > 0)) ctx.At(key).Fail("both sizes must be greater than 0");
  return v;
}

// Only an omitted handler skips the lookup. One written as an empty string is looked up like any
// other name, so handlers must be registered before the content that names them is loaded.
void CheckHandlerMember(const LoadContext& ctx, const json& obj, std::string& handler) {
  handler = ctx.String(obj, "handler", "");
  if (Member(obj, "handler")) ctx.At("handler").CheckHandler(handler);
}

// A convex polygon with 3..8 corners and an area (what the physics backend accepts).
void CheckConvex(const LoadContext& at, const std::vector<Vec2>& pts) {
  if (pts.size() < 3 || pts.size() > 8) at.Fail("a collider polygon needs 3 to 8 points");
  // Sums twice the signed area. For the unit square (0,0), (1,0), (1,1), (0,1) the terms are 0, 1,
  // 1 and 0, so the sum is 2 and the area 1. Clockwise points give -2, hence the fabs at the end.
  float area = 0;
  int sign = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    Vec2 a = pts[i], b = pts[(i + 1) % pts.size()], c = pts[(i + 2) % pts.size()];
    area += a.x * b.y - b.x * a.y;
    // Cross product of two successive edges: its sign tells which way the outline turns at b. In
    // the unit square the first corner gives 1 * 1 - 0 * 0 = 1, a left turn. Either winding is
    // accepted as long as every corner turns the same way.
    float cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
    int s = cross > 1e-6f ? 1 : cross < -1e-6f ? -1 : 0;
    // Must come before sign is updated, because a sign of 0 means that no corner has been seen
    // yet. The tolerance is absolute, so very small shapes fail here too: a square with sides of
    // 0.0005 has a cross product of 0.00000025 and counts as collinear.
    if (s == 0) at.Fail("a collider polygon must not have repeated or collinear points");
    if (sign != 0 && s != sign) at.Fail("a collider polygon must be convex");
    sign = s;
  }
  // Catches small shapes whose corners still pass the turn test: a square with sides of 0.008 has
  // cross products of 0.000064, above that tolerance, but its area of 0.000064 is under the 0.0001
  // needed here.
  if (std::fabs(area) / 2 < 1e-4f) at.Fail("a collider polygon must have an area");
}

// ------------------------------------------------------------------ world

void BuildCamera(Node& node, const json& j, LoadContext& ctx) {
  // "type" is listed because the builder gets the whole component object, including the member
  // that selected it. In each builder this check turns a misspelt member into an error instead of
  // a silently used default.
  ctx.CheckMembers(j, {"type", "orthoSize", "background"});
  auto* cam = node.addComponent<Camera>();
  cam->orthographicSize = Positive(ctx, j, "orthoSize", 5);
  cam->backgroundColor = ctx.ColorOf(j, "background", cam->backgroundColor);
}

void BuildPicture(Node& node, const json& j, LoadContext& ctx) {
  ctx.CheckMembers(j, {"type", "shape", "size", "offset", "radius", "thickness", "points", "sprite", "color",
                       "layer", "visible"});
  auto* p = node.addComponent<Picture>();
  // Choice returns the position in this list and the cast takes it as the enum value, so the names
  // must stay in the order of Picture::Shape. "circle" gives 2; an omitted shape gives 0, the
  // rect.
  p->shape = static_cast<Picture::Shape>(ctx.Choice(
      j, "shape", {"rect", "roundrect", "circle", "ellipse", "capsule", "polygon", "line", "sprite"}, 0));
  // The new component's own values serve as the fallbacks, so these defaults are kept in one
  // place, the class.
  p->size = ctx.Vec2Of(j, "size", p->size);
  p->offset = ctx.Vec2Of(j, "offset", p->offset);
  p->cornerRadius = ctx.Float(j, "radius", p->cornerRadius);
  p->thickness = ctx.Float(j, "thickness", p->thickness);
  p->points = PointsOf(ctx, j, "points");
  p->sprite = ctx.String(j, "sprite", "");
  p->color = ctx.ColorOf(j, "color", p->color);
  p->layer = ctx.Int(j, "layer", 0);
  p->visible = ctx.Bool(j, "visible", true);
  // Points are stored for any shape, but their number matters only to the two shapes drawn from
  // them.
  if (p->shape == Picture::Shape::Polygon && p->points.size() < 3)
    ctx.At("points").Fail("a polygon needs at least 3 points");
  if (p->shape == Picture::Shape::Line && p->points.size() < 2)
    ctx.At("points").Fail("a line needs at least 2 points");
  if (p->shape == Picture::Shape::Sprite && p->sprite.empty()) ctx.At("sprite").Fail("a sprite picture needs a sprite name");
}

// Reads and checks everything before adding the component, so a node never holds a collider with
// settings that failed.
void BuildCollider(Node& node, const json& j, LoadContext& ctx) {
  ctx.CheckMembers(j, {"type", "shape", "size", "radius", "offset", "points", "trigger", "tag", "enabled"});
  auto shape = static_cast<Collider::Shape>(ctx.Choice(j, "shape", {"box", "circle", "capsule", "polygon"}, 0));
  // Size and radius are checked whatever the shape, so a circle with a zero size is refused as
  // well.
  Vec2 size = PositiveSize(ctx, j, "size", {1, 1});
  float radius = Positive(ctx, j, "radius", 0.5f);
  Vec2 offset = ctx.Vec2Of(j, "offset", {});
  std::vector<Vec2> points = PointsOf(ctx, j, "points");
  if (shape == Collider::Shape::Polygon) CheckConvex(ctx.At("points"), points);
  // Equal sides are allowed, which the default size of 1 x 1 relies on: (1, 2) and (1, 1) pass,
  // (2, 1) fails.
  if (shape == Collider::Shape::Capsule && size.y < size.x)
    ctx.At("size").Fail("a capsule stands upright: its height must be at least its width");
  bool trigger = ctx.Bool(j, "trigger", false);
  std::string tag = ctx.String(j, "tag", "");
  bool enabled = ctx.Bool(j, "enabled", true);

  auto* c = node.addComponent<Collider>();
  c->shape = shape;
  c->size = size;
  c->radius = radius;
  c->offset = offset;
  c->points = std::move(points);
  c->isTrigger = trigger;
  c->tag = std::move(tag);
  if (!enabled) c->setEnabled(false);
}

// A rigidbody has no settings in content; a member other than "type" is an error.
void BuildRigidbody(Node& node, const json& j, LoadContext& ctx) {
  ctx.CheckMembers(j, {"type"});
  node.addComponent<Rigidbody>();
}

Animation::Track TrackOf(const LoadContext& ctx, const json& j) {
  ctx.CheckMembers(j, {"property", "keys"});
  Animation::Track track;
  // Called only for its exception: Choice alone would quietly turn a missing property into
  // offsetX.
  ctx.Required(j, "property");
  track.property = static_cast<Animation::Property>(
      ctx.Choice(j, "property", {"offsetX", "offsetY", "rotation", "scaleX", "scaleY", "alpha"}, 0));
  const json& keys = ctx.Required(j, "keys");
  LoadContext at = ctx.At("keys");
  // An empty list is refused because Animation::Tick skips a track without keys, and the mistake
  // would go unnoticed.
  if (!keys.is_array() || keys.empty()) at.Fail("expected a list of keys [[t, v], ...]");
  for (size_t i = 0; i < keys.size(); ++i) {
    Vec2 k = PointAt(at.At(i), keys[i]);
    // Sampling stops at the first key not earlier than the current time, so it depends on this
    // order. Equal times are allowed and make a jump: with keys [0,0], [1,0], [1,5], [2,5] the
    // value is 0 at time 1 and 5 just after it.
    if (!track.keys.empty() && k.x < track.keys.back().time) at.At(i).Fail("keys must be in time order");
    track.keys.push_back({k.x, k.y});
  }
  return track;
}

void BuildAnimation(Node& node, const json& j, LoadContext& ctx) {
  ctx.CheckMembers(j, {"type", "clips", "autoplay"});
  std::vector<Animation::Clip> clips;
  std::set<std::string> names;
  if (const json* list = Member(j, "clips")) {
    LoadContext at = ctx.At("clips");
    if (!list->is_array()) at.Fail("expected a list of clips");
    for (size_t i = 0; i < list->size(); ++i) {
      const json& cj = (*list)[i];
      LoadContext c = at.At(i);
      c.CheckMembers(cj, {"name", "length", "tracks"});
      Animation::Clip clip;
      const json& name = c.Required(cj, "name");
      if (!name.is_string()) c.At("name").Fail("expected a string");
      clip.name = name.get<std::string>();
      // Animation::Play takes the first clip with a matching name, so a second one of the same
      // name could never be played.
      if (!names.insert(clip.name).second) c.At("name").Fail("clip \"" + clip.name + "\" is defined twice");
      // Always positive for loaded clips, so the loop time comes from here and not from the last
      // key. With keys up to 2 and no length given, the clip wraps at 1 and the later keys are not
      // reached.
      clip.length = Positive(c, cj, "length", 1);
      if (const json* tracks = Member(cj, "tracks")) {
        LoadContext t = c.At("tracks");
        if (!tracks->is_array()) t.Fail("expected a list of tracks");
        for (size_t k = 0; k < tracks->size(); ++k) clip.tracks.push_back(TrackOf(t.At(k), (*tracks)[k]));
      }
      clips.push_back(std::move(clip));
    }
  }
  std::string autoplay = ctx.String(j, "autoplay", "");
  // Tested after the whole list has been read, so the member order in the file does not matter.
  if (Member(j, "autoplay") && !names.count(autoplay)) ctx.At("autoplay").Fail("no clip named \"" + autoplay + "\"");

  auto* anim = node.addComponent<Animation>();
  // The clips must be in place before Play(), which searches them by name and only prints a note
  // when it finds none.
  anim->clips = std::move(clips);
  // Playing from the start; the clip takes its base pose at its first frame, so an
  // instance placed after being built animates around the placed position.
  if (!autoplay.empty()) anim->Play(autoplay);
}

// --------------------------------------------------------------------- UI

void BuildCanvas(Node& node, const json& j, LoadContext& ctx) {
  ctx.CheckMembers(j, {"type", "reference", "order"});
  auto* c = node.addComponent<Canvas>();
  c->referenceSize = PositiveSize(ctx, j, "reference", c->referenceSize);
  c->sortOrder = ctx.Int(j, "order", 0);
}

// Unlike a canvas reference, the size here only has to be two numbers that fit a float; zero and
// negative sizes are accepted.
void BuildRect(Node& node, const json& j, LoadContext& ctx) {
  ctx.CheckMembers(j, {"type", "anchor", "pivot", "size", "stretch"});
  auto* r = node.addComponent<UiRect>();
  r->anchor = ctx.Vec2Of(j, "anchor", r->anchor);
  r->pivot = ctx.Vec2Of(j, "pivot", r->pivot);
  r->size = ctx.Vec2Of(j, "size", r->size);
  r->stretch = ctx.Bool(j, "stretch", false);
}

void BuildImage(Node& node, const json& j, LoadContext& ctx) {
  ctx.CheckMembers(j, {"type", "shape", "color", "radius", "sprite", "fill", "fillHorizontal", "raycast"});
  auto* im = node.addComponent<Image>();
  // This list follows Image::Shape and is shorter than the one for pictures: "sprite" is 3 here
  // but 7 there, so the two cannot be shared.
  im->shape = static_cast<Image::Shape>(ctx.Choice(j, "shape", {"rect", "roundrect", "circle", "sprite"}, 0));
  im->color = ctx.ColorOf(j, "color", im->color);
  im->cornerRadius = ctx.Float(j, "radius", im->cornerRadius);
  im->sprite = ctx.String(j, "sprite", "");
  im->fillAmount = ctx.Float(j, "fill", 1);
  if (im->fillAmount < 0 || im->fillAmount > 1) ctx.At("fill").Fail("must be in 0..1");
  im->fillHorizontal = ctx.Bool(j, "fillHorizontal", false);
  im->raycastTarget = ctx.Bool(j, "raycast", true);
  if (im->shape == Image::Shape::Sprite && im->sprite.empty()) ctx.At("sprite").Fail("a sprite image needs a sprite name");
}

// Reads the members that both label types share. A rich label must pass rich = true, or its own
// members would be refused as unknown before BuildRichLabel reads them.
void FillLabel(Label& l, const json& j, LoadContext& ctx, bool rich = false) {
  if (rich) ctx.CheckMembers(j, {"type", "text", "textKey", "fontSize", "color", "align", "wrap", "bold", "rows", "markupScale"});
  else ctx.CheckMembers(j, {"type", "text", "textKey", "fontSize", "color", "align", "wrap", "bold"});
  l.text = ctx.String(j, "text", "");
  l.textKey = ctx.String(j, "textKey", "");
  l.fontSize = Positive(ctx, j, "fontSize", l.fontSize);
  l.color = ctx.ColorOf(j, "color", l.color);
  l.align = static_cast<Label::Align>(ctx.Choice(j, "align", {"left", "center", "right"}, 1));
  l.wrap = ctx.Bool(j, "wrap", true);
  l.bold = ctx.Bool(j, "bold", false);
}

void BuildLabel(Node& node, const json& j, LoadContext& ctx) {
  FillLabel(*node.addComponent<Label>(), j, ctx);
}

void BuildRichLabel(Node& node, const json& j, LoadContext& ctx) {
  auto* l = node.addComponent<RichLabel>();
  FillLabel(*l, j, ctx, true);
  l->rows = ctx.Bool(j, "rows", false);
  l->markupScale = Positive(ctx, j, "markupScale", 1);
}

void BuildButton(Node& node, const json& j, LoadContext& ctx) {
  ctx.CheckMembers(j, {"type", "handler", "arg", "interactable"});
  std::string handler;
  CheckHandlerMember(ctx, j, handler);
  HandlerArg arg;
  // An omitted arg leaves the variant empty, and the handler is called with nothing. Numbers
  // become doubles, so 3 arrives as 3.0; null, lists and objects are refused.
  if (const json* a = Member(j, "arg")) {
    if (a->is_string())
      arg = a->get<std::string>();
    else if (a->is_boolean())
      arg = a->get<bool>();
    else if (a->is_number())
      arg = a->get<double>();
    else
      ctx.At("arg").Fail("expected a string, a number or true/false");
  }
  bool interactable = ctx.Bool(j, "interactable", true);
  auto* b = node.addComponent<Button>();
  b->handler = std::move(handler);
  b->arg = std::move(arg);
  b->interactable = interactable;
}

void BuildSlider(Node& node, const json& j, LoadContext& ctx) {
  ctx.CheckMembers(j, {"type", "handler", "min", "max", "whole", "value", "interactable"});
  std::string handler;
  CheckHandlerMember(ctx, j, handler);
  float lo = ctx.Float(j, "min", 0), hi = ctx.Float(j, "max", 1);
  // Equal limits are allowed. The defaults take part too: a min of 2 with max left out compares 1
  // with 2 and fails at "max".
  if (hi < lo) ctx.At("max").Fail("max is less than min");
  auto* s = node.addComponent<Slider>();
  s->handler = std::move(handler);
  // The limits and the whole-number flag go in before the starting value, so the setter at the end
  // finds them already in place.
  s->minValue = lo;
  s->maxValue = hi;
  s->wholeNumbers = ctx.Bool(j, "whole", false);
  s->interactable = ctx.Bool(j, "interactable", true);
  // The starting value is content, not a change: no handler call at load.
  s->setValueWithoutNotify(ctx.Float(j, "value", lo));
}

void BuildToggle(Node& node, const json& j, LoadContext& ctx) {
  ctx.CheckMembers(j, {"type", "handler", "on", "interactable"});
  std::string handler;
  CheckHandlerMember(ctx, j, handler);
  auto* t = node.addComponent<Toggle>();
  t->handler = std::move(handler);
  t->interactable = ctx.Bool(j, "interactable", true);
  // Set without notifying, as with the slider, so that loading a scene does not run the handler.
  t->setIsOnWithoutNotify(ctx.Bool(j, "on", false));
}

void BuildTextField(Node& node, const json& j, LoadContext& ctx) {
  ctx.CheckMembers(j, {"type", "handler", "text", "placeholder", "limit", "fontSize", "lettersDigitsOnly",
                       "alsoAllowed"});
  std::string handler;
  CheckHandlerMember(ctx, j, handler);
  auto* f = node.addComponent<TextField>();
  f->handler = std::move(handler);
  f->text = ctx.String(j, "text", "");
  f->placeholder = ctx.String(j, "placeholder", "");
  f->characterLimit = ctx.Int(j, "limit", 0);
  if (f->characterLimit < 0) ctx.At("limit").Fail("must be 0 (no limit) or more");
  f->fontSize = Positive(ctx, j, "fontSize", f->fontSize);
  f->lettersDigitsOnly = ctx.Bool(j, "lettersDigitsOnly", false);
  f->alsoAllowed = ctx.String(j, "alsoAllowed", "");
}

}  // namespace

// Each name is what content writes as "type"; a component type missing from the registry fails the
// load. Builders run more than once for a template, first in a scratch scene as a check and then
// for each instance, so they should change nothing but the node they are given.
ContentRegistry::ContentRegistry() {
  AddComponent("camera", BuildCamera);
  AddComponent("picture", BuildPicture);
  AddComponent("collider", BuildCollider);
  AddComponent("rigidbody", BuildRigidbody);
  AddComponent("animation", BuildAnimation);
  AddComponent("canvas", BuildCanvas);
  AddComponent("rect", BuildRect);
  AddComponent("image", BuildImage);
  AddComponent("label", BuildLabel);
  AddComponent("richlabel", BuildRichLabel);
  AddComponent("button", BuildButton);
  AddComponent("slider", BuildSlider);
  AddComponent("toggle", BuildToggle);
  AddComponent("textfield", BuildTextField);
}

}  // namespace eng
