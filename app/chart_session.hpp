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
#include "chart/svg_chart.hpp"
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

// Whether the settings' SVG chart cannot be written for `runs` runs: a curve
// view of more than kMostSvgRuns. Then the one line that says so.
std::string SvgRefusal(const Settings& settings, std::uint32_t runs);

// Why the chart of `runs` runs cannot be recorded as SVG for the settings'
// views (a curve view of more than kMostSvgRuns), or "".
std::string SvgRecordingRefusal(const Settings& settings, std::uint32_t runs);

// Attaches `svg` to `graphics` when the settings save the chart of `runs`
// runs as SVG, put it in a report or record it for the page (and it is not
// refused), to be called before the frame is drawn: a chart saved as SVG is
// the one the graphics' recorder holds.
void RecordChartFor(const Settings& settings, std::uint32_t runs, Graphics& graphics, SvgRecorder& svg);

// The views the settings ask for, in order.
std::vector<ChartView> ViewsFor(const Settings& settings);

// The seed the first run started from, given the seed after it.
std::uint32_t FirstRunSeed(std::uint32_t seedAfter, std::int32_t throwCount);

// Every run's statistics for the summary of all runs, on all cores.
std::vector<RunStatistics> ComputeRunStatistics(std::int32_t throwCount, std::uint32_t firstSeed, std::uint32_t runs,
                                                const Settings& settings);

struct ChartEnding {
  bool Interrupted = false;              // the break key stopped the series; no file is written
  std::string SaveError;                 // why the chart could not be saved, if it could not
  std::vector<std::string> TableErrors;  // one line for each table that could not be written
};

// On the frame already drawn (state.FirstRun cleared, the first run's curves
// in the state): plots every run of the series, reading the break key from
// `keyboard` when it is not null, writes the tables asked for, and saves the
// chart when the series is complete. With several views each one follows
// the last: after its key (waited for through `graphics` when `keyboard` is
// not null), the picture cleared, its runs computed again from the first
// seed; each is saved as STEM-VIEW.EXT. The last view's key is left to the
// caller. `statistics` (may be null) holds every run's statistics where
// they were computed (--stats, streaks, leads) and is used where it holds
// them already.
ChartEnding RunChartSession(SimulationState& state, RandomSource& random, Graphics& graphics, Keyboard* keyboard,
                            Clock& clock, const Settings& settings,
                            std::vector<RunStatistics>* statistics = nullptr);

}  // namespace kiraso
