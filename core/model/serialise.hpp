#pragma once

#include "core/model/model.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tallyhour {

// The JSON text of a workspace state: the thirteen top-level keys in their fixed order, records
// with their fields as stored, optional flags only when set, free-form parts member for member.
std::string serialiseWorkspace(const WorkspaceState& state);

// Writes the same text as serialiseWorkspace, but remembers the text of every chunk of the
// collections (see CowList) and reuses it while a later state still holds the same chunk. Saving
// after a change then renders only the chunks the change cloned. The cache keeps the chunks of the
// last state it wrote alive, which is what makes a chunk's identity a safe key: a remembered chunk
// cannot be freed and its address reused. Remembered texts are kept compressed: JSON shrinks to a
// fraction and unpacks at memory speed, so the cache costs far less than a second copy of the
// workspace's text. One cache serves one thread.
class WorkspaceTextCache {
public:
  std::string serialise(const WorkspaceState& state);
  void clear();
  // How much of the last text was rendered afresh rather than remembered, in bytes.
  std::size_t rendered() const { return rendered_; }

  // The comma-separated records of `chunk`, rendered by `render(records)` unless remembered; valid
  // until the next call.
  template <class Record, class Render>
  std::string_view fragment(std::shared_ptr<const std::vector<Record>> chunk, Render render)
  {
    if (recall(chunk.get()))
      return unpacked_;
    std::string text = render(*chunk);
    return remember(std::move(chunk), std::move(text));
  }

private:
  struct Fragment {
    std::shared_ptr<const void> owner;
    std::string packed;
    std::size_t size = 0; // of the text before packing
  };
  // Unpacks a remembered chunk's text into `unpacked_`.
  bool recall(const void* chunk);
  std::string_view remember(std::shared_ptr<const void> chunk, std::string text);

  std::unordered_map<const void*, Fragment> current_; // chunks of the last state written
  std::unordered_map<const void*, Fragment> next_;    // chunks of the state being written
  std::string unpacked_;                              // the text handed out last
  std::size_t lastSize_ = 0;
  std::size_t rendered_ = 0;
};

// Single records as free-form values, written by the same code as the whole state.
Json toJson(const CompanyProfile& company);
Json toJson(const AppSettings& settings);
Json toJson(const Project& project);
Json toJson(const Activity& activity);
Json toJson(const Customer& customer);
Json toJson(const TimeEntry& entry);
Json toJson(const ActiveTimer& timer);
Json toJson(const BlockedArea& area);

} // namespace tallyhour
