#include "app/texts.hpp"

namespace kiraso {

namespace {

const DialogueTexts German = {
    "■ Kiraso 1.oo",
    {"  ■ Dieses Programm simuliert den Wurf einer Münze und wertet die ermittelten",
     "    Zufallsdaten stochastisch aus. Bitte bestimmen Sie dafür die Anzahl der",
     "    »Münzwürfe« n."},
    "    n = ",
    "    n muß zwischen 1 und %N liegen.",
    {"  ■ Sie können den Vorgang mehr als einmal ablaufen lassen. Wenn Sie das wün-",
     "    schen, wählen Sie einen Wert >1."},
    "    Anzahl Durchläufe = ",
    {"  ■ Kiraso 1.oo wird gleich beginnen, die Zufallswerte zu ermitteln. Wenn Sie,",
     "    möchten, werden alle Zufallswerte der ersten Reihe auf dem Bildschirm dar-",
     "    gestellt."},
    "    Urliste anzeigen (j/n) ? ",
    "  ■ Urliste:",
    "  ■ Absolute Häufigkeit Ai:",
    "  ■ Relative Häufigkeit Hi:",
    "Kopf",
    "Zahl",
    ',',
    " Zeile ausgelassen ...",
    " Zeilen ausgelassen ...",
    ChartWords{},
    RawListWords{},
    ViewWords{},
    SummaryWords{},
};

// Heads and Tails for Kopf and Zahl, a decimal point, and the lines broken
// and hyphenated where the German ones are.
const DialogueTexts English = {
    "■ Kiraso 1.oo",
    {"  ■ This program simulates the tossing of a coin and evaluates the random data",
     "    obtained by statistical means. For this, please set the number of",
     "    »coin tosses« n."},
    "    n = ",
    "    n must lie between 1 and %N.",
    {"  ■ You can have the process run more than once. If you wish to do so, en-",
     "    ter a value >1."},
    "    Number of runs = ",
    {"  ■ Kiraso 1.oo will now begin to determine the random values. If you like,",
     "    all the random values of the first run will be shown on the moni-",
     "    tor."},
    "    Show the raw list (y/n)? ",
    "  ■ Raw list:",
    "  ■ Absolute frequency Ai:",
    "  ■ Relative frequency Ri:",
    "Heads",
    "Tails",
    '.',
    " line left out ...",
    " lines left out ...",
    ChartWords{
        "  ■ Press any key to chart the relative frequency as a function of the num-",
        "    ber of tosses.",
        "    - KEY -",
        "██: Heads",
        "██: Tails",
        "Number of tosses",
        "▲ Relative frequency",
        "0.5",
        "··: 95% band",
    },
    RawListWords{"    Series ", "| Heads: ", " | Tails: ", '.'},
    ViewWords{
        '.',
        "Heads - Tails",
        "██: Heads - Tails",
        "▲ Runs",
        "██: Runs per class of the number of heads",
        "▬▬: expected (binomial law)",
        "──: normal law",
        "Number of heads after n tosses",
        "Mean of Rn(heads):   ",
        "Standard deviation:  ",
        "Outside p ± 1.96·σ:  ",
        "expected ",
        "██: Runs per longest run of equal faces",
        "▬▬: expected",
        "Longest run of equal faces",
        "Mean longest run: ",
        "██: Runs per share of the tosses with heads in the lead",
        "▬▬: arcsine law (limit law)",
        "Share with heads in the lead",
        "Mean share:          ",
        "Mean ties:           ",
        "N = %N runs, n = %n tosses",
        "The random sequence repeats after 4,294,967,296 throws",
        "··: 95% band",
        "Number of tosses",
    },
    SummaryWords{
        "  ■ Summary of all runs (N = %N, n = %n):",
        "    Relative frequency of heads at the end",
        "measured",
        "expected",
        "      Mean",
        "      Standard deviation",
        "      Minimum",
        "      Maximum",
        "    Share outside the 95% band",
        "    Mean longest run of equal faces",
        "    Mean share with heads in the lead",
        "    Mean number of ties",
        "    The random sequence repeats after 4,294,967,296 throws.",
    },
};

}  // namespace

bool ParseLanguage(std::string_view text, Language* language) {
  auto is = [&](const char* name) {
    if (text.size() != 2) return false;
    for (int i = 0; i < 2; ++i) {
      const char c = text[static_cast<std::size_t>(i)];
      if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != name[i]) return false;
    }
    return true;
  };
  if (is("de")) {
    *language = Language::German;
  } else if (is("en")) {
    *language = Language::English;
  } else {
    return false;
  }
  return true;
}

const DialogueTexts& TextsFor(Language language) { return language == Language::English ? English : German; }

}  // namespace kiraso
