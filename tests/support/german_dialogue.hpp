#pragma once
// The German dialogue as the console shows it, row by row, trailing blanks
// dropped: the one transcript that the dialogue's tests, in-process and
// end to end, compare their screens with. Only the answers and the numbers
// of the run differ from test to test.

#include <cstddef>
#include <string>
#include <vector>

namespace kiraso::golden {

// What was typed, and what the first run gave.
struct DialogueRun {
  std::string Throws;                    // typed at "n = "
  std::string Runs;                      // typed at "Anzahl Durchläufe = "
  std::string RawList;                   // typed at "Urliste anzeigen (j/n) ? "
  std::vector<std::string> RawListRows;  // the "Serie" rows, when the raw list is shown
  std::string Kopf, Zahl;                // the absolute frequencies
  std::string RelativeKopf, RelativeZahl;
};

// n = 25, N = 1 with the raw list, as the program seeds it from the clock
// the end-to-end tests freeze (2026-01-01 12:34:56.78).
inline const DialogueRun kFrozenClockRun = {
    .Throws = "25",
    .Runs = "1",
    .RawList = "j",
    .RawListRows = {"    Serie 1: 1 1 1 1 1 0 1 1 1 0             | Kopf: 0,2 | Zahl: 0,8",
                    "    Serie 2: 0 0 1 0 0 0 1 0 1 1             | Kopf: 0,6 | Zahl: 0,4", "    Serie 3: 1 0 1 1 0"},
    .Kopf = "10",
    .Zahl = "15",
    .RelativeKopf = "0,40",
    .RelativeZahl = "0,60",
};

// The questions, in the order asked.
enum class Question { Throws, Runs, RawList };

// The rows from the title up to the question asked, its row as it stands
// before the answer ("    n =").
inline std::vector<std::string> UntilQuestion(const DialogueRun& run, Question question) {
  std::vector<std::string> rows = {
      "\u25a0 Kiraso 1.oo",
      "",
      "",
      "  \u25a0 Dieses Programm simuliert den Wurf einer M\u00fcnze und wertet die ermittelten",
      "    Zufallsdaten stochastisch aus. Bitte bestimmen Sie daf\u00fcr die Anzahl der",
      "    \u00bbM\u00fcnzw\u00fcrfe\u00ab n.",
      "",
  };
  if (question == Question::Throws) {
    rows.push_back("    n =");
    return rows;
  }
  rows.insert(rows.end(), {
      "    n = " + run.Throws,
      "",
      "  \u25a0 Sie k\u00f6nnen den Vorgang mehr als einmal ablaufen lassen. Wenn Sie das w\u00fcn-",
      "    schen, w\u00e4hlen Sie einen Wert >1.",
      "",
  });
  if (question == Question::Runs) {
    rows.push_back("    Anzahl Durchl\u00e4ufe =");
    return rows;
  }
  rows.insert(rows.end(), {
      "    Anzahl Durchl\u00e4ufe = " + run.Runs,
      "",
      "  \u25a0 Kiraso 1.oo wird gleich beginnen, die Zufallswerte zu ermitteln. Wenn Sie,",
      "    m\u00f6" "chten, werden alle Zufallswerte der ersten Reihe auf dem Bildschirm dar-",
      "    gestellt.",
      "",
      "    Urliste anzeigen (j/n) ?",
  });
  return rows;
}

// The whole transcript up to the chart's key prompt.
inline std::vector<std::string> UntilKeyPrompt(const DialogueRun& run) {
  std::vector<std::string> rows = UntilQuestion(run, Question::RawList);
  rows.back() += " " + run.RawList;
  rows.push_back("");
  if (!run.RawListRows.empty()) {
    rows.insert(rows.end(), {"  \u25a0 Urliste:", ""});
    rows.insert(rows.end(), run.RawListRows.begin(), run.RawListRows.end());
  } else {
    rows.push_back("");
  }
  rows.insert(rows.end(), {
      "  \u25a0 Absolute H\u00e4ufigkeit Ai:",
      "",
      "    Kopf: " + run.Kopf + " | Zahl: " + run.Zahl,
      "",
      "  \u25a0 Relative H\u00e4ufigkeit Hi:",
      "",
      "    Kopf: " + run.RelativeKopf + " | Zahl: " + run.RelativeZahl,
      "",
      "  \u25a0 Dr\u00fc" "cken Sie eine beliebige Taste, um die relative H\u00e4ufigkeit in Abh\u00e4ngig-",
      "    keit von der Wurfanzahl grafisch darzustellen.",
      "",
      "    - TASTE -",
  });
  return rows;
}

// What the text screen shows after the chart: the closing lines.
inline const std::vector<std::string> kClosing = {
    "",
    "  More programs by KiraSoft in the KiraSoft Mailbox: 01632 960418, 24 h, 8N1.",
};

// The last `count` rows, as a screen of that height shows them at the end.
inline std::vector<std::string> LastRows(const std::vector<std::string>& rows, std::size_t count) {
  return rows.size() <= count ? rows : std::vector<std::string>(rows.end() - static_cast<long>(count), rows.end());
}

}  // namespace kiraso::golden
