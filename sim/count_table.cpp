/*
 * Counts the Zahl seeds (those at or above a threshold) between two positions of the generator's
 * cycle of 2^32 seeds without stepping through all the throws between. A table holds running
 * counts at block boundaries; ZahlBefore corrects the nearest one by counting at most half a
 * block, and CountByTable takes the difference of two such counts. A table is allocated, has its
 * groups counted, and is then completed, in that order: Build spreads the counting over a pool,
 * CountTableBuilder does it in slices. The kernels differ in vector width but share the jump
 * constants. A finished table can be shared through a mutex-guarded pointer.
 */
#include "sim/count_table.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <new>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "sim/worker_pool.hpp"

namespace kiraso {

namespace {

constexpr std::uint64_t kCycleLength = std::uint64_t{1} << 32;
// The farthest a position can lie from its nearest table entry, and so the longest jump back that
// Jumps has to hold.
constexpr std::uint32_t kHalfBlock = CountTable::kBlock / 2;
constexpr std::uint32_t kGroupSize = 1u << CountTable::kGroupLog;

// Unsigned overflow is wanted here: it is the generator's reduction modulo 2^32.
std::uint32_t Step(std::uint32_t seed) { return seed * kRandomMultiplier + kRandomIncrement; }

// JumpAhead::Steps, worked out while compiling.
constexpr JumpAhead StepsAhead(std::uint64_t k) {
  JumpAhead result;  // identity
  JumpAhead power{kRandomMultiplier, kRandomIncrement};
  // `power` is the jump over 2^i seeds at bit i of k, and the set bits choose which of them go
  // into the result. For k = 5, binary 101, these are the jumps over 1 and over 4 seeds.
  while (k != 0) {
    if ((k & 1u) != 0) result = {power.Multiplier * result.Multiplier, power.Multiplier * result.Increment + power.Increment};
    // A jump taken twice, M (M x + I) + I, is again a jump, with multiplier M x M and increment M
    // x I + I.
    power = {power.Multiplier * power.Multiplier, power.Multiplier * power.Increment + power.Increment};
    k >>= 1;
  }
  return result;
}

// Jumps back by d = 0..Block/2 positions, and forward by 1..64 (the lanes of
// one word of throws); constants of the program, so that every count reads
// them without a guard.
struct Jumps {
  std::array<JumpAhead, kHalfBlock + 1> Back{};
  // Aligned because the AVX2 kernels read these arrays with aligned loads, which fault at an
  // address that is not a multiple of 32.
  alignas(32) std::array<std::uint32_t, 64> LaneMultiplier{};
  alignas(32) std::array<std::uint32_t, 64> LaneIncrement{};
  constexpr Jumps() {
    // The cycle closes after 2^32 seeds, so going forward 2^32 - d ends up d positions back; d = 0
    // goes all the way round and changes nothing.
    for (std::uint32_t d = 0; d <= kHalfBlock; ++d) Back[d] = StepsAhead(kCycleLength - d);
    for (int l = 0; l < 64; ++l) {
      // Entry l jumps l + 1 seeds, so entries 31 and 63 are also the strides that move a whole set
      // of 32 or 64 lanes on.
      const JumpAhead lane = StepsAhead(static_cast<std::uint64_t>(l) + 1);
      LaneMultiplier[static_cast<std::size_t>(l)] = lane.Multiplier;
      LaneIncrement[static_cast<std::size_t>(l)] = lane.Increment;
    }
  }
};

constexpr Jumps kJumps;

const Jumps& TheJumps() { return kJumps; }

// Zahl seeds among the `len` seeds after `seed`.
std::uint32_t CountAfterPortable(std::uint32_t seed, std::uint32_t threshold, std::uint32_t len) {
  std::uint32_t count = 0;
  for (std::uint32_t i = 0; i < len; ++i) {
    // Step first, then compare: the seed passed in belongs to the position before the range and is
    // not counted.
    seed = Step(seed);
    count += seed >= threshold ? 1 : 0;
  }
  return count;
}

// Each block carries on from the last seed of the one before. A block's count can reach kBlock,
// which therefore has to fit in 16 bits.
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

// 32 consecutive seeds in eight chains of four lanes of 128-bit vectors
// (lane l the l + 1-th seed after the start); one multiply per chain moves
// them all 32 seeds on. Any target's vectors: WebAssembly SIMD128, NEON, SSE2.
using LaneU32x4 = std::uint32_t __attribute__((vector_size(16)));
using LaneI32x4 = std::int32_t __attribute__((vector_size(16)));

// The chains are the position in the cycle. Count moves them on and CountFirst does not, so whole
// steps have to be counted before the rest.
class Lanes32 {
 public:
  Lanes32(std::uint32_t seed, std::uint32_t threshold) {
    const Jumps& jumps = TheJumps();
    const LaneU32x4 from = {seed, seed, seed, seed};
    for (std::size_t c = 0; c < 8; ++c) {
      LaneU32x4 mul, inc;
      // Chain c takes jumps 4c + 1 to 4c + 4; chain 2, for example, starts with the 9th to 12th
      // seeds.
      std::memcpy(&mul, jumps.LaneMultiplier.data() + 4 * c, sizeof mul);
      std::memcpy(&inc, jumps.LaneIncrement.data() + 4 * c, sizeof inc);
      chain_[c] = from * mul + inc;
    }
    const std::uint32_t mul = jumps.LaneMultiplier[31], inc = jumps.LaneIncrement[31];
    mul_ = LaneU32x4{mul, mul, mul, mul};
    inc_ = LaneU32x4{inc, inc, inc, inc};
    bound_ = LaneU32x4{threshold, threshold, threshold, threshold};
  }

  // Zahl seeds among the next steps x 32.
  std::uint32_t Count(std::uint32_t steps) {
    // Compares give -1 for Zahl: the counts run down from zero.
    LaneI32x4 down0 = {0, 0, 0, 0}, down1 = down0;
    // Each step compares the 32 seeds the chains hold now and then moves them on, so after the
    // loop they hold the first seeds not yet counted.
    for (std::uint32_t i = 0; i < steps; ++i) {
      down0 += (LaneI32x4)(chain_[0] >= bound_) + (LaneI32x4)(chain_[1] >= bound_) +
               (LaneI32x4)(chain_[2] >= bound_) + (LaneI32x4)(chain_[3] >= bound_);
      down1 += (LaneI32x4)(chain_[4] >= bound_) + (LaneI32x4)(chain_[5] >= bound_) +
               (LaneI32x4)(chain_[6] >= bound_) + (LaneI32x4)(chain_[7] >= bound_);
      for (LaneU32x4& c : chain_) c = c * mul_ + inc_;
    }
    const LaneI32x4 down = down0 + down1;
    return static_cast<std::uint32_t>(-(down[0] + down[1] + down[2] + down[3]));
  }

  // Zahl seeds among the next `len` < 32, without moving on.
  std::uint32_t CountFirst(std::uint32_t len) const {
    // Lanes are numbered 0 to 31 across the chains, and those from `len` on are masked out. With
    // len = 5 all of chain 0 and the first lane of chain 1 stay; with len = 0 nothing does, so a
    // multiple of 32 needs no special case.
    const LaneU32x4 limit = {len, len, len, len};
    LaneI32x4 down = {0, 0, 0, 0};
    for (std::uint32_t c = 0; c < 8; ++c) {
      const LaneU32x4 lane = {4 * c, 4 * c + 1, 4 * c + 2, 4 * c + 3};
      down += (LaneI32x4)(chain_[c] >= bound_) & (LaneI32x4)(lane < limit);
    }
    return static_cast<std::uint32_t>(-(down[0] + down[1] + down[2] + down[3]));
  }

 private:
  LaneU32x4 chain_[8];
  LaneU32x4 mul_, inc_, bound_;
};

std::uint32_t CountAfterVector128(std::uint32_t seed, std::uint32_t threshold, std::uint32_t len) {
  Lanes32 lanes(seed, threshold);
  // For len = 70 two steps count 64 seeds and leave the lanes at the 65th, from where CountFirst
  // takes the other 6.
  const std::uint32_t count = lanes.Count(len / 32);
  return count + lanes.CountFirst(len % 32);
}

// The lanes run on from block to block without being set up again. kBlock has to be a multiple of
// 32, or seeds at a block's end would slip into the next.
void BlockCountsVector128(std::uint32_t seed, std::uint32_t threshold, std::uint32_t blocks, std::uint16_t* out) {
  Lanes32 lanes(seed, threshold);
  for (std::uint32_t b = 0; b < blocks; ++b) out[b] = static_cast<std::uint16_t>(lanes.Count(CountTable::kBlock / 32));
}

#if defined(__x86_64__)

// An empty instruction that claims to read and write its four operands: their values stay as they
// are, but the compiler must have them in vector registers here and cannot merge arithmetic across
// this point.
#define KIRASO_PIN4(a, b, c, d) __asm__("" : "+x"(a), "+x"(b), "+x"(c), "+x"(d))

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

// Works on the names c0 to c7, mul and inc that KIRASO_LANES_FROM declares, so it has to follow
// that macro in the same function.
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

// -1 in each lane that holds a Zahl seed, 0 elsewhere. An unfair coin's
// lanes hold seed ^ 2^31, which follows the generator's recurrence too
// (every jump's multiplier is odd); such a lane is Zahl when, read as
// signed, it exceeds the bound. The fair coin's face is the sign bit.
template <bool Fair>
__attribute__((target("avx2"))) inline __m256i ZahlLanes(__m256i c, __m256i bound) {
  if constexpr (Fair) {
    return _mm256_srai_epi32(c, 31);  // the top bit, spread
  } else {
    // AVX2 compares integers for greater-than as signed numbers. Flipping the top bit of both
    // sides keeps the unsigned order, and the bound is made from threshold - 1, so a seed equal to
    // the threshold still counts. With threshold 3, seed 3 becomes 0x80000003 and exceeds
    // 0x80000002.
    return _mm256_cmpgt_epi32(c, bound);
  }
}

// The Zahl lanes of one word of 64 seeds, summed lane by lane (as minus counts).
template <bool Fair>
__attribute__((target("avx2"))) inline __m256i WordMinus(__m256i bound, __m256i c0, __m256i c1, __m256i c2, __m256i c3,
                                                         __m256i c4, __m256i c5, __m256i c6, __m256i c7) {
  // Each lane of the result adds up one seed from each of the eight chains and so lies between 0
  // and -8.
  const __m256i low = _mm256_add_epi32(_mm256_add_epi32(ZahlLanes<Fair>(c0, bound), ZahlLanes<Fair>(c1, bound)),
                                       _mm256_add_epi32(ZahlLanes<Fair>(c2, bound), ZahlLanes<Fair>(c3, bound)));
  const __m256i high = _mm256_add_epi32(_mm256_add_epi32(ZahlLanes<Fair>(c4, bound), ZahlLanes<Fair>(c5, bound)),
                                        _mm256_add_epi32(ZahlLanes<Fair>(c6, bound), ZahlLanes<Fair>(c7, bound)));
  return _mm256_add_epi32(low, high);
}

__attribute__((target("avx2"))) inline std::uint32_t MinusTotal(__m256i minus) {
  // Folds eight lanes into four, then two, then one, and turns the sign round to give the count.
  const __m128i half = _mm_add_epi32(_mm256_castsi256_si128(minus), _mm256_extracti128_si256(minus, 1));
  const __m128i pair = _mm_add_epi32(half, _mm_unpackhi_epi64(half, half));
  return static_cast<std::uint32_t>(-(_mm_cvtsi128_si32(pair) + _mm_extract_epi32(pair, 1)));
}

// ZahlLanes of chain k, kept only in the lanes of the first `limit` seeds.
template <bool Fair>
__attribute__((target("avx2"))) inline __m256i FirstLanes(__m256i c, __m256i bound, __m256i limit, int k) {
  // Lane numbers within the word, 8k to 8k + 7. With a limit of 10 chain 0 stays whole, chain 1
  // keeps its first two lanes and the others give nothing.
  const __m256i index = _mm256_add_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(8 * k));
  return _mm256_and_si256(ZahlLanes<Fair>(c, bound), _mm256_cmpgt_epi32(limit, index));
}

// The counts stay in the vectors, lane by lane, and are added up once at
// the end: no mask of the word's faces is formed. The last word keeps only
// its first `len` lanes (lane l of chain k is the 8k + l + 1-th seed).
template <bool Fair>
__attribute__((target("avx2"))) std::uint32_t CountAfterAvx2(std::uint32_t seed, std::uint32_t threshold,
                                                             std::uint32_t len) {
  if (len == 0) return 0;
  KIRASO_LANES_FROM(seed)
  __m256i minus = _mm256_setzero_si256();
  // Strictly greater, so that 1 to 64 seeds are left for the masked word below and the lanes are
  // not moved on for nothing. A len of 130 makes two rounds and leaves 2; a len of 64 makes none.
  while (len > 64) {
    minus = _mm256_add_epi32(minus, WordMinus<Fair>(bound, c0, c1, c2, c3, c4, c5, c6, c7));
    len -= 64;
    KIRASO_LANES_ADVANCE();
  }
  const __m256i limit = _mm256_set1_epi32(static_cast<int>(len));
  const __m256i low = _mm256_add_epi32(
      _mm256_add_epi32(FirstLanes<Fair>(c0, bound, limit, 0), FirstLanes<Fair>(c1, bound, limit, 1)),
      _mm256_add_epi32(FirstLanes<Fair>(c2, bound, limit, 2), FirstLanes<Fair>(c3, bound, limit, 3)));
  const __m256i high = _mm256_add_epi32(
      _mm256_add_epi32(FirstLanes<Fair>(c4, bound, limit, 4), FirstLanes<Fair>(c5, bound, limit, 5)),
      _mm256_add_epi32(FirstLanes<Fair>(c6, bound, limit, 6), FirstLanes<Fair>(c7, bound, limit, 7)));
  minus = _mm256_add_epi32(minus, _mm256_add_epi32(low, high));
  return MinusTotal(minus);
}

template <bool Fair>
__attribute__((target("avx2"))) void BlockCountsAvx2(std::uint32_t seed, std::uint32_t threshold,
                                                     std::uint32_t blocks, std::uint16_t* out) {
  KIRASO_LANES_FROM(seed)
  constexpr std::uint32_t kWordsPerBlock = CountTable::kBlock / 64;
  // The chains carry over from one block to the next, which works because a block is a whole
  // number of 64-seed words.
  for (std::uint32_t b = 0; b < blocks; ++b) {
    // Only the block's total is wanted: the Zahl lanes' -1 summed per lane.
    __m256i minus = _mm256_setzero_si256();
    for (std::uint32_t w = 0; w < kWordsPerBlock; ++w) {
      minus = _mm256_add_epi32(minus, WordMinus<Fair>(bound, c0, c1, c2, c3, c4, c5, c6, c7));
      KIRASO_LANES_ADVANCE();
    }
    out[b] = static_cast<std::uint16_t>(MinusTotal(minus));
  }
}

#undef KIRASO_LANES_ADVANCE
#undef KIRASO_LANES_FROM
#undef KIRASO_PIN4

#endif

// Away from x86-64 a request for Avx2 falls through to the portable loop.
std::uint32_t CountAfter(CountKernel kernel, std::uint32_t seed, std::uint32_t threshold, std::uint32_t len) {
#if defined(__x86_64__)
  if (kernel == CountKernel::Avx2) {
    // The coin's fairness is settled once per call as a template argument, so the loops hold no
    // test for it.
    return threshold == kFairThreshold ? CountAfterAvx2<true>(seed, threshold, len)
                                       : CountAfterAvx2<false>(seed, threshold, len);
  }
#endif
  if (kernel == CountKernel::Vector128) return CountAfterVector128(seed, threshold, len);
  return CountAfterPortable(seed, threshold, len);
}

// Z at any position v <= 2^32 whose seed X(v) is given.
std::int64_t ZahlBefore(CountKernel kernel, const CountTable& table, std::uint64_t v, std::uint32_t seedAtV) {
  // Rounds to the nearest entry, leaving d between minus half a block and half a block less one.
  // If a block were 8 seeds, v = 11 would take entry 1 with d = 3, and v = 13 entry 2 with d = -3.
  const auto j = static_cast<std::uint32_t>((v + kHalfBlock) >> CountTable::kBlockLog);
  const std::int64_t d = static_cast<std::int64_t>(v) - (static_cast<std::int64_t>(j) << CountTable::kBlockLog);
  const std::int64_t atEntry = table.At(j);
  if (d >= 0) {
    const auto len = static_cast<std::uint32_t>(d);
    // Seeds are counted forwards, so for an entry behind v the jump back first finds the entry's
    // own seed; the d seeds after it end with the one at v.
    return atEntry + CountAfter(kernel, TheJumps().Back[len].Apply(seedAtV), table.Threshold(), len);
  }
  // The entry lies ahead: the seeds after v up to the entry are in its count but not in Z(v), so
  // they come off.
  return atEntry - CountAfter(kernel, seedAtV, table.Threshold(), static_cast<std::uint32_t>(-d));
}

}  // namespace

std::uint32_t CyclePosition(std::uint32_t seed) {
  std::uint32_t t = 0;
  std::uint32_t x = 0;  // X(t)
  JumpAhead power = JumpAhead::Steps(1);  // 2^k steps
  // Finds the position bit by bit from the lowest. Before round k, x = X(t) agrees with the seed
  // in its low k bits. A jump of 2^k seeds leaves those bits alone and flips bit k, because the
  // low bits of the generator form a full cycle of their own. So the jump is taken exactly when
  // bit k differs, and t collects the jumps taken. Seed 0 needs none and gives position 0.
  for (int k = 0; k < 32; ++k) {
    if (((x ^ seed) >> k) & 1u) {
      t |= 1u << k;
      x = power.Apply(x);
    }
    power = {power.Multiplier * power.Multiplier, power.Multiplier * power.Increment + power.Increment};
  }
  return t;
}

// Returns null when memory runs out, for the object as for its arrays. The table it returns holds
// no counts until CountGroups has covered all groups and Complete has run.
std::unique_ptr<CountTable> CountTable::Allocate(std::uint32_t threshold) {
  std::unique_ptr<CountTable> table(new (std::nothrow) CountTable);
  if (!table) return nullptr;
  table->threshold_ = threshold;
  try {
    table->offset_.resize(kEntries);
    table->base_.resize((kEntries >> kGroupLog) + 1);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return table;
}

// Counts whole groups of blocks, then their running offsets.
void CountTable::CountGroups(std::uint32_t firstGroup, std::uint32_t endGroup) {
  const CountKernel kernel = SelectedCountKernel();
  const std::uint32_t first = firstGroup * kGroupSize;
  const std::uint32_t blocks = (endGroup - firstGroup) * kGroupSize;
  // Build hands out empty ranges when there are more parts than groups.
  if (blocks == 0) return;
  std::uint16_t* out = offset_.data() + first;
  // The cycle is numbered from seed 0, so a jump from there gives the seed at the range's first
  // block. No range needs a result from another, which lets them be counted in any order or at the
  // same time.
  const std::uint32_t seed = JumpAhead::Steps(std::uint64_t{first} << kBlockLog).Apply(0);
  const std::uint32_t threshold = threshold_;
#if defined(__x86_64__)
  if (kernel == CountKernel::Avx2) {
    threshold == kFairThreshold ? BlockCountsAvx2<true>(seed, threshold, blocks, out)
                                : BlockCountsAvx2<false>(seed, threshold, blocks, out);
  } else
#endif
  if (kernel == CountKernel::Vector128) {
    BlockCountsVector128(seed, threshold, blocks, out);
  } else {
    BlockCountsPortable(seed, threshold, blocks, out);
  }
  for (std::uint32_t g = firstGroup; g < endGroup; ++g) {
    // Replaces each block's count by the count of the group's blocks before it: 5, 3, 4 become 0,
    // 5, 8, and 12 is the group's total.
    std::uint32_t running = 0;
    for (std::uint32_t j = g * kGroupSize; j < (g + 1) * kGroupSize; ++j) {
      const std::uint32_t count = offset_[j];
      // Has to fit in 16 bits even when nearly all seeds are Zahl, which limits the blocks in a
      // group times their length.
      offset_[j] = static_cast<std::uint16_t>(running);
      running += count;
    }
    // Group g writes slot g + 1 and no other group does, so parts running side by side do not
    // collide. Slot 0 is left to Complete.
    base_[g + 1] = running;  // the group's total for now
  }
}

// Turns the group totals into running sums: totals 12 and 10 become bases 0, 12 and 22. It needs
// all totals in place and may run once per table, since a second pass would sum the sums.
void CountTable::Complete() {
  base_[0] = 0;
  for (std::uint32_t g = 0; g < kGroups; ++g) base_[g + 1] += base_[g];
  offset_[kEntries - 1] = 0;  // 2^32: the whole cycle, every Zahl seed once
}

std::unique_ptr<CountTable> CountTable::Build(int threads, std::uint32_t threshold) {
  std::unique_ptr<CountTable> table = Allocate(threshold);
  if (!table) return nullptr;
  // As many parts as threads work on them, the caller's included.
  const std::unique_ptr<WorkerPool> pool = MakeWorkerPool(std::clamp(threads, 1, 256) - 1);
  const auto parts = static_cast<std::uint32_t>(pool->Workers() + 1);
  pool->ForEach(parts, [&](std::uint32_t p) {
    // The division rounds down and the last part takes what is left over: 100 groups in 3 parts
    // would be 0 to 33, 33 to 66 and 66 to 100.
    table->CountGroups(kGroups / parts * p, p + 1 == parts ? kGroups : kGroups / parts * (p + 1));
  });
  // Must wait for all parts, for each base is the sum of the totals of the groups before it.
  table->Complete();
  return table;
}

CountTableBuilder::CountTableBuilder(std::uint32_t threshold) : table_(CountTable::Allocate(threshold)) {}

// Counts up to `groups` more groups and returns true when there is nothing left to do. That
// includes a failed allocation, so a caller's loop ends and then learns of the failure from Finish
// returning null.
bool CountTableBuilder::Step(std::uint32_t groups) {
  if (!table_) return true;
  const std::uint32_t end = std::min(kGroups, done_ + groups);
  table_->CountGroups(done_, end);
  done_ = end;
  // completed_ keeps a further call from running Complete again over bases already summed.
  if (done_ == kGroups && !completed_) {
    table_->Complete();
    completed_ = true;
  }
  return completed_;
}

std::unique_ptr<CountTable> CountTableBuilder::Finish() {
  // Null while groups are still missing, and after a failed allocation, where completed_ is never
  // set. A second call returns null as well, the table having been handed over.
  if (!completed_) return nullptr;
  return std::move(table_);
}

namespace {
// Guards `provided`, which is read and replaced under the lock.
std::mutex providedMutex;
std::shared_ptr<const CountTable> provided;
}  // namespace

// Replaces the table offered so far; a null pointer withdraws it. Callers still holding the old
// one keep it alive through their own shared pointer.
void ProvideCountTable(std::shared_ptr<const CountTable> table) {
  const std::lock_guard<std::mutex> lock(providedMutex);
  provided = std::move(table);
}

std::shared_ptr<const CountTable> ProvidedCountTable(std::uint32_t threshold) {
  const std::lock_guard<std::mutex> lock(providedMutex);
  // The counts hold for one threshold, so a table built for another coin is treated as none.
  return provided && provided->Threshold() == threshold ? provided : nullptr;
}

// Keeps a pointer to `points`, which has to outlive this object unchanged. The jumps depend on the
// throw counts and not on a seed, so one set serves any number of runs.
TableCounting::TableCounting(const SamplePoints& points) : Points(&points) {
  for (const std::int32_t i : points.CountAt) ToCount.push_back(JumpAhead::Steps(static_cast<std::uint64_t>(i)));
}

// `seed` must be the seed at `position`, as the two are used together without a check. Results go
// to the places CountSlot names, and other elements of `zahl` are left as they were.
void CountByTable(CountKernel kernel, const CountTable& table, const TableCounting& counting, std::uint32_t seed,
                  std::uint32_t position, std::int32_t* zahl) {
  if (!CountKernelSupported(kernel)) kernel = CountKernel::Portable;
  // The count before the run's first throw is the same for all its sample points, so it is worked
  // out once.
  const std::int64_t start = ZahlBefore(kernel, table, position, seed);
  const std::vector<std::int32_t>& at = counting.Points->CountAt;
  const std::vector<std::uint32_t>& slot = counting.Points->CountSlot;
  for (std::size_t j = 0; j < at.size(); ++j) {
    std::uint64_t v = std::uint64_t{position} + static_cast<std::uint64_t>(at[j]);
    std::int64_t wrapped = 0;  // a whole cycle passed: each Zahl seed once
    // A run may go over the end of the cycle, but at most once, since a throw count is below 2^31.
    // From position 2^32 - 10, 30 throws end at v = 20, and the Zahl seeds of one full cycle are
    // added.
    if (v >= kCycleLength) {
      v -= kCycleLength;
      // The cycle takes each 32-bit value once, and those from the threshold up are Zahl.
      wrapped = static_cast<std::int64_t>(kCycleLength - table.Threshold());
    }
    // Worked out in 64 bits, because a count from the start of the cycle may not fit in 32; the
    // difference is at most the number of throws and does.
    zahl[slot[j]] = static_cast<std::int32_t>(wrapped + ZahlBefore(kernel, table, v, counting.ToCount[j].Apply(seed)) - start);
  }
}

}  // namespace kiraso
