// --wait-at-end, as the desktop entry starts the program: after every end of
// the dialogue one more line and a key, the exit code as it was; a batch run
// ends without waiting.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/pty_session.hpp"

namespace kiraso::e2e {
namespace {

using std::chrono::milliseconds;

const char* const kFrozenTime = "2026-01-01 12:34:56.78";

TEST(WaitAtEndE2E, EveryEndOfTheDialogueWaitsForAKeyAndKeepsItsExitCode) {
  struct Case {
    const char* Name;
    std::vector<std::string> Args;
    std::function<void(PtySession&)> Answer;  // up to the end
    const char* LastWords;                    // the end's own line, before the one added
    int ExitCode;
    const char* Line;
  };
  const Case cases[] = {
      {"the closing lines", {},
       [](PtySession& s) {
         s.Send("10\r1\rn\r");
         ASSERT_TRUE(s.WaitForText("- TASTE -"));
         s.Send(" ");
         s.Settle();
         s.Send(" ");
       },
       "KiraSoft Mailbox", 0, "Fenster schlie\u00dfen: beliebige Taste"},
      {"error 106", {}, [](PtySession& s) { s.Send("x\r"); }, "Runtime error 106", 106,
       "Fenster schlie\u00dfen: beliebige Taste"},
      {"the break key", {}, [](PtySession& s) { s.Send("\x03"); }, "^C", 255, "Fenster schlie\u00dfen: beliebige Taste"},
      {"in English", {"--lang=en"}, [](PtySession& s) { s.Send("1\r0\r"); }, "n = 1", 0, "Press any key to close"},
      // Said before the dialogue begins: the end all the same.
      {"a file that cannot be written", {"--save-chart=/no-such-folder/c.png"}, [](PtySession&) {},
       "nicht gefunden", 1, "Fenster schlie\u00dfen: beliebige Taste"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    PtySession::Setup setup;
    setup.Args = {ProgramPath(), "--chart=none", "--wait-at-end"};
    setup.Args.insert(setup.Args.end(), c.Args.begin(), c.Args.end());
    setup.FakeTime = kFrozenTime;
    PtySession session(setup);
    if (c.Args.empty() || c.Args[0] == "--lang=en") {
      ASSERT_TRUE(session.WaitForText("    n = ")) << session.ScreenText();
    }
    c.Answer(session);
    ASSERT_TRUE(session.WaitForText(c.Line)) << session.ScreenText();
    // Below what the end left, on the terminal's own screen.
    const std::string screen = session.ScreenText();
    EXPECT_LT(screen.find(c.LastWords), screen.find(c.Line)) << screen;
    EXPECT_EQ(session.WaitExit(milliseconds(300)), -1) << "ended without the key";
    session.Send("q");
    EXPECT_EQ(session.WaitExit(), c.ExitCode);
    EXPECT_EQ(session.TerminalSettings(), session.InitialSettings());
  }
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;  // the sanitizer's shadow memory does not fit any small limit
#else
constexpr bool kSanitized = false;
#endif

// Memory that runs out while the words are still being read (sixty thousand
// of them) ends the dialogue too: the line in the language the words ask
// for, read as the parser reads them ("--lang=en" is the table's file name
// here), then the key at the end, exit code 1.
TEST(WaitAtEndE2E, OutOfMemoryBeforeTheDialogueWaitsToo) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer build cannot run under a memory limit";
  char folder[] = "/tmp/kiraso-wait-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  int refused = 0;
  for (int kilobytes = 4000; kilobytes <= 20000; kilobytes += 1000) {
    SCOPED_TRACE("ulimit -v " + std::to_string(kilobytes));
    PtySession::Setup setup;
    setup.Args = {"sh", "-c", "cd \"$1\" && shift && ulimit -v " + std::to_string(kilobytes) + " && exec \"$@\"", "sh",
                  folder, ProgramPath(), "--chart=none", "--wait-at-end", "--csv", "--lang=en"};
    setup.Args.insert(setup.Args.end(), 60000, "--band");
    PtySession session(setup);
    int status = -1;
    bool prompted = false, outOfMemory = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!prompted && !outOfMemory && status < 0 && std::chrono::steady_clock::now() < deadline) {
      prompted = session.WaitForText("    n = ", milliseconds(50));
      const std::string shown = session.ScreenText();
      outOfMemory = shown.find("Speicher") != std::string::npos || shown.find("memory") != std::string::npos;
      if (!prompted && !outOfMemory) status = session.WaitExit(milliseconds(50));
    }
    if (prompted) {
      session.Send("\x03");
      ASSERT_TRUE(session.WaitForText("Fenster schlie\u00dfen: beliebige Taste")) << session.ScreenText();
      EXPECT_EQ(session.WaitExit(milliseconds(300)), -1) << "ended without the key";
      session.Send("q");
      EXPECT_EQ(session.WaitExit(), 255);
    } else if (outOfMemory) {
      ++refused;
      ASSERT_TRUE(session.WaitForText("Fenster schlie\u00dfen: beliebige Taste")) << session.ScreenText();
      const std::string screen = session.ScreenText();
      EXPECT_NE(screen.find("kiraso: nicht genug Speicher"), std::string::npos) << screen;
      EXPECT_EQ(session.WaitExit(milliseconds(300)), -1) << "ended without the key";
      session.Send("q");
      EXPECT_EQ(session.WaitExit(), 1);
    }
    // Otherwise the shell or the loader found no room, before the program ran.
    EXPECT_TRUE(session.LeftAsFound());
  }
  EXPECT_GT(refused, 0);
  std::filesystem::remove_all(folder);
}

TEST(WaitAtEndE2E, ABatchRunDoesNotWait) {
  PtySession::Setup setup;
  setup.Args = {ProgramPath(), "--wait-at-end", "--throws=10", "--runs=2", "--seed=1"};
  PtySession session(setup);
  EXPECT_EQ(session.WaitExit(), 0);
  EXPECT_EQ(session.ScreenText().find("Fenster"), std::string::npos) << session.ScreenText();
}

}  // namespace
}  // namespace kiraso::e2e
