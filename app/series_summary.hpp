#pragma once
// The summary of all runs of a series beside what the coin's laws expect:
// the final relative frequency of Kopf (mean, spread, extremes, the share
// outside the 95 % band), the longest runs, the lead and the ties. The
// figures come first; the text screen and the report are made from them.

#include <cstdint>
#include <string>
#include <vector>

#include "app/texts.hpp"
#include "sim/run_statistics.hpp"

namespace kiraso {

struct SeriesSummary {
  std::int32_t ThrowCount = 0;
  std::uint32_t Runs = 0;
  double P = 0.5;     // probability of Kopf
  bool Fair = true;   // p = 1/2: the lead and the ties have their expected values
  double MeanFrequency = 0, ExpectedMean = 0;
  double Deviation = 0, ExpectedDeviation = 0;  // across the runs; sqrt(p (1 - p) / n)
  double Minimum = 0, ExpectedMinimum = 0;
  double Maximum = 0, ExpectedMaximum = 0;
  double OutsideShare = 0, ExpectedOutsideShare = 0.05;  // outside p -+ 1.96 sqrt(p (1 - p) / n)
  double MeanLongestRun = 0, ExpectedLongestRun = 0;
  double MeanLeadShare = 0, ExpectedLeadShare = 0.5;     // expected for a fair coin only
  double MeanTies = 0, ExpectedTies = 0;                 // expected for a fair coin only
  bool Repeats = false;  // N x n goes past the generator's period of 2^32 throws
};

SeriesSummary SummarizeRuns(const std::vector<RunStatistics>& runs, std::int32_t throwCount,
                            std::uint64_t threshold = kFairThreshold);

// The summary as the text screen shows it: at most 80 columns, UTF-8.
std::vector<std::string> SummaryScreenLines(const SeriesSummary& summary, const DialogueTexts& texts);

}  // namespace kiraso
