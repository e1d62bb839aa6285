#include "sim/throw_fast.hpp"

#include <immintrin.h>

#include <array>
#include <cstddef>
#include <vector>

namespace kiraso {

namespace {

std::uint32_t Step(std::uint32_t seed) { return seed * RandomMultiplier + RandomIncrement; }

// Ends a silent run: counts, the open block of ten, the final record, the seed.
void Finish(SimulationState& state, RandomSource& random, std::uint32_t startSeed, std::uint32_t endSeed,
            std::int32_t zahlTotal) {
  const std::int32_t n = state.ThrowCount;
  state.FaceCount = {n - zahlTotal, zahlTotal};
  // Only the throws after the last multiple of ten are still in BlockCount.
  const std::int32_t open = n % 10;
  std::uint32_t seed = JumpAhead::Steps(static_cast<std::uint64_t>(n - open)).Apply(startSeed);
  state.BlockCount = {0, 0};
  for (std::int32_t i = 0; i < open; ++i) {
    seed = Step(seed);
    ++state.BlockCount[seed >> 31];
  }
  WriteFinalRecord(state);
  random.Seed = endSeed;
}

void SilentRunPortable(SimulationState& state, RandomSource& random) {
  const std::int32_t n = state.ThrowCount;
  const std::int32_t step = SampleStepFor(n);
  state.SampleStep = static_cast<std::uint8_t>(step);
  const std::int32_t samples = n / step;
  std::uint32_t seed = random.Seed;
  std::int32_t zahl = 0;
  std::int32_t i = 0;
  for (std::int32_t k = 0; k < samples; ++k) {
    for (std::int32_t t = 0; t < step; ++t) {
      seed = Step(seed);
      zahl += static_cast<std::int32_t>(seed >> 31);
    }
    i += step;
    state.KopfCurve[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(RoundedPercent(i - zahl, i));
    state.ZahlCurve[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(RoundedPercent(zahl, i));
  }
  for (; i < n; ++i) {
    seed = Step(seed);
    zahl += static_cast<std::int32_t>(seed >> 31);
  }
  Finish(state, random, random.Seed, seed, zahl);
}

// ---------------------------------------------------------------------------
// AVX2. Faces are the sign bits of the seeds. Two layouts:
// - every throw sampled (n <= 30000): eight consecutive throws per vector,
//   their running counts from the sign mask through a prefix table;
// - sparser samples: 32 or 64 lanes, each running its own stretch of the run
//   (started by jump-ahead) and counting in bytes between two samples
//   (SampleStep <= 255 throws fit a byte).

// 200 x the running count of set bits 0..l of an 8-bit mask.
struct PrefixTable {
  alignas(32) std::int32_t Entry[256][8];
};

constexpr PrefixTable MakePrefixTable() {
  PrefixTable table{};
  for (int mask = 0; mask < 256; ++mask) {
    int count = 0;
    for (int l = 0; l < 8; ++l) {
      count += (mask >> l) & 1;
      table.Entry[mask][l] = 200 * count;
    }
  }
  return table;
}

constexpr PrefixTable Prefix200 = MakePrefixTable();

// Keeps GCC from copying loop-carried vectors through the stack.
#define KIRASO_PIN4(a, b, c, d) __asm__("" : "+x"(a), "+x"(b), "+x"(c), "+x"(d))

// Packs 2 x 8 Kopf and 2 x 8 Zahl percentages (int32) into 16 bytes each.
__attribute__((target("avx2"))) inline void StorePercents16(__m256i kopf0, __m256i kopf1, __m256i zahl0, __m256i zahl1,
                                                             std::uint8_t* kopfOut, std::uint8_t* zahlOut) {
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  const __m256i bytes = _mm256_permutevar8x32_epi32(
      _mm256_packus_epi16(_mm256_packus_epi32(kopf0, kopf1), _mm256_packus_epi32(zahl0, zahl1)), order);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(kopfOut), _mm256_castsi256_si128(bytes));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(zahlOut), _mm256_extracti128_si256(bytes, 1));
}

// Kopf% from Zahl% q of x = 200 zahl + i over d = 2i: 100 - q, plus one
// when both are exact halves (then both round up). tie is -1 or 0.
__attribute__((target("avx2"))) inline __m256i KopfFromZahl(__m256i q, __m256i tie) {
  return _mm256_sub_epi32(_mm256_sub_epi32(_mm256_set1_epi32(100), q), tie);
}

// Throws 1..16 x groups of a run with SampleStep 1, all sampled. Single
// precision is exact here: x < 2^24, and a quotient that is not an integer
// lies at least 1/d > 2^-18 from one. Returns the seed after those throws.
__attribute__((target("avx2,popcnt"))) std::uint32_t EveryThrowAvx2(std::uint32_t seed, std::int32_t groups,
                                                                     std::uint8_t* kopf, std::uint8_t* zahl,
                                                                     std::int32_t& zahlTotal) {
  alignas(32) std::uint32_t first[16];
  std::uint32_t s = seed;
  for (std::uint32_t& lane : first) lane = s = Step(s);
  const JumpAhead ahead = JumpAhead::Steps(16);
  const __m256i mul = _mm256_set1_epi32(static_cast<int>(ahead.Multiplier));
  const __m256i inc = _mm256_set1_epi32(static_cast<int>(ahead.Increment));
  __m256i s0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(first));
  __m256i s1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(first + 8));
  __m256i i0 = _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 8);
  __m256i i1 = _mm256_setr_epi32(9, 10, 11, 12, 13, 14, 15, 16);
  __m256 d0 = _mm256_setr_ps(2, 4, 6, 8, 10, 12, 14, 16);
  __m256 d1 = _mm256_setr_ps(18, 20, 22, 24, 26, 28, 30, 32);
  const __m256i sixteen = _mm256_set1_epi32(16);
  const __m256 thirtyTwo = _mm256_set1_ps(32.0f);
  std::int32_t base = 0;
  for (std::int32_t g = 0; g < groups; ++g) {
    const int m0 = _mm256_movemask_ps(_mm256_castsi256_ps(s0));
    const int m1 = _mm256_movemask_ps(_mm256_castsi256_ps(s1));
    const __m256i b0 = _mm256_set1_epi32(200 * base);
    base += __builtin_popcount(static_cast<unsigned>(m0));
    const __m256i b1 = _mm256_set1_epi32(200 * base);
    base += __builtin_popcount(static_cast<unsigned>(m1));
    const __m256i x0 = _mm256_add_epi32(
        _mm256_add_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(Prefix200.Entry[m0])), b0), i0);
    const __m256i x1 = _mm256_add_epi32(
        _mm256_add_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(Prefix200.Entry[m1])), b1), i1);
    const __m256 q0f = _mm256_div_ps(_mm256_cvtepi32_ps(x0), d0);
    const __m256 q1f = _mm256_div_ps(_mm256_cvtepi32_ps(x1), d1);
    const __m256i q0 = _mm256_cvttps_epi32(q0f);
    const __m256i q1 = _mm256_cvttps_epi32(q1f);
    const __m256i tie0 = _mm256_castps_si256(_mm256_cmp_ps(_mm256_cvtepi32_ps(q0), q0f, _CMP_EQ_OQ));
    const __m256i tie1 = _mm256_castps_si256(_mm256_cmp_ps(_mm256_cvtepi32_ps(q1), q1f, _CMP_EQ_OQ));
    StorePercents16(KopfFromZahl(q0, tie0), KopfFromZahl(q1, tie1), q0, q1, kopf + 16 * g, zahl + 16 * g);
    s0 = _mm256_add_epi32(_mm256_mullo_epi32(s0, mul), inc);
    s1 = _mm256_add_epi32(_mm256_mullo_epi32(s1, mul), inc);
    i0 = _mm256_add_epi32(i0, sixteen);
    i1 = _mm256_add_epi32(i1, sixteen);
    d0 = _mm256_add_ps(d0, thirtyTwo);
    d1 = _mm256_add_ps(d1, thirtyTwo);
  }
  zahlTotal = base;
  return JumpAhead::Steps(16 * static_cast<std::uint64_t>(groups)).Apply(seed);
}

// 32 x Groups lanes; lane seeds in register order (vector v, element e of
// group g at 32g + 8v + e). Each lane runs q x step throws and after every
// step throws writes its count for that stretch (0..step) into counts, one
// row of 32 x Groups bytes per sample, in pack order: byte p of group g
// belongs to vector (p mod 16) div 4, element (p div 16) x 4 + p mod 4.
__attribute__((target("avx2"))) inline __m256i LoadLanes(const std::uint32_t* seeds, int v) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(seeds + 8 * v));
}

template <int Groups>
__attribute__((target("avx2"))) void CountLanesAvx2(std::uint32_t* seeds, std::int32_t q, std::int32_t step,
                                                    std::uint8_t* counts) {
  static_assert(Groups == 1 || Groups == 2);
  const __m256i mul = _mm256_set1_epi32(static_cast<int>(RandomMultiplier));
  const __m256i one = _mm256_set1_epi32(static_cast<int>(RandomIncrement));
  const __m256i zero = _mm256_setzero_si256();
  __m256i s0 = LoadLanes(seeds, 0), s1 = LoadLanes(seeds, 1), s2 = LoadLanes(seeds, 2), s3 = LoadLanes(seeds, 3);
  __m256i s4 = zero, s5 = zero, s6 = zero, s7 = zero;
  if constexpr (Groups == 2) {
    s4 = LoadLanes(seeds, 4);
    s5 = LoadLanes(seeds, 5);
    s6 = LoadLanes(seeds, 6);
    s7 = LoadLanes(seeds, 7);
  }
  constexpr std::ptrdiff_t row = 32 * Groups;
  for (std::int32_t k = 0; k < q; ++k) {
    __m256i countA = zero, countB = zero;
    for (std::int32_t t = 0; t < step; ++t) {
      s0 = _mm256_add_epi32(_mm256_mullo_epi32(s0, mul), one);
      s1 = _mm256_add_epi32(_mm256_mullo_epi32(s1, mul), one);
      s2 = _mm256_add_epi32(_mm256_mullo_epi32(s2, mul), one);
      s3 = _mm256_add_epi32(_mm256_mullo_epi32(s3, mul), one);
      // Signed saturating packs keep each sign: 32 faces in 32 bytes.
      const __m256i facesA = _mm256_packs_epi16(_mm256_packs_epi32(s0, s1), _mm256_packs_epi32(s2, s3));
      countA = _mm256_sub_epi8(countA, _mm256_cmpgt_epi8(zero, facesA));
      KIRASO_PIN4(s0, s1, s2, s3);
      if constexpr (Groups == 2) {
        s4 = _mm256_add_epi32(_mm256_mullo_epi32(s4, mul), one);
        s5 = _mm256_add_epi32(_mm256_mullo_epi32(s5, mul), one);
        s6 = _mm256_add_epi32(_mm256_mullo_epi32(s6, mul), one);
        s7 = _mm256_add_epi32(_mm256_mullo_epi32(s7, mul), one);
        const __m256i facesB = _mm256_packs_epi16(_mm256_packs_epi32(s4, s5), _mm256_packs_epi32(s6, s7));
        countB = _mm256_sub_epi8(countB, _mm256_cmpgt_epi8(zero, facesB));
        KIRASO_PIN4(s4, s5, s6, s7);
      }
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(counts + k * row), countA);
    if constexpr (Groups == 2) _mm256_storeu_si256(reinterpret_cast<__m256i*>(counts + k * row + 32), countB);
  }
}

// Percentages of samples 0..count-1 from the running Zahl counts, sample s
// being throw (s + 1) x step. Exact: single precision while x = 200c + i
// < 2^24 and d = 2i < 2^18 (n <= FloatExactLimit), else double precision.
constexpr std::int32_t FloatExactLimit = 83468;

// Zahl% = (200c + i) div 2i for x = 200c + i and d = 2i; tie: -1 where exact.
__attribute__((target("avx2"))) inline __m256i ZahlPercent(__m256i x, __m256i d, bool singlePrecision, __m256i& tie) {
  __m256i q;
  if (singlePrecision) {
    q = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(x), _mm256_cvtepi32_ps(d)));
  } else {
    const __m256d lo = _mm256_div_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(x)),
                                     _mm256_cvtepi32_pd(_mm256_castsi256_si128(d)));
    const __m256d hi = _mm256_div_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(x, 1)),
                                     _mm256_cvtepi32_pd(_mm256_extracti128_si256(d, 1)));
    q = _mm256_set_m128i(_mm256_cvttpd_epi32(hi), _mm256_cvttpd_epi32(lo));
  }
  tie = _mm256_cmpeq_epi32(_mm256_mullo_epi32(q, d), x);  // q x d < 2^31
  return q;
}

__attribute__((target("avx2"))) void PercentsAvx2(const std::int32_t* zahlCounts, std::int32_t count, std::int32_t step,
                                                  bool singlePrecision, std::uint8_t* kopf, std::uint8_t* zahl) {
  const __m256i two100 = _mm256_set1_epi32(200);
  const __m256i stride = _mm256_set1_epi32(8 * step);
  __m256i i0 = _mm256_mullo_epi32(_mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 8), _mm256_set1_epi32(step));
  __m256i i1 = _mm256_add_epi32(i0, stride);
  const __m256i stride2 = _mm256_add_epi32(stride, stride);
  std::int32_t s = 0;
  for (; s + 16 <= count; s += 16) {
    const __m256i z0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(zahlCounts + s));
    const __m256i z1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(zahlCounts + s + 8));
    const __m256i x0 = _mm256_add_epi32(_mm256_mullo_epi32(z0, two100), i0);
    const __m256i x1 = _mm256_add_epi32(_mm256_mullo_epi32(z1, two100), i1);
    __m256i tie0, tie1;
    const __m256i q0 = ZahlPercent(x0, _mm256_add_epi32(i0, i0), singlePrecision, tie0);
    const __m256i q1 = ZahlPercent(x1, _mm256_add_epi32(i1, i1), singlePrecision, tie1);
    StorePercents16(KopfFromZahl(q0, tie0), KopfFromZahl(q1, tie1), q0, q1, kopf + s, zahl + s);
    i0 = _mm256_add_epi32(i0, stride2);
    i1 = _mm256_add_epi32(i1, stride2);
  }
  for (; s < count; ++s) {
    const std::int32_t i = (s + 1) * step;
    kopf[s] = static_cast<std::uint8_t>(RoundedPercent(i - zahlCounts[s], i));
    zahl[s] = static_cast<std::uint8_t>(RoundedPercent(zahlCounts[s], i));
  }
}

// Scratch space of one thread: running Zahl counts per sample, lane counts.
struct Scratch {
  std::vector<std::int32_t> ZahlCounts = std::vector<std::int32_t>(MaxSamples);
  std::vector<std::uint8_t> LaneCounts = std::vector<std::uint8_t>(MaxSamples);
};

// Runs `samples` samples of `step` throws on 32 x Groups lanes from `seed`;
// appends their running Zahl counts (plus `zahl` before them) to counts.
// Updates seed and zahl to the end of those throws.
template <int Groups>
__attribute__((target("avx2"))) void SparseLanesAvx2(std::int32_t lanesSamples, std::int32_t step, std::uint32_t& seed,
                                                     std::int32_t& zahl, std::int32_t* counts, Scratch& scratch) {
  constexpr int lanes = 32 * Groups;
  const std::int32_t q = lanesSamples / lanes;
  // Stretch c of the run goes to the lane whose byte lands at pack position c.
  const JumpAhead stretch = JumpAhead::Steps(static_cast<std::uint64_t>(q) * static_cast<std::uint64_t>(step));
  std::uint32_t laneSeeds[lanes];
  std::uint32_t start = seed;
  for (int c = 0; c < lanes; ++c) {
    const int g = c / 32, p = c % 32;
    const int v = (p % 16) / 4, e = (p / 16) * 4 + p % 4;
    laneSeeds[32 * g + 8 * v + e] = start;
    start = stretch.Apply(start);
  }
  std::uint8_t* laneCounts = scratch.LaneCounts.data();
  CountLanesAvx2<Groups>(laneSeeds, q, step, laneCounts);
  for (int c = 0; c < lanes; ++c) {
    std::int32_t* out = counts + static_cast<std::ptrdiff_t>(c) * q;
    const std::uint8_t* in = laneCounts + c;
    for (std::int32_t k = 0; k < q; ++k) {
      zahl += in[static_cast<std::ptrdiff_t>(k) * lanes];
      out[k] = zahl;
    }
  }
  seed = start;
}

__attribute__((target("avx2,popcnt"))) void SilentRunAvx2(SimulationState& state, RandomSource& random) {
  const std::int32_t n = state.ThrowCount;
  const std::int32_t step = SampleStepFor(n);
  state.SampleStep = static_cast<std::uint8_t>(step);
  const std::int32_t samples = n / step;
  std::uint32_t seed = random.Seed;
  std::int32_t zahl = 0;
  std::int32_t done = 0;  // samples done
  std::uint8_t* kopfCurve = state.KopfCurve.data();
  std::uint8_t* zahlCurve = state.ZahlCurve.data();
  if (step == 1) {
    const std::int32_t groups = n / 16;
    seed = EveryThrowAvx2(seed, groups, kopfCurve, zahlCurve, zahl);
    for (done = 16 * groups; done < n;) {
      seed = Step(seed);
      zahl += static_cast<std::int32_t>(seed >> 31);
      ++done;
      kopfCurve[done - 1] = static_cast<std::uint8_t>(RoundedPercent(done - zahl, done));
      zahlCurve[done - 1] = static_cast<std::uint8_t>(RoundedPercent(zahl, done));
    }
  } else {
    static thread_local Scratch scratch;
    std::int32_t* counts = scratch.ZahlCounts.data();
    if (samples >= 64) {
      const std::int32_t part = samples / 64 * 64;
      SparseLanesAvx2<2>(part, step, seed, zahl, counts, scratch);
      done = part;
    }
    if (samples - done >= 32) {
      SparseLanesAvx2<1>(32, step, seed, zahl, counts + done, scratch);
      done += 32;
    }
    for (; done < samples; ++done) {
      for (std::int32_t t = 0; t < step; ++t) {
        seed = Step(seed);
        zahl += static_cast<std::int32_t>(seed >> 31);
      }
      counts[done] = zahl;
    }
    for (std::int32_t i = samples * step; i < n; ++i) {
      seed = Step(seed);
      zahl += static_cast<std::int32_t>(seed >> 31);
    }
    PercentsAvx2(counts, samples, step, n <= FloatExactLimit, kopfCurve, zahlCurve);
  }
  Finish(state, random, random.Seed, seed, zahl);
}

#undef KIRASO_PIN4

bool DetectAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
}

const bool HasAvx2 = DetectAvx2();  // at program start

}  // namespace

bool ThrowKernelSupported(ThrowKernel kernel) { return kernel == ThrowKernel::Portable || HasAvx2; }

ThrowKernel SelectedThrowKernel() { return HasAvx2 ? ThrowKernel::Avx2 : ThrowKernel::Portable; }

void RunThrowsSilentWith(ThrowKernel kernel, SimulationState& state, RandomSource& random) {
  if (kernel == ThrowKernel::Avx2 && HasAvx2) {
    SilentRunAvx2(state, random);
  } else {
    SilentRunPortable(state, random);
  }
}

void RunThrowsSilent(SimulationState& state, RandomSource& random) {
  RunThrowsSilentWith(SelectedThrowKernel(), state, random);
}

}  // namespace kiraso
