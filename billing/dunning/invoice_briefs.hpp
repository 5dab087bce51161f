#pragma once

#include "billing/money/money.hpp"
#include "core/calendar/local_date.hpp"
#include "core/json/json.hpp"
#include "core/model/model.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// What dunning reads of each invoice, taken out of the stored records once. Invoices are kept
// member for member, and finding a member walks them all, so a list of thousands is read once and
// afterwards only where it changed: the briefs follow the list's chunks, and a chunk shared with the
// list they were read from is not read again.
namespace tallyhour::dunning {

struct InvoiceBrief {
  const Json* invoice = nullptr; // inside the chunk the briefs hold on to
  std::string id;
  bool canceled = false;
  Cents gross = 0;
  Cents net = 0;
  std::optional<Time> issued;
  std::optional<LocalDate> dueDay;
  std::string customerId; // of the invoice's customer copy; empty without one
};

InvoiceBrief briefOf(const Json& invoice);

class InvoiceBriefs {
public:
  InvoiceBriefs() = default;
  explicit InvoiceBriefs(const InvoiceList& invoices) { refresh(invoices); }

  // Brings the briefs up to the list, reading only the chunks that are not the ones read before;
  // whether any were.
  bool refresh(const InvoiceList& invoices);
  // In the order of the list.
  const std::vector<const InvoiceBrief*>& all() const { return all_; }

private:
  struct Chunk {
    std::shared_ptr<const std::vector<Json>> records;
    std::vector<InvoiceBrief> briefs;
  };
  std::vector<Chunk> chunks_;
  std::vector<const InvoiceBrief*> all_;
};

} // namespace tallyhour::dunning
