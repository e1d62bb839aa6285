#include "sim/throw_fast.hpp"

// The AVX2 kernel exists only where x86 vectors do; elsewhere (arm64,
// WebAssembly) the portable kernel runs.
#if defined(__x86_64__) || defined(__i386__)
#define KIRASO_HAS_AVX2_KERNEL 1
#include <immintrin.h>

#include "sim/processor_features.hpp"
#else
#define KIRASO_HAS_AVX2_KERNEL 0
#endif
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#include <cstring>

#include <cstddef>
#include <vector>

namespace kiraso {

namespace {

std::uint32_t Step(std::uint32_t seed) { return seed * kRandomMultiplier + kRandomIncrement; }

// 1 for a Zahl seed: one at or above the coin's threshold.
std::int32_t IsZahl(std::uint32_t seed, std::uint32_t threshold) { return seed >= threshold ? 1 : 0; }

// The vector kernels keep the seeds of an unfair coin's lanes moved by 2^31
// (seed ^ 2^31). Such a lane follows the generator's own recurrence, for
// every jump's multiplier is odd: M (s + 2^31) + C = M s + C + 2^31 mod 2^32.
// A lane is then Zahl when, read as signed, it exceeds this bound; one
// compare per lane. The fair coin's face stays the seed's sign bit.
constexpr std::uint32_t kLaneBias = 0x80000000u;
std::int32_t LaneBound(std::uint32_t threshold) { return static_cast<std::int32_t>((threshold - 1) ^ kLaneBias); }

// Ends a silent run: counts, the open block of ten, the final record, the seed.
void Finish(SimulationState& state, RandomSource& random, std::uint32_t startSeed, std::uint32_t endSeed,
            std::int32_t zahlTotal) {
  const std::uint32_t threshold = random.Threshold;
  const std::int32_t n = state.ThrowCount;
  state.FaceCount = {n - zahlTotal, zahlTotal};
  // Only the throws after the last multiple of ten are still in BlockCount.
  const std::int32_t open = n % 10;
  std::uint32_t seed = JumpAhead::Steps(static_cast<std::uint64_t>(n - open)).Apply(startSeed);
  state.BlockCount = {0, 0};
  for (std::int32_t i = 0; i < open; ++i) {
    seed = Step(seed);
    ++state.BlockCount[IsZahl(seed, threshold)];
  }
  WriteFinalRecord(state);
  random.Seed = endSeed;
}

void SilentRunPortable(SimulationState& state, RandomSource& random) {
  const std::int32_t n = state.ThrowCount;
  const std::int32_t step = SampleStepFor(n);
  state.SampleStep = static_cast<std::uint8_t>(step);
  const std::int32_t samples = n / step;
  const std::uint32_t threshold = random.Threshold;
  std::uint32_t seed = random.Seed;
  std::int32_t zahl = 0;
  std::int32_t i = 0;
  for (std::int32_t k = 0; k < samples; ++k) {
    for (std::int32_t t = 0; t < step; ++t) {
      seed = Step(seed);
      zahl += IsZahl(seed, threshold);
    }
    i += step;
    state.KopfCurve[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(RoundedPercent(i - zahl, i));
    state.ZahlCurve[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(RoundedPercent(zahl, i));
  }
  for (; i < n; ++i) {
    seed = Step(seed);
    zahl += IsZahl(seed, threshold);
  }
  Finish(state, random, random.Seed, seed, zahl);
}

// ---------------------------------------------------------------------------
// 128-bit vectors through the compiler's vector extensions: SIMD128 in
// WebAssembly, NEON on arm64, SSE2 elsewhere. The same two layouts as AVX2,
// narrower:
// - every throw sampled: four consecutive throws per vector, four vectors
//   side by side, their running counts from a prefix sum of the sign bits,
//   the percentages by one single-precision division each (exact for
//   n <= kFloatExactLimit);
// - sparser samples: 16 lanes (four vectors, for independent chains), each
//   counting the Zahl throws of its own stretches of SampleStep throws; a
//   pass in run order then forms the running totals and the percentages.

using U32x4 = std::uint32_t __attribute__((vector_size(16)));
using I32x4 = std::int32_t __attribute__((vector_size(16)));
using F32x4 = float __attribute__((vector_size(16)));
using U8x16 = std::uint8_t __attribute__((vector_size(16)));

// Whole parts of four values in 0..101: one instruction on every target
// (the generic conversion guards each lane on its own in WebAssembly).
I32x4 WholeParts(F32x4 v) {
#if defined(__wasm_simd128__)
  return reinterpret_cast<I32x4>(wasm_i32x4_trunc_sat_f32x4(reinterpret_cast<v128_t>(v)));
#else
  return __builtin_convertvector(v, I32x4);
#endif
}

constexpr int kVectorLanes = 16;

U32x4 Splat(std::uint32_t v) { return U32x4{v, v, v, v}; }

// -1 for the Zahl lanes, 0 for the Kopf ones (see kLaneBias).
template <bool Fair>
I32x4 ZahlLanes(U32x4 lanes, std::int32_t bound) {
  if constexpr (Fair) {
    return reinterpret_cast<I32x4>(lanes) >> 31;
  } else {
    return reinterpret_cast<I32x4>(lanes) > I32x4{bound, bound, bound, bound};
  }
}

// Inclusive prefix sum of four lanes.
I32x4 PrefixSum4(I32x4 v) {
  const I32x4 zero{0, 0, 0, 0};
  v += __builtin_shufflevector(v, zero, 4, 0, 1, 2);
  v += __builtin_shufflevector(v, zero, 4, 4, 0, 1);
  return v;
}

// Sixteen percentages (four vectors in order) stored as 16 bytes.
void Store16(std::uint8_t* out, const I32x4 (&percents)[4]) {
#if defined(__wasm_simd128__)
  const auto lanes = [&](int v) { return reinterpret_cast<v128_t>(percents[v]); };
  wasm_v128_store(out, wasm_u8x16_narrow_i16x8(wasm_u16x8_narrow_i32x4(lanes(0), lanes(1)),
                                               wasm_u16x8_narrow_i32x4(lanes(2), lanes(3))));
#else
  // The low byte of each lane, four lanes at a time.
  for (int v = 0; v < 4; ++v) {
    const U8x16 bytes = reinterpret_cast<U8x16>(percents[v]);
    const U8x16 packed = __builtin_shufflevector(bytes, bytes, 0, 4, 8, 12, 0, 4, 8, 12, 0, 4, 8, 12, 0, 4, 8, 12);
    const std::uint32_t word = reinterpret_cast<U32x4>(packed)[0];
    std::memcpy(out + 4 * v, &word, sizeof word);
  }
#endif
}

// Groups of 16 consecutive throws as four vectors; each vector jumps 16
// throws ahead, so that the four generator chains run side by side.
template <bool Fair>
std::uint32_t EveryThrowVector(std::uint32_t seed, std::uint32_t threshold, std::int32_t groups, std::uint8_t* kopf,
                               std::uint8_t* zahl, std::int32_t& zahlCount) {
  constexpr std::uint32_t bias = Fair ? 0 : kLaneBias;
  const std::int32_t bound = LaneBound(threshold);
  U32x4 seeds[4];
  for (int l = 0; l < 16; ++l) {
    seeds[l / 4][l % 4] = JumpAhead::Steps(static_cast<std::uint64_t>(l + 1)).Apply(seed) ^ bias;
  }
  const JumpAhead sixteen = JumpAhead::Steps(16);
  const U32x4 multiplier16 = Splat(sixteen.Multiplier), increment16 = Splat(sixteen.Increment);
  I32x4 throwNumber{1, 2, 3, 4};
  I32x4 carry = I32x4{1, 1, 1, 1} * zahlCount;
  for (std::int32_t g = 0; g < groups; ++g) {
    I32x4 zahlPercents[4], kopfPercents[4];
    for (int v = 0; v < 4; ++v) {
      const I32x4 running = PrefixSum4(-ZahlLanes<Fair>(seeds[v], bound)) + carry;
      carry = __builtin_shufflevector(running, running, 3, 3, 3, 3);
      // x = 200c + i, d = 2i: Zahl% = floor(x / d), Kopf% = floor(101 - x / d).
      const F32x4 x = __builtin_convertvector(running * 200 + throwNumber, F32x4);
      const F32x4 quotient = x / __builtin_convertvector(throwNumber * 2, F32x4);
      zahlPercents[v] = WholeParts(quotient);
      kopfPercents[v] = WholeParts(101.0f - quotient);
      throwNumber += 4;
    }
    Store16(zahl + 16 * g, zahlPercents);
    Store16(kopf + 16 * g, kopfPercents);
    seed = seeds[3][3] ^ bias;
    for (U32x4& s : seeds) s = multiplier16 * s + increment16;
  }
  zahlCount = carry[0];
  return seed;
}

// The Zahl count of each of kVectorLanes x `perLane` stretches of `step`
// throws from `seed`, lane p taking `perLane` consecutive stretches; gives
// the seed after them all.
template <bool Fair>
std::uint32_t StretchCountsVector(std::uint32_t seed, std::uint32_t threshold, std::int32_t perLane, std::int32_t step,
                                  std::uint8_t* out) {
  constexpr std::uint32_t bias = Fair ? 0 : kLaneBias;
  const std::int32_t bound = LaneBound(threshold);
  const JumpAhead lane = JumpAhead::Steps(static_cast<std::uint64_t>(perLane) * static_cast<std::uint64_t>(step));
  U32x4 seeds[4];
  std::uint32_t start = seed;
  for (int p = 0; p < kVectorLanes; ++p) {
    seeds[p / 4][p % 4] = start ^ bias;
    start = lane.Apply(start);
  }
  const U32x4 multiplier = Splat(kRandomMultiplier), increment = Splat(kRandomIncrement);
  for (std::int32_t k = 0; k < perLane; ++k) {
    I32x4 counts[4] = {};
    for (std::int32_t t = 0; t < step; ++t) {
      for (int v = 0; v < 4; ++v) {
        seeds[v] = multiplier * seeds[v] + increment;
        counts[v] -= ZahlLanes<Fair>(seeds[v], bound);  // -1 for Zahl
      }
    }
    for (int p = 0; p < kVectorLanes; ++p) out[p * perLane + k] = static_cast<std::uint8_t>(counts[p / 4][p % 4]);
  }
  return start;  // the seed after lane 15, that is after all stretches
}

template <bool Fair>
void SilentRunVector(SimulationState& state, RandomSource& random) {
  const std::int32_t n = state.ThrowCount;
  const std::uint32_t threshold = random.Threshold;
  const std::int32_t step = SampleStepFor(n);
  state.SampleStep = static_cast<std::uint8_t>(step);
  std::uint32_t seed = random.Seed;
  std::int32_t zahl = 0;
  std::uint8_t* kopfCurve = state.KopfCurve.data();
  std::uint8_t* zahlCurve = state.ZahlCurve.data();
  std::int32_t i = 0;
  if (step == 1) {
    const std::int32_t groups = n / 16;
    seed = EveryThrowVector<Fair>(seed, threshold, groups, kopfCurve, zahlCurve, zahl);
    for (i = 16 * groups + 1; i <= n; ++i) {
      seed = Step(seed);
      zahl += IsZahl(seed, threshold);
      kopfCurve[i - 1] = static_cast<std::uint8_t>(RoundedPercent(i - zahl, i));
      zahlCurve[i - 1] = static_cast<std::uint8_t>(RoundedPercent(zahl, i));
    }
  } else {
    static thread_local std::vector<std::uint8_t> stretches(kMaxSamples);
    const std::int32_t samples = n / step;
    const std::int32_t perLane = samples / kVectorLanes;
    const std::int32_t full = perLane * kVectorLanes;
    if (perLane > 0) seed = StretchCountsVector<Fair>(seed, threshold, perLane, step, stretches.data());
    for (std::int32_t k = full; k < samples; ++k) {
      std::int32_t count = 0;
      for (std::int32_t t = 0; t < step; ++t) {
        seed = Step(seed);
        count += IsZahl(seed, threshold);
      }
      stretches[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(count);
    }
    for (std::int32_t k = 0; k < samples; ++k) {
      zahl += stretches[static_cast<std::size_t>(k)];
      i += step;
      kopfCurve[k] = static_cast<std::uint8_t>(RoundedPercent(i - zahl, i));
      zahlCurve[k] = static_cast<std::uint8_t>(RoundedPercent(zahl, i));
    }
    for (; i < n; ++i) {
      seed = Step(seed);
      zahl += IsZahl(seed, threshold);
    }
  }
  Finish(state, random, random.Seed, seed, zahl);
}

#if KIRASO_HAS_AVX2_KERNEL

// ---------------------------------------------------------------------------
// AVX2. Faces are the sign bits of the seeds. Two layouts:
// - every throw sampled (n <= 30000): eight consecutive throws per vector,
//   their running counts from the sign mask through a prefix table;
// - sparser samples: 64 lanes, each running its own part of the run
//   (started by jump-ahead) and counting in bytes between two samples
//   (SampleStep <= 255 throws fit a byte); a pass over the counts in run
//   order then forms the running totals and the percentages.

// The exact rounding of a sample by division: with x = 200c + i and d = 2i,
// v = x / d, Zahl% = floor(v) and Kopf% = floor(101 - v). (When 100c / i is
// a half, v is an integer and both round up, giving 101 in all.) A quotient
// that is not an integer lies at least 1/d from one, so a correctly rounded
// division floors exactly while that gap exceeds half an ulp at 128:
// single precision for x < 2^24 and d < 2^18, that is n <= kFloatExactLimit;
// double precision beyond. 101 - v rounds to no integer it should not reach
// for the same reason.
constexpr std::int32_t kFloatExactLimit = 83468;

// Per 8-bit face mask of eight consecutive throws: Entry = 200 x the running
// Zahl count of throws 0..l plus l + 1 (so that adding 200 x the count and
// the throw number before them gives x); Total = the change of that base.
struct PrefixTable {
  alignas(32) float Entry[256][8];
  alignas(32) float Total[256][8];
};

constexpr PrefixTable MakePrefixTable() {
  PrefixTable table{};
  for (int mask = 0; mask < 256; ++mask) {
    int count = 0;
    for (int l = 0; l < 8; ++l) {
      count += (mask >> l) & 1;
      table.Entry[mask][l] = static_cast<float>(200 * count + l + 1);
    }
    for (float& total : table.Total[mask]) total = static_cast<float>(200 * count + 8);
  }
  return table;
}

constexpr PrefixTable kPrefix200 = MakePrefixTable();

// Lanes whose sign bit is the face: the fair coin's seeds as they are, an
// unfair coin's moved lanes compared with the bound (see kLaneBias).
template <bool Fair>
__attribute__((target("avx2"))) inline __m256i FaceSigns(__m256i lanes, __m256i bound) {
  if constexpr (Fair) {
    return lanes;
  } else {
    return _mm256_cmpgt_epi32(lanes, bound);
  }
}

template <bool Fair>
__attribute__((target("avx2"))) inline __m256i MoveLanes(__m256i lanes) {
  if constexpr (Fair) {
    return lanes;
  } else {
    return _mm256_xor_si256(lanes, _mm256_set1_epi32(static_cast<int>(kLaneBias)));
  }
}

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

// Throws 1..16 x groups of a run with SampleStep 1, all sampled; eight
// consecutive throws per vector. The running bases and x are integers below
// 2^24, exact in single precision. Returns the seed after those throws.
template <bool Fair>
__attribute__((target("avx2"))) std::uint32_t EveryThrowAvx2(std::uint32_t seed, std::uint32_t threshold,
                                                             std::int32_t groups, std::uint8_t* kopf,
                                                             std::uint8_t* zahl, std::int32_t& zahlTotal) {
  alignas(32) std::uint32_t first[16];
  std::uint32_t s = seed;
  for (std::uint32_t& lane : first) lane = s = Step(s);
  const JumpAhead ahead = JumpAhead::Steps(16);
  const __m256i mul = _mm256_set1_epi32(static_cast<int>(ahead.Multiplier));
  const __m256i inc = _mm256_set1_epi32(static_cast<int>(ahead.Increment));
  const __m256i bound = _mm256_set1_epi32(LaneBound(threshold));
  __m256i s0 = MoveLanes<Fair>(_mm256_load_si256(reinterpret_cast<const __m256i*>(first)));
  __m256i s1 = MoveLanes<Fair>(_mm256_load_si256(reinterpret_cast<const __m256i*>(first + 8)));
  __m256 d0 = _mm256_setr_ps(2, 4, 6, 8, 10, 12, 14, 16);
  __m256 d1 = _mm256_setr_ps(18, 20, 22, 24, 26, 28, 30, 32);
  const __m256 thirtyTwo = _mm256_set1_ps(32.0f);
  const __m256 top = _mm256_set1_ps(101.0f);
  __m256 base = _mm256_setzero_ps();  // 200 x the Zahl count plus the throws before
  for (std::int32_t g = 0; g < groups; ++g) {
    const int m0 = _mm256_movemask_ps(_mm256_castsi256_ps(FaceSigns<Fair>(s0, bound)));
    const int m1 = _mm256_movemask_ps(_mm256_castsi256_ps(FaceSigns<Fair>(s1, bound)));
    const __m256 x0 = _mm256_add_ps(_mm256_load_ps(kPrefix200.Entry[m0]), base);
    base = _mm256_add_ps(base, _mm256_load_ps(kPrefix200.Total[m0]));
    const __m256 x1 = _mm256_add_ps(_mm256_load_ps(kPrefix200.Entry[m1]), base);
    base = _mm256_add_ps(base, _mm256_load_ps(kPrefix200.Total[m1]));
    const __m256 v0 = _mm256_div_ps(x0, d0);
    const __m256 v1 = _mm256_div_ps(x1, d1);
    StorePercents16(_mm256_cvttps_epi32(_mm256_sub_ps(top, v0)), _mm256_cvttps_epi32(_mm256_sub_ps(top, v1)),
                    _mm256_cvttps_epi32(v0), _mm256_cvttps_epi32(v1), kopf + 16 * g, zahl + 16 * g);
    s0 = _mm256_add_epi32(_mm256_mullo_epi32(s0, mul), inc);
    s1 = _mm256_add_epi32(_mm256_mullo_epi32(s1, mul), inc);
    d0 = _mm256_add_ps(d0, thirtyTwo);
    d1 = _mm256_add_ps(d1, thirtyTwo);
  }
  zahlTotal = (static_cast<std::int32_t>(_mm256_cvtss_f32(base)) - 16 * groups) / 200;
  return JumpAhead::Steps(16 * static_cast<std::uint64_t>(groups)).Apply(seed);
}

// Zahl% and Kopf% of eight samples from x = 200c + i and d = 2i (int32).
__attribute__((target("avx2"))) inline void SamplePercents(__m256i x, __m256i d, bool singlePrecision, __m256i& kopf,
                                                          __m256i& zahl) {
  if (singlePrecision) {
    const __m256 v = _mm256_div_ps(_mm256_cvtepi32_ps(x), _mm256_cvtepi32_ps(d));
    zahl = _mm256_cvttps_epi32(v);
    kopf = _mm256_cvttps_epi32(_mm256_sub_ps(_mm256_set1_ps(101.0f), v));
  } else {
    const __m256d top = _mm256_set1_pd(101.0);
    const __m256d lo = _mm256_div_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(x)),
                                     _mm256_cvtepi32_pd(_mm256_castsi256_si128(d)));
    const __m256d hi = _mm256_div_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(x, 1)),
                                     _mm256_cvtepi32_pd(_mm256_extracti128_si256(d, 1)));
    zahl = _mm256_set_m128i(_mm256_cvttpd_epi32(hi), _mm256_cvttpd_epi32(lo));
    kopf = _mm256_set_m128i(_mm256_cvttpd_epi32(_mm256_sub_pd(top, hi)), _mm256_cvttpd_epi32(_mm256_sub_pd(top, lo)));
  }
}

constexpr int kSparseLanes = 64;

// Where the byte of pack position p (0..63) of a count row comes from:
// lane 8v + e, vector v, element e. The signed packs interleave four
// vectors per 128-bit half: byte r of a 32-byte group holds vector r mod 16
// div 4, element (r div 16) x 4 + r mod 4.
constexpr int LaneOfPackPosition(int p) {
  const int group = p / 32, r = p % 32;
  return 8 * (4 * group + (r % 16) / 4) + (r / 16) * 4 + r % 4;
}

__attribute__((target("avx2"))) inline __m256i LoadLanes(const std::uint32_t* seeds, int v) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(seeds + 8 * v));
}

// 64 lanes (seeds[8v + e]: vector v, element e) each run q stretches of
// `step` throws; the Zahl count of stretch k of the lane at pack position p
// goes to out[p][k]. Counts are bytes: a stretch has at most 255 throws.
template <bool Fair>
__attribute__((target("avx2"))) void CountStretchesAvx2(const std::uint32_t* seeds, std::uint32_t threshold,
                                                        std::int32_t q, std::int32_t step, std::uint8_t* const* out) {
  const __m256i mul = _mm256_set1_epi32(static_cast<int>(kRandomMultiplier));
  const __m256i one = _mm256_set1_epi32(static_cast<int>(kRandomIncrement));
  const __m256i zero = _mm256_setzero_si256();
  const __m256i bound = _mm256_set1_epi32(LaneBound(threshold));
  __m256i s0 = MoveLanes<Fair>(LoadLanes(seeds, 0)), s1 = MoveLanes<Fair>(LoadLanes(seeds, 1));
  __m256i s2 = MoveLanes<Fair>(LoadLanes(seeds, 2)), s3 = MoveLanes<Fair>(LoadLanes(seeds, 3));
  __m256i s4 = MoveLanes<Fair>(LoadLanes(seeds, 4)), s5 = MoveLanes<Fair>(LoadLanes(seeds, 5));
  __m256i s6 = MoveLanes<Fair>(LoadLanes(seeds, 6)), s7 = MoveLanes<Fair>(LoadLanes(seeds, 7));
  alignas(32) std::uint8_t row[kSparseLanes];
  for (std::int32_t k = 0; k < q; ++k) {
    __m256i countA = zero, countB = zero;
    for (std::int32_t t = 0; t < step; ++t) {
      s0 = _mm256_add_epi32(_mm256_mullo_epi32(s0, mul), one);
      s1 = _mm256_add_epi32(_mm256_mullo_epi32(s1, mul), one);
      s2 = _mm256_add_epi32(_mm256_mullo_epi32(s2, mul), one);
      s3 = _mm256_add_epi32(_mm256_mullo_epi32(s3, mul), one);
      s4 = _mm256_add_epi32(_mm256_mullo_epi32(s4, mul), one);
      s5 = _mm256_add_epi32(_mm256_mullo_epi32(s5, mul), one);
      s6 = _mm256_add_epi32(_mm256_mullo_epi32(s6, mul), one);
      s7 = _mm256_add_epi32(_mm256_mullo_epi32(s7, mul), one);
      // Signed saturating packs keep each sign: 32 faces in 32 bytes.
      const __m256i facesA =
          _mm256_packs_epi16(_mm256_packs_epi32(FaceSigns<Fair>(s0, bound), FaceSigns<Fair>(s1, bound)),
                             _mm256_packs_epi32(FaceSigns<Fair>(s2, bound), FaceSigns<Fair>(s3, bound)));
      const __m256i facesB =
          _mm256_packs_epi16(_mm256_packs_epi32(FaceSigns<Fair>(s4, bound), FaceSigns<Fair>(s5, bound)),
                             _mm256_packs_epi32(FaceSigns<Fair>(s6, bound), FaceSigns<Fair>(s7, bound)));
      if constexpr (Fair) {
        countA = _mm256_sub_epi8(countA, _mm256_cmpgt_epi8(zero, facesA));
        countB = _mm256_sub_epi8(countB, _mm256_cmpgt_epi8(zero, facesB));
      } else {  // the compares gave -1 already
        countA = _mm256_sub_epi8(countA, facesA);
        countB = _mm256_sub_epi8(countB, facesB);
      }
      KIRASO_PIN4(s0, s1, s2, s3);
      KIRASO_PIN4(s4, s5, s6, s7);
    }
    // Scalar stores into run order; they overlap the next stretch's vectors.
    _mm256_store_si256(reinterpret_cast<__m256i*>(row), countA);
    _mm256_store_si256(reinterpret_cast<__m256i*>(row + 32), countB);
    for (int p = 0; p < kSparseLanes; ++p) out[p][k] = row[p];
  }
}

// Zahl counts of `stretches` consecutive stretches of `step` throws from
// `seed`, in run order, `perLane` stretches per lane (64 x perLane must
// cover them; lanes not needed write to a spare byte). Returns the seed after.
template <bool Fair>
__attribute__((target("avx2"))) std::uint32_t StretchCountsAvx2(std::uint32_t seed, std::uint32_t threshold,
                                                                std::int32_t stretches, std::int32_t perLane,
                                                                std::int32_t step, std::uint8_t* counts,
                                                                std::uint8_t* spare) {
  const JumpAhead lane = JumpAhead::Steps(static_cast<std::uint64_t>(perLane) * static_cast<std::uint64_t>(step));
  std::uint32_t seeds[kSparseLanes];
  std::uint8_t* out[kSparseLanes];
  std::uint32_t start = seed;
  for (int p = 0; p < kSparseLanes; ++p) {
    seeds[LaneOfPackPosition(p)] = start;
    start = lane.Apply(start);
    out[p] = p * perLane < stretches ? counts + p * perLane : spare;
  }
  CountStretchesAvx2<Fair>(seeds, threshold, perLane, step, out);
  return JumpAhead::Steps(static_cast<std::uint64_t>(stretches) * static_cast<std::uint64_t>(step)).Apply(seed);
}

// Running sum of eight int32 lanes.
__attribute__((target("avx2"))) inline __m256i PrefixSum8(__m256i x) {
  x = _mm256_add_epi32(x, _mm256_slli_si256(x, 4));
  x = _mm256_add_epi32(x, _mm256_slli_si256(x, 8));
  const __m256i lowTotal = _mm256_permute2x128_si256(_mm256_shuffle_epi32(x, 0xFF), x, 0x08);
  return _mm256_add_epi32(x, lowTotal);
}

// Percentages of samples 0..count-1 from the Zahl counts of their stretches,
// sample s being throw (s + 1) x step. Returns the Zahl count of all the
// stretches.
__attribute__((target("avx2"))) std::int32_t PercentsAvx2(const std::uint8_t* stretches, std::int32_t count,
                                                          std::int32_t step, bool singlePrecision, std::uint8_t* kopf,
                                                          std::uint8_t* zahl) {
  const __m256i two100 = _mm256_set1_epi32(200);
  const __m256i last = _mm256_set1_epi32(7);
  const __m256i stride2 = _mm256_set1_epi32(16 * step);
  __m256i i0 = _mm256_mullo_epi32(_mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 8), _mm256_set1_epi32(step));
  __m256i i1 = _mm256_add_epi32(i0, _mm256_set1_epi32(8 * step));
  __m256i running = _mm256_setzero_si256();
  std::int32_t s = 0;
  for (; s + 16 <= count; s += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(stretches + s));
    const __m256i z0 = _mm256_add_epi32(PrefixSum8(_mm256_cvtepu8_epi32(bytes)), running);
    running = _mm256_permutevar8x32_epi32(z0, last);
    const __m256i z1 = _mm256_add_epi32(PrefixSum8(_mm256_cvtepu8_epi32(_mm_srli_si128(bytes, 8))), running);
    running = _mm256_permutevar8x32_epi32(z1, last);
    const __m256i x0 = _mm256_add_epi32(_mm256_mullo_epi32(z0, two100), i0);
    const __m256i x1 = _mm256_add_epi32(_mm256_mullo_epi32(z1, two100), i1);
    __m256i kopf0, kopf1, zahl0, zahl1;
    SamplePercents(x0, _mm256_add_epi32(i0, i0), singlePrecision, kopf0, zahl0);
    SamplePercents(x1, _mm256_add_epi32(i1, i1), singlePrecision, kopf1, zahl1);
    StorePercents16(kopf0, kopf1, zahl0, zahl1, kopf + s, zahl + s);
    i0 = _mm256_add_epi32(i0, stride2);
    i1 = _mm256_add_epi32(i1, stride2);
  }
  std::int32_t zahlCount = _mm256_cvtsi256_si32(running);
  for (; s < count; ++s) {
    zahlCount += stretches[s];
    const std::int32_t i = (s + 1) * step;
    kopf[s] = static_cast<std::uint8_t>(RoundedPercent(i - zahlCount, i));
    zahl[s] = static_cast<std::uint8_t>(RoundedPercent(zahlCount, i));
  }
  return zahlCount;
}

template <bool Fair>
__attribute__((target("avx2"))) void SilentRunAvx2(SimulationState& state, RandomSource& random) {
  const std::int32_t n = state.ThrowCount;
  const std::uint32_t threshold = random.Threshold;
  const std::int32_t step = SampleStepFor(n);
  state.SampleStep = static_cast<std::uint8_t>(step);
  std::uint32_t seed = random.Seed;
  std::int32_t zahl = 0;
  std::uint8_t* kopfCurve = state.KopfCurve.data();
  std::uint8_t* zahlCurve = state.ZahlCurve.data();
  if (step == 1) {
    const std::int32_t groups = n / 16;
    seed = EveryThrowAvx2<Fair>(seed, threshold, groups, kopfCurve, zahlCurve, zahl);
    for (std::int32_t i = 16 * groups + 1; i <= n; ++i) {
      seed = Step(seed);
      zahl += IsZahl(seed, threshold);
      kopfCurve[i - 1] = static_cast<std::uint8_t>(RoundedPercent(i - zahl, i));
      zahlCurve[i - 1] = static_cast<std::uint8_t>(RoundedPercent(zahl, i));
    }
  } else {
    // One stretch of SampleStep throws ends at each sample.
    static thread_local std::vector<std::uint8_t> stretches(kMaxSamples);
    std::uint8_t spare = 0;
    const std::int32_t samples = n / step;
    const std::int32_t full = samples / kSparseLanes * kSparseLanes;
    if (full > 0) {
      seed = StretchCountsAvx2<Fair>(seed, threshold, full, full / kSparseLanes, step, stretches.data(), &spare);
    }
    if (samples > full) {
      seed = StretchCountsAvx2<Fair>(seed, threshold, samples - full, 1, step, stretches.data() + full, &spare);
    }
    zahl = PercentsAvx2(stretches.data(), samples, step, n <= kFloatExactLimit, kopfCurve, zahlCurve);
    for (std::int32_t i = samples * step; i < n; ++i) {
      seed = Step(seed);
      zahl += IsZahl(seed, threshold);
    }
  }
  Finish(state, random, random.Seed, seed, zahl);
}

#undef KIRASO_PIN4

const bool kHasAvx2 = ProcessorHasAvx2();  // at program start

#else

constexpr bool kHasAvx2 = false;
template <bool Fair>
void SilentRunAvx2(SimulationState& state, RandomSource& random) {
  SilentRunPortable(state, random);
}

#endif  // KIRASO_HAS_AVX2_KERNEL

}  // namespace

bool ThrowKernelSupported(ThrowKernel kernel) { return kernel != ThrowKernel::Avx2 || kHasAvx2; }

ThrowKernel SelectedThrowKernel() { return kHasAvx2 ? ThrowKernel::Avx2 : ThrowKernel::Vector128; }

void RunThrowsSilentWith(ThrowKernel kernel, SimulationState& state, RandomSource& random) {
  if (!ThrowCountInRange(state.ThrowCount)) {
    state.FaceCount = {0, 0};
    state.BlockCount = {0, 0};
    return;
  }
  // The fair coin keeps its own instances, reading the faces off the sign bits.
  const bool fair = random.Threshold == kFairThreshold;
  if (kernel == ThrowKernel::Avx2 && kHasAvx2) {
    fair ? SilentRunAvx2<true>(state, random) : SilentRunAvx2<false>(state, random);
  } else if (kernel == ThrowKernel::Vector128) {
    fair ? SilentRunVector<true>(state, random) : SilentRunVector<false>(state, random);
  } else {
    SilentRunPortable(state, random);
  }
}

void RunThrowsSilent(SimulationState& state, RandomSource& random) {
  RunThrowsSilentWith(SelectedThrowKernel(), state, random);
}

}  // namespace kiraso
