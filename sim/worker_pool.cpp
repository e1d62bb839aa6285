/*
 * Runs queued tasks on worker threads, with the calling thread able to take a share. Post adds at
 * the back of one queue, ForEach puts its helpers at the front, and Work and RunOne both take from
 * the front. lock_ guards the queue and stop_, but not threads_, so Grow and Stop must not overlap
 * each other or a call that reads the number of workers. Tasks run with the lock released and may
 * therefore post more.
 */
#include "sim/worker_pool.hpp"

#if defined(__linux__)
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace kiraso {

namespace {

class ThreadPool final : public WorkerPool {
 public:
  ThreadPool() = default;
  ~ThreadPool() override { Stop(); }
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  int Grow(int count) override {
    while (static_cast<int>(threads_.size()) < count) {
      try {
        threads_.emplace_back([this] { Work(); });
      } catch (const std::exception&) {  // no thread (system_error), or no memory for one (bad_alloc)
        break;
      }
    }
    return static_cast<int>(threads_.size());
  }

  int Workers() const override { return static_cast<int>(threads_.size()); }

  void Post(Task task) override {
    {
      std::lock_guard<std::mutex> hold(lock_);
      queue_.push_back(std::move(task));
    }
    wake_.notify_one();
  }

  bool RunOne() override {
    Task task;
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (queue_.empty()) return false;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
    return true;
  }

  void ForEach(std::uint32_t count, const std::function<void(std::uint32_t)>& body) override {
    if (count == 0) return;
    // Helpers still queued when the caller has taken the last part find
    // nothing left and return at once; they hold the shared part counter,
    // never the caller's frame.
    struct Parts {
      std::atomic<std::uint32_t> Next{0};
      std::uint32_t Count = 0;
      const std::function<void(std::uint32_t)>* Body = nullptr;
      std::mutex Lock;
      std::condition_variable AllDone;
      std::uint32_t Done = 0;
    };
    const auto parts = std::make_shared<Parts>();
    parts->Count = count;
    parts->Body = &body;
    // Relaxed order is enough to hand out each index once; what the bodies wrote reaches the
    // caller through Lock. A helper that comes late gets an index past Count and never touches
    // Body, which may be gone by then.
    const auto take = [](Parts& p) {
      std::uint32_t done = 0;
      for (std::uint32_t i; (i = p.Next.fetch_add(1, std::memory_order_relaxed)) < p.Count;) {
        (*p.Body)(i);
        ++done;
      }
      if (done == 0) return;
      std::lock_guard<std::mutex> hold(p.Lock);
      p.Done += done;
      if (p.Done == p.Count) p.AllDone.notify_all();
    };
    // The caller takes parts too, so 3 parts on 8 workers need 2 helpers, and a single part needs
    // none.
    const auto helpers = static_cast<std::uint32_t>(std::min<std::size_t>(threads_.size(), count - 1));
    if (helpers > 0) {
      {
        std::lock_guard<std::mutex> hold(lock_);
        for (std::uint32_t h = 0; h < helpers; ++h) queue_.emplace_front([parts, take] { take(*parts); });
      }
      if (helpers == 1) {
        wake_.notify_one();
      } else {
        wake_.notify_all();
      }
    }
    take(*parts);
    std::unique_lock<std::mutex> hold(parts->Lock);
    // Done may be complete before the wait starts; the condition is tested first, so that wake-up
    // is not missed.
    parts->AllDone.wait(hold, [&] { return parts->Done == parts->Count; });
  }

  void Stop() override {
    {
      std::lock_guard<std::mutex> hold(lock_);
      stop_ = true;
      queue_.clear();
    }
    wake_.notify_all();
    // A task on one of these workers must not call Stop: the thread would join itself.
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
    std::lock_guard<std::mutex> hold(lock_);
    // Cleared only after the joins, or a worker not yet awake could miss the stop and sleep on.
    stop_ = false;  // a pool stopped may grow again
  }

 private:
  void Work() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      wake_.wait(hold, [this] { return stop_ || !queue_.empty(); });
      if (stop_) return;
      Task task = std::move(queue_.front());
      queue_.pop_front();
      hold.unlock();
      // An exception that leaves a task here ends the program, as nothing in the thread catches
      // it.
      task();
      // Destroyed while the lock is free, so destructors of captured objects may use the pool.
      task = nullptr;  // what it holds goes before the next wait
      hold.lock();
    }
  }

  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<Task> queue_;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace

std::unique_ptr<WorkerPool> MakeWorkerPool(int workers) {
  auto pool = std::make_unique<ThreadPool>();
  if (workers > 0) pool->Grow(workers);
  return pool;
}

bool ThreadsCanStart() {
  try {
    std::thread probe([] {});
    probe.join();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

unsigned UsableCores() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
#endif
  // hardware_concurrency may return 0 when the number is unknown; callers get at least 1.
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace kiraso
