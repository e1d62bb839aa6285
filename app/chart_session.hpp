#pragma once
// The chart phase after its frame, as the dialogue, the batch run and the
// page share it: the further runs plotted, the tables written while they go
// by, and the finished chart saved.

#include <string>
#include <vector>

#include "app/settings.hpp"
#include "app/texts.hpp"
#include "chart/chart_frame.hpp"
#include "chart/graphics.hpp"
#include "console/devices.hpp"
#include "sim/random_source.hpp"
#include "sim/simulation_state.hpp"

namespace kiraso {

// How the chart is drawn for `settings`: its words in the settings' language,
// the band when asked for.
ChartLook ChartLookFor(const Settings& settings);

// Whether the settings ask for any file made in the chart phase (the chart,
// a table).
bool ChartFilesWanted(const Settings& settings);

struct ChartEnding {
  bool Interrupted = false;              // the break key stopped the series; no file is written
  std::string SaveError;                 // why the chart could not be saved, if it could not
  std::vector<std::string> TableErrors;  // one line for each table that could not be written
};

// On the frame already drawn (state.FirstRun cleared, the first run's curves
// in the state): plots every run of the series, reading the break key from
// `keyboard` when it is not null, writes the tables asked for, and saves the
// chart when the series is complete.
ChartEnding RunChartSession(SimulationState& state, RandomSource& random, Graphics& graphics, Keyboard* keyboard,
                            Clock& clock, const Settings& settings);

}  // namespace kiraso
