#include "shell/bridge/worker_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

namespace tallyhour::shell {
namespace {

// Tells when the job holding it is gone, run or not.
struct GoneSignal {
  std::promise<void> gone;
  ~GoneSignal() { gone.set_value(); }
};

TEST(WorkerPool, StoppingLetsTheRunningJobFinishAndDropsTheQueuedOnes)
{
  WorkerPool pool(1);
  std::promise<void> started;
  std::promise<void> release;
  std::atomic<bool> finished = false;
  std::atomic<int> laterJobs = 0;
  pool.submit([&, proceed = release.get_future().share()] {
    started.set_value();
    proceed.wait();
    finished = true;
  });
  auto signal = std::make_shared<GoneSignal>();
  auto queuedGone = signal->gone.get_future();
  pool.submit([&, signal = std::move(signal)] { ++laterJobs; });
  started.get_future().wait();

  std::thread stopper([&] { pool.stop(); });
  // The queued job is dropped while the first still runs; only then may the first end.
  queuedGone.wait();
  release.set_value();
  stopper.join();
  EXPECT_TRUE(finished);
  EXPECT_EQ(laterJobs, 0);
  pool.submit([&] { ++laterJobs; });
  EXPECT_EQ(laterJobs, 0);
}

} // namespace
} // namespace tallyhour::shell
