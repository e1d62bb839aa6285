#pragma once
// One run of n coin throws: counts, curve samples, and the optional raw list.

#include <string_view>

#include "sim/random_source.hpp"
#include "sim/simulation_state.hpp"

namespace kiraso {

// Where the raw list goes. Text is code page 437.
class RawListSink {
 public:
  virtual ~RawListSink() = default;
  virtual void Write(std::string_view text) = 0;
  virtual void MoveToColumn(int column) = 0;  // 1-based column of the current line
  virtual void LineEnd() = 0;
};

// Takes the raw list and keeps nothing: runs whose list nobody reads.
class NullRawListSink final : public RawListSink {
 public:
  void Write(std::string_view) override {}
  void MoveToColumn(int) override {}
  void LineEnd() override {}
};

// The words of the raw list, in code page 437: "    Serie 3: 0 1 ..." and
// from column 46 "| Kopf: 0,5 | Zahl: 0,5".
struct RawListWords {
  std::string_view Series = "    Serie ";
  std::string_view Kopf = "| Kopf: ";
  std::string_view Zahl = " | Zahl: ";
  char DecimalMark = ',';
};

// Performs one run as the dialogue and the chart loop call it. Listing is on
// when state.ShowRawList and state.FirstRun are both true; then `sink` gets the
// series lines. Precondition: 1 <= state.ThrowCount <= kMaxThrowCount.
void RunThrows(SimulationState& state, RandomSource& random, RawListSink& sink,
               const RawListWords& words = RawListWords{});

// The same run written as the plain one-throw-at-a-time loop; the reference
// that faster paths are checked against.
void RunThrowsPlain(SimulationState& state, RandomSource& random, RawListSink& sink,
                    const RawListWords& words = RawListWords{});

}  // namespace kiraso
