#pragma once

#include "billing/money/money.hpp"
#include "core/store/entry_index.hpp" // TextMap

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyhour {

// One group of a ranking: its key ("" for none), label, summed value (milliseconds or cents) and
// its share of all kept groups in whole percent.
struct RankingRow {
  std::string key;
  std::string label;
  WideCents value = 0;
  std::int64_t percent = 0;

  bool operator==(const RankingRow&) const = default;
};

// Sums a value per key in the order the keys first appear.
class RankingTally {
public:
  // `label` is asked once, when the key first appears.
  template <class Label> void add(std::string_view key, Label label, WideCents value)
  {
    auto found = at_.find(key);
    if (found == at_.end()) {
      found = at_.emplace(std::string(key), rows_.size()).first;
      rows_.push_back({std::string(key), std::string(label()), 0, 0});
    }
    rows_[found->second].value += value;
  }
  std::vector<RankingRow>& rows() { return rows_; }

  // The groups with a positive sum, largest first (equal sums keep the order of first appearance),
  // each with its share.
  std::vector<RankingRow> ranked() const;

private:
  TextMap<std::size_t> at_;
  std::vector<RankingRow> rows_;
};

} // namespace tallyhour
