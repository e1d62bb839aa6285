/*
 * Throws a coin n times, one RandomFace call per throw, and keeps the totals, the counts of the
 * current ten and two percentage curves in the shared state. A run that lists goes through
 * PlainLoop, a silent one to RunThrowsSilent. WriteFinalRecord reads ThrowCount, SampleStep and
 * FaceCount, so it comes last.
 */
#include "sim/throw_run.hpp"

#include <cstdint>
#include <string>

#include "sim/throw_fast.hpp"

namespace kiraso {

namespace {

// A block's relative frequency, count / 10, as "0,3" or "1,0".
std::string BlockFrequency(std::int32_t count, char decimalMark) {
  // Ten is the one count of a block that '0' + count could not show as a digit.
  if (count >= 10) return std::string("1") + decimalMark + "0";
  return std::string("0") + decimalMark + static_cast<char>('0' + count);
}

void PlainLoop(SimulationState& state, RandomSource& random, RawListSink& sink, bool listing,
               const RawListWords& words) {
  const std::int32_t n = state.ThrowCount;
  if (!ThrowCountInRange(n)) {
    state.FaceCount = {0, 0};
    state.BlockCount = {0, 0};
    return;
  }
  const std::uint8_t step = SampleStepFor(n);
  state.SampleStep = step;
  state.FaceCount = {0, 0};
  state.BlockCount = {0, 0};
  for (std::int32_t i = 1; i <= n; ++i) {
    if (listing && (i - 1) % 10 == 0) {
      sink.Write(words.Series);
      sink.Write(std::to_string(i / 10 + 1));
      sink.Write(": ");
    }
    const int face = random.RandomFace();
    if (listing) sink.Write(face == 0 ? "0 " : "1 ");
    ++state.BlockCount[face];
    ++state.FaceCount[face];
    if (i % step == 0) {
      // With step 2, throws 2, 4 and 6 fill entries 0, 1 and 2; a run of 7 then ends in entry 3.
      const int k = i / step - 1;
      // Each face is rounded alone, so the two may add up to 101: 1 and 7 of 8 give 13 and 88.
      state.KopfCurve[k] = static_cast<std::uint8_t>(RoundedPercent(state.FaceCount[0], i));
      state.ZahlCurve[k] = static_cast<std::uint8_t>(RoundedPercent(state.FaceCount[1], i));
    }
    if (i % 10 == 0) {
      if (listing) {
        sink.MoveToColumn(46);
        sink.Write(words.Kopf);
        sink.Write(BlockFrequency(state.BlockCount[0], words.DecimalMark));
        sink.Write(words.Zahl);
        sink.Write(BlockFrequency(state.BlockCount[1], words.DecimalMark));
        sink.LineEnd();
      }
      // Only a full ten is cleared: after 25 throws BlockCount still holds the last five.
      state.BlockCount = {0, 0};
    }
  }
  WriteFinalRecord(state);
}

}  // namespace

void WriteFinalRecord(SimulationState& state) {
  const std::int32_t n = state.ThrowCount;
  const std::int32_t k = n / state.SampleStep;  // one past the last sample; at most 30000
  state.KopfCurve[k] = static_cast<std::uint8_t>(RoundedPercent(state.FaceCount[0], n));
  state.ZahlCurve[k] = static_cast<std::uint8_t>(RoundedPercent(state.FaceCount[1], n));
}

void RunThrowsPlain(SimulationState& state, RandomSource& random, RawListSink& sink, const RawListWords& words) {
  PlainLoop(state, random, sink, state.ShowRawList && state.FirstRun, words);
}

void RunThrows(SimulationState& state, RandomSource& random, RawListSink& sink, const RawListWords& words) {
  if (state.ShowRawList && state.FirstRun) {
    RunThrowsPlain(state, random, sink, words);
  } else {
    RunThrowsSilent(state, random);
  }
}

}  // namespace kiraso
