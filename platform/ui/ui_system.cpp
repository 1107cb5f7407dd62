// The UI system: canvas layout in screen pixels, hit testing, pointer and keyboard
// routing to widgets, and player-like use of widgets for scripts and tests.
#include "platform/ui/ui_system.h"

#include <algorithm>
#include <cmath>
#include <locale.h>
#include <wctype.h>

#include "platform/engine/scene.h"
#include "platform/ui/widgets.h"

namespace eng {

namespace {

// A node's rectangle in canvas units (y up, min corner) with what its children need.
struct Layout {
  // Kept in canvas units so that child layouts can be chained without the pixel scale; ToScreen
  // applies the scale and flips y at the very end.
  Vec2 min, size;
  Vec2 chainScale{1, 1};  // product of the local scales below the canvas
  // Stays false for a node with no canvas above it; ChildLayout passes it down and ToScreen checks
  // it.
  bool valid = false;
};

// The canvas fills the whole screen, whatever its own position or UiRect says. A 1920 x 1080
// screen at s = 1.5 gives 1280 x 720 units; s = 0 gives an empty canvas instead of a division by
// zero.
Layout CanvasLayout(const Scene& scene, float s) {
  Layout l;
  float w = static_cast<float>(scene.screenWidth()), h = static_cast<float>(scene.screenHeight());
  l.size = s > 0 ? Vec2{w / s, h / s} : Vec2{0, 0};
  l.valid = true;
  return l;
}

// Pixels per canvas unit. The smaller ratio wins, so the reference area fits on both axes: 1280 x
// 720 on a 1920 x 1200 screen gives min(1.5, 1.67) = 1.5, and the canvas is then 1280 x 800 units.
// A reference size that is not positive means one unit per pixel.
float ScaleFor(const Scene& scene, const Canvas& canvas) {
  float rx = canvas.referenceSize.x, ry = canvas.referenceSize.y;
  if (!(rx > 0) || !(ry > 0)) return 1;
  float s = std::min(static_cast<float>(scene.screenWidth()) / rx, static_cast<float>(scene.screenHeight()) / ry);
  return s > 0 ? s : 0;
}

// The rectangle of `node`, a child of the node laid out as `parent`.
Layout ChildLayout(const Layout& parent, const Node& node) {
  Layout l;
  l.valid = parent.valid;
  Vec3 pos = node.localPosition();
  Vec2 ls = node.localScale();
  // The position is scaled by the ancestors only: a node's own scale resizes it and its children
  // but does not move its anchor point.
  Vec2 offset{pos.x * parent.chainScale.x, pos.y * parent.chainScale.y};
  l.chainScale = {parent.chainScale.x * ls.x, parent.chainScale.y * ls.y};
  const UiRect* r = node.getComponent<UiRect>();
  // A plain grouping node takes over its parent's size, shifted by its offset, so its children can
  // still anchor to that area. Its own scale reaches them through chainScale only.
  if (!r) {
    l.min = parent.min + offset;
    l.size = parent.size;
    return l;
  }
  Vec2 anchor{parent.min.x + r->anchor.x * parent.size.x, parent.min.y + r->anchor.y * parent.size.y};
  Vec2 at = anchor + offset;
  // When stretched, size is a difference from the parent's size: -20 in a parent 200 wide gives
  // 180 at scale 1. parent.size already contains the ancestors' scales, so only the difference is
  // multiplied by them. The result is centred on the anchor point and the pivot is not used.
  if (r->stretch) {
    l.size = {std::fabs((parent.size.x + r->size.x * parent.chainScale.x) * ls.x),
              std::fabs((parent.size.y + r->size.y * parent.chainScale.y) * ls.y)};
    l.min = {at.x - l.size.x * 0.5f, at.y - l.size.y * 0.5f};
  } else {
    // A fixed size takes the whole chain of scales: 100 units at a chain scale of 2 are 200 wide,
    // and pivot 0.5 puts the left edge 100 before the anchor point. fabs keeps the size from going
    // negative under a mirroring scale.
    l.size = {std::fabs(r->size.x * l.chainScale.x), std::fabs(r->size.y * l.chainScale.y)};
    l.min = {at.x - r->pivot.x * l.size.x, at.y - r->pivot.y * l.size.y};
  }
  return l;
}

// The outermost canvas above `node` (itself included): a canvas inside a canvas is laid
// out as part of the outer one.
const Node* RootCanvasOf(const Node& node) {
  const Node* root = nullptr;
  for (const Node* n = &node; n; n = n->parent())
    if (n->getComponent<Canvas>()) root = n;
  return root;
}

// Climbs to the canvas first, then lays out each node on the way back down. `canvas` must be
// `node` or one of its ancestors, or the climb runs past the root.
Layout LayoutBelow(const Scene& scene, const Node& node, const Node& canvas, float s) {
  if (&node == &canvas) return CanvasLayout(scene, s);
  return ChildLayout(LayoutBelow(scene, *node.parent(), canvas, s), node);
}

// Canvas-unit layout of any node, found through its parent chain; `canvasScale` gets
// the pixels per unit of its canvas. Invalid when no canvas is above it.
Layout LayoutOf(const Scene& scene, const Node& node, float& canvasScale) {
  const Node* canvas = RootCanvasOf(node);
  if (!canvas) return {};
  canvasScale = ScaleFor(scene, *canvas->getComponent<Canvas>());
  return LayoutBelow(scene, node, *canvas, canvasScale);
}

// Canvas y runs up and screen y runs down, so the top edge is measured from the screen height: on
// 1080 pixels at s = 1.5, a node at y 100 and 40 high has its top at 1080 - 140 * 1.5 = 870.
ScreenRect ToScreen(const Scene& scene, const Layout& l, float s) {
  if (!l.valid) return {};
  float screenH = static_cast<float>(scene.screenHeight());
  return {l.min.x * s, screenH - (l.min.y + l.size.y) * s, l.size.x * s, l.size.y * s};
}

// Does not ask whether the widget is interactable: a disabled button still takes the point and
// shields what lies under it.
bool IsWidget(const Node& n) {
  return n.getComponent<Button>() || n.getComponent<Slider>() || n.getComponent<Toggle>() ||
         n.getComponent<TextField>();
}

// Topmost node of the subtree that takes (or blocks) the point: later children first,
// then deeper before their parents.
Node* HitInSubtree(const Scene& scene, Node& node, const Layout& layout, float s, Vec2 p) {
  if (!node.activeSelf()) return nullptr;
  const auto& kids = node.children();
  // Children are tried before the node's own rectangle is tested, so a child that sticks out of
  // its parent can still be hit.
  for (size_t i = kids.size(); i-- > 0;) {
    if (Node* hit = HitInSubtree(scene, *kids[i], ChildLayout(layout, *kids[i]), s, p)) return hit;
  }
  if (!ToScreen(scene, layout, s).contains(p)) return nullptr;
  if (IsWidget(node)) return &node;
  // Labels and bare groups without a raycast image let the point through to whatever is below.
  const Image* img = node.getComponent<Image>();
  if (!img || !img->raycastTarget) return nullptr;
  // A picture inside a widget (an icon, a knob) hands the pointer to that widget;
  // anywhere else it blocks what lies below.
  for (Node* up = node.parent(); up && !up->getComponent<Canvas>(); up = up->parent())
    if (IsWidget(*up)) return up;
  return &node;
}

// Collects in tree order, parents before children, which Canvases relies on to break ties in
// sortOrder.
void CollectCanvases(Node& n, std::vector<Node*>& out) {
  if (!n.activeSelf()) return;
  if (n.getComponent<Canvas>()) {
    out.push_back(&n);
    return;  // a canvas inside a canvas is laid out as part of it
  }
  for (Node* c : n.children()) CollectCanvases(*c, out);
}

bool IsInSubtree(const Node* n, const Node& root) {
  for (; n; n = n->parent())
    if (n == &root) return true;
  return false;
}

// --- UTF-8 helpers for the text field ---

// Length of the well-formed UTF-8 sequence at s[i], 0 when it is not one.
size_t SequenceLength(const std::string& s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  // The high bits of the lead byte give the length: 0xC3 >> 5 is 6, so two bytes. A continuation
  // byte such as 0xA9 matches no case and yields 0.
  size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  // The bounds check comes before the loop below reads the following bytes, so a sequence cut off
  // at the end of the string is refused.
  if (n == 0 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  if (n == 2 && c < 0xC2) return 0;  // overlong
  return n;
}

// Counts each byte that is not a continuation byte, so a two-byte letter counts once.
size_t CodePoints(const std::string& s) {
  size_t count = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  return count;
}

// Whether the field accepts the character of n bytes at in[i].
bool Accepted(const TextField& f, const std::string& in, size_t i, size_t n) {
  if (!f.lettersDigitsOnly) return true;
  const std::string ch = in.substr(i, n);
  // Compares the whole character, not single bytes, so an allowed multi-byte character does not
  // let its separate bytes in.
  if (f.alsoAllowed.find(ch) != std::string::npos) return true;
  // Letters and digits as Unicode classifies them (glibc's C.UTF-8 tables).
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  // The six payload bits of continuation byte k. For C3 A9 the code point below is (3 << 6) | 0x29
  // = 0xE9.
  const auto b = [&](size_t k) { return static_cast<unsigned char>(in[i + k]) & 0x3F; };
  const unsigned char c0 = static_cast<unsigned char>(in[i]);
  wint_t cp = n == 1   ? c0
              : n == 2 ? ((c0 & 0x1F) << 6) | b(1)
              : n == 3 ? ((c0 & 0x0F) << 12) | (b(1) << 6) | b(2)
                       : ((c0 & 0x07) << 18) | (b(1) << 12) | (b(2) << 6) | b(3);
  // ASCII is decided without the locale, so it works even if newlocale failed; in that case other
  // characters are refused.
  if (n == 1) return (c0 >= '0' && c0 <= '9') || (c0 >= 'a' && c0 <= 'z') || (c0 >= 'A' && c0 <= 'Z');
  return utf8 && iswalnum_l(cp, utf8);
}

// Appends the well-formed, printable characters of `in` that the field accepts while
// its limit allows.
void AppendLimited(const TextField& f, std::string& text, const std::string& in) {
  // Zero or less means no limit. The limit counts characters, including those already in the text,
  // not bytes.
  const int limit = f.characterLimit;
  size_t have = CodePoints(text);
  for (size_t i = 0; i < in.size();) {
    size_t n = SequenceLength(in, i);
    if (n == 0) {
      ++i;  // stray byte: dropped
      continue;
    }
    bool control = n == 1 && (static_cast<unsigned char>(in[i]) < 0x20 || in[i] == 0x7F);
    if (!control && Accepted(f, in, i, n)) {
      // Tested only after the character was accepted, so refused ones use up no room: with limit
      // 3, "ab" and input "c!d" in a letters-only field give "abc".
      if (limit > 0 && have >= static_cast<size_t>(limit)) return;
      text.append(in, i, n);
      ++have;
    }
    i += n;
  }
}

// A button with no argument of its own passes its node to the handler, so one handler can serve
// several buttons.
void CallButton(Scene& scene, Node& node, const Button& b) {
  if (b.handler.empty()) return;
  if (std::holds_alternative<std::monostate>(b.arg)) scene.handlers().Call(b.handler, HandlerArg(&node));
  else scene.handlers().Call(b.handler, b.arg);
}

}  // namespace

// --- layout ---------------------------------------------------------------------------

ScreenRect UiSystem::RectOf(const Node& node) const {
  float s = 0;
  Layout l = LayoutOf(scene_, node, s);
  return ToScreen(scene_, l, s);
}

float UiSystem::CanvasScale(const Node& canvasNode) const {
  const Node* canvas = RootCanvasOf(canvasNode);
  return canvas ? ScaleFor(scene_, *canvas->getComponent<Canvas>()) : 1;
}

std::vector<Node*> UiSystem::Canvases() const {
  // The tree is walked again only when the scene's structure version has moved; the cached list
  // holds plain node pointers and depends on that version.
  if (canvasesVersion_ != scene_.structureVersion()) {
    canvases_.clear();
    for (Node* root : scene_.roots()) CollectCanvases(*root, canvases_);
    canvasesVersion_ = scene_.structureVersion();
  }
  std::vector<Node*> out = canvases_;
  // Sorted on each call, outside the cache, so a changed sortOrder takes effect at once. The
  // stable sort keeps tree order among equals, and the last canvas is the topmost.
  std::stable_sort(out.begin(), out.end(), [](const Node* a, const Node* b) {
    return a->getComponent<Canvas>()->sortOrder < b->getComponent<Canvas>()->sortOrder;
  });
  return out;
}

Node* UiSystem::HitTest(Vec2 screen) const {
  std::vector<Node*> canvases = Canvases();
  for (size_t i = canvases.size(); i-- > 0;) {
    Node& c = *canvases[i];
    // HitInSubtree looks only at each node's own active flag, so a canvas under a hidden ancestor
    // has to be skipped here.
    if (!c.activeInHierarchy()) continue;
    float s = ScaleFor(scene_, *c.getComponent<Canvas>());
    if (Node* hit = HitInSubtree(scene_, c, CanvasLayout(scene_, s), s, screen)) return hit;
  }
  return nullptr;
}

// --- pointer --------------------------------------------------------------------------

void UiSystem::ProcessPointer() {
  Input& in = scene_.input();
  Vec2 p = in.pointerPosition();
  if (focused_ && !focused_->activeInHierarchy()) {
    // Its panel was closed: editing is abandoned, not finished.
    if (auto* tf = focused_->getComponent<TextField>()) tf->focused = false;
    focused_ = nullptr;
  }
  if (in.pointerDown()) {
    if (pressed_) {  // a press whose release we never saw
      if (auto* b = pressed_->getComponent<Button>()) b->pressed = false;
      pressed_ = nullptr;
    }
    Node* hit = HitTest(p);
    // Set for anything that stops the point, even a disabled widget or a plain picture. It lasts
    // through the hold and the release frame and is cleared on the first frame with neither.
    captured_ = hit != nullptr;
    // A press anywhere else finishes the editing, and the field's handler runs before the new
    // press is handled.
    if (focused_ && hit != focused_) Unfocus();
    if (hit) {
      if (auto* b = hit->getComponent<Button>()) {
        if (b->interactable) {
          b->pressed = true;
          pressed_ = hit;
        }
      } else if (auto* sl = hit->getComponent<Slider>()) {
        if (sl->interactable) pressed_ = hit;
      } else if (auto* t = hit->getComponent<Toggle>()) {
        if (t->interactable) pressed_ = hit;
      } else if (auto* tf = hit->getComponent<TextField>()) {
        if (tf->interactable && focused_ != hit) {
          focused_ = hit;
          tf->focused = true;
        }
      }
    }
  } else if (!in.pointerHeld() && !in.pointerUp()) {
    captured_ = false;
  }

  // Runs on the press frame too, so the slider jumps to the pointer at once, and on release, so
  // the last position counts. Only x matters: a slider at x = 100 and 200 wide with the pointer at
  // 250 gives t = 0.75, or 7.5 on a range of 0 to 10.
  if (pressed_ && (in.pointerHeld() || in.pointerDown() || in.pointerUp())) {
    auto* sl = pressed_->getComponent<Slider>();
    if (sl && sl->interactable && pressed_->activeInHierarchy()) {
      ScreenRect r = RectOf(*pressed_);
      float t = r.w > 0 ? std::clamp((p.x - r.x) / r.w, 0.0f, 1.0f) : 0.0f;
      sl->setValue(sl->minValue + t * (sl->maxValue - sl->minValue));
    }
  }

  if (in.pointerUp() && pressed_) {
    Node* node = pressed_;
    // Cleared before the handler runs, so the press is already over for whatever the handler does.
    pressed_ = nullptr;
    // Sliding off the widget before letting go cancels the click, and so does hiding it meanwhile.
    bool over = node->activeInHierarchy() && RectOf(*node).contains(p);
    if (auto* b = node->getComponent<Button>()) {
      b->pressed = false;
      if (over && b->interactable) CallButton(scene_, *node, *b);
    } else if (auto* t = node->getComponent<Toggle>()) {
      if (over && t->interactable) t->setIsOn(!t->isOn());
    }
  }
}

// --- keyboard -------------------------------------------------------------------------

void UiSystem::OnTextInput(const std::string& utf8) {
  if (!focused_) return;
  auto* tf = focused_->getComponent<TextField>();
  if (!tf || !tf->interactable) return;
  AppendLimited(*tf, tf->text, utf8);
}

void UiSystem::OnKeyBackspace() {
  if (!focused_) return;
  auto* tf = focused_->getComponent<TextField>();
  if (!tf || !tf->interactable || tf->text.empty()) return;
  std::string& t = tf->text;
  // Steps back over continuation bytes to the lead byte, then drops that as well: 61 C3 A9 shrinks
  // to 61, one whole character.
  size_t end = t.size();
  while (end > 0 && (static_cast<unsigned char>(t[end - 1]) & 0xC0) == 0x80) --end;
  t.resize(end > 0 ? end - 1 : 0);
}

void UiSystem::OnKeyEnter() { Unfocus(); }

void UiSystem::Unfocus() {
  if (!focused_) return;
  Node* node = focused_;
  // Focus is given up before the handler is called, so a handler that ends up here again returns
  // at once instead of being called twice.
  focused_ = nullptr;
  auto* tf = node->getComponent<TextField>();
  if (!tf) return;
  tf->focused = false;
  if (!tf->handler.empty()) scene_.handlers().Call(tf->handler, HandlerArg(node));
}

// --- player-like use ------------------------------------------------------------------

std::string UiSystem::CheckReachable(Node& widget) const {
  if (!widget.activeInHierarchy()) return widget.name() + " is hidden";
  float s = 0;
  Layout l = LayoutOf(scene_, widget, s);
  if (!l.valid) return widget.name() + " is not on a canvas";
  ScreenRect r = ToScreen(scene_, l, s);
  // Only the centre of the widget is probed. A hit on one of its descendants counts as reaching
  // it.
  Node* top = HitTest({r.x + r.w * 0.5f, r.y + r.h * 0.5f});
  if (top && !IsInSubtree(top, widget)) return widget.name() + " is covered by " + top->name();
  return "";
}

// Calls the handler directly, without the pointer state or the pressed look that ProcessPointer
// keeps.
std::string UiSystem::Press(Node& widget) {
  auto* b = widget.getComponent<Button>();
  if (!b) return widget.name() + " is not a button";
  if (std::string why = CheckReachable(widget); !why.empty()) return why;
  if (!b->interactable) return widget.name() + " is not interactable";
  CallButton(scene_, widget, *b);
  return "";
}

std::string UiSystem::Slide(Node& widget, float value) {
  auto* sl = widget.getComponent<Slider>();
  if (!sl) return widget.name() + " is not a slider";
  if (std::string why = CheckReachable(widget); !why.empty()) return why;
  if (!sl->interactable) return widget.name() + " is not interactable";
  sl->setValue(value);
  return "";
}

std::string UiSystem::SetToggle(Node& widget, bool on) {
  auto* t = widget.getComponent<Toggle>();
  if (!t) return widget.name() + " is not a toggle";
  if (std::string why = CheckReachable(widget); !why.empty()) return why;
  if (!t->interactable) return widget.name() + " is not interactable";
  // Sets the wanted state rather than flipping it, unlike a click.
  t->setIsOn(on);
  return "";
}

std::string UiSystem::Type(Node& widget, const std::string& utf8) {
  auto* tf = widget.getComponent<TextField>();
  if (!tf) return widget.name() + " is not a text field";
  if (std::string why = CheckReachable(widget); !why.empty()) return why;
  if (!tf->interactable) return widget.name() + " is not interactable";
  if (focused_ != &widget) {
    // Another field being edited is finished first, so its handler runs before this one takes the
    // focus.
    Unfocus();
    focused_ = &widget;
    tf->focused = true;
  }
  // Replaces the old text, under the same filter and limit as real typing; the Unfocus below then
  // reports it to the handler as Enter would.
  tf->text.clear();
  AppendLimited(*tf, tf->text, utf8);
  Unfocus();
  return "";
}

}  // namespace eng
