#pragma once

#include "core/model/model.hpp"
#include "core/store/entry_index.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace tallyhour {

// Readers of the members of stored invoice records, which are kept as they were written.
std::string invoiceText(const Json& invoice, std::string_view key);
// A numeric member as a whole number; nullopt when absent or not a finite number.
std::optional<std::int64_t> invoiceInteger(const Json& invoice, std::string_view key);
// The company copy's number prefix (missing: empty).
std::string invoicePrefix(const Json& invoice);

// Orders invoice numbers naturally: runs of digits compare as numbers, so 2026-0010 follows 2026-9.
bool naturalLess(std::string_view a, std::string_view b);

// What the invoice operations and views ask of the invoice list, answered without walking it: the
// position of an invoice by id, the invoices of a project, the next free number of any prefix, the
// most recently created invoice and the deletion candidate, and the list ordered as the overview
// shows it. The store keeps it in step with every change of the list.
class InvoiceIndex {
public:
  InvoiceIndex() = default;
  explicit InvoiceIndex(const InvoiceList& invoices);

  std::optional<std::size_t> position(std::string_view id) const;
  // The positions of a project's invoices in list order (creation order).
  std::vector<std::size_t> project(std::string_view projectId) const;
  // One more than the largest number given in the range of `prefix` (canceled invoices included),
  // 1 when there is none.
  std::int64_t nextFreeNumber(std::string_view prefix) const;
  // The invoice with the greatest `createdAt` (else `issueDate`), the later one in the list on ties.
  std::optional<std::size_t> latest() const;
  // The only invoice that may be deleted: among the invoices whose company copy has the latest
  // invoice's prefix, the one with the greatest `seq`, then `createdAt`, then list position.
  std::optional<std::size_t> deletionCandidate(const InvoiceList& invoices) const;
  // (issue time, number, position) ascending by issue time (`issueDate`, else `createdAt`, else 0),
  // then naturally by number, then by position. The overview reads it from the back.
  struct IssueKey {
    std::int64_t issued;
    std::string number;
    std::size_t position;
    bool operator==(const IssueKey&) const = default;
  };
  struct IssueOrder {
    bool operator()(const IssueKey& a, const IssueKey& b) const;
  };
  const std::set<IssueKey, IssueOrder>& byIssue() const { return byIssue_; }

  // Maintenance, called right after the list changed. Removing an invoice shifts the positions of
  // those behind it, so the store builds the index again then.
  void added(const Json& invoice, std::size_t position);
  void replaced(const Json& before, const Json& after, std::size_t position);

  bool operator==(const InvoiceIndex&) const = default;

private:
  void remove(const Json& invoice, std::size_t position);

  // The numbers ending in digits, by the part before their last run of digits ("2026-" for
  // "2026-0013"): that run as text and as a value.
  struct Range {
    std::multiset<std::string> digits;
    std::multiset<std::int64_t> values;
    bool operator==(const Range&) const = default;
  };

  TextMap<std::size_t> positions_;
  TextMap<std::set<std::size_t>> projects_;
  TextMap<Range> ranges_;
  std::set<std::pair<std::int64_t, std::size_t>> byCreated_;
  TextMap<std::set<std::tuple<std::int64_t, std::int64_t, std::size_t>>>
      bySeq_; // prefix → (seq, created, position)
  std::set<IssueKey, IssueOrder> byIssue_;
};

} // namespace tallyhour
