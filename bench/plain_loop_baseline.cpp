/*
 * Simulates coin throws one at a time, with one RandomFace call and a small fixed update per
 * throw. One function fills a state's face counts and percentage curves and can list the throws in
 * rows of ten. The other stores no curve and keeps only a running difference, a run length and
 * four totals.
 */
#include "bench/plain_loop_baseline.hpp"

#include <cmath>
#include <string>

namespace kiraso {

void RunThrowsPlainBaseline(SimulationState& state, RandomSource& random, RawListSink& sink) {
  const bool listing = state.ShowRawList && state.FirstRun;
  const std::int32_t n = state.ThrowCount;
  state.SampleStep = SampleStepFor(n);
  state.FaceCount = {0, 0};
  state.BlockCount = {0, 0};
  for (std::int32_t i = 1; i <= n; ++i) {
    if (listing && (i - 1) % 10 == 0) {
      sink.Write("    Serie ");
      sink.Write(std::to_string(i / 10 + 1));
      sink.Write(": ");
    }
    const int face = random.RandomFace();
    if (listing) sink.Write(face == 0 ? "0 " : "1 ");
    ++state.BlockCount[face];
    ++state.FaceCount[face];
    if (i % state.SampleStep == 0) {
      const auto k = static_cast<std::size_t>(i / state.SampleStep - 1);
      state.KopfCurve[k] = static_cast<std::uint8_t>(std::round(state.FaceCount[0] * 100 / static_cast<double>(i)));
      state.ZahlCurve[k] = static_cast<std::uint8_t>(std::round(state.FaceCount[1] * 100 / static_cast<double>(i)));
    }
    if (i % 10 == 0) {
      if (listing) {
        sink.MoveToColumn(46);
        sink.Write("| Kopf: ");
        sink.Write(state.BlockCount[0] == 10 ? "1,0" : "0," + std::to_string(state.BlockCount[0]));
        sink.Write(" | Zahl: ");
        sink.Write(state.BlockCount[1] == 10 ? "1,0" : "0," + std::to_string(state.BlockCount[1]));
        sink.LineEnd();
      }
      state.BlockCount = {0, 0};
    }
  }
  // The loop fills entries 0 to n / step - 1, and the closing percentages go one place further: n
  // = 25 with a step of 10 writes entries 0 and 1, then 2.
  const auto last = static_cast<std::size_t>(n / state.SampleStep);
  state.KopfCurve[last] = static_cast<std::uint8_t>(std::round(state.FaceCount[0] * 100 / static_cast<double>(n)));
  state.ZahlCurve[last] = static_cast<std::uint8_t>(std::round(state.FaceCount[1] * 100 / static_cast<double>(n)));
}

PlainStatistics PlainStatisticsLoop(std::uint32_t seed, std::int32_t throwCount) {
  PlainStatistics result;
  RandomSource random(seed);
  int difference = 0;
  int last = -1;
  int current = 0;
  for (std::int32_t t = 1; t <= throwCount; ++t) {
    const int face = random.RandomFace();
    const int before = difference;
    difference += face == 0 ? 1 : -1;
    // No face equals the initial -1, so the first throw begins a run of 1.
    current = face == last ? current + 1 : 1;
    last = face;
    if (current > result.LongestRun) result.LongestRun = current;
    if (difference == 0) {
      ++result.Ties;
      result.LastTie = t;
    }
    // A throw counts for Kopf if the difference is positive at either end: 1 to 0 counts, 0 to -1
    // does not.
    if (before > 0 || difference > 0) ++result.KopfLeads;
  }
  return result;
}

}  // namespace kiraso

