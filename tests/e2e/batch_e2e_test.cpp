// Batch runs, tables and the band of the built program, as a script or a
// user would run them: no terminal for the batch, the dialogue in a
// pseudo-terminal for comparison.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/detached_run.hpp"
#include "tests/support/pty_session.hpp"

namespace kiraso::e2e {
namespace {

namespace fs = std::filesystem;

// Runs the built program as scripts and users do and checks its exit codes, messages and files.
// Batch runs go through Batch, which expects success, or straight through RunDetached where a
// failure is the point; dialogues are typed into a PtySession. Scratch gives a test its own
// folder, so that comparing its whole list of names also shows that no stray file was left.
// Several tests make the same run twice with one seed and compare the results, which works because
// the seed fixes the throws. A dialogue's screen is read before the key that replaces it is sent.
class Scratch {
 public:
  Scratch() {
    // mkdtemp overwrites the six X's in place, so it needs a writable string. It creates the
    // folder under a name not yet taken, which keeps tests that run at the same time apart.
    std::string pattern = (fs::temp_directory_path() / "kiraso-batch-XXXXXX").string();
    Root = mkdtemp(pattern.data());
  }
  ~Scratch() { fs::remove_all(Root); }
  fs::path operator/(const std::string& name) const { return Root / name; }
  // Only the entries directly in the folder: a subfolder counts as one name. They are sorted
  // because directory_iterator promises no order, and the tests compare with a literal list.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Root)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path Root;
};

// Binary mode keeps the bytes as they are, so that CRLF line ends and PNG data can be compared
// exactly. A file that cannot be opened reads as an empty string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Splits at the line feed alone: a final line feed adds no empty last line, and a CRLF line keeps
// its carriage return. A table of a header and three rows, each ended by CRLF, therefore counts as
// 4.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// Takes the options without the program's name and puts that in front. Exit 0 and an empty
// standard error are expected here, so callers check only the lines. The expectations do not stop
// the test, so a failed run still returns what it wrote.
std::vector<std::string> Batch(std::vector<std::string> args) {
  args.insert(args.begin(), ProgramPath());
  const DetachedResult run = RunDetached(args);
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Err, "");
  return Lines(run.Out);
}

// The dialogue answered with n, N and the raw-list answer; the screen when the chart's key is asked for.
std::vector<std::string> DialogueScreen(const std::vector<std::string>& options, const std::string& n,
                                        const std::string& runs, const std::string& rawList, const char* keyPrompt) {
  PtySession::Setup setup;
  setup.Args = {ProgramPath(), "--chart=none"};
  setup.Args.insert(setup.Args.end(), options.begin(), options.end());
  PtySession session(setup);
  EXPECT_TRUE(session.WaitForText("    n = "));
  session.Send(n + "\r");
  // The options may choose English, so this waits for a piece of the prompt that both languages
  // have; so does the wait for the bracket of (j/n) or (y/n) below. Settle then lets the screen
  // come to rest before the answer is typed.
  EXPECT_TRUE(session.WaitForText(" = " ));
  session.Settle();
  session.Send(runs + "\r");
  EXPECT_TRUE(session.WaitForText("(" ));
  session.Settle();
  session.Send(rawList + "\r");
  EXPECT_TRUE(session.WaitForText(keyPrompt)) << session.ScreenText();
  session.Settle();
  // Copied before the two keys that end the program, because its closing lines replace this
  // screen. With the empty rows below the key prompt dropped, the prompt is the last element, and
  // callers can count back from it.
  std::vector<std::string> rows = session.Rows();
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  session.Send(" ");
  session.Settle();
  session.Send(" ");
  EXPECT_EQ(session.WaitExit(), 0);
  return rows;
}

TEST(BatchE2E, NeedsNoTerminalAndWritesWhatTheDialogueShows) {
  struct Case {
    std::vector<std::string> Options;
    const char* N;
    bool RawList;
    const char* KeyPrompt;
  };
  // The cases vary language, the way the seed is written, the coin and the raw list. The key
  // prompt has to match the language, as the dialogue is awaited by it.
  const Case cases[] = {
      {{"--seed=1987"}, "25", true, "- TASTE -"},
      {{"--seed=4", "--lang=en"}, "1000", false, "- KEY -"},
      {{"--seed=0x5eed", "--lang=en"}, "30", true, "- KEY -"},
      {{"--seed=77", "-p", "1/6"}, "40", true, "- TASTE -"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("n = ") + c.N);
    // The raw-list answer is "j" under --lang=en too; the batch run gets the same choice as
    // --raw-list.
    const std::vector<std::string> screen = DialogueScreen(c.Options, c.N, "2", c.RawList ? "j" : "n", c.KeyPrompt);
    std::vector<std::string> args = c.Options;
    args.push_back(std::string("--throws=") + c.N);
    args.push_back("--runs=2");
    if (c.RawList) args.push_back("--raw-list");
    const std::vector<std::string> out = Batch(args);
    // Without this check the iterators below could start before the first row, and an empty batch
    // output would match an empty piece of the screen.
    ASSERT_FALSE(out.empty());
    // On the screen: those lines, an empty line, the two prompt lines, an empty line and the key prompt.
    ASSERT_GE(screen.size(), out.size() + 5);
    // Counted from the end, since the prompts and answers above take up rows of their own. With 7
    // lines of output the piece runs from the 12th row from the end up to, but not including, the
    // 5th from the end.
    const std::vector<std::string> shown(screen.end() - static_cast<std::ptrdiff_t>(out.size() + 5),
                                         screen.end() - 5);
    EXPECT_EQ(out, shown);
  }
}

TEST(BatchE2E, CountsOutOfRangeAreOneLineOnStandardErrorAndExit2) {
  // The numeric cases lie just outside the ranges: 0 and 7650000 throws, 0, -1 and 65536 runs. In
  // each pair one option is good, so the single error line can only be about the other.
  const char* const bad[][2] = {
      {"--throws=0", "--runs=1"},        {"--throws=7650000", "--runs=1"}, {"--throws=ten", "--runs=1"},
      {"--throws=10", "--runs=0"},       {"--throws=10", "--runs=65536"},  {"--throws=10", "--runs=-1"},
  };
  for (const auto& args : bad) {
    const DetachedResult run = RunDetached({ProgramPath(), "--lang=en", args[0], args[1]});
    EXPECT_EQ(run.ExitCode, 2) << args[0] << " " << args[1];
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(Lines(run.Err).size(), 1u) << run.Err;
    // rfind with position 0 looks only at the start of the text, so this tests for a prefix: the
    // message has to begin with the program's name and then an option.
    EXPECT_EQ(run.Err.rfind("kiraso: --", 0), 0u) << run.Err;
  }
  // Without its partner, a usage error with the pointer to --help.
  const DetachedResult alone = RunDetached({ProgramPath(), "--lang=en", "--throws=10"});
  EXPECT_EQ(alone.ExitCode, 2);
  EXPECT_EQ(alone.Err, "kiraso: --throws needs --runs\nTry 'kiraso --help' for more information.\n");
}

TEST(BatchE2E, WritesTheChartAndBothTablesAndReportsFilesItCannotWrite) {
  Scratch dir;
  const std::vector<std::string> out =
      Batch({"--throws=100", "--runs=3", "--seed=9", "--band", "--save-chart=" + (dir / "c.png").string(),
             "--csv=" + (dir / "runs.csv").string(), "--curves-csv=" + (dir / "curves.csv").string()});
  // These seven lines are the summary alone. The three files add nothing to standard output, and
  // the failing run further down has to give seven as well.
  EXPECT_EQ(out.size(), 7u);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"c.png", "curves.csv", "runs.csv"}));
  const std::string runs = ReadFile(dir / "runs.csv");
  EXPECT_EQ(runs.rfind("run,throws,kopf,zahl,relative_kopf,relative_zahl\r\n1,100,", 0), 0u) << runs;
  // The header and one row for each of the three runs.
  EXPECT_EQ(Lines(runs).size(), 4u);
  // The first row holds the counts the summary shows.
  int kopf = 0, zahl = 0;
  ASSERT_EQ(std::sscanf(out[2].c_str(), "    Kopf: %d | Zahl: %d", &kopf, &zahl), 2) << out[2];
  // The line end in front ties the match to the start of a row, and the comma at the end keeps a
  // count such as 48 from matching the beginning of 480.
  EXPECT_NE(runs.find("\r\n1,100," + std::to_string(kopf) + "," + std::to_string(zahl) + ","), std::string::npos);
  // The header and 101 rows for each run of 100 throws, one more than the throws: 1 + 3 x 101 =
  // 304 lines.
  EXPECT_EQ(Lines(ReadFile(dir / "curves.csv")).size(), 1u + 3 * 101);

  // A missing folder and a folder in the way: the summary still comes, each
  // file gets its line, exit 1, and nothing is left behind.
  fs::create_directory(dir / "folder.csv");
  // Two different causes in one run: the first table's folder does not exist, and the second
  // table's name is taken by a folder. The first failure must not keep the second from being tried
  // and reported, in the order runs, then curves.
  const DetachedResult failed =
      RunDetached({ProgramPath(), "--lang=en", "--throws=100", "--runs=3", "--csv=" + (dir / "no/runs.csv").string(),
                   "--curves-csv=" + (dir / "folder.csv").string()});
  EXPECT_EQ(failed.ExitCode, 1);
  EXPECT_EQ(Lines(failed.Out).size(), 7u);
  EXPECT_EQ(failed.Err, "kiraso: cannot write table to '" + (dir / "no/runs.csv").string() +
                            "': No such file or directory\n"
                            "kiraso: cannot write table to '" + (dir / "folder.csv").string() +
                            "': Is a directory\n");
  // Only folder.csv, made by the test itself, is new. A temporary file left by either failed
  // table, or a folder "no" created on the way, would show up here.
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"c.png", "curves.csv", "folder.csv", "runs.csv"}));

  // An older table stays until the new one is complete; then it is replaced.
  const std::string before = ReadFile(dir / "runs.csv");
  // One run in place of three: the file goes from four lines to two, so nothing of the older,
  // longer table may remain at its end.
  Batch({"--throws=10", "--runs=1", "--seed=1", "--csv=" + (dir / "runs.csv").string()});
  EXPECT_NE(ReadFile(dir / "runs.csv"), before);
  EXPECT_EQ(Lines(ReadFile(dir / "runs.csv")).size(), 2u);
}

TEST(BatchE2E, AFullStandardOutputIsAnError) {
  // Every write to /dev/full fails with "no space left on device", which stands in for a full
  // disk. Systems without the device skip the test.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  // Both of the program's streams go to /dev/full, so the pipe carries only what echo prints. The
  // exit code has to be 1 even when the error message itself cannot be written.
  const std::string command = "\"" + std::string(ProgramPath()) + "\" --throws=10 --runs=1 >/dev/full 2>&1; echo \"exit=$?\"";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
  pclose(pipe);
  EXPECT_EQ(output, "exit=1\n");
  // Here only standard output is full and the message can be read. The path is handed to sh as $0
  // and not pasted into the command, so its characters need no quoting; sh ends with the exit code
  // of its last command, the program.
  const DetachedResult run = RunDetached({"sh", "-c", "\"$0\" --throws=10 --runs=1 >/dev/full", ProgramPath()});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Err, "kiraso: kann nicht auf die Standardausgabe schreiben: Kein Platz mehr auf dem Gerät\n");
  const DetachedResult english =
      RunDetached({"sh", "-c", "\"$0\" --throws=10 --runs=1 --lang=en >/dev/full", ProgramPath()});
  EXPECT_EQ(english.Err, "kiraso: cannot write to standard output: No space left on device\n");
}

TEST(DialogueTablesE2E, TheDialogueWritesTheBatchsTableAndReportsAFailureAfterRestoring) {
  Scratch dir;
  // Plays a whole dialogue up to the last key and hands the running session back, so the caller
  // awaits the exit and reads the screen. `meanwhile` runs while the program waits at its first
  // prompt, after the check of the table's path at the start and before the table is written.
  auto dialogue = [&](const std::string& csv, const std::function<void()>& meanwhile) {
    PtySession::Setup setup;
    setup.Args = {ProgramPath(), "--chart=none", "--seed=77", "--csv=" + csv};
    setup.Columns = 200;  // the message about a long path in one row
    auto session = std::make_unique<PtySession>(setup);
    EXPECT_TRUE(session->WaitForText("    n = "));
    meanwhile();
    session->Send("50\r");
    EXPECT_TRUE(session->WaitForText("Durchl\u00e4ufe = "));
    session->Send("5\r");
    EXPECT_TRUE(session->WaitForText("(j/n) ? "));
    session->Send("n\r");
    EXPECT_TRUE(session->WaitForText("- TASTE -"));
    session->Send(" ");
    session->Settle();
    session->Send(" ");
    return session;
  };
  {
    auto session = dialogue((dir / "d.csv").string(), [] {});
    EXPECT_EQ(session->WaitExit(), 0);
    EXPECT_TRUE(session->LeftAsFound());
  }
  // The same counts and seed as the dialogue before, so the two tables have to agree byte for
  // byte.
  Batch({"--throws=50", "--runs=5", "--seed=77", "--csv=" + (dir / "b.csv").string()});
  EXPECT_EQ(ReadFile(dir / "d.csv"), ReadFile(dir / "b.csv"));
  EXPECT_EQ(Lines(ReadFile(dir / "d.csv")).size(), 6u);

  // A folder that is gone by the time the table is written.
  fs::create_directory(dir / "gone");
  const std::string missing = (dir / "gone/d.csv").string();
  // The folder exists when the program starts, or the run would end before the first question, as
  // the next test shows. fs::remove takes only an empty folder and throws otherwise, so this also
  // proves that the program has put nothing there so far.
  auto session = dialogue(missing, [&] { fs::remove(dir / "gone"); });
  EXPECT_EQ(session->WaitExit(), 1);
  EXPECT_TRUE(session->LeftAsFound());
  // After the closing lines, on the restored terminal.
  const std::string message =
      "kiraso: kann die Tabelle nicht nach '" + missing + "' schreiben: Datei oder Ordner nicht gefunden";
  const std::string screen = session->ScreenText();
  ASSERT_NE(screen.find(message), std::string::npos) << screen;
  // If the closing lines were missing, find would give npos, the largest value there is, and the
  // comparison would fail as well.
  EXPECT_LT(screen.find("KiraSoft Mailbox"), screen.find(message));
}

TEST(DialogueTablesE2E, ATableThatCannotBeWrittenIsNamedBeforeTheDialogue) {
  Scratch dir;
  fs::create_directory(dir / "folder.csv");
  const struct {
    std::string Option;
    std::string Message;
  } cases[] = {
      {"--csv=" + (dir / "no/r.csv").string(),
       "kiraso: kann die Tabelle nicht nach '" + (dir / "no/r.csv").string() +
           "' schreiben: Datei oder Ordner nicht gefunden\n"},
      {"--curves-csv=" + (dir / "folder.csv").string(),
       "kiraso: kann die Tabelle nicht nach '" + (dir / "folder.csv").string() + "' schreiben: Ist ein Ordner\n"},
  };
  for (const auto& c : cases) {
    // No terminal is needed to learn it.
    const DetachedResult run = RunDetached({ProgramPath(), c.Option});
    EXPECT_EQ(run.ExitCode, 1) << c.Option;
    EXPECT_EQ(run.Err, c.Message);
  }
  // The attempts have left nothing behind, neither a folder "no" nor a file beside the one in the
  // way.
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"folder.csv"}));
}

// One half written any way is the plain program: the same raw list, summary,
// chart and tables, byte for byte, for a short series and for one whose
// runs are sampled.
TEST(CoinE2E, OneHalfIsThePlainProgramByteForByte) {
  // The short series and the sampled one, in that order; each gets its own plain run to compare
  // with.
  for (const char* n : {"1000", "100000"}) {
    SCOPED_TRACE(std::string("n = ") + n);
    // Each call writes the same three file names into a folder of its own. The folder differs from
    // call to call, so the output lines can be equal only if they do not contain the paths.
    auto run = [&](const Scratch& dir, std::vector<std::string> coin) {
      std::vector<std::string> args = {std::string("--throws=") + n, "--runs=12", "--seed=1987", "--raw-list",
                                       "--band", "--save-chart=" + (dir / "c.png").string(),
                                       "--csv=" + (dir / "runs.csv").string(),
                                       "--curves-csv=" + (dir / "curves.csv").string()};
      args.insert(args.end(), coin.begin(), coin.end());
      return Batch(args);
    };
    Scratch plainDir;
    const std::vector<std::string> plain = run(plainDir, {});
    for (const std::vector<std::string>& coin :
         std::vector<std::vector<std::string>>{{"--probability=0.5"}, {"-p", "1/2"}, {"-p,5"}}) {
      SCOPED_TRACE(coin.back());
      Scratch dir;
      EXPECT_EQ(run(dir, coin), plain);
      for (const char* file : {"c.png", "runs.csv", "curves.csv"}) {
        // A plain == inside EXPECT_TRUE, so that a difference names the file and does not print
        // two binary files.
        EXPECT_TRUE(ReadFile(dir / file) == ReadFile(plainDir / file)) << file;
      }
    }
  }
}

// Another coin reaches the generator: the raw list's faces are those of the
// threshold, 0 while the new seed lies below round(0,3 x 2^32).
TEST(CoinE2E, TheRawListThrowsTheThreshold) {
  const std::vector<std::string> out = Batch({"--throws=20", "--runs=1", "--seed=1987", "--raw-list", "-p", "0,3"});
  std::uint32_t seed = 1987;
  std::string faces;
  for (int i = 0; i < 20; ++i) {
    // Unsigned 32-bit arithmetic wraps, which gives the modulo 2^32 the generator needs. From 1987
    // the first new seed is 1511568080.
    seed = seed * 134775813u + 1u;
    // 0,3 x 2^32 is 1288490188,8, rounded up to 0x4CCCCCCD = 1288490189. The first seed,
    // 1511568080, is not below it and gives "1 "; with one half the limit would be 2147483648 and
    // the same seed would give 0, so a coin that was ignored is noticed at once.
    faces += seed < 0x4CCCCCCDu ? "0 " : "1 ";
  }
  ASSERT_GE(out.size(), 4u);
  // The faces start after 13 columns of label. Ten throws to a line, each a digit and a space,
  // make the 20 characters taken from each of the two lines.
  EXPECT_EQ(out[2].substr(13, 20) + out[3].substr(13, 20), faces);
}

// The projector's palette: in the saved chart's own palette (the default
// one is the plain program's file), and on the symbols screen as a white
// ground, while the dialogue's console keeps its colours.
TEST(PaletteE2E, SavedChartsAndTheSymbolsScreenOnWhite) {
  Scratch dir;
  const std::vector<std::string> common = {"--throws=200", "--runs=3", "--seed=5", "--band", "-p", "0,3"};
  // Saves one chart with the common options plus `extra` and returns the file's bytes. Seed and
  // counts stay the same, so a difference between two results comes from `extra` alone.
  auto save = [&](const std::string& name, std::vector<std::string> extra) {
    std::vector<std::string> args = common;
    args.push_back("--save-chart=" + (dir / name).string());
    args.insert(args.end(), extra.begin(), extra.end());
    Batch(args);
    return ReadFile(dir / name);
  };
  const std::string plain = save("plain.png", {});
  EXPECT_TRUE(save("default.png", {"--palette=default"}) == plain);
  const std::string projector = save("projector.png", {"--palette=projector"});
  // The PLTE chunk: white first, then the projector's blue for Kopf.
  const std::size_t plte = projector.find("PLTE");
  ASSERT_NE(plte, std::string::npos);
  // The palette's data follow the four letters of the chunk's name, three bytes to a colour, so
  // six bytes are the first two entries. The length 6 is given because the text holds zero bytes,
  // at which a plain C string would end.
  EXPECT_EQ(projector.substr(plte + 4, 6), std::string("\xFF\xFF\xFF\x00\x00\xAA", 6));
  EXPECT_EQ(plain.substr(plain.find("PLTE") + 4, 6), std::string("\x00\x00\x00\x00\x00\xAA", 6));
  // Also when another view than the frequency chart comes first.
  for (const std::string view : {"difference", "histogram", "leads"}) {
    const std::string first = save(view + ".png", {"--palette=projector", "--show=" + view});
    const std::size_t at = first.find("PLTE");
    ASSERT_NE(at, std::string::npos) << view;
    EXPECT_EQ(first.substr(at + 4, 6), std::string("\xFF\xFF\xFF\x00\x00\xAA", 6)) << view;
  }

  // Plays the dialogue once and returns the colours of its console together with the number of
  // white cells on the chart that follows. The seed is the same both times, so only the palette
  // differs.
  auto screens = [](bool projector) {
    PtySession::Setup setup;
    setup.Args = {ProgramPath(), "--chart=symbols", "--seed=3"};
    if (projector) setup.Args.push_back("--palette=projector");
    setup.Columns = 160;
    setup.Rows = 60;
    PtySession session(setup);
    EXPECT_TRUE(session.WaitForText("    n = "));
    session.Send("1000\r1\rn\r");
    EXPECT_TRUE(session.WaitForText("- TASTE -"));
    session.Settle();
    std::vector<unsigned> console;
    // One number for each cell from both its colours. The shift tells the two apart: white on
    // black gives 0x1FFFFFE, black on white 0xFFFFFF, while a plain XOR would be the same for
    // both.
    for (int y = 0; y < 25; ++y) {
      for (int x = 0; x < 80; ++x) console.push_back(session.Foreground(x, y) << 1 ^ session.Background(x, y));
    }
    session.Send(" ");
    session.Settle(std::chrono::milliseconds(300));
    int white = 0;
    for (int y = 0; y < 60; ++y) {
      for (int x = 0; x < 160; ++x) white += session.Background(x, y) == 0xFFFFFF ? 1 : 0;
    }
    session.Send(" ");
    EXPECT_EQ(session.WaitExit(), 0);
    return std::make_pair(console, white);
  };
  const auto [plainConsole, plainWhite] = screens(false);
  const auto [projectorConsole, projectorWhite] = screens(true);
  EXPECT_EQ(projectorConsole, plainConsole) << "the dialogue's console is as it was";
  EXPECT_EQ(plainWhite, 0);
  // More than 4800 of the 9600 cells; curves, frame and labels cover the rest.
  EXPECT_GT(projectorWhite, 160 * 60 / 2) << "the chart stands on white";
}

// A chart saved as SVG: the vectors in a batch run; more than 5000 runs of a
// curve chart refused before any work (batch) or said at once and the
// program going on to end with exit 1 (dialogue); another extension a
// usage error.
TEST(SvgE2E, WrittenRefusedOverFiveThousandRunsAndOnlyForItsExtensions) {
  Scratch dir;
  // The extension is written in capitals to show that its case does not matter.
  Batch({"--throws=100", "--runs=3", "--seed=9", "--save-chart=" + (dir / "chart.SVG").string()});
  const std::string svg = ReadFile(dir / "chart.SVG");
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
  EXPECT_NE(svg.find("viewBox=\"0 0 640 480\""), std::string::npos);
  EXPECT_NE(svg.find(">▲ Relative Häufigkeit</text>"), std::string::npos) << "the real characters";

  const DetachedResult refused =
      RunDetached({ProgramPath(), "--throws=10", "--runs=5001", "--save-chart=" + (dir / "big.svg").string()});
  EXPECT_EQ(refused.ExitCode, 1);
  EXPECT_EQ(refused.Out, "") << "refused before any work";
  EXPECT_EQ(refused.Err, "kiraso: eine Grafik von mehr als 5000 Serien wird nicht als SVG gespeichert\n");
  EXPECT_FALSE(fs::exists(dir / "big.svg"));
  Batch({"--throws=10", "--runs=5001", "--save-chart=" + (dir / "big.png").string()});  // a PNG has no such limit

  const DetachedResult format = RunDetached({ProgramPath(), "--save-chart=chart.jpeg", "--lang=en"});
  EXPECT_EQ(format.ExitCode, 2);
  EXPECT_EQ(format.Err,
            "kiraso: option '--save-chart' saves the chart as .png or .svg (no extension: PNG), not as 'chart.jpeg'\n"
            "Try 'kiraso --help' for more information.\n");

  PtySession::Setup setup;
  setup.Args = {ProgramPath(), "--chart=none", "--lang=en", "--save-chart=" + (dir / "dialogue.svg").string()};
  PtySession session(setup);
  EXPECT_TRUE(session.WaitForText("    n = "));
  session.Send("1\r");
  EXPECT_TRUE(session.WaitForText(" = "));
  session.Settle();
  // In the dialogue the number of runs is known only now, so the refusal appears right after this
  // answer and the questions go on. The exit code 1 at the end is what remains of it.
  session.Send("5001\r");
  EXPECT_TRUE(session.WaitForText("    a chart of more than 5000 runs is not saved as SVG")) << session.ScreenText();
  EXPECT_TRUE(session.WaitForText("(y/n)"));
  session.Settle();
  session.Send("n\r");
  EXPECT_TRUE(session.WaitForText("- KEY -"));
  session.Settle();
  session.Send(" ");
  session.Settle(std::chrono::milliseconds(300));
  session.Send(" ");
  EXPECT_EQ(session.WaitExit(), 1);
  EXPECT_FALSE(fs::exists(dir / "dialogue.svg"));
}

TEST(BandE2E, ShownInTheSymbolsChart) {
  // Counts the grey cells of the chart with or without the band. A block symbol shows two colours
  // in one cell, so a cell counts when either its foreground or its background is grey.
  auto greyCells = [](bool band) {
    PtySession::Setup setup;
    setup.Args = {ProgramPath(), "--chart=symbols", "--seed=3"};
    if (band) setup.Args.push_back("--band");
    setup.Columns = 160;
    setup.Rows = 60;
    PtySession session(setup);
    EXPECT_TRUE(session.WaitForText("    n = "));
    session.Send("1000\r1\rn\r");
    EXPECT_TRUE(session.WaitForText("- TASTE -"));
    session.Send(" ");
    session.Settle(std::chrono::milliseconds(300));
    int grey = 0;
    for (int y = 0; y < 60; ++y) {
      for (int x = 0; x < 160; ++x) {
        if (session.Foreground(x, y) == 0x555555 || session.Background(x, y) == 0x555555) ++grey;
      }
    }
    session.Send(" ");
    EXPECT_EQ(session.WaitExit(), 0);
    return grey;
  };
  EXPECT_GT(greyCells(true), 20);
  // Nothing else on this chart is grey, so the cells counted above can only be the band's.
  EXPECT_EQ(greyCells(false), 0);
}

}  // namespace
}  // namespace kiraso::e2e
