// One set of cases for every keyboard: the scripted one the other tests use
// and the real terminal's must give the same keys and breaks for the same
// keys typed ahead.

#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "testing/memory_backend.hpp"
#include "tests/terminal/terminal_fixture.hpp"

namespace kiraso {
namespace {

// One look at the keyboard: TakeBreak, or WaitKey(0) and the key it gives.
struct Look {
  bool Break;
  Key Want;  // for TakeBreak: 1 when it finds a break, else 0
};
constexpr Look kBreaks{true, 1};
constexpr Look kNoBreak{true, 0};
Look Gives(Key key) { return {false, key}; }

struct KeyboardCase {
  const char* Name;
  std::string Typed;  // the bytes typed ahead; the scripted keyboard takes each byte as a key
  std::vector<Look> Looks;
};

const std::vector<KeyboardCase>& Cases() {
  static const std::vector<KeyboardCase> cases = {
      {"nothing typed", "", {kNoBreak, Gives(kKeyNone)}},
      {"keys in order", "ab\r", {kNoBreak, Gives('a'), Gives('b'), Gives(kKeyEnter)}},
      {"a lone break is taken once", "\x03", {kBreaks, kNoBreak}},
      {"a break behind keys is found and the keys stay",
       "ab\x03" "cd",
       {kBreaks, kNoBreak, Gives('a'), Gives('b'), Gives('c'), Gives('d')}},
      {"two breaks are taken one at a time", "a\x03\x03", {kBreaks, kBreaks, kNoBreak, Gives('a')}},
      {"a break waited for is the break key", "x\x03y", {Gives('x'), Gives(kKeyBreak), Gives('y'), kNoBreak}},
  };
  return cases;
}

// What a keyboard does for the looks, one word each.
std::string Play(Keyboard& keyboard, const std::vector<Look>& looks) {
  std::string out;
  for (const Look& look : looks) {
    out += look.Break ? (keyboard.TakeBreak() ? "break " : "no-break ") : std::to_string(keyboard.WaitKey(0)) + " ";
  }
  out += "left " + std::to_string(keyboard.WaitKey(0));  // nothing is left over
  return out;
}

std::string Wanted(const std::vector<Look>& looks) {
  std::string out;
  for (const Look& look : looks) {
    out += look.Break ? (look.Want ? "break " : "no-break ") : std::to_string(look.Want) + " ";
  }
  return out + "left " + std::to_string(kKeyNone);
}

// Both run on the terminal tests' fixture; the scripted keyboard needs no child.
class KeyboardContractTest : public TerminalTest {};

TEST_F(KeyboardContractTest, TheScriptedKeyboardFollowsTheCases) {
  for (const KeyboardCase& c : Cases()) {
    ScriptedKeyboard keyboard;
    keyboard.Type(c.Typed);
    EXPECT_EQ(Play(keyboard, c.Looks), Wanted(c.Looks)) << c.Name;
  }
}

TEST_F(KeyboardContractTest, TheTerminalKeyboardFollowsTheCases) {
  Start([](ChildLink& link) {
    auto terminal = OpenOrExit();
    for (const KeyboardCase& c : Cases()) {
      link.Report("ready");
      link.Await();
      // Everything typed has been sent; wait until all of it can be read.
      const auto deadline = SteadyClock::now() + std::chrono::seconds(5);
      int pending = 0;
      while (ioctl(terminal->DeviceFd(), FIONREAD, &pending) == 0 && pending < static_cast<int>(c.Typed.size())) {
        if (SteadyClock::now() > deadline) return 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      link.Report(Play(*terminal, c.Looks));
    }
    return 0;
  });
  for (const KeyboardCase& c : Cases()) {
    ASSERT_EQ(NextReport(), "ready") << c.Name;
    Type(c.Typed);
    Tell("typed");
    EXPECT_EQ(NextReport(), Wanted(c.Looks)) << c.Name;
  }
  EXPECT_EQ(WaitExit(), 0);
}

}  // namespace
}  // namespace kiraso
