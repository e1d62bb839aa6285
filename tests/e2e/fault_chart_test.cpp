// The chart's failures in the real program: a display that goes away, a
// window without a display and a terminal that never answers its questions
// (a chart that cannot be saved: fault_save_test.cpp). Each ends the way the program defines, says
// what went wrong, and leaves the terminal as it was.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "tests/e2e/fault_support.hpp"
#include "tests/support/pty_session.hpp"
#include "tests/display/x_display.hpp"

namespace kiraso::e2e {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

const char* const kFrozenTime = "2026-01-01 12:34:56.78";
const char* const kGraphicsError = "BGI Error: Graphics not initialized (use InitGraph)";

PtySession::Setup Program(std::vector<std::string> args) {
  PtySession::Setup setup;
  setup.Args = {ProgramPath()};
  setup.Args.insert(setup.Args.end(), args.begin(), args.end());
  setup.FakeTime = kFrozenTime;
  return setup;
}

class FaultDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTools({"Xvfb", "xdotool"})) GTEST_SKIP() << "needs Xvfb and xdotool";
    X = std::make_unique<XDisplay>();
    ASSERT_TRUE(X->Running());
  }

  // The program with its chart in a window on the private server.
  std::unique_ptr<PtySession> StartWithWindow(const std::string& n, const std::string& runs) {
    PtySession::Setup setup = Program({"--chart=window"});
    setup.Env = {{"DISPLAY", X->DisplayName()}, {"LSAN_OPTIONS", SdlLeakOptions()}};
    auto session = std::make_unique<PtySession>(setup);
    AnswerDialogue(*session, n, runs, "n");
    EXPECT_TRUE(session->WaitForText("- TASTE -")) << session->ScreenText();
    session->Send(" ");
    EXPECT_TRUE(X->WaitForWindow("kiraso", seconds(30), nullptr)) << session->ScreenText();
    return session;
  }

  std::unique_ptr<XDisplay> X;
};

TEST_F(FaultDisplayTest, TheServerStoppingDuringTheKeyWaitEndsTheChartAsAKeyWould) {
  auto session = StartWithWindow("1000", "3");
  X.reset();  // stops Xvfb: every connection to it breaks
  EXPECT_EQ(session->WaitExit(seconds(10)), 0) << session->ScreenText();
  EXPECT_TRUE(session->WaitForText("KiraSoft Mailbox", milliseconds(100))) << session->ScreenText();
  EXPECT_EQ(session->ScreenText().find("X connection"), std::string::npos) << session->ScreenText();
  EXPECT_EQ(session->ScreenText().find("XIO"), std::string::npos) << session->ScreenText();
  EXPECT_EQ(session->TerminalSettings(), session->InitialSettings());
}

TEST_F(FaultDisplayTest, TheServerStoppingDuringALongSeriesLeavesTheProgramRunningUntilItIsStopped) {
  auto session = StartWithWindow("7649999", "-1");
  X.reset();
  // The longest series takes well under a second on many cores: the break
  // key may find it still computing, unharmed by the dead connection (^C,
  // 255), or already at the key wait, which the dead connection ends as a
  // key would (the closing lines, 0). Never an X error.
  std::this_thread::sleep_for(milliseconds(20));
  session->Signal(SIGINT);
  const int code = session->WaitExit(seconds(20));
  if (session->ScreenText().find("KiraSoft Mailbox") != std::string::npos) {
    EXPECT_EQ(code, 0) << session->ScreenText();
  } else {
    EXPECT_EQ(code, 255) << session->ScreenText();
    EXPECT_NE(session->ScreenText().find("^C"), std::string::npos) << session->ScreenText();
  }
  EXPECT_EQ(session->ScreenText().find("XIO"), std::string::npos) << session->ScreenText();
  EXPECT_EQ(session->TerminalSettings(), session->InitialSettings());
}

// A chart window asked for with no display named at all: said before the
// dialogue, exit code 1.
TEST(FaultNoDisplayTest, AWindowWithNoDisplayNamedEndsBeforeTheDialogue) {
  const struct {
    const char* Name;
    std::vector<std::string> Args;
    std::map<std::string, std::string> Env;
  } cases[] = {
      {"unset", {"--chart=window"}, {}},
      {"empty", {"-c", "window"}, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}},
      {"from KIRASO_CHART", {}, {{"KIRASO_CHART", "window"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    PtySession::Setup setup = Program(c.Args);
    setup.Env = c.Env;
    PtySession session(setup);
    ExpectEndedBeforeTheDialogue(
        session, "das Grafikfenster braucht eine Anzeige, und weder DISPLAY noch WAYLAND_DISPLAY ist gesetzt");
  }
}

// --chart=window where nothing serves the display named: said before the
// dialogue, exit code 1.
TEST(FaultNoDisplayTest, AWindowOnADisplayNobodyServesIsSaidBeforeTheDialogue) {
  PtySession::Setup setup = Program({"--chart=window"});
  setup.Env = {{"DISPLAY", ":97"}};
  PtySession session(setup);
  ExpectEndedBeforeTheDialogue(session, "die Grafikart window geht hier nicht: unter DISPLAY=:97 ist kein X-Server");
}

// A display that answers, and a window library that then cannot open a
// window (made so by asking for its dummy driver): found only when the chart
// opens, so the graphics error behind the key prompt, exit code 1, no
// closing lines.
TEST_F(FaultDisplayTest, AProbeThatPassesAndAWindowThatFailsLaterIsTheGraphicsError) {
  PtySession::Setup setup = Program({"--chart=window"});
  setup.Env = {{"DISPLAY", X->DisplayName()}, {"SDL_VIDEODRIVER", "dummy"}, {"LSAN_OPTIONS", SdlLeakOptions()}};
  PtySession session(setup);
  AnswerDialogue(session, "100", "2", "n");
  ASSERT_TRUE(session.WaitForText("- TASTE -"));
  session.Send(" ");
  EXPECT_EQ(session.WaitExit(seconds(10)), 1) << session.ScreenText();
  EXPECT_TRUE(session.WaitForText(std::string("    - TASTE -") + kGraphicsError, milliseconds(100)))
      << session.ScreenText();
  EXPECT_EQ(session.ScreenText().find("KiraSoft Mailbox"), std::string::npos);
  EXPECT_EQ(session.TerminalSettings(), session.InitialSettings());
}


// An X server that takes the connection and never answers (a dead ssh
// tunnel): the window is given up within seconds; --chart=window says so
// before the dialogue, auto falls back to symbols.
class SilentXServer {
 public:
  SilentXServer() {
    // Display numbers 500 and up, far from the ones Xvfb is started on.
    for (int n = 500; n < 600 && Number < 0; ++n) {
      Fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(static_cast<std::uint16_t>(6000 + n));
      if (bind(Fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(Fd, 8) == 0) {
        Number = n;
      } else {
        close(Fd);
        Fd = -1;
      }
    }
  }
  ~SilentXServer() {
    if (Fd >= 0) close(Fd);
  }
  std::string DisplayName() const { return "127.0.0.1:" + std::to_string(Number); }
  bool Listening() const { return Number >= 0; }

 private:
  int Fd = -1;
  int Number = -1;
};

class FaultSilentDisplayTest : public ::testing::TestWithParam<const char*> {};

TEST_P(FaultSilentDisplayTest, TheWindowIsGivenUpWithinSeconds) {
  SilentXServer server;
  ASSERT_TRUE(server.Listening());
  const bool window = std::string(GetParam()) == "window";
  PtySession::Setup setup = Program({std::string("--chart=") + GetParam()});
  setup.Env = {{"DISPLAY", server.DisplayName()}, {"LSAN_OPTIONS", SdlLeakOptions()}};
  setup.Columns = 200;  // the message in one row
  PtySession session(setup);
  if (window) {
    // Asked for by name: said before the dialogue.
    ExpectEndedBeforeTheDialogue(session, "die Grafikart window geht hier nicht: der X-Server von DISPLAY=" +
                                              server.DisplayName() + " antwortet nicht");
    return;
  }
  AnswerDialogue(session, "100", "2", "n");
  ASSERT_TRUE(session.WaitForText("- TASTE -"));
  session.Send(" ");
  {
    ASSERT_TRUE(session.WaitForText("\u2580", seconds(10))) << "no symbols chart\n" << session.ScreenText();
    session.Send(" ");
    EXPECT_EQ(session.WaitExit(seconds(10)), 0) << session.ScreenText();
    EXPECT_TRUE(session.WaitForText("KiraSoft Mailbox", milliseconds(100))) << session.ScreenText();
  }
  EXPECT_TRUE(session.LeftAsFound());
}

INSTANTIATE_TEST_SUITE_P(Modes, FaultSilentDisplayTest, ::testing::Values("window", "auto"),
                         [](const auto& info) { return std::string(info.param); });

// A terminal whose other end never answers: pixel modes asked for by name
// that need its word are refused before the dialogue, after a second's
// wait; auto falls back to symbols.
struct SilentCase {
  const char* Mode;
  int ExitCode;
};

void PrintTo(const SilentCase& c, std::ostream* out) { *out << c.Mode; }

class FaultSilentTerminalTest : public ::testing::TestWithParam<SilentCase> {};

TEST_P(FaultSilentTerminalTest, ExplicitPixelModesFailAndAutoFallsBack) {
  PtySession terminal(AnsweringTerminal({ProgramPath(), std::string("--chart=") + GetParam().Mode}, "", kFrozenTime));
  if (GetParam().ExitCode == 1) {
    EXPECT_EQ(terminal.WaitExit(seconds(10)), 1);
    const std::string& out = terminal.RawOutput();
    EXPECT_NE(out.find(std::string("kiraso: die Grafikart ") + GetParam().Mode +
                       " geht hier nicht: das Terminal hat nicht binnen 1 s geantwortet"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("n = "), std::string::npos) << "the dialogue began";
    EXPECT_EQ(terminal.TerminalSettings(), terminal.InitialSettings());
    return;
  }
  ASSERT_TRUE(terminal.WaitForOutput("n = "));
  terminal.Send("100\r2\rn\r");
  ASSERT_TRUE(terminal.WaitForOutput("- TASTE -"));
  terminal.Send(" ");
  if (GetParam().ExitCode == 0) {
    ASSERT_TRUE(terminal.WaitForOutput("\u2580")) << "no symbols chart";  // upper half block
    terminal.Send(" ");
  }
  EXPECT_EQ(terminal.WaitExit(seconds(10)), GetParam().ExitCode);
  const std::string& out = terminal.RawOutput();
  EXPECT_EQ(out.find(kGraphicsError), std::string::npos);
  EXPECT_NE(out.find("KiraSoft Mailbox"), std::string::npos);
  EXPECT_EQ(terminal.TerminalSettings(), terminal.InitialSettings());
}

// Over a slow link the terminal's answer comes after half a second: a mode
// asked for by name waits for it and shows the chart in it.
TEST(FaultSlowTerminalTest, ANamedModeWaitsForALateAnswer) {
  PtySession::Setup setup = AnsweringTerminal({ProgramPath(), "--chart=sixels"}, "\x1b[?62;4;22c", kFrozenTime);
  setup.AnswerDelayMs = 500;
  PtySession terminal(setup);
  ASSERT_TRUE(terminal.WaitForOutput("n = ")) << terminal.ScreenText();
  terminal.Send("100\r2\rn\r");
  ASSERT_TRUE(terminal.WaitForOutput("- TASTE -"));
  terminal.Send(" ");
  ASSERT_TRUE(terminal.WaitForOutput("\x1bP", seconds(10))) << "no sixel picture";
  terminal.Settle();
  terminal.Send(" ");
  EXPECT_EQ(terminal.WaitExit(seconds(10)), 0);
  EXPECT_EQ(terminal.RawOutput().find(kGraphicsError), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Modes, FaultSilentTerminalTest,
                         ::testing::Values(SilentCase{"sixels", 1}, SilentCase{"kitty", 1}, SilentCase{"auto", 0}),
                         [](const auto& info) { return std::string(info.param.Mode); });

}  // namespace
}  // namespace kiraso::e2e
