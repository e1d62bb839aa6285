/*
 * Holds the program's wording in German and English and picks, fills and translates it.
 * ParseLanguage turns a language code into a Language, and TextsFor and MessagesFor map that to
 * one of two constant tables. A message with numbered placeholders is completed by Fill, while
 * ReasonIn puts the reason for a failed file operation into German, so that its result can be one
 * of the values given to Fill. Nothing here is modified after it is set up; the functions hand out
 * references to the tables or build new strings.
 */
#include "app/texts.hpp"

#include <cerrno>
#include <clocale>
#include <cstring>
#include <locale.h>

namespace kiraso {

namespace {

// The entries are matched to the members of DialogueTexts by position alone, so a new text has to
// go to the same place here, in the English table and in the type. Two neighbouring strings that
// change places still compile and only show up on the screen. The four empty groups at the end
// take whatever defaults their types declare, so their German wording is changed there and not in
// this table. %N is a letter placeholder, which Fill does not replace.
const DialogueTexts kGerman = {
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

// Heads and Tails for Kopf and Zahl, a decimal point, plain quotes (code
// page 437 has no typographic ones), and the same rows and indents as the
// German, each broken between words where English breaks.
const DialogueTexts kEnglish = {
    "■ Kiraso 1.oo",
    {"  ■ This program simulates the tossing of a coin and evaluates the random data",
     "    obtained by statistical means. For this, please set the number of",
     "    \"coin tosses\" n."},
    "    n = ",
    "    n must lie between 1 and %N.",
    {"  ■ You can have the process run more than once. If you wish to do so,",
     "    enter a value >1."},
    "    Number of runs = ",
    {"  ■ Kiraso 1.oo will now begin to determine the random values. If you like,",
     "    all the random values of the first run will be shown on the",
     "    monitor."},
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
        "  ■ Press any key to chart the relative frequency as a function of the",
        "    number of tosses.",
        "    - KEY -",
        "██: Heads",
        "██: Tails",
        "Number of tosses",
        "▲ Relative frequency",
        "0.5",
        "··: 95% band",
        "Run 1",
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
        "N = %N %R, n = %n %T",
        "The random sequence repeats after 4,294,967,296 throws",
        "··: 95% band",
        "Number of tosses",
        "██: Run 1",
        "runs",
        "run",
        "tosses",
        "toss",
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


// Matched by position to MessageTexts. Literals without a comma between them join into one text,
// as in the long help; a comma forgotten between two messages would merge them and move every
// later one up a place. %1 and %2 stand for values in the order the caller passes them, so a
// translation may move them within a sentence but not renumber them. The help spells out its
// limits (7649999, 65535, 5000) in digits, while the messages refusing a bad count get theirs as
// %1; a changed limit therefore needs the help edited in both languages.
const MessageTexts kGermanMessages = {
    "Aufruf: kiraso [OPTION]...\n"
        "  oder:  kiraso --throws=n --runs=N [--raw-list] [OPTION]...\n"
        "Wirft eine Münze n-mal je Serie in N Serien, zeigt die Häufigkeiten von Kopf\n"
        "und Zahl und zeichnet ihre laufende relative Häufigkeit für jede Serie.\n"
        "\n"
        "Optionen:\n"
        "  -c, --chart=ART        wo die Grafik erscheint: auto (Vorgabe), kitty,\n"
        "                         sixels, iterm, symbols, window oder none;\n"
        "                         auch KIRASO_CHART=ART\n"
        "  -o, --save-chart=DATEI\n"
        "                         die fertige Grafik in DATEI schreiben: als PNG mit\n"
        "                         16 Farben, als SVG, wenn DATEI auf .svg endet\n"
        "                         (höchstens 5000 Serien)\n"
        "  -s, --seed=N           den Zufallsgenerator mit N starten (32 Bit, dezimal\n"
        "                         oder 0x hexadezimal) statt mit der Uhrzeit\n"
        "      --symbols=SATZ     die Blöcke einer Grafik aus Zeichen: quad (2 x 2,\n"
        "                         die Vorgabe), sextant (2 x 3) oder braille\n"
        "                         (2 x 4 Punkte, eine Farbe je Zeichen)\n"
        "  -p, --probability=P    die Wahrscheinlichkeit für Kopf, über 0 und unter 1:\n"
        "                         Ziffern mit Komma oder Punkt (0,3, 0.3, ,3) oder ein\n"
        "                         Bruch (1/6); ohne die Option eine faire Münze\n"
        "      --band             das Band zeichnen, in dem die Münze mit 95 %\n"
        "                         Wahrscheinlichkeit bleibt, punktiert über den Kurven\n"
        "      --palette=PALETTE  die Farben jeder Grafik: default (die des Originals)\n"
        "                         oder projector (auf Weiß, für Beamer und Papier)\n"
        "      --mark-first       die erste Serie (deren Auswertung zu sehen war)\n"
        "                         hervorheben: ihre Kurven nach der letzten noch\n"
        "                         einmal, in einer Balkenansicht ihren Balken\n"
        "      --pace=S           die erste Grafik langsam wachsen lassen: jede Serie\n"
        "                         über S Sekunden (0,1 bis 60), oder step: eine Serie\n"
        "                         je Taste; Leertaste hält an, Eingabe zeichnet den\n"
        "                         Rest sofort; gilt nicht mit --chart=none und ohne\n"
        "                         Dialog\n"
        "      --report=DATEI     ein Blatt zum Austeilen als HTML in DATEI (.html):\n"
        "                         Einstellungen, Grafiken, Auswertung aller Serien\n"
        "      --csv=DATEI        eine Zeile je Serie (Anzahlen und relative\n"
        "                         Häufigkeiten) als CSV in DATEI schreiben\n"
        "      --curves-csv=DATEI\n"
        "                         jeden Eintrag der Kurven jeder Serie als CSV in\n"
        "                         DATEI schreiben\n"
        "      --lang=SPRACHE     die Sprache aller Texte: de (Vorgabe) oder en\n"
        "      --wait-at-end      nach dem Ende des Dialogs auf eine Taste warten, bevor\n"
        "                         das Programm endet (für ein Fenster, das sich dann\n"
        "                         schließt)\n"
        "      --show=LISTE       die Ansichten der Grafik, in dieser Folge: frequency\n"
        "                         (Vorgabe), difference, histogram, streaks, leads\n"
        "      --stats            eine Zusammenfassung aller Serien nach der Grafik;\n"
        "                         mit --csv auch längste Folge, Gleichstände und\n"
        "                         Führung jeder Serie\n"
        "      --throws=n         ohne Dialog und ohne Terminal rechnen: n Würfe je\n"
        "                         Serie (1 bis 7649999) ...\n"
        "      --runs=N           ... in N Serien (1 bis 65535); die Auswertung der\n"
        "                         ersten Serie geht auf die Standardausgabe, Grafik\n"
        "                         und Tabellen in ihre Dateien; --chart gilt nicht\n"
        "      --raw-list         mit --throws und --runs: die Urliste der ersten\n"
        "                         Serie vor ihrer Auswertung\n"
        "  -h, --help             diese Hilfe zeigen und beenden\n"
        "  -V, --version          die Version zeigen und beenden\n"
        "\n"
        "Lange Optionen dürfen auf jeden eindeutigen Anfang gekürzt werden; ihr Wert\n"
        "folgt nach '=' oder als nächstes Wort.\n"
        "\n"
        "Rückgabewerte: 0 fertig, 1 die Grafik konnte nicht gezeigt oder gespeichert\n"
        "oder eine Datei nicht geschrieben werden, 2 falsche Option, 106 eine Zahl-\n"
        "eingabe, die keine Zahl ist, 255 die Abbruchtaste (Strg-C).\n",
    "Copyright (C) 2026 Die Kiraso-Entwickler\n"
    "Lizenz MIT: siehe die Datei LICENSE.\n",
    "Mehr dazu mit 'kiraso --help'.\n",
    "unbekannte Option '%1'",
    "ungültige Option -- '%1'",
    "Option '%1' ist mehrdeutig; möglich sind:%2",
    "Option '%1' braucht einen Wert",
    "Option '%1' nimmt keinen Wert",
    "Option '%1' braucht einen Dateinamen",
    "unerwartetes Argument '%1'",
    "unbekannte Grafikart '%1'",
    "unbekannter Zeichensatz '%1' (quad, sextant oder braille)",
    "unbekannte Sprache '%1' (de oder en)",
    "Option '%1' nimmt eine 32-Bit-Zahl, dezimal oder 0x hexadezimal, nicht '%2'",
    "--throws nimmt die Anzahl der Würfe je Serie, eine ganze Zahl von 1 bis %1, nicht '%2'",
    "--runs nimmt die Anzahl der Serien, eine ganze Zahl von 1 bis %1, nicht '%2'",
    "Option '%1' nimmt die Wahrscheinlichkeit für Kopf, über 0 und unter 1, als 0,3, 0.3, ,3 oder 1/6, nicht '%2'",
    "unbekannte Farbpalette '%1' (default oder projector)",
    "Option '%1' speichert die Grafik als .png oder .svg (ohne Endung: PNG), nicht als '%2'",
    "Option '%1' nimmt Sekunden von 0,1 bis 60 (wie 2 oder 0,5) oder step, nicht '%2'",
    "Option '%1' schreibt den Bericht in eine Datei auf .html oder .htm, nicht '%2'",
    "--throws braucht --runs",
    "--runs braucht --throws",
    "--raw-list braucht --throws und --runs",
    "KIRASO_CHART: unbekannte Grafikart '%1', nicht beachtet; es gilt auto",
    "?save-chart= nimmt einen Dateinamen, der auf .png endet, nicht '%1'",
    "das Grafikfenster braucht eine Anzeige, und weder DISPLAY noch WAYLAND_DISPLAY ist gesetzt",
    "kann die Grafik nicht nach '%1' schreiben: %2",
    "kann die Tabelle nicht nach '%1' schreiben: %2",
    "kann den Bericht nicht nach '%1' schreiben: %2",
    "kann die Grafik hier nicht speichern",
    "kann hier keine Dateien schreiben",
    "kann nicht auf die Standardausgabe schreiben: %1",
    "nicht genug Speicher",
    "eine Grafik von mehr als %1 Serien wird nicht als SVG gespeichert",
    "die Grafikart %1 geht hier nicht: %2",
    "das Terminal hat nicht binnen %1 s geantwortet",
    "das Terminal zeigt keine kitty-Grafik",
    "das Terminal zeigt keine Sixel-Grafik",
    "Sixel-Grafik kommt nicht durch tmux oder screen, Symbole schon (--chart=symbols)",
    "der X-Server von DISPLAY=%1 antwortet nicht",
    "unter DISPLAY=%1 ist kein X-Server",
    "Fenster schließen: beliebige Taste",
    "%1 und %2 nennen dieselbe Datei '%3'",
    "die Standardausgabe",
    "Kiraso braucht ein Terminal von mindestens 80 x 16 Zeichen.\n"
    "Jetzt: %1 x %2.\n"
    "Bitte vergrößern Sie es, oder beenden Sie mit Strg-C.\n"
    "\n"
    "Kiraso needs a terminal of 80 x 16 or more. Enlarge it, or quit with Ctrl-C.",
    "unbekannte Ansicht '%1' (frequency, difference, histogram, streaks oder leads)",
    "--show nimmt eine Liste von Ansichten, durch Kommas getrennt, ohne leere Namen",
    "Ansicht '%1' zweimal in --show genannt",
};

// Has to keep the order of the German table and give each number the same meaning, because the
// caller passes the same values whichever table it got. In the message on ambiguous options no
// space stands before %2, so the list put there has to begin with its own. The message about the
// terminal's size is in English alone here, whereas the German table carries both languages in
// that place.
const MessageTexts kEnglishMessages = {
    "Usage: kiraso [OPTION]...\n"
        "  or:  kiraso --throws=n --runs=N [--raw-list] [OPTION]...\n"
        "Throws a coin n times per run for N runs, shows the frequencies of Kopf and\n"
        "Zahl, and charts their running relative frequency for every run.\n"
        "\n"
        "Options:\n"
        "  -c, --chart=MODE       where the chart is shown: auto (default), kitty,\n"
        "                         sixels, iterm, symbols, window or none;\n"
        "                         also KIRASO_CHART=MODE\n"
        "  -o, --save-chart=FILE  write the finished chart to FILE as a 16-colour PNG,\n"
        "                         or as SVG when FILE ends in .svg (5000 runs at most)\n"
        "  -s, --seed=N           seed the random source with N (32-bit, decimal or\n"
        "                         0x hex) instead of the time of day\n"
        "      --symbols=SET      the blocks of a chart drawn in characters: quad\n"
        "                         (2 x 2, the default), sextant (2 x 3) or braille\n"
        "                         (2 x 4 dots, one colour a cell)\n"
        "  -p, --probability=P    the probability of Kopf, above 0 and below 1: digits\n"
        "                         with a point or comma (0.3, 0,3, .3) or a fraction\n"
        "                         (1/6); one half (a fair coin) by default\n"
        "      --band             draw the band the coin stays inside with 95 %\n"
        "                         probability, dotted over the curves\n"
        "      --palette=PALETTE  the colours of every chart: default (the original's)\n"
        "                         or projector (on white, for projectors and paper)\n"
        "      --mark-first       mark the first run (whose summary was shown): its\n"
        "                         curves drawn once more after the last one, in a\n"
        "                         bar view the bar that holds it\n"
        "      --pace=S           let the first chart grow slowly: each run over S\n"
        "                         seconds (0.1 to 60), or step: one run a key; Space\n"
        "                         pauses, Enter draws the rest at once; ignored in a\n"
        "                         batch run and with --chart=none\n"
        "      --report=FILE      a sheet to hand out as HTML in FILE (.html): the\n"
        "                         settings, the charts, the summary of all runs\n"
        "      --csv=FILE         write one row per run (counts and relative\n"
        "                         frequencies) to FILE as CSV\n"
        "      --curves-csv=FILE  write every entry of every run's curves to FILE as CSV\n"
        "      --lang=LANG        the language of every text: de (default) or en\n"
        "      --wait-at-end      after the dialogue's end, wait for a key before the\n"
        "                         program ends (for a window that closes then)\n"
        "      --show=LIST        the chart's views, in this order: frequency (the\n"
        "                         default), difference, histogram, streaks, leads\n"
        "      --stats            a summary of all runs after the chart; with --csv,\n"
        "                         each run's longest run, ties and lead as well\n"
        "      --throws=n         run without the dialogue and without a terminal: n\n"
        "                         throws per run (1 to 7649999) ...\n"
        "      --runs=N           ... for N runs (1 to 65535); the first run's summary\n"
        "                         goes to standard output, the chart and tables to\n"
        "                         their files; --chart is ignored\n"
        "      --raw-list         with --throws and --runs: the first run's raw list\n"
        "                         before its summary\n"
        "  -h, --help             show this help and exit\n"
        "  -V, --version          show the version and exit\n"
        "\n"
        "Long options may be shortened to any unique beginning, and their argument\n"
        "may follow after '=' or as the next word.\n"
        "\n"
        "Exit codes: 0 done, 1 the chart could not be shown or saved or a file not\n"
        "written, 2 bad option, 106 a number entry that is not a number, 255 the break\n"
        "key (Ctrl-C).\n",
    "Copyright (C) 2026 The Kiraso developers\n"
    "License MIT: see the file LICENSE.\n",
    "Try 'kiraso --help' for more information.\n",
    "unrecognized option '%1'",
    "invalid option -- '%1'",
    "option '%1' is ambiguous; possibilities:%2",
    "option '%1' requires an argument",
    "option '%1' doesn't allow an argument",
    "option '%1' needs a file name",
    "unexpected argument '%1'",
    "unknown chart mode '%1'",
    "unknown symbol set '%1' (quad, sextant or braille)",
    "unknown language '%1' (de or en)",
    "option '%1' takes a 32-bit number, decimal or 0x hexadecimal, not '%2'",
    "--throws takes the number of throws per run, a whole number from 1 to %1, not '%2'",
    "--runs takes the number of runs, a whole number from 1 to %1, not '%2'",
    "option '%1' takes the probability of Kopf, above 0 and below 1, as 0.3, 0,3, .3 or 1/6, not '%2'",
    "unknown palette '%1' (default or projector)",
    "option '%1' saves the chart as .png or .svg (no extension: PNG), not as '%2'",
    "option '%1' takes seconds from 0.1 to 60 (as 2 or 0.5) or step, not '%2'",
    "option '%1' writes the report to a file ending in .html or .htm, not '%2'",
    "--throws needs --runs",
    "--runs needs --throws",
    "--raw-list needs --throws and --runs",
    "KIRASO_CHART: unknown chart mode '%1' ignored; using auto",
    "?save-chart= takes a file name ending in .png, not '%1'",
    "the chart window needs a display, and neither DISPLAY nor WAYLAND_DISPLAY is set",
    "cannot write chart to '%1': %2",
    "cannot write table to '%1': %2",
    "cannot write report to '%1': %2",
    "cannot save the chart here",
    "cannot write files here",
    "cannot write to standard output: %1",
    "out of memory",
    "a chart of more than %1 runs is not saved as SVG",
    "the chart mode %1 cannot be had here: %2",
    "the terminal did not answer within %1 s",
    "the terminal does not show kitty graphics",
    "the terminal does not show sixel graphics",
    "sixel graphics do not pass through tmux or screen, symbols do (--chart=symbols)",
    "the X server of DISPLAY=%1 does not answer",
    "there is no X server at DISPLAY=%1",
    "Press any key to close",
    "%1 and %2 name the same file '%3'",
    "standard output",
    "Kiraso needs a terminal of 80 x 16 or more.\n"
    "Now: %1 x %2.\n"
    "Please enlarge it, or quit with Ctrl-C.",
    "unknown view '%1' (frequency, difference, histogram, streaks or leads)",
    "--show takes a comma-separated list of views without empty names",
    "view '%1' named twice in --show",
};

// The reasons a user meets when a file cannot be written, in German; the
// English ones are the system's own texts and the program's.
struct GermanReason {
  // Decides which of the two kinds an entry is. Error codes are never 0, so 0 is free to mark the
  // program's own reasons; for other entries English stays empty and the text is fetched from the
  // system when it is compared.
  int Errno;                 // 0 for the program's own reasons
  std::string_view English;  // for those: their text
  std::string_view German;
};

// The program's own texts are compared byte for byte, so rewording one where it is raised without
// changing it here makes it appear in English. Some entries overlap: in the C locale of common
// systems EACCES reads "Permission denied", which is also how the long reason about the folder
// begins. That one still comes out wholly in German, because ReasonIn tries complete texts over
// the whole table before it tries beginnings. A new entry may therefore extend an existing one,
// wherever it stands in the list.
const GermanReason kGermanReasons[] = {
    {EACCES, {}, "Keine Berechtigung"},
    {EPERM, {}, "Nicht erlaubt"},
    {ENOENT, {}, "Datei oder Ordner nicht gefunden"},
    {ENOTDIR, {}, "Ist kein Ordner"},
    {EISDIR, {}, "Ist ein Ordner"},
    {ENOSPC, {}, "Kein Platz mehr auf dem Gerät"},
    {EDQUOT, {}, "Speicherkontingent überschritten"},
    {EFBIG, {}, "Datei zu groß"},
    {EROFS, {}, "Dateisystem nur lesbar"},
    {ELOOP, {}, "Zu viele symbolische Verknüpfungen hintereinander"},
    {ENAMETOOLONG, {}, "Dateiname zu lang"},
    {EIO, {}, "Ein-/Ausgabefehler"},
    {EMFILE, {}, "Zu viele offene Dateien"},
    {ENOMEM, {}, "Nicht genug Speicher"},
    {EPIPE, {}, "Die Gegenseite hat die Leitung geschlossen"},
    {EBADF, {}, "Ungültiger Dateideskriptor"},
    {ETXTBSY, {}, "Datei wird gerade ausgeführt"},
    {0, "no file name given", "kein Dateiname angegeben"},
    {0, "not a regular file", "keine gewöhnliche Datei"},
    {0, "write failed", "Schreiben fehlgeschlagen"},
    {0, "out of memory", "nicht genug Speicher"},
    {0, "libpng16.so.16 cannot be loaded", "libpng16.so.16 kann nicht geladen werden"},
    {0,
     "the path leads through a symbolic link in a sticky folder that others may write to, and the link belongs "
     "neither to you nor to the folder's owner",
     "der Pfad führt über eine symbolische Verknüpfung in einem Ordner mit Sticky-Bit, in den andere schreiben "
     "dürfen, und sie gehört weder Ihnen noch dem Besitzer des Ordners"},
    {0, "Permission denied (the folder does not let a new file be made in it, and the file is replaced by a new one)",
     "Keine Berechtigung (der Ordner lässt keine neue Datei anlegen, und die Datei wird durch eine neue ersetzt)"},
    {0, "the browser could not encode the chart as PNG", "der Browser konnte die Grafik nicht als PNG kodieren"},
};

}  // namespace

// Accepts exactly two letters in either case: "de", "DE" and "En" work, while "", "deu" and
// "de_DE" are refused. The pointer is written through on success without a test for null, so it
// must point to a Language.
bool ParseLanguage(std::string_view text, Language* language) {
  auto is = [&](const char* name) {
    // Keeps the two index accesses below within the text, and makes longer words fail instead of
    // matching by their beginning.
    if (text.size() != 2) return false;
    for (int i = 0; i < 2; ++i) {
      const char c = text[static_cast<std::size_t>(i)];
      // Only the user's side is folded, so the codes passed to the lambda must be lower case. 'D'
      // is 68 and becomes 68 - 65 + 97 = 100, which is 'd'. The arithmetic covers A to Z alone and
      // asks no locale, so the result is the same under every setting; other bytes are compared as
      // they are.
      if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != name[i]) return false;
    }
    return true;
  };
  // A further language needs its own branch here and also a case in TextsFor and MessagesFor,
  // which would otherwise answer it with German.
  if (is("de")) {
    *language = Language::German;
  } else if (is("en")) {
    *language = Language::English;
  } else {
    // Nothing has been stored at this point, so the caller's variable keeps the value it had
    // before the call.
    return false;
  }
  return true;
}

// German is the fallback for every value but English. The reference leads to a constant table that
// lasts until the program ends, so a caller can keep it without copying the texts.
const DialogueTexts& TextsFor(Language language) { return language == Language::English ? kEnglish : kGerman; }

}  // namespace kiraso

namespace kiraso {

// Makes the same choice as TextsFor, so the dialogue and the messages agree as long as both are
// asked with the same language.
const MessageTexts& MessagesFor(Language language) {
  return language == Language::English ? kEnglishMessages : kGermanMessages;
}

// Goes through the pattern once from left to right and never looks again at what it has inserted,
// so a file name that itself contains "%1" comes out unchanged. With the values "a.png" and "Is a
// directory", the pattern "cannot write chart to '%1': %2" becomes "cannot write chart to 'a.png':
// Is a directory". A placeholder may occur more than once, and values without one are ignored. The
// result owns its characters, so the values need to live only for the call.
std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> values) {
  std::string out;
  // Just a starting size; the string grows by itself when the values are longer than their
  // placeholders.
  out.reserve(pattern.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    // A percent sign at the very end has no character after it and is kept as text. Testing for
    // that here is what allows the next character to be read below without running past the end.
    if (c != '%' || i + 1 == pattern.size()) {
      out += c;
      continue;
    }
    const char next = pattern[i + 1];
    // A doubled sign stands for one literal percent. Both are consumed together, so "%%1" yields
    // the text "%1" and not the first value.
    if (next == '%') {
      out += '%';
      ++i;
    } else if (next >= '1' && next <= '9' && static_cast<std::size_t>(next - '1') < values.size()) {
      // Placeholders count from 1 and the list from 0, so '2' gives index 1. The condition above
      // has already compared this index with the number of values. An initializer_list has no
      // index operator, hence the pointer from begin().
      out += values.begin()[next - '1'];
      ++i;
    } else {
      // Only the percent sign is written, and the character after it gets its turn in the next
      // round. "%N" thus passes through whole for a later step to replace, and "%3" with just two
      // values remains visible in the output.
      out += c;
    }
  }
  return out;
}

// The reason arrives as text and not as an error number, so it is recognised by comparison, in two
// passes: first the complete text, then a known beginning with something added. One combined pass
// would let a short entry claim a longer reason and leave its remainder in English.
std::string ReasonIn(Language language, std::string_view reason) {
  if (language == Language::English) return std::string(reason);
  // The system's texts as the C locale gives them, whatever the locale is.
  static const locale_t plain = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  for (const GermanReason& r : kGermanReasons) {
    // A system reason may have been worded in the C locale or in the one now in force, so both
    // wordings are tried. When newlocale has failed there is no locale object to give strerror_l,
    // and the null test skips that call. The result of std::strerror may be overwritten by a later
    // call, which is why it is compared at once and not kept.
    const bool same = r.Errno == 0 ? reason == r.English
                                   : (plain != static_cast<locale_t>(0) && reason == strerror_l(r.Errno, plain)) ||
                                         reason == std::strerror(r.Errno);
    if (same) return std::string(r.German);
  }
  // A reason with an addition ("Too many open files (the limit is ...)"):
  // its beginning is translated.
  for (const GermanReason& r : kGermanReasons) {
    // Without the C locale the system's entries are left out of this pass, while the program's own
    // texts are still tried.
    if (r.Errno != 0 && plain == static_cast<locale_t>(0)) continue;
    const std::string_view english = r.Errno == 0 ? r.English : std::string_view(strerror_l(r.Errno, plain));
    // The strict size comparison keeps the index behind the beginning within the reason. The space
    // or colon required there makes sure that the match ends at the end of a word: "write failed:
    // disk gone" has a colon at index 12, right after the 12 characters of "write failed", and is
    // accepted.
    if (reason.size() > english.size() && reason.substr(0, english.size()) == english &&
        (reason[english.size()] == ' ' || reason[english.size()] == ':')) {
      // The remainder starts with its space or colon and is appended untranslated, so the example
      // becomes "Schreiben fehlgeschlagen: disk gone".
      return std::string(r.German) + std::string(reason.substr(english.size()));
    }
  }
  // An unknown reason is passed on as it came, since a text in the wrong language still tells the
  // user more than none.
  return std::string(reason);
}

}  // namespace kiraso
