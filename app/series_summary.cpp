/*
 * Condenses the runs' statistics into means, extremes and spread, sets them beside the values
 * expected from the coin's probability, and lays both out as aligned text. SummarizeRuns does the
 * arithmetic in one pass over the runs and returns a plain struct; SummaryScreenLines formats that
 * struct and computes no statistics of its own. Frequencies are the share of Kopf in a run, from 0
 * to 1, and become percentages only in the output.
 */
#include "app/series_summary.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "chart/chart_views.hpp"
#include "sim/coin_laws.hpp"

namespace kiraso {

namespace {

std::string Decimal(double value, int decimals, char mark) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string out(text);
  for (char& c : out) {
    if (c == '.') c = mark;
  }
  return out;
}

// Characters, not bytes, of a UTF-8 text.
std::size_t Width(const std::string& utf8) {
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    // Bytes of the form 10xxxxxx continue a character and are not counted: "für" has four bytes
    // but width 3.
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::string Row(std::string_view label, const std::string& measured, const std::string& expected) {
  constexpr std::size_t kLabelWidth = 44, kColumn = 12;
  std::string line(label);
  // Comparing first keeps the unsigned difference from wrapping; a label that is too long still
  // gets one blank.
  line.append(kLabelWidth > Width(line) ? kLabelWidth - Width(line) : 1, ' ');
  line.append(measured.size() < kColumn ? kColumn - measured.size() : 1, ' ');
  line += measured;
  // Without an expected value the line ends after the measured one, with no trailing blanks.
  if (!expected.empty()) {
    line.append(expected.size() < kColumn ? kColumn - expected.size() : 1, ' ');
    line += expected;
  }
  return line;
}

std::string Replace(std::string text, std::string_view key, const std::string& value) {
  // Replaces the first occurrence only; a text without the key comes back unchanged.
  const std::size_t at = text.find(key);
  if (at != std::string::npos) text.replace(at, key.size(), value);
  return text;
}

}  // namespace

SeriesSummary SummarizeRuns(const std::vector<RunStatistics>& runs, std::int32_t throwCount, std::uint64_t threshold) {
  SeriesSummary s;
  s.ThrowCount = throwCount;
  s.Runs = static_cast<std::uint32_t>(runs.size());
  s.P = ProbabilityOfThreshold(threshold);
  s.Fair = threshold == kFairThreshold;
  s.Repeats = RunsRepeat(throwCount, s.Runs);
  // Leaves before the divisions by n and by the count; the fields set so far are still valid for
  // the heading.
  if (runs.empty() || throwCount <= 0) return s;
  const double n = throwCount;
  // The standard deviation of one run's relative frequency: p = 0.5 and n = 100 give 0.05.
  const double sigma = std::sqrt(s.P * (1 - s.P) / n);
  s.ExpectedMean = s.P;
  s.ExpectedDeviation = sigma;
  const ExpectedExtremes extremes = ExpectedCountExtremes(throwCount, s.P, s.Runs);
  s.ExpectedMinimum = extremes.Minimum / n;
  s.ExpectedMaximum = extremes.Maximum / n;
  s.ExpectedLongestRun = ExpectedLongestRun(throwCount, s.P);
  s.ExpectedTies = ExpectedTies(throwCount, s.P);
  double mean = 0, squares = 0, longest = 0, lead = 0, ties = 0;
  std::uint32_t outside = 0, count = 0;
  // Started at the opposite ends, so the first run sets both.
  s.Minimum = 1;
  s.Maximum = 0;
  for (const RunStatistics& run : runs) {
    const double frequency = run.Kopf / n;
    ++count;
    // Running mean and sum of squares without storing the frequencies: one factor uses the mean
    // before this run, the other the mean after it. For 0.4 and 0.6 the sum is 0.2 * 0.1 = 0.02, a
    // deviation of about 0.1414.
    const double delta = frequency - mean;
    mean += delta / count;
    squares += delta * (frequency - mean);
    s.Minimum = std::min(s.Minimum, frequency);
    s.Maximum = std::max(s.Maximum, frequency);
    // 1.96 sigma bounds the middle 95 % of a normal distribution. With p = 0.5 and n = 100 the
    // limit is 0.098, so 40 Kopf lie outside and 41 inside.
    if (std::abs(frequency - s.P) > 1.96 * sigma) ++outside;
    longest += run.LongestRun;
    lead += run.KopfLeads / n;
    ties += run.Ties;
  }
  s.MeanFrequency = mean;
  // Divided by count - 1 as for a sample; a single run has no spread and gives 0.
  s.Deviation = count > 1 ? std::sqrt(squares / (count - 1)) : 0;
  s.OutsideShare = static_cast<double>(outside) / count;
  s.MeanLongestRun = longest / count;
  s.MeanLeadShare = lead / count;
  s.MeanTies = ties / count;
  return s;
}

std::vector<std::string> SummaryScreenLines(const SeriesSummary& s, const DialogueTexts& texts) {
  const SummaryWords& w = texts.Summary;
  const char mark = texts.DecimalMark;
  auto four = [&](double v) { return Decimal(v, 4, mark); };
  auto two = [&](double v) { return Decimal(v, 2, mark); };
  auto percent = [&](double v) { return Decimal(100 * v, 2, mark) + " %"; };
  std::vector<std::string> lines;
  // The keys differ only in case: %N is the number of runs, %n the throws per run.
  lines.push_back(Replace(Replace(std::string(w.Heading), "%N", std::to_string(s.Runs)), "%n",
                          std::to_string(s.ThrowCount)));
  lines.emplace_back();
  lines.push_back(Row(w.Frequency, std::string(w.Measured), std::string(w.Expected)));
  lines.push_back(Row(w.Mean, four(s.MeanFrequency), four(s.ExpectedMean)));
  lines.push_back(Row(w.Deviation, four(s.Deviation), four(s.ExpectedDeviation)));
  lines.push_back(Row(w.Minimum, four(s.Minimum), four(s.ExpectedMinimum)));
  lines.push_back(Row(w.Maximum, four(s.Maximum), four(s.ExpectedMaximum)));
  lines.push_back(Row(w.Outside, percent(s.OutsideShare), percent(s.ExpectedOutsideShare)));
  lines.push_back(Row(w.Longest, two(s.MeanLongestRun), two(s.ExpectedLongestRun)));
  // The expected lead share and ties are shown for the fair coin alone; otherwise the empty text
  // makes Row leave the column out.
  lines.push_back(Row(w.Lead, four(s.MeanLeadShare), s.Fair ? four(s.ExpectedLeadShare) : ""));
  lines.push_back(Row(w.Ties, two(s.MeanTies), s.Fair ? two(s.ExpectedTies) : ""));
  if (s.Repeats) {
    lines.emplace_back();
    lines.push_back(std::string(w.Repeats));
  }
  return lines;
}

}  // namespace kiraso
