// Widget behaviour: slider and toggle value changes with their handlers, and the
// rich-text markup of the leaderboard label (parsing and escaping outside text).
#include "platform/ui/widgets.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "platform/engine/scene.h"

namespace eng {

namespace {

// Calls a widget's named handler with the widget's node.
void Notify(const Component& widget, const std::string& handler) {
  if (handler.empty()) return;
  widget.node().scene().handlers().Call(handler, HandlerArg(&widget.node()));
}

// Clamps into the slider's range (either order of the ends) and rounds half away from
// zero when whole numbers are asked for (so 2.5 gives 3). NaN keeps the old value.
float Constrain(float v, float lo, float hi, bool whole, float old) {
  if (std::isnan(v)) return old;
  if (lo > hi) std::swap(lo, hi);
  v = std::clamp(v, lo, hi);
  if (whole) {
    v = std::round(v);
    // A range with fractional ends: stay inside it.
    if (v < lo) v = std::ceil(lo);
    if (v > hi) v = std::floor(hi);
  }
  return v;
}

}  // namespace

// --- Slider ---------------------------------------------------------------------------

void Slider::setValue(float v) {
  float next = Constrain(v, minValue, maxValue, wholeNumbers, value_);
  if (next == value_) return;
  value_ = next;
  Notify(*this, handler);
}

void Slider::setValueWithoutNotify(float v) { value_ = Constrain(v, minValue, maxValue, wholeNumbers, value_); }

float Slider::normalized() const {
  if (maxValue == minValue) return 0;
  return std::clamp((value_ - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

// --- Toggle ---------------------------------------------------------------------------

void Toggle::setIsOn(bool on) {
  if (on == isOn_) return;
  isOn_ = on;
  Notify(*this, handler);
}

// --- RichLabel ------------------------------------------------------------------------

namespace {

// U+2039 SINGLE LEFT-POINTING ANGLE QUOTATION MARK: reads like '<', sits on the line
// and, unlike the fullwidth form, has a glyph in DejaVu Sans (no missing-glyph box).
constexpr char kLookalikeLess[] = "\xE2\x80\xB9";

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// Cursor over the inside of one tag (between '<' and '>').
struct TagReader {
  std::string_view s;
  size_t i = 0;

  bool done() const { return i >= s.size(); }
  void SkipSpaces() {
    while (i < s.size() && IsSpace(s[i])) ++i;
  }
  bool Eat(std::string_view word) {
    if (s.substr(i, word.size()) != word) return false;
    i += word.size();
    return true;
  }
  // A value: "quoted" (quotes removed) or bare up to a space. False when empty.
  bool Value(std::string& out) {
    out.clear();
    if (i < s.size() && s[i] == '"') {
      size_t close = s.find('"', i + 1);
      if (close == std::string_view::npos) return false;
      out = std::string(s.substr(i + 1, close - i - 1));
      i = close + 1;
    } else {
      size_t start = i;
      while (i < s.size() && !IsSpace(s[i]) && s[i] != '"') ++i;
      out = std::string(s.substr(start, i - start));
    }
    return !out.empty();
  }
};

// Positive finite number with only digits and at most one point.
bool ParseSize(const std::string& text, float& out) {
  if (text.empty() || text.size() > 12) return false;
  int points = 0;
  for (char c : text) {
    if (c == '.') ++points;
    else if (c < '0' || c > '9') return false;
  }
  if (points > 1 || text == ".") return false;
  float v = std::strtof(text.c_str(), nullptr);
  if (!(v > 0) || !std::isfinite(v)) return false;
  out = v;
  return true;
}

bool ParseIndex(const std::string& text, int& out) {
  if (text.empty() || text.size() > 6) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  out = std::atoi(text.c_str());
  return true;
}

// Builds the run list, merging neighbouring text of the same style.
class RunBuilder {
 public:
  explicit RunBuilder(std::vector<RichLabel::Run>& out) : out_(out) {}

  void Text(std::string_view t, float size, Color color) {
    if (t.empty()) return;
    if (!out_.empty()) {
      RichLabel::Run& last = out_.back();
      if (!last.newline && last.spriteSet.empty() && !last.text.empty() && last.size == size &&
          last.color == color) {
        last.text.append(t);
        return;
      }
    }
    Push(size, color).text = std::string(t);
  }
  void Newline(float size, Color color) { Push(size, color).newline = true; }
  void Sprite(const std::string& set, int index, float size, Color color) {
    RichLabel::Run& r = Push(size, color);
    r.spriteSet = set;
    r.spriteIndex = index;
  }

 private:
  RichLabel::Run& Push(float size, Color color) {
    RichLabel::Run& r = out_.emplace_back();
    r.size = size;
    r.color = color;
    return r;
  }
  std::vector<RichLabel::Run>& out_;
};

}  // namespace

std::vector<RichLabel::Run> RichLabel::Parse(const std::string& markup, float baseSize, Color baseColor) {
  std::vector<Run> runs;
  RunBuilder out(runs);
  // Size and colour nest independently, so "<size><color></size></color>" closes
  // each where it was opened.
  std::vector<float> sizes{baseSize};
  std::vector<Color> colors{baseColor};
  std::string value;

  size_t i = 0, textStart = 0;
  auto flush = [&](size_t end) {
    out.Text(std::string_view(markup).substr(textStart, end - textStart), sizes.back(), colors.back());
  };

  while (i < markup.size()) {
    char c = markup[i];
    if (c == '\n') {
      flush(i);
      out.Newline(sizes.back(), colors.back());
      textStart = ++i;
      continue;
    }
    if (c != '<') {
      ++i;
      continue;
    }
    size_t close = markup.find('>', i + 1);
    size_t nextOpen = markup.find('<', i + 1);
    size_t nextLine = markup.find('\n', i + 1);
    if (close == std::string::npos || close > nextOpen || close > nextLine) {
      ++i;  // no tag here: the '<' is text
      continue;
    }
    TagReader tag{std::string_view(markup).substr(i + 1, close - i - 1)};
    bool known = false;
    float newSize = 0;
    Color newColor;
    int index = -1;
    std::string set;
    enum { kNone, kOpenSize, kCloseSize, kOpenColor, kCloseColor, kSprite } action = kNone;

    if (tag.Eat("size=")) {
      known = tag.Value(value) && ParseSize(value, newSize) && tag.done();
      action = kOpenSize;
    } else if (tag.Eat("color=")) {
      known = tag.Value(value) && ParseHexColor(value.c_str(), newColor) && tag.done();
      action = kOpenColor;
    } else if (tag.Eat("/size")) {
      known = tag.done() && sizes.size() > 1;
      action = kCloseSize;
    } else if (tag.Eat("/color")) {
      known = tag.done() && colors.size() > 1;
      action = kCloseColor;
    } else if (tag.Eat("sprite=")) {
      if (tag.Value(set)) {
        tag.SkipSpaces();
        known = tag.i > 0 && IsSpace(tag.s[tag.i - 1]) && tag.Eat("index=") && tag.Value(value) &&
                ParseIndex(value, index);
        tag.SkipSpaces();
        known = known && tag.done();
      }
      action = kSprite;
    }
    if (!known) {
      ++i;  // unknown, malformed or unmatched: shown as written
      continue;
    }
    flush(i);
    switch (action) {
      case kOpenSize: sizes.push_back(newSize); break;
      case kCloseSize: sizes.pop_back(); break;
      case kOpenColor: colors.push_back(newColor); break;
      case kCloseColor: colors.pop_back(); break;
      case kSprite: out.Sprite(set, index, sizes.back(), colors.back()); break;
      case kNone: break;
    }
    i = close + 1;
    textStart = i;
  }
  flush(markup.size());
  return runs;
}

// Parse opens a tag only at the byte '<'. Every '<' becomes U+2039, whose UTF-8 bytes
// (E2 80 B9) are not '<', and no other byte is added, so the escaped text holds no
// '<' at all and parses as plain text. Line breaks become spaces so that a name stays
// on its own line.
std::string RichLabel::Escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '<') out += kLookalikeLess;
    else if (c == '\n' || c == '\r') out += ' ';
    else out += c;
  }
  return out;
}

}  // namespace eng
