#pragma once

#include <map>
#include <memory>

namespace tallyhour {

// What a plugin keeps between its commands while its registry lives (a search index, a cache): one
// value per type, made on first use and gone with the registry, so a lock, a restart of the
// workspace or a reload begins without it.
class PluginCache {
public:
  template <class T> T& get()
  {
    auto& held = values_[&tag<T>];
    if (!held)
      held = std::make_shared<T>();
    return *static_cast<T*>(held.get());
  }

private:
  // One address per type, without run-time type information.
  template <class T> static constexpr char tag = 0;

  std::map<const void*, std::shared_ptr<void>> values_;
};

} // namespace tallyhour
