// Command-line parsing with clear messages for wrong flags.
#include "app/options.h"

#include <charconv>
#include <climits>
#include <cstdlib>
#include <sstream>

#include "app/script.h"
#include "platform/headless/headless_device.h"

namespace app {

// Turns the argument list into an Options value, or into a message about the first wrong flag, in
// one pass from left to right. Each flag that takes a value pulls the next argument, checks it and
// only then stores it; flags not given keep the defaults from the struct, and a repeated flag
// keeps its last value. Whether files exist and whether flags fit together is not checked here.
// The help text is written by hand, apart from the parser, so a new flag has to be added to both.
std::string UsageText() {
  return R"(usage: vaylo [options]
  --help                 this text
  --version              print the version and exit
  --verbose              debug lines (screen ratio, opened links, requests) on standard output
  --data-dir DIR         where settings and progress live (default ~/.local/share/vaylo)
  --services-dir DIR     the local game services' account and saved games (default:
                         $VAYLO_SERVICES_DIR, else DATA_DIR/services); share it to share an account
  --assets DIR           game content (default: <bin>/../share/vaylo, else the source tree)
  --config FILE          settings (server URL, document links, request value) as JSON, above
                         /etc/xdg/vaylo/settings.json and ~/.config/vaylo/settings.json
  --server-url URL       the leaderboard server (its documents' links follow it)
  --seed N               fixed random seed: a repeatable run
  --window WxH           window (or headless screen) size in pixels (default 540x1170)
  --fullscreen           start in full screen (F11 toggles)
  --autopilot            let the steering bot fly
  --headless             run without a window or sound, with a fixed frame time
  --frames N             stop after N frames
  --frame-dt S           headless frame time in seconds (default 1/60)
  --real-time            headless: no frame sooner than its frame time after the one before,
                         as in a window (a run then records no more time than really passed)
  --script FILE          run an automation script (see docs/automation.md)
  --dump FILE            write the game's state as JSON at the end
  --screenshot FILE      save a PNG of the last frame
  --replay FILE          watch a replay in the window; with --headless, play it and check
                         it: prints the score and state digest, exit 0 when they are the
                         recording's own, 1 when not, 2 when it cannot be played
  --reachability none|local|mobile   network reachability the game sees (default local)
  --system-language CODE system language the game sees at its first start (lt, RU, lt_LT.UTF-8)
  --fresh                erase the game's files in the data directory first (a copy of
                         the progress is kept; a folder holding other files is refused)
  --check-content        load the scene content, report problems, exit
)";
}

std::variant<Options, OptionsError> ParseOptions(int argc, const char* const* argv) {
  Options o;
  auto err = [](const std::string& m) { return OptionsError{m}; };
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Moves i past the value, so the loop does not read it as a flag. The next argument is taken
    // whatever it looks like: "--dump --headless" names a file "--headless" and does not turn
    // headless on.
    auto value = [&](std::string& out) -> bool {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "--verbose") {
      o.verbose = true;
    } else if (a == "--headless") {
      o.headless = true;
    } else if (a == "--fullscreen") {
      o.fullscreen = true;
    } else if (a == "--autopilot") {
      o.autopilot = true;
    } else if (a == "--fresh") {
      o.fresh = true;
    } else if (a == "--check-content") {
      o.checkContent = true;
    } else if (a == "--server-url") {
      if (!value(v) || v.empty()) return err(a + " needs a value");
      o.serverUrl = v;
    } else if (a == "--services-dir") {
      if (!value(v) || v.empty()) return err(a + " needs a value");
      o.servicesDir = v;
    } else if (a == "--data-dir" || a == "--assets" || a == "--config" || a == "--script" || a == "--dump" ||
               a == "--screenshot" || a == "--system-language" || a == "--replay") {
      if (!value(v) || v.empty()) return err(a + " needs a value");
      if (a == "--data-dir") o.dataDir = v;
      else if (a == "--assets") o.assetsDir = v;
      else if (a == "--config") o.configFile = v;
      else if (a == "--script") o.script = v;
      else if (a == "--dump") o.dump = v;
      else if (a == "--screenshot") o.screenshot = v;
      else if (a == "--replay") o.replay = v;
      else {
        // Read as the locale is: "lt", "LT", "lt_LT.UTF-8" all name Lithuanian.
        o.systemLanguage = eng::LanguageFromLocale(v);
        // An empty code is what Options holds when the flag is absent, so storing it would
        // silently drop the override.
        if (o.systemLanguage.empty())
          return err("--system-language needs a language code such as lt, ru or lt_LT.UTF-8, got \"" + v + "\"");
      }
    } else if (a == "--seed") {
      // Every 64-bit seed, exactly: read as an integer, never through a double.
      std::uint64_t seed = 0;
      if (!value(v)) return err("--seed needs a whole number from 0 to 18446744073709551615");
      const char* end = v.data() + v.size();
      // from_chars takes no sign or leading space for an unsigned type, so "-1", "+1" and an empty
      // value all end as errors below.
      const auto [ptr, ec] = std::from_chars(v.data(), end, seed);
      // Tested before the general error so that 18446744073709551616, one past the top, is told it
      // is out of range and not that it is no number.
      if (ec == std::errc::result_out_of_range) return err("--seed " + v + " is out of range: 0 to 18446744073709551615");
      // ptr stops at the first character that is not a digit: "12abc" reads 12 but leaves ptr
      // short of end, and is refused.
      if (ec != std::errc() || ptr != end)
        return err("--seed needs a whole number from 0 to 18446744073709551615, got \"" + v + "\"");
      o.seed = seed;
    } else if (a == "--frames") {
      long long frames = 0;
      if (!value(v)) return err("--frames needs a whole number of frames");
      // The upper bound LONG_MAX makes the cast below exact. 0 is accepted, but -1 is not: the
      // "until quit" default can only be had by leaving the flag out.
      if (std::string e = ParseWhole(v, 0, LONG_MAX, frames); !e.empty()) return err("--frames " + e);
      o.frames = static_cast<long>(frames);
    } else if (a == "--frame-dt") {
      double d;
      // The order matters: d has no value until ParseNumber has set it. 0.05 and 1 pass, 0 and 1.5
      // do not.
      if (!value(v) || !ParseNumber(v, d) || !(d > 0) || d > 1) return err("--frame-dt needs seconds in (0, 1]");
      o.frameDt = d;
    } else if (a == "--real-time") {
      o.realTime = true;
    } else if (a == "--window") {
      int w = 0, h = 0;
      char x = 0, extra = 0;
      // A missing value becomes empty text, which fails the read below and gets the same message
      // as a malformed one.
      std::istringstream s(value(v) ? v : "");
      // "540x1170" reads as 540, 'x', 1170, and then the read into extra must fail. "540x1170px"
      // still yields a 'p' there and is refused. Both sides may be 64 to 16384, ends included.
      if (!(s >> w >> x >> h) || x != 'x' || (s >> extra) || w < 64 || h < 64 || w > 16384 || h > 16384)
        return err("--window needs WxH, e.g. 540x1170");
      o.windowW = w;
      o.windowH = h;
      // Kept apart from the size because "--window 540x1170" equals the default numbers, yet must
      // not be taken for a window left to fit the display.
      o.windowGiven = true;
    } else if (a == "--reachability") {
      if (!value(v) || (v != "none" && v != "local" && v != "mobile"))
        return err("--reachability needs none, local or mobile");
      o.reachability = v;
    } else {
      // Names are compared whole and there are no positional arguments, so a bare word and the
      // joined form "--seed=5" both end here.
      return err("unknown option \"" + a + "\" (see --help)");
    }
  }
  return o;
}

}  // namespace app
