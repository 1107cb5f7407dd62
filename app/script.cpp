// Parsing of the automation script: words, quoting and per-command argument checks.
#include "app/script.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <limits>
#include <map>
#include <sstream>

namespace app {

// Turns a script's text into a list of checked commands, or into the error of its first bad line.
// ParseScript cuts the comment off a line, SplitWords breaks the rest into words, and Check tests
// them against the rules of the verb, which is the first word. Check only judges: arguments stay
// strings in ScriptCommand, so whoever runs them has to parse them again. The number helpers write
// to their output only on success, so a caller's value survives a bad text.
bool ParseNumber(const std::string& s, double& out) {
  if (s.empty()) return false;
  double v = 0;
  const char* end = s.data() + s.size();
  const auto [ptr, ec] = std::from_chars(s.data(), end, v);
  // from_chars also accepts "inf" and "nan", hence the isfinite test. The ptr test refuses
  // trailing text, as in "1.5x".
  if (ec != std::errc() || ptr != end || !std::isfinite(v)) return false;
  out = v;
  return true;
}

// Goes through double so that a value too large for a float can be seen before the cast: 1e39 is
// refused, as a float ends near 3.4e38. A tiny value such as 1e-50 passes and becomes 0.
bool ParseFloat(const std::string& s, float& out) {
  double d;
  if (!ParseNumber(s, d) || std::fabs(d) > std::numeric_limits<float>::max()) return false;
  out = static_cast<float>(d);
  return true;
}

// The message has no subject, so callers put the flag or argument name in front.
std::string ParseWhole(const std::string& s, long long lo, long long hi, long long& out) {
  const std::string range = " from " + std::to_string(lo) + " to " + std::to_string(hi);
  long long v = 0;
  const char* end = s.data() + s.size();
  const auto [ptr, ec] = std::from_chars(s.data(), end, v);
  // Overflow is let through here so that twenty nines get the range message below and not "must be
  // a whole number". "1.5" stops at the dot and is refused here.
  if (s.empty() || (ec != std::errc() && ec != std::errc::result_out_of_range) || ptr != end)
    return "must be a whole number" + range + ", got \"" + s + "\"";
  if (ec == std::errc::result_out_of_range || v < lo || v > hi) return "is out of range (" + s + "): allowed" + range;
  out = v;
  return "";
}

// The result says whether the word was recognised, not what it means: "off" sets out to false and
// returns true. Capitals are not accepted.
bool ParseBool(const std::string& s, bool& out) {
  if (s == "true" || s == "on" || s == "1") return out = true, true;
  if (s == "false" || s == "off" || s == "0") return out = false, true;
  return false;
}

std::optional<std::vector<std::string>> SplitWords(const std::string& text) {
  std::vector<std::string> words;
  size_t i = 0, n = text.size();
  while (i < n) {
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i >= n) break;
    std::string w;
    // A quote counts only at the start of a word; further in, it is an ordinary character. The
    // closing quote ends the word at once, so "ab"cd gives two words, and "" gives an empty one.
    if (text[i] == '"') {
      ++i;
      bool closed = false;
      while (i < n) {
        char c = text[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c == '\\' && i < n) {
          char e = text[i++];
          // Only n is translated. Any other escaped character stands for itself, which covers \"
          // and \\.
          w += e == 'n' ? '\n' : e;
        } else {
          w += c;
        }
      }
      if (!closed) return std::nullopt;
    } else {
      while (i < n && text[i] != ' ' && text[i] != '\t') w += text[i++];
    }
    words.push_back(w);
  }
  return words;
}

std::optional<UntilLine> SplitUntil(const std::vector<std::string>& words) {
  UntilLine u;
  // For the words expect, hp, 3, within, 5 the limit becomes 5 and end drops from 5 to 3, leaving
  // hp and 3 as the arguments. Without "within", seconds keeps its default.
  size_t end = words.size();
  if (end >= 2 && words[end - 2] == "within") {
    if (!ParseNumber(words[end - 1], u.seconds) || !(u.seconds > 0) || u.seconds > 3600) return std::nullopt;
    end -= 2;
  }
  // rfind from position 0 is a starts-with test. The end test comes first because "within 5" alone
  // leaves no verb.
  if (end == 0 || words[0].rfind("expect", 0) != 0) return std::nullopt;
  u.verb = words[0];
  u.args.assign(words.begin() + 1, words.begin() + static_cast<long>(end));
  return u;
}

namespace {

// Checks one command's words; returns "" when fine.
std::string Check(const std::string& verb, const std::vector<std::string>& a) {
  // Scratch targets for the helpers; the values are dropped once the checks are done.
  double d;
  bool b;
  // Both bounds are inclusive. The branches below check the count before they index into a, and
  // num and whole rely on that.
  auto need = [&](size_t lo, size_t hi, const char* usage) -> std::string {
    if (a.size() < lo || a.size() > hi) return std::string("usage: ") + usage;
    return "";
  };
  float f;
  long long w;
  auto num = [&](size_t i, const char* what) -> std::string {
    if (!ParseFloat(a[i], f)) return std::string(what) + " must be a number, got \"" + a[i] + "\"";
    return "";
  };
  auto whole = [&](size_t i, const char* what, long long lo, long long hi) -> std::string {
    if (std::string e = ParseWhole(a[i], lo, hi, w); !e.empty()) return std::string(what) + " " + e;
    return "";
  };
  std::string e;
  if (verb == "frames") {
    if (!(e = need(1, 1, "frames N")).empty()) return e;
    return whole(0, "frames N", 0, LONG_MAX);
  } else if (verb == "seconds") {
    if (!(e = need(1, 1, "seconds S")).empty()) return e;
    if (!ParseNumber(a[0], d)) return "S must be a number, got \"" + a[0] + "\"";
    if (d < 0) return "seconds must not be negative";
  } else if (verb == "timescale") {
    if (!(e = need(1, 1, "timescale V")).empty()) return e;
    if (!(e = num(0, "V")).empty()) return e;
    if (f < 0) return "timescale must not be negative";
  } else if (verb == "call") {
    return need(1, 2, "call NAME [ARG]");
  } else if (verb == "back" || verb == "pref-clear") {
    return need(0, 0, verb.c_str());
  } else if (verb == "pointer") {
    if (a.empty()) return "usage: pointer down|move [world] X Y | pointer up";
    if (a[0] == "up") return need(1, 1, "pointer up");
    if (a[0] != "down" && a[0] != "move") return "pointer needs down, move or up";
    // "down 1 2" has its X at index 1 and "down world 1 2" at index 2. The next line then requires
    // exactly two words from there on, so both reads are in range.
    size_t base = (a.size() > 1 && a[1] == "world") ? 2 : 1;
    if (a.size() != base + 2) return "usage: pointer down|move [world] X Y";
    if (!(e = num(base, "X")).empty()) return e;
    return num(base + 1, "Y");
  } else if (verb == "axis" || verb == "accel") {
    if (!(e = need(1, 1, verb == "axis" ? "axis V" : "accel X")).empty()) return e;
    return num(0, "value");
  } else if (verb == "press") {
    return need(1, 1, "press NAME");
  } else if (verb == "slider") {
    if (!(e = need(2, 2, "slider NAME VALUE")).empty()) return e;
    return num(1, "VALUE");
  } else if (verb == "toggle") {
    if (!(e = need(2, 2, "toggle NAME on|off")).empty()) return e;
    if (a[1] != "on" && a[1] != "off") return "toggle needs on or off";
  } else if (verb == "type") {
    return need(2, 2, "type NAME TEXT (quote TEXT when it has spaces)");
  } else if (verb == "set") {
    return need(2, 2, "set NAME VALUE");
  } else if (verb == "move") {
    if (!(e = need(3, 3, "move NODE X Y")).empty()) return e;
    if (!(e = num(1, "X")).empty()) return e;
    return num(2, "Y");
  } else if (verb == "pref") {
    if (a.empty()) return "usage: pref set KEY TYPE VALUE | pref delete KEY | pref clear";
    if (a[0] == "clear") return need(1, 1, "pref clear");
    if (a[0] == "delete") return need(2, 2, "pref delete KEY");
    if (a[0] != "set") return "pref needs set, delete or clear";
    // Must come before a[2] and a[3] are read. A value of type string has no further check, so any
    // text passes.
    if (!(e = need(4, 4, "pref set KEY int|float|string|bool VALUE")).empty()) return e;
    const std::string& t = a[2];
    if (t == "int") {
      // The limits are those of int, so a larger number is reported here and not cut short later.
      return whole(3, "int value", INT_MIN, INT_MAX);
    } else if (t == "float") {
      if (!(e = num(3, "float value")).empty()) return e;
    } else if (t == "bool") {
      if (!ParseBool(a[3], b)) return "bool value must be true or false";
    } else if (t != "string") {
      return "pref type must be int, float, string or bool";
    }
  } else if (verb == "reachability") {
    if (!(e = need(1, 1, "reachability none|local|mobile")).empty()) return e;
    if (a[0] != "none" && a[0] != "local" && a[0] != "mobile") return "reachability must be none, local or mobile";
  } else if (verb == "dump" || verb == "screenshot") {
    return need(1, 1, verb == "dump" ? "dump FILE" : "screenshot FILE");
  } else if (verb == "expect") {
    return need(2, 2, "expect NAME VALUE");
  } else if (verb == "expect-text") {
    return need(2, 2, "expect-text NAME TEXT (quote TEXT when it has spaces)");
  } else if (verb == "expect-shown") {
    if (!(e = need(2, 2, "expect-shown NAME true|false")).empty()) return e;
    if (!ParseBool(a[1], b)) return "expect-shown needs true or false";
  } else if (verb == "expect-pref") {
    return need(2, 2, "expect-pref KEY VALUE|absent");
  } else if (verb == "until") {
    // Waits for an expect line; the line itself is checked as it would be alone.
    const auto u = SplitUntil(a);
    if (!u) return "usage: until expect... [within S] (S: seconds of wall time, more than 0, at most 3600)";
    // The recursion stops after one level, as SplitUntil accepts only verbs that start with
    // "expect". An unknown one, such as expect-foo, is caught by this inner call.
    if (std::string inner = Check(u->verb, u->args); !inner.empty()) return inner;
  } else if (verb == "expect-quit") {
    return need(0, 0, "expect-quit");
  } else if (verb == "autopilot") {
    if (!(e = need(1, 1, "autopilot on|off")).empty()) return e;
    if (!ParseBool(a[0], b)) return "autopilot needs on or off";
  } else {
    return "unknown command \"" + verb + "\"";
  }
  return "";
}

}  // namespace

// Nothing is returned for the good lines before a bad one, so a caller gets the whole script or an
// error.
std::variant<std::vector<ScriptCommand>, ScriptError> ParseScript(const std::string& text) {
  std::vector<ScriptCommand> out;
  std::istringstream in(text);
  std::string raw;
  int lineNo = 0;
  while (std::getline(in, raw)) {
    // Counted before blank and comment lines are skipped, so the numbers match those in an editor.
    ++lineNo;
    // getline leaves the '\r' of a Windows line ending, which would otherwise become part of the
    // last word.
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    // A '#' outside quotes starts a comment.
    std::string line;
    // Starts afresh on each line, so a quoted word cannot run over a line end.
    bool quoted = false;
    for (size_t i = 0; i < raw.size(); ++i) {
      char c = raw[i];
      // An escaped pair is copied whole so that \" does not end the quoted part. The backslash
      // stays, because SplitWords decodes it later.
      if (c == '\\' && quoted && i + 1 < raw.size()) {
        line += c;
        line += raw[++i];
        continue;
      }
      if (c == '"') quoted = !quoted;
      // A comment starts with a '#' that begins a word, so paths such as deadCanvas/#4 keep theirs.
      if (c == '#' && !quoted && (i == 0 || raw[i - 1] == ' ' || raw[i - 1] == '\t')) break;
      line += c;
    }
    auto words = SplitWords(line);
    if (!words) return ScriptError{lineNo, "unterminated quote"};
    if (words->empty()) continue;
    ScriptCommand cmd;
    cmd.line = lineNo;
    cmd.verb = (*words)[0];
    cmd.args.assign(words->begin() + 1, words->end());
    // Keeps the comment that was cut from line, though not the '\r'.
    cmd.source = raw;
    if (std::string err = Check(cmd.verb, cmd.args); !err.empty()) return ScriptError{lineNo, err};
    out.push_back(std::move(cmd));
  }
  return out;
}

}  // namespace app
