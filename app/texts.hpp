#pragma once
// Every text the program shows, in German (the original's) and in English.

#include <initializer_list>
#include <string>
#include <string_view>

#include "chart/chart_frame.hpp"
#include "chart/chart_views.hpp"
#include "sim/throw_run.hpp"

namespace kiraso {

enum class Language { German, English };

// "de" or "en", in any case.
bool ParseLanguage(std::string_view text, Language* language);

// The summary of all runs (--stats), UTF-8: a heading with %N and %n for
// the runs and the throws, a row label each, the two column heads.
struct SummaryWords {
  std::string_view Heading = "  ■ Zusammenfassung aller Durchläufe (N = %N, n = %n):";
  std::string_view Frequency = "    Relative Häufigkeit von Kopf am Ende";
  std::string_view Measured = "gemessen";
  std::string_view Expected = "erwartet";
  std::string_view Mean = "      Mittelwert";
  std::string_view Deviation = "      Standardabweichung";
  std::string_view Minimum = "      Minimum";
  std::string_view Maximum = "      Maximum";
  std::string_view Outside = "    Anteil außerhalb des 95 %-Bands";
  std::string_view Longest = "    Mittlere längste Folge gleicher Seiten";
  std::string_view Lead = "    Mittlerer Anteil mit Kopf in Führung";
  std::string_view Ties = "    Mittlere Anzahl der Gleichstände";
  std::string_view Repeats = "    Die Zufallsfolge wiederholt sich nach 4.294.967.296 Würfen.";
};

// The dialogue's texts as UTF-8; each line without its line end.
struct DialogueTexts {
  std::string_view Title;
  std::string_view Intro[3];
  std::string_view ThrowPrompt;
  std::string_view ThrowRange;  // "... 1 ... %N ...": %N stands for the largest n
  std::string_view Runs[2];
  std::string_view RunPrompt;
  std::string_view Start[3];
  std::string_view RawListPrompt;
  std::string_view RawListHeading;
  std::string_view AbsoluteHeading;
  std::string_view RelativeHeading;
  std::string_view Kopf;
  std::string_view Zahl;
  char DecimalMark;
  // After the end, where the scrollback leaves out the middle of a long raw
  // list: "    ... N" and these words, for one line and for more.
  std::string_view OmittedOne;
  std::string_view OmittedMany;
  ChartWords Chart;
  RawListWords RawList;
  ViewWords Views;
  SummaryWords Summary;
};

const DialogueTexts& TextsFor(Language language);

// Every message outside the dialogue and the chart, in each language: --help,
// --version, usage errors (exit code 2), what is said before the dialogue and
// the file errors (exit code 1), and the notice for a terminal that is too
// small. A new message is one more field here, written in both tables of
// texts.cpp; code takes it from MessagesFor(language), never from a literal.
// "%1", "%2", ... stand for the values Fill puts in. The lines the original
// writes itself (error 106, the graphics error) are not messages: they stay
// as they are in every language.
struct MessageTexts {
  std::string_view Usage;    // --help, whole
  std::string_view Version;  // --version, after the line "kiraso VERSION"
  std::string_view TryHelp;  // the line after a usage error

  // Usage errors. %1 is the option as typed ("--chart", "-c") where it is
  // named, %2 the value.
  std::string_view Unrecognized;       // %1 "--name"
  std::string_view InvalidShort;       // %1 the letter
  std::string_view Ambiguous;          // %1 "--name", %2 the candidates "'--a' '--b'"
  std::string_view RequiresArgument;   // %1
  std::string_view AllowsNoArgument;   // %1
  std::string_view NeedsFileName;      // %1
  std::string_view UnexpectedArgument; // %1 the word
  std::string_view UnknownChartMode;   // %1 the value
  std::string_view UnknownSymbolSet;   // %1 the value
  std::string_view UnknownLanguage;    // %1 the value
  std::string_view BadSeed;            // %1, %2 the value
  std::string_view BadThrows;          // %1 the largest n, %2 the value
  std::string_view BadRuns;            // %1 the largest N, %2 the value
  std::string_view BadProbability;     // %1, %2 the value
  std::string_view UnknownPalette;     // %1 the value
  std::string_view BadChartFormat;     // %1 the option, %2 the file name
  std::string_view BadPace;            // %1, %2 the value
  std::string_view BadReportName;      // %1, %2 the value
  std::string_view ThrowsNeedsRuns;
  std::string_view RunsNeedsThrows;
  std::string_view RawListNeedsBatch;
  std::string_view IgnoredChartModeInEnvironment;  // %1 the value of KIRASO_CHART; not a usage error
  std::string_view PageDownloadName;   // the page's ?save-chart=: %1 the name

  // What cannot work, said before the dialogue, and the files.
  std::string_view WindowNeedsDisplay;
  std::string_view CannotWriteChart;   // %1 the path, %2 why
  std::string_view CannotWriteTable;   // %1 the path, %2 why
  std::string_view CannotWriteReport;  // %1 the path, %2 why
  std::string_view CannotSaveHere;     // no place to save the chart at all
  std::string_view CannotWriteTablesHere;
  std::string_view CannotWriteOutput;  // %1 why (standard output of a batch run)
  std::string_view OutOfMemory;
  std::string_view SvgTooManyRuns;     // %1 the most runs an SVG chart holds
  // A chart mode asked for by name that cannot be had, said before the
  // dialogue: %1 the mode, %2 one of the reasons after it.
  std::string_view ModeUnavailable;
  std::string_view ModeTerminalSilent;   // %1 the seconds waited
  std::string_view ModeNoKitty;
  std::string_view ModeNoSixels;
  std::string_view ModeNoSixelsInsideMultiplexer;
  std::string_view ModeDisplaySilent;    // %1 the value of DISPLAY
  std::string_view ModeNoDisplayServer;  // %1 the value of DISPLAY
  std::string_view WaitAtEnd;          // --wait-at-end: the line before the last key
  // A usage error: two outputs that are one file. %1 and %2 the options (or
  // StandardOutput), %3 the path the first one names.
  std::string_view SameOutputFile;
  std::string_view StandardOutput;

  // The notice for a terminal that is too small: paragraphs, each broken
  // into lines as wide as the terminal, separated by "\n" ("\n\n" leaves an
  // empty line); %1 x %2 is the terminal's size now.
  std::string_view Notice;

  // --show: %1 the view's name.
  std::string_view UnknownView;
  std::string_view EmptyViewList;
  std::string_view ViewTwice;
};

const MessageTexts& MessagesFor(Language language);

// `pattern` with %1 ... %9 replaced by values[0] ... values[8]; "%%" is "%".
std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> values = {});

// Why something failed, in the language: the system's reasons (strerror's
// texts in the C locale) and the program's own English ones are translated,
// anything else is passed on as it is.
std::string ReasonIn(Language language, std::string_view reason);

}  // namespace kiraso
