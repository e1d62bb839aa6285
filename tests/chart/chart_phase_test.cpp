#include "chart/chart_phase.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chart/curve_plot.hpp"
#include "sim/random_source.hpp"
#include "sim/throw_run.hpp"
#include "testing/headless_graphics.hpp"
#include "tests/chart/picture_check.hpp"

namespace kiraso {
namespace {

// Keeps the hash of every picture it is shown.
class RecordingScreen final : public GraphicsScreen {
 public:
  bool Open() override { return true; }
  void Present(const Framebuffer& picture) override { Shown.push_back(testing_support::PictureHash(picture)); }
  double PresentInterval() const override { return 0; }
  Key WaitKey(Keyboard& keyboard) override { return keyboard.WaitKey(); }
  void Close() override {}
  const char* Name() const override { return "recording"; }
  std::vector<std::uint64_t> Shown;
};

// The chart drawn the plain way: the plain loop run after run, each run's
// curves as 608 general lines per face. The hash of the picture after each run.
std::vector<std::uint64_t> PlainPictures(std::int32_t n, std::uint16_t runs, std::uint32_t seed) {
  auto state = std::make_unique<SimulationState>();
  state->ThrowCount = n;
  RandomSource random(seed);
  NullRawListSink sink;
  Framebuffer picture;
  std::vector<std::uint64_t> hashes;
  for (std::uint16_t run = 0; run < runs; ++run) {
    RunThrowsPlain(*state, random, sink);
    const std::array<const std::array<std::uint8_t, kCurveLength>*, 2> curves = {&state->KopfCurve, &state->ZahlCurve};
    for (int face = 0; face < 2; ++face) {
      picture.SetColor(face == 0 ? 1 : 3);
      int previous = (*curves[face])[0];
      for (int x = 32; x <= 639; ++x) {
        const int percent = (*curves[face])[static_cast<std::size_t>(ColumnEntry(n, state->SampleStep, x))];
        picture.Line(x - 1, 390 - 3 * previous, x, 390 - 3 * percent);
        previous = percent;
      }
    }
    hashes.push_back(testing_support::PictureHash(picture));
  }
  return hashes;
}

struct PhaseCase {
  std::int32_t N;
  std::uint16_t Runs;
};

// The plans a chart phase may make: threads (drawing in as many strips) and
// the counting table (built for long runs only, where it is of use).
struct PlanCase {
  int Threads;
  int UseTable;
};

// The whole chart phase, however its runs are computed and drawn (every
// plan), presents only pictures that drawing the runs one by one gives, in
// order, and ends with the last of them; the state and the seed are those of
// the last run.
TEST(ChartPhaseTest, EveryPresentShowsThePlainPictureOfARun) {
  const PhaseCase cases[] = {{1, 2},      {1, 900},    {7, 40},      {25, 300},  {305, 50}, {609, 30},
                             {610, 30},   {1000, 1500}, {29999, 40}, {30001, 25}, {100000, 6},
                             {kMaxThrowCount, 3}};
  const std::uint32_t seed = 0x5EED1234u;
  for (const PhaseCase& c : cases) {
    const std::vector<std::uint64_t> plain = PlainPictures(c.N, c.Runs, seed);
    const PlanCase plans[] = {{1, -1}, {3, -1}, {0, -1}, {2, 0}, {7, 0}, {2, 1}, {0, 1}};
    for (const PlanCase& plan : plans) {
      if (plan.UseTable == 1 && c.N <= kMaxSamples) continue;
      const int threads = plan.Threads;
      ChartLoopHooks hooks;
      hooks.Request.UseTable = plan.UseTable;
      const std::string where = "n " + std::to_string(c.N) + " runs " + std::to_string(c.Runs) + " threads " +
                                std::to_string(threads) + " table " + std::to_string(plan.UseTable);
      testing_support::HeadlessGraphics h;
      RecordingScreen screen;
      h.Gfx.Open(&screen);
      auto state = std::make_unique<SimulationState>();
      state->ThrowCount = c.N;
      state->RunCount = c.Runs;
      RandomSource random(seed);
      NullRawListSink sink;
      RunThrows(*state, random, sink);  // the first run, as the dialogue does
      FixedClock clock;
      ASSERT_TRUE(DrawAllRuns(*state, random, h.Gfx, &h.Keys, clock, threads, nullptr, &hooks)) << where;
      EXPECT_EQ(state->RunCount, 0) << where;
      ASSERT_FALSE(screen.Shown.empty()) << where;
      EXPECT_EQ(screen.Shown.back(), plain.back()) << where;
      EXPECT_EQ(testing_support::PictureHash(h.Picture), plain.back()) << where;
      std::size_t run = 0;
      for (std::size_t p = 0; p < screen.Shown.size(); ++p) {
        while (run < plain.size() && plain[run] != screen.Shown[p]) ++run;
        ASSERT_LT(run, plain.size()) << where << ": present " << p << " shows no run's picture, or out of order";
      }
      EXPECT_EQ(h.Picture.Color(), 3) << where;

      // The state and seed the last run leaves, in what the chart reads.
      auto last = std::make_unique<SimulationState>();
      last->ThrowCount = c.N;
      RandomSource plainRandom(seed);
      for (std::uint16_t r = 0; r < c.Runs; ++r) RunThrowsPlain(*last, plainRandom, sink);
      EXPECT_EQ(random.Seed, plainRandom.Seed) << where;
      EXPECT_EQ(state->FaceCount, last->FaceCount) << where;
      EXPECT_EQ(state->BlockCount, last->BlockCount) << where;
      for (int x = 32; x <= 639; ++x) {
        const auto k = static_cast<std::size_t>(ColumnEntry(c.N, last->SampleStep, x));
        ASSERT_EQ(state->KopfCurve[k], last->KopfCurve[k]) << where << " entry " << k;
        ASSERT_EQ(state->ZahlCurve[k], last->ZahlCurve[k]) << where << " entry " << k;
      }
    }
  }
}

TEST(ChartPhaseTest, ABreakStopsTheSeriesEarly) {
  testing_support::HeadlessGraphics h;
  RecordingScreen screen;
  h.Gfx.Open(&screen);
  auto state = std::make_unique<SimulationState>();
  state->ThrowCount = 1000;
  state->RunCount = 65535;
  RandomSource random(3);
  NullRawListSink sink;
  RunThrows(*state, random, sink);
  h.Keys.Push(kKeyBreak);
  FixedClock clock;
  EXPECT_FALSE(DrawAllRuns(*state, random, h.Gfx, &h.Keys, clock, 0));
  EXPECT_EQ(state->RunCount, 65534) << "only the first run was drawn";
  EXPECT_EQ(screen.Shown.back(), PlainPictures(1000, 1, 3).back());
}

// The hooks see every batch once, in order, after it is plotted and before
// it is shown. One run a batch when asked, and a hook that says stop ends
// the chart like a break.
TEST(ChartPhaseTest, HooksSeeEveryBatchBeforeItIsShown) {
  struct HookCase {
    std::int32_t N;
    std::uint16_t Runs;
    std::uint32_t MostBatchRuns;
    std::uint32_t StopAfter;  // runs drawn when AfterPresent says stop; 0: never
  };
  const HookCase cases[] = {{1000, 400, 0, 0}, {1000, 40, 1, 0}, {kMaxThrowCount, 3, 0, 0}, {1000, 400, 1, 5},
                            {25, 1, 0, 0}};
  for (const HookCase& c : cases) {
    const std::string where = "n " + std::to_string(c.N) + " runs " + std::to_string(c.Runs) + " most " +
                              std::to_string(c.MostBatchRuns) + " stop " + std::to_string(c.StopAfter);
    testing_support::HeadlessGraphics h;
    RecordingScreen screen;
    h.Gfx.Open(&screen);
    auto state = std::make_unique<SimulationState>();
    state->ThrowCount = c.N;
    state->RunCount = c.Runs;
    RandomSource random(11);
    NullRawListSink sink;
    RunThrows(*state, random, sink);
    std::vector<ChartBatch> seen;
    ChartLoopHooks hooks;
    hooks.Request.MostBatchRuns = c.MostBatchRuns;
    hooks.AfterPlot = [&](const ChartBatch& batch, Graphics& graphics) {
      seen.push_back(batch);
      graphics.Frame().SetColor(14);  // an overlay, drawn again after every batch
      graphics.Frame().PutPixel(5, 5);
      graphics.Frame().SetColor(3);
    };
    std::size_t presents = 0;
    hooks.AfterPresent = [&](const ChartBatch& batch) {
      EXPECT_EQ(batch.RunsDrawn, seen.back().RunsDrawn) << "the batch just plotted is the one shown";
      ++presents;
      return c.StopAfter == 0 || batch.RunsDrawn < c.StopAfter;
    };
    FixedClock clock;
    const bool complete = DrawAllRuns(*state, random, h.Gfx, &h.Keys, clock, 0, nullptr, &hooks);
    EXPECT_EQ(complete, c.StopAfter == 0) << where;
    ASSERT_FALSE(seen.empty()) << where;
    std::uint32_t drawn = 0;
    for (const ChartBatch& batch : seen) {
      EXPECT_EQ(batch.FirstRun, drawn) << where;
      EXPECT_GE(batch.Runs, 1u) << where;
      if (c.MostBatchRuns > 0) {
        EXPECT_LE(batch.Runs, c.MostBatchRuns) << where;
      }
      drawn += batch.Runs;
      EXPECT_EQ(batch.RunsDrawn, drawn) << where;
      EXPECT_EQ(batch.RunsInAll, c.Runs) << where;
    }
    EXPECT_EQ(drawn, c.StopAfter == 0 ? c.Runs : c.StopAfter) << where;
    EXPECT_EQ(h.Picture.At(5, 5), 14) << where;
    // Every batch is shown, the last one perhaps only by the final present.
    EXPECT_GE(presents + 1, seen.size()) << where;
    EXPECT_LE(presents, seen.size()) << where;
  }
}

}  // namespace
}  // namespace kiraso
