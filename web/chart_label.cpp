/*
 * Describes the chart in German words from the counts in the simulation state, passing both shares
 * through the same rounding and formatting calls.
 */
#include "web/chart_label.hpp"

#include "app/dialogue.hpp"

namespace kiraso {

std::string ChartLabel(const SimulationState& state) {
  const std::int32_t kopf = state.FaceCount[0];
  const std::int32_t zahl = state.FaceCount[1];
  // Exactly 1 takes the singular; 0 gets "Durchläufe" just as 3 does.
  const std::string runs = std::to_string(state.RunCount) + (state.RunCount == 1 ? " Durchlauf" : " Durchläufe");
  return "Chart der relativen Häufigkeit von Kopf (blau) und Zahl (cyan) über der Anzahl der Würfe, n = " +
         std::to_string(state.ThrowCount) + ", " + runs + ". Erster Durchlauf: Kopf " + std::to_string(kopf) +
         " (" + FormatFraction2(SummaryPercent(kopf, state.ThrowCount)) + "), Zahl " + std::to_string(zahl) + " (" +
         FormatFraction2(SummaryPercent(zahl, state.ThrowCount)) + ").";
}

}  // namespace kiraso
