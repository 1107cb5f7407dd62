// The desktop and headless devices: language from the locale, the date format, the
// resolution bookkeeping, flags and the log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <string>

#include "platform/engine/scene.h"
#include "platform/headless/headless_device.h"
#include "platform/sdl/sdl_app.h"
#include "tests/render/offscreen.h"

namespace eng {
namespace {

// Checks how a language is picked from a locale string and from the environment, how a local date
// is written, and what the headless and SDL devices keep between calls. The headless device is
// driven directly through its setters. The SDL tests open an offscreen window, and size changes
// and quit events reach the device and the scene when PumpEvents runs, so that call stands between
// each window change and the checks on it. Environment changes are wrapped in EnvVar, which puts
// the old values back at the end of its scope.
TEST(LanguageFromLocale, TakesTheLanguagePart) {
  struct Case {
    const char* locale;
    const char* code;
  };
  // The code comes back in lower case ("EN_us" gives "en") and may have three letters ("fil"). "C"
  // and "POSIX" name no language and a single letter is too short, so these give an empty string,
  // which leaves the fallback to the caller.
  const Case cases[] = {{"lt_LT.UTF-8", "lt"}, {"ru_RU", "ru"}, {"de-DE", "de"}, {"EN_us", "en"},
                        {"fil_PH", "fil"},     {"C", ""},       {"POSIX", ""},   {"C.UTF-8", ""},
                        {"", ""},              {"x", ""},       {"_LT", ""}};
  for (const Case& c : cases) EXPECT_EQ(LanguageFromLocale(c.locale), c.code) << c.locale;
}

// Sets an environment variable for the test's lifetime.
class EnvVar {
 public:
  // The old value is copied before setenv runs, because the pointer from getenv may not stay valid
  // after the variable changes. A null value means the variable is to be missing for the scope,
  // not empty.
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~EnvVar() {
    if (had_) setenv(name_, old_.c_str(), 1);
    else unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the string literals used here
  // do.
  const char* name_;
  std::string old_;
  // Tells a variable that was not set from one set to an empty string, which old_ alone could not.
  bool had_ = false;
};

TEST(LanguageFromEnvironment, PrefersLcAllThenFallsBackToEnglish) {
  {
    // LC_MESSAGES is removed so that a value from the machine running the test cannot decide the
    // result; LC_ALL and LANG then disagree on purpose.
    EnvVar all("LC_ALL", "ru_RU.UTF-8"), msg("LC_MESSAGES", nullptr), lang("LANG", "lt_LT.UTF-8");
    EXPECT_EQ(LanguageFromEnvironment(), "ru");
    HeadlessDevice d;
    EXPECT_EQ(d.systemLanguage(), "ru") << "the headless device starts from the environment";
  }
  {
    EnvVar all("LC_ALL", nullptr), msg("LC_MESSAGES", nullptr), lang("LANG", "lt_LT.UTF-8");
    EXPECT_EQ(LanguageFromEnvironment(), "lt");
  }
  {
    // "C" yields no language and the two other variables are missing, so the result has to be the
    // built-in "en".
    EnvVar all("LC_ALL", "C"), msg("LC_MESSAGES", nullptr), lang("LANG", nullptr);
    EXPECT_EQ(LanguageFromEnvironment(), "en");
  }
}

TEST(FormatLocalDateTime, MonthDayYearAndTime) {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  // Months count from zero, so 11 is December and is printed as 12.
  t.tm_mon = 11;
  t.tm_mday = 23;
  t.tm_hour = 8;
  t.tm_min = 30;
  t.tm_sec = 5;
  // A negative value lets mktime work out daylight saving itself. It reads the fields as local
  // time and the formatter writes local time, so the expected text holds in whatever time zone the
  // test runs.
  t.tm_isdst = -1;
  EXPECT_EQ(FormatLocalDateTime(std::mktime(&t)), "12/23/2026 08:30:05");
  HeadlessDevice d;
  // The current time keeps moving, so only the shape of the text can be compared.
  EXPECT_TRUE(std::regex_match(d.localDateTime(), std::regex(R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d)")))
      << d.localDateTime();
}

TEST(HeadlessDevice, KeepsResolutionFlagsAndLog) {
  HeadlessDevice d(1080, 2340);
  d.SetEcho(false);
  EXPECT_EQ(d.resolutionWidth(), 1080);
  d.SetResolution(1080 / 3, 2340 / 3, true);
  EXPECT_EQ(d.resolutionWidth(), 360);
  EXPECT_EQ(d.resolutionHeight(), 780);
  EXPECT_TRUE(d.fullscreen());
  EXPECT_EQ(d.screenWidth(), 1080) << "the screen keeps its size";
  d.SetResolution(0, -5, false);
  EXPECT_EQ(d.resolutionWidth(), 1) << "never below one pixel";

  EXPECT_EQ(d.reachability(), Reachability::Local);
  d.SetReachability(Reachability::None);
  EXPECT_EQ(d.reachability(), Reachability::None);
  d.SetSystemLanguage("de");
  EXPECT_EQ(d.systemLanguage(), "de");

  EXPECT_FALSE(d.reloadRequested());
  d.ReloadScene();
  EXPECT_TRUE(d.reloadRequested());
  d.ClearReloadRequest();
  EXPECT_FALSE(d.reloadRequested());
  d.Quit();
  EXPECT_TRUE(d.quitRequested());

  d.Log("Screen ratio: 0.4615");
  d.OpenUrl("http://127.0.0.1:8787/vaylo/terms.html");
  ASSERT_EQ(d.logLines().size(), 1u) << "a link is not a log line";
  EXPECT_EQ(d.logLines()[0], "Screen ratio: 0.4615");
  ASSERT_EQ(d.openedUrls().size(), 1u);
}

TEST(HeadlessDevice, ScreenResizeCarriesAFullResolutionAlong) {
  HeadlessDevice d(540, 1170);
  // No resolution was chosen yet, so it follows the screen from 540 to 600. After 200 is chosen,
  // going back to 540 leaves it alone; the SDL device instead scales a chosen resolution with the
  // window.
  d.SetScreenSize(600, 1300);
  EXPECT_EQ(d.resolutionWidth(), 600);
  d.SetResolution(200, 433, true);
  d.SetScreenSize(540, 1170);
  EXPECT_EQ(d.resolutionWidth(), 200) << "a chosen resolution stays";
}

// Each test gets its own freshly opened 300 by 600 window; when opening fails, the assertion in
// SetUp keeps the test body from running.
class SdlDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rendertest::OpenOffscreen(app, 300, 600));
  }
  SdlApp app;
};

TEST_F(SdlDeviceTest, ScreenIsTheWindowAndResolutionFollowsIt) {
  SdlDevice& d = app.device();
  EXPECT_EQ(d.screenWidth(), 300);
  EXPECT_EQ(d.screenHeight(), 600);
  EXPECT_EQ(d.resolutionWidth(), 300) << "full size until the game chooses";
  d.SetResolution(100, 200, true);
  EXPECT_EQ(d.resolutionWidth(), 100);
  EXPECT_EQ(d.resolutionHeight(), 200);
  EXPECT_TRUE(d.fullscreenRequested());

  // The player makes the window bigger: the divisor of 3 stays.
  SDL_SetWindowSize(app.window(), 450, 900);
  Scene scene;
  // Carries the new window size to both the device and the scene. The divisor was 300 / 100 = 3,
  // so 450 by 900 gives 150 by 300.
  app.PumpEvents(scene, nullptr);
  EXPECT_EQ(d.screenWidth(), 450);
  EXPECT_EQ(scene.screenWidth(), 450);
  EXPECT_EQ(scene.screenHeight(), 900);
  EXPECT_EQ(d.resolutionWidth(), 150);
  EXPECT_EQ(d.resolutionHeight(), 300);

  d.SetResolution(450, 900, true);  // full size again: follows later resizes
  SDL_SetWindowSize(app.window(), 300, 600);
  app.PumpEvents(scene, nullptr);
  EXPECT_EQ(d.resolutionWidth(), 300);
}

// F11 twice, filling the screen as the game does where no window manager runs (SDL's
// own request there left the window as it was while SDL took it for the screen's
// size): the scene takes the display's size, then the window's own size again, as the
// renderer draws it. The offscreen driver has no window manager either, but SDL does
// not put a hidden window in full screen, so the borderless way is asked for.
TEST(SdlFullscreen, SceneFollowsTheScreenAndComesBackToTheWindow) {
  SdlApp app;
  SdlAppOptions o;
  o.width = 640;
  o.height = 360;
  o.hidden = o.offscreen = o.software = true;
  o.borderlessFullscreen = true;
  std::string error;
  ASSERT_TRUE(app.Open(o, &error)) << error;
  SDL_Rect display;
  ASSERT_EQ(SDL_GetDisplayBounds(0, &display), 0);
  // On a display of the window's own size, the size checks below would pass without any switch
  // having happened.
  ASSERT_NE(display.w * 1000 + display.h, 640 * 1000 + 360) << "the display must differ from the window";
  Scene scene;
  app.PumpEvents(scene, nullptr);
  EXPECT_EQ(scene.screenWidth(), 640);

  app.ToggleFullscreen();
  app.PumpEvents(scene, nullptr);
  EXPECT_TRUE(app.fullscreen());
  int w = 0, h = 0;
  // The renderer's output is checked apart from the scene's size, since pictures would land in the
  // wrong place if the two disagreed.
  SDL_GetRendererOutputSize(app.sdlRenderer(), &w, &h);
  EXPECT_EQ(w, display.w);
  EXPECT_EQ(h, display.h);
  EXPECT_EQ(scene.screenWidth(), display.w);
  EXPECT_EQ(scene.screenHeight(), display.h);

  app.ToggleFullscreen();
  app.PumpEvents(scene, nullptr);
  EXPECT_FALSE(app.fullscreen());
  SDL_GetRendererOutputSize(app.sdlRenderer(), &w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 360);
  EXPECT_EQ(scene.screenWidth(), 640);
  EXPECT_EQ(scene.screenHeight(), 360);
}

TEST_F(SdlDeviceTest, LanguageLinksAndFlags) {
  SdlDevice& d = app.device();
  {
    EnvVar all("LC_ALL", "lt_LT.UTF-8"), lang("LANG", "lt_LT.UTF-8"), language("LANGUAGE", nullptr);
    EXPECT_EQ(d.systemLanguage(), "lt");
  }
  // A language set by hand no longer depends on the environment, which the scope above has just
  // restored.
  d.SetSystemLanguage("ru");
  EXPECT_EQ(d.systemLanguage(), "ru");
  d.SetOpenUrls(false);
  d.OpenUrl("http://127.0.0.1:8787/vaylo/privacy.html");
  ASSERT_EQ(d.openedUrls().size(), 1u);
  EXPECT_EQ(d.reachability(), Reachability::Local);
  d.SetNeverSleep();
  EXPECT_FALSE(SDL_IsScreenSaverEnabled());
  d.ReloadScene();
  EXPECT_TRUE(d.reloadRequested());
  d.ClearReloadRequest();
  EXPECT_FALSE(d.reloadRequested());
  // Shows that nothing before the event asked to quit, so the later true comes from SDL_QUIT.
  EXPECT_FALSE(d.quitRequested());
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  Scene scene;
  app.PumpEvents(scene, nullptr);
  EXPECT_TRUE(d.quitRequested()) << "closing the window quits";
}

}  // namespace
}  // namespace eng
