/*
 * Builds the whole sheet as one string in memory; nothing here opens a file. ReportHtml picks the
 * words and the decimal mark by language, then appends head, settings, first run, charts, summary
 * and table in page order, so moving a block of code moves it on the page. Plain text goes through
 * Escaped on its way in, while the style rules, the SVG elements and the language tag are put in
 * as they come and must already be valid there. ReproducingCommand supplies the command shown
 * under the settings, and Base64 carries a chart that has no SVG elements.
 */
#include "app/report.hpp"

#include <cstdio>

#include "app/probability.hpp"
#include "app/series_summary.hpp"
#include "app/texts.hpp"
#include "chart/chart_views.hpp"
#include "chart/svg_chart.hpp"

namespace kiraso {

namespace {

// The sheet's own words.
struct ReportWords {
  // Both tables below fill these fields by position, and all have the same type: two swapped
  // entries still compile and show the wrong word, and one left out at the end becomes a null
  // pointer.
  const char* Lang;
  const char* Title;
  const char* Parameters;
  const char* Throws;
  const char* Runs;
  const char* Seed;
  const char* Probability;
  const char* Command;
  const char* FirstRun;
  const char* Chart;
  const char* AllRuns;
  const char* FirstRuns;
  const char* Run;
  const char* Kopf;
  const char* Zahl;
  const char* RelativeKopf;
  const char* RelativeZahl;
  const char* FurtherRuns;  // %1 runs
  const char* InTable;      // %1 the file
  const char* ChartOf;      // %1 the view
};

// The umlauts go out byte for byte under the page's charset utf-8, so narrow strings must be
// compiled as UTF-8.
constexpr ReportWords kGermanWords = {
    "de", "Münzwurf mit Kiraso", "Einstellungen", "Würfe je Serie n", "Serien N", "Startwert",
    "Wahrscheinlichkeit für Kopf p", "Dieselben Serien noch einmal, ohne Dialog", "Die erste Serie", "Grafik",
    "Alle Serien", "Die ersten Serien", "Serie", "Kopf", "Zahl", "rel. Häufigkeit Kopf", "rel. Häufigkeit Zahl",
    "Dazu %1 weitere Serien.", "Alle Serien stehen in %1.", "Grafik: %1",
};

constexpr ReportWords kEnglishWords = {
    "en", "Coin tossing with Kiraso", "Settings", "Tosses per run n", "Runs N", "Seed",
    "Probability of heads p", "The same runs again, without the dialogue", "The first run", "Chart",
    "All runs", "The first runs", "Run", "Heads", "Tails", "rel. frequency heads", "rel. frequency tails",
    "And %1 more runs.", "Every run is in %1.", "Chart: %1",
};

std::string Escaped(std::string_view text) { return XmlEscaped(text); }

// Four decimals with the language's mark: 1.0 / 3 with ',' gives "0,3333". The buffer is ample for
// the relative frequencies it gets here; snprintf would cut a longer text rather than overrun it.
std::string Decimal(double value, char mark) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", value);
  std::string out = text;
  for (char& c : out) {
    if (c == '.') c = mark;
  }
  return out;
}

// A word of the command line as a shell takes it back.
std::string ShellWord(std::string_view word) {
  // An empty word counts as not plain and becomes '', since without quotes it would vanish from
  // the command line.
  bool plain = !word.empty();
  for (const char c : word) {
    // A list of what may stand bare, so whatever is not on it gets quoted: blanks, dollar signs,
    // and the bytes of non-ASCII characters too. With '=' and ',' on it, an option such as
    // --show=a,b stays readable.
    plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      std::string_view("-_=.,/:+%@").find(c) != std::string_view::npos);
  }
  if (plain) return std::string(word);
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote in the word closes them, adds \' and
  // opens them again: it's becomes 'it'\''s'.
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// A view's heading: its title as its chart writes it, and the name --show
// knows it by.
std::string ViewTitle(const DialogueTexts& texts, const std::string& name) {
  // The name itself is the fallback: a view that matches none of the cases keeps it as its
  // heading.
  std::string_view title = name;
  if (name == ViewName(ChartView::Frequency)) {
    title = texts.Chart.AxisTitle;
    // The arrow belongs to the axis, so a heading drops it. The cut is counted in bytes, four
    // here: three for the arrow in UTF-8 and one for the blank.
    const std::string_view arrow = "▲ ";
    if (title.starts_with(arrow)) title.remove_prefix(arrow.size());
  } else if (name == ViewName(ChartView::Difference)) {
    title = texts.Views.Difference;
  } else if (name == ViewName(ChartView::Histogram)) {
    title = texts.Views.HistogramCaption;
  } else if (name == ViewName(ChartView::Streaks)) {
    title = texts.Views.StreaksCaption;
  } else if (name == ViewName(ChartView::Leads)) {
    title = texts.Views.LeadsCaption;
  }
  // Title and name are equal when no case matched; the test avoids a heading that says the name
  // twice.
  return title == name ? name : std::string(title) + " (" + name + ")";
}

}  // namespace

bool IsReportName(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.rfind('/');
  // The last dot must come after the last slash, or it belongs to a folder: "dir.html/sheet" is
  // refused. Only '/' counts as a separator.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return false;
  std::string extension(path.substr(dot + 1));
  // Lower case by hand for A to Z alone, so the result does not depend on the locale.
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return extension == "html" || extension == "htm";
}

std::string ReproducingCommand(const Settings& settings, std::int32_t throwCount, std::uint32_t runs,
                               std::uint32_t firstSeed) {
  // Throws, runs and seed come from the caller and are written out even where they equal a
  // default, so the command does not depend on defaults or on a newly drawn seed.
  std::vector<std::string> words = {"kiraso", "--throws=" + std::to_string(throwCount),
                                    "--runs=" + std::to_string(runs), "--seed=" + std::to_string(firstSeed)};
  // The user's own text rather than the threshold or the double: "1/6" has no finite decimal form,
  // and parsing the same text again gives the same threshold.
  if (!settings.Probability.Written.empty()) words.push_back("--probability=" + settings.Probability.Written);
  if (!settings.Views.empty()) {
    // One option with the names joined by commas, in the order of the settings; no views in the
    // settings means no --show at all.
    std::string list = "--show=";
    for (std::size_t i = 0; i < settings.Views.size(); ++i) {
      if (i > 0) list.push_back(',');
      list.append(ViewName(settings.Views[i]));
    }
    words.push_back(list);
  }
  if (settings.Band) words.push_back("--band");
  if (settings.MarkFirst) words.push_back("--mark-first");
  if (settings.Projector) words.push_back("--palette=projector");
  if (settings.Stats) words.push_back("--stats");
  // German adds no word, so the command relies on German being the language when none is named.
  if (settings.Lang == Language::English) words.push_back("--lang=en");
  std::string line;
  // Quoting comes last and word by word, so the blanks between the words stay outside the quotes.
  for (const std::string& word : words) {
    if (!line.empty()) line.push_back(' ');
    line.append(ShellWord(word));
  }
  return line;
}

std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Exactly the final length, as each begun group of three bytes makes four digits: 4 bytes give
  // (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap around to a huge number for an empty or
  // one-byte input.
  for (; i + 2 < bytes.size(); i += 3) {
    // Without the casts a byte from 0x80 up could be negative as a char and spill ones over its
    // neighbours; the first byte of a PNG file, 0x89, is already such a byte.
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    // The shift binds tighter than the &, so this takes six bits at a time from the top: "Man"
    // gives "TWFu".
    for (int shift : {18, 12, 6, 0}) out += kDigits[v >> shift & 63];
  }
  // One byte left over: its 8 bits fill one digit and two bits of the next, the rest being zeros,
  // and "==" completes the group: "M" gives "TQ==". With no rest neither branch runs, and empty
  // input gives an empty string.
  if (i + 1 == bytes.size()) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    out += kDigits[v >> 18 & 63];
    out += kDigits[v >> 12 & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    // Two bytes left over make 16 bits, so three digits and one '=': "Ma" gives "TWE=".
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kDigits[v >> 18 & 63];
    out += kDigits[v >> 12 & 63];
    out += kDigits[v >> 6 & 63];
    out += '=';
  }
  return out;
}

std::string ReportHtml(const Settings& settings, const ReportContents& contents) {
  const bool english = settings.Lang == Language::English;
  const ReportWords& w = english ? kEnglishWords : kGermanWords;
  const DialogueTexts& texts = TextsFor(settings.Lang);
  const char mark = texts.DecimalMark;
  const std::string title = std::string(w.Title) + (settings.ReportDate.empty() ? "" : ", " + settings.ReportDate);
  std::string out;
  out += "<!DOCTYPE html>\n<html lang=\"";
  out += w.Lang;
  // The charset stands ahead of the title because HTML wants it within the first 1024 bytes,
  // before text that depends on it.
  out += "\">\n<head>\n<meta charset=\"utf-8\">\n";
  // Nothing is fetched from anywhere: the sheet holds all it shows.
  out += "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
         "img-src data:\">\n";
  out += "<title>" + Escaped(title) + "</title>\n<style>\n";
  out += "@page{size:A4 portrait;margin:14mm 16mm}\n"
         "body{font-family:'DejaVu Sans','Liberation Sans',Arial,sans-serif;font-size:10pt;line-height:1.3;"
         "color:#000;background:#fff;max-width:180mm;margin:0 auto}\n"
         "h1{font-size:15pt;margin:0 0 3mm}h2{font-size:11.5pt;margin:4mm 0 1.5mm}\n"
         "dl{display:grid;grid-template-columns:max-content auto;gap:0.5mm 4mm;margin:0}dt{font-weight:bold}dd{margin:0}\n"
         "pre,code{font-family:'DejaVu Sans Mono','Liberation Mono',monospace;font-size:8.5pt}\n"
         "pre{margin:0;white-space:pre-wrap}\n"
         "figure{margin:0;break-inside:avoid}figure svg,figure img{display:block;width:100%;height:auto}\n"
         "table{border-collapse:collapse;font-size:7.5pt;width:100%}\n"
         "th,td{border:0.2mm solid #888;padding:0 1.5mm;text-align:right}\n"
         ".runs{columns:2;column-gap:6mm}.runs table{break-inside:auto}\n"
         "section{break-inside:avoid}\n";
  // The chart rules, made from the report's palette, stand once in the head, where all inline SVG
  // on the page shares them.
  out += SvgRecorder::StyleRules(contents.Colors);
  out += "</style>\n</head>\n<body>\n";
  out += "<h1>" + Escaped(title) + "</h1>\n";

  // The parameters, and how to make the same runs again.
  out += "<section>\n<h2>" + Escaped(w.Parameters) + "</h2>\n<dl>\n";
  out += "<dt>" + Escaped(w.Throws) + "</dt><dd>" + std::to_string(contents.ThrowCount) + "</dd>\n";
  out += "<dt>" + Escaped(w.Runs) + "</dt><dd>" + std::to_string(contents.Runs) + "</dd>\n";
  out += "<dt>" + Escaped(w.Seed) + "</dt><dd>" + std::to_string(contents.FirstSeed) + "</dd>\n";
  // Shown with the sheet's decimal mark, whereas the command below keeps the user's spelling: the
  // sheet may say 0,3 and the command 0.3.
  out += "<dt>" + Escaped(w.Probability) + "</dt><dd>" + Escaped(ProbabilityText(settings.Probability, mark)) +
         "</dd>\n</dl>\n";
  out += "<p>" + Escaped(w.Command) + ":<br><code>" +
         Escaped(ReproducingCommand(settings, contents.ThrowCount, contents.Runs, contents.FirstSeed)) +
         "</code></p>\n</section>\n";

  out += "<section>\n<h2>" + Escaped(w.FirstRun) + "</h2>\n<pre>";
  // Inside <pre> the line ends and the runs of blanks survive, which keeps the columns of the
  // summary aligned.
  for (const std::string& line : contents.FirstRunSummary) out += Escaped(line) + "\n";
  out += "</pre>\n</section>\n";

  for (const ReportView& view : contents.Views) {
    const std::string caption = Fill(w.ChartOf, {ViewTitle(texts, view.Name)});
    out += "<h2>" + Escaped(caption) + "</h2>\n<figure>\n";
    // SVG wins when a view brings both forms; the PNG is used only when there are no elements.
    if (!view.SvgElements.empty()) {
      // The elements are a fragment without a root, so the <svg> is supplied here. Its viewBox
      // must match the 640 x 480 units they are drawn in, while the style sheet scales it to the
      // page width. The background rectangle comes first because SVG paints in document order and
      // it would otherwise cover the chart.
      out += "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 640 480\" role=\"img\" aria-label=\"" +
             Escaped(caption) + "\">\n<rect width=\"640\" height=\"480\" class=\"f0\"/>\n";
      out += view.SvgElements;
      out += "</svg>\n";
    } else {
      out += "<img alt=\"" + Escaped(caption) + "\" src=\"data:image/png;base64," + Base64(view.Png) + "\">\n";
    }
    out += "</figure>\n";
  }

  // The summary of all runs, as --stats writes it.
  if (!contents.Statistics.empty()) {
    // The expected values follow from the threshold in the settings, so these must be the settings
    // the runs were thrown with.
    const SeriesSummary summary =
        SummarizeRuns(contents.Statistics, contents.ThrowCount, settings.Probability.Threshold);
    out += "<section>\n<h2>" + Escaped(w.AllRuns) + "</h2>\n<pre>";
    for (const std::string& line : SummaryScreenLines(summary, texts)) out += Escaped(line) + "\n";
    out += "</pre>\n</section>\n";
  }

  // The first 100 runs.
  const std::size_t shown = std::min<std::size_t>(100, contents.Statistics.size());
  out += "<h2>" + Escaped(w.FirstRuns) + "</h2>\n<div class=\"runs\">\n<table>\n<thead><tr><th>" + Escaped(w.Run) +
         "</th><th>" + Escaped(w.Kopf) + "</th><th>" + Escaped(w.Zahl) + "</th><th>" + Escaped(w.RelativeKopf) +
         "</th><th>" + Escaped(w.RelativeZahl) + "</th></tr></thead>\n<tbody>\n";
  // A double, so that kopf / n below is no whole-number division; 1 stands in for a throw count of
  // zero to avoid dividing by it.
  const double n = contents.ThrowCount > 0 ? contents.ThrowCount : 1;
  for (std::size_t r = 0; r < shown; ++r) {
    const std::int32_t kopf = contents.Statistics[r].Kopf;
    // Derived rather than read, so both counts add up to the throw count: 4 Kopf in 10 throws
    // leave 6 Zahl, shown as 0.4000 and 0.6000.
    const std::int32_t zahl = contents.ThrowCount - kopf;
    out += "<tr><td>" + std::to_string(r + 1) + "</td><td>" + std::to_string(kopf) + "</td><td>" +
           std::to_string(zahl) + "</td><td>" + Decimal(kopf / n, mark) + "</td><td>" + Decimal(zahl / n, mark) +
           "</td></tr>\n";
  }
  out += "</tbody>\n</table>\n</div>\n";
  // Cannot wrap, since shown is at most the size: 250 runs leave 150 to mention.
  const std::size_t further = contents.Statistics.size() - shown;
  if (further > 0 || !settings.RunsCsv.empty()) {
    out += "<p>";
    if (further > 0) out += Escaped(Fill(w.FurtherRuns, {std::to_string(further)}));
    // The blank separates the two sentences, so it is written only when both are there.
    if (further > 0 && !settings.RunsCsv.empty()) out += ' ';
    if (!settings.RunsCsv.empty()) out += Escaped(Fill(w.InTable, {settings.RunsCsv}));
    out += "</p>\n";
  }
  out += "</body>\n</html>\n";
  return out;
}

}  // namespace kiraso
