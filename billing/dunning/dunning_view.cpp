/*
 * Builds the JSON models of the dunning panel from the invoice briefs, dunning records and
 * settings in `DunningInputs`. `dunningItems` turns each non-canceled brief into a `DunningItem`
 * with its standing and sorts them with `listedBefore`. `updateDunningItem` keeps that order after
 * one record changes. `dunningView` pages the sorted items into rows and adds the summary cards,
 * the selected invoice's reminder detail with its action states, and the settings. `customersView`
 * renders the rows of `paymentBehaviour`. Items hold pointers into the inputs' briefs and records,
 * so they stay valid only while those are unchanged.
 */
#include "billing/dunning/dunning_view.hpp"

#include "billing/dunning/dunning_letter.hpp"
#include "billing/dunning/payment_behaviour.hpp"
#include "billing/invoices/invoice_queries.hpp"
#include "core/base/join.hpp"
#include "core/base/text.hpp"
#include "core/i18n/format.hpp"
#include "core/store/invoice_index.hpp"

#include <algorithm>

namespace tallyhour::dunning {
namespace {

// Upper bound on `query.limit`, so one page never holds more than this many rows, whatever the
// caller asks.
constexpr std::int64_t maxPage = 500;

std::string daysText(const I18n& i18n, std::int64_t days)
{
  return i18n.t("dunning.days", {{"days", std::to_string(days)}});
}

// Averages arrive in tenths of a day and are divided by ten, so 47 tenths is shown as 4.7 days. A
// missing average gives the "none" text instead of a number.
std::string tenthsText(const I18n& i18n, const std::optional<std::int64_t>& tenths)
{
  if (!tenths)
    return i18n.t("dunning.none");
  return i18n.t("dunning.days",
                {{"days", formatNumber(i18n.language(), static_cast<double>(*tenths) / 10, 0, 1)}});
}

// One list row. The line joins the customer name (or the no-customer text), the due date and the
// gross amount; `joinNonEmpty` drops the empty due part of an invoice without a due day. The level
// badge is null while the record's level is 0.
Json rowOf(const DunningItem& item, const DunningInputs& inputs, bool selected)
{
  const I18n& i18n = inputs.i18n;
  const Json& invoice = item.invoice();
  const Customer customer = letterCustomer(invoice, inputs.state);
  const std::vector<std::string> parts = {
      customer.name.empty() ? i18n.t("dunning.noCustomer") : customer.name,
      item.standing.dueDay
          ? i18n.t("dunning.due",
                   {{"date", formatDateMedium(i18n.language(), localMidnight(*item.standing.dueDay))}})
          : std::string(),
      moneyText(i18n, item.brief->gross, invoiceCurrency(invoice))};
  const int level = item.record->level();
  std::string status = "notDue";
  std::string statusText = i18n.t("dunning.statusNotDue");
  // Paid is tested before overdue, so a paid invoice never shows as overdue. An invoice that is
  // neither keeps the "notDue" status.
  if (item.standing.paid) {
    status = "paid";
    statusText = i18n.t("dunning.statusPaid");
  } else if (item.standing.overdue) {
    status = "overdue";
    statusText = i18n.t("dunning.statusOverdue", {{"days", std::to_string(item.standing.daysOverdue)}});
  }
  return Json{{"invoiceId", invoiceText(invoice, "id")},
              {"number", invoiceText(invoice, "number")},
              {"line", joinNonEmpty(parts, " \u00b7 ")},
              {"levelText", level > 0 ? Json(i18n.t("dunning.levelBadge", {{"level", std::to_string(level)}}))
                                      : Json(nullptr)},
              {"status", status},
              {"statusText", statusText},
              {"selected", selected}};
}

// The open and overdue cards are in the company currency, summed by `receivablesOf`. The reserve
// card stays null unless a reserve percentage is set. Its amount is `taxReserve` over what
// `paidInYearOf` finds for the year of `now`, and that same year appears in the hint.
Json cardsOf(const DunningInputs& inputs, const std::vector<DunningItem>& items)
{
  const I18n& i18n = inputs.i18n;
  const Currency currency = inputs.state.company.currency;
  const Receivables figures = receivablesOf(items);
  const auto count = [&](std::int64_t n) {
    return i18n.t("dunning.invoiceCount", {{"count", std::to_string(n)}});
  };
  Json reserve = nullptr;
  if (inputs.settings.reservePercentHundredths > 0) {
    const WideCents paid = paidInYearOf(items, inputs.now);
    reserve = {
        {"amount", moneyText(i18n, taxReserve(paid, inputs.settings), currency)},
        {"hint", i18n.t("dunning.reserveHint",
                        {{"percent", formatNumber(i18n.language(),
                                                  amountOf(inputs.settings.reservePercentHundredths), 0, 2)},
                         {"paid", moneyText(i18n, paid, currency)},
                         {"year", std::to_string(localDateOf(clampedTime(inputs.now)).year)}})}};
  }
  return Json{
      {"open",
       {{"amount", moneyText(i18n, figures.openAmount, currency)}, {"count", count(figures.openCount)}}},
      {"overdue",
       {{"amount", moneyText(i18n, figures.overdueAmount, currency)},
        {"count", count(figures.overdueCount)}}},
      {"reserve", std::move(reserve)}};
}

// A reason is sent only for a disabled action; an enabled one always carries a null reason.
Json action(bool enabled, const std::optional<std::string>& reason)
{
  return Json{{"enabled", enabled}, {"reason", reason && !enabled ? Json(*reason) : Json(nullptr)}};
}

// The newest reminder is the last history entry. The mail wording, which lists the recipients, is
// used only for a mail entry that has at least one address. An empty history gives null.
Json lastDunned(const DunningRecord& record, const I18n& i18n)
{
  if (record.history.empty())
    return nullptr;
  const ReminderEntry& last = record.history.back();
  const TextParams params = {{"date", formatDateMedium(i18n.language(), last.date)},
                             {"level", std::to_string(last.level)},
                             {"to", joinNonEmpty(last.to, ", ")}};
  return i18n.t(last.channel == Channel::mail && !last.to.empty() ? "dunning.lastDunnedMail"
                                                                  : "dunning.lastDunned",
                params);
}

// The reminder is computed at `query.level` when one is given, and the letter text is built from
// that reminder. The level picker lists levels 1 to `maxLevel`, each labelled like "2. " plus that
// level's name text.
Json detailOf(const DunningItem& item, const DunningInputs& inputs, const DunningQuery& query)
{
  const I18n& i18n = inputs.i18n;
  const Json& invoice = item.invoice();
  const Currency currency = invoiceCurrency(invoice);
  const Reminder reminder = reminderFor(invoice, *item.record, inputs.settings, inputs.now, query.level);
  const DunningLetter letter = dunningLetter(invoice, reminder, inputs.state, i18n);

  Json levels = Json::array();
  for (int level = 1; level <= maxLevel; ++level)
    levels.push_back({{"value", level},
                      {"label", std::to_string(level) + ". " +
                                    i18n.t("dunning.letter.level" + std::to_string(level) + "Name")}});
  Json rows = Json::array();
  // Each call appends one label/value row. `kind` defaults to "plain", and only the open total
  // passes "total".
  const auto row = [&](std::string label, std::string value, std::string_view kind = "plain") {
    rows.push_back({{"label", std::move(label)}, {"value", std::move(value)}, {"kind", kind}});
  };
  row(i18n.t("dunning.overdue"), daysText(i18n, reminder.daysOverdue));
  row(i18n.t("dunning.invoiceAmount"), moneyText(i18n, reminder.principal, currency));
  // Interest and the flat fee get rows only when they are positive, so a reminder without them
  // shows just the amount, the total and the deadline.
  if (reminder.interest > 0)
    row(i18n.t("dunning.interest") + " " +
            i18n.t(
                "dunning.interestRate",
                {{"rate", formatNumber(i18n.language(), amountOf(reminder.interestRateHundredths), 0, 2)}}),
        moneyText(i18n, reminder.interest, currency));
  if (reminder.flatFee > 0)
    row(i18n.t("dunning.flatFee"), moneyText(i18n, reminder.flatFee, currency));
  row(i18n.t("dunning.openTotal"), moneyText(i18n, reminder.total, currency), "total");
  row(i18n.t("dunning.paymentDeadline"), formatDateMedium(i18n.language(), reminder.deadline));

  const auto blocker = reminderBlocker(item.standing, i18n);
  // Mail shares the blocker of the other actions. When nothing blocks, a letter without a customer
  // address still disables mail with the locked text.
  std::optional<std::string> mailReason = blocker;
  if (!mailReason && letter.customerEmail.empty())
    mailReason = i18n.t("dunning.mailLocked");
  const Customer customer = letterCustomer(invoice, inputs.state);
  // The PDF, copy and mark-sent actions all follow the same blocker. The mailto `href` is built
  // only when mail is enabled and is empty otherwise.
  return Json{{"invoiceId", invoiceText(invoice, "id")},
              {"number", letter.number},
              {"heading", i18n.t("dunning.generateReminder") + " \u2013 " + letter.number},
              {"customerName", customer.name.empty() ? i18n.t("dunning.noCustomer") : customer.name},
              {"lastDunned", lastDunned(*item.record, i18n)},
              {"levels", std::move(levels)},
              {"level", reminder.level},
              {"rows", std::move(rows)},
              {"paid", item.standing.paid},
              {"pdf", action(!blocker, blocker)},
              {"copy", action(!blocker, blocker)},
              {"markSent", action(!blocker, blocker)},
              {"email",
               {{"label", i18n.t(query.composeAvailable ? "dunning.actionSendMail" : "dunning.actionMail")},
                {"compose", query.composeAvailable},
                {"enabled", !mailReason},
                {"reason", mailReason ? Json(*mailReason) : Json(nullptr)},
                {"href", mailReason ? std::string()
                                    : mailtoLink(letter.customerEmail, letter.subject,
                                                 letterText(letter, LetterHeader::address))}}}};
}

} // namespace

namespace {

// Sort order: unpaid before paid, then more days overdue first, then the position in the invoice
// list. For example, unpaid at 10 days comes before unpaid at 3, and every paid invoice comes
// after both. Because `order` is unique per item, no two items compare equal, so the order is
// total and `upper_bound` finds a single place.
bool listedBefore(const DunningItem& a, const DunningItem& b)
{
  if (a.standing.paid != b.standing.paid)
    return !a.standing.paid;
  if (a.standing.daysOverdue != b.standing.daysOverdue)
    return a.standing.daysOverdue > b.standing.daysOverdue;
  return a.order < b.order;
}

} // namespace

// Canceled invoices are skipped but still use up their index. `order` is therefore the position in
// the full brief list, and ties keep list order.
std::vector<DunningItem> dunningItems(const DunningInputs& inputs)
{
  std::vector<DunningItem> items;
  items.reserve(inputs.state.invoices.size());
  // Today is taken once, so every standing in one build is judged against the same day.
  const LocalDate today = dayOf(inputs.now);
  const auto& invoices = inputs.invoices.all();
  for (std::size_t order = 0; order < invoices.size(); ++order) {
    const InvoiceBrief* invoice = invoices[order];
    if (invoice->canceled)
      continue;
    const DunningRecord& record = recordOf(inputs.records, invoice->id);
    items.push_back({invoice, &record, standingOf(*invoice, record, inputs.settings, today), order});
  }
  std::ranges::sort(items, listedBefore);
  return items;
}

// Does nothing for an unknown id. Otherwise the item is taken out, its record pointer and standing
// are looked up again, and it goes back at its sorted position. This needs `items` to be sorted by
// `listedBefore` already, as `dunningItems` leaves them.
void updateDunningItem(std::vector<DunningItem>& items, const DunningInputs& inputs,
                       std::string_view invoiceId)
{
  const auto found =
      std::ranges::find_if(items, [&](const DunningItem& item) { return item.brief->id == invoiceId; });
  if (found == items.end())
    return;
  // Copied before `erase`, because erasing invalidates `found`.
  DunningItem item = *found;
  items.erase(found);
  item.record = &recordOf(inputs.records, invoiceId);
  item.standing = standingOf(*item.brief, *item.record, inputs.settings, dayOf(inputs.now));
  // Because no two items compare equal, `upper_bound` puts the item exactly where a full re-sort
  // would.
  items.insert(std::ranges::upper_bound(items, item, listedBefore), item);
}

// Only open items count. Overdue is counted as a subset of open, so the overdue figures never
// exceed the open ones.
Receivables receivablesOf(const std::vector<DunningItem>& items)
{
  Receivables figures;
  for (const DunningItem& item : items) {
    if (!item.standing.open)
      continue;
    const Cents gross = item.brief->gross;
    ++figures.openCount;
    figures.openAmount += gross;
    if (item.standing.overdue) {
      ++figures.overdueCount;
      figures.overdueAmount += gross;
    }
  }
  return figures;
}

// Goes by the record's paid date rather than the standing; an invoice counts when that date falls
// in the same calendar year as `now`.
WideCents paidInYearOf(const std::vector<DunningItem>& items, Time now)
{
  const int year = dayOf(now).year;
  WideCents paid = 0;
  for (const DunningItem& item : items)
    if (item.record->paidDate && localDateOf(*item.record->paidDate).year == year)
      paid += item.brief->gross;
  return paid;
}

// The paid check comes first. After that, 0 days overdue (the due day itself) or fewer still
// blocks. The not-due text gets an empty date when there is no due day.
std::optional<std::string> reminderBlocker(const InvoiceStanding& standing, const I18n& i18n)
{
  if (standing.paid)
    return i18n.t("dunning.reasonPaid");
  if (standing.daysOverdue <= 0)
    return i18n.t(
        "dunning.reasonNotDue",
        {{"date", standing.dueDay ? formatDateMedium(i18n.language(), localMidnight(*standing.dueDay))
                                  : std::string()}});
  return std::nullopt;
}

// Without an invoice id the first item is selected, or none when the list is empty. An id that is
// not found also selects none, so no row is marked and the detail is null.
Json dunningView(const DunningInputs& inputs, const std::vector<DunningItem>& items,
                 const DunningQuery& query)
{
  const I18n& i18n = inputs.i18n;
  const auto selected =
      query.invoiceId
          ? std::ranges::find_if(items,
                                 [&](const DunningItem& item) { return item.brief->id == *query.invoiceId; })
          : items.begin();
  const auto count = static_cast<std::int64_t>(items.size());
  // Offset is clamped to [0, count] and the limit to [0, `maxPage`], then cut to what remains.
  // Example: 120 items, offset 100, limit 100 gives rows 100 to 119. Offset 200 becomes 120 and
  // gives no rows, and a negative limit gives none either.
  const std::int64_t offset = std::clamp<std::int64_t>(query.offset, 0, count);
  const std::int64_t end =
      offset + std::min(count - offset, std::clamp<std::int64_t>(query.limit, 0, maxPage));
  Json rows = Json::array();
  for (std::int64_t i = offset; i < end; ++i)
    rows.push_back(rowOf(items[static_cast<std::size_t>(i)], inputs, selected == items.begin() + i));

  // The empty text is set only when there are no items, or when items exist but none is open.
  Json emptyText = nullptr;
  if (items.empty())
    emptyText = i18n.t("dunning.emptyNone");
  else if (std::ranges::none_of(items, [](const DunningItem& item) { return item.standing.open; }))
    emptyText = i18n.t("dunning.emptyAllPaid");
  const DunningSettings& settings = inputs.settings;
  return Json{{"cards", cardsOf(inputs, items)},
              {"rows", std::move(rows)},
              {"offset", offset},
              {"rowCount", count},
              {"emptyText", std::move(emptyText)},
              {"detail", selected == items.end() ? Json(nullptr) : detailOf(*selected, inputs, query)},
              {"settings",
               {{"interestRatePa", amountOf(settings.interestRateHundredths)},
                {"gracePeriodDays", settings.gracePeriodDays},
                {"includeFlatFee", settings.includeFlatFee},
                {"flatFee", amountOf(settings.flatFee)},
                {"reminderDeadlineDays", settings.reminderDeadlineDays},
                {"reservePercent", amountOf(settings.reservePercentHundredths)}}}};
}

// One row per customer from `paymentBehaviour`, with its order kept and amounts in the company
// currency. The overdue text appears only when something is overdue. Missing averages, on-time
// share or effective rate show the "none" text.
Json customersView(const DunningInputs& inputs)
{
  const I18n& i18n = inputs.i18n;
  const Currency currency = inputs.state.company.currency;
  Json rows = Json::array();
  for (const CustomerBehaviour& behaviour :
       paymentBehaviour({inputs.state, inputs.entries, inputs.invoices}, inputs.records, inputs.settings,
                        inputs.now, i18n)) {
    const auto money = [&](WideCents cents) { return moneyText(i18n, cents, currency); };
    rows.push_back(
        {{"customerId", behaviour.customerId},
         {"name", behaviour.name},
         {"counts", i18n.t("dunning.paidOpen", {{"paid", std::to_string(behaviour.paid)},
                                                {"open", std::to_string(behaviour.open)}})},
         {"open", money(behaviour.openAmount)},
         {"overdue",
          behaviour.overdueCount > 0
              ? Json(i18n.t("dunning.overdueOf", {{"amount", money(behaviour.overdueAmount)},
                                                  {"days", std::to_string(behaviour.longestOverdue)}}))
              : Json(nullptr)},
         {"paymentTime", tenthsText(i18n, behaviour.averagePaymentTenths)},
         {"delay", tenthsText(i18n, behaviour.averageDelayTenths)},
         {"onTime", behaviour.onTimePercent
                        ? i18n.t("dunning.percent", {{"value", std::to_string(*behaviour.onTimePercent)}})
                        : i18n.t("dunning.none")},
         {"effectiveRate",
          behaviour.effectiveRate ? money(*behaviour.effectiveRate) : i18n.t("dunning.none")},
         {"nominalRate", behaviour.nominalRate
                             ? Json(i18n.t("dunning.nominal", {{"rate", money(*behaviour.nominalRate)}}))
                             : Json(nullptr)},
         {"rating", name(behaviour.rating)},
         {"ratingText", i18n.t("dunning.rating." + std::string(name(behaviour.rating)))}});
  }
  Json emptyText = rows.empty() ? Json(i18n.t("dunning.noBehaviour")) : Json(nullptr);
  return Json{{"rows", std::move(rows)}, {"emptyText", std::move(emptyText)}};
}

// Letters, digits and the characters in `"-_.!~*'()"` pass unchanged. Every other byte becomes `%`
// plus two uppercase hex digits, so a space becomes %20 and a multi-byte UTF-8 character becomes
// one escape per byte. The address is trimmed before it is encoded.
std::string mailtoLink(std::string_view address, std::string_view subject, std::string_view body)
{
  const auto encode = [](std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                         std::string_view("-_.!~*'()").contains(c);
      if (plain) {
        out += c;
      } else {
        out += '%';
        // The high four bits give the first digit and the low four bits the second.
        out += hex[byte >> 4];
        out += hex[byte & 0x0F];
      }
    }
    return out;
  };
  return "mailto:" + encode(trim(address)) + "?subject=" + encode(subject) + "&body=" + encode(body);
}

// The cents are turned into decimal text first, which is then formatted for the interface language
// and the given currency.
std::string moneyText(const I18n& i18n, WideCents cents, Currency currency)
{
  return formatMoneyDecimal(i18n.language(), centsText(cents), currency);
}

} // namespace tallyhour::dunning
