/*
 * Reads once what dunning needs from each stored invoice into an `InvoiceBrief`. `refresh` walks
 * the list chunk by chunk and rebuilds briefs only where the chunk's shared pointer differs from
 * the one read before. When anything changed it rebuilds `all_`, which holds pointers into the
 * per-chunk brief vectors. A rebuilt chunk therefore invalidates pointers to its briefs that an
 * earlier `all()` handed out.
 */
#include "billing/dunning/invoice_briefs.hpp"

#include "billing/invoices/invoice_queries.hpp"
#include "core/store/invoice_index.hpp"

namespace tallyhour::dunning {
namespace {

// A missing or non-numeric member, or a value `centsOf` rejects, counts as 0.
Cents amountMember(const Json& invoice, std::string_view key)
{
  const auto member = invoice.find(key);
  if (member == invoice.end() || !member->is_number())
    return 0;
  return centsOf(member->get<double>()).value_or(0);
}

} // namespace

InvoiceBrief briefOf(const Json& invoice)
{
  InvoiceBrief brief;
  brief.invoice = &invoice;
  brief.id = invoiceText(invoice, "id");
  brief.canceled = isCanceled(invoice);
  brief.gross = amountMember(invoice, "grossTotal");
  brief.net = amountMember(invoice, "netTotal");
  brief.issued = invoiceInteger(invoice, "issueDate");
  brief.dueDay = invoiceDueDay(invoice);
  const auto customer = invoice.find("customer");
  if (customer != invoice.end() && customer->is_object())
    brief.customerId = invoiceText(*customer, "id");
  return brief;
}

bool InvoiceBriefs::refresh(const InvoiceList& invoices)
{
  const std::size_t count = invoices.chunkCount();
  // A change in chunk count marks a change even if every remaining chunk is the same, so dropping
  // trailing chunks still rebuilds `all_`.
  bool changed = count != chunks_.size();
  chunks_.resize(count);
  for (std::size_t k = 0; k < count; ++k) {
    Chunk& chunk = chunks_[k];
    auto records = invoices.chunk(k);
    // Compares pointers, not contents: a chunk is reread only when the list holds a different
    // vector.
    if (chunk.records == records)
      continue;
    changed = true;
    chunk.records = std::move(records);
    chunk.briefs.clear();
    chunk.briefs.reserve(chunk.records->size());
    for (const Json& invoice : *chunk.records)
      chunk.briefs.push_back(briefOf(invoice));
  }
  if (!changed)
    return false;
  all_.clear();
  all_.reserve(invoices.size());
  for (const Chunk& chunk : chunks_)
    for (const InvoiceBrief& brief : chunk.briefs)
      all_.push_back(&brief);
  return true;
}

} // namespace tallyhour::dunning
