#pragma once
// The plan of one chart phase's series: how many threads compute and draw
// its runs and whether the Zahl counts come from the counting table, chosen
// from what it can know beforehand (n, N, the cores and this machine's
// kernels), never from a timing, so that the same command runs alike every
// time. The series and the chart loop ask it; a test asks it what it
// decided. Only speed depends on its choices, never a result.

#include <cstdint>

#include "sim/sample_run.hpp"
#include "sim/worker_pool.hpp"

namespace kiraso {

// What the caller asks for; the plan chooses whatever is left open.
struct SeriesRequest {
  int Threads = 0;                 // threads computing runs, the caller's included; 0: where they pay
  int UseTable = -1;               // 1: count by the table, 0: by stepping, -1: where it repays
  std::uint32_t MostBatchRuns = 0;  // runs handed out together at most; 0: as many as pay
  double AheadSeconds = 0;         // the caller's work per complete run done on the computing threads
};

// What the plan decided, as far as the series has come.
struct SeriesDecisions {
  int Threads = 1;           // the most threads that computed runs at once, the caller's included
  bool Table = false;        // the counts came from the counting table
};

class SeriesPlan {
 public:
  // A series of `runs` runs of `throwCount` throws on `cores` cores.
  SeriesPlan(std::int32_t throwCount, std::uint32_t runs, SeriesRequest request = {},
             unsigned cores = UsableCores());

  std::int32_t ThrowCount() const { return throwCount_; }
  std::uint32_t Runs() const { return runs_; }
  const SeriesRequest& Request() const { return request_; }
  unsigned Cores() const { return cores_; }

  // Complete runs (every curve entry, one run handed out at a time): the
  // threads computing them, the caller's included.
  int CompleteRunThreads() const;

  // Sampled runs: whether to build the counting table for `points`.
  // `built`: a table is there already and costs nothing to build.
  bool UseTable(const SamplePoints& points, CountKernel kernel, bool built = false) const;
  // Seconds one run of `points` takes on one core, as the kernels are modelled.
  static double ModelledRunSeconds(const SamplePoints& points, bool table, CountKernel kernel);

  // The workers beside the caller for sampled runs that take
  // `computeSeconds` each to compute and kDrawSecondsPerRun to draw (in
  // strips, on every thread): as many as the series' work in all gives
  // enough for, at most the cores beside the caller.
  struct Workers {
    int Start = 0;
    int Most = 0;
  };
  Workers SampledWorkers(double computeSeconds) const;
  // Threads, the caller's included, that `runs` runs of `secondsPerRun`
  // each give enough work for.
  int ThreadsWorthStarting(double secondsPerRun, std::uint32_t runs) const;

  // The series tells the plan what came of its choices.
  void NoteThreads(int threads);
  void NoteTable(bool table) { decided_.Table = table; }
  const SeriesDecisions& Decided() const { return decided_; }

  // A worker is started only for at least this much of the series'
  // computing: starting one, its first touch of its memory and handing work
  // to it cost about a millisecond on a busy machine.
  static constexpr double kMinSecondsPerWorker = 0.005;
  static constexpr int kMaxThreads = 64;
  // Drawing one run's 1216 segments, about.
  static constexpr double kDrawSecondsPerRun = 3.9e-6;

 private:
  std::int32_t throwCount_ = 0;
  std::uint32_t runs_ = 0;
  SeriesRequest request_;
  unsigned cores_ = 1;
  SeriesDecisions decided_;
};

}  // namespace kiraso
