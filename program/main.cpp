// kiraso: coin throws, their frequencies, and a chart of every run.

#include <clocale>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

#include "app/batch.hpp"
#include "app/dialogue.hpp"
#include "app/early_checks.hpp"
#include "program/file_tables.hpp"
#include "app/options.hpp"
#include "app/printable.hpp"
#include "app/settings.hpp"
#include "chart/graphics.hpp"
#include "console/console.hpp"
#include "files/file_replacement.hpp"
#include "files/png_writer.hpp"
#include "files/same_file.hpp"
#include "screens/chart_probe.hpp"
#include "screens/chart_screens.hpp"
#include "screens/named_mode_check.hpp"
#include "screens/terminal_adapter.hpp"
#include "screens/terminal_probe.hpp"
#include "screens/x_display_probe.hpp"
#include "terminal/signal_policy.hpp"
#include "terminal/system_clock.hpp"
#include "terminal/key_at_the_end.hpp"
#include "terminal/terminal.hpp"

namespace {
// What the program needs beyond its code, with room to spare.
constexpr std::size_t kRoomToRun = 1u << 20;

using namespace kiraso;

// The one signal policy, for the dialogue or a batch run. A signal that ends
// the program takes the unfinished files along, and a file being written
// asks the policy to let a file size limit fail the write.
void UseSignalPolicy(SignalContext context) {
  SetFatalCleanup(&RemoveUnfinishedFiles);
  SetWritingSignals({&HoldWritingSignals, &ReleaseWritingSignals});
  InstallSignalPolicy(context);
}

// The batch's lines on standard output, each with its line end.
class StandardOutput final : public LineOutput {
 public:
  void Line(std::string_view utf8) override {
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fputc('\n', stdout);
  }
};

// Today in the local time as YYYY-MM-DD, for the report's title.
std::string TodayIso() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return {};
  char text[16];
  return std::strftime(text, sizeof text, "%Y-%m-%d", &local) != 0 ? std::string(text) : std::string();
}

// A series from the command line: no terminal is opened at all.
int RunFromCommandLine(const Options& options) {
  // Ctrl-C or a signal while the tables are written takes their unfinished files along.
  UseSignalPolicy(SignalContext::Batch);
  Settings settings = SettingsFrom(options);
  settings.ReportDate = TodayIso();
  PngFileSaver pngSaver;
  settings.Saver = &pngSaver;
  DesktopTableFiles tables;
  settings.Tables = &tables;
  SystemClock clock;
  StandardOutput out;
  BatchOutcome outcome = RunBatch(settings, clock, out);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    outcome.Errors.push_back(
        Fill(MessagesFor(options.Lang).CannotWriteOutput, {ReasonIn(options.Lang, std::strerror(errno))}));
  }
  for (const std::string& error : outcome.Errors) {
    std::fprintf(stderr, "kiraso: %s\n", Printable(error).c_str());
  }
  return outcome.Errors.empty() ? outcome.ExitCode : 1;
}

int Main(int argc, char** argv);

// What the program asks of the system before anything else (the runtime's
// reserve for reporting a failure among it).
constexpr std::size_t kRoomToStart = std::size_t{256} << 10;

}  // namespace

// Memory that runs out anywhere ends the program as the dialogue does: what
// was due on standard output written, then one line, exit code 1, and with
// --wait-at-end the key at the end. The terminal, if one was opened, is
// given back as the stack unwinds. The words are read again for the
// language and the wait, as the options may not have been parsed.
int main(int argc, char** argv) {
  auto outOfMemory = [&] {
    std::fflush(stdout);
    const WordsAtAGlance glance = GlanceAtWords(argc, argv);
    const MessageTexts& messages = MessagesFor(glance.Lang);
    const std::string_view words = messages.OutOfMemory;
    char line[128];
    const int length = std::snprintf(line, sizeof line, "kiraso: %.*s\n", static_cast<int>(words.size()), words.data());
    if (length > 0) {
      [[maybe_unused]] const ssize_t n =
          write(STDERR_FILENO, line, std::min(static_cast<std::size_t>(length), sizeof line - 1));
    }
    if (glance.DialogueWaits) WaitForKeyAtTheEnd(messages.WaitAtEnd);
    return 1;
  };
  // With hardly any memory left once the program is loaded, the C++ runtime
  // has none for its reserve either, and the first allocation that fails
  // could not even be reported: asked first, without exceptions.
  if (void* room = std::malloc(kRoomToStart)) {
    std::free(room);
  } else {
    return outOfMemory();
  }
  try {
    return Main(argc, argv);
  } catch (const std::bad_alloc&) {
    return outOfMemory();
  }
}

namespace {

// Why the chart mode asked for cannot be had, in a line.
std::string ModeProblemMessage(const Options& options, ModeProblem problem) {
  const MessageTexts& m = MessagesFor(options.Lang);
  const char* display = std::getenv("DISPLAY");
  const std::string displayValue = display != nullptr ? display : "";
  std::string reason;
  switch (problem) {
    case ModeProblem::None: return {};
    case ModeProblem::TerminalSilent:
      reason = Fill(m.ModeTerminalSilent, {std::to_string(kNamedModeProbeTimeoutMs / 1000)});
      break;
    case ModeProblem::NoKitty: reason = m.ModeNoKitty; break;
    case ModeProblem::NoSixels: reason = m.ModeNoSixels; break;
    case ModeProblem::NoSixelsInsideMultiplexer: reason = m.ModeNoSixelsInsideMultiplexer; break;
    case ModeProblem::DisplaySilent: reason = Fill(m.ModeDisplaySilent, {displayValue}); break;
    case ModeProblem::NoDisplayServer: reason = Fill(m.ModeNoDisplayServer, {displayValue}); break;
  }
  return Fill(m.ModeUnavailable, {ChartModeName(options.Chart), reason});
}

// The dialogue on the terminal, from the checks before it to the messages
// after it; the exit code.
int RunDialogue(const Options& options) {
  std::string error;
  if (!options.ChartNote.empty()) std::fprintf(stderr, "kiraso: %s\n", Printable(options.ChartNote).c_str());
  // In place before the first check writes a file and before the terminal is
  // opened: from its first change on, every ending gives it back.
  UseSignalPolicy(SignalContext::Terminal);

  // What cannot work is said now, before the user answers anything.
  PngFileSaver pngSaver;
  auto isSet = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  error = EarlyError(options, isSet("DISPLAY") || isSet("WAYLAND_DISPLAY"), pngSaver);
  DesktopTableFiles tables;
  if (error.empty()) error = TableEarlyError(tables, options.RunsCsv, options.CurvesCsv, options.Lang);
  if (!error.empty()) {
    std::fprintf(stderr, "kiraso: %s\n", Printable(error).c_str());
    return 1;
  }

  // Under a tight memory limit the terminal library fails in ways it does
  // not report; a program that cannot have a megabyte says so first.
  // Asked of the system directly: a freed megabyte from malloc would raise
  // its threshold for fresh zeroed pages, and the picture would be written
  // over with zeros at once instead of when it is first drawn on.
  if (void* room = mmap(nullptr, kRoomToRun, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      room != MAP_FAILED) {
    munmap(room, kRoomToRun);
  } else {
    std::fprintf(stderr, "kiraso: %s\n", std::string(MessagesFor(options.Lang).OutOfMemory).c_str());
    return 1;
  }
  // The lines that leave the console, for the terminal's scrollback at the
  // end; it outlives the terminal, which writes them on every way out.
  TextHistory history;
  history.SetOmissionWords(std::string(TextsFor(options.Lang).OmittedOne),
                           std::string(TextsFor(options.Lang).OmittedMany));
  std::unique_ptr<Terminal> terminal = Terminal::Open(&error);
  if (!terminal) {
    std::fprintf(stderr, "%s\n", Printable(error).c_str());
    return 1;
  }
  terminal->KeepHistory(&history);
  terminal->SetNotice(std::string(MessagesFor(options.Lang).Notice));

  // A mode asked for by name is checked now, with time for a slow link to
  // answer; the chart screen trusts what the terminal said here.
  ModeCheck check;
  if (options.Chart != ChartMode::Auto) {
    const std::unique_ptr<RawTerminal> raw = WrapTerminal(*terminal);
    check = CheckNamedMode(options.Chart, *raw, ProcessEnvironment(), kNamedModeProbeTimeoutMs, kXProbeTimeoutMs);
  }
  if (check.Problem != ModeProblem::None) {
    terminal->Restore();
    std::fprintf(stderr, "kiraso: %s\n", Printable(ModeProblemMessage(options, check.Problem)).c_str());
    return 1;
  }

  DialogueOutcome outcome;
  // Whatever goes wrong, the terminal is given back before it is reported.
  auto fail = [&](const char* what) {
    terminal->Restore();
    WriteEndLine("kiraso: " + Printable(what) + "\n");
    return 1;
  };
  try {
    TextScreen screen;
    Console console(screen, *terminal, *terminal);
    console.KeepHistory(&history);
    Framebuffer picture;
    Graphics graphics(picture, console);
    std::unique_ptr<GraphicsScreen> chartScreen = ChooseChartScreen(options.Chart, *terminal, options.Symbols, check.Probed ? &check.Answers : nullptr);
    SystemClock clock;
    auto state = std::make_unique<SimulationState>();
    Settings settings = SettingsFrom(options);
    settings.ReportDate = TodayIso();
    settings.Saver = &pngSaver;
    settings.Tables = &tables;
    outcome = RunProgram(*state, console, graphics, chartScreen.get(), clock, settings);
  } catch (const std::bad_alloc&) {
    return fail(std::string(MessagesFor(options.Lang).OutOfMemory).c_str());
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  terminal->Restore();
  if (!outcome.SaveError.empty()) {
    WriteEndLine("kiraso: " + Printable(outcome.SaveError) + "\n");
    if (outcome.ExitCode == 0) outcome.ExitCode = 1;
  }
  for (const std::string& tableError : outcome.TableErrors) {
    WriteEndLine("kiraso: " + Printable(tableError) + "\n");
    if (outcome.ExitCode == 0) outcome.ExitCode = 1;
  }
  return outcome.ExitCode;
}

int Main(int argc, char** argv) {
  // The character set for the terminal. Messages follow --lang, never the
  // locale, and numbers are written by the program itself, so the other
  // categories (a dozen files to read at every start) stay "C".
  std::setlocale(LC_CTYPE, "");

  Options options;
  std::string error;
  if (!ParseOptions(std::vector<std::string>(argv + 1, argv + argc), std::getenv("KIRASO_CHART"), &options,
                    &error)) {
    std::fprintf(stderr, "kiraso: %s\n%s", Printable(error).c_str(),
                 options.PointToHelp ? TryHelpText(options.Lang).c_str() : "");
    return 2;
  }
  SetOutOfMemoryWords(MessagesFor(options.Lang).OutOfMemory);
  if (options.Help) {
    std::fputs(UsageText(options.Lang).c_str(), stdout);
    return 0;
  }
  if (options.Version) {
    std::fputs(VersionText(options.Lang).c_str(), stdout);
    return 0;
  }
  // Two outputs that are one file would leave one of them lost: refused
  // before any work. A batch run writes its summary to standard output too.
  {
    std::vector<OutputPath> outputs;
    for (const OutputFile& file : OutputFiles(SettingsFrom(options))) {
      outputs.push_back({std::string(file.Option), file.Path});
    }
    if (const auto same = FindSameFile(outputs, options.Batch())) {
      const MessageTexts& messages = MessagesFor(options.Lang);
      const std::string second =
          same->Second < outputs.size() ? outputs[same->Second].Option : std::string(messages.StandardOutput);
      const std::string message =
          Fill(messages.SameOutputFile, {outputs[same->First].Option, second, outputs[same->First].Path});
      std::fprintf(stderr, "kiraso: %s\n%s", Printable(message).c_str(), TryHelpText(options.Lang).c_str());
      return 2;
    }
  }
  if (options.Batch()) return RunFromCommandLine(options);
  const int exitCode = RunDialogue(options);
  // Once the terminal is given back, whatever the end was.
  if (options.WaitAtEnd) WaitForKeyAtTheEnd(MessagesFor(options.Lang).WaitAtEnd);
  return exitCode;
}

}  // namespace
