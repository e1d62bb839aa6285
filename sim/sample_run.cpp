#include "sim/sample_run.hpp"

#include <algorithm>
#include <cstddef>

#include "sim/simulation_state.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kiraso {

namespace {

std::uint32_t Step(std::uint32_t seed) { return seed * RandomMultiplier + RandomIncrement; }

void CountPortable(const std::int32_t* at, std::size_t count, std::uint32_t seed, std::int32_t* out) {
  std::int32_t zahl = 0;
  std::int32_t i = 0;
  for (std::size_t j = 0; j < count; ++j) {
    for (; i < at[j]; ++i) {
      seed = Step(seed);
      zahl += static_cast<std::int32_t>(seed >> 31);
    }
    out[j] = zahl;
  }
}

#if defined(__x86_64__)

#define KIRASO_PIN4(a, b, c, d) __asm__("" : "+x"(a), "+x"(b), "+x"(c), "+x"(d))

__attribute__((target("avx2"))) inline std::uint64_t SignBits(__m256i v, int shift) {
  return static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(v)))) << shift;
}

// Eight chains of eight lanes: element e of chain c holds throw 64w + 8c + e + 1
// while word w is formed, so bit b of the word is the face of throw 64w + b + 1.
// A word costs eight multiplies, as stepping each throw in 64 lanes would.
__attribute__((target("avx2,popcnt"))) void CountAvx2(const std::int32_t* at, std::size_t count, std::uint32_t seed,
                                                      std::int32_t* out) {
  std::size_t j = 0;
  while (j < count && at[j] <= 0) out[j++] = 0;
  if (j == count) return;
  alignas(32) std::uint32_t first[64];
  std::uint32_t s = seed;
  for (std::uint32_t& lane : first) lane = s = Step(s);
  const JumpAhead word = JumpAhead::Steps(64);
  const __m256i mul = _mm256_set1_epi32(static_cast<int>(word.Multiplier));
  const __m256i inc = _mm256_set1_epi32(static_cast<int>(word.Increment));
  const auto* lanes = reinterpret_cast<const __m256i*>(first);
  __m256i c0 = _mm256_load_si256(lanes + 0), c1 = _mm256_load_si256(lanes + 1);
  __m256i c2 = _mm256_load_si256(lanes + 2), c3 = _mm256_load_si256(lanes + 3);
  __m256i c4 = _mm256_load_si256(lanes + 4), c5 = _mm256_load_si256(lanes + 5);
  __m256i c6 = _mm256_load_si256(lanes + 6), c7 = _mm256_load_si256(lanes + 7);
  std::int32_t before = 0;  // Zahl count of the throws before the word
  std::int32_t next = at[j];
  for (std::int32_t base = 0;; base += 64) {
    const std::uint64_t bits = SignBits(c0, 0) | SignBits(c1, 8) | SignBits(c2, 16) | SignBits(c3, 24) |
                               SignBits(c4, 32) | SignBits(c5, 40) | SignBits(c6, 48) | SignBits(c7, 56);
    c0 = _mm256_add_epi32(_mm256_mullo_epi32(c0, mul), inc);
    c1 = _mm256_add_epi32(_mm256_mullo_epi32(c1, mul), inc);
    c2 = _mm256_add_epi32(_mm256_mullo_epi32(c2, mul), inc);
    c3 = _mm256_add_epi32(_mm256_mullo_epi32(c3, mul), inc);
    c4 = _mm256_add_epi32(_mm256_mullo_epi32(c4, mul), inc);
    c5 = _mm256_add_epi32(_mm256_mullo_epi32(c5, mul), inc);
    c6 = _mm256_add_epi32(_mm256_mullo_epi32(c6, mul), inc);
    c7 = _mm256_add_epi32(_mm256_mullo_epi32(c7, mul), inc);
    KIRASO_PIN4(c0, c1, c2, c3);
    KIRASO_PIN4(c4, c5, c6, c7);
    if (next <= base + 64) {
      do {
        const int r = next - base;  // 1..64 throws of this word
        const std::uint64_t mask = r == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << r) - 1;
        out[j++] = before + static_cast<std::int32_t>(_mm_popcnt_u64(bits & mask));
        if (j == count) return;
        next = at[j];
      } while (next <= base + 64);
    }
    before += static_cast<std::int32_t>(_mm_popcnt_u64(bits));
  }
}

#undef KIRASO_PIN4

bool DetectAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
}

const bool HasAvx2 = DetectAvx2();

#else

constexpr bool HasAvx2 = false;

#endif

}  // namespace

ExactDivisor ExactDivisor::For(std::uint32_t d) {
  int log2Ceil = 0;
  while ((std::uint64_t{1} << log2Ceil) < d) ++log2Ceil;
  ExactDivisor divisor;
  divisor.Shift = 31 + log2Ceil;
  divisor.Multiplier = (std::uint64_t{1} << divisor.Shift) / d + 1;
  return divisor;
}

SamplePoints MakeSamplePoints(std::int32_t throwCount, std::span<const std::int32_t> entries) {
  SamplePoints points;
  points.ThrowCount = throwCount;
  points.SampleStep = SampleStepFor(throwCount);
  const std::int32_t step = points.SampleStep;
  const std::int32_t finalEntry = throwCount / step;
  for (const std::int32_t k : entries) {
    if (k >= 0 && k <= finalEntry) points.Entries.push_back(k);
  }
  std::sort(points.Entries.begin(), points.Entries.end());
  points.Entries.erase(std::unique(points.Entries.begin(), points.Entries.end()), points.Entries.end());
  for (const std::int32_t k : points.Entries) {
    const std::int32_t i = k == finalEntry ? throwCount : (k + 1) * step;
    points.Throws.push_back(i);
    points.Divisors.push_back(ExactDivisor::For(2 * static_cast<std::uint32_t>(i)));
  }
  // Ascending throws: the entries', then the two ends merged in.
  const std::int32_t blockStart = throwCount - throwCount % 10;
  points.CountAt = points.Throws;
  points.CountAt.push_back(blockStart);
  points.CountAt.push_back(throwCount);
  std::sort(points.CountAt.begin(), points.CountAt.end());
  const auto where = [&](std::int32_t i) {
    return static_cast<std::uint32_t>(std::lower_bound(points.CountAt.begin(), points.CountAt.end(), i) -
                                      points.CountAt.begin());
  };
  for (const std::int32_t i : points.Throws) points.EntryCount.push_back(where(i));
  points.BlockStartCount = where(blockStart);
  points.RunEndCount = where(throwCount);
  points.RunJump = JumpAhead::Steps(static_cast<std::uint64_t>(throwCount));
  return points;
}

bool CountKernelSupported(CountKernel kernel) { return kernel == CountKernel::Portable || HasAvx2; }

CountKernel SelectedCountKernel() { return HasAvx2 ? CountKernel::Avx2 : CountKernel::Portable; }

void CountByStepping(CountKernel kernel, const SamplePoints& points, std::uint32_t seed, std::int32_t* zahl) {
#if defined(__x86_64__)
  if (kernel == CountKernel::Avx2 && HasAvx2) {
    CountAvx2(points.CountAt.data(), points.CountAt.size(), seed, zahl);
    return;
  }
#else
  (void)kernel;
#endif
  CountPortable(points.CountAt.data(), points.CountAt.size(), seed, zahl);
}

void FinishSampledRun(const SamplePoints& points, std::uint32_t seed, const std::int32_t* zahl, std::uint8_t* kopf,
                      std::uint8_t* zahlPercent, RunTotals& totals) {
  const std::size_t entries = points.Throws.size();
  for (std::size_t j = 0; j < entries; ++j) {
    // round(100 c / i), halves up, is (200 c + i) div 2i.
    const auto i = static_cast<std::uint32_t>(points.Throws[j]);
    const auto z = static_cast<std::uint32_t>(zahl[points.EntryCount[j]]);
    zahlPercent[j] = static_cast<std::uint8_t>(points.Divisors[j].Divide(200 * z + i));
    kopf[j] = static_cast<std::uint8_t>(points.Divisors[j].Divide(200 * (i - z) + i));
  }
  const std::int32_t n = points.ThrowCount;
  const std::int32_t zahlRun = zahl[points.RunEndCount];
  const std::int32_t zahlOpen = zahlRun - zahl[points.BlockStartCount];  // in the throws after the last multiple of ten
  totals.FaceCount = {n - zahlRun, zahlRun};
  totals.BlockCount = {n % 10 - zahlOpen, zahlOpen};
  totals.FinalSeed = points.RunJump.Apply(seed);
}

void RunSampled(const SamplePoints& points, std::uint32_t seed, std::uint8_t* kopf, std::uint8_t* zahl,
                RunTotals& totals) {
  thread_local std::vector<std::int32_t> counts;
  counts.resize(points.CountAt.size());
  CountByStepping(SelectedCountKernel(), points, seed, counts.data());
  FinishSampledRun(points, seed, counts.data(), kopf, zahl, totals);
}

}  // namespace kiraso
