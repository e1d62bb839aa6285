#pragma once
// The move from the dialogue to the chart: the key prompt, opening the
// graphics screen, and the frame that never changes (legend, axes, labels),
// with the 95 % band when asked for (drawn over the curves again after each
// batch by the chart session).

#include <string>
#include <string_view>

#include "chart/graphics.hpp"
#include "console/console.hpp"
#include "sim/simulation_state.hpp"

namespace kiraso {

// The words of the prompt and the chart, as UTF-8.
struct ChartWords {
  std::string_view Prompt1 = "  ■ Drücken Sie eine beliebige Taste, um die relative Häufigkeit in Abhängig-";
  std::string_view Prompt2 = "    keit von der Wurfanzahl grafisch darzustellen.";
  std::string_view KeyPrompt = "    - TASTE -";
  std::string_view KopfLegend = "██: Kopf";
  std::string_view ZahlLegend = "██: Zahl";
  std::string_view AxisCaption = "Anzahl der Würfe";
  std::string_view AxisTitle = "▲ Relative Häufigkeit";
  std::string_view Half = "0,5";
  std::string_view BandLegend = "··: 95 %-Band";
  std::string_view FirstRunLegend = "Durchlauf 1";
};

struct ChartLook {
  ChartWords Words;
  bool Band = false;  // the 95 % band of the coin, over the curves
  // The coin's probability of Kopf. Another than one half gets a line in
  // colour 14 at its height, labelled with ProbabilityLabel ("p = 0,3"),
  // and the band centres on it.
  double Probability = 0.5;
  std::string ProbabilityLabel;
  Palette Colors = kEgaPalette;  // what the picture's indices show as (the projector's, say)
  bool Frame = true;  // false: the picture is left empty for another view to draw
};

// Writes the prompt, waits for a key, opens `screen` through `graphics` and
// draws the frame for state.ThrowCount. Leaves drawing colour 2.
void DrawChartFrame(const SimulationState& state, Console& console, Graphics& graphics, GraphicsScreen* screen,
                    const ChartLook& look = ChartLook{});

// The picture part alone, on graphics already opened: the look's palette
// for the picture, the band when asked for, then the frame. Leaves drawing
// colour 2.
void DrawFramePicture(std::int32_t throwCount, Graphics& graphics, const ChartLook& look = ChartLook{});

// The band the running frequency of a coin with probability p stays inside
// with 95 % probability, p +- 1,96 * sqrt(p (1 - p) / t), on the curves'
// scale: two dotted lines in colour 8, a pixel at every odd column, never on
// the frame.
void DrawBand(std::int32_t throwCount, Graphics& graphics, double probability = 0.5);

// The rows of the band's two pixels at column x (each -1 where left out).
struct BandRows {
  int Upper = -1;
  int Lower = -1;
};
BandRows BandRowsAt(std::int32_t throwCount, int x, double probability = 0.5);

// The legend of the first run drawn once more (--mark-first): a block in
// each of its colours, 9 for Kopf and 11 for Zahl, and the words in 9,
// above the other legends where no text stands.
void DrawFirstRunLegend(const ChartWords& words, Graphics& graphics);

// The row at which the curves draw the percentage 100 p.
int ProbabilityRow(double probability);

// The probability line: colour 14 from column 31 to 639 at ProbabilityRow,
// its label at the line's right end, 10 pixels above it.
void DrawProbabilityLine(double probability, std::string_view label, Graphics& graphics);
// The line's label alone, on a patch of background, so that it can be drawn
// again over the curves and stay readable.
void DrawProbabilityLabel(double probability, std::string_view label, Graphics& graphics);

}  // namespace kiraso
