/*
 * Keeps lookups over the invoice list, where each invoice is a JSON record read through accessors
 * that give empty text, nullopt or 0 for a missing or mistyped member. added files one invoice
 * under its id, project, number range, creation time, prefix with seq, and issue key. remove takes
 * it out of the same structures with keys worked out again from the same record, so replaced needs
 * the record exactly as it was indexed. Splitting numbers at their last run of digits lets
 * nextFreeNumber find the largest number of a prefix without walking the list.
 */
#include "core/store/invoice_index.hpp"

#include "core/company/invoice_numbers.hpp"

#include <algorithm>
#include <cmath>

namespace tallyhour {
namespace {

bool isDigit(char c)
{
  return c >= '0' && c <= '9';
}

// Where the last run of digits of a text begins (its size when it does not end in a digit).
std::size_t trailingDigits(std::string_view text)
{
  std::size_t start = text.size();
  while (start > 0 && isDigit(text[start - 1]))
    --start;
  return start;
}

std::int64_t createdTime(const Json& invoice)
{
  // Falls back to issueDate and then to 0, so an invoice with neither sorts first in byCreated_.
  return invoiceInteger(invoice, "createdAt")
      .or_else([&] { return invoiceInteger(invoice, "issueDate"); })
      .value_or(0);
}

std::int64_t issuedTime(const Json& invoice)
{
  return invoiceInteger(invoice, "issueDate")
      .or_else([&] { return invoiceInteger(invoice, "createdAt"); })
      .value_or(0);
}

} // namespace

std::string invoiceText(const Json& invoice, std::string_view key)
{
  const auto member = invoice.find(key);
  return member != invoice.end() && member->is_string() ? member->get<std::string>() : std::string();
}

// Truncates toward zero (12.9 gives 12, -3.5 gives -3), and turns NaN and infinity down before the
// cast, which is undefined for them.
std::optional<std::int64_t> invoiceInteger(const Json& invoice, std::string_view key)
{
  const auto member = invoice.find(key);
  if (member == invoice.end() || !member->is_number())
    return std::nullopt;
  const double value = member->get<double>();
  if (!std::isfinite(value))
    return std::nullopt;
  return static_cast<std::int64_t>(std::trunc(value));
}

std::string invoicePrefix(const Json& invoice)
{
  const auto company = invoice.find("company");
  return company != invoice.end() && company->is_object() ? invoiceText(*company, "invoiceNumberPrefix")
                                                          : std::string();
}

// Example: "2026-9" against "2026-0010" matches "2026-" character by character, then compares the
// runs "9" and "10" (zeros stripped); 1 digit is fewer than 2, so the result is true. Runs of
// equal value, such as "07" and "7", are both stepped over and comparison goes on.
bool naturalLess(std::string_view a, std::string_view b)
{
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (isDigit(a[i]) && isDigit(b[j])) {
      std::size_t endA = i;
      std::size_t endB = j;
      while (endA < a.size() && isDigit(a[endA]))
        ++endA;
      while (endB < b.size() && isDigit(b[endB]))
        ++endB;
      // Compared as numbers without converting: skip leading zeros, then the longer run is larger.
      auto runA = a.substr(i, endA - i);
      auto runB = b.substr(j, endB - j);
      runA.remove_prefix(std::min(runA.find_first_not_of('0'), runA.size()));
      runB.remove_prefix(std::min(runB.find_first_not_of('0'), runB.size()));
      if (runA.size() != runB.size())
        return runA.size() < runB.size();
      if (runA != runB)
        return runA < runB;
      i = endA;
      j = endB;
      continue;
    }
    if (a[i] != b[j])
      return a[i] < b[j];
    ++i;
    ++j;
  }
  // One text ran out, so the shorter remainder is less: "A" < "A1". With both used up the result
  // is false, so "007" and "7" count as equal.
  return a.size() - i < b.size() - j;
}

// Two naturalLess calls are needed because numbers can be neither less nor greater, as "07" and
// "7" are; position then breaks the tie, so each key in the set stays distinct.
bool InvoiceIndex::IssueOrder::operator()(const IssueKey& a, const IssueKey& b) const
{
  if (a.issued != b.issued)
    return a.issued < b.issued;
  if (naturalLess(a.number, b.number))
    return true;
  if (naturalLess(b.number, a.number))
    return false;
  return a.position < b.position;
}

InvoiceIndex::InvoiceIndex(const InvoiceList& invoices)
{
  for (std::size_t position = 0; position < invoices.size(); ++position)
    added(invoices[position], position);
}

std::optional<std::size_t> InvoiceIndex::position(std::string_view id) const
{
  const auto found = positions_.find(id);
  return found == positions_.end() ? std::nullopt : std::optional(found->second);
}

std::vector<std::size_t> InvoiceIndex::project(std::string_view projectId) const
{
  const auto found = projects_.find(projectId);
  return found == projects_.end() ? std::vector<std::size_t>{}
                                  : std::vector<std::size_t>(found->second.begin(), found->second.end());
}

// Example: prefix "2026-" has range "2026-" and no lead, so the largest value wins. Prefix "INV1"
// has range "INV" and lead "1", so only runs such as "1007" count, read from their part after the
// lead ("007").
std::int64_t InvoiceIndex::nextFreeNumber(std::string_view prefix) const
{
  // A number counts for the prefix when it is the prefix followed by digits only, so it ends in the
  // prefix's own trailing digits and more: its range is the prefix without those digits.
  const std::size_t split = trailingDigits(prefix);
  const auto range = ranges_.find(prefix.substr(0, split));
  if (range == ranges_.end())
    return 1;
  const std::string_view lead = prefix.substr(split);
  std::int64_t largest = 0;
  if (lead.empty()) {
    if (!range->second.values.empty())
      largest = *range->second.values.rbegin();
  } else {
    // Sorted text keeps every run beginning with the lead together from its lower bound. A run
    // equal to the lead has no digits after it and is skipped.
    for (auto it = range->second.digits.lower_bound(std::string(lead));
         it != range->second.digits.end() && it->starts_with(lead); ++it) {
      if (it->size() > lead.size())
        largest = std::max(largest, digitsValue(std::string_view(*it).substr(lead.size())));
    }
  }
  // The result is capped at largestInvoiceNumber.
  return std::min(largestInvoiceNumber, largest + 1);
}

std::optional<std::size_t> InvoiceIndex::latest() const
{
  if (byCreated_.empty())
    return std::nullopt;
  // Ties on the time fall to the greater position, which is later in the list.
  return byCreated_.rbegin()->second;
}

std::optional<std::size_t> InvoiceIndex::deletionCandidate(const InvoiceList& invoices) const
{
  const auto last = latest();
  if (!last)
    return std::nullopt;
  // The latest invoice's prefix was filed in bySeq_ by added, so the search finds it. Its largest
  // tuple is the greatest seq, then created time, then position.
  const auto range = bySeq_.find(invoicePrefix(invoices[*last]));
  return std::get<2>(*range->second.rbegin());
}

void InvoiceIndex::added(const Json& invoice, std::size_t position)
{
  // emplace leaves an existing id in place, so with duplicate ids the first position added stays.
  positions_.emplace(invoiceText(invoice, "id"), position);
  projects_[invoiceText(invoice, "projectId")].insert(position);
  const std::string number = invoiceText(invoice, "number");
  const std::size_t split = trailingDigits(number);
  if (split < number.size()) {
    Range& range = ranges_[number.substr(0, split)];
    range.digits.insert(number.substr(split));
    range.values.insert(digitsValue(std::string_view(number).substr(split)));
  }
  const std::int64_t created = createdTime(invoice);
  byCreated_.emplace(created, position);
  // An invoice without seq is filed under 0.
  bySeq_[invoicePrefix(invoice)].emplace(invoiceInteger(invoice, "seq").value_or(0), created, position);
  byIssue_.insert(IssueKey{issuedTime(invoice), number, position});
}

void InvoiceIndex::remove(const Json& invoice, std::size_t position)
{
  const std::string id = invoiceText(invoice, "id");
  // The id is dropped only when it points at this position, so a duplicate id's surviving entry
  // stays.
  if (const auto found = positions_.find(id); found != positions_.end() && found->second == position)
    positions_.erase(found);
  if (const auto found = projects_.find(invoiceText(invoice, "projectId")); found != projects_.end()) {
    found->second.erase(position);
    if (found->second.empty())
      projects_.erase(found);
  }
  const std::string number = invoiceText(invoice, "number");
  const std::size_t split = trailingDigits(number);
  if (split < number.size()) {
    const auto found = ranges_.find(std::string_view(number).substr(0, split));
    Range& range = found->second;
    // erase(find) removes one copy of the run, since two invoices can share a number.
    range.digits.erase(range.digits.find(number.substr(split)));
    range.values.erase(range.values.find(digitsValue(std::string_view(number).substr(split))));
    // An empty range is dropped, so nextFreeNumber answers 1 for it.
    if (range.digits.empty())
      ranges_.erase(found);
  }
  const std::int64_t created = createdTime(invoice);
  byCreated_.erase({created, position});
  if (const auto found = bySeq_.find(invoicePrefix(invoice)); found != bySeq_.end()) {
    found->second.erase({invoiceInteger(invoice, "seq").value_or(0), created, position});
    if (found->second.empty())
      bySeq_.erase(found);
  }
  byIssue_.erase(IssueKey{issuedTime(invoice), number, position});
}

void InvoiceIndex::replaced(const Json& before, const Json& after, std::size_t position)
{
  remove(before, position);
  added(after, position);
}

} // namespace tallyhour
