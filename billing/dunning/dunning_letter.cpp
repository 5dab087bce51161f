/*
 * Builds the reminder letter for an overdue invoice and renders it two ways. dunningLetter fills a
 * DunningLetter with translated texts, formatted amounts, bank rows and the sender and recipient
 * blocks, taking the customer from letterCustomer. letterText joins those fields into plain text.
 * buildDunningLetterPdf hands them to LetterLayout, which draws them top to bottom on a
 * DocumentCanvas before the page footers are added. Both renderers read only the prepared letter,
 * so all wording and number formatting is settled in dunningLetter.
 */
#include "billing/dunning/dunning_letter.hpp"

#include "billing/invoices/invoice_queries.hpp"
#include "core/base/join.hpp"
#include "core/base/text.hpp"
#include "core/i18n/format.hpp"
#include "core/store/invoice_index.hpp"

#include <algorithm>

namespace tallyhour::dunning {
namespace {

using namespace document;

// The left edge of the bank rows' value column, in mm, so values line up to the right of the
// labels at leftX.
constexpr double bankValueX = 60;
// The payment text style in bold, used only for the company name under the regards.
constexpr TextStyle companySignature{styles::payment.sizePt, true, styles::payment.colour};

// The translation key for a level's own wording; for example, level 2 with "Subject" gives
// "dunning.letter.level2Subject".
std::string levelKey(int level, std::string_view text)
{
  return "dunning.letter.level" + std::to_string(level) + std::string(text);
}

void appendLines(std::vector<std::string>& lines, std::initializer_list<std::string_view> more)
{
  lines.insert(lines.end(), more.begin(), more.end());
}

// Draws one letter in a single pass, advancing y by the height each block returns plus fixed gaps
// in mm. It keeps references, so the canvas and the letter must outlive it.
class LetterLayout {
public:
  LetterLayout(DocumentCanvas& canvas, const DunningLetter& letter) : canvas_(canvas), letter_(letter) {}

  void draw();

private:
  // Returns the height that drawWrapped used, which callers add to y.
  double wrapped(std::string_view text, double y, const TextStyle& style)
  {
    return canvas_.drawWrapped(text, leftX, y, contentWidth, style);
  }
  double amountRows(double y);

  DocumentCanvas& canvas_;
  const DunningLetter& letter_;
};

// Every row but the last gets 2 pt above it. The last row is the total: it gets a full-width ink
// rule just below the current y, 5 pt above its text, and the grand style for both label and
// amount. Amounts end at rightX. With a single row, that row is drawn as the total.
double LetterLayout::amountRows(double y)
{
  const auto& rows = letter_.amounts;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const bool total = i + 1 == rows.size();
    if (total) {
      canvas_.rule(y + 0.5 * pt, leftX, rightX, ink, 1);
      y += 5 * pt;
    } else {
      y += 2 * pt;
    }
    const TextStyle& label = total ? styles::grand : styles::totalLabel;
    canvas_.draw(rows[i].first, leftX, y, label);
    canvas_.draw(rows[i].second, rightX, y, total ? styles::grand : styles::totalValue, Align::right);
    // The advance uses the label style's line height, so the total row moves down by the larger
    // grand line.
    y += label.lineHeight() + 2 * pt;
  }
  return y;
}

void LetterLayout::draw()
{
  // The letterhead returns the y below it, and the address block starts there.
  double y =
      drawAddressBlock(canvas_, drawLetterhead(canvas_, letter_.sender), letter_.sender, letter_.recipient);
  y += 12;
  y += wrapped(letter_.subject, y, styles::title);
  y += 6;
  y += wrapped(letter_.salutation, y, styles::payment);
  y += 3;
  y += wrapped(letter_.intro, y, styles::payment);
  y += 6;
  y = amountRows(y);
  y += 8;
  y += wrapped(letter_.paymentRequest, y, styles::payment);
  y += 4;
  // Bank rows are drawn as label and value pairs; the bank heading appears only in letterText.
  if (!letter_.bankRows.empty()) {
    for (const auto& [label, value] : letter_.bankRows) {
      canvas_.draw(label, leftX, y, styles::metaLabel);
      canvas_.draw(value, bankValueX, y, styles::metaValue);
      y += styles::metaValue.lineHeight();
    }
    y += 4;
  }
  y += wrapped(letter_.closing, y, styles::payment);
  y += 6;
  y += wrapped(letter_.regards, y, styles::payment);
  // The height is not needed, since nothing follows on the page before the footers.
  wrapped(letter_.companyName, y, companySignature);
}

} // namespace

Customer letterCustomer(const Json& invoice, const WorkspaceState& state)
{
  // A missing or non-object customer copy becomes an empty object, so every field is read from
  // nothing.
  const auto copy = invoice.find("customer");
  const Json stored = copy != invoice.end() && copy->is_object() ? *copy : Json::object();
  Customer customer{.id = invoiceText(stored, "id"),
                    .name = invoiceText(stored, "name"),
                    .address = invoiceText(stored, "address"),
                    .email = invoiceText(stored, "email"),
                    .number = invoiceText(stored, "number")};
  // Without an id there is no record to look up, and the invoice's copy is used as it stands. With
  // an id, a customer still in the workspace replaces the copy as a whole, so its current name,
  // address and email win; a customer no longer there falls back to the copy.
  if (customer.id.empty())
    return customer;
  const auto current = std::ranges::find(state.customers, customer.id, &Customer::id);
  return current == state.customers.end() ? customer : *current;
}

DunningLetter dunningLetter(const Json& invoice, const Reminder& reminder, const WorkspaceState& state,
                            const I18n& i18n)
{
  const Language language = i18n.language();
  const Currency currency = invoiceCurrency(invoice);
  // Amounts use the invoice's currency but the interface language's number format.
  const auto money = [&](WideCents cents) {
    return formatMoneyDecimal(language, centsText(cents), currency);
  };
  const auto date = [&](Time at) { return formatDateMedium(language, at); };
  const CompanyProfile& company = state.company;
  const Customer customer = letterCustomer(invoice, state);
  // The same day count goes into both the intro and the interest label.
  const std::string days = std::to_string(reminder.daysOverdue);

  DunningLetter letter;
  letter.level = reminder.level;
  letter.number = invoiceText(invoice, "number");
  letter.subject = i18n.t(levelKey(reminder.level, "Subject"), {{"number", letter.number}});
  letter.salutation = i18n.t("dunning.letter.salutation");
  letter.intro = i18n.t(levelKey(reminder.level, "Intro"),
                        {{"number", letter.number},
                         {"issueDate", date(clampedTime(invoiceInteger(invoice, "issueDate").value_or(0)))},
                         {"dueDate", reminder.dueDay ? date(localMidnight(*reminder.dueDay)) : std::string()},
                         {"days", days}});
  // The principal comes first and the total always last. Interest and the flat fee appear only for
  // chargeable reminders, and only when positive.
  letter.amounts.emplace_back(i18n.t("dunning.letter.principalLabel"), money(reminder.principal));
  if (reminder.chargeable && reminder.interest > 0)
    letter.amounts.emplace_back(
        i18n.t("dunning.letter.interestLabel",
               {{"rate", formatNumber(language, amountOf(reminder.interestRateHundredths), 0, 2)},
                {"days", days}}),
        money(reminder.interest));
  if (reminder.chargeable && reminder.flatFee > 0)
    letter.amounts.emplace_back(i18n.t("dunning.letter.flatFeeLabel"), money(reminder.flatFee));
  letter.amounts.emplace_back(i18n.t("dunning.letter.totalLabel"), money(reminder.total));
  letter.paymentRequest = i18n.t("dunning.letter.paymentRequest",
                                 {{"total", money(reminder.total)}, {"deadline", date(reminder.deadline)}});
  // Bank rows are built only when the IBAN is non-blank after trimming. The bank name and BIC are
  // optional, and the invoice number serves as the payment reference.
  if (!trim(company.iban).empty()) {
    letter.bankHeading = i18n.t("dunning.letter.bankHeading");
    if (!company.bank.empty())
      letter.bankRows.emplace_back(i18n.t("dunning.letter.bank"), company.bank);
    letter.bankRows.emplace_back("IBAN", company.iban);
    if (!company.bic.empty())
      letter.bankRows.emplace_back("BIC", company.bic);
    letter.bankRows.emplace_back(i18n.t("dunning.letter.purpose"), letter.number);
  }
  letter.closing = i18n.t(levelKey(reminder.level, "Closing"));
  letter.regards = i18n.t("dunning.letter.regards");
  letter.companyName = company.name;
  letter.sender = {.name = company.name,
                   .addressLines = addressLines(company.address),
                   .phoneLine = company.phone.empty() ? std::string()
                                                      : i18n.t("invoiceDocument.phone") + " " + company.phone,
                   .email = company.email,
                   .logo = company.logo};
  letter.recipient = {.name = customer.name, .addressLines = addressLines(customer.address)};
  // Footer details hold only what the company has filled in: the address joined on one line, the
  // VAT id and the email.
  if (const std::string address = joinNonEmpty(letter.sender.addressLines, ", "); !address.empty())
    letter.footerDetails.push_back(address);
  if (!company.vatId.empty())
    letter.footerDetails.push_back(i18n.t("invoiceDocument.vatId") + ": " + company.vatId);
  if (!company.email.empty())
    letter.footerDetails.push_back(company.email);
  letter.fileName = i18n.t("dunning.letter.filename",
                           {{"level", std::to_string(reminder.level)}, {"number", letter.number}});
  // Trimmed so that the mail recipient carries no stray spaces.
  letter.customerEmail = trim(customer.email);
  return letter;
}

std::string letterText(const DunningLetter& letter, LetterHeader header)
{
  std::vector<std::string> lines;
  // The address header is the recipient name and address lines, then the subject between blank
  // lines; mails start straight at the salutation.
  if (header == LetterHeader::address) {
    lines.push_back(letter.recipient.name);
    lines.insert(lines.end(), letter.recipient.addressLines.begin(), letter.recipient.addressLines.end());
    appendLines(lines, {"", letter.subject, ""});
  }
  appendLines(lines, {letter.salutation, "", letter.intro, ""});
  for (const auto& [label, amount] : letter.amounts)
    lines.push_back(label + ": " + amount);
  appendLines(lines, {"", letter.paymentRequest});
  if (!letter.bankRows.empty()) {
    appendLines(lines, {"", letter.bankHeading});
    for (const auto& [label, value] : letter.bankRows)
      lines.push_back(label + ": " + value);
  }
  appendLines(lines, {"", letter.closing, "", letter.regards, letter.companyName});
  // lines always holds at least the salutation block, so front() has an element. The lines are
  // joined with "\n", with none trailing.
  std::string text = lines.front();
  for (std::size_t i = 1; i < lines.size(); ++i)
    text += "\n" + lines[i];
  return text;
}

[[nodiscard]] Result<std::string> buildDunningLetterPdf(const DunningLetter& letter, const I18n& i18n,
                                                        const FontFiles& fonts)
{
  // TRY returns a failure to create the canvas as this function's error.
  DocumentCanvas canvas = TRY(DocumentCanvas::create(fonts));
  LetterLayout(canvas, letter).draw();
  // Footers are drawn after the content, once the page count is known, so each footer gets its
  // page and the total in the interface language.
  drawPageFooters(canvas, letter.companyName, letter.footerDetails, [&](int page, int total) {
    return i18n.t("invoiceDocument.page", {{"page", std::to_string(page)}, {"total", std::to_string(total)}});
  });
  return canvas.pdf().finish();
}

} // namespace tallyhour::dunning
