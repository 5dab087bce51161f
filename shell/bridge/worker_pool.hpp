#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tallyhour::shell {

// A fixed set of threads for blocking work (network, processes, image decoding), so that the
// window stays responsive.
class WorkerPool {
public:
  explicit WorkerPool(unsigned threads);
  // Stops the pool.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Jobs submitted after stop() never run.
  void submit(std::function<void()> job);
  // Waits for the running jobs to finish and drops the queued ones: what the jobs work on may go
  // once this returns.
  void stop();

private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

} // namespace tallyhour::shell
