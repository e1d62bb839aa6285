// The command line of the built program: what a bad option prints, the
// version text, and an option whose value is the next word reaching the
// dialogue.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/detached_run.hpp"
#include "tests/support/pty_session.hpp"

namespace kiraso::e2e {
namespace {

TEST(OptionsE2E, ABadOptionOrValueIsTwoLinesOnStandardErrorAndExit2) {
  struct Case {
    std::vector<std::string> Args;
    const char* FirstLine;
  };
  // A long option may be shortened while it stays unique: --s fits five names and is refused with
  // their list, whereas --vers and --he are accepted in a later test.
  const Case cases[] = {
      {{"--frobnicate"}, "kiraso: unrecognized option '--frobnicate'"},
      {{"-x"}, "kiraso: invalid option -- 'x'"},
      {{"--chart"}, "kiraso: option '--chart' requires an argument"},
      {{"--s=4"}, "kiraso: option '--s' is ambiguous; possibilities: '--save-chart' '--seed' '--symbols' '--show' '--stats'"},
      {{"-c", "vga"}, "kiraso: unknown chart mode 'vga'"},
      {{"--seed", "many"}, "kiraso: option '--seed' takes a 32-bit number, decimal or 0x hexadecimal, not 'many'"},
      {{"plain"}, "kiraso: unexpected argument 'plain'"},
      {{"--show=frequency,spread"}, "kiraso: unknown view 'spread' (frequency, difference, histogram, streaks or leads)"},
      {{"--show="}, "kiraso: --show takes a comma-separated list of views without empty names"},
      {{"--show=leads,leads"}, "kiraso: view 'leads' named twice in --show"},
  };
  for (const Case& c : cases) {
    // The messages are German by default, so the language is fixed here for the English texts
    // above.
    std::vector<std::string> args = {ProgramPath(), "--lang=en"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const DetachedResult run = RunDetached(args);
    // The first word names the case when a check fails, so Args must not be empty.
    EXPECT_EQ(run.ExitCode, 2) << c.Args[0];
    EXPECT_EQ(run.Out, "") << c.Args[0];
    // The whole of standard error is compared, so an extra line would fail as well as a wrong one.
    // FirstLine holds just the part that differs between the cases.
    EXPECT_EQ(run.Err, std::string(c.FirstLine) + "\nTry 'kiraso --help' for more information.\n") << c.Args[0];
  }
}

// German unless --lang says otherwise, wherever it stands; the locale has no say.
TEST(OptionsE2E, MessagesAreInTheProgramsLanguage) {
  struct Case {
    std::vector<std::string> Args;
    int ExitCode;
    std::string Out;  // its beginning
    std::string Err;
  };
  // In the second case --lang=en follows the bad option and still decides its message, so the
  // language has to be known before the first error is written.
  const Case cases[] = {
      {{"--frobnicate"}, 2, "", "kiraso: unbekannte Option '--frobnicate'\nMehr dazu mit 'kiraso --help'.\n"},
      {{"--frobnicate", "--lang=en"}, 2, "",
       "kiraso: unrecognized option '--frobnicate'\nTry 'kiraso --help' for more information.\n"},
      {{"--throws=0", "--runs=1"}, 2, "",
       "kiraso: --throws nimmt die Anzahl der W\u00fcrfe je Serie, eine ganze Zahl von 1 bis 7649999, nicht '0'\n"},
      {{"--help"}, 0, "Aufruf: kiraso [OPTION]...\n", ""},
      {{"--help", "--lang", "en"}, 0, "Usage: kiraso [OPTION]...\n", ""},
      {{"--version"}, 0, "kiraso 1.", ""},
  };
  for (const Case& c : cases) {
    // env gives the program an English locale, which makes the German texts proof that the locale
    // is not asked.
    std::vector<std::string> args = {"env", "LANG=en_US.UTF-8", "LC_ALL=en_US.UTF-8", ProgramPath()};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const DetachedResult run = RunDetached(args);
    EXPECT_EQ(run.ExitCode, c.ExitCode) << c.Args[0];
    // Only the beginning is compared, as long as the expected text is; an empty Out therefore
    // matches whatever was printed. Err, in contrast, must match in full.
    EXPECT_EQ(run.Out.substr(0, c.Out.size()), c.Out) << c.Args[0];
    EXPECT_EQ(run.Err, c.Err) << c.Args[0];
  }
  // The line breaks on both sides make this a match of one whole line.
  EXPECT_NE(RunDetached({ProgramPath(), "-V"}).Out.find("\nLizenz MIT: siehe die Datei LICENSE.\n"), std::string::npos);
}

// A bad KIRASO_CHART is no mistake on the command line: what needs no chart
// screen passes it over without a word.
TEST(OptionsE2E, ABadChartModeInTheEnvironmentDoesNotStopWhatNeedsNoScreen) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"--version"}, {"--throws=10", "--runs=2", "--seed=1"}}) {
    // env sets the variable for this one run and leaves the test's own environment alone.
    std::vector<std::string> command = {"env", "KIRASO_CHART=foo", ProgramPath()};
    command.insert(command.end(), args.begin(), args.end());
    const DetachedResult run = RunDetached(command);
    EXPECT_EQ(run.ExitCode, 0) << args[0];
    EXPECT_EQ(run.Err, "") << args[0];
    EXPECT_FALSE(run.Out.empty()) << args[0];
  }
}

// A chart file named for a format the program does not write (a teacher's
// chart.jpg) is a usage error before anything runs, in the batch run as in
// the dialogue, and no file appears under that name.
TEST(OptionsE2E, AChartFileOfAnotherFormatIsAUsageErrorAndNothingIsWritten) {
  // The process number keeps test processes that run at the same time out of each other's folder.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("kiraso_jpg_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string jpg = (folder / "chart.jpg").string();
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--throws=10", "--runs=2", "--save-chart=" + jpg}, {"--chart=none", "--save-chart=" + jpg}}) {
    // No --lang is given, so the expected message is the German one.
    std::vector<std::string> command = {ProgramPath()};
    command.insert(command.end(), args.begin(), args.end());
    const DetachedResult run = RunDetached(command);
    EXPECT_EQ(run.ExitCode, 2) << args[0];
    EXPECT_EQ(run.Out, "") << args[0];
    EXPECT_EQ(run.Err, "kiraso: Option '--save-chart' speichert die Grafik als .png oder .svg (ohne Endung: PNG), "
                       "nicht als '" + jpg + "'\nMehr dazu mit 'kiraso --help'.\n")
        << args[0];
  }
  // Both runs share the folder, so one look after the loop covers them; it has to come before the
  // folder is removed.
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  std::filesystem::remove_all(folder);
}

TEST(OptionsE2E, VersionAndHelpInEveryFormGoToStandardOutput) {
  const DetachedResult version = RunDetached({ProgramPath(), "--version", "--lang=en"});
  EXPECT_EQ(version.ExitCode, 0);
  EXPECT_EQ(version.Err, "");
  EXPECT_EQ(version.Out.substr(0, 9), "kiraso 1.");
  EXPECT_NE(version.Out.find("\nCopyright (C) 2026 The Kiraso developers\nLicense MIT: see the file LICENSE.\n"),
            std::string::npos)
      << version.Out;
  // The text was checked above, so the short and the abbreviated form need only give exactly the
  // same output.
  EXPECT_EQ(RunDetached({ProgramPath(), "-V", "--lang=en"}).Out, version.Out);
  EXPECT_EQ(RunDetached({ProgramPath(), "--vers", "--lang=en"}).Out, version.Out);

  const DetachedResult help = RunDetached({ProgramPath(), "-h", "--lang=en"});
  EXPECT_EQ(help.ExitCode, 0);
  // rfind with position 0 can match only at the start, so this asks whether the help begins with
  // the usage line.
  EXPECT_EQ(help.Out.rfind("Usage: kiraso [OPTION]...\n", 0), 0u) << help.Out;
  EXPECT_EQ(RunDetached({ProgramPath(), "--he", "--lang=en"}).Out, help.Out);
}

TEST(OptionsE2E, ValuesAsTheNextWordReachTheDialogue) {
  // "-c none" shows no chart, "--seed 1987" fixes the throws: the same
  // counts as "--chart=none --seed=1987".
  auto countsOf = [](std::vector<std::string> args) {
    // No frozen time is set here, so the seed has to make the throws of the two runs equal.
    PtySession::Setup setup;
    setup.Args = {ProgramPath()};
    setup.Args.insert(setup.Args.end(), args.begin(), args.end());
    PtySession session(setup);
    // EXPECT and not ASSERT: ASSERT returns without a value, which does not compile in a lambda
    // that returns a string.
    EXPECT_TRUE(session.WaitForText("    n = "));
    session.Send("1000\r");
    EXPECT_TRUE(session.WaitForText("Durchl\u00e4ufe = "));
    session.Send("1\r");
    EXPECT_TRUE(session.WaitForText("(j/n) ? "));
    session.Send("n\r");
    EXPECT_TRUE(session.WaitForText("- TASTE -"));
    std::string counts;
    for (const std::string& row : session.Rows()) {
      // Keeps whole rows, so the comparison covers all that stands on them and not just the two
      // counts.
      if (row.rfind("    Kopf: ", 0) == 0) counts += row + "\n";
    }
    session.Send(" ");
    session.Send(" ");
    EXPECT_EQ(session.WaitExit(), 0);
    return counts;
  };
  const std::string separate = countsOf({"-c", "none", "--seed", "1987"});
  // Without this check, two runs that both showed no counts would pass as equal.
  EXPECT_NE(separate, "");
  EXPECT_EQ(separate, countsOf({"--chart=none", "--seed=1987"}));
}

}  // namespace
}  // namespace kiraso::e2e
