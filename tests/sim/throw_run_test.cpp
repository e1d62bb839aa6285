/*
 * Checks RunThrows against values the tests work out for themselves: faces from the generator's
 * formula, list lines put together as text, and percentages from a floating-point division. The
 * state supplies the throw count and the listing flags and receives counts and curves, the
 * RandomSource supplies the seed and is moved along, and the sink receives the raw list. Curves
 * are often filled with a marker beforehand, so that entries a run leaves alone can be told from
 * those it writes. Runs with a count out of range and repeated runs are covered as well.
 */
#include "sim/throw_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/random_source.hpp"
#include "sim/simulation_state.hpp"

namespace kiraso {
namespace {

// Lays the raw list out in lines as a console would; also counts column moves.
class RecordingSink final : public RawListSink {
 public:
  void Write(std::string_view text) override { Current += text; }
  void MoveToColumn(int column) override {
    ColumnMoves.push_back(column);
    // Columns count from 1, so moving to column 46 pads the line to 45 characters. A line already
    // that long is left as it is, never cut.
    if (static_cast<int>(Current.size()) < column - 1) Current.resize(static_cast<std::size_t>(column - 1), ' ');
  }
  void LineEnd() override {
    // Only ended lines get here. What is written after the last end stays in Current, where the
    // tests look for an unfinished block.
    Lines.push_back(Current);
    Current.clear();
  }
  std::vector<std::string> Lines;  // ended lines
  std::string Current;             // the line not yet ended
  std::vector<int> ColumnMoves;
};

// Faces computed straight from the generator's formula, independent of RandomSource.
std::vector<int> Faces(std::uint32_t seed, std::int32_t n) {
  std::vector<int> faces;
  faces.reserve(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) {
    // Unsigned arithmetic wraps at 32 bits, which the generator relies on. The top bit is the
    // face, 0 for Kopf and 1 for Zahl: seed 0 becomes 1 and then 134775814, both below 2^31, so
    // the first two faces are Kopf.
    seed = seed * 134775813u + 1u;
    faces.push_back(static_cast<int>(seed >> 31));
  }
  return faces;
}

// Listing needs ShowRawList and FirstRun together, so one argument sets both.
std::unique_ptr<SimulationState> NewState(std::int32_t n, bool listing) {
  auto state = std::make_unique<SimulationState>();
  state->ThrowCount = n;
  state->ShowRawList = listing;
  state->FirstRun = listing;
  return state;
}

// Builds the text up to the last throw, with a space after each value. A count below ten gives the
// line of an unfinished block.
std::string SeriesLine(int series, const std::vector<int>& faces, std::size_t first, std::size_t count) {
  std::string line = "    Serie " + std::to_string(series) + ": ";
  for (std::size_t i = first; i < first + count; ++i) line += faces[i] == 0 ? "0 " : "1 ";
  return line;
}

// Writes a count out of ten with a decimal comma: 7 becomes "0,7". Ten needs its own case, as it
// would otherwise read "0,10".
std::string Frequency(int count) { return count == 10 ? "1,0" : "0," + std::to_string(count); }

std::string CompleteLine(int series, const std::vector<int>& faces) {
  // Series are numbered from 1, so series 2 starts at face 10. The caller must supply all ten
  // faces of the block.
  const std::size_t first = static_cast<std::size_t>(series - 1) * 10;
  std::string line = SeriesLine(series, faces, first, 10);
  // "    Serie 1: " has 13 characters and ten values add 20, so twelve spaces follow before the
  // bar in column 46.
  line.resize(45, ' ');
  int zahl = 0;
  for (std::size_t i = first; i < first + 10; ++i) zahl += faces[i];
  return line + "| Kopf: " + Frequency(10 - zahl) + " | Zahl: " + Frequency(zahl);
}

constexpr std::uint32_t kSeed = 0x12345678u;

TEST(ThrowRunTest, SampleStepFollowsThrowCount) {
  struct Case {
    std::int32_t N;
    int Step;
  };
  // Covers both sides of two changes of step, 30000 to 30001 and 59999 to 60000. At 7649999 throws
  // a step of 255 puts the last sample at throw 7649745, the 29999th.
  const Case cases[] = {{1, 1}, {30000, 1}, {30001, 2}, {59999, 2}, {60000, 3}, {7649999, 255}};
  for (const Case& c : cases) {
    EXPECT_EQ(SampleStepFor(c.N), c.Step) << c.N;
    auto state = NewState(c.N, false);
    RandomSource random(kSeed);
    RecordingSink sink;
    RunThrows(*state, random, sink);
    // The step recorded in the state is checked besides the function, since a reader of the curves
    // needs it to turn an entry back into a throw.
    EXPECT_EQ(state->SampleStep, c.Step) << c.N;
  }
}

TEST(ThrowRunTest, RawListLinesHoldTenThrowsAndTheLastStaysOpen) {
  struct Case {
    std::int32_t N;
    std::size_t CompleteLines;
    std::size_t OpenValues;  // on the line not yet ended
  };
  // Ten throws end exactly with a block, one throw ends none, and 25 give two full lines and five
  // open values.
  const Case cases[] = {{1, 0, 1}, {10, 1, 0}, {25, 2, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE("n = " + std::to_string(c.N));
    auto state = NewState(c.N, true);
    RandomSource random(kSeed);
    RecordingSink sink;
    RunThrows(*state, random, sink);
    const std::vector<int> faces = Faces(kSeed, c.N);
    ASSERT_EQ(sink.Lines.size(), c.CompleteLines);
    for (std::size_t i = 0; i < c.CompleteLines; ++i) {
      EXPECT_EQ(sink.Lines[i], CompleteLine(static_cast<int>(i) + 1, faces));
    }
    const std::size_t first = c.CompleteLines * 10;
    // When the last block is full, not even the heading of the next series may have been written.
    EXPECT_EQ(sink.Current,
              c.OpenValues == 0 ? "" : SeriesLine(static_cast<int>(c.CompleteLines) + 1, faces, first, c.OpenValues));
    // Each full line moves to column 46 once, before its frequencies. An open line has none to
    // show and adds no move.
    EXPECT_EQ(sink.ColumnMoves, std::vector<int>(c.CompleteLines, 46));
    // The unfinished block's counts stay behind.
    int zahl = 0;
    for (std::size_t i = first; i < first + c.OpenValues; ++i) zahl += faces[i];
    // Only the open block is left in the counts: for 25 throws those of faces 20 to 24, which add
    // up to 5, and for 10 throws two zeros.
    EXPECT_EQ(state->BlockCount[0], static_cast<int>(c.OpenValues) - zahl);
    EXPECT_EQ(state->BlockCount[1], zahl);
    // At these small counts the step is 1, so entry 0 records the state after the first throw,
    // when one face has 100 percent and the other 0.
    EXPECT_EQ(state->KopfCurve[0], faces[0] == 0 ? 100 : 0);
    EXPECT_EQ(state->ZahlCurve[0], faces[0] == 1 ? 100 : 0);
  }
}

TEST(ThrowRunTest, BlockOfTenEqualFacesShowsOneAndZero) {
  // Search a seed whose first ten faces are all Kopf, then all Zahl.
  for (const int wanted : {0, 1}) {
    std::uint32_t seed = 0;
    for (;; ++seed) {
      // The search uses the test's own formula, so the seed is found without relying on the code
      // under test.
      const std::vector<int> faces = Faces(seed, 10);
      if (std::count(faces.begin(), faces.end(), wanted) == 10) break;
    }
    auto state = NewState(10, true);
    RandomSource random(seed);
    RecordingSink sink;
    RunThrows(*state, random, sink);
    ASSERT_EQ(sink.Lines.size(), 1u);
    const std::string tail = wanted == 0 ? "| Kopf: 1,0 | Zahl: 0,0" : "| Kopf: 0,0 | Zahl: 1,0";
    // Index 45 is column 46, where the frequencies start. Ten equal faces are the one case in
    // which a frequency reaches 1,0.
    EXPECT_EQ(sink.Lines[0].substr(45), tail);
    EXPECT_EQ(state->FaceCount[wanted], 10);
  }
}

TEST(ThrowRunTest, SilentRunsWriteNothing) {
  for (const bool showRawList : {false, true}) {
    // 25 throws would give two full lines, two column moves and an open line if listed, so each of
    // the three checks below has something to catch.
    auto state = NewState(25, false);
    state->ShowRawList = showRawList;
    state->FirstRun = !showRawList;  // either flag alone keeps the run silent
    RandomSource random(kSeed);
    RecordingSink sink;
    RunThrows(*state, random, sink);
    EXPECT_TRUE(sink.Lines.empty());
    EXPECT_EQ(sink.Current, "");
    EXPECT_TRUE(sink.ColumnMoves.empty());
  }
}

// Every curve entry against a recount with a floating-point division per sample.
TEST(ThrowRunTest, CurveEntriesMatchAnIndependentRecount) {
  for (const std::int32_t n : {30000, 30001}) {
    auto state = NewState(n, false);
    // 0xEE is 238, which no percentage can be, so an entry that still holds it was not written.
    state->KopfCurve.fill(0xEE);
    state->ZahlCurve.fill(0xEE);
    RandomSource random(kSeed);
    RecordingSink sink;
    RunThrows(*state, random, sink);

    const std::vector<int> faces = Faces(kSeed, n);
    const int step = SampleStepFor(n);
    std::int32_t counts[2] = {0, 0};
    for (std::int32_t i = 1; i <= n; ++i) {
      ++counts[faces[static_cast<std::size_t>(i - 1)]];
      if (i % step != 0) continue;
      // Entries count from 0, samples from 1. For n = 30001 the step is 2: throw 2 goes to entry 0
      // and throw 30000 to entry 14999, while throw 30001 is no sample.
      const std::size_t k = static_cast<std::size_t>(i / step - 1);
      // lround takes halves away from zero, so one Kopf in eight throws, 12.5 percent, must be
      // stored as 13.
      ASSERT_EQ(state->KopfCurve[k], std::lround(counts[0] * 100 / static_cast<double>(i))) << "n " << n << " i " << i;
      ASSERT_EQ(state->ZahlCurve[k], std::lround(counts[1] * 100 / static_cast<double>(i))) << "n " << n << " i " << i;
    }
    EXPECT_EQ(state->FaceCount[0], counts[0]);
    EXPECT_EQ(state->FaceCount[1], counts[1]);
    // Final record one past the last sample; nothing beyond it is touched.
    const std::size_t last = static_cast<std::size_t>(n / step);
    // This record covers all n throws. For 30001 it is the only one that includes the last throw;
    // for 30000 it repeats the value of the last sample.
    EXPECT_EQ(state->KopfCurve[last], std::lround(counts[0] * 100 / static_cast<double>(n)));
    EXPECT_EQ(state->ZahlCurve[last], std::lround(counts[1] * 100 / static_cast<double>(n)));
    for (std::size_t k = last + 1; k < kCurveLength; ++k) {
      ASSERT_EQ(state->KopfCurve[k], 0xEE) << k;
      ASSERT_EQ(state->ZahlCurve[k], 0xEE) << k;
    }
  }
}

TEST(ThrowRunTest, FinalRecordLandsOnePastTheLastSample) {
  struct Case {
    std::int32_t N;
    std::size_t Entry;
  };
  // The entry is n divided by the step, rounded down: 30001 / 2 gives 15000 and 7649999 / 255
  // gives 29999.
  const Case cases[] = {{1, 1}, {25, 25}, {30000, 30000}, {30001, 15000}, {7649999, 29999}};
  for (const Case& c : cases) {
    auto state = NewState(c.N, false);
    state->KopfCurve.fill(0xEE);
    state->ZahlCurve.fill(0xEE);
    RandomSource random(kSeed);
    RecordingSink sink;
    RunThrows(*state, random, sink);
    // The product stays an integer and still fits in 32 bits at the largest count here: 7649999 *
    // 100 is 764999900.
    const auto percent = [&](int face) { return std::lround(state->FaceCount[face] * 100 / static_cast<double>(c.N)); };
    EXPECT_EQ(state->FaceCount[0] + state->FaceCount[1], c.N);
    EXPECT_EQ(state->KopfCurve[c.Entry], percent(0)) << c.N;
    EXPECT_EQ(state->ZahlCurve[c.Entry], percent(1)) << c.N;
    // The final record may occupy the last entry of the curve, and then there is no following
    // entry to look at.
    if (c.Entry + 1 < kCurveLength) {
      EXPECT_EQ(state->KopfCurve[c.Entry + 1], 0xEE) << c.N;
    }
    EXPECT_NE(state->KopfCurve[c.Entry - 1], 0xEE) << c.N;
  }
}

TEST(ThrowRunTest, ThrowCountsOutOfRangeThrowNothing) {
  // The smallest 32-bit value is written as a difference because 2147483648 is too large for an
  // int literal, and all values in the list must have one type.
  for (const std::int32_t n : {0, -1, -2147483647 - 1, kMaxThrowCount + 1, 2147483647}) {
    for (const bool listing : {false, true}) {
      auto state = NewState(n, listing);
      // Starts from nonzero counts, so that the zeros expected below prove they were cleared. The
      // curve and the seed, in contrast, must stay as they were.
      state->FaceCount = {3, 4};
      state->BlockCount = {1, 2};
      state->KopfCurve.fill(0xEE);
      RandomSource random(kSeed);
      RecordingSink sink;
      RunThrows(*state, random, sink);
      EXPECT_EQ(state->FaceCount, (std::array<std::int32_t, 2>{0, 0})) << n;
      EXPECT_EQ(state->BlockCount, (std::array<std::int32_t, 2>{0, 0})) << n;
      EXPECT_EQ(std::count(state->KopfCurve.begin(), state->KopfCurve.end(), 0xEE), kCurveLength) << n;
      EXPECT_EQ(random.Seed, kSeed) << n;
      EXPECT_TRUE(sink.Lines.empty());
      EXPECT_EQ(sink.Current, "");
    }
  }
}

TEST(ThrowRunTest, SameSeedRepeatsTheRunExactly) {
  const std::int32_t n = 100000;
  auto first = NewState(n, false);
  auto second = NewState(n, false);
  RandomSource a(kSeed), b(kSeed);
  RecordingSink sink;
  RunThrows(*first, a, sink);
  RunThrows(*second, b, sink);
  EXPECT_EQ(first->FaceCount, second->FaceCount);
  EXPECT_EQ(first->BlockCount, second->BlockCount);
  EXPECT_EQ(first->KopfCurve, second->KopfCurve);
  EXPECT_EQ(first->ZahlCurve, second->ZahlCurve);
  EXPECT_EQ(a.Seed, b.Seed);
  // Every throw takes exactly one generator step, so jumping n steps from the start must reach the
  // same seed as the run.
  EXPECT_EQ(a.Seed, JumpAhead::Steps(n).Apply(kSeed));
  // A different seed gives a different run.
  RandomSource c(kSeed + 1);
  auto third = NewState(n, false);
  RunThrows(*third, c, sink);
  EXPECT_NE(first->KopfCurve, third->KopfCurve);
}

}  // namespace
}  // namespace kiraso
