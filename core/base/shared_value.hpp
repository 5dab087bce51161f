#pragma once

#include <atomic>
#include <memory>
#include <utility>

namespace tallyhour {

// A value that copies in constant time: copies share one object, and a change goes to a private
// copy first unless this holder is the only one. What CowList does for lists, for single values
// such as the free-form plugin settings, so a snapshot for the save thread never copies them.
// Thread safety as for CowList: different copies may be used on different threads.
template <class T> class SharedValue {
public:
  SharedValue() : value_(std::make_shared<T>()) {}
  SharedValue(T value) : value_(std::make_shared<T>(std::move(value))) {}

  const T& operator*() const { return *value_; }
  const T* operator->() const { return value_.get(); }

  // The value, ready to be changed.
  T& mutate()
  {
    if (value_.use_count() != 1)
      value_ = std::make_shared<T>(*value_);
    else
      // Orders our writes after everything the last other holder did before letting go.
      std::atomic_thread_fence(std::memory_order_acquire);
    return *value_;
  }

  // A new value in place of the old one, without copying the old one first.
  void replace(T value) { value_ = std::make_shared<T>(std::move(value)); }

  friend bool operator==(const SharedValue& a, const SharedValue& b)
  {
    return a.value_ == b.value_ || *a.value_ == *b.value_;
  }

private:
  std::shared_ptr<T> value_;
};

} // namespace tallyhour
