#include "chart/chart_frame.hpp"

#include <cmath>
#include <string>

#include "console/cp437.hpp"

namespace kiraso {

void DrawChartFrame(const SimulationState& state, Console& console, Graphics& graphics, GraphicsScreen* screen,
                    const ChartLook& look) {
  console.Write(Cp437FromUtf8(look.Words.Prompt1));
  console.LineEnd();
  console.Write(Cp437FromUtf8(look.Words.Prompt2));
  console.LineEnd();
  console.LineEnd();
  console.Write(Cp437FromUtf8(look.Words.KeyPrompt));
  console.ReadKey();

  // Whether the screen opened is not checked here: the first drawing call
  // reports it.
  graphics.Open(screen);
  DrawFramePicture(state.ThrowCount, graphics, look);
  graphics.Present(0, true);
}

void DrawFramePicture(std::int32_t throwCount, Graphics& graphics, const ChartLook& look) {
  // The palette holds for every view, also one that draws its own frame.
  if (graphics.Frame().Colors() != look.Colors) graphics.Frame().SetPalette(look.Colors);
  if (!look.Frame) return;
  const ChartWords& words = look.Words;
  // The band first, so that the frame's lines and texts lie over it.
  if (look.Band) {
    DrawBand(throwCount, graphics, look.Probability);
    graphics.SetColor(8);
    graphics.OutTextXY(10, 30, Cp437FromUtf8(words.BandLegend));
  }
  if (!look.ProbabilityLabel.empty()) DrawProbabilityLine(look.Probability, look.ProbabilityLabel, graphics);

  // Legend.
  graphics.SetColor(1);
  graphics.OutTextXY(10, 50, Cp437FromUtf8(words.KopfLegend));
  graphics.SetColor(3);
  graphics.OutTextXY(10, 70, Cp437FromUtf8(words.ZahlLegend));

  // Axes, the 0,5 level and their labels.
  graphics.SetColor(2);
  graphics.Line(30, 100, 30, 380);
  graphics.Line(28, 240, 639, 240);
  graphics.Line(28, 380, 639, 380);
  graphics.OutTextXY(500, 390, Cp437FromUtf8(words.AxisCaption));
  graphics.OutTextXY(500, 410, "(max: " + std::to_string(throwCount) + ")");
  graphics.OutTextXY(632, 377, Cp437FromUtf8("►"));
  graphics.OutTextXY(17, 95, "1");
  graphics.OutTextXY(27, 95, Cp437FromUtf8(words.AxisTitle));
  graphics.OutTextXY(0, 235, Cp437FromUtf8(words.Half));
  graphics.OutTextXY(17, 376, "0");
}

BandRows BandRowsAt(std::int32_t throwCount, int x, double probability) {
  BandRows rows;
  if (throwCount < 1 || x < 31 || x > 639 || x % 2 == 0) return rows;
  // The throw count column x stands for on the curves' scale, and the
  // band's half width there: 1,96 * sqrt(p (1 - p) / t) in percent, times 3
  // pixels (294 / sqrt(t) for one half, computed so for the fair coin).
  const double t = static_cast<double>(x - 30) * throwCount / 610.0 + SampleStepFor(throwCount);
  const bool half = probability == 0.5;
  const double halfWidth = half ? 294.0 / std::sqrt(t) : 588.0 * std::sqrt(probability * (1 - probability) / t);
  const double centre = half ? 240.0 : 390.0 - 300.0 * probability;
  auto keep = [](double y) {
    const long row = std::lround(y);
    return (row >= 101 && row <= 379 && row != 240) ? static_cast<int>(row) : -1;
  };
  rows.Upper = keep(centre - halfWidth);
  rows.Lower = keep(centre + halfWidth);
  return rows;
}

void DrawBand(std::int32_t throwCount, Graphics& graphics, double probability) {
  graphics.SetColor(8);
  for (int x = 31; x <= 639; x += 2) {
    const BandRows rows = BandRowsAt(throwCount, x, probability);
    if (rows.Upper >= 0) graphics.Line(x, rows.Upper, x, rows.Upper);
    if (rows.Lower >= 0) graphics.Line(x, rows.Lower, x, rows.Lower);
  }
}

void DrawFirstRunLegend(const ChartWords& words, Graphics& graphics) {
  graphics.SetColor(9);
  graphics.OutTextXY(10, 10, Cp437FromUtf8("█"));
  graphics.SetColor(11);
  graphics.OutTextXY(18, 10, Cp437FromUtf8("█"));
  graphics.SetColor(9);
  graphics.OutTextXY(26, 10, ": " + Cp437FromUtf8(words.FirstRunLegend));
}

int ProbabilityRow(double probability) { return static_cast<int>(std::lround(390.0 - 300.0 * probability)); }

void DrawProbabilityLine(double probability, std::string_view label, Graphics& graphics) {
  const int row = ProbabilityRow(probability);
  graphics.SetColor(14);
  graphics.Line(31, row, 639, row);
  DrawProbabilityLabel(probability, label, graphics);
}

void DrawProbabilityLabel(double probability, std::string_view label, Graphics& graphics) {
  const int row = ProbabilityRow(probability);
  const std::string text = Cp437FromUtf8(label);
  const int x = 640 - 8 * static_cast<int>(text.size());
  graphics.SetColor(0);
  graphics.Bar(x, row - 10, 639, row - 3);
  graphics.SetColor(14);
  graphics.OutTextXY(x, row - 10, text);
}

}  // namespace kiraso
