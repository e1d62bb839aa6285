#pragma once
// Every text the program shows, in German (the original's) and in English.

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

}  // namespace kiraso
