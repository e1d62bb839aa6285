/*
 * Drives a Console with scripted keys and checks what it leaves on an in-memory text screen and
 * what reaches the display. A test queues keys, calls a read or write, then compares the returned
 * value, the rows and the cursor; Display.Last equal to Screen means that the latest text was on
 * show. The end of the program is a thrown ProgramExit, with code 255 after a break. The console
 * remembers the previous input line between reads, so the order of the reads within a test
 * matters.
 */
#include "console/console.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing/memory_backend.hpp"

namespace kiraso {
namespace {

class ConsoleTest : public ::testing::Test {
 protected:
  // Adds no Enter: a ReadLine that runs out of keys throws, so the caller has to supply one.
  void Type(const std::vector<Key>& keys) {
    for (Key key : keys) Keys.Push(key);
  }
  // Runs `action`, which must end the program with `code`.
  void ExpectExit(const std::function<void()>& action, int code) {
    // Catches ProgramExit alone; any other exception goes on to fail the test by itself.
    try {
      action();
      ADD_FAILURE() << "no exit";
    } catch (const ProgramExit& exit) {
      EXPECT_EQ(exit.Code, code);
    }
  }
  TextScreen Screen;
  ScriptedKeyboard Keys;
  MemoryDisplay Display;
  // Declared last because it is built from the three members above, and so it is also destroyed
  // before them.
  Console Con{Screen, Keys, Display};
};

TEST_F(ConsoleTest, LineEditorKeys) {
  struct Case {
    const char* Name;
    std::vector<Key> Keys;
    std::string Line;
  };
  // The first case must stay first: once a line has been read, Ctrl-D and Ctrl-F have something to
  // copy.
  const Case cases[] = {
      {"ctrl-d and ctrl-f with no previous line", {kKeyCtrlD, kKeyCtrlF}, ""},
      {"plain", {'1', '2', 'a'}, "12a"},
      {"backspace", {'1', '2', kKeyBackspace, '3'}, "13"},
      {"ctrl-s", {'1', '2', kKeyCtrlS}, "1"},
      {"backspace on an empty line", {kKeyBackspace, kKeyCtrlS, '5'}, "5"},
      {"esc", {'a', 'b', 'c', kKeyEscape, 'x'}, "x"},
      {"ctrl-a", {'a', 'b', 'c', kKeyCtrlA, 'y'}, "y"},
      {"ignored keys", {'a', 9, 26, 2, kKeyIgnored, kKeyClose, kKeyNone, 'b'}, "ab"},
      {"code page 437", {132, 225, 255, 254}, "\x84\xE1\xFF\xFE"},
  };
  for (const Case& c : cases) {
    Screen.Clear();
    Con.Write("n = ");
    Type(c.Keys);
    Keys.Push(kKeyEnter);
    EXPECT_EQ(Con.ReadLine(), c.Line) << c.Name;
    // Compares the full 80 columns, four of them the prompt, so erased characters must really have
    // been blanked on the screen.
    EXPECT_EQ(Screen.Row(0), "n = " + c.Line + std::string(76 - c.Line.size(), ' ')) << c.Name;
    EXPECT_EQ(Screen.CursorX(), 0) << c.Name;
    EXPECT_EQ(Screen.CursorY(), 1) << c.Name;
    EXPECT_EQ(Display.Last, Screen) << c.Name;
  }
}

TEST_F(ConsoleTest, CtrlDAndCtrlFTakeFromThePreviousLine) {
  struct Step {
    std::vector<Key> Keys;
    std::string Line;
  };
  // Ctrl-D copies one character from the same position of the previous line, Ctrl-F the rest from
  // there on. After "HE" two Ctrl-D fetch the "ll" of "hello"; after "x" Ctrl-F adds "Ell" from
  // "HEll". An empty line replaces the previous one too, so the last step finds nothing to copy.
  const Step steps[] = {
      {{'h', 'e', 'l', 'l', 'o'}, "hello"},
      {{'H', 'E', kKeyCtrlD, kKeyCtrlD}, "HEll"},
      {{'x', kKeyCtrlF}, "xEll"},
      {{'a', 'b', 'c', 'd', 'e', 'f', kKeyCtrlD, kKeyCtrlF}, "abcdef"},  // past its end: nothing
      {{kKeyCtrlF}, "abcdef"},
      {{}, ""},
      {{kKeyCtrlD, kKeyCtrlF}, ""},
  };
  for (const Step& step : steps) {
    Type(step.Keys);
    Keys.Push(kKeyEnter);
    EXPECT_EQ(Con.ReadLine(), step.Line);
    // Enter has moved the cursor down, so the line just read is one row above it.
    EXPECT_EQ(Screen.RowUtf8(Screen.CursorY() - 1), step.Line);
  }
}

TEST_F(ConsoleTest, LineHoldsAtMost126Characters) {
  // Four more than fit: they are dropped without an echo, and the 126 kept fill one row of 80 and
  // 46 columns of the next.
  Type(std::vector<Key>(130, 'x'));
  Keys.Push(kKeyEnter);
  EXPECT_EQ(Con.ReadLine(), std::string(126, 'x'));
  EXPECT_EQ(Screen.RowUtf8(0), std::string(80, 'x'));
  EXPECT_EQ(Screen.RowUtf8(1), std::string(46, 'x'));
  EXPECT_EQ(Screen.CursorY(), 2);

  // Ctrl-F stops at the limit too.
  Type({'y', 'z', kKeyCtrlF, kKeyCtrlD, 'w', kKeyEnter});
  // Ctrl-F copies from position 2, which adds 124 characters and fills the line; Ctrl-D and the w
  // then find no room.
  EXPECT_EQ(Con.ReadLine(), "yz" + std::string(124, 'x'));
}

TEST_F(ConsoleTest, EchoWrapsAndBackspaceFollowsItBack) {
  Con.Write(std::string(78, '.'));
  // With 78 columns taken, a and b fill the row and c lands on the next one. The two backspaces
  // must therefore cross the row edge to remove c and then b.
  Type({'a', 'b', 'c'});
  Keys.Push(kKeyBackspace);
  Keys.Push(kKeyBackspace);
  Keys.Push(kKeyEnter);
  EXPECT_EQ(Con.ReadLine(), "a");
  EXPECT_EQ(Screen.RowUtf8(0), std::string(78, '.') + "a");
  EXPECT_EQ(Screen.RowUtf8(1), "");
  EXPECT_EQ(Screen.CursorX(), 0);
  EXPECT_EQ(Screen.CursorY(), 1);
}

TEST_F(ConsoleTest, BreakWhileReadingALine) {
  for (Key breakKey : {kKeyBreak, kKeyCtrlC}) {
    Screen.Clear();
    Con.Write("n = ");
    Type({'1', '2'});
    // Keys after the break can be left over; the loop at the end drains them, so the second round
    // starts with an empty keyboard.
    Keys.Later({breakKey, '3', kKeyEnter});  // the break comes while the line is read
    ExpectExit([&] { Con.ReadLine(); }, 255);
    EXPECT_EQ(Screen.RowUtf8(0), "n = 12^C");
    EXPECT_EQ(Screen.CursorY(), 1);
    EXPECT_EQ(Display.Last, Screen);
    while (!Keys.Empty()) Keys.WaitKey();
  }
}

TEST_F(ConsoleTest, BreakTypedAheadStopsTheNextWriteOrRead) {
  const struct {
    const char* Name;
    std::function<void(Console&)> Action;
  } cases[] = {
      {"write", [](Console& c) { c.Write("abc"); }},
      {"line end", [](Console& c) { c.LineEnd(); }},
      {"column", [](Console& c) { c.MoveToColumn(10); }},
      {"read line", [](Console& c) { c.ReadLine(); }},
      {"read key", [](Console& c) { c.ReadKey(); }},
  };
  for (const auto& c : cases) {
    Screen.Clear();
    Con.Write("> ");
    // Queued before the action starts, so the break must win over the action's own output: "abc"
    // never appears behind the prompt.
    Keys.Push(kKeyBreak);
    Keys.Push('x');
    ExpectExit([&] { c.Action(Con); }, 255);
    EXPECT_EQ(Screen.RowUtf8(0), "> ^C") << c.Name;
    EXPECT_EQ(Screen.CursorX(), 0) << c.Name;
    EXPECT_EQ(Screen.CursorY(), 1) << c.Name;
    EXPECT_EQ(Display.Last, Screen) << c.Name;
    // Also empties the keyboard for the next case.
    EXPECT_EQ(Keys.WaitKey(0), 'x') << c.Name << ": only the break is taken";
  }
}

TEST_F(ConsoleTest, PendingBreakTakesEffectOnceAtTheNextWrite) {
  Con.PendBreak();
  ExpectExit([&] { Con.Write("Bye"); }, 255);
  EXPECT_EQ(Screen.RowUtf8(0), "^C");
  // The break was used up by the first write, so this one goes through, on the row below the ^C.
  Con.Write("ok");
  EXPECT_EQ(Screen.RowUtf8(1), "ok");
}

TEST_F(ConsoleTest, ReadKeyTakesOneKeyWithoutEcho) {
  Type({kKeyNone, kKeyIgnored, 'x', 132});
  Keys.Later({kKeyBreak});  // typed ahead, it would end the first read
  Con.Write("? ");
  // kKeyNone is skipped, but kKeyIgnored is handed to the caller, unlike in ReadLine, which drops
  // both.
  EXPECT_EQ(Con.ReadKey(), kKeyIgnored);
  EXPECT_EQ(Con.ReadKey(), 'x');
  EXPECT_EQ(Con.ReadKey(), 132);
  // RowUtf8 leaves off trailing blanks, so the blank after the question mark shows only in the
  // cursor position.
  EXPECT_EQ(Screen.RowUtf8(0), "?");
  EXPECT_EQ(Screen.CursorX(), 2);
  ExpectExit([&] { Con.ReadKey(); }, 255);
  EXPECT_EQ(Screen.RowUtf8(0), "? ^C");
}

TEST_F(ConsoleTest, ExitShowsWhatWasBatchedAndEndsWithItsCode) {
  FixedClock clock;
  Con.SetBatching(&clock, 1.0);
  Con.Write("Runtime error 106");  // within the interval: not shown yet
  // Proves that the text is still held back; otherwise the comparison after Exit would pass
  // without Exit showing anything.
  ASSERT_FALSE(Display.Last == Screen);
  ExpectExit([&] { Con.Exit(106); }, 106);
  EXPECT_EQ(Display.Last, Screen);
  EXPECT_EQ(Display.Last.RowUtf8(0), "Runtime error 106");
}

TEST_F(ConsoleTest, MoveToColumnCountsFromOne) {
  Con.Write("abcdef");
  // The argument counts from 1 and CursorX from 0, so 1 gives 0 and 80 gives 79, still on the same
  // row.
  Con.MoveToColumn(1);
  EXPECT_EQ(Screen.CursorX(), 0);
  Con.MoveToColumn(80);
  EXPECT_EQ(Screen.CursorX(), 79);
  EXPECT_EQ(Screen.CursorY(), 0);
}

TEST_F(ConsoleTest, WritesAreShownAtOnce) {
  Con.Write("a");
  Con.LineEnd();
  Con.Write("b");
  // One present per call, the line end included.
  EXPECT_EQ(Display.Presents, 3);
  EXPECT_EQ(Display.Last, Screen);
}

TEST_F(ConsoleTest, BatchingPresentsOncePerIntervalAndBeforeEveryRead) {
  FixedClock clock;
  Con.SetBatching(&clock, 1.0);
  const int before = Display.Presents;
  // The clock stands still until the test moves it, so a hundred writes stay within one interval.
  for (int i = 0; i < 100; ++i) Con.Write("x");
  EXPECT_EQ(Display.Presents, before);

  // Two seconds exceed the interval of one, so the next write presents and starts a new interval,
  // in which the z is held back again.
  clock.Seconds += 2;
  Con.Write("y");
  EXPECT_EQ(Display.Presents, before + 1);
  EXPECT_EQ(Display.Last, Screen);

  Con.Write("z");
  EXPECT_EQ(Display.Presents, before + 1);
  // The keyboard is empty, so the read fails while waiting: by then the
  // screen must be on show.
  EXPECT_THROW(Con.ReadLine(), std::runtime_error);
  EXPECT_EQ(Display.Last, Screen);
  // The hundred x fill row 0 and 20 columns of row 1, followed by the y and z.
  EXPECT_EQ(Display.Last.RowUtf8(1), std::string(20, 'x') + "yz");
}

}  // namespace
}  // namespace kiraso
