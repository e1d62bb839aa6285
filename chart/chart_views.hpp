#pragma once
// The chart's views beside the relative frequencies: Kopf - Zahl of every
// run, the spread of the final counts, the longest runs of equal faces and
// the time Kopf leads. Each is a 640 x 480 picture in the chart's style,
// drawn while its runs are computed; every view computes the series again
// from its first seed.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "chart/graphics.hpp"
#include "console/devices.hpp"
#include "sim/run_statistics.hpp"

namespace kiraso {

enum class ChartView { Frequency, Difference, Histogram, Streaks, Leads };

// "frequency", "difference", "histogram", "streaks", "leads".
std::string_view ViewName(ChartView view);

enum class ViewListError { None, Unknown, Empty, Twice };
// A comma-separated list of view names in their order. On an error *name
// holds the unknown or repeated name.
ViewListError ParseViewList(std::string_view text, std::vector<ChartView>* views, std::string* name);

// The file a view is saved to when several are: STEM-VIEW.EXT, or
// NAME-VIEW for a name without an extension.
std::string ViewFileName(const std::string& path, ChartView view);

// Whether the views pool the runs (and so can tell that they repeat).
bool ViewPoolsRuns(ChartView view);

// The views' texts, as UTF-8; German unless given otherwise.
struct ViewWords {
  char DecimalMark = ',';
  std::string_view Difference = "Kopf - Zahl";
  std::string_view DifferenceLegend = "██: Kopf - Zahl";
  std::string_view Runs = "▲ Durchläufe";
  std::string_view HistogramLegend = "██: Durchläufe je Klasse der Kopf-Anzahl";
  std::string_view BinomialLegend = "▬▬: erwartet (Binomialverteilung)";
  std::string_view NormalLegend = "──: Normalverteilung";
  std::string_view HistogramCaption = "Anzahl Kopf nach n Würfen";
  std::string_view Mean = "Mittelwert von Hn(Kopf): ";
  std::string_view Deviation = "Standardabweichung:      ";
  std::string_view Outside = "Außerhalb p ± 1,96·σ:    ";
  std::string_view Expected = "erwartet ";
  std::string_view StreaksLegend = "██: Durchläufe je längster Folge gleicher Seiten";
  std::string_view StreaksExpected = "▬▬: erwartet";
  std::string_view StreaksCaption = "Längste Folge gleicher Seiten";
  std::string_view MeanLongest = "Mittlere längste Folge: ";
  std::string_view LeadsLegend = "██: Durchläufe je Anteil der Würfe mit Kopf in Führung";
  std::string_view ArcsineLegend = "▬▬: Arkussinus-Gesetz (Grenzverteilung)";
  std::string_view LeadsCaption = "Anteil mit Kopf in Führung";
  std::string_view MeanLead = "Mittlerer Anteil:        ";
  std::string_view MeanTies = "Mittlere Gleichstände:   ";
  std::string_view SeriesLine = "N = %N %R, n = %n %T";  // %R and %T: the words below for the numbers
  std::string_view Repeats = "Die Zufallsfolge wiederholt sich nach 4.294.967.296 Würfen";
  std::string_view BandLegend = "··: 95 %-Band";
  std::string_view AxisCaption = "Anzahl der Würfe";
  std::string_view FirstRunLegend = "██: Durchlauf 1";
  std::string_view RunsWord = "Durchläufe";  // N runs, and one
  std::string_view RunWord = "Durchlauf";
  std::string_view ThrowsWord = "Würfe";  // n throws, and one
  std::string_view ThrowWord = "Wurf";
};

// The series every view is drawn from: all its runs, from the first one's seed.
struct ViewSeries {
  std::int32_t ThrowCount = 0;
  std::uint32_t FirstSeed = 0;
  std::uint32_t Runs = 0;
  std::uint64_t Threshold = kFairThreshold;  // Kopf below it
  int Threads = 0;                          // 0 chooses
  bool Band = false;                        // the difference view's 95 % band
  bool MarkFirst = false;                   // the first run marked in colour 9, with its legend
};

// Whether N x n goes past the generator's period, so that runs repeat.
bool RunsRepeat(std::int32_t throwCount, std::uint32_t runs);

class ChartPacer;

// Draws a view (not the frequency chart) on the opened graphics: its frame,
// then its runs as they are computed, presenting as the screen's pace
// allows and always at the end. With MarkFirst the first run's curve is
// drawn once more in colour 9 after the last run, or the bar that holds it
// is drawn in colour 9, and a legend in colour 9 names it. `keyboard` may be null; a break stops the
// runs and gives false. `statistics` (may be null) holds the runs'
// statistics once computed, and is used instead of computing them again.
// With a `pacer` (may be null) the runs come at its pace: Kopf - Zahl
// draws each run from left to right, a bar view adds one run at a time.
bool DrawView(ChartView view, const ViewSeries& series, const ViewWords& words, Graphics& graphics,
              Keyboard* keyboard, Clock& clock, std::vector<RunStatistics>* statistics,
              ChartPacer* pacer = nullptr);

// The pieces of the views, for tests.

// Row of Kopf - Zahl = d on the difference view of range r: 240 - d x 140 / r
// rounded half away from zero, within 100..380.
int DifferenceRow(std::int64_t difference, std::int64_t range);
// The difference view's band at column x (each -1 where left out).
struct DifferenceBandRows {
  int Upper = -1;
  int Lower = -1;
};
DifferenceBandRows DifferenceBandAt(std::int32_t throwCount, double p, std::int64_t range, int x);

// A bar view's contents: runs per bar and expected runs per bar (empty for
// none), drawn with its texts.
struct BarPicture {
  std::vector<std::uint32_t> Runs;
  std::vector<double> Expected;
  std::vector<std::string> Labels;  // under the bars, "" for none
  bool BoundaryLabels = false;      // Labels stand at the bars' left edges (one more for the right end)
  std::vector<std::string> Lines;   // texts under the chart, UTF-8
  std::string_view Legend;
  std::string_view ExpectedLegend;  // "" for no marks
  std::string_view Caption;
  int Marked = -1;  // the bar drawn in colour 9 with its legend (the first run's), -1 for none
  // The normal curve over the histogram: its height in runs per bar at a
  // position 0..Runs.size() along the bars.
  bool NormalCurve = false;
  double NormalMean = 0;       // in bars
  double NormalDeviation = 1;  // in bars
  double NormalTotal = 0;      // runs under the curve
};
void DrawBarPicture(const BarPicture& bars, const ViewWords& words, Graphics& graphics);

// The bars of the streaks view for runs of n throws: lengths 1 .. the
// largest seen or expected above 0.1 %, at most 60, longer ones in the last.
int StreakBars(std::int32_t throwCount, double p, std::int32_t longestSeen);
// Expected runs per bar of the streaks view (the last takes the longer runs).
std::vector<double> ExpectedStreaks(std::int32_t throwCount, double p, int bars, std::uint32_t runs);
// The class 0..19 of a run's share of the lead.
int LeadClass(std::int32_t kopfLeads, std::int32_t throwCount);

}  // namespace kiraso
