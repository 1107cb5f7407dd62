// The automation script's commands, carried out on a running session.
#include "app/script_runner.h"

#include <chrono>
#include <climits>
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/dump.h"
#include "app/session.h"
#include "world/field_table.h"
#include "core/game_manager.h"
#include "platform/engine/camera.h"
#include "platform/engine/scene.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/widgets.h"

namespace app {

namespace {

// Carries out script commands one at a time on a session and turns the first failure into an exit
// code and a message that quotes the line. RunScript makes one Runner and hands it each command;
// Exec picks the branch by verb, and the helpers below it read arguments, find nodes and step
// frames. A failure travels as a thrown Failure, so a helper can end the command from any depth;
// Until is the one place that catches it on the way to RunScript. The world is built by the first
// command that needs it, so pref and reachability lines placed earlier act before the game starts.
struct Failure {
  // 1 is a check or action that did not succeed, 2 a line that cannot be carried out as written, 3
  // a world that could not be built. Until tries again on 1 alone, so the choice of code also
  // decides what is worth waiting for.
  int code;
  std::string message;
};

// Holds the session by reference, so the session must outlive it. World, scene and nodes are
// looked up anew for each command, because a reload during a frame replaces them all.
class Runner {
 public:
  Runner(Session& s, std::string name) : s_(s), name_(std::move(name)) {}

  // Arguments are indexed without a count check, so a command must already have passed the parser.
  // Failures leave by exception; a normal return means the command was carried out.
  void Exec(const ScriptCommand& c) {
    const auto& a = c.args;
    // The store and the reachability can be prepared before the game is built (so that
    // its start-up reads them); everything else needs the game.
    if (c.verb == "pref") return Pref(a);
    if (c.verb == "reachability") {
      s_.SetReachability(a[0] == "none" ? eng::Reachability::None
                         : a[0] == "mobile" ? eng::Reachability::Mobile
                                            : eng::Reachability::Local);
      return;
    }
    // Builds the world the first time and costs only a null check afterwards.
    if (std::string err = s_.EnsureWorld(); !err.empty()) Fail(3, err);
    eng::Scene& scene = *s_.world().scene;
    eng::Input& in = scene.input();
    const std::string& v = c.verb;
    if (v == "frames") {
      Frames(Whole(a[0]));
    } else if (v == "seconds") {
      const double target = Number(a[0]);
      // Game time is taken to stand still at a timeScale of 0, so the wait is then measured on
      // realtime. The clock is chosen once, before the first frame.
      bool real = scene.time().timeScale == 0;
      double start = real ? scene.time().realtime : scene.time().time;
      long guard = 0;
      // The scene is fetched again on each pass, since a frame may rebuild the world and leave the
      // reference above dangling. The 1e-9 of slack absorbs rounding in the summed frame times:
      // for a target of 1, an elapsed 0.9999999999 is enough and no extra frame is run.
      while ((real ? s_.world().scene->time().realtime : s_.world().scene->time().time) - start < target - 1e-9) {
        Frames(1);
        // Ends the loop with an error if the chosen clock does not move forward.
        if (++guard > 10'000'000) Fail(1, "seconds did not finish");
        // After a quit Frames steps nothing, so without this the loop would spin until the guard
        // fails it.
        if (s_.quitRequested()) break;
      }
    } else if (v == "timescale") {
      scene.time().timeScale = Float(a[0]);
    } else if (v == "call") {
      Call(a);
    } else if (v == "back") {
      in.pressBack();
    } else if (v == "pointer") {
      if (a[0] == "up") {
        in.pointerRelease();
      } else {
        bool world = a[1] == "world";
        // The optional word "world" moves the coordinates one place along: "down 100 200" reads
        // a[1] and a[2], "down world 1.5 2" reads a[2] and a[3].
        const float x = Float(a[world ? 2 : 1]), y = Float(a[world ? 3 : 2]);
        eng::Vec2 p{x, y};
        if (world) {
          eng::Camera* cam = scene.mainCamera();
          if (!cam) Fail(1, "no camera to convert world coordinates");
          p = cam->WorldToScreenPoint({x, y, 0});
        }
        if (a[0] == "down") in.pointerPress(p);
        else in.pointerMove(p);
      }
    } else if (v == "axis") {
      in.setHorizontalExact(Float(a[0]));
    } else if (v == "accel") {
      in.setAccelerometer({Float(a[0]), 0, 0});
    } else if (v == "press" || v == "slider" || v == "toggle" || v == "type") {
      eng::Node& n = NodeNamed(a[0]);
      eng::UiSystem& ui = *s_.world().ui;
      std::string err = v == "press"    ? ui.Press(n)
                        : v == "slider" ? ui.Slide(n, Float(a[1]))
                        : v == "toggle" ? ui.SetToggle(n, a[1] == "on")
                                        : ui.Type(n, a[1]);
      // The node was found, so this is a player action that did not work (code 1), not a wrong
      // line (code 2).
      if (!err.empty()) Fail(1, v + " " + a[0] + ": " + err);
    } else if (v == "set") {
      // Tested apart from setting the field, so that an unknown name and an unusable value give
      // different messages.
      if (!FindGameField(a[0])) Fail(2, "no field \"" + a[0] + "\"");
      if (std::string err = SetGameField(*s_.world().gm, a[0], a[1]); !err.empty()) Fail(2, err);
    } else if (v == "move") {
      eng::Node& n = NodeNamed(a[0]);
      eng::Vec3 p = n.position();
      // Only x and y come from the script; the node keeps its depth.
      n.setPosition({Float(a[1]), Float(a[2]), p.z});
    } else if (v == "pref") {
      Pref(a);
    } else if (v == "reachability") {
      s_.SetReachability(a[0] == "none" ? eng::Reachability::None
                         : a[0] == "mobile" ? eng::Reachability::Mobile
                                            : eng::Reachability::Local);
    } else if (v == "autopilot") {
      bool on;
      ParseBool(a[0], on);
      s_.SetAutopilot(on);
    } else if (v == "dump") {
      std::ofstream out(a[0]);
      if (!out) Fail(1, "cannot write " + a[0]);
      out << s_.Dump().dump(2) << "\n";
    } else if (v == "screenshot") {
      if (std::string err = s_.Screenshot(a[0]); !err.empty()) Fail(1, "screenshot: " + err);
    } else if (v == "expect") {
      Expect(a[0], a[1]);
    } else if (v == "expect-text") {
      eng::Node& n = NodeNamed(a[0]);
      auto* label = n.getComponent<eng::Label>();
      // Code 2, as waiting is not expected to give the node a label; a differing text below is
      // code 1, because later frames may change it.
      if (!label) Fail(2, a[0] + " has no label");
      if (label->text != a[1]) Fail(1, "expected " + a[0] + " to show \"" + a[1] + "\", it shows \"" + label->text + "\"");
    } else if (v == "expect-shown") {
      eng::Node& n = NodeNamed(a[0]);
      bool want;
      ParseBool(a[1], want);
      if (n.activeInHierarchy() != want)
        Fail(1, "expected " + a[0] + (want ? " to be shown" : " to be hidden") + ", it is " +
                    (n.activeInHierarchy() ? "shown" : "hidden"));
    } else if (v == "expect-pref") {
      ExpectPref(a[0], a[1]);
    } else if (v == "until") {
      Until(c);
    } else if (v == "expect-quit") {
      if (!s_.quitRequested()) Fail(1, "expected the game to have quit, it is still running");
    }
  }

  // Marked noreturn so that functions such as NodeNamed can end with it and need no return value
  // after it.
  [[noreturn]] void Fail(int code, const std::string& m) { throw Failure{code, m}; }

 private:
  // Steps frames until the expect line holds; fails naming it after its wall time.
  void Until(const ScriptCommand& c) {
    // The result is dereferenced at once, so the line must already be known to split into a time
    // limit and an expect line.
    const UntilLine u = *SplitUntil(c.args);
    const ScriptCommand expect{c.line, u.verb, u.args, c.source};
    // The steady clock keeps the limit unaffected by changes to the system's time.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(u.seconds);
    for (;;) {
      try {
        // The check runs before any frame is stepped, so one that already holds costs no frames,
        // and a limit of 0 still gets one try.
        Exec(expect);
        return;
      } catch (const Failure& f) {
        // Only code 1 can change as the game goes on. A wrong line or a failed build is passed on
        // as it is, without using up the time.
        if (f.code != 1) throw;
        if (std::chrono::steady_clock::now() >= end || s_.quitRequested()) {
          // A stream prints a limit of 2.5 as "2.5", where std::to_string would give "2.500000".
          std::ostringstream limit;
          limit << u.seconds;
          Fail(1, "until: not so within " + limit.str() + " s: " + f.message);
        }
      }
      Frames(1);
      // Frames run far faster than real time here; a short rest lets the network catch up.
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  }

  // Steps the fixed frame time from the options and stops early at a quit, which callers must test
  // for themselves. Zero or a negative count steps nothing.
  void Frames(long long n) {
    for (long long i = 0; i < n && !s_.quitRequested(); ++i) s_.Frame(static_cast<float>(s_.options().frameDt));
  }

  // Numbers the parser has already checked (a failure here is a parser fault).
  double Number(const std::string& s) {
    double d;
    if (!ParseNumber(s, d)) Fail(2, "not a number: \"" + s + "\"");
    return d;
  }
  float Float(const std::string& s) {
    float f;
    if (!ParseFloat(s, f)) Fail(2, "not a number that fits a float: \"" + s + "\"");
    return f;
  }
  long long Whole(const std::string& s) {
    long long w;
    if (std::string e = ParseWhole(s, LLONG_MIN, LLONG_MAX, w); !e.empty()) Fail(2, "\"" + s + "\" " + e);
    return w;
  }

  // A node by a game-manager field that refers to one (a node, label or widget), by a
  // node name that only one node has, or by a path from either: "settingsCanvas/title"
  // (a child by name; "name#i" as the dump writes siblings of one name) or
  // "deadCanvas/#4" (a child by index).
  eng::Node& NodeNamed(const std::string& name) {
    std::string why;
    if (eng::Node* n = Resolve(name, why)) return *n;
    Fail(2, why);
  }

  // As NodeNamed; null (with why) when no node or more than one fits.
  eng::Node* Resolve(const std::string& path, std::string& why) {
    std::vector<std::string> parts;
    std::stringstream ss(path);
    for (std::string part; std::getline(ss, part, '/');) parts.push_back(part);
    // getline gives no empty last part, so "a/b/" would pass as "a/b" if the path's end were not
    // tested. An empty path has no parts, and that test comes first because back() needs a
    // character.
    if (parts.empty() || path.back() == '/') {
      why = "\"" + path + "\" is not a node name or path";
      return nullptr;
    }
    eng::Node* n = First(parts[0], why);
    std::string walked = parts[0];
    // Stops at the first step that finds nothing, leaving why as that step wrote it. The path
    // walked so far serves the messages.
    for (size_t i = 1; n && i < parts.size(); ++i) {
      n = Child(*n, walked, parts[i], why);
      walked += "/" + parts[i];
    }
    return n;
  }

  // A field that can refer to a node wins over a node of the same name, and if it refers to none
  // at the moment that is an error, with no search by name. Other fields fall through to the
  // search.
  eng::Node* First(const std::string& name, std::string& why) {
    if (const GameField* f = FindGameField(name); f && f->node) {
      if (eng::Node* n = f->node(*s_.world().gm)) return n;
      why = "the field \"" + name + "\" refers to no node";
      return nullptr;
    }
    std::vector<eng::Node*> found;
    s_.world().scene->ForEachNode([&](eng::Node& n) {
      if (n.name() == name) found.push_back(&n);
    });
    if (found.size() == 1) return found[0];
    if (found.empty()) {
      why = "no node or field named \"" + name + "\"";
    } else {
      // Widget recognises this case by the word "names" with a space on each side, so the wording
      // here and the test there must change together. Up to four paths are listed; with six
      // matches the list ends in ", ...".
      why = "\"" + name + "\" names " + std::to_string(found.size()) + " nodes (";
      for (size_t i = 0; i < found.size() && i < 4; ++i) why += (i ? ", " : "") + NodePath(*found[i]);
      why += found.size() > 4 ? ", ...)" : ")";
      why += ": use a field, a path such as settingsCanvas/title, or a child index such as deadCanvas/#4";
    }
    return nullptr;
  }

  // Tries "#i", then an exact name, then "name#i". The exact name comes before the last form so
  // that a child whose own name contains '#' can still be reached.
  eng::Node* Child(eng::Node& parent, const std::string& walked, const std::string& part, std::string& why) {
    if (!part.empty() && part[0] == '#') {
      long long i;
      if (std::string e = ParseWhole(part.substr(1), 0, INT_MAX, i); !e.empty()) {
        why = "child index in \"" + walked + "/" + part + "\" " + e;
        return nullptr;
      }
      if (eng::Node* c = parent.child(static_cast<size_t>(i))) return c;
      why = walked + " has no child #" + std::to_string(i) + " (it has " + std::to_string(parent.childCount()) + ")";
      return nullptr;
    }
    std::vector<eng::Node*> named;
    for (eng::Node* c : parent.children())
      if (c->name() == part) named.push_back(c);
    if (named.size() == 1) return named[0];
    if (named.size() > 1) {
      why = walked + " has " + std::to_string(named.size()) + " children named \"" + part +
            "\": use " + walked + "/#i or " + walked + "/" + part + "#i";
      return nullptr;
    }
    // "name#i": the dump's path of one of several siblings of one name.
    if (const size_t hash = part.rfind('#'); hash != std::string::npos && hash > 0) {
      long long i;
      // The index counts all children, not just those of that name, and the name must match too.
      // With children a, b, b, "b#2" is the last one, while "b#0" lands on a and is refused. A bad
      // number falls through to the plain message below.
      if (ParseWhole(part.substr(hash + 1), 0, INT_MAX, i).empty())
        if (eng::Node* c = parent.child(static_cast<size_t>(i)); c && c->name() == part.substr(0, hash)) return c;
    }
    why = walked + " has no child \"" + part + "\"";
    return nullptr;
  }

  void Call(const std::vector<std::string>& a) {
    eng::Scene& scene = *s_.world().scene;
    // Stays as constructed when the line gives no argument.
    eng::HandlerArg arg;
    if (a.size() > 1) {
      double d;
      bool b;
      // The first reading that fits decides the type: "12" is passed as a number, "true" as a
      // bool, the name of a slider, text field or toggle as its node, and the rest as text.
      // Changing the order would change what handlers receive.
      if (ParseNumber(a[1], d)) arg = d;
      else if (a[1] == "true" || a[1] == "false") ParseBool(a[1], b), arg = b;
      else if (eng::Node* n = Widget(a[1])) arg = n;
      else arg = a[1];
    }
    if (!scene.handlers().Has(a[0])) Fail(2, "no handler or operation named \"" + a[0] + "\"");
    scene.handlers().Call(a[0], arg);
  }

  // The slider, text field or toggle an argument names, or null when it names none (the
  // argument is then a plain text). A name that fits several nodes is refused.
  eng::Node* Widget(const std::string& name) {
    std::string why;
    eng::Node* n = Resolve(name, why);
    // Other failures of Resolve only mean that the argument is ordinary text. This one looks for
    // the wording First uses when several nodes share a name.
    if (!n && why.find(" names ") != std::string::npos) Fail(2, why);
    if (n && (n->getComponent<eng::Slider>() || n->getComponent<eng::TextField>() || n->getComponent<eng::Toggle>()))
      return n;
    return nullptr;
  }

  // Touches only the store, so it works before there is a world. Any first word but clear or
  // delete means a write, with key, type and value in a[1] to a[3]; a type not listed is stored as
  // a string.
  void Pref(const std::vector<std::string>& a) {
    eng::PreferenceStore& p = s_.prefs();
    if (a[0] == "clear") return p.DeleteAll();
    if (a[0] == "delete") return p.DeleteKey(a[1]);
    const std::string &key = a[1], &type = a[2], &val = a[3];
    if (type == "int") p.SetInt(key, static_cast<int>(Whole(val)));
    else if (type == "float") p.SetFloat(key, Float(val));
    else if (type == "bool") p.SetBool(key, val == "true" || val == "on" || val == "1");
    else p.SetString(key, val);
  }

  // The tolerance is absolute and there to absorb float rounding: 0.1 held as a float is about
  // 0.1000000015 and passes, while 5.0002 against 5 does not.
  static bool Close(double a, double b) { return std::fabs(a - b) <= 1e-4; }

  void Expect(const std::string& name, const std::string& want) {
    const GameField* f = FindGameField(name);
    if (!f) Fail(2, "no field \"" + name + "\"");
    // The field's current JSON type decides how the wanted text is read. Text that does not parse
    // as that type counts as a mismatch, not as a wrong line.
    nlohmann::json got = f->get(*s_.world().gm);
    bool ok = false;
    double d;
    bool b;
    if (got.is_boolean()) ok = ParseBool(want, b) && b == got.get<bool>();
    else if (got.is_number()) ok = ParseNumber(want, d) && Close(d, got.get<double>());
    else if (got.is_string()) ok = got.get<std::string>() == want;
    else if (got.is_null()) ok = want == "null" || want == "none";
    else if (got.is_array()) {
      std::vector<std::string> parts;
      std::stringstream ss(want);
      std::string part;
      while (std::getline(ss, part, ',')) parts.push_back(part);
      // Having no more parts than elements keeps got[i] below in range.
      ok = parts.size() <= got.size() && !parts.empty();
      for (size_t i = 0; ok && i < parts.size(); ++i)
        ok = got[i].is_number() && ParseNumber(parts[i], d) && Close(d, got[i].get<double>());
      // Lengths must agree, except that three parts may check the first three of four elements:
      // "1,0,0" matches [1,0,0,0.5], but "1,0" does not.
      if (parts.size() != got.size() && !(got.size() == 4 && parts.size() == 3)) ok = false;
    }
    if (!ok) Fail(1, "expected " + name + " = " + want + ", it is " + got.dump());
  }

  void ExpectPref(const std::string& key, const std::string& want) {
    eng::PreferenceStore& p = s_.prefs();
    // Taken as a keyword before the stored type is looked at, so it tests for a missing key even
    // where the store holds text.
    if (want == "absent") {
      if (p.HasKey(key)) Fail(1, "expected no \"" + key + "\" in the store, it holds " + DumpPrefs(p)[key].dump());
      return;
    }
    if (!p.HasKey(key)) Fail(1, "expected \"" + key + "\" = " + want + " in the store, it is absent");
    eng::PreferenceStore::Type t;
    // t has no value until this call fills it, which is why a missing key is dealt with first.
    p.TypeOf(key, t);
    double d;
    bool b, ok = false;
    switch (t) {
      // Whole numbers must match exactly, so 3.00001 does not pass for 3; floats below get the
      // tolerance of Close.
      case eng::PreferenceStore::Type::Int: ok = ParseNumber(want, d) && d == p.GetInt(key); break;
      case eng::PreferenceStore::Type::Float: ok = ParseNumber(want, d) && Close(d, p.GetFloat(key)); break;
      case eng::PreferenceStore::Type::Bool: ok = ParseBool(want, b) && b == p.GetBool(key); break;
      case eng::PreferenceStore::Type::String: ok = p.GetString(key) == want; break;
    }
    if (!ok) Fail(1, "expected \"" + key + "\" = " + want + " in the store, it holds " + DumpPrefs(p)[key].dump());
  }

  Session& s_;
  std::string name_;
};

}  // namespace

// Stops at the first command that fails and returns its code, with the script name, line number
// and source text in the message. An empty script, or one that runs through, gives code 0 and no
// message.
ScriptResult RunScript(Session& session, const std::vector<ScriptCommand>& commands, const std::string& scriptName) {
  Runner runner(session, scriptName);
  for (size_t i = 0; i < commands.size(); ++i) {
    const ScriptCommand& c = commands[i];
    // Once the game has quit only expect-quit lines can follow; any other line left is
    // a line the script never reached.
    if (session.quitRequested() && c.verb != "expect-quit") {
      // Stays empty when the quit came before the first command, as there is no earlier line to
      // name.
      const std::string after = i > 0 ? " after line " + std::to_string(commands[i - 1].line) : "";
      return {1, scriptName + ":" + std::to_string(c.line) + ": not reached: the game quit" + after +
                     " (end the script there, or write expect-quit)\n    " + c.source};
    }
    try {
      runner.Exec(c);
    } catch (const Failure& f) {
      return {f.code, scriptName + ":" + std::to_string(c.line) + ": " + f.message + "\n    " + c.source};
    } catch (const std::exception& e) {
      // Failure is not a std::exception and has its own handler above; exceptions from the game or
      // the libraries end up here as code 1.
      return {1, scriptName + ":" + std::to_string(c.line) + ": " + e.what() + "\n    " + c.source};
    }
  }
  return {};
}

}  // namespace app
