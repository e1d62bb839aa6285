#pragma once
// Threads that work beside the caller. Every part of the program that wants
// work done on other threads (the series, the counting table, the chart's
// drawing, a screen's encoder) takes it from a WorkerPool; the native
// program's pool is made of std::thread (worker_pool.cpp is the one source
// file that starts threads), and another target may bring its own.
//
// A pool falls back on its own: where the system refuses a thread or the
// memory for one, it keeps the workers it has, down to none. Work handed to
// a pool without workers waits for the caller to take it (RunOne, ForEach),
// so code written against a pool works unchanged on a single thread.

#include <cstdint>
#include <functional>
#include <memory>

namespace kiraso {

class WorkerPool {
 public:
  using Task = std::function<void()>;

  virtual ~WorkerPool() = default;

  // Starts workers until `count` work beside the caller (never fewer than
  // there are). Returns how many work now: fewer than asked when the system
  // refuses threads or memory.
  virtual int Grow(int count) = 0;
  virtual int Workers() const = 0;

  // Queues `task` behind the others and wakes one idle worker for it.
  virtual void Post(Task task) = 0;
  // Runs the oldest queued task on the calling thread; false if none waits.
  virtual bool RunOne() = 0;

  // Runs body(0) .. body(count - 1), each once, on the workers and the
  // calling thread together, ahead of the queued tasks; returns when every
  // one has returned.
  virtual void ForEach(std::uint32_t count, const std::function<void(std::uint32_t)>& body) = 0;

  // Lets the running tasks finish, drops the queued ones and ends the
  // workers. The destructor does the same.
  virtual void Stop() = 0;
};

// A pool of this program's threads, `workers` of them started (fewer where
// they cannot be, see Grow).
std::unique_ptr<WorkerPool> MakeWorkerPool(int workers = 0);

// Whether one more thread can be started now (a limit on processes or memory
// may refuse it): a thread is started and joined to find out.
bool ThreadsCanStart();

// The cores this process may run on (a CPU set or container limit counts).
unsigned UsableCores();

}  // namespace kiraso
