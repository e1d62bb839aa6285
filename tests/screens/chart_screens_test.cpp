// Which screen each chart mode gets on the real terminal, and that none of
// them asks the terminal anything before it is opened.

#include "screens/chart_screens.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "picture/chart_mode.hpp"
#include "terminal/terminal.hpp"
#include "tests/support/pty_session.hpp"

namespace kiraso {
namespace {

using e2e::ChildLink;
using e2e::PtySession;

const ChartMode kAllModes[] = {ChartMode::Auto,    ChartMode::Kitty,  ChartMode::Sixels, ChartMode::Iterm,
                              ChartMode::Symbols, ChartMode::Window, ChartMode::None};

TEST(ChooseChartScreenTest, EachModeGetsItsOwnScreenAndNothingIsAskedBeforeOpen) {
  PtySession::Setup setup;
  setup.AnswerOnly = true;  // a terminal that answers nothing
  setup.Body = [](ChildLink& link) {
    std::string error;
    const std::unique_ptr<Terminal> terminal = Terminal::Open(&error);
    if (!terminal) return 96;
    link.Report("open");
    link.Await();
    for (ChartMode mode : kAllModes) {
      const std::unique_ptr<GraphicsScreen> screen = ChooseChartScreen(mode, *terminal);
      link.Report(std::string(ChartModeName(mode)) + ": " + (screen ? screen->Name() : "(none)"));
    }
    link.Report("made");
    link.Await();
    // The two that need nothing from the terminal open at once.
    for (ChartMode mode : {ChartMode::None, ChartMode::Symbols}) {
      const std::unique_ptr<GraphicsScreen> screen = ChooseChartScreen(mode, *terminal);
      link.Report(std::string(screen->Name()) + (screen->Open() ? " opens" : " does not open"));
      screen->Close();
    }
    return 0;
  };
  PtySession session(setup);
  ASSERT_EQ(session.NextReport(), "open");
  session.Settle();
  const std::size_t before = session.RawOutput().size();
  session.Tell("make");
  for (ChartMode mode : kAllModes) {
    // The screen carries the mode's own name; Auto says which one it took only once open.
    EXPECT_EQ(session.NextReport(), std::string(ChartModeName(mode)) + ": " + ChartModeName(mode));
  }
  ASSERT_EQ(session.NextReport(), "made");
  session.Settle();
  EXPECT_EQ(session.RawOutput().substr(before), "") << "the terminal was written to before any screen was opened";
  session.Tell("open");
  EXPECT_EQ(session.NextReport(), "none opens");
  EXPECT_EQ(session.NextReport(), "symbols opens");
  EXPECT_EQ(session.WaitExit(), 0);
}

}  // namespace
}  // namespace kiraso
