#include "sim/sample_run.hpp"

#include <algorithm>
#include <memory>
#include <cstddef>
#include <numeric>

#include "sim/simulation_state.hpp"
#include "sim/throw_fast.hpp"

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#if defined(__x86_64__)
#include <immintrin.h>

#include "sim/processor_features.hpp"
#endif

namespace kiraso {

namespace {

std::uint32_t Step(std::uint32_t seed) { return seed * kRandomMultiplier + kRandomIncrement; }

void CountPortable(const SamplePoints& points, std::uint32_t seed, std::int32_t* out) {
  const std::uint32_t threshold = points.Threshold;
  std::int32_t zahl = 0;
  std::int32_t i = 0;
  for (std::size_t j = 0; j < points.CountAt.size(); ++j) {
    for (; i < points.CountAt[j]; ++i) {
      seed = Step(seed);
      zahl += seed >= threshold ? 1 : 0;
    }
    out[points.CountSlot[j]] = zahl;
  }
}

void PercentsPortable(const SamplePoints& points, const std::int32_t* zahl, std::uint8_t* kopf,
                      std::uint8_t* zahlPercent) {
  for (std::size_t j = 0; j < points.Throws.size(); ++j) {
    // round(100 c / i), halves up, is (200 c + i) div 2i.
    const auto i = static_cast<std::uint32_t>(points.Throws[j]);
    const auto x = 200 * static_cast<std::uint32_t>(zahl[j]) + i;
    zahlPercent[j] = static_cast<std::uint8_t>(QuotientByReciprocal(x, points.Reciprocals[j]));
    kopf[j] = static_cast<std::uint8_t>(QuotientByReciprocal(202 * i - x, points.Reciprocals[j]));
  }
}

// Eight chains of four lanes hold 32 consecutive seeds, lane l of the step
// the seed of throw 32w + l + 1; one multiply per chain moves them all 32
// throws on. Each lane keeps its own Zahl count; a count wanted at throw t
// adds the lanes' counts of the whole steps before it and those of the
// first lanes of the step under way.
using CountU32x4 = std::uint32_t __attribute__((vector_size(16)));
using CountI32x4 = std::int32_t __attribute__((vector_size(16)));

void CountVector128(const SamplePoints& points, std::uint32_t seed, std::int32_t* out) {
  constexpr std::uint32_t kChains = 8;
  constexpr std::int32_t kLanes = 4 * kChains;
  const std::uint32_t threshold = points.Threshold;
  // Lane l's jump from the run's start: l + 1 steps.
  struct LaneJumps {
    CountU32x4 Multiplier[kChains], Increment[kChains];
    LaneJumps() {
      for (std::uint32_t c = 0; c < kChains; ++c) {
        for (std::uint32_t e = 0; e < 4; ++e) {
          const JumpAhead jump = JumpAhead::Steps(std::uint64_t{4 * c + e} + 1);
          Multiplier[c][e] = jump.Multiplier;
          Increment[c][e] = jump.Increment;
        }
      }
    }
  };
  static const LaneJumps lanes;
  const CountU32x4 from = {seed, seed, seed, seed};
  CountU32x4 chain[kChains];
  for (std::uint32_t c = 0; c < kChains; ++c) chain[c] = from * lanes.Multiplier[c] + lanes.Increment[c];
  const JumpAhead step = JumpAhead::Steps(kLanes);
  const CountU32x4 mul = {step.Multiplier, step.Multiplier, step.Multiplier, step.Multiplier};
  const CountU32x4 inc = {step.Increment, step.Increment, step.Increment, step.Increment};
  const CountU32x4 bound = {threshold, threshold, threshold, threshold};
  // Compares give -1 for Zahl: the counts run down from zero.
  CountI32x4 down0 = {0, 0, 0, 0}, down1 = down0;
  std::int32_t steps = 0;  // whole steps of 32 throws taken
  for (std::size_t j = 0; j < points.CountAt.size(); ++j) {
    const std::int32_t t = points.CountAt[j];
    const std::int32_t wanted = t / kLanes;
    for (; steps < wanted; ++steps) {
      down0 += (CountI32x4)(chain[0] >= bound) + (CountI32x4)(chain[1] >= bound) + (CountI32x4)(chain[2] >= bound) +
               (CountI32x4)(chain[3] >= bound);
      down1 += (CountI32x4)(chain[4] >= bound) + (CountI32x4)(chain[5] >= bound) + (CountI32x4)(chain[6] >= bound) +
               (CountI32x4)(chain[7] >= bound);
      for (CountU32x4& c : chain) c = c * mul + inc;
    }
    // The throws of the step under way up to t: its first lanes.
    const auto left = static_cast<std::uint32_t>(t - steps * kLanes);
    const CountU32x4 limit = {left, left, left, left};
    CountI32x4 down = down0 + down1;
    for (std::uint32_t c = 0; c < kChains; ++c) {
      const CountU32x4 lane = {4 * c, 4 * c + 1, 4 * c + 2, 4 * c + 3};
      down += (CountI32x4)(chain[c] >= bound) & (CountI32x4)(lane < limit);
    }
    out[points.CountSlot[j]] = -(down[0] + down[1] + down[2] + down[3]);
  }
}

#if defined(__wasm_simd128__)

// In WebAssembly the faces of a step's 32 throws become one 32-bit word (a
// lane mask per chain), words are formed a chunk at a time with the Zahl
// count before each, and each count wanted inside the chunk is one masked
// popcount: dense counts (short runs) cost little more than sparse ones.
void CountWasmWords(const SamplePoints& points, std::uint32_t seed, std::int32_t* out) {
  constexpr std::size_t kChunkWords = 1024;
  const std::int32_t* at = points.CountAt.data();
  const std::uint32_t* slot = points.CountSlot.data();
  const std::size_t count = points.CountAt.size();
  std::size_t j = 0;
  while (j < count && at[j] <= 0) out[slot[j++]] = 0;
  if (j == count) return;
  alignas(16) std::uint32_t first[32];
  std::uint32_t s = seed;
  for (std::uint32_t& lane : first) lane = s = Step(s);
  v128_t chain[8];
  for (int c = 0; c < 8; ++c) chain[c] = wasm_v128_load(first + 4 * c);
  const JumpAhead step = JumpAhead::Steps(32);
  const v128_t mul = wasm_i32x4_splat(static_cast<std::int32_t>(step.Multiplier));
  const v128_t inc = wasm_i32x4_splat(static_cast<std::int32_t>(step.Increment));
  const v128_t bound = wasm_i32x4_splat(static_cast<std::int32_t>(points.Threshold));
  std::uint32_t bits[kChunkWords];
  std::int32_t before[kChunkWords];
  std::int32_t running = 0;  // Zahl count of the throws before the chunk's word
  const std::int32_t last = at[count - 1];
  for (std::int32_t chunkStart = 0; j < count; chunkStart += static_cast<std::int32_t>(32 * kChunkWords)) {
    const std::int32_t needed = (last - chunkStart + 31) / 32;
    const std::size_t words = std::min<std::size_t>(kChunkWords, static_cast<std::size_t>(needed));
    for (std::size_t w = 0; w < words; ++w) {
      std::uint32_t b = 0;
      for (int c = 0; c < 8; ++c) {
        b |= static_cast<std::uint32_t>(wasm_i32x4_bitmask(wasm_u32x4_ge(chain[c], bound))) << (4 * c);
        chain[c] = wasm_i32x4_add(wasm_i32x4_mul(chain[c], mul), inc);
      }
      bits[w] = b;
      before[w] = running;
      running += __builtin_popcount(b);
    }
    const std::int32_t chunkEnd = chunkStart + static_cast<std::int32_t>(32 * words);
    for (; j < count && at[j] <= chunkEnd; ++j) {
      const std::int32_t t = at[j] - chunkStart - 1;  // 0-based throw in the chunk
      const auto w = static_cast<std::size_t>(t >> 5);
      const unsigned kept = static_cast<unsigned>(t & 31) + 1;  // throws of the word up to t
      const std::uint32_t mask = kept == 32 ? ~0u : (1u << kept) - 1;
      out[slot[j]] = before[w] + __builtin_popcount(bits[w] & mask);
    }
  }
}

#endif

#if defined(__x86_64__)

#define KIRASO_PIN4(a, b, c, d) __asm__("" : "+x"(a), "+x"(b), "+x"(c), "+x"(d))

__attribute__((target("avx2"))) inline std::uint64_t SignBits(__m256i v, int shift) {
  return static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(v)))) << shift;
}

// An unfair coin's lanes hold seed ^ 2^31, which follows the generator's
// recurrence too (every jump's multiplier is odd); such a lane is Zahl when,
// read as signed, it exceeds the bound. The fair coin's face is the sign bit.

// The faces of four chains of an unfair coin's lanes as 32 bits in chain
// order: the compares' -1 and 0 packed to bytes, which the packs interleave
// by 128-bit halves and one permute puts back. Fewer registers and
// instructions than a sign mask per chain.
__attribute__((target("avx2"))) inline std::uint64_t UnfairBits32(__m256i a, __m256i b, __m256i c, __m256i d,
                                                                  __m256i bound) {
  const __m256i packed =
      _mm256_packs_epi16(_mm256_packs_epi32(_mm256_cmpgt_epi32(a, bound), _mm256_cmpgt_epi32(b, bound)),
                         _mm256_packs_epi32(_mm256_cmpgt_epi32(c, bound), _mm256_cmpgt_epi32(d, bound)));
  const __m256i ordered = _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(ordered));
}

// Words of 64 throws are formed a chunk at a time, with the Zahl count before
// each; the counts wanted inside the chunk are then read off by one masked
// popcount each.
constexpr std::size_t kChunkWords = 1024;

// Eight chains of eight lanes: element e of chain c holds throw 64w + 8c + e + 1
// while word w is formed, so bit b of the word is the face of throw 64w + b + 1.
// A word costs eight multiplies, as stepping each throw in 64 lanes would.
template <bool Fair>
__attribute__((target("avx2,popcnt,bmi2"))) void CountAvx2(const SamplePoints& points, std::uint32_t seed,
                                                           std::int32_t* out) {
  const std::int32_t* at = points.CountAt.data();
  const std::uint32_t* slot = points.CountSlot.data();
  const std::size_t count = points.CountAt.size();
  std::size_t j = 0;
  while (j < count && at[j] <= 0) out[slot[j++]] = 0;
  if (j == count) return;
  alignas(32) std::uint32_t first[64];
  std::uint32_t s = seed;
  for (std::uint32_t& lane : first) {
    s = Step(s);
    lane = Fair ? s : s ^ 0x80000000u;
  }
  const __m256i bound = _mm256_set1_epi32(static_cast<int>((points.Threshold - 1) ^ 0x80000000u));
  const JumpAhead word = JumpAhead::Steps(64);
  const __m256i mul = _mm256_set1_epi32(static_cast<int>(word.Multiplier));
  const __m256i inc = _mm256_set1_epi32(static_cast<int>(word.Increment));
  const auto* lanes = reinterpret_cast<const __m256i*>(first);
  __m256i c0 = _mm256_load_si256(lanes + 0), c1 = _mm256_load_si256(lanes + 1);
  __m256i c2 = _mm256_load_si256(lanes + 2), c3 = _mm256_load_si256(lanes + 3);
  __m256i c4 = _mm256_load_si256(lanes + 4), c5 = _mm256_load_si256(lanes + 5);
  __m256i c6 = _mm256_load_si256(lanes + 6), c7 = _mm256_load_si256(lanes + 7);
  std::uint64_t bits[kChunkWords];
  std::int32_t before[kChunkWords];
  std::int32_t running = 0;  // Zahl count of the throws before the chunk
  const std::int32_t last = at[count - 1];
  for (std::int32_t chunkStart = 0; j < count; chunkStart += static_cast<std::int32_t>(64 * kChunkWords)) {
    // Words up to the last one needed, at most a chunk.
    const std::int32_t needed = (last - chunkStart + 63) / 64;
    const std::size_t words = std::min<std::size_t>(kChunkWords, static_cast<std::size_t>(needed));
    for (std::size_t w = 0; w < words; ++w) {
      std::uint64_t b;
      if constexpr (Fair) {
        b = SignBits(c0, 0) | SignBits(c1, 8) | SignBits(c2, 16) | SignBits(c3, 24) | SignBits(c4, 32) |
            SignBits(c5, 40) | SignBits(c6, 48) | SignBits(c7, 56);
      } else {
        b = UnfairBits32(c0, c1, c2, c3, bound) | UnfairBits32(c4, c5, c6, c7, bound) << 32;
      }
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
      bits[w] = b;
      before[w] = running;
      running += static_cast<std::int32_t>(_mm_popcnt_u64(b));
    }
    const std::int32_t chunkEnd = chunkStart + static_cast<std::int32_t>(64 * words);
    for (; j < count && at[j] <= chunkEnd; ++j) {
      const std::int32_t t = at[j] - chunkStart - 1;  // 0-based throw in the chunk
      const auto w = static_cast<std::size_t>(t >> 6);
      const unsigned kept = static_cast<unsigned>(t & 63) + 1;  // throws of the word up to t
      out[slot[j]] = before[w] + static_cast<std::int32_t>(_mm_popcnt_u64(_bzhi_u64(bits[w], kept)));
    }
  }
}

#undef KIRASO_PIN4

// Four percentages per vector in double precision (see QuotientByReciprocal).
__attribute__((target("avx2"))) void PercentsAvx2(const SamplePoints& points, const std::int32_t* zahl,
                                                  std::uint8_t* kopf, std::uint8_t* zahlPercent) {
  const std::size_t entries = points.Throws.size();
  const __m128i two100 = _mm_set1_epi32(200);
  const __m128i two102 = _mm_set1_epi32(202);
  const __m256d lift = _mm256_set1_pd(kQuotientLift);
  std::size_t j = 0;
  for (; j + 4 <= entries; j += 4) {
    const __m128i i = _mm_loadu_si128(reinterpret_cast<const __m128i*>(points.Throws.data() + j));
    const __m128i z = _mm_loadu_si128(reinterpret_cast<const __m128i*>(zahl + j));
    const __m128i x = _mm_add_epi32(_mm_mullo_epi32(z, two100), i);
    const __m128i xKopf = _mm_sub_epi32(_mm_mullo_epi32(i, two102), x);
    const __m256d r = _mm256_loadu_pd(points.Reciprocals.data() + j);
    const __m128i pz = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(x), r), lift));
    const __m128i pk = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(xKopf), r), lift));
    // Each value is 0..100: pack to bytes.
    const __m128i bytes = _mm_packus_epi16(_mm_packus_epi32(pz, pk), _mm_setzero_si128());
    const auto packed = static_cast<std::uint64_t>(_mm_cvtsi128_si64(bytes));
    for (int e = 0; e < 4; ++e) {
      zahlPercent[j + static_cast<std::size_t>(e)] = static_cast<std::uint8_t>(packed >> (8 * e));
      kopf[j + static_cast<std::size_t>(e)] = static_cast<std::uint8_t>(packed >> (8 * e + 32));
    }
  }
  for (; j < entries; ++j) {
    const auto i = static_cast<std::uint32_t>(points.Throws[j]);
    const auto x = 200 * static_cast<std::uint32_t>(zahl[j]) + i;
    zahlPercent[j] = static_cast<std::uint8_t>(QuotientByReciprocal(x, points.Reciprocals[j]));
    kopf[j] = static_cast<std::uint8_t>(QuotientByReciprocal(202 * i - x, points.Reciprocals[j]));
  }
}

const bool kHasAvx2 = ProcessorHasAvx2PopcntBmi2();

#else

constexpr bool kHasAvx2 = false;

#endif

}  // namespace

SamplePoints MakeSamplePoints(std::int32_t throwCount, std::span<const std::int32_t> entries,
                              std::uint32_t threshold) {
  SamplePoints points;
  points.ThrowCount = throwCount;
  points.Threshold = threshold;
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
    points.Reciprocals.push_back(1.0 / (2.0 * i));
  }
  // Ascending throws: the entries' (ascending with them), the two ends merged in.
  std::vector<std::int32_t> all = points.Throws;
  all.push_back(throwCount - throwCount % 10);
  all.push_back(throwCount);
  std::vector<std::uint32_t> order(all.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return all[a] < all[b]; });
  for (const std::uint32_t slot : order) {
    points.CountAt.push_back(all[slot]);
    points.CountSlot.push_back(slot);
  }
  points.RunJump = JumpAhead::Steps(static_cast<std::uint64_t>(throwCount));
  return points;
}

bool CountKernelSupported(CountKernel kernel) { return kernel != CountKernel::Avx2 || kHasAvx2; }

CountKernel SelectedCountKernel() { return kHasAvx2 ? CountKernel::Avx2 : CountKernel::Vector128; }

void CountByStepping(CountKernel kernel, const SamplePoints& points, std::uint32_t seed, std::int32_t* zahl) {
#if defined(__x86_64__)
  if (kernel == CountKernel::Avx2 && kHasAvx2) {
    points.Threshold == kFairThreshold ? CountAvx2<true>(points, seed, zahl) : CountAvx2<false>(points, seed, zahl);
    return;
  }
#endif
  if (kernel == CountKernel::Vector128) {
#if defined(__wasm_simd128__)
    CountWasmWords(points, seed, zahl);
#else
    CountVector128(points, seed, zahl);
#endif
    return;
  }
  CountPortable(points, seed, zahl);
}

void FinishSampledRun(const SamplePoints& points, std::uint32_t seed, const std::int32_t* zahl, std::uint8_t* kopf,
                      std::uint8_t* zahlPercent, RunTotals& totals) {
#if defined(__x86_64__)
  if (kHasAvx2) {
    PercentsAvx2(points, zahl, kopf, zahlPercent);
  } else {
    PercentsPortable(points, zahl, kopf, zahlPercent);
  }
#else
  PercentsPortable(points, zahl, kopf, zahlPercent);
#endif
  const std::size_t entries = points.Throws.size();
  const std::int32_t n = points.ThrowCount;
  const std::int32_t zahlRun = zahl[entries + 1];
  const std::int32_t zahlOpen = zahlRun - zahl[entries];  // in the throws after the last multiple of ten
  totals.FaceCount = {n - zahlRun, zahlRun};
  totals.BlockCount = {n % 10 - zahlOpen, zahlOpen};
  totals.FinalSeed = points.RunJump.Apply(seed);
}

void RunSampled(const SamplePoints& points, std::uint32_t seed, std::uint8_t* kopf, std::uint8_t* zahl,
                RunTotals& totals) {
  if (points.ThrowCount <= kMaxWholeRunThrows) {
    // Short runs: the whole run's percentages come cheaper from the fast
    // path, eight throws a vector, than a count per entry.
    thread_local std::unique_ptr<SimulationState> state = std::make_unique<SimulationState>();
    state->ThrowCount = points.ThrowCount;
    RandomSource random(seed, points.Threshold);
    RunThrowsSilent(*state, random);
    for (std::size_t j = 0; j < points.Entries.size(); ++j) {
      const auto k = static_cast<std::size_t>(points.Entries[j]);
      kopf[j] = state->KopfCurve[k];
      zahl[j] = state->ZahlCurve[k];
    }
    totals.FaceCount = state->FaceCount;
    totals.BlockCount = state->BlockCount;
    totals.FinalSeed = random.Seed;
    return;
  }
  thread_local std::vector<std::int32_t> counts;
  counts.resize(points.CountAt.size());
  CountByStepping(SelectedCountKernel(), points, seed, counts.data());
  FinishSampledRun(points, seed, counts.data(), kopf, zahl, totals);
}

}  // namespace kiraso
