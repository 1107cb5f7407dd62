// vaylo: the game. Parses the flags, builds a session (window or headless), runs it.
#include <sys/stat.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "app/exit.h"
#include "app/options.h"
#include "app/replay_check.h"
#include "app/script.h"
#include "app/script_runner.h"
#include "app/session.h"
#include "app/window.h"

int main(int argc, char** argv) {
  auto parsed = app::ParseOptions(argc, argv);
  if (auto* err = std::get_if<app::OptionsError>(&parsed)) {
    std::cerr << "vaylo: " << err->message << "\n";
    return 2;
  }
  app::Options opts = std::get<app::Options>(parsed);
  if (opts.help) {
    std::cout << app::UsageText();
    return 0;
  }
  if (opts.version) {
    std::cout << "vaylo " << VAYLO_VERSION << "\n";
    return 0;
  }
  // The game's folders and files are the player's alone (play times, the installation key).
  ::umask(077);

  // A replay checked without a window touches no data directory.
  if (!opts.replay.empty() && opts.headless) return app::CheckReplay(opts);

  // The window module (SDL and its fifty-odd libraries) loads while the game reads its
  // settings and preferences, instead of after them.
  std::jthread windowModule;
  if (!opts.headless && !opts.checkContent) windowModule = std::jthread([] { app::WindowModule(); });

  // The script is read and checked before anything runs.
  std::vector<app::ScriptCommand> script;
  if (!opts.script.empty()) {
    std::ifstream in(opts.script);
    if (!in) {
      std::cerr << "vaylo: cannot read the script " << opts.script << "\n";
      return 2;
    }
    std::stringstream text;
    text << in.rdbuf();
    auto result = app::ParseScript(text.str());
    if (auto* err = std::get_if<app::ScriptError>(&result)) {
      std::cerr << opts.script << ":" << err->line << ": " << err->message << "\n";
      return 2;
    }
    script = std::get<std::vector<app::ScriptCommand>>(result);
  }

  app::Session session(opts);
  // With a script, the game is built at its first command that needs it.
  if (std::string err = session.Init(!opts.script.empty()); !err.empty()) {
    std::cerr << "vaylo: " << err << "\n";
    if (!opts.headless && !opts.checkContent)
      if (const app::WindowApi* module = app::WindowModule()) module->showErrorBox(err);
    if (session.initFailureCode() != 0) return session.initFailureCode();
    return opts.checkContent ? 1 : 3;
  }
  if (opts.checkContent) {
    std::cout << "content ok: " << session.assetsDir() << "\n";
    return 0;
  }

  int code = 0;
  if (!opts.script.empty()) {
    app::ScriptResult r = app::RunScript(session, script, opts.script);
    if (r.exitCode != 0) std::cerr << r.message << "\n";
    code = r.exitCode;
  } else {
    code = session.Run();
  }
  if (session.hasWorld() && !opts.dump.empty()) {
    std::ofstream out(opts.dump);
    out << session.Dump().dump(2) << "\n";
  }
  if (session.hasWorld() && !opts.screenshot.empty()) {
    if (std::string err = session.Screenshot(opts.screenshot); !err.empty()) {
      std::cerr << "vaylo: screenshot: " << err << "\n";
      if (code == 0) code = 1;
    }
  }
  // Everything the player owns is on disk once the session is closed: a headless run
  // leaves without freeing its world (the window's teardown closes SDL's devices).
  if (opts.headless && !app::kFullTeardown) {
    session.Close();
    app::LeaveProcess(code);
  }
  return code;
}
