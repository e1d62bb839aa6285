// Nanoseconds per throw of a silent run on one thread, at n = 30000 and at
// the largest n. The same source runs natively (the fast path this machine
// selects) and in the browser page's WebAssembly (the portable kernel), so
// that bench/web/run.mjs can set the two side by side.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "sim/random_source.hpp"
#include "sim/simulation_state.hpp"
#include "sim/throw_fast.hpp"

namespace {

using namespace kiraso;

// The median over batches of at least `batchSeconds` each.
double NanosecondsPerThrow(std::int32_t n, double batchSeconds, int batches) {
  auto state = std::make_unique<SimulationState>();
  state->ThrowCount = n;
  RandomSource random(0x2A2A2A2Au);
  std::uint32_t sink = 0;
  std::vector<double> results;
  for (int b = 0; b < batches; ++b) {
    const auto start = std::chrono::steady_clock::now();
    std::int64_t throws = 0;
    double elapsed = 0;
    do {
      RunThrowsSilent(*state, random);
      sink += static_cast<std::uint32_t>(state->FaceCount[1]) + state->KopfCurve[7];
      throws += n;
      elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } while (elapsed < batchSeconds);
    results.push_back(elapsed * 1e9 / static_cast<double>(throws));
  }
  std::sort(results.begin(), results.end());
  if (sink == 0x12345678u) std::puts("");  // keeps the runs from being optimised away
  return results[results.size() / 2];
}

}  // namespace

int main() {
  const ThrowKernel kernel = SelectedThrowKernel();
  std::printf("kernel %s\n", kernel == ThrowKernel::Avx2        ? "avx2"
                              : kernel == ThrowKernel::Vector128 ? "vector128"
                                                                 : "portable");
  for (const std::int32_t n : {std::int32_t{30000}, kMaxThrowCount}) {
    std::printf("n %d ns_per_throw %.4f\n", static_cast<int>(n), NanosecondsPerThrow(n, 0.25, 7));
    std::fflush(stdout);
  }
  std::puts("done");
  return 0;
}
