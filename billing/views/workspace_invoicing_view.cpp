/*
 * Builds the invoicing view: a list of projects ordered by open billable time, the billing data
 * form of the chosen project, and the invoice panel for it. The chosen project is taken from the
 * input only when it appears in the list; otherwise billing is null and the panel shows its
 * select-project hint. The rate field round-trips through parseRateInput, which also decides
 * whether a typed draft can be saved.
 */
#include "billing/views/workspace_invoicing_view.hpp"

#include "billing/invoices/invoice_math.hpp"
#include "billing/money/money.hpp"
#include "billing/views/invoice_panel_view.hpp"
#include "core/base/text.hpp"
#include "core/i18n/format.hpp"
#include "core/json/json_values.hpp"
#include "core/model/money_limit.hpp"

#include <algorithm>
#include <vector>

namespace tallyhour {
namespace {

// A listed project with its open billable time from the entry index, kept for sorting and display.
struct Row {
  const Project* project;
  Time openMs;
};

// The projects the list shows, by open billable time (most first), then by name.
std::vector<Row> listedProjects(const WorkspaceStore& store)
{
  std::vector<Row> rows;
  for (const Project& project : store.state().projects) {
    const ProjectEntries* entries = store.entryIndex().project(project.id);
    const Time openMs = entries ? entries->openBillableMs : 0;
    // Archived projects stay listed only while they have open billable time or invoices.
    if (!project.archived || openMs > 0 || !store.invoiceIndex().project(project.id).empty())
      rows.push_back(Row{&project, openMs});
  }
  const Language language = store.i18n().language();
  // stable_sort with the collation tiebreak keeps store order for names that collate equal.
  std::ranges::stable_sort(rows, [language](const Row& a, const Row& b) {
    if (a.openMs != b.openMs)
      return a.openMs > b.openMs;
    return collate(language, a.project->name, b.project->name) < 0;
  });
  return rows;
}

// The stored rate as the field shows it: no grouping, at most two decimals, the language's mark.
std::string rateInput(Language language, double rate)
{
  // Works in whole cents: a rate of 85.05 gives 8505 cents, text 85 and fraction 5, then the mark,
  // '0' and '5', so 85,05 outside English; 85.5 gives 85,5 since a zero second digit is dropped. A
  // rate centsOf rejects shows as 0.
  const Cents cents = centsOf(rate).value_or(0);
  std::string text = std::to_string(cents / 100);
  if (const Cents fraction = cents % 100; fraction != 0) {
    text += language == Language::en ? '.' : ',';
    text += static_cast<char>('0' + fraction / 10);
    if (fraction % 10 != 0)
      text += static_cast<char>('0' + fraction % 10);
  }
  return text;
}

// The first line of an address that holds anything.
std::string firstLine(std::string_view text)
{
  for (;;) {
    const auto end = text.find('\n');
    // Each line is trimmed and blank ones are skipped, so an address whose first two lines are
    // blank yields its third; with no non-blank line the last trimmed piece, empty, is returned.
    std::string line = trim(text.substr(0, end));
    if (!line.empty() || end == std::string_view::npos)
      return line;
    text.remove_prefix(end + 1);
  }
}

Json billingData(const WorkspaceStore& store, const Project& project, const std::optional<std::string>& draft)
{
  const I18n& i18n = store.i18n();
  const Customer* customer = project.customerId ? store.findCustomer(*project.customerId) : nullptr;
  // Without a draft the stored rate counts as typed, so canSave is false until the field changes;
  // an unreadable draft leaves rate null and canSave false.
  const std::optional<double> typed =
      draft ? parseRateInput(*draft) : std::optional<double>(project.hourlyRate);
  Json recipient;
  if (customer) {
    const std::string line = firstLine(customer->address);
    recipient = Json{{"title", i18n.t("invoices.workspace.recipient", {{"customer", customer->name}})},
                     {"line", line.empty() ? i18n.t("invoices.workspace.noAddress") : line}};
  } else {
    recipient = Json{{"title", nullptr}, {"line", i18n.t("invoices.workspace.assignCustomer")}};
  }
  return Json{{"projectId", project.id},
              {"title", i18n.t("invoices.workspace.billingData", {{"project", project.name}})},
              {"rateInput", rateInput(i18n.language(), project.hourlyRate)},
              {"rate", typed ? Json(*typed) : Json(nullptr)},
              {"canSave", typed.has_value() && *typed != project.hourlyRate},
              {"recipient", std::move(recipient)},
              {"edit", customer ? Json{{"kind", "customer"}, {"id", customer->id}}
                                : Json{{"kind", "project"}, {"id", project.id}}}};
}

} // namespace

std::optional<double> parseRateInput(std::string_view input)
{
  std::string text = trim(input);
  // One comma and no point: the comma is the decimal mark.
  if (std::ranges::count(text, ',') == 1 && !text.contains('.'))
    std::ranges::replace(text, ',', '.');
  const std::optional<double> rate = decimalText(text);
  const std::optional<Cents> cents =
      rate && *rate >= 0 && *rate < moneyInputLimit ? centsOf(*rate) : std::nullopt;
  if (!cents)
    return std::nullopt;
  return amountOf(*cents);
}

Json workspaceInvoicingView(const WorkspaceStore& store, const InvoicingViewInput& input,
                            const EntryFilter& filter)
{
  const I18n& i18n = store.i18n();
  const Language language = i18n.language();
  const Project* chosen = nullptr;
  Json projects = Json::array();
  for (const Row& row : listedProjects(store)) {
    const Project& project = *row.project;
    const bool selected = input.projectId == project.id;
    if (selected)
      chosen = &project;
    const Customer* customer = project.customerId ? store.findCustomer(*project.customerId) : nullptr;
    projects.push_back(
        Json{{"id", project.id},
             {"name", project.name},
             {"customer", customer ? customer->name : i18n.t("invoices.workspace.noCustomer")},
             {"open", i18n.t("invoices.workspace.open", {{"hours", formatHours(language, row.openMs)}})},
             {"dimmed", row.openMs == 0},
             {"selected", selected}});
  }
  Json empty = nullptr;
  // The empty state shows only when no project qualifies for the list.
  if (projects.empty())
    empty = Json{{"title", i18n.t("invoices.workspace.noProjects")},
                 {"text", i18n.t("invoices.workspace.noProjectsText")}};
  // The panel is built even without a chosen project; it then carries the invoicing view's
  // select-project text.
  return Json{{"projects", std::move(projects)},
              {"empty", std::move(empty)},
              {"billing", chosen ? billingData(store, *chosen, input.rateDraft) : Json(nullptr)},
              {"panel", invoicePanelView(store, chosen, filter, InvoicePanelPlace::invoicingView)}};
}

} // namespace tallyhour
