#pragma once

#include "core/plugins/plugin_api.hpp"
#include "core/tags/entry_tags.hpp"
#include "plugins/tagging/tag_operations.hpp"

#include <memory>
#include <span>
#include <type_traits>

// The tagging plugin's settings in their typed form, kept between calls, and the one way they are
// changed: in place, storing only what a change touched.
namespace tallyhour::tagging {

// The settings as the core's views read them.
class TagState final : public EntryTagLookup {
public:
  explicit TagState(TagSettings settings) : settings_(std::move(settings)) {}

  const TagSettings& settings() const { return settings_; }
  TagSettings& settings() { return settings_; }

  // The filter in force: none while the data is read-only, whose filter could not be reset.
  std::span<const std::string> activeFilter() const;
  bool filterActive() const override { return !activeFilter().empty(); }
  bool carriesFilterTag(std::string_view entryId) const override;
  void forEachFilteredEntry(const std::function<void(std::string_view entryId)>& visit) const override;
  std::optional<int> firstHue(std::string_view entryId) const override;

private:
  TagSettings settings_;
};

// A change of the settings: what it makes (or a refusal) and whether anything changed.
template <class T> struct Changed {
  T value;
  bool changed = false;
};

class TagBook {
public:
  explicit TagBook(PluginApi& api) : api_(api) {}

  // The settings as stored now, normalised; read again only when they were replaced.
  [[nodiscard]] Result<std::shared_ptr<const TagState>> read();

  // Runs `change` on the settings (it gets them and a TagChange to fill in) and stores what it
  // touched; a refusal stores nothing.
  template <class Change,
            class T = typename std::invoke_result_t<Change&, TagSettings&, TagChange&>::value_type>
  [[nodiscard]] Result<Changed<T>> change(Change&& change);

  // Drops the tags of entries that no longer exist.
  [[nodiscard]] Result<bool> sweep();

private:
  struct Kept;
  [[nodiscard]] Result<Kept*> kept();
  [[nodiscard]] Result<void> store(Kept& kept, const TagChange& change);

  PluginApi& api_;
};

struct TagBook::Kept {
  std::shared_ptr<TagState> state;
  // The stored settings it was read from, told by their object's storage: a replacement brings new
  // storage, while the changes made here keep it.
  const void* source = nullptr;
  std::size_t sourceSize = 0;
  bool normalForm = false; // the stored settings are what toJson writes
};

template <class Change, class T> [[nodiscard]] Result<Changed<T>> TagBook::change(Change&& change)
{
  Kept* held = TRY(kept());
  // A view on a worker may still read the settings handed out before: they are changed in a copy then.
  if (held->state.use_count() > 1)
    held->state = std::make_shared<TagState>(held->state->settings());
  TagChange touched;
  auto made = change(held->state->settings(), touched);
  if (!made)
    return std::unexpected(made.error());
  if (touched.any())
    TRY(store(*held, touched));
  return Changed<T>{std::move(*made), touched.any()};
}

} // namespace tallyhour::tagging
