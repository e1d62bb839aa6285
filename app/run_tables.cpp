/*
 * Formats finished runs as CSV rows, gathers them in a buffer per table and writes them in blocks
 * to files that are committed at the end. The order of calls matters: SetSeries and
 * WithStatistics, then Start, then RunDone once for each run in series order, then SetStatistics
 * where wanted, and Finish. RunDone numbers the runs and moves the seed on, so a run left out or
 * swapped would give later rows the wrong number and counts. RunAhead changes no member and fills
 * only the caller's string, which lets other threads format curve rows before RunDone puts them in
 * order.
 */
#include "app/run_tables.hpp"

#include "sim/face_counts.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace kiraso {

namespace {

// A table's buffer is handed to its file once it holds 64 KiB, which spares a write per row.
constexpr std::size_t kFlushSize = 1 << 16;

// The digits of every byte value, for the percentages of the curves table.
struct ByteDigits {
  char Text[256][4] = {};
  std::uint8_t Length[256] = {};
  constexpr ByteDigits() {
    for (int v = 0; v < 256; ++v) {
      const int length = v >= 100 ? 3 : v >= 10 ? 2 : 1;
      // Filled from the last digit to the first: 207 gives 7, then 0, then 2.
      for (int i = length - 1, rest = v; i >= 0; --i, rest /= 10) Text[v][i] = static_cast<char>('0' + rest % 10);
      Length[v] = static_cast<std::uint8_t>(length);
    }
  }
};
constexpr ByteDigits kByteDigits;

char* PutByte(char* at, std::uint8_t value) {
  // A fixed four-byte copy is quicker than one of varying length, but it needs four writable bytes
  // at `at` even for a one-digit value.
  std::memcpy(at, kByteDigits.Text[value], 4);  // the spare bytes are written over next
  return at + kByteDigits.Length[value];
}

}  // namespace

std::string TableEarlyError(TableFiles& files, const std::string& runsPath, const std::string& curvesPath,
                            Language language) {
  for (const std::string* path : {&runsPath, &curvesPath}) {
    if (path->empty()) continue;
    std::string reason;
    // Begun and thrown away again: the old file stays as it is.
    if (files.Create(*path, &reason) == nullptr) {
      return Fill(MessagesFor(language).CannotWriteTable, {*path, ReasonIn(language, reason)});
    }
  }
  return {};
}

std::string SixDecimals(std::int32_t count, std::int32_t throwCount) {
  if (throwCount <= 0) return "0.000000";
  // Whole-number rounding: adding n to the doubled numerator before dividing by 2n adds one half.
  // For 2 of 3 this is (4000000 + 3) / 6 = 666667. It needs 64 bits, as the product passes 2^31
  // from a count of 1074 on.
  const std::int64_t micro = (2 * std::int64_t{count} * 1000000 + throwCount) / (2 * std::int64_t{throwCount});
  std::string text = std::to_string(micro / 1000000) + ".";
  const std::string rest = std::to_string(micro % 1000000);
  // Puts back the leading zeros that to_string drops: 1 of 200 gives 5000, written as "005000".
  return text + std::string(6 - rest.size(), '0') + rest;
}

std::string RunsCsvRow(std::uint32_t run, const SimulationState& state) {
  // Column order follows kRunsCsvHeader, face 0 being Kopf and face 1 Zahl. RunDone relies on the
  // row ending in exactly two bytes of line end.
  return std::to_string(run) + "," + std::to_string(state.ThrowCount) + "," + std::to_string(state.FaceCount[0]) +
         "," + std::to_string(state.FaceCount[1]) + "," + SixDecimals(state.FaceCount[0], state.ThrowCount) + "," +
         SixDecimals(state.FaceCount[1], state.ThrowCount) + "\r\n";
}

std::string RunsCsvStatistics(const RunStatistics& statistics) {
  std::string out;
  char digits[16];
  // The order must match the last four columns of kRunsCsvStatisticsHeader.
  for (const std::int32_t value : {statistics.LongestRun, statistics.Ties, statistics.KopfLeads, statistics.LastTie}) {
    out.push_back(',');
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
  }
  return out;
}

void AppendCurvesCsvRows(std::uint32_t run, const SimulationState& state, const std::int32_t* zahl, std::string* out) {
  const std::int32_t n = state.ThrowCount;
  // A step of 0 is taken as 1; it is a divisor below.
  const std::int32_t step = state.SampleStep == 0 ? 1 : state.SampleStep;
  if (n < 1) return;
  const std::int32_t samples = n / step;  // the final record's entry
  // Written into room made beforehand, at most this long a row: the run,
  // the throw, two percentages, two counts, five commas and the line end.
  char prefix[16];
  // A run number has at most 10 digits, so the comma still fits. The prefix is the same in all
  // rows of the run and is made once.
  char* const prefixEnd = std::to_chars(prefix, prefix + sizeof prefix - 1, run).ptr;
  *prefixEnd = ',';
  const auto prefixLength = static_cast<std::size_t>(prefixEnd + 1 - prefix);
  // Each percentage counts four bytes though it has at most three digits, because PutByte writes
  // four; 11 is the longest 32-bit number with its sign.
  const std::size_t longest = prefixLength + 11 + 1 + 4 + 1 + 4 + 2 * (1 + 11) + 2;
  const std::size_t start = out->size();
  // All growth happens here: `at` points into the string, and a later resize inside the loop could
  // leave it dangling.
  out->resize(start + longest * static_cast<std::size_t>(samples + 1));
  char* at = out->data() + start;
  auto row = [&](std::int32_t throwNumber, std::int32_t k) {
    std::memcpy(at, prefix, prefixLength);
    at = std::to_chars(at + prefixLength, at + prefixLength + 11, throwNumber).ptr;
    *at++ = ',';
    at = PutByte(at, state.KopfCurve[static_cast<std::size_t>(k)]);
    *at++ = ',';
    at = PutByte(at, state.ZahlCurve[static_cast<std::size_t>(k)]);
    *at++ = ',';
    // The Kopf count is what remains of the throws so far after the Zahl count.
    at = std::to_chars(at, at + 11, throwNumber - zahl[k]).ptr;
    *at++ = ',';
    at = std::to_chars(at, at + 11, zahl[k]).ptr;
    std::memcpy(at, "\r\n", 2);
    at += 2;
  };
  // With n = 10 and step 3 this writes throws 3, 6 and 9, and the line after it throw 10. With n =
  // 9 the final record repeats throw 9 from its own entry.
  for (std::int32_t k = 0; k < samples; ++k) row((k + 1) * step, k);
  row(n, samples);
  // Cuts off the unused room; what the string held before this run stays in front.
  out->resize(static_cast<std::size_t>(at - out->data()));
}

RunTables::RunTables(TableFiles* files, std::string runsPath, std::string curvesPath, Language language)
    : files_(files), runsPath_(std::move(runsPath)), curvesPath_(std::move(curvesPath)), language_(language) {
  // Copied from the members, because the parameters have been moved from by now.
  runs_.Path = runsPath_;
  curves_.Path = curvesPath_;
}

void RunTables::SetSeries(std::uint32_t firstSeed, std::int32_t throwCount, std::uint32_t threshold) {
  // Set before the early return, since RunDone steps the seed on and CurveRows needs the threshold
  // even when no points are prepared here.
  nextSeed_ = firstSeed;
  threshold_ = threshold;
  if (curvesPath_.empty() || throwCount < 1 || throwCount > kMaxThrowCount) return;
  // Every entry a run records, its final record included.
  std::vector<std::int32_t> entries(static_cast<std::size_t>(throwCount / SampleStepFor(throwCount) + 1));
  for (std::size_t k = 0; k < entries.size(); ++k) entries[k] = static_cast<std::int32_t>(k);
  // The points depend on the throw count and the threshold but not on a seed, so one set serves
  // all runs of the series.
  curvePoints_ = std::make_unique<SamplePoints>(MakeSamplePoints(throwCount, entries, threshold));
}

void RunTables::CurveRows(std::uint32_t run, std::uint32_t seed, const SimulationState& state, std::string* out) const {
  // One buffer per thread: CurveRows may run on several threads at once, and a shared buffer would
  // mix their counts.
  thread_local std::vector<std::int32_t> counts;
  // The prepared points fit only runs of the same length; for another length the throws and the
  // number of entries would differ.
  if (curvePoints_ != nullptr && curvePoints_->ThrowCount == state.ThrowCount) {
    counts.resize(curvePoints_->Throws.size());
    ZahlCountsAt(*curvePoints_, seed, counts.data());
  } else {
    // A series the tables were not told of: its points made here.
    std::vector<std::int32_t> entries(static_cast<std::size_t>(state.ThrowCount / SampleStepFor(state.ThrowCount) + 1));
    for (std::size_t k = 0; k < entries.size(); ++k) entries[k] = static_cast<std::int32_t>(k);
    const SamplePoints points = MakeSamplePoints(state.ThrowCount, entries, threshold_);
    counts.resize(entries.size());
    ZahlCountsAt(points, seed, counts.data());
  }
  AppendCurvesCsvRows(run, state, counts.data(), out);
}

void RunTables::Start() {
  for (Table* table : {&runs_, &curves_}) {
    if (table->Path.empty()) continue;
    if (files_ == nullptr) {
      // File stays null, which is how Finish knows that this table failed.
      table->Error = MessagesFor(language_).CannotWriteTablesHere;
      continue;
    }
    table->File = files_->Create(table->Path, &table->Error);
  }
  // The header waits in the buffer and so goes out ahead of the first row. It is chosen here,
  // which is why WithStatistics must come before.
  runs_.Buffer = WantsStatistics() ? kRunsCsvStatisticsHeader : kRunsCsvHeader;
  curves_.Buffer = kCurvesCsvHeader;
}

void RunTables::Flush(Table& table, bool always) {
  if (table.Buffer.size() < kFlushSize && !always) return;
  // Without a file the text is dropped, so the buffer does not grow for a table that failed to
  // open.
  if (table.File != nullptr) table.File->Write(table.Buffer);
  table.Buffer.clear();
}

double RunTables::AheadSeconds(std::int32_t throwCount) const {
  // A row of the curves table takes about 40 ns to format.
  const std::int32_t step = SampleStepFor(std::max(1, std::min(throwCount, kMaxThrowCount)));
  return 40e-9 * (throwCount / step + 1);
}

void RunTables::RunAhead(std::uint32_t run, std::uint32_t startSeed, const SimulationState& state,
                         std::string& ahead) const {
  // The seed comes from the caller, as nextSeed_ belongs to the run RunDone expects next, which
  // may be an earlier one.
  CurveRows(run, startSeed, state, &ahead);
}

void RunTables::RunDone(const SimulationState& state, std::string& ahead) {
  ++runNumber_;
  if (runs_.File != nullptr) {
    if (WantsStatistics()) {
      std::string row = RunsCsvRow(runNumber_, state);
      row.resize(row.size() - 2);  // the line end comes after the statistics
      pendingRows_.push_back(std::move(row));
    } else {
      runs_.Buffer += RunsCsvRow(runNumber_, state);
      Flush(runs_, false);
    }
  }
  // Kept before the seed moves on: the curve rows replay this run from its own start.
  const std::uint32_t seed = nextSeed_;
  // One step per throw, jumped in one go. This happens even without a curves table, and a negative
  // throw count moves nothing.
  nextSeed_ = JumpAhead::Steps(static_cast<std::uint64_t>(std::max(0, state.ThrowCount))).Apply(nextSeed_);
  if (curves_.File != nullptr) {
    // Empty means that nothing was formatted ahead; a run of at least one throw makes at least one
    // row, so the two cases cannot be confused.
    if (ahead.empty()) {
      CurveRows(runNumber_, seed, state, &curves_.Buffer);
      Flush(curves_, false);
    } else {
      // Formatted ahead, and large: written as it is, after what waits before it.
      Flush(curves_, true);
      curves_.File->Write(ahead);
    }
  }
}

void RunTables::RunDone(const SimulationState& state) {
  std::string none;
  RunDone(state, none);
}

std::vector<std::string> RunTables::Finish() {
  std::vector<std::string> errors;
  for (Table* table : {&runs_, &curves_}) {
    if (table->Path.empty()) continue;
    if (table == &runs_ && table->File != nullptr && WantsStatistics()) {
      // Entry r belongs to the run numbered r + 1, so there must be at least as many entries as
      // rows. Dropping the file uncommitted leaves the old one in place.
      if (statistics_ == nullptr || statistics_->size() < pendingRows_.size()) {
        table->Error = "the runs' statistics are missing";
        table->File.reset();
      } else {
        for (std::size_t r = 0; r < pendingRows_.size(); ++r) {
          table->Buffer += pendingRows_[r] + RunsCsvStatistics((*statistics_)[r]) + "\r\n";
          Flush(*table, false);
        }
        pendingRows_.clear();
      }
    }
    if (table->File != nullptr) {
      // What is left below the flush size must be written before the commit, or the table would
      // lose its end.
      Flush(*table, true);
      // A failed commit also clears File, so the one test below covers all failures.
      if (!table->File->Commit(&table->Error)) table->File.reset();
    }
    if (table->File == nullptr) {
      errors.push_back(Fill(MessagesFor(language_).CannotWriteTable, {table->Path, ReasonIn(language_, table->Error)}));
    }
    table->File.reset();
  }
  return errors;
}

}  // namespace kiraso
