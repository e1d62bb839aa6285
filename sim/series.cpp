#include "sim/series.hpp"

#include "sim/throw_fast.hpp"

namespace kiraso {

struct SeriesRunner::Impl {
  std::int32_t ThrowCount = 0;
  std::uint32_t Seed = 0;
  std::uint32_t RunsLeft = 0;
};

SeriesRunner::SeriesRunner(std::int32_t throwCount, std::uint32_t seed, std::uint32_t runs, int /*threads*/)
    : P(std::make_unique<Impl>()) {
  P->ThrowCount = throwCount;
  P->Seed = seed;
  P->RunsLeft = runs;
}

SeriesRunner::~SeriesRunner() = default;

void SeriesRunner::NextRun(SimulationState& state, RandomSource& random) {
  if (P->RunsLeft > 0) --P->RunsLeft;  // runs beyond the planned ones are computed on demand
  const std::int32_t savedCount = state.ThrowCount;
  state.ThrowCount = P->ThrowCount;
  RandomSource source(P->Seed);
  RunThrowsSilent(state, source);
  state.ThrowCount = savedCount;
  P->Seed = source.Seed;
  random.Seed = source.Seed;
}

int SeriesRunner::Threads() const { return 1; }

}  // namespace kiraso
