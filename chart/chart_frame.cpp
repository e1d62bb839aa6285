#include "chart/chart_frame.hpp"

#include <string>

#include "console/cp437.hpp"

namespace kiraso {

void DrawChartFrame(const SimulationState& state, Console& console, Graphics& graphics,
                    GraphicsScreen* screen) {
  console.Write(Cp437FromUtf8("  ■ Drücken Sie eine beliebige Taste, um die relative Häufigkeit in Abhängig-"));
  console.LineEnd();
  console.Write("    keit von der Wurfanzahl grafisch darzustellen.");
  console.LineEnd();
  console.LineEnd();
  console.Write("    - TASTE -");
  console.ReadKey();

  // Whether the screen opened is not checked here: the first drawing call
  // reports it.
  graphics.Open(screen);

  // Legend.
  graphics.SetColor(1);
  graphics.OutTextXY(10, 50, Cp437FromUtf8("██: Kopf"));
  graphics.SetColor(3);
  graphics.OutTextXY(10, 70, Cp437FromUtf8("██: Zahl"));

  // Axes, the 0,5 level and their labels.
  graphics.SetColor(2);
  graphics.Line(30, 100, 30, 380);
  graphics.Line(28, 240, 639, 240);
  graphics.Line(28, 380, 639, 380);
  graphics.OutTextXY(500, 390, Cp437FromUtf8("Anzahl der Würfe"));
  graphics.OutTextXY(500, 410, "(max: " + std::to_string(state.ThrowCount) + ")");
  graphics.OutTextXY(632, 377, Cp437FromUtf8("►"));
  graphics.OutTextXY(17, 95, "1");
  graphics.OutTextXY(27, 95, Cp437FromUtf8("▲ Relative Häufigkeit"));
  graphics.OutTextXY(0, 235, "0,5");
  graphics.OutTextXY(17, 376, "0");

  graphics.Present(0, true);
}

}  // namespace kiraso
