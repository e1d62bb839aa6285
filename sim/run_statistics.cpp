#include "sim/run_statistics.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>

#if defined(__x86_64__)
#include <immintrin.h>

#include "sim/processor_features.hpp"
#endif

namespace kiraso {

RunStatistics StepStatistics(std::uint32_t seed, std::int32_t throwCount, std::uint64_t threshold) {
  RunStatistics result;
  RandomSource random(seed);
  std::int64_t difference = 0;  // Kopf - Zahl
  std::int32_t current = 0;
  int lastFace = -1;
  for (std::int32_t t = 1; t <= throwCount; ++t) {
    random.Seed = random.Seed * kRandomMultiplier + kRandomIncrement;
    const int face = FaceOf(random.Seed, threshold);
    const std::int64_t before = difference;
    difference += face == 0 ? 1 : -1;
    if (face == 0) ++result.Kopf;
    current = face == lastFace ? current + 1 : 1;
    lastFace = face;
    result.LongestRun = std::max(result.LongestRun, current);
    if (difference == 0) {
      ++result.Ties;
      result.LastTie = t;
    }
    if (before > 0 || difference > 0) ++result.KopfLeads;
  }
  return result;
}

namespace {

// What eight throws do to the ties and the lead from a difference d in
// -8..8 before them: the ties among them, the steps Kopf leads, and the
// last tie's place 1..8 (0 for none). Beyond -8..8 eight throws can reach
// no tie, and Kopf leads in all of them or none.
struct ByteEffect {
  std::uint8_t Ties;
  std::uint8_t Leads;
  std::uint8_t LastTie;
};
constexpr int kByteReach = 8;

constexpr std::array<std::array<ByteEffect, 256>, 2 * kByteReach + 1> MakeByteEffects() {
  std::array<std::array<ByteEffect, 256>, 2 * kByteReach + 1> table{};
  for (int start = -kByteReach; start <= kByteReach; ++start) {
    for (int bits = 0; bits < 256; ++bits) {
      ByteEffect effect{0, 0, 0};
      int d = start;
      for (int i = 0; i < 8; ++i) {
        const int before = d;
        d += ((bits >> i) & 1) != 0 ? -1 : 1;
        if (d == 0) {
          ++effect.Ties;
          effect.LastTie = static_cast<std::uint8_t>(i + 1);
        }
        if (before > 0 || d > 0) ++effect.Leads;
      }
      table[static_cast<std::size_t>(start + kByteReach)][static_cast<std::size_t>(bits)] = effect;
    }
  }
  return table;
}

constexpr auto kByteEffects = MakeByteEffects();

// Whether `bits` holds `length` consecutive set bits (length >= 1), by
// doubling the stretch each AND covers.
inline bool HasSetStretch(std::uint64_t bits, int length) {
  int covered = 1;
  while (2 * covered <= length) {
    bits &= bits >> covered;
    covered *= 2;
  }
  if (covered < length) bits &= bits >> (length - covered);
  return bits != 0;
}

// The longest stretch of equal bits within one word.
inline int LongestStretchInWord(std::uint64_t word) {
  int best = 0;
  int at = 0;
  while (at < 64) {
    const std::uint64_t rest = word >> at;
    const std::uint64_t other = (rest & 1) != 0 ? ~rest : rest;
    const int length = other == 0 ? 64 - at : std::min(std::countr_zero(other), 64 - at);
    best = std::max(best, length);
    at += length;
  }
  return best;
}

// The running state between words; faces are bits, 1 for Zahl, bit i the
// i-th throw of the word.
struct WordWalk {
  std::int64_t Difference = 0;  // Kopf - Zahl so far
  std::int32_t Done = 0;        // throws so far
  std::int32_t Current = 0;     // length of the stretch the last throw ends
  std::uint64_t CurrentFace = 2;  // its face, 2 before the first throw
  std::int32_t Zahl = 0;
  RunStatistics Result;

  // `mayHoldLonger`: false when the word is known to hold no stretch inside
  // it longer than the longest so far.
  inline void Word(std::uint64_t word, bool mayHoldLonger = true) {
    // Stretches: the first joins the one before, the last goes on into the
    // next word, and one inside is looked for only when it could be longer
    // than the longest so far.
    const std::uint64_t first = word & 1;
    if (word == 0 || word == ~std::uint64_t{0}) {
      Current = first == CurrentFace ? Current + 64 : 64;
      CurrentFace = first;
      Result.LongestRun = std::max(Result.LongestRun, Current);
    } else {
      const int lowLength = std::countr_zero(first != 0 ? ~word : word);
      const std::int32_t joined = (first == CurrentFace ? Current : 0) + lowLength;
      Result.LongestRun = std::max(Result.LongestRun, joined);
      const int wanted = Result.LongestRun + 1;
      if (wanted <= 63 && mayHoldLonger) {
        // Bit i set where throws i and i + 1 of the word are equal.
        const std::uint64_t equal = ~(word ^ (word >> 1)) & (~std::uint64_t{0} >> 1);
        if (HasSetStretch(equal, wanted - 1)) Result.LongestRun = std::max(Result.LongestRun, LongestStretchInWord(word));
      }
      CurrentFace = word >> 63;
      Current = std::countl_zero(CurrentFace != 0 ? ~word : word);
    }
    // Ties and the lead: a word changes the difference by at most 64, a
    // byte by at most 8; only near zero is a byte looked at.
    if (Difference > 64 || Difference < -64) {
      if (Difference > 0) Result.KopfLeads += 64;
    } else {
      std::int64_t d = Difference;
      for (int b = 0; b < 8; ++b) {
        const unsigned bits = static_cast<unsigned>(word >> (8 * b)) & 0xFF;
        if (d > kByteReach || d < -kByteReach) {
          if (d > 0) Result.KopfLeads += 8;
        } else {
          const ByteEffect& effect = kByteEffects[static_cast<std::size_t>(d + kByteReach)][bits];
          Result.Ties += effect.Ties;
          Result.KopfLeads += effect.Leads;
          if (effect.LastTie != 0) Result.LastTie = Done + 8 * b + effect.LastTie;
        }
        d += 8 - 2 * std::popcount(bits);
      }
    }
    const int zahl = std::popcount(word);
    Difference += 64 - 2 * zahl;
    Zahl += zahl;
    Done += 64;
  }

  // The last `count` (< 64) throws, one at a time.
  void Tail(std::uint64_t word, int count) {
    for (int i = 0; i < count; ++i) {
      const std::uint64_t face = (word >> i) & 1;
      const std::int64_t before = Difference;
      Difference += face != 0 ? -1 : 1;
      Zahl += static_cast<std::int32_t>(face);
      ++Done;
      Current = face == CurrentFace ? Current + 1 : 1;
      CurrentFace = face;
      Result.LongestRun = std::max(Result.LongestRun, Current);
      if (Difference == 0) {
        ++Result.Ties;
        Result.LastTie = Done;
      }
      if (before > 0 || Difference > 0) ++Result.KopfLeads;
    }
  }

  RunStatistics Finish() {
    Result.Kopf = Done - Zahl;
    return Result;
  }
};

std::uint32_t Step(std::uint32_t seed) { return seed * kRandomMultiplier + kRandomIncrement; }

// Faces of the next 64 throws, bit i for throw i + 1.
std::uint64_t PortableWord(std::uint32_t& seed, std::uint64_t threshold) {
  std::uint64_t word = 0;
  for (int i = 0; i < 64; ++i) {
    seed = Step(seed);
    word |= static_cast<std::uint64_t>(FaceOf(seed, threshold)) << i;
  }
  return word;
}

RunStatistics PortableStatistics(std::uint32_t seed, std::int32_t throwCount, std::uint64_t threshold) {
  WordWalk walk;
  const std::int32_t words = throwCount / 64;
  for (std::int32_t w = 0; w < words; ++w) walk.Word(PortableWord(seed, threshold));
  if (throwCount % 64 != 0) walk.Tail(PortableWord(seed, threshold), throwCount % 64);
  return walk.Finish();
}

#if defined(__x86_64__)

#define KIRASO_PIN4(a, b, c, d) __asm__("" : "+x"(a), "+x"(b), "+x"(c), "+x"(d))

// The Zahl faces of eight seeds as eight bits at `shift`: the sign bits for
// a fair coin, else seeds at or above the threshold (compared as signed
// values after flipping the top bit; `limit` is (T - 1) with it flipped).
template <bool Fair>
__attribute__((target("avx2"))) inline std::uint64_t ZahlBits(__m256i seeds, __m256i limit, int shift) {
  const __m256i flags = Fair ? seeds
                             : _mm256_cmpgt_epi32(_mm256_xor_si256(seeds, _mm256_set1_epi32(INT32_MIN)), limit);
  return static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(flags)))) << shift;
}

constexpr std::size_t kChunkWords = 256;

// Eight chains of eight lanes, as the counting kernel forms its words:
// element e of chain c holds throw 64w + 8c + e + 1 while word w is formed.
template <bool Fair>
__attribute__((target("avx2,popcnt,bmi,lzcnt"))) RunStatistics Avx2Statistics(std::uint32_t seed,
                                                                               std::int32_t throwCount,
                                                                               std::uint64_t threshold) {
  alignas(32) std::uint32_t first[64];
  std::uint32_t s = seed;
  for (std::uint32_t& lane : first) lane = s = Step(s);
  const JumpAhead ahead = JumpAhead::Steps(64);
  const __m256i mul = _mm256_set1_epi32(static_cast<int>(ahead.Multiplier));
  const __m256i inc = _mm256_set1_epi32(static_cast<int>(ahead.Increment));
  const __m256i limit = _mm256_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(threshold - 1) ^ 0x80000000u));
  const auto* lanes = reinterpret_cast<const __m256i*>(first);
  __m256i c0 = _mm256_load_si256(lanes + 0), c1 = _mm256_load_si256(lanes + 1);
  __m256i c2 = _mm256_load_si256(lanes + 2), c3 = _mm256_load_si256(lanes + 3);
  __m256i c4 = _mm256_load_si256(lanes + 4), c5 = _mm256_load_si256(lanes + 5);
  __m256i c6 = _mm256_load_si256(lanes + 6), c7 = _mm256_load_si256(lanes + 7);
  WordWalk walk;
  // One word more than the whole ones when a tail is left.
  const std::int32_t words = (throwCount + 63) / 64;
  std::uint64_t bits[kChunkWords];
  for (std::int32_t done = 0; done < words;) {
    const auto chunk = static_cast<std::size_t>(std::min<std::int32_t>(kChunkWords, words - done));
    for (std::size_t w = 0; w < chunk; ++w) {
      bits[w] = ZahlBits<Fair>(c0, limit, 0) | ZahlBits<Fair>(c1, limit, 8) | ZahlBits<Fair>(c2, limit, 16) |
                ZahlBits<Fair>(c3, limit, 24) | ZahlBits<Fair>(c4, limit, 32) | ZahlBits<Fair>(c5, limit, 40) |
                ZahlBits<Fair>(c6, limit, 48) | ZahlBits<Fair>(c7, limit, 56);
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
    }
    // Which words could hold a stretch inside them longer than the longest
    // before the chunk, four words a step; the walk looks into those only
    // (the longest only grows, so the others hold none longer than it).
    const int stretch = walk.Result.LongestRun;  // a stretch of stretch + 1 equal faces, stretch equal pairs
    std::uint8_t candidate[kChunkWords];
    if (stretch < 1 || stretch > 62) {
      std::fill(candidate, candidate + chunk, static_cast<std::uint8_t>(stretch < 1));
    } else {
      const __m256i low63 = _mm256_set1_epi64x(static_cast<long long>(~std::uint64_t{0} >> 1));
      const __m256i zero = _mm256_setzero_si256();
      std::size_t w = 0;
      for (; w + 4 <= chunk; w += 4) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bits + w));
        __m256i equal = _mm256_andnot_si256(_mm256_xor_si256(x, _mm256_srli_epi64(x, 1)), low63);
        int covered = 1;
        while (2 * covered <= stretch) {
          equal = _mm256_and_si256(equal, _mm256_srl_epi64(equal, _mm_cvtsi32_si128(covered)));
          covered *= 2;
        }
        if (covered < stretch) equal = _mm256_and_si256(equal, _mm256_srl_epi64(equal, _mm_cvtsi32_si128(stretch - covered)));
        const int none = _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpeq_epi64(equal, zero)));
        for (int l = 0; l < 4; ++l) candidate[w + static_cast<std::size_t>(l)] = static_cast<std::uint8_t>(((none >> l) & 1) == 0);
      }
      for (; w < chunk; ++w) candidate[w] = 1;
    }
    for (std::size_t w = 0; w < chunk; ++w) {
      if (done + static_cast<std::int32_t>(w) + 1 == words && throwCount % 64 != 0) {
        walk.Tail(bits[w], throwCount % 64);
      } else {
        walk.Word(bits[w], candidate[w] != 0);
      }
    }
    done += static_cast<std::int32_t>(chunk);
  }
  return walk.Finish();
}

#undef KIRASO_PIN4

const bool kHasAvx2 = ProcessorHasAvx2PopcntBmi2();

#else

constexpr bool kHasAvx2 = false;

#endif

}  // namespace

bool StatisticsKernelSupported(StatisticsKernel kernel) { return kernel == StatisticsKernel::Portable || kHasAvx2; }

StatisticsKernel SelectedStatisticsKernel() { return kHasAvx2 ? StatisticsKernel::Avx2 : StatisticsKernel::Portable; }

RunStatistics FastStatisticsWith(StatisticsKernel kernel, std::uint32_t seed, std::int32_t throwCount,
                                 std::uint64_t threshold) {
  if (throwCount <= 0) return {};
  // A coin that never shows one face: one stretch, no tie after the start.
  if (threshold == 0 || threshold >= kAlwaysKopfThreshold) {
    RunStatistics result;
    result.Kopf = threshold == 0 ? 0 : throwCount;
    result.LongestRun = throwCount;
    result.KopfLeads = threshold == 0 ? 0 : throwCount;
    return result;
  }
#if defined(__x86_64__)
  if (kernel == StatisticsKernel::Avx2 && kHasAvx2) {
    return threshold == kFairThreshold ? Avx2Statistics<true>(seed, throwCount, threshold)
                                      : Avx2Statistics<false>(seed, throwCount, threshold);
  }
#else
  (void)kernel;
#endif
  return PortableStatistics(seed, throwCount, threshold);
}

RunStatistics FastStatistics(std::uint32_t seed, std::int32_t throwCount, std::uint64_t threshold) {
  return FastStatisticsWith(SelectedStatisticsKernel(), seed, throwCount, threshold);
}

}  // namespace kiraso
