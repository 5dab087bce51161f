/*
 * Builds the invoice panel for one project: what its open entries under a filter would bill, the
 * first blocker keeping an invoice from being created, and the project's existing invoices with
 * their actions. The one-argument overload uses the store's selected project and the timer-side
 * place; the invoicing view calls the full overload with its own project and place, which changes
 * some blocker texts. Amounts come from quarter-hour rounded billable time times the project rate,
 * in whole cents.
 */
#include "billing/views/invoice_panel_view.hpp"

#include "billing/invoices/invoice_math.hpp"
#include "billing/invoices/invoice_queries.hpp"
#include "billing/money/money.hpp"
#include "core/base/text.hpp"
#include "core/i18n/format.hpp"

namespace tallyhour {
namespace {

// An empty action becomes null, so the blocker carries no action; disabled is set for the
// project-editing actions while a timer runs.
Json blocker(std::string_view text, std::string_view action, Json section = nullptr, bool disabled = false)
{
  return Json{{"text", text},
              {"action", action.empty() ? Json(nullptr) : Json(action)},
              {"section", std::move(section)},
              {"disabled", disabled}};
}

// Maps a discard blocker to the key of its lock note; any other reason or none gives an empty key,
// which invoiceRows turns into a null note.
std::string_view lockNote(std::optional<DiscardBlocker> reason)
{
  if (reason == DiscardBlocker::sent)
    return "invoices.panel.lockSent";
  if (reason == DiscardBlocker::paid)
    return "invoices.panel.lockPaid";
  if (reason == DiscardBlocker::reminder)
    return "invoices.panel.lockReminder";
  return {};
}

Json invoiceRows(const WorkspaceStore& store, std::string_view projectId)
{
  const I18n& i18n = store.i18n();
  const Language language = i18n.language();
  Json rows = Json::array();
  for (const Json* invoice : getProjectInvoices(store, projectId)) {
    const std::string id = invoiceText(*invoice, "id");
    const std::string status = std::string(invoiceStatus(store, *invoice));
    const auto gross = invoice->find("grossTotal");
    // The line joins number, translated status, issue date and gross total with middle dots; a
    // missing issue date formats 0 and a missing gross total 0.
    const std::string line =
        invoiceText(*invoice, "number") + " · " + i18n.t("invoices.status." + status) + " · " +
        formatDateMedium(language, invoiceInteger(*invoice, "issueDate").value_or(0)) + " · " +
        formatMoney(language, gross != invoice->end() && gross->is_number() ? gross->get<double>() : 0,
                    invoiceCurrency(*invoice));
    const auto reason = getInvoiceDiscardBlocker(store, id);
    const std::string_view note = lockNote(reason);
    // Deleting needs no discard blocker at all; cancelling is offered for every status except
    // canceled.
    rows.push_back(Json{{"id", id},
                        {"number", invoiceText(*invoice, "number")},
                        {"line", line},
                        {"lockNote", note.empty() ? Json(nullptr) : Json(i18n.t(note))},
                        {"canDelete", !reason.has_value()},
                        {"canCancel", status != "canceled"}});
  }
  return rows;
}

} // namespace

Json invoicePanelView(const WorkspaceStore& store, const EntryFilter& filter)
{
  return invoicePanelView(store, store.selectedProject(), filter, InvoicePanelPlace::besideTimer);
}

Json invoicePanelView(const WorkspaceStore& store, const Project* project, const EntryFilter& filter,
                      InvoicePanelPlace place)
{
  const I18n& i18n = store.i18n();
  const Language language = i18n.language();
  const WorkspaceState& state = store.state();
  const bool inView = place == InvoicePanelPlace::invoicingView;
  // Without a project only the translated empty hint is returned; the key differs by place.
  if (!project) {
    return Json{
        {"project", nullptr},
        {"empty", i18n.t(inView ? "invoices.workspace.selectProject" : "invoices.panel.selectProject")}};
  }

  const CompanyProfile& company = state.company;
  const Customer* customer = project->customerId ? store.findCustomer(*project->customerId) : nullptr;
  const double rate = project->hourlyRate;

  // The open entries the filter leaves: billable time, non-billable time and, for a scope, counts.
  Time billableMs = 0;
  Time nonBillableMs = 0;
  std::int64_t scopedBillable = 0;
  std::int64_t scopedSkipped = 0;
  // A tag filter hides selected entries without ending the scope: it ends once none is open.
  bool selectionOpen = false;
  for (const TimeEntry* entry : openEntries(store, project->id, OpenEntries::all)) {
    selectionOpen = selectionOpen || (filter.selection && filter.selection->contains(entry->id));
    // Entries the filter drops count toward neither time nor counts, though they were already
    // checked for the selection.
    if (!filter.keeps(*entry))
      continue;
    (entry->billable ? billableMs : nonBillableMs) += entry->durationMs;
    // The conditional picks which counter to bump: billable entries add to scopedBillable, others
    // to scopedSkipped. Both are counted even without a selection, and scopedBillable also gates
    // the no-entries blocker and canPreview.
    ++(entry->billable ? scopedBillable : scopedSkipped);
  }
  const bool scopeSet = filter.selection.has_value();
  // A scope ends only when one is set and no open entry belongs to it; then scope stays null and
  // scopeEnded tells the panel.
  const bool scopeEnded = scopeSet && !selectionOpen;
  Json scope = nullptr;
  if (scopeSet && !scopeEnded) {
    scope = Json{{"text", i18n.t("invoices.panel.scopeOnly", {{"count", std::to_string(scopedBillable)}})},
                 {"skipped", scopedSkipped > 0 ? Json(i18n.t("invoices.panel.scopeSkipped",
                                                             {{"count", std::to_string(scopedSkipped)}}))
                                               : Json(nullptr)}};
  }

  const Time billedMs = roundToQuarterHours(billableMs, company.roundingMode);
  // Net plus its VAT in whole cents is the one-step net × (1 + rate / 100) rounded once: adding
  // whole cents never moves a rounding.
  const std::optional<Cents> net = timeAmount(billedMs, rate);
  // Without a net amount there is no VAT either, and then no gross hint.
  const std::optional<Cents> vat = net ? percentOf(*net, company.vatRate) : std::nullopt;
  const bool showGross = !company.smallBusiness && rate > 0 && vat;
  const auto money = [&](Cents cents) { return formatMoney(language, amountOf(cents), company.currency); };
  const auto hours = [&](Time ms) {
    return i18n.t("invoices.panel.hours", {{"hours", formatHours(language, ms)}});
  };
  // The amount shows the too-large error when timeAmount yields nothing; the hint shows net plus
  // VAT only when showGross holds.
  Json summary{
      {"customer", customer ? customer->name : i18n.t("invoices.panel.notAssigned")},
      {"hourlyRate",
       rate > 0 ? i18n.t("invoices.panel.perHour", {{"rate", formatMoney(language, rate, company.currency)}})
                : i18n.t("invoices.panel.notSet")},
      {"openBillable", hours(billableMs)},
      {"billed", hours(billedMs)},
      {"amount", net ? money(*net) : i18n.t("invoices.errors.invoiceAmountTooLarge")},
      {"grossHint", showGross ? Json(i18n.t("invoices.panel.grossHint", {{"gross", money(*net + *vat)}}))
                              : Json(nullptr)}};

  const bool companyReady = !trim(company.name).empty() && !trim(company.address).empty();
  const bool hasIban = !trim(company.iban).empty();
  const bool timerRunning = state.activeTimer.has_value();
  Json reason = nullptr;
  // Only the first failing check becomes the blocker, in this order: company name and address,
  // IBAN, customer, rate, billable entries.
  if (!companyReady)
    reason = blocker(i18n.t("invoices.blockers.company"), "openSettings", "company");
  else if (!hasIban)
    reason = blocker(i18n.t("invoices.blockers.bank"), "openSettings", "invoicing");
  else if (!customer && inView)
    reason = blocker(i18n.t("invoices.workspace.assignCustomer"), "editProject", nullptr, timerRunning);
  else if (!customer && !state.customers.empty())
    reason = blocker(i18n.t("invoices.blockers.customerSelect"), "editProject", nullptr, timerRunning);
  else if (!customer)
    reason = blocker(i18n.t("invoices.blockers.customerSetup"), "openSettings", "customers");
  else if (!(rate > 0))
    reason = blocker(i18n.t(inView ? "invoices.workspace.enterRate" : "invoices.blockers.rate"),
                     "editProject", nullptr, timerRunning);
  else if (scopedBillable == 0)
    reason = blocker(i18n.t("invoices.blockers.noEntries"), "");
  // Preview does not need an IBAN while creating does, so a missing IBAN blocks creation but
  // leaves the preview possible.
  const bool canPreview = companyReady && customer && rate > 0 && scopedBillable > 0;

  return Json{{"project", {{"id", project->id}, {"name", project->name}}},
              {"summary", std::move(summary)},
              {"nonBillable", nonBillableMs > 0 ? Json(i18n.t("invoices.panel.nonBillable",
                                                              {{"value", hours(nonBillableMs)}}))
                                                : Json(nullptr)},
              {"scope", std::move(scope)},
              {"scopeEnded", scopeEnded},
              {"tagFilter", static_cast<bool>(filter.tags)},
              {"blocker", std::move(reason)},
              {"canPreview", canPreview},
              {"canCreate", canPreview && hasIban},
              {"invoices", invoiceRows(store, project->id)}};
}

} // namespace tallyhour
