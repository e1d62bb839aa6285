#pragma once
// The one record of values shared by the dialogue, the throw run and the chart.

#include <array>
#include <cstdint>

namespace kiraso {

inline constexpr int kCurveLength = 30001;      // entries 0..30000 of each curve
inline constexpr int kMaxSamples = 30000;       // samples a run records at most
inline constexpr std::int32_t kMaxThrowCount = 7649999;  // largest n the 8-bit SampleStep covers

struct SimulationState {
  std::array<std::int32_t, 2> FaceCount{};    // throws of each face in the current run (Ai); 0 = Kopf, 1 = Zahl
  std::array<std::int32_t, 2> BlockCount{};   // throws of each face in the current block of ten
  std::uint8_t SampleStep = 0;                // every SampleStep-th throw is recorded in the curves
  std::int32_t ThrowCount = 0;                // n, throws per run, as entered
  std::uint16_t RunCount = 0;                 // N, runs still to be drawn; counts down to 0
  std::array<std::uint8_t, kCurveLength> KopfCurve{};  // sampled relative frequency of Kopf, whole percent
  std::array<std::uint8_t, kCurveLength> ZahlCurve{};  // the same for Zahl
  bool ShowRawList = false;                   // the raw list (Urliste) of the first run is printed
  bool FirstRun = false;                      // the run in progress is the first; only it writes text
};

// 1 for n <= 30000, else n div 30000 + 1. Valid for 1 <= n <= kMaxThrowCount.
constexpr std::uint8_t SampleStepFor(std::int32_t throwCount) {
  return throwCount <= kMaxSamples ? 1 : static_cast<std::uint8_t>(throwCount / kMaxSamples + 1);
}

}  // namespace kiraso
