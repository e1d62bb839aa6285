#pragma once
// The silent runs of a series as a reader of a few curve entries needs them
// (the chart: at most 609 entries of each curve), computed in batches of
// consecutive runs and handed out strictly in order. Run j of a batch holds
// exactly what RunThrows would have left in those entries, the counts and
// the seed for it.
//
// Worker threads are started as the series' plan decides, from the modelled
// cost of computing and drawing a run. For long runs the Zahl counts come
// from the counting table when the plan finds that building it repays.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "sim/sample_run.hpp"
#include "sim/series_plan.hpp"
#include "sim/worker_pool.hpp"

namespace kiraso {

struct SampledBatch {
  std::uint32_t FirstRun = 0;  // of the series, counted from 0
  std::uint32_t Runs = 0;
  std::size_t EntryCount = 0;  // values per curve and run, one per SamplePoints entry
  const std::uint8_t* Values = nullptr;
  const RunTotals* Totals = nullptr;
  // What SeriesChoices::Finish derived from the batch, if it is set.
  const std::vector<std::uint32_t>* Derived = nullptr;
  // With SeriesChoices::KeepCounts: the Zahl count after each entry's throw,
  // EntryCount per run.
  const std::int32_t* ZahlCounts = nullptr;

  const std::uint8_t* Kopf(std::uint32_t run) const { return Values + 2 * EntryCount * run; }
  const std::uint8_t* Zahl(std::uint32_t run) const { return Kopf(run) + EntryCount; }
};

// Run on the thread that computed a batch, before it is handed out: work
// of the caller's that can be done ahead, into the batch's Derived.
using FinishFunction = std::function<void(const SampledBatch& batch, std::vector<std::uint32_t>& derived)>;

// For a series that plans for itself.
struct SeriesChoices {
  int Threads = 0;        // threads computing runs, the caller's included; 0: chosen as above
  int UseTable = -1;      // 1: count by the table, 0: by stepping, -1: where it repays
  FinishFunction Finish;
  bool KeepCounts = false;  // hand out the counts the percentages come from, as well
};

class SampledSeries {
 public:
  // `runs` runs of points.ThrowCount throws (1..kMaxThrowCount) each, the
  // first starting from `seed`, as `plan` decides (it learns what came of
  // its choices). `points` and `plan` must outlive the series.
  SampledSeries(const SamplePoints& points, std::uint32_t seed, std::uint32_t runs, SeriesPlan& plan,
                FinishFunction finish = {});
  // The same with a plan of its own from `choices`.
  SampledSeries(const SamplePoints& points, std::uint32_t seed, std::uint32_t runs, SeriesChoices choices = {});
  ~SampledSeries();
  SampledSeries(const SampledSeries&) = delete;
  SampledSeries& operator=(const SampledSeries&) = delete;

  // The next batch, at least one run, or null after the last run. It stays
  // valid until the next call.
  const SampledBatch* Next();

  int Threads() const;      // threads computing runs, the caller's included
  // The pool of the threads computing runs, for the caller's own work on
  // them (drawing them in strips); null when there are none.
  WorkerPool* Pool() const;
  bool UsesTable() const;
  // Seconds one run takes to compute on one core, as this machine's kernels
  // are modelled (for planning the caller's own work).
  double ModelledRunSeconds() const;

 private:
  SampledSeries(const SamplePoints& points, std::uint32_t seed, std::uint32_t runs, SeriesPlan* plan,
                SeriesChoices choices);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kiraso
