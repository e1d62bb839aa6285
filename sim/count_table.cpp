#include "sim/count_table.hpp"

#include <algorithm>
#include <array>
#include <new>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "sim/worker_pool.hpp"

namespace kiraso {

namespace {

constexpr std::uint64_t kCycleLength = std::uint64_t{1} << 32;
constexpr std::uint32_t kHalfBlock = CountTable::kBlock / 2;
constexpr std::uint32_t kGroupSize = 1u << CountTable::kGroupLog;

std::uint32_t Step(std::uint32_t seed) { return seed * RandomMultiplier + RandomIncrement; }

// Jumps back by d = 0..Block/2 positions, and forward by 1..64 (the lanes of
// one word of throws).
struct Jumps {
  std::array<JumpAhead, kHalfBlock + 1> Back;
  alignas(32) std::array<std::uint32_t, 64> LaneMultiplier;
  alignas(32) std::array<std::uint32_t, 64> LaneIncrement;
  Jumps() {
    for (std::uint32_t d = 0; d <= kHalfBlock; ++d) Back[d] = JumpAhead::Steps(kCycleLength - d);
    for (int l = 0; l < 64; ++l) {
      const JumpAhead lane = JumpAhead::Steps(static_cast<std::uint64_t>(l) + 1);
      LaneMultiplier[static_cast<std::size_t>(l)] = lane.Multiplier;
      LaneIncrement[static_cast<std::size_t>(l)] = lane.Increment;
    }
  }
};

const Jumps& TheJumps() {
  static const Jumps jumps;
  return jumps;
}

// Zahl seeds among the `len` seeds after `seed`.
std::uint32_t CountAfterPortable(std::uint32_t seed, std::uint32_t threshold, std::uint32_t len) {
  std::uint32_t count = 0;
  for (std::uint32_t i = 0; i < len; ++i) {
    seed = Step(seed);
    count += seed >= threshold ? 1 : 0;
  }
  return count;
}

void BlockCountsPortable(std::uint32_t seed, std::uint32_t threshold, std::uint32_t blocks, std::uint16_t* out) {
  for (std::uint32_t b = 0; b < blocks; ++b) {
    std::uint32_t count = 0;
    for (std::uint32_t i = 0; i < CountTable::kBlock; ++i) {
      seed = Step(seed);
      count += seed >= threshold ? 1 : 0;
    }
    out[b] = static_cast<std::uint16_t>(count);
  }
}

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

template <bool Fair>
__attribute__((target("avx2"))) inline std::uint64_t WordBits(__m256i bound, __m256i c0, __m256i c1, __m256i c2,
                                                              __m256i c3, __m256i c4, __m256i c5, __m256i c6,
                                                              __m256i c7) {
  if constexpr (Fair) {
    return SignBits(c0, 0) | SignBits(c1, 8) | SignBits(c2, 16) | SignBits(c3, 24) | SignBits(c4, 32) |
           SignBits(c5, 40) | SignBits(c6, 48) | SignBits(c7, 56);
  } else {
    return UnfairBits32(c0, c1, c2, c3, bound) | UnfairBits32(c4, c5, c6, c7, bound) << 32;
  }
}

// Eight chains of eight lanes hold 64 consecutive seeds (lane l the l + 1-th
// after the start); one multiply per chain moves all of them 64 seeds on.
#define KIRASO_LANES_FROM(start)                                                                     \
  const Jumps& jumps = TheJumps();                                                                   \
  const auto* laneMul = reinterpret_cast<const __m256i*>(jumps.LaneMultiplier.data());               \
  const auto* laneInc = reinterpret_cast<const __m256i*>(jumps.LaneIncrement.data());                \
  const __m256i mul = _mm256_set1_epi32(static_cast<int>(jumps.LaneMultiplier[63]));                \
  const __m256i inc = _mm256_set1_epi32(static_cast<int>(jumps.LaneIncrement[63]));                  \
  __m256i c0, c1, c2, c3, c4, c5, c6, c7;                                                            \
  {                                                                                                  \
    const __m256i from = _mm256_set1_epi32(static_cast<int>(start));                                 \
    c0 = _mm256_add_epi32(_mm256_mullo_epi32(from, _mm256_load_si256(laneMul + 0)), _mm256_load_si256(laneInc + 0)); \
    c1 = _mm256_add_epi32(_mm256_mullo_epi32(from, _mm256_load_si256(laneMul + 1)), _mm256_load_si256(laneInc + 1)); \
    c2 = _mm256_add_epi32(_mm256_mullo_epi32(from, _mm256_load_si256(laneMul + 2)), _mm256_load_si256(laneInc + 2)); \
    c3 = _mm256_add_epi32(_mm256_mullo_epi32(from, _mm256_load_si256(laneMul + 3)), _mm256_load_si256(laneInc + 3)); \
    c4 = _mm256_add_epi32(_mm256_mullo_epi32(from, _mm256_load_si256(laneMul + 4)), _mm256_load_si256(laneInc + 4)); \
    c5 = _mm256_add_epi32(_mm256_mullo_epi32(from, _mm256_load_si256(laneMul + 5)), _mm256_load_si256(laneInc + 5)); \
    c6 = _mm256_add_epi32(_mm256_mullo_epi32(from, _mm256_load_si256(laneMul + 6)), _mm256_load_si256(laneInc + 6)); \
    c7 = _mm256_add_epi32(_mm256_mullo_epi32(from, _mm256_load_si256(laneMul + 7)), _mm256_load_si256(laneInc + 7)); \
  }                                                                                                  \
  const __m256i bound = _mm256_set1_epi32(static_cast<int>((threshold - 1) ^ 0x80000000u));         \
  if constexpr (!Fair) {                                                                             \
    const __m256i bias = _mm256_set1_epi32(static_cast<int>(0x80000000u));                           \
    c0 = _mm256_xor_si256(c0, bias), c1 = _mm256_xor_si256(c1, bias);                                \
    c2 = _mm256_xor_si256(c2, bias), c3 = _mm256_xor_si256(c3, bias);                                \
    c4 = _mm256_xor_si256(c4, bias), c5 = _mm256_xor_si256(c5, bias);                                \
    c6 = _mm256_xor_si256(c6, bias), c7 = _mm256_xor_si256(c7, bias);                                \
  }

#define KIRASO_LANES_ADVANCE()                          \
  c0 = _mm256_add_epi32(_mm256_mullo_epi32(c0, mul), inc); \
  c1 = _mm256_add_epi32(_mm256_mullo_epi32(c1, mul), inc); \
  c2 = _mm256_add_epi32(_mm256_mullo_epi32(c2, mul), inc); \
  c3 = _mm256_add_epi32(_mm256_mullo_epi32(c3, mul), inc); \
  c4 = _mm256_add_epi32(_mm256_mullo_epi32(c4, mul), inc); \
  c5 = _mm256_add_epi32(_mm256_mullo_epi32(c5, mul), inc); \
  c6 = _mm256_add_epi32(_mm256_mullo_epi32(c6, mul), inc); \
  c7 = _mm256_add_epi32(_mm256_mullo_epi32(c7, mul), inc); \
  KIRASO_PIN4(c0, c1, c2, c3);                           \
  KIRASO_PIN4(c4, c5, c6, c7)

template <bool Fair>
__attribute__((target("avx2,popcnt"))) std::uint32_t CountAfterAvx2(std::uint32_t seed, std::uint32_t threshold,
                                                                    std::uint32_t len) {
  if (len == 0) return 0;
  KIRASO_LANES_FROM(seed)
  std::uint32_t count = 0;
  for (;;) {
    const std::uint64_t bits = WordBits<Fair>(bound, c0, c1, c2, c3, c4, c5, c6, c7);
    if (len <= 64) {
      const std::uint64_t mask = len == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << len) - 1;
      return count + static_cast<std::uint32_t>(_mm_popcnt_u64(bits & mask));
    }
    count += static_cast<std::uint32_t>(_mm_popcnt_u64(bits));
    len -= 64;
    KIRASO_LANES_ADVANCE();
  }
}

template <bool Fair>
__attribute__((target("avx2,popcnt"))) void BlockCountsAvx2(std::uint32_t seed, std::uint32_t threshold,
                                                            std::uint32_t blocks, std::uint16_t* out) {
  KIRASO_LANES_FROM(seed)
  constexpr std::uint32_t kWordsPerBlock = CountTable::kBlock / 64;
  for (std::uint32_t b = 0; b < blocks; ++b) {
    std::uint32_t count = 0;
    if constexpr (Fair) {
      for (std::uint32_t w = 0; w < kWordsPerBlock; ++w) {
        count += static_cast<std::uint32_t>(_mm_popcnt_u64(WordBits<Fair>(bound, c0, c1, c2, c3, c4, c5, c6, c7)));
        KIRASO_LANES_ADVANCE();
      }
    } else {
      // Only the block's total is wanted: the compares' -1 summed per lane.
      __m256i minus = _mm256_setzero_si256();
      for (std::uint32_t w = 0; w < kWordsPerBlock; ++w) {
        const __m256i low = _mm256_add_epi32(_mm256_add_epi32(_mm256_cmpgt_epi32(c0, bound), _mm256_cmpgt_epi32(c1, bound)),
                                             _mm256_add_epi32(_mm256_cmpgt_epi32(c2, bound), _mm256_cmpgt_epi32(c3, bound)));
        const __m256i high = _mm256_add_epi32(_mm256_add_epi32(_mm256_cmpgt_epi32(c4, bound), _mm256_cmpgt_epi32(c5, bound)),
                                              _mm256_add_epi32(_mm256_cmpgt_epi32(c6, bound), _mm256_cmpgt_epi32(c7, bound)));
        minus = _mm256_add_epi32(minus, _mm256_add_epi32(low, high));
        KIRASO_LANES_ADVANCE();
      }
      const __m128i half = _mm_add_epi32(_mm256_castsi256_si128(minus), _mm256_extracti128_si256(minus, 1));
      const __m128i pair = _mm_add_epi32(half, _mm_unpackhi_epi64(half, half));
      count = static_cast<std::uint32_t>(-(_mm_cvtsi128_si32(pair) + _mm_extract_epi32(pair, 1)));
    }
    out[b] = static_cast<std::uint16_t>(count);
  }
}

#undef KIRASO_LANES_ADVANCE
#undef KIRASO_LANES_FROM
#undef KIRASO_PIN4

#endif

std::uint32_t CountAfter(CountKernel kernel, std::uint32_t seed, std::uint32_t threshold, std::uint32_t len) {
#if defined(__x86_64__)
  if (kernel == CountKernel::Avx2) {
    return threshold == kFairThreshold ? CountAfterAvx2<true>(seed, threshold, len)
                                       : CountAfterAvx2<false>(seed, threshold, len);
  }
#else
  (void)kernel;
#endif
  return CountAfterPortable(seed, threshold, len);
}

// Z at any position v <= 2^32 whose seed X(v) is given.
std::int64_t ZahlBefore(CountKernel kernel, const CountTable& table, std::uint64_t v, std::uint32_t seedAtV) {
  const auto j = static_cast<std::uint32_t>((v + kHalfBlock) >> CountTable::kBlockLog);
  const std::int64_t d = static_cast<std::int64_t>(v) - (static_cast<std::int64_t>(j) << CountTable::kBlockLog);
  const std::int64_t atEntry = table.At(j);
  if (d >= 0) {
    const auto len = static_cast<std::uint32_t>(d);
    return atEntry + CountAfter(kernel, TheJumps().Back[len].Apply(seedAtV), table.Threshold(), len);
  }
  return atEntry - CountAfter(kernel, seedAtV, table.Threshold(), static_cast<std::uint32_t>(-d));
}

}  // namespace

std::uint32_t CyclePosition(std::uint32_t seed) {
  std::uint32_t t = 0;
  std::uint32_t x = 0;  // X(t)
  JumpAhead power = JumpAhead::Steps(1);  // 2^k steps
  for (int k = 0; k < 32; ++k) {
    if (((x ^ seed) >> k) & 1u) {
      t |= 1u << k;
      x = power.Apply(x);
    }
    power = {power.Multiplier * power.Multiplier, power.Multiplier * power.Increment + power.Increment};
  }
  return t;
}

std::unique_ptr<CountTable> CountTable::Build(int threads, std::uint32_t threshold) {
  std::unique_ptr<CountTable> table(new (std::nothrow) CountTable);
  if (!table) return nullptr;
  table->threshold_ = threshold;
  try {
    table->offset_.resize(kEntries);
    table->base_.resize((kEntries >> kGroupLog) + 1);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  const CountKernel kernel = SelectedCountKernel();
  constexpr std::uint32_t kBlocks = kEntries - 1;
  constexpr std::uint32_t kGroups = kBlocks / kGroupSize;
  // Each part counts whole groups of blocks, then their running offsets.
  const auto part = [&](std::uint32_t firstGroup, std::uint32_t endGroup) {
    const std::uint32_t first = firstGroup * kGroupSize;
    const std::uint32_t blocks = (endGroup - firstGroup) * kGroupSize;
    if (blocks == 0) return;
    std::uint16_t* out = table->offset_.data() + first;
    const std::uint32_t seed = JumpAhead::Steps(std::uint64_t{first} << kBlockLog).Apply(0);
#if defined(__x86_64__)
    if (kernel == CountKernel::Avx2) {
      threshold == kFairThreshold ? BlockCountsAvx2<true>(seed, threshold, blocks, out)
                                  : BlockCountsAvx2<false>(seed, threshold, blocks, out);
    } else {
      BlockCountsPortable(seed, threshold, blocks, out);
    }
#else
    (void)kernel;
    BlockCountsPortable(seed, threshold, blocks, out);
#endif
    for (std::uint32_t g = firstGroup; g < endGroup; ++g) {
      std::uint32_t running = 0;
      for (std::uint32_t j = g * kGroupSize; j < (g + 1) * kGroupSize; ++j) {
        const std::uint32_t count = table->offset_[j];
        table->offset_[j] = static_cast<std::uint16_t>(running);
        running += count;
      }
      table->base_[g + 1] = running;  // the group's total for now
    }
  };
  // As many parts as threads work on them, the caller's included.
  const std::unique_ptr<WorkerPool> pool = MakeWorkerPool(std::clamp(threads, 1, 256) - 1);
  const auto parts = static_cast<std::uint32_t>(pool->Workers() + 1);
  pool->ForEach(parts, [&](std::uint32_t p) { part(kGroups / parts * p, p + 1 == parts ? kGroups : kGroups / parts * (p + 1)); });
  table->base_[0] = 0;
  for (std::uint32_t g = 0; g < kGroups; ++g) table->base_[g + 1] += table->base_[g];
  table->offset_[kBlocks] = 0;  // 2^32: the whole cycle, every Zahl seed once
  return table;
}

TableCounting::TableCounting(const SamplePoints& points) : Points(&points) {
  for (const std::int32_t i : points.CountAt) ToCount.push_back(JumpAhead::Steps(static_cast<std::uint64_t>(i)));
}

void CountByTable(CountKernel kernel, const CountTable& table, const TableCounting& counting, std::uint32_t seed,
                  std::uint32_t position, std::int32_t* zahl) {
  if (!CountKernelSupported(kernel)) kernel = CountKernel::Portable;
  const std::int64_t start = ZahlBefore(kernel, table, position, seed);
  const std::vector<std::int32_t>& at = counting.Points->CountAt;
  const std::vector<std::uint32_t>& slot = counting.Points->CountSlot;
  for (std::size_t j = 0; j < at.size(); ++j) {
    std::uint64_t v = std::uint64_t{position} + static_cast<std::uint64_t>(at[j]);
    std::int64_t wrapped = 0;  // a whole cycle passed: each Zahl seed once
    if (v >= kCycleLength) {
      v -= kCycleLength;
      wrapped = static_cast<std::int64_t>(kCycleLength - table.Threshold());
    }
    zahl[slot[j]] = static_cast<std::int32_t>(wrapped + ZahlBefore(kernel, table, v, counting.ToCount[j].Apply(seed)) - start);
  }
}

}  // namespace kiraso
