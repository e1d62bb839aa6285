// The arm64 program of `make cross-arm64` (build/arm64/kiraso), run under
// qemu-aarch64: it is an arm64 executable, and its dialogues show the same
// screens and save the same chart as this machine's program for the same
// seed and answers, the silent fast path of many throws included.
// `make cross-arm64` names the program in KIRASO_CROSS_PROGRAM and requires
// it; a plain test run checks an arm64 build when there is one.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/pty_session.hpp"
#include "tests/release/release_support.hpp"

namespace kiraso::e2e {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

struct Dialogue {
  const char* Name;
  std::vector<std::string> Answers;  // n, N, the raw-list answer
  bool SaveChart;
};

struct Outcome {
  std::string AtKeyPrompt;  // the screen at "- TASTE -"
  std::string AtEnd;        // the screen after the closing lines
  int ExitCode = -1;
  std::string Chart;        // the bytes --save-chart wrote
};

Outcome RunDialogue(std::vector<std::string> command, const Dialogue& dialogue) {
  ScratchDir scratch;
  const fs::path chart = scratch.Path() / "chart.png";
  command.insert(command.end(), {"--seed=1987", "--chart=none"});
  if (dialogue.SaveChart) command.push_back("--save-chart=" + chart.string());
  PtySession::Setup setup;
  setup.Args = command;
  PtySession session(setup);
  Outcome outcome;
  const char* const prompts[] = {"    n = ", "Anzahl Durchl\u00e4ufe = ", "(j/n) ? "};
  for (std::size_t i = 0; i < dialogue.Answers.size(); ++i) {
    if (!session.WaitForText(prompts[i], seconds(30))) {
      ADD_FAILURE() << "no prompt '" << prompts[i] << "':\n" << session.ScreenText();
      return outcome;
    }
    session.Send(dialogue.Answers[i] + "\r");
  }
  if (!session.WaitForText("- TASTE -", seconds(60))) {
    ADD_FAILURE() << "no key prompt:\n" << session.ScreenText();
    return outcome;
  }
  session.Settle();
  outcome.AtKeyPrompt = session.ScreenText();
  session.Send(" ");
  session.Settle(std::chrono::milliseconds(300), seconds(60));
  session.Send(" ");
  outcome.ExitCode = session.WaitExit(seconds(60));
  outcome.AtEnd = session.ScreenText();
  if (dialogue.SaveChart) outcome.Chart = ReadWholeFile(chart);
  return outcome;
}

class ReleaseCross : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* named = std::getenv("KIRASO_CROSS_PROGRAM");
    const char* emulator = std::getenv("KIRASO_CROSS_EMULATOR");
    Emulator = emulator != nullptr && *emulator != '\0' ? emulator : "qemu-aarch64";
    if (named != nullptr && *named != '\0') {
      Program = named;
      ASSERT_TRUE(fs::exists(Program)) << "no arm64 program at " << Program;
      ASSERT_TRUE(HaveProgram(Emulator)) << "no " << Emulator;
      return;
    }
    Program = SourceDir() / "build/arm64/kiraso";
    if (!fs::exists(Program)) GTEST_SKIP() << "no arm64 build here (make cross-arm64 makes one)";
    if (!HaveProgram(Emulator)) GTEST_SKIP() << "needs " << Emulator;
  }

  fs::path Program;
  std::string Emulator;
};

TEST_F(ReleaseCross, ProgramIsAnArm64Executable) {
  const std::string header = ReadWholeFile(Program).substr(0, 20);
  ASSERT_EQ(header.size(), 20u);
  EXPECT_EQ(header.substr(0, 4), "\x7f" "ELF");
  EXPECT_EQ(header[4], 2) << "not 64-bit";
  // e_machine, little-endian: 183 is EM_AARCH64.
  EXPECT_EQ(static_cast<unsigned char>(header[18]) | static_cast<unsigned char>(header[19]) << 8, 183);

  const CommandResult version = RunCommand({Emulator, Program.string(), "--version"}, {}, seconds(60));
  EXPECT_EQ(version.ExitCode, 0) << version.Output;
  EXPECT_EQ(version.Output, RunCommand({ProgramPath(), "--version"}).Output);
}

TEST_F(ReleaseCross, DialoguesUnderQemuShowAndSaveWhatTheNativeProgramDoes) {
  const Dialogue dialogues[] = {
      {"raw list of 25 throws, 3 runs", {"25", "3", "j"}, false},
      // 1000 throws a run take the silent fast path: AVX2 here, portable on arm64.
      {"8 silent runs of 1000 throws, chart saved", {"1000", "8", "n"}, true},
  };
  for (const Dialogue& dialogue : dialogues) {
    SCOPED_TRACE(dialogue.Name);
    const Outcome native = RunDialogue({ProgramPath()}, dialogue);
    const Outcome arm64 = RunDialogue({Emulator, Program.string()}, dialogue);
    EXPECT_EQ(native.ExitCode, 0);
    EXPECT_EQ(arm64.ExitCode, 0);
    EXPECT_NE(native.AtKeyPrompt, "");
    EXPECT_EQ(arm64.AtKeyPrompt, native.AtKeyPrompt);
    EXPECT_NE(native.AtEnd.find("KiraSoft Mailbox"), std::string::npos) << native.AtEnd;
    EXPECT_EQ(arm64.AtEnd, native.AtEnd);
    if (dialogue.SaveChart) {
      EXPECT_GT(native.Chart.size(), 100u);
      EXPECT_TRUE(arm64.Chart == native.Chart) << "the saved charts differ";
    }
  }
}

}  // namespace
}  // namespace kiraso::e2e
