#include "sim/worker_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace kiraso {
namespace {

// Every part runs exactly once, with workers and without, for counts below,
// at and above the number of threads.
TEST(WorkerPoolTest, ForEachRunsEveryPartOnce) {
  for (const int workers : {0, 1, 3}) {
    const std::unique_ptr<WorkerPool> pool = MakeWorkerPool(workers);
    for (const std::uint32_t count : {0u, 1u, 2u, 4u, 100u}) {
      std::vector<std::atomic<int>> runs(count);
      pool->ForEach(count, [&](std::uint32_t i) { runs[i].fetch_add(1); });
      for (std::uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(runs[i].load(), 1) << "workers " << workers << " count " << count << " part " << i;
      }
    }
  }
}

// Without workers a posted task waits for the caller; with workers every
// posted task runs, and the caller may take some of them itself.
TEST(WorkerPoolTest, PostedTasksRunOnWorkersOrOnTheCaller) {
  {
    const std::unique_ptr<WorkerPool> pool = MakeWorkerPool(0);
    std::thread::id ranOn;
    pool->Post([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(ranOn, std::thread::id());
    EXPECT_TRUE(pool->RunOne());
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_FALSE(pool->RunOne());
  }
  const std::unique_ptr<WorkerPool> pool = MakeWorkerPool(3);
  ASSERT_GT(pool->Workers(), 0) << "this machine starts threads";
  std::atomic<int> done{0};
  constexpr int kTasks = 200;
  for (int t = 0; t < kTasks; ++t) pool->Post([&] { done.fetch_add(1); });
  while (pool->RunOne()) {
  }
  while (done.load() < kTasks) std::this_thread::yield();
  EXPECT_EQ(done.load(), kTasks);
}

// Stopping lets a running task finish, drops the queued ones, and the pool
// grows again afterwards.
TEST(WorkerPoolTest, StopFinishesTheRunningTaskAndDropsTheRest) {
  {
    const std::unique_ptr<WorkerPool> pool = MakeWorkerPool(0);
    int ran = 0;
    for (int t = 0; t < 5; ++t) pool->Post([&] { ++ran; });
    pool->Stop();
    EXPECT_FALSE(pool->RunOne());
    EXPECT_EQ(ran, 0);
  }
  const std::unique_ptr<WorkerPool> pool = MakeWorkerPool(1);
  ASSERT_EQ(pool->Workers(), 1);
  std::atomic<bool> started{false}, finished{false};
  pool->Post([&] {
    started = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    finished = true;
  });
  while (!started.load()) std::this_thread::yield();
  pool->Stop();
  EXPECT_TRUE(finished.load());
  EXPECT_EQ(pool->Workers(), 0);
  EXPECT_EQ(pool->Grow(2), 2);
}

}  // namespace
}  // namespace kiraso
