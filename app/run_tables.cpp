#include "app/run_tables.hpp"

#include <algorithm>
#include <charconv>

#include "sim/face_counts.hpp"

namespace kiraso {

namespace {

constexpr std::size_t kFlushSize = 1 << 16;

void AppendNumber(std::int64_t value, std::string* out) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out->append(digits, result.ptr);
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
  const std::int64_t micro = (2 * std::int64_t{count} * 1000000 + throwCount) / (2 * std::int64_t{throwCount});
  std::string text = std::to_string(micro / 1000000) + ".";
  const std::string rest = std::to_string(micro % 1000000);
  return text + std::string(6 - rest.size(), '0') + rest;
}

std::string RunsCsvRow(std::uint32_t run, const SimulationState& state) {
  return std::to_string(run) + "," + std::to_string(state.ThrowCount) + "," + std::to_string(state.FaceCount[0]) +
         "," + std::to_string(state.FaceCount[1]) + "," + SixDecimals(state.FaceCount[0], state.ThrowCount) + "," +
         SixDecimals(state.FaceCount[1], state.ThrowCount) + "\r\n";
}

std::string RunsCsvStatistics(const RunStatistics& statistics) {
  std::string out;
  for (const std::int32_t value : {statistics.LongestRun, statistics.Ties, statistics.KopfLeads, statistics.LastTie}) {
    out.push_back(',');
    AppendNumber(value, &out);
  }
  return out;
}

void AppendCurvesCsvRows(std::uint32_t run, const SimulationState& state, const std::int32_t* zahl, std::string* out) {
  const std::int32_t n = state.ThrowCount;
  const std::int32_t step = state.SampleStep == 0 ? 1 : state.SampleStep;
  if (n < 1) return;
  const std::int32_t samples = n / step;  // the final record's entry
  auto row = [&](std::int32_t throwNumber, std::int32_t k) {
    AppendNumber(run, out);
    out->push_back(',');
    AppendNumber(throwNumber, out);
    out->push_back(',');
    AppendNumber(state.KopfCurve[static_cast<std::size_t>(k)], out);
    out->push_back(',');
    AppendNumber(state.ZahlCurve[static_cast<std::size_t>(k)], out);
    out->push_back(',');
    AppendNumber(throwNumber - zahl[k], out);
    out->push_back(',');
    AppendNumber(zahl[k], out);
    out->append("\r\n");
  };
  for (std::int32_t k = 0; k < samples; ++k) row((k + 1) * step, k);
  row(n, samples);
}

RunTables::RunTables(TableFiles* files, std::string runsPath, std::string curvesPath, Language language)
    : files_(files), runsPath_(std::move(runsPath)), curvesPath_(std::move(curvesPath)), language_(language) {
  runs_.Path = runsPath_;
  curves_.Path = curvesPath_;
}

void RunTables::SetSeries(std::uint32_t firstSeed, std::uint32_t threshold) {
  nextSeed_ = firstSeed;
  threshold_ = threshold;
}

void RunTables::Start() {
  for (Table* table : {&runs_, &curves_}) {
    if (table->Path.empty()) continue;
    if (files_ == nullptr) {
      table->Error = MessagesFor(language_).CannotWriteTablesHere;
      continue;
    }
    table->File = files_->Create(table->Path, &table->Error);
  }
  runs_.Buffer = WantsStatistics() ? kRunsCsvStatisticsHeader : kRunsCsvHeader;
  curves_.Buffer = kCurvesCsvHeader;
}

void RunTables::Flush(Table& table, bool always) {
  if (table.Buffer.size() < kFlushSize && !always) return;
  if (table.File != nullptr) table.File->Write(table.Buffer);
  table.Buffer.clear();
}

void RunTables::RunDone(const SimulationState& state) {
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
  if (curves_.File != nullptr) {
    // The counts after every entry's throw, stepped again from the run's seed.
    if (curvePoints_ == nullptr || curvePoints_->ThrowCount != state.ThrowCount) {
      const std::int32_t step = SampleStepFor(state.ThrowCount);
      std::vector<std::int32_t> entries(static_cast<std::size_t>(state.ThrowCount / step + 1));
      for (std::size_t k = 0; k < entries.size(); ++k) entries[k] = static_cast<std::int32_t>(k);
      curvePoints_ = std::make_unique<SamplePoints>(MakeSamplePoints(state.ThrowCount, entries, threshold_));
      counts_.resize(entries.size());
    }
    ZahlCountsAt(*curvePoints_, nextSeed_, counts_.data());
    AppendCurvesCsvRows(runNumber_, state, counts_.data(), &curves_.Buffer);
    Flush(curves_, false);
  }
  nextSeed_ = JumpAhead::Steps(static_cast<std::uint64_t>(std::max(0, state.ThrowCount))).Apply(nextSeed_);
}

std::vector<std::string> RunTables::Finish() {
  std::vector<std::string> errors;
  for (Table* table : {&runs_, &curves_}) {
    if (table->Path.empty()) continue;
    if (table == &runs_ && table->File != nullptr && WantsStatistics()) {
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
      Flush(*table, true);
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
