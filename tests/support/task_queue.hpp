#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace tallyhour::testing {

// The owner's thread of a test, a child process or a benchmark: what the storage writer posts runs
// when the owner turns the loop.
class TaskQueue {
public:
  void post(std::function<void()> task)
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  void runAll()
  {
    while (true) {
      std::function<void()> task;
      {
        std::lock_guard lock(mutex_);
        if (tasks_.empty())
          return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }

private:
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
};

} // namespace tallyhour::testing
