// Opening, drawing and restoring: the screen a user sees, in any terminal
// type and size, raw output for pictures, and no terminal at all.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/terminal/terminal_fixture.hpp"

namespace kiraso {
namespace {

TEST_F(TerminalTest, PresentShowsTheScreenAtTheTopLeftInItsColours) {
  struct Colour {
    std::uint8_t Attr;
    int Foreground;  // the ANSI colour the terminal is told
    bool Bold;
    int Background;
  };
  // PC colour order: 1 blue, 2 green, 3 cyan, 4 red, 6 brown; 8 and up bright.
  const std::vector<Colour> colours = {
      {0x07, 7, false, 0}, {0x1E, 3, true, 4}, {0x4F, 7, true, 1},
      {0x21, 4, false, 2}, {0x63, 6, false, 3}, {0x58, 0, true, 5},
  };
  TextScreen screen = SampleScreen();
  for (std::size_t i = 0; i < colours.size(); ++i) screen.At(static_cast<int>(i), 2) = Cell{'X', colours[i].Attr};
  screen.At(79, 24) = Cell{'Z', 0x07};  // the corner a terminal scrolls at so easily
  screen.MoveTo(7, 3);
  Start([screen](ChildLink& link) {
    auto terminal = OpenOrExit();
    terminal->Present(screen);
    link.Report("shown");
    link.Await();
    return 0;
  });
  ASSERT_EQ(NextReport(), "shown");
  ASSERT_TRUE(WaitForRow(0, "■ Kiraso 1.oo Münze")) << Row(0);
  ASSERT_TRUE(WaitForRow(24, std::string(79, ' ') + "Z")) << Row(24);
  EXPECT_EQ(Row(1), "Zweite Zeile");
  EXPECT_EQ(Pty->CursorRow(), 3);
  EXPECT_EQ(Pty->CursorColumn(), 7);
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const int x = static_cast<int>(i);
    EXPECT_EQ(Pty->ForegroundIndex(x, 2), colours[i].Foreground) << "attribute " << int(colours[i].Attr);
    EXPECT_EQ(Pty->BackgroundIndex(x, 2), colours[i].Background) << "attribute " << int(colours[i].Attr);
    EXPECT_EQ(Pty->Bold(x, 2), colours[i].Bold) << "attribute " << int(colours[i].Attr);
  }
  Tell("end");
  EXPECT_EQ(WaitExit(), 0);
}

TEST_F(TerminalTest, AnyTerminalTypeGetsAUsableScreen) {
  const char* const types[] = {"xterm-256color", nullptr, "", "no-such-terminal", "dumb", "vt100"};
  for (const char* type : types) {
    SCOPED_TRACE(type == nullptr ? "TERM unset" : std::string("TERM=") + type);
    ChildSetup setup;
    setup.Term = type;
    Start([](ChildLink& link) {
      auto terminal = OpenOrExit();
      terminal->Present(SampleScreen());
      link.Report("shown");
      link.Await();
      return 0;
    }, setup);
    ASSERT_EQ(NextReport(), "shown");
    EXPECT_TRUE(WaitForRow(0, "■ Kiraso 1.oo Münze")) << Row(0);
    EXPECT_TRUE(WaitForRow(1, "Zweite Zeile")) << Row(1);
    Tell("end");
    EXPECT_EQ(WaitExit(), 0);
    EXPECT_EQ(SlaveSettings(), Initial);
  }
}

TEST_F(TerminalTest, RestoreGivesTheSettingsBackAndLeavesTheTextReadable) {
  Start([](ChildLink& link) {
    auto terminal = OpenOrExit();
    link.Report("open");
    link.Await();
    TextScreen screen = SampleScreen();
    terminal->Present(screen);
    terminal->Restore();
    terminal->Restore();  // twice is harmless
    link.Report("restored");
    link.Await();
    return 0;
  });
  ASSERT_EQ(NextReport(), "open");
  EXPECT_TRUE(SlaveIsRaw());
  EXPECT_NE(SlaveSettings(), Initial);
  Tell("present");
  ASSERT_EQ(NextReport(), "restored");
  EXPECT_EQ(SlaveSettings(), Initial);
  // Back on the normal screen, the text stays and the shell continues below it.
  EXPECT_TRUE(WaitForRow(0, "■ Kiraso 1.oo Münze")) << Row(0);
  EXPECT_EQ(Row(1), "Zweite Zeile");
  EXPECT_EQ(Row(2), "");
  EXPECT_EQ(Pty->CursorRow(), 2);
  EXPECT_EQ(Pty->CursorColumn(), 0);
  Tell("end");
  EXPECT_EQ(WaitExit(), 0);
}

TEST_F(TerminalTest, ASmallTerminalShowsANoticeUntilItIsLargeEnough) {
  ChildSetup setup;
  setup.Columns = 70;
  setup.Rows = 20;
  Start(&ShowAndReportKeys, setup);
  ASSERT_EQ(NextReport(), "shown");
  // German with the way out, and one line for those who read no German,
  // wrapped at words to the terminal's width.
  const std::vector<std::string> notice = {
      "Kiraso braucht ein Terminal von mindestens 80 x 16 Zeichen.",
      "Jetzt: 70 x 20.",
      "Bitte vergr\u00f6\u00dfern Sie es, oder beenden Sie mit Strg-C.",
      "",
      "Kiraso needs a terminal of 80 x 16 or more. Enlarge it, or quit with",
      "Ctrl-C.",
  };
  ASSERT_TRUE(WaitForRow(5, notice[5])) << Row(0);
  for (std::size_t y = 0; y < notice.size(); ++y) EXPECT_EQ(Row(static_cast<int>(y)), notice[y]);
  Type("x");  // typing goes on meanwhile
  EXPECT_EQ(NextReport(), "120");
  Pty->Resize(40, 20);
  EXPECT_TRUE(WaitForRow(1, "mindestens 80 x 16 Zeichen.")) << Row(1);
  EXPECT_TRUE(WaitForRow(2, "Jetzt: 40 x 20.")) << Row(2);
  Pty->Resize(80, 15);
  EXPECT_TRUE(WaitForRow(1, "Jetzt: 80 x 15.")) << Row(1);
  // 16 rows are enough: the console's first 16 while the cursor is among them.
  Pty->Resize(80, 16);
  EXPECT_TRUE(WaitForRow(0, "■ Kiraso 1.oo Münze")) << Row(0);
  Pty->Resize(100, 30);
  EXPECT_TRUE(WaitForRow(0, "■ Kiraso 1.oo Münze")) << Row(0);
  EXPECT_TRUE(WaitForRow(1, "Zweite Zeile")) << Row(1);
  // Beyond the 80 x 25 the terminal is black, not its own default colour.
  EXPECT_EQ(Pty->BackgroundIndex(90, 28), 0);
  Type("q");
  EXPECT_EQ(NextReport(), "113");
  EXPECT_EQ(WaitExit(), 0);
}

// A terminal of H rows (16 to 24) shows H of the console's 25: the H rows
// that end with the cursor's row once the cursor is below row H, rows 1 to
// H before; 25 rows or more show all.
TEST_F(TerminalTest, SixteenToTwentyFourRowsShowTheWindowThatEndsWithTheCursor) {
  struct Case {
    int Rows;
    int CursorX, CursorY;  // on the console
    int Top;               // the console row on the terminal's top row
  };
  const Case cases[] = {
      {24, 0, 24, 1}, {24, 79, 23, 0}, {24, 5, 24, 1}, {24, 0, 0, 0}, {25, 0, 24, 0}, {30, 3, 24, 0},
      {23, 0, 24, 2}, {23, 0, 22, 0}, {23, 0, 23, 1}, {16, 0, 15, 0}, {16, 0, 16, 1}, {16, 7, 24, 9},
      {20, 0, 10, 0}, {20, 0, 21, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Rows) + " rows, cursor on row " + std::to_string(c.CursorY + 1));
    ChildSetup setup;
    setup.Rows = c.Rows;
    TextScreen screen;
    for (int y = 0; y < TextScreen::kHeight; ++y) {
      screen.MoveTo(0, y);
      screen.Write("Zeile " + std::to_string(y + 1));
    }
    screen.MoveTo(c.CursorX, c.CursorY);
    Start([screen](ChildLink& link) {
      auto terminal = OpenOrExit();
      terminal->Present(screen);
      link.Report("shown");
      link.Await();
      return 0;
    }, setup);
    ASSERT_EQ(NextReport(), "shown");
    const int shown = std::min(c.Rows, static_cast<int>(TextScreen::kHeight));
    ASSERT_TRUE(WaitForRow(shown - 1, "Zeile " + std::to_string(c.Top + shown))) << Row(shown - 1);
    for (int y = 0; y < shown; ++y) EXPECT_EQ(Row(y), "Zeile " + std::to_string(c.Top + y + 1));
    EXPECT_EQ(Pty->CursorRow(), c.CursorY - c.Top);
    EXPECT_EQ(Pty->CursorColumn(), c.CursorX);
    Tell("end");
    EXPECT_EQ(WaitExit(), 0);
  }
}

TEST_F(TerminalTest, RawAccessForPictures) {
  ChildSetup setup;
  setup.Columns = 100;
  setup.Rows = 30;
  Start([](ChildLink& link) {
    auto terminal = OpenOrExit();
    InstallSignalPolicy(SignalContext::Terminal);
    const TerminalSize size = terminal->Size();
    link.Report(std::to_string(size.Columns) + "x" + std::to_string(size.Rows));
    const TextScreen screen = SampleScreen();
    terminal->Present(screen);
    link.Report("shown");
    link.Await();
    terminal->BeginRawScreen();
    terminal->WriteRaw("\x1B[5;10HBild\r\nzweite");
    link.Report("drawn");
    link.Await();
    terminal->EndRawScreen();
    terminal->Present(screen);  // the same screen: it must come back all the same
    link.Report(terminal->TakeResize() ? "resized" : "same size");
    link.Await();
    link.Report(terminal->TakeResize() ? "resized" : "same size");
    link.Report(terminal->TakeResize() ? "resized" : "same size");
    return 0;
  }, setup);
  EXPECT_EQ(NextReport(), "100x30");
  ASSERT_EQ(NextReport(), "shown");
  ASSERT_TRUE(WaitForRow(1, "Zweite Zeile"));
  Tell("draw");
  ASSERT_EQ(NextReport(), "drawn");
  EXPECT_TRUE(WaitForRow(4, "         Bild")) << Row(4);
  EXPECT_EQ(Row(5), "zweite");  // rows of raw output end with "\r\n"
  EXPECT_EQ(Row(0), "");        // the text screen is gone meanwhile
  Tell("back");
  ASSERT_EQ(NextReport(), "same size");
  EXPECT_TRUE(WaitForRow(0, "■ Kiraso 1.oo Münze")) << Row(0);
  EXPECT_TRUE(WaitForRow(4, "")) << Row(4);
  Pty->Resize(90, 28);
  Tell("resize");
  // The resize may still be on its way when asked the first time.
  const std::string first = NextReport();
  const std::string second = NextReport();
  EXPECT_TRUE(first == "resized" || second == "resized") << first << ", " << second;
  EXPECT_FALSE(first == "resized" && second == "resized");
  EXPECT_EQ(WaitExit(), 0);
}

TEST_F(TerminalTest, WithoutATerminalOpenGivesNullAndAMessage) {
  StartDetached([](ChildLink& link) {
    std::string error;
    const std::unique_ptr<Terminal> terminal = Terminal::Open(&error);
    link.Report(terminal ? "opened" : error);
    return 0;
  });
  const std::string report = NextReport();
  EXPECT_EQ(report.rfind("kiraso: no terminal (/dev/tty): ", 0), 0u) << report;
  EXPECT_GT(report.size(), std::strlen("kiraso: no terminal (/dev/tty): "));
  EXPECT_EQ(WaitExit(), 0);
}

}  // namespace
}  // namespace kiraso
