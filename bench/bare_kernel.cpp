/*
 * Counts the throws whose new generator state has its top bit set, without storing curves or
 * percentages. The sequence is cut into 64 consecutive stretches; jumping ahead gives the seed at
 * the start of each, so one AVX2 loop can step all of them side by side. What does not divide by
 * 64 is thrown one at a time afterwards, from the seed the jumps ended on.
 */
#include <immintrin.h>

#include "bench/plain_loop_baseline.hpp"
#include "sim/random_source.hpp"

namespace kiraso {

namespace {

// Emits no instruction, but the compiler must assume the four vectors changed, so it cannot merge
// or reorder work across steps.
#define KIRASO_BENCH_PIN4(a, b, c, d) __asm__("" : "+x"(a), "+x"(b), "+x"(c), "+x"(d))

// 64 lanes of `perLane` throws each; byte counters summed every 255 steps.
__attribute__((target("avx2"))) std::int64_t CountLanes(const std::uint32_t* seeds, std::int64_t perLane) {
  const __m256i mul = _mm256_set1_epi32(static_cast<int>(kRandomMultiplier));
  const __m256i one = _mm256_set1_epi32(static_cast<int>(kRandomIncrement));
  const __m256i zero = _mm256_setzero_si256();
  const auto* v = reinterpret_cast<const __m256i*>(seeds);
  __m256i s0 = _mm256_loadu_si256(v), s1 = _mm256_loadu_si256(v + 1), s2 = _mm256_loadu_si256(v + 2),
          s3 = _mm256_loadu_si256(v + 3), s4 = _mm256_loadu_si256(v + 4), s5 = _mm256_loadu_si256(v + 5),
          s6 = _mm256_loadu_si256(v + 6), s7 = _mm256_loadu_si256(v + 7);
  __m256i total = zero;
  for (std::int64_t done = 0; done < perLane;) {
    // A byte counter gains at most 1 a step, so 255 steps fit and a 256th could wrap it to 0.
    const std::int64_t chunk = perLane - done < 255 ? perLane - done : 255;
    __m256i countA = zero, countB = zero;
    for (std::int64_t t = 0; t < chunk; ++t) {
      s0 = _mm256_add_epi32(_mm256_mullo_epi32(s0, mul), one);
      s1 = _mm256_add_epi32(_mm256_mullo_epi32(s1, mul), one);
      s2 = _mm256_add_epi32(_mm256_mullo_epi32(s2, mul), one);
      s3 = _mm256_add_epi32(_mm256_mullo_epi32(s3, mul), one);
      s4 = _mm256_add_epi32(_mm256_mullo_epi32(s4, mul), one);
      s5 = _mm256_add_epi32(_mm256_mullo_epi32(s5, mul), one);
      s6 = _mm256_add_epi32(_mm256_mullo_epi32(s6, mul), one);
      s7 = _mm256_add_epi32(_mm256_mullo_epi32(s7, mul), one);
      // Signed saturation keeps each state's sign while narrowing to a byte. Packing mixes the
      // lane order, which a sum does not notice.
      const __m256i facesA = _mm256_packs_epi16(_mm256_packs_epi32(s0, s1), _mm256_packs_epi32(s2, s3));
      const __m256i facesB = _mm256_packs_epi16(_mm256_packs_epi32(s4, s5), _mm256_packs_epi32(s6, s7));
      // The comparison yields -1 for a set top bit, so subtracting it adds 1.
      countA = _mm256_sub_epi8(countA, _mm256_cmpgt_epi8(zero, facesA));
      countB = _mm256_sub_epi8(countB, _mm256_cmpgt_epi8(zero, facesB));
      KIRASO_BENCH_PIN4(s0, s1, s2, s3);
      KIRASO_BENCH_PIN4(s4, s5, s6, s7);
    }
    total = _mm256_add_epi64(total, _mm256_add_epi64(_mm256_sad_epu8(countA, zero), _mm256_sad_epu8(countB, zero)));
    done += chunk;
  }
  alignas(32) std::int64_t sums[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(sums), total);
  return sums[0] + sums[1] + sums[2] + sums[3];
}

#undef KIRASO_BENCH_PIN4

}  // namespace

std::int64_t BareKernelZahlCount(std::uint32_t seed, std::int64_t throws) {
  // For 1000 throws: 15 in each lane make 960, and the last loop does the other 40.
  const std::int64_t perLane = throws / 64;
  const JumpAhead stretch = JumpAhead::Steps(static_cast<std::uint64_t>(perLane));
  std::uint32_t seeds[64];
  for (std::uint32_t& lane : seeds) {
    lane = seed;
    seed = stretch.Apply(seed);
  }
  std::int64_t zahl = CountLanes(seeds, perLane);
  for (std::int64_t i = perLane * 64; i < throws; ++i) {
    seed = seed * kRandomMultiplier + kRandomIncrement;
    zahl += seed >> 31;
  }
  return zahl;
}

}  // namespace kiraso
