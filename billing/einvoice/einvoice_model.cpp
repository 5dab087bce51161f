/*
 * Builds the e-invoice model of an issued invoice record and turns models, addresses and settings
 * into Json. buildEInvoiceModel takes the invoice's stored seller and customer copies and fills
 * their blank fields from the current records. It recomputes the VAT and the totals from the
 * stored net, and makes hour lines from activity groups, stored or rebuilt from line items.
 * Free-text addresses are parsed into country, postal code, city and street, then the plugin's
 * address settings are laid over them. Missing or mistyped Json values fall back to zero, empty or
 * a default, so a malformed record still yields a model.
 */
#include "billing/einvoice/einvoice_model.hpp"

#include "billing/invoices/activity_groups.hpp"
#include "billing/invoices/invoice_math.hpp"
#include "core/base/text.hpp"
#include "core/calendar/local_date.hpp"
#include "core/store/invoice_index.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace tallyhour {
namespace {

// A stored term beyond any company's setting still names a calendar day.
constexpr std::int64_t longestTermDays = 100'000;

std::string trimmedText(const Json& object, std::string_view key)
{
  return trim(invoiceText(object, key));
}

std::optional<double> storedNumber(const Json& object, std::string_view key)
{
  // An absent key or a non-number such as the string "12" gives nullopt, so the caller's default
  // applies.
  const auto member = object.find(key);
  if (member == object.end() || !member->is_number())
    return std::nullopt;
  return member->get<double>();
}

const Json& storedMember(const Json& object, std::string_view key, Json::value_t type)
{
  // The fallbacks are static, so the returned reference stays valid after the call. Callers can
  // iterate the result without a type check.
  static const Json emptyObject = Json::object();
  static const Json emptyArray = Json::array();
  const auto member = object.find(key);
  if (member != object.end() && member->type() == type)
    return *member;
  return type == Json::value_t::array ? emptyArray : emptyObject;
}

// Splits on CR and on LF separately. The empty line between "\r" and "\n" is dropped with all
// other blank lines, and each kept line is trimmed. "Main St 1\r\n12345 Town" gives two lines.
std::vector<std::string> addressLines(std::string_view text)
{
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = text.find_first_of("\r\n", start);
    // On the last line, end is npos, and substr with npos takes the rest of the text.
    const std::string line = trim(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (!line.empty())
      lines.push_back(line);
    if (end == std::string_view::npos)
      break;
    start = end + 1;
  }
  return lines;
}

bool isCapital(char c)
{
  return c >= 'A' && c <= 'Z';
}

bool isDigit(char c)
{
  return c >= '0' && c <= '9';
}

std::optional<std::string> countryOfLine(std::string_view line)
{
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 19> names{{
      {"deutschland", "DE"}, {"germany", "DE"},     {"österreich", "AT"},  {"oesterreich", "AT"},
      {"austria", "AT"},     {"schweiz", "CH"},     {"switzerland", "CH"}, {"frankreich", "FR"},
      {"france", "FR"},      {"niederlande", "NL"}, {"netherlands", "NL"}, {"italien", "IT"},
      {"italy", "IT"},       {"belgien", "BE"},     {"belgium", "BE"},     {"luxemburg", "LU"},
      {"luxembourg", "LU"},  {"polen", "PL"},       {"poland", "PL"},
  }};
  // Dots and commas are removed and the rest trimmed, so "Germany." matches. Exactly two capitals
  // count as a code as they stand, while a lower-case "de" is neither a code nor a listed name.
  std::string bare;
  std::ranges::copy_if(line, std::back_inserter(bare), [](char c) { return c != '.' && c != ','; });
  bare = trim(bare);
  if (bare.size() == 2 && isCapital(bare[0]) && isCapital(bare[1]))
    return bare;
  // Names are compared after lowerGerman, so "ÖSTERREICH" and "Österreich" both find the entry.
  const std::string lower = lowerGerman(bare);
  const auto found = std::ranges::find(names, std::string_view(lower),
                                       &std::pair<std::string_view, std::string_view>::first);
  if (found == names.end())
    return std::nullopt;
  return std::string(found->second);
}

// "[A-Z]{1,2}-" optionally, then 4 or 5 digits, white space and the city.
std::optional<std::pair<std::string, std::string>> postalLine(std::string_view line)
{
  // Up to two capitals count as a prefix only when a hyphen follows ("D-", "CH-"). Otherwise `at`
  // is reset, and the digits must start the line.
  std::size_t at = 0;
  while (at < line.size() && at < 2 && isCapital(line[at]))
    ++at;
  if (at > 0 && at < line.size() && line[at] == '-')
    ++at;
  else
    at = 0;
  const std::size_t digits = at;
  while (at < line.size() && isDigit(line[at]))
    ++at;
  const std::size_t count = at - digits;
  // Digits must be followed by a space or tab, so "12345Berlin" and "123456 Berlin" are both
  // rejected. "D-12345 Berlin" gives ("12345", "Berlin").
  if (count < 4 || count > 5 || at == line.size() || !(line[at] == ' ' || line[at] == '\t'))
    return std::nullopt;
  std::string city = trim(line.substr(at));
  if (city.empty())
    return std::nullopt;
  return std::pair{std::string(line.substr(digits, count)), std::move(city)};
}

// A party copy of the invoice with its empty fields taken from the current record.
struct CompletedParty {
  // The invoice's copy, with blank fields replaced from the current record.
  Json record;
  // The names of the fields taken from the current record, in the order of `fields`.
  std::vector<std::string> liveFilled;
};

// A non-object copy starts as an empty object. A field is taken over only when the copy's value is
// blank after trimming and the current one is not. The current value is stored untrimmed, and
// readers trim it later.
CompletedParty completedParty(const Json& copy, const Json& current)
{
  static constexpr std::array<std::string_view, 10> fields{"name",   "address", "email", "phone", "vatId",
                                                           "number", "iban",    "bic",   "bank",  "currency"};
  CompletedParty party{copy.is_object() ? copy : Json::object(), {}};
  for (const std::string_view field : fields) {
    if (!trimmedText(party.record, field).empty())
      continue;
    const std::string value = invoiceText(current, field);
    if (trim(value).empty())
      continue;
    party.record[std::string(field)] = value;
    party.liveFilled.emplace_back(field);
  }
  return party;
}

Cents storedCents(const Json& object, std::string_view key)
{
  const auto value = storedNumber(object, key);
  // A missing value and one that centsOf rejects both give 0.
  return value ? centsOf(*value).value_or(0) : 0;
}

// The invoice's activity groups as stored, else computed from its line items (only the well-formed
// ones count).
Json invoiceGroups(const Json& invoice, Cents net, const std::string& noActivity)
{
  // The invoice's hourly rate is the default for every group and item that has none of its own.
  const double rate = storedNumber(invoice, "hourlyRate").value_or(0);
  Json groups = Json::array();
  for (const Json& group : storedMember(invoice, "activityGroups", Json::value_t::array)) {
    // Non-object entries are skipped, and a blank activity name becomes `noActivity`.
    if (!group.is_object())
      continue;
    const std::string activity = trimmedText(group, "activityName");
    groups.push_back(Json{{"activityName", activity.empty() ? noActivity : activity},
                          {"billableMs", invoiceInteger(group, "billableMs").value_or(0)},
                          {"hourlyRate", storedNumber(group, "hourlyRate").value_or(rate)},
                          {"netAmount", storedNumber(group, "netAmount").value_or(0)}});
  }
  // Any stored group wins; line items are used only when no stored group is usable.
  if (!groups.empty())
    return groups;
  Json items = Json::array();
  Time summed = 0;
  for (const Json& item : storedMember(invoice, "lineItems", Json::value_t::array)) {
    // Items that are not objects or give no integer durationMs are skipped. Negative durations
    // count as 0 in both the item and the sum.
    const auto duration = item.is_object() ? invoiceInteger(item, "durationMs") : std::nullopt;
    if (!duration)
      continue;
    const auto activityId = item.find("activityId");
    const auto activityName = item.find("activityName");
    const auto lineRate = storedNumber(item, "hourlyRate");
    items.push_back(Json{
        {"activityId", activityId != item.end() && activityId->is_string() ? *activityId : Json()},
        {"activityName", activityName != item.end() && activityName->is_string() ? *activityName : Json()},
        {"durationMs", std::max<Time>(0, *duration)},
        {"entryId", nullptr},
        {"hourlyRate", lineRate.value_or(rate)}});
    summed += std::max<Time>(0, *duration);
  }
  const RoundingMode mode =
      invoiceText(invoice, "roundingMode") == "up" ? RoundingMode::up : RoundingMode::nearest;
  // The total defaults to the items' sum. The billable time defaults to that total rounded to
  // quarter hours, upward only when roundingMode is "up".
  const Time total = invoiceInteger(invoice, "totalDurationMs").value_or(summed);
  const Time billed = invoiceInteger(invoice, "billableMs").value_or(roundToQuarterHours(total, mode));
  return activityGroups(items, rate, billed, net, noActivity);
}

Json partyJson(const EInvoiceParty& party)
{
  return Json{{"name", party.name},
              {"contactName", party.contactName},
              {"phone", party.phone},
              {"email", party.email},
              {"vatId", party.vatId},
              {"electronicAddress", party.electronicAddress},
              {"address", toJson(party.address)}};
}

} // namespace

EInvoiceAddress normalizedAddress(const Json& value)
{
  // Only ASCII a to z are upper-cased below; other bytes, including multi-byte UTF-8, pass
  // unchanged.
  EInvoiceAddress address{trimmedText(value, "street"), trimmedText(value, "postalCode"),
                          trimmedText(value, "city"), trimmedText(value, "countryCode")};
  std::ranges::transform(address.countryCode, address.countryCode.begin(),
                         [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
  return address;
}

Json toJson(const EInvoiceAddress& address)
{
  return Json{{"street", address.street},
              {"postalCode", address.postalCode},
              {"city", address.city},
              {"countryCode", address.countryCode}};
}

EInvoiceAddress parseAddress(std::string_view text)
{
  // The country is searched from the last line backwards, then the postal line from the first line
  // forwards. Each found line is removed, and the rest are joined as the street. "Acme\nMain St
  // 1\n12345 Berlin\nGermany" gives DE, 12345, Berlin and the street "Acme, Main St 1".
  std::vector<std::string> lines = addressLines(text);
  EInvoiceAddress address;
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    if (auto country = countryOfLine(*line)) {
      address.countryCode = std::move(*country);
      // std::next(line).base() is the forward iterator to the same element. The loop breaks at
      // once because the erase invalidates the iterators.
      lines.erase(std::next(line).base());
      break;
    }
  }
  for (auto line = lines.begin(); line != lines.end(); ++line) {
    if (auto postal = postalLine(*line)) {
      address.postalCode = std::move(postal->first);
      address.city = std::move(postal->second);
      // Erasing invalidates `line`, so the loop must break right after.
      lines.erase(line);
      break;
    }
  }
  for (const std::string& line : lines)
    address.street += (address.street.empty() ? "" : ", ") + line;
  if (address.countryCode.empty())
    address.countryCode = "DE";
  return address;
}

EInvoiceAddress overlaid(EInvoiceAddress base, const EInvoiceAddress& override)
{
  // The pairs point into the local copy `base` and into `override`. An override field replaces the
  // base field only when it is non-empty.
  for (auto [field, value] :
       {std::pair{&base.street, &override.street}, std::pair{&base.postalCode, &override.postalCode},
        std::pair{&base.city, &override.city}, std::pair{&base.countryCode, &override.countryCode}}) {
    if (!value->empty())
      *field = *value;
  }
  return base;
}

EInvoiceSettings readEInvoiceSettings(const Json& settings)
{
  EInvoiceSettings read;
  // A missing or non-object member gives empty addresses, and each buyer address is stored under
  // its customer id.
  read.sellerAddress = normalizedAddress(storedMember(settings, "sellerAddress", Json::value_t::object));
  for (const auto& [customerId, address] :
       storedMember(settings, "buyerAddresses", Json::value_t::object).items())
    read.buyerAddresses.emplace(customerId, normalizedAddress(address));
  return read;
}

Json toJson(const EInvoiceSettings& settings)
{
  Json buyers = Json::object();
  for (const auto& [customerId, address] : settings.buyerAddresses)
    buyers[customerId] = toJson(address);
  return Json{{"sellerAddress", toJson(settings.sellerAddress)}, {"buyerAddresses", std::move(buyers)}};
}

std::string_view name(EInvoiceFormat format)
{
  // Every format other than ubl is named "cii".
  return format == EInvoiceFormat::ubl ? "ubl" : "cii";
}

Cents taxOf(Cents base, Percent rate)
{
  // A failed percentOf gives 0 tax.
  return percentOf(base, amountOf(rate)).value_or(0);
}

std::string quantityText(Quantity quantity)
{
  const bool negative = quantity < 0;
  // The magnitude is negated in unsigned arithmetic, so even the most negative value has a defined
  // magnitude. Examples: 122500 gives "12.25", 100000 gives "10" and -3333 gives "-0.3333".
  const auto magnitude =
      negative ? 0 - static_cast<std::uint64_t>(quantity) : static_cast<std::uint64_t>(quantity);
  std::string fraction = std::to_string(magnitude % 10000);
  // The fraction is padded to four digits before trailing zeros are cut, so 500 becomes "0500" and
  // then ".05".
  fraction.insert(0, 4 - fraction.size(), '0');
  while (!fraction.empty() && fraction.back() == '0')
    fraction.pop_back();
  return (negative ? "-" : "") + std::to_string(magnitude / 10000) + (fraction.empty() ? "" : "." + fraction);
}

Quantity hoursQuantity(Time durationMs)
{
  // durationMs / 3,600,000 in ten-thousandths is durationMs / 360.
  const Time duration = std::max<Time>(0, durationMs);
  // Half up: (2d + 360) / 720 is d / 360 rounded half up. 180 ms gives 720 / 720 = 1, and
  // 5,400,000 ms (1.5 h) gives 15000.
  return (duration * 2 + 360) / 720;
}

EInvoiceModel buildEInvoiceModel(const Json& invoice, const EInvoiceSettings& settings, const Json& company,
                                 const Json& customer, const std::string& noActivity)
{
  const Json& sellerCopy = storedMember(invoice, "company", Json::value_t::object);
  const Json& buyerCopy = storedMember(invoice, "customer", Json::value_t::object);
  const std::string customerId = invoiceText(buyerCopy, "id");
  // The current customer record is used only when both ids match and are non-empty. Otherwise the
  // buyer copy is completed from nothing, and its live-filled list stays empty.
  const bool current = !customerId.empty() && invoiceText(customer, "id") == customerId;
  const CompletedParty seller = completedParty(sellerCopy, company);
  const CompletedParty buyer = completedParty(buyerCopy, current ? customer : Json::object());

  EInvoiceModel model;
  model.specificationId = xrechnungSpecificationId;
  model.invoiceNumber = trimmedText(invoice, "number");
  model.issueDate = invoiceInteger(invoice, "issueDate");
  model.invoiceTypeCode = "380";
  // The currency comes from the completed seller record, else EUR.
  model.currency = trimmedText(seller.record, "currency");
  if (model.currency.empty())
    model.currency = "EUR";
  // Without a buyer number, the invoice number serves as the buyer reference.
  model.buyerReference = trimmedText(buyer.record, "number");
  if (model.buyerReference.empty())
    model.buyerReference = model.invoiceNumber;
  model.note = trimmedText(invoice, "note");
  model.sellerLiveFilled = seller.liveFilled;
  model.buyerLiveFilled = buyer.liveFilled;

  const auto smallBusiness = invoice.find("smallBusiness");
  // Only a Json true counts; "true" or 1 do not.
  model.smallBusiness = smallBusiness != invoice.end() && *smallBusiness == true;
  const std::string category = model.smallBusiness ? "E" : "S";
  const Percent rate =
      model.smallBusiness ? 0 : centsOf(storedNumber(invoice, "vatRate").value_or(0)).value_or(0);
  const Cents net = storedCents(invoice, "netTotal");
  // VAT is recomputed from the stored net, not taken from the stored amount.
  const Cents tax = model.smallBusiness ? 0 : taxOf(net, rate);
  const Cents gross = net + tax;
  const auto storedTax = model.smallBusiness ? std::optional<Cents>(0)
                                             : centsOf(storedNumber(invoice, "vatAmount").value_or(NAN));
  const auto storedGross = centsOf(storedNumber(invoice, "grossTotal").value_or(NAN));
  // For a small business the stored VAT amount is not read and counts as 0. The flag is set when
  // either converted stored value differs from the recomputed one.
  model.storedTaxDiffers = storedTax != tax || storedGross != gross;

  for (const Json& group : invoiceGroups(invoice, net, noActivity)) {
    // Lines are numbered from "1" in group order and all share the one VAT category and rate. The
    // quantity is the billable hours in ten-thousandths.
    model.lines.push_back(
        EInvoiceLine{.id = std::to_string(model.lines.size() + 1),
                     .name = trimmedText(group, "activityName"),
                     .quantity = hoursQuantity(invoiceInteger(group, "billableMs").value_or(0)),
                     .unitCode = "HUR",
                     .netPrice = storedCents(group, "hourlyRate"),
                     .lineNetAmount = storedCents(group, "netAmount"),
                     .vatCategory = category,
                     .vatRate = rate});
  }

  const auto term = storedNumber(invoice, "paymentTermDays");
  // The double is first clamped to [-1, 1e6], so the cast to int64 is defined, then to [0,
  // longestTermDays]. A term of 14.7 gives 14; a negative, missing or non-finite term gives 0.
  const std::int64_t termDays =
      term && std::isfinite(*term)
          ? std::clamp<std::int64_t>(static_cast<std::int64_t>(std::clamp(*term, -1.0, 1e6)), 0,
                                     longestTermDays)
          : 0;
  // A due date is set only when there is an issue date and a positive term.
  if (model.issueDate && termDays > 0)
    model.dueDate = addLocalDays(*model.issueDate, static_cast<int>(termDays));

  model.taxes.push_back(
      EInvoiceTax{.category = category,
                  .rate = rate,
                  .taxableAmount = net,
                  .taxAmount = tax,
                  .exemptionReason = model.smallBusiness ? std::string(smallBusinessExemptionReason) : ""});
  // Allowances, charges, prepaid and rounding stay 0, so payable equals gross. lineNetTotal is the
  // stored net rather than the sum of the lines, and the check compares the two.
  model.totals = EInvoiceTotals{.lineNetTotal = net,
                                .taxExclusiveAmount = net,
                                .taxAmount = tax,
                                .taxInclusiveAmount = gross,
                                .payableAmount = gross};

  const std::string name = trimmedText(seller.record, "name");
  const std::string email = trimmedText(seller.record, "email");
  // The seller's name doubles as the contact name, and its email as the electronic address.
  model.seller = EInvoiceParty{
      .name = name,
      .contactName = name,
      .phone = trimmedText(seller.record, "phone"),
      .email = email,
      .vatId = trimmedText(seller.record, "vatId"),
      .electronicAddress = email,
      .address = overlaid(parseAddress(invoiceText(seller.record, "address")), settings.sellerAddress)};
  const std::string buyerEmail = trimmedText(buyer.record, "email");
  const auto buyerOverride = settings.buyerAddresses.find(customerId);
  // The buyer's phone, VAT id and contact name stay empty. Its address override applies only for a
  // non-empty customer id found in the settings.
  model.buyer =
      EInvoiceParty{.name = trimmedText(buyer.record, "name"),
                    .email = buyerEmail,
                    .electronicAddress = buyerEmail,
                    .address = overlaid(parseAddress(invoiceText(buyer.record, "address")),
                                        buyerOverride != settings.buyerAddresses.end() && !customerId.empty()
                                            ? buyerOverride->second
                                            : EInvoiceAddress{})};
  model.payment = EInvoicePayment{.iban = trimmedText(seller.record, "iban"),
                                  .bic = trimmedText(seller.record, "bic"),
                                  .bankName = trimmedText(seller.record, "bank")};
  return model;
}

Json toJson(const EInvoiceModel& model)
{
  // Amounts and rates are written as centsText strings and quantities through quantityText.
  Json lines = Json::array();
  for (const EInvoiceLine& line : model.lines)
    lines.push_back(Json{{"id", line.id},
                         {"name", line.name},
                         {"quantity", quantityText(line.quantity)},
                         {"unitCode", line.unitCode},
                         {"netPrice", centsText(line.netPrice)},
                         {"lineNetAmount", centsText(line.lineNetAmount)},
                         {"vatCategory", line.vatCategory},
                         {"vatRate", centsText(line.vatRate)}});
  Json taxes = Json::array();
  for (const EInvoiceTax& tax : model.taxes)
    taxes.push_back(Json{{"category", tax.category},
                         {"rate", centsText(tax.rate)},
                         {"taxableAmount", centsText(tax.taxableAmount)},
                         {"taxAmount", centsText(tax.taxAmount)},
                         {"exemptionReason", tax.exemptionReason}});
  const EInvoiceTotals& t = model.totals;
  // An absent issue or due date is written as null, as is an unset format.
  const auto optionalTime = [](const std::optional<Time>& at) { return at ? Json(*at) : Json(nullptr); };
  return Json{
      {"specificationId", model.specificationId},
      {"invoiceNumber", model.invoiceNumber},
      {"issueDate", optionalTime(model.issueDate)},
      {"dueDate", optionalTime(model.dueDate)},
      {"invoiceTypeCode", model.invoiceTypeCode},
      {"currency", model.currency},
      {"buyerReference", model.buyerReference},
      {"note", model.note},
      {"smallBusiness", model.smallBusiness},
      {"liveFilled", Json{{"seller", model.sellerLiveFilled}, {"buyer", model.buyerLiveFilled}}},
      {"seller", partyJson(model.seller)},
      {"buyer", partyJson(model.buyer)},
      {"payment",
       Json{{"iban", model.payment.iban}, {"bic", model.payment.bic}, {"bankName", model.payment.bankName}}},
      {"lines", std::move(lines)},
      {"taxes", std::move(taxes)},
      {"totals", Json{{"lineNetTotal", centsText(t.lineNetTotal)},
                      {"allowanceTotal", centsText(t.allowanceTotal)},
                      {"chargeTotal", centsText(t.chargeTotal)},
                      {"taxExclusiveAmount", centsText(t.taxExclusiveAmount)},
                      {"taxAmount", centsText(t.taxAmount)},
                      {"taxInclusiveAmount", centsText(t.taxInclusiveAmount)},
                      {"prepaidAmount", centsText(t.prepaidAmount)},
                      {"roundingAmount", centsText(t.roundingAmount)},
                      {"payableAmount", centsText(t.payableAmount)}}},
      {"format", model.format ? Json(name(*model.format)) : Json(nullptr)},
      {"issueDateText", model.issueDateText},
      {"dueDateText", model.dueDateText}};
}

} // namespace tallyhour
