// The SDL window: its keys, and that it refuses to open where nobody would see it.

#include "screens/sdl_window.hpp"

#include <SDL2/SDL_keycode.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "testing/memory_backend.hpp"
#include "tests/screens/screens_check.hpp"

namespace kiraso {
namespace {

// ---------------------------------------------------------------- window keys

TEST(WindowKeyTest, MapsKeyPressesLikeTheTerminalKeyboard) {
  // The table sets which modifier wins. Caps Lock and Shift cancel out, so 'a' with both stays
  // 'a', and Ctrl turns a letter into its control key. A keypad digit counts only with Num Lock
  // on. A modifier pressed alone gives kKeyNone, as if nothing had been pressed, while a real key
  // without a meaning here gives kKeyIgnored.
  const struct {
    int Sym;
    unsigned Mod;
    Key Expected;
  } cases[] = {
      {'a', KMOD_NONE, 'a'},
      {'a', KMOD_LSHIFT, 'A'},
      {'a', KMOD_CAPS, 'A'},
      {'a', KMOD_CAPS | KMOD_RSHIFT, 'a'},
      {'7', KMOD_NONE, '7'},
      {' ', KMOD_NONE, ' '},
      {SDLK_RETURN, KMOD_NONE, kKeyEnter},
      {SDLK_KP_ENTER, KMOD_NONE, kKeyEnter},
      {SDLK_ESCAPE, KMOD_NONE, kKeyEscape},
      {SDLK_BACKSPACE, KMOD_NONE, kKeyBackspace},
      {'c', KMOD_LCTRL, kKeyBreak},
      {'a', KMOD_RCTRL, kKeyCtrlA},
      {'x', KMOD_LALT, kKeyIgnored},
      {SDLK_LEFT, KMOD_NONE, kKeyIgnored},
      {SDLK_F1, KMOD_NONE, kKeyIgnored},
      {SDLK_DELETE, KMOD_NONE, kKeyIgnored},
      {SDLK_KP_5, KMOD_NUM, '5'},
      {SDLK_KP_5, KMOD_NONE, kKeyIgnored},
      {SDLK_LSHIFT, KMOD_LSHIFT, kKeyNone},
      {SDLK_RCTRL, KMOD_RCTRL, kKeyNone},
      {SDLK_CAPSLOCK, KMOD_NONE, kKeyNone},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WindowKey(c.Sym, c.Mod), c.Expected) << "sym " << c.Sym << " mod " << c.Mod;
  }
}

// Sets or removes environment variables for one test, and puts them back.
class ScopedEnvironment {
 public:
  void Set(const char* name, const char* value) {
    // Only the first Set of a name saves, so setting it twice still restores the value from before
    // the test. A variable that was unset is kept as nullopt, apart from one that was set but
    // empty.
    if (!Saved.count(name)) {
      const char* old = std::getenv(name);
      Saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    // A null value removes the variable, while "" leaves it present and empty; the display cases
    // below need both.
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedEnvironment() {
    for (const auto& [name, value] : Saved) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> Saved;
};

TEST(WindowScreenTest, FailsWithoutAUsableDisplay) {
  const struct {
    const char* Display;
    const char* Wayland;
    const char* Driver;
  } cases[] = {
      {nullptr, nullptr, nullptr},  // no display: SDL is not even started
      {"", "", nullptr},
      {":9999", nullptr, nullptr},  // nobody there
      {":0", nullptr, "offscreen"},  // SDL starts, but its window would be invisible
      {":0", nullptr, "dummy"},
  };
  for (const auto& c : cases) {
    // Declared before the screen and so destroyed after it: the screen lives its whole life under
    // the case's variables.
    ScopedEnvironment env;
    env.Set("DISPLAY", c.Display);
    env.Set("WAYLAND_DISPLAY", c.Wayland);
    env.Set("SDL_VIDEODRIVER", c.Driver);
    auto screen = MakeWindowChartScreen();
    // What follows holds only for a screen that did not open, so an unexpected success is
    // recorded, closed and left there.
    if (screen->Open()) {
      ADD_FAILURE() << "opened with DISPLAY " << (c.Display ? c.Display : "(unset)") << " and SDL driver "
                    << (c.Driver ? c.Driver : "(default)");
      screen->Close();
      continue;
    }
    EXPECT_STREQ(screen->Name(), "window");
    // No keys are scripted, so kKeyClose has to come from the screen itself.
    ScriptedKeyboard keyboard;
    EXPECT_EQ(screen->WaitKey(keyboard), kKeyClose);  // nothing to wait in
    // Present and Close have no expectation of their own: after a failed Open they merely have to
    // return without harm.
    screen->Present(SamplePicture());
    screen->Close();
  }
}

}  // namespace
}  // namespace kiraso
