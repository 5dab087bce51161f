/*
 * Builds an invoice record for a project from the workspace store and changes nothing in it.
 * `openEntries` returns the project's open entries in the order of the entry index's
 * `openByStart`. An `EntryFilter` narrows them by a tag predicate and an id selection.
 * `buildInvoice` checks the company, rate and customer, then turns each entry into a line item. It
 * rounds the summed time to quarter hours, computes net, VAT and gross in cents, and shares them
 * over activity groups. Refusals are `Error`s whose text comes from the key
 * `invoices.errors.<code>`.
 */
#include "billing/invoices/invoice_builder.hpp"

#include "billing/invoices/activity_groups.hpp"
#include "billing/invoices/invoice_math.hpp"
#include "billing/money/money.hpp"
#include "core/base/text.hpp"
#include "core/company/invoice_numbers.hpp"
#include "core/model/serialise.hpp"

#include <algorithm>

namespace tallyhour {
namespace {

// One JSON line per entry. The activity fields are null when the entry has no activity, but
// `activityBillable` defaults to true. A note that trims to empty falls back to the translated
// `invoices.workTime`. `hours` is a floating division because `hourMs` is a double, so 5,400,000
// ms gives 1.5.
Json lineItem(const WorkspaceStore& store, const TimeEntry& entry, double rate)
{
  const std::optional<Activity> activity = store.getEntryActivity(entry.id);
  const bool hasNote = !trim(entry.note).empty();
  return Json{
      {"entryId", entry.id},
      {"date", entry.startTime},
      {"activityId", activity ? Json(activity->id) : Json(nullptr)},
      {"activityName", activity ? Json(activity->name) : Json(nullptr)},
      {"activityBillable", activity ? activity->billable : true},
      {"activityHourlyRate", activity && activity->hourlyRate ? Json(*activity->hourlyRate) : Json(nullptr)},
      {"hourlyRate", rate},
      {"billable", true},
      {"description", hasNote ? entry.note : store.i18n().t("invoices.workTime")},
      {"durationMs", entry.durationMs},
      {"hours", static_cast<double>(entry.durationMs) / hourMs}};
}

} // namespace

// Only a JSON array sets a selection, and non-string ids in it are skipped. Any other value leaves
// `selection` unset, which keeps every entry.
EntryFilter selectionFilter(const Json& entryIds)
{
  EntryFilter filter;
  if (entryIds.is_array()) {
    // Emplaced before the loop, so an array with no string ids still sets an empty selection, and
    // that keeps no entry at all.
    filter.selection.emplace();
    for (const Json& id : entryIds) {
      if (id.is_string())
        filter.selection->insert(id.get<std::string>());
    }
  }
  return filter;
}

bool EntryFilter::keeps(const TimeEntry& entry) const
{
  return (!tags || tags(entry)) && (!selection || selection->contains(entry.id));
}

std::vector<const TimeEntry*> openEntries(const WorkspaceStore& store, std::string_view projectId,
                                          OpenEntries which)
{
  std::vector<const TimeEntry*> entries;
  // An unknown project has no index record and yields an empty list.
  const ProjectEntries* project = store.entryIndex().project(projectId);
  if (!project)
    return entries;
  entries.reserve(project->openByStart.size());
  // The pointers point into the store's entry list at the positions the index holds.
  for (const auto& [start, position] : project->openByStart) {
    const TimeEntry& entry = store.state().entries[position];
    // `OpenEntries::billable` drops entries whose own `billable` flag is false.
    if (which == OpenEntries::all || entry.billable)
      entries.push_back(&entry);
  }
  return entries;
}

Error invoiceError(const WorkspaceStore& store, std::string_view code)
{
  return Error{std::string(code), store.i18n().t("invoices.errors." + std::string(code)), {}};
}

[[nodiscard]] Result<Json> buildInvoice(const WorkspaceStore& store, std::string_view projectId,
                                        const EntryFilter& filter, InvoiceKind kind)
{
  // The order of the checks decides which error a caller sees when several apply. The project
  // comes first, and its error passes through `TRY` unchanged.
  const Project* project = TRY(store.requireProject(projectId));
  const CompanyProfile& company = store.state().company;
  if (trim(company.name).empty() || trim(company.address).empty())
    return std::unexpected(invoiceError(store, "invoiceCompanyMissing"));
  const double rate = project->hourlyRate;
  // Written as `!(rate > 0)` so that a NaN rate is refused as well, which `rate <= 0` would let
  // through.
  if (!(rate > 0))
    return std::unexpected(invoiceError(store, "invoiceRateMissing"));
  // A project without `customerId` and one whose customer is not found both give
  // `invoiceCustomerMissing`.
  const Customer* customer = project->customerId ? store.findCustomer(*project->customerId) : nullptr;
  if (!customer)
    return std::unexpected(invoiceError(store, "invoiceCustomerMissing"));
  std::vector<const TimeEntry*> entries = openEntries(store, projectId, OpenEntries::billable);
  // `erase_if` keeps the start order, which the service dates at `serviceFrom` and `serviceTo`
  // rely on.
  if (filter.active())
    std::erase_if(entries, [&](const TimeEntry* entry) { return !filter.keeps(*entry); });
  if (entries.empty())
    return std::unexpected(invoiceError(store, "invoiceNoEntries"));

  const bool smallBusiness = company.smallBusiness;
  // A small business forces the rate to 0, and the record stores that 0, not the company's rate.
  const double vatRate = smallBusiness ? 0 : company.vatRate;
  Json lineItems = Json::array();
  Json entryIds = Json::array();
  // Raw durations are summed and rounded once as a total. Three 5-minute entries give 15 minutes,
  // which is one quarter hour even in `up` mode, not three.
  Time totalMs = 0;
  for (const TimeEntry* entry : entries) {
    lineItems.push_back(lineItem(store, *entry, rate));
    entryIds.push_back(entry->id);
    totalMs += entry->durationMs;
  }
  const RoundingMode mode = company.roundingMode;
  const Time billableMs = roundToQuarterHours(totalMs, mode);
  const double billableHours = static_cast<double>(billableMs) / hourMs;
  const std::optional<Cents> net = timeAmount(billableMs, rate);
  const std::optional<Cents> vat = net ? percentOf(*net, vatRate) : std::nullopt;
  // A `net` that overflows leaves `vat` empty too, so both cases and a gross at or above
  // `centsLimit` get the same refusal. For example, net 12000 cents at 19 % gives VAT 2280 and
  // gross 14280.
  if (!vat || *net + *vat >= centsLimit)
    return std::unexpected(invoiceError(store, "invoiceAmountTooLarge"));
  const Cents gross = *net + *vat;
  // The groups share exactly `billableMs` and `*net`, so their sums match the invoice totals.
  Json groups = activityGroups(lineItems, rate, billableMs, *net, store.i18n().t("invoices.noActivity"));

  const std::string& prefix = company.invoiceNumberPrefix;
  // Taking the larger of the two keeps a number already used in this prefix's range from being
  // issued again, even when the company counter lags behind.
  const std::int64_t seq = std::max(company.nextInvoiceNumber, store.invoiceIndex().nextFreeNumber(prefix));
  const Time now = store.clock().now();
  const bool preview = kind == InvoiceKind::preview;

  Json invoice = Json::object();
  // A preview's id is derived from the project id, so it draws nothing from `store.ids()`.
  invoice["id"] = preview ? "invoice-preview-" + project->id : store.ids().next("invoice");
  if (preview)
    invoice["preview"] = true;
  invoice["seq"] = seq;
  invoice["number"] = formatInvoiceNumber(prefix, seq);
  invoice["projectId"] = project->id;
  invoice["projectName"] = project->name;
  invoice["issueDate"] = now;
  // Both dates are start times: `serviceTo` is the start of the last entry, not its end.
  invoice["serviceFrom"] = entries.front()->startTime;
  invoice["serviceTo"] = entries.back()->startTime;
  invoice["hourlyRate"] = rate;
  invoice["smallBusiness"] = smallBusiness;
  invoice["vatRate"] = vatRate;
  // Any mode other than `up` is written as `nearest`.
  invoice["roundingMode"] = mode == RoundingMode::up ? "up" : "nearest";
  invoice["totalDurationMs"] = totalMs;
  invoice["billableMs"] = billableMs;
  invoice["billableHours"] = billableHours;
  invoice["netTotal"] = amountOf(*net);
  invoice["vatAmount"] = amountOf(*vat);
  invoice["grossTotal"] = amountOf(gross);
  invoice["status"] = preview ? "draft" : "issued";
  invoice["canceledAt"] = nullptr;
  invoice["sentAt"] = nullptr;
  invoice["paymentTermDays"] = company.paymentTermDays;
  invoice["invoiceInlineItemLimit"] = company.invoiceInlineItemLimit;
  // The company and customer are stored as JSON copies, so later edits to either profile leave
  // this record as issued.
  invoice["company"] = toJson(company);
  invoice["customer"] = toJson(*customer);
  invoice["lineItems"] = std::move(lineItems);
  invoice["activityGroups"] = std::move(groups);
  invoice["entryIds"] = std::move(entryIds);
  invoice["createdAt"] = now;
  return invoice;
}

} // namespace tallyhour
