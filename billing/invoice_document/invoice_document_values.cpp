/*
 * Turns a stored invoice record into the display texts of the invoice document, in the interface
 * language. Each field is read through small lookup helpers that fall back to a default when the
 * key is missing or has the wrong type. The company block comes from mergedInvoiceCompany, so
 * non-empty bank details of the current profile win over the invoice's copy. Activity groups are
 * taken from the record when it stores any, otherwise they are computed from the line items by
 * activityGroups. The result is then formatted for money, dates and hours.
 */
#include "billing/invoice_document/invoice_document_values.hpp"

#include "core/base/join.hpp"

#include "billing/invoices/activity_groups.hpp"
#include "billing/invoices/invoice_math.hpp"
#include "billing/invoices/invoice_queries.hpp"
#include "billing/money/money.hpp"
#include "core/base/text.hpp"
#include "core/calendar/local_date.hpp"
#include "core/i18n/format.hpp"
#include "core/store/invoice_index.hpp"

#include <algorithm>

namespace tallyhour {
namespace {

// Only a present numeric member is returned; a number stored as a string, or null, yields the
// fallback.
double numberOr(const Json& object, std::string_view key, double fallback)
{
  const auto member = object.find(key);
  return member != object.end() && member->is_number() ? member->get<double>() : fallback;
}

// A missing or non-object member yields a reference to a function-local static empty object, so
// callers may hold the reference without a temporary dying under them.
const Json& objectMember(const Json& object, std::string_view key)
{
  static const Json empty = Json::object();
  const auto member = object.find(key);
  return member != object.end() && member->is_object() ? *member : empty;
}

// Same as objectMember, for arrays.
const Json& arrayMember(const Json& object, std::string_view key)
{
  static const Json empty = Json::array();
  const auto member = object.find(key);
  return member != object.end() && member->is_array() ? *member : empty;
}

// The stored groups as every reader sees them, else groups computed from the line items.
Json documentGroups(const Json& invoice, double rate, Time billableMs, const std::string& noActivity)
{
  // A missing, non-array or empty `activityGroups` all lead to computed groups; only a non-empty
  // stored array is used as it stands.
  const Json& stored = arrayMember(invoice, "activityGroups");
  if (stored.empty()) {
    const auto net = invoice.find("netTotal");
    // The net to share out is `netTotal` in cents when it is numeric, else the time amount of the
    // billable time at the rate; with no result at all, 0 cents are shared.
    const std::optional<Cents> cents =
        net != invoice.end() && net->is_number() ? centsOf(net->get<double>()) : timeAmount(billableMs, rate);
    return activityGroups(arrayMember(invoice, "lineItems"), rate, billableMs, cents.value_or(0), noActivity);
  }
  Json groups = Json::array();
  // Non-object entries are dropped. Missing fields default to 0 durations, the invoice rate and 0
  // net, and a blank name becomes the no-activity text, as for computed groups.
  for (const Json& group : stored) {
    if (!group.is_object())
      continue;
    const std::string name = invoiceText(group, "activityName");
    groups.push_back(Json{{"activityName", name.empty() ? noActivity : name},
                          {"durationMs", invoiceInteger(group, "durationMs").value_or(0)},
                          {"billableMs", invoiceInteger(group, "billableMs").value_or(0)},
                          {"hourlyRate", numberOr(group, "hourlyRate", rate)},
                          {"netAmount", numberOr(group, "netAmount", 0)}});
  }
  return groups;
}

} // namespace

// Starts from a copy of the invoice's company (empty when absent). Each of bank, IBAN and BIC is
// overwritten only when the current value is non-empty, so an empty current IBAN keeps the
// invoice's own.
Json mergedInvoiceCompany(const Json& invoice, const CompanyProfile& current)
{
  Json company = objectMember(invoice, "company");
  for (const auto& [key, value] :
       {std::pair{"bank", &current.bank}, std::pair{"iban", &current.iban}, std::pair{"bic", &current.bic}}) {
    if (!value->empty())
      company[key] = *value;
  }
  return company;
}

std::string invoiceFileName(const Json& invoice, const I18n& i18n)
{
  return i18n.t("invoiceDocument.filename", {{"number", invoiceText(invoice, "number")}});
}

InvoiceDocumentValues invoiceDocumentValues(const Json& invoice, const CompanyProfile& current,
                                            const I18n& i18n)
{
  const Language language = i18n.language();
  const Json company = mergedInvoiceCompany(invoice, current);
  const Json& customer = objectMember(invoice, "customer");
  const Currency currency = invoiceCurrency(invoice);
  const auto money = [&](double amount) { return formatMoney(language, amount, currency); };
  const auto date = [&](Time at) { return formatDateMedium(language, at); };
  const auto hours = [&](Time ms) { return formatHours(language, ms); };
  const std::string noActivity = i18n.t("invoices.noActivity");
  const std::string hourShort = i18n.t("invoiceDocument.hourShort");

  InvoiceDocumentValues values;
  values.language = language;
  values.preview = invoice.value("preview", false);
  values.number = invoiceText(invoice, "number");
  values.title = i18n.t("invoiceDocument.invoice") + " " + values.number;
  // The preview label goes in front of "Invoice <number>", joined by an en dash.
  if (values.preview)
    values.title = i18n.t("invoiceDocument.previewLabel") + " \u2013 " + values.title;
  values.projectName = invoiceText(invoice, "projectName");
  values.intro = i18n.t("invoiceDocument.intro", {{"project", values.projectName}});
  values.customerName = invoiceText(customer, "name");
  // A missing issue date is formatted as time 0; it also serves as the due date fallback below.
  const Time issued = invoiceInteger(invoice, "issueDate").value_or(0);
  values.issueDate = date(issued);
  const std::string from = date(invoiceInteger(invoice, "serviceFrom").value_or(0));
  const std::string to = date(invoiceInteger(invoice, "serviceTo").value_or(0));
  // The formatted days are compared, not the times, so a service period within one day shows a
  // single date instead of "d – d".
  values.period = from == to ? from : from + " \u2013 " + to;
  const auto dueDay = invoiceDueDay(invoice);
  // The due day is turned into local midnight before formatting; without a due day, the issue date
  // is shown.
  values.dueDate = date(dueDay ? localMidnight(*dueDay) : issued);

  values.companyName = invoiceText(company, "name");
  values.sender.name = values.companyName;
  values.sender.addressLines = document::addressLines(invoiceText(company, "address"));
  if (const std::string phone = invoiceText(company, "phone"); !phone.empty())
    values.sender.phoneLine = i18n.t("invoiceDocument.phone") + " " + phone;
  values.sender.email = invoiceText(company, "email");
  values.sender.logo = invoiceText(company, "logo");
  values.recipient.name = values.customerName;
  values.recipient.addressLines = document::addressLines(invoiceText(customer, "address"));

  values.meta = {{i18n.t("invoiceDocument.invoiceNumber"), values.number},
                 {i18n.t("invoiceDocument.invoiceDate"), values.issueDate},
                 {i18n.t("invoiceDocument.servicePeriod"), values.period}};
  if (const std::string number = invoiceText(customer, "number"); !number.empty())
    values.meta.emplace_back(i18n.t("invoiceDocument.customerNumber"), number);
  const std::string vatId = invoiceText(company, "vatId");
  if (!vatId.empty())
    values.meta.emplace_back(i18n.t("invoiceDocument.vatId"), vatId);

  const Json& items = arrayMember(invoice, "lineItems");
  Time summed = 0;
  // Points into `items`, which is not changed during the loop, so the pointer stays valid from one
  // line to the next.
  const std::string* previous = nullptr;
  for (const Json& item : items) {
    if (!item.is_object())
      continue;
    const Time duration = invoiceInteger(item, "durationMs").value_or(0);
    summed += duration;
    const auto stored = item.find("description");
    const std::string* description =
        stored != item.end() && stored->is_string() ? stored->get_ptr<const std::string*>() : nullptr;
    // A line whose non-empty description equals the previous line's shows the "same as previous"
    // text. Three equal lines give the full text once, then twice the short form. A line without a
    // string description resets `previous` to null and breaks the chain.
    const bool same = description && !description->empty() && previous && *previous == *description;
    const std::string activity = invoiceText(item, "activityName");
    // Positions count only object items, starting at 1, so skipped entries leave no gaps.
    values.lines.push_back({std::to_string(values.lines.size() + 1),
                            date(invoiceInteger(item, "date").value_or(0)),
                            activity.empty() ? noActivity : activity,
                            same          ? i18n.t("invoiceDocument.sameAsPrevious")
                            : description ? *description
                                          : "",
                            hours(duration), duration});
    previous = description;
  }

  // The invoice's limit wins, then the company's, then 8; the clamp turns 0 into 1 and 30 into 20.
  // With a limit of 8, nine lines switch to timesheet mode.
  const int limit =
      static_cast<int>(invoiceInteger(invoice, "invoiceInlineItemLimit")
                           .value_or(invoiceInteger(company, "invoiceInlineItemLimit").value_or(8)));
  values.inlineLimit = std::clamp(limit, 1, 20);
  values.timesheetMode = static_cast<int>(values.lines.size()) > values.inlineLimit;

  // Any rounding mode other than exactly "up", including a missing one, is treated as nearest.
  const RoundingMode mode =
      invoiceText(invoice, "roundingMode") == "up" ? RoundingMode::up : RoundingMode::nearest;
  // Stored durations win. Otherwise the captured total is the sum of the line durations, and the
  // billed time is that total rounded to quarter hours in the chosen mode.
  const Time total = invoiceInteger(invoice, "totalDurationMs").value_or(summed);
  const Time billed = invoiceInteger(invoice, "billableMs").value_or(roundToQuarterHours(total, mode));
  const double rate = numberOr(invoice, "hourlyRate", 0);
  values.totalHours = hours(total);
  values.billedHours = hours(billed);
  values.rate = money(rate);
  values.net = money(numberOr(invoice, "netTotal", 0));
  values.netHint = values.billedHours + " " + hourShort + " (\u00bc " + hourShort + ") \u00d7 " + values.rate;
  // `value` returns the stored flag or false; only a true value counts.
  values.smallBusiness = invoice.value("smallBusiness", false) == true;
  values.vatLabel = i18n.t("invoiceDocument.vatLine",
                           {{"rate", formatNumber(language, numberOr(invoice, "vatRate", 0), 0, 2)}});
  values.vat = money(numberOr(invoice, "vatAmount", 0));
  values.gross = money(numberOr(invoice, "grossTotal", 0));

  // Computed groups share out the billed time, not the captured total.
  const Json groups = documentGroups(invoice, rate, billed, noActivity);
  for (const Json& group : groups) {
    values.groups.push_back({std::to_string(values.groups.size() + 1), invoiceText(group, "activityName"),
                             hours(invoiceInteger(group, "durationMs").value_or(0)),
                             hours(invoiceInteger(group, "billableMs").value_or(0)),
                             money(numberOr(group, "hourlyRate", rate)),
                             money(numberOr(group, "netAmount", 0))});
  }

  values.notes.push_back(
      i18n.t(mode == RoundingMode::up ? "invoiceDocument.roundingUp" : "invoiceDocument.roundingNearest"));
  if (values.smallBusiness)
    values.notes.push_back(i18n.t("invoiceDocument.smallBusinessNote"));

  // Only this field is trimmed; the bank lines and `keepWhole` use the IBAN as stored.
  values.iban = trim(invoiceText(company, "iban"));
  if (const std::string bank = invoiceText(company, "bank"); !bank.empty())
    values.bankLines.push_back(i18n.t("invoiceDocument.bank") + ": " + bank);
  if (const std::string iban = invoiceText(company, "iban"); !iban.empty())
    values.bankLines.push_back("IBAN: " + iban);
  if (const std::string bic = invoiceText(company, "bic"); !bic.empty())
    values.bankLines.push_back("BIC: " + bic);
  // The purpose line (the invoice number) is added only when at least one bank detail exists.
  if (!values.bankLines.empty())
    values.bankLines.push_back(i18n.t("invoiceDocument.purpose") + ": " + values.number);
  values.bankLine = joinNonEmpty(values.bankLines, " \u00b7 ");
  values.keepWhole = {values.number, values.gross, values.dueDate, invoiceText(company, "iban"),
                      invoiceText(company, "bic")};

  std::vector<std::string> payment{i18n.t("invoiceDocument.paymentStart"), values.gross};
  // The due phrase appears only with a positive payment term. The due date itself comes from the
  // due day or the issue date regardless.
  if (invoiceInteger(invoice, "paymentTermDays").value_or(0) > 0) {
    payment.push_back(i18n.t("invoiceDocument.paymentDue"));
    payment.push_back(values.dueDate);
  }
  if (!values.bankLines.empty())
    payment.push_back(i18n.t("invoiceDocument.paymentAccount"));
  // The full stop is added only without bank lines; with them, the sentence ends on the account
  // phrase and the bank line follows in the layout.
  values.paymentSentence = joinNonEmpty(payment, " ") + (values.bankLines.empty() ? "." : "");

  // The footer shows the sender address on one comma-joined line, then the VAT id, then the email,
  // each only when present.
  if (const std::string address = joinNonEmpty(values.sender.addressLines, ", "); !address.empty())
    values.footerDetails.push_back(address);
  if (!vatId.empty())
    values.footerDetails.push_back(i18n.t("invoiceDocument.vatId") + ": " + vatId);
  if (!values.sender.email.empty())
    values.footerDetails.push_back(values.sender.email);
  return values;
}

} // namespace tallyhour
