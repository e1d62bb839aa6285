/*
 * Compares the German chart description word for word, and checks the singular for a single run.
 */
#include "web/chart_label.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace kiraso {
namespace {

TEST(ChartLabelTest, TellsTheFirstRunAsTheSummaryDoes) {
  auto state = std::make_unique<SimulationState>();
  state->ThrowCount = 8;
  state->RunCount = 3;
  state->FaceCount = {1, 7};  // 12.5 and 87.5 percent: each rounded on its own
  // 1 of 8 is 0.125 and 7 of 8 is 0.875. Rounded separately they add up to 1,01, so neither may be
  // computed as the remainder.
  EXPECT_EQ(ChartLabel(*state),
            "Chart der relativen Häufigkeit von Kopf (blau) und Zahl (cyan) über der Anzahl der Würfe, "
            "n = 8, 3 Durchläufe. Erster Durchlauf: Kopf 1 (0,13), Zahl 7 (0,88).");
  state->RunCount = 1;
  EXPECT_NE(ChartLabel(*state).find("n = 8, 1 Durchlauf."), std::string::npos);
}

}  // namespace
}  // namespace kiraso
