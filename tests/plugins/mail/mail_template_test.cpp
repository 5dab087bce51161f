/*
 * Checks the template helpers of the mail plugin. fillPlaceholders replaces {{name}} markers from
 * a PlaceholderValues map in one pass, and placeholdersIn lists the markers that remain.
 * invoicePlaceholders derives the values from an invoice, a company record, the settings, the
 * language and a fallback time. storedSubject, storedBody, effectiveSubject and effectiveBody map
 * between what is stored and the language's defaults. Date tests fix TZ so that local calendar
 * days are known.
 */
#include "plugins/mail/mail_template.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace tallyhour::mail {
namespace {

TEST(MailTemplate, FillsKnownNamesOnceAndLeavesTheRest)
{
  // The value for invoiceNumber is itself a marker. It must come out literally, which proves the
  // fill does not rescan inserted text.
  const PlaceholderValues values = {
      {"invoiceNumber", "{{customerName}}"}, {"customerName", "ACME"}, {"dueDate", ""}};
  // Blanks inside the braces are allowed, but names must start with a letter and hold only letters
  // and digits. Unmatched braces and unknown names stay as written. In "{{{customerName}}}" the
  // inner pair is filled and the outer braces remain.
  const std::pair<std::string, std::string> cases[] = {
      {"Invoice {{invoiceNumber}}", "Invoice {{customerName}}"},
      {"{{ customerName }}/{{\tcustomerName}}/{{customerName  }}", "ACME/ACME/ACME"},
      {"due {{dueDate}}.", "due ."},
      {"{{unknown}} {{ 1x }} {{customer-Name}} {customerName} {{customerName}",
       "{{unknown}} {{ 1x }} {{customer-Name}} "
       "{customerName} {{customerName}"},
      {"{{{customerName}}}", "{ACME}"},
      {"", ""},
  };
  for (const auto& [text, filled] : cases)
    EXPECT_EQ(fillPlaceholders(text, values), filled) << text;
}

TEST(MailTemplate, ListsEveryPlaceholderLeftOnce)
{
  // Markers are normalised without blanks and listed once each in order of first appearance. "{{
  // no way }}" is not a name and is not listed.
  EXPECT_EQ(placeholdersIn({"{{a}} {{ b1 }} {{a}}", "{{c}} {{b1}} {{ no way }}"}),
            (std::vector<std::string>{"{{a}}", "{{b1}}", "{{c}}"}));
  EXPECT_TRUE(placeholdersIn({"plain", "{single}"}).empty());
}

class MailTemplateLanguages
    : public ::testing::TestWithParam<std::tuple<Language, std::string, std::string>> {
protected:
  void SetUp() override
  {
    // tzset makes the C library re-read TZ, so every test in the suite formats local dates in the
    // same zone.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
  }
};

// One invoice's subject and body in every language: its formats, nothing left unfilled.
TEST_P(MailTemplateLanguages, DefaultTemplateFilledForAnInvoice)
{
  const auto& [language, subject, bodyPart] = GetParam();
  const I18n i18n(language);
  const Json invoice = {{"number", "RE-7"},
                        {"issueDate", 1767225600000},
                        {"paymentTermDays", 14},
                        {"grossTotal", 1190.5},
                        {"projectName", "Website"},
                        {"company", {{"currency", "EUR"}}},
                        {"customer", {{"name", "ACME"}}}};
  MailSettings settings;
  settings.fromName = "Max";
  // The invoice has an issue date, so the final fallback time of 0 is never used.
  const auto values = invoicePlaceholders(invoice, {{"name", "Studio Nord"}}, settings, i18n, 0);
  EXPECT_EQ(fillPlaceholders(effectiveSubject(settings, i18n), values), subject);
  const auto body = fillPlaceholders(effectiveBody(settings, i18n), values);
  EXPECT_NE(body.find(bodyPart), std::string::npos) << body;
  // The sender name must appear on a line of its own in the default body.
  EXPECT_NE(body.find("\nMax\n"), std::string::npos) << body;
  EXPECT_TRUE(placeholdersIn({body}).empty()) << body;
}

// Each row gives the language, the exact expected subject, and a fragment of the body. Outside
// English, amounts end in a no-break space before the euro sign.
INSTANTIATE_TEST_SUITE_P(EveryLanguage, MailTemplateLanguages,
                         ::testing::Values(std::tuple{Language::de, "Rechnung RE-7 von Studio Nord",
                                                      "Rechnung RE-7 vom 01.01.2026 über 1.190,50\u00a0€"},
                                           std::tuple{Language::en, "Invoice RE-7 from Studio Nord",
                                                      "invoice RE-7 dated Jan 1, 2026 for €1,190.50"},
                                           std::tuple{
                                               Language::fr, "Facture RE-7 de Studio Nord",
                                               "facture RE-7 du 01.01.2026 d’un montant de 1.190,50\u00a0€"},
                                           std::tuple{Language::es, "Factura RE-7 de Studio Nord",
                                                      "factura RE-7 del 01.01.2026 por 1.190,50\u00a0€"},
                                           std::tuple{Language::it, "Fattura RE-7 da Studio Nord",
                                                      "fattura RE-7 del 01.01.2026 di 1.190,50\u00a0€"},
                                           std::tuple{Language::nl, "Factuur RE-7 van Studio Nord",
                                                      "factuur RE-7 van 01.01.2026 voor 1.190,50\u00a0€"}));

TEST(MailTemplate, InvoiceValues)
{
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  const I18n i18n(Language::en);
  MailSettings settings;
  // 2026-03-20 12:00 local: fourteen calendar days later crosses the change to summer time.
  const Json invoice = {{"number", "RE-8"},
                        {"issueDate", 1774004400000},
                        {"paymentTermDays", 14},
                        {"grossTotal", 99.99},
                        {"company", {{"currency", "USD"}}}};
  // With an empty company record and no customer or sender, the name values are empty strings
  // rather than missing.
  auto values = invoicePlaceholders(invoice, Json::object(), settings, i18n, 0);
  EXPECT_EQ(values["invoiceDate"], "Mar 20, 2026");
  EXPECT_EQ(values["dueDate"], "Apr 3, 2026");
  EXPECT_EQ(values["total"], "$99.99");
  EXPECT_EQ(values["customerName"], "");
  EXPECT_EQ(values["companyName"], "");
  EXPECT_EQ(values["senderName"], "");

  // Company: the invoice's copy, else the company record, else the sender name.
  settings.fromName = "Max";
  values = invoicePlaceholders(invoice, {{"name", "Studio"}}, settings, i18n, 0);
  EXPECT_EQ(values["companyName"], "Studio");
  EXPECT_EQ(values["senderName"], "Max");
  values = invoicePlaceholders(invoice, Json::object(), settings, i18n, 0);
  EXPECT_EQ(values["companyName"], "Max");
  settings.fromName = "";
  // The invoice has no issue date, so the last argument supplies the invoice date. A term of 0
  // gives no due date, and the missing gross total gives no total.
  values = invoicePlaceholders({{"company", {{"name", "Copy"}}}, {"paymentTermDays", 0}},
                               {{"name", "Studio"}}, settings, i18n, 1774004400000);
  EXPECT_EQ(values["companyName"], "Copy");
  EXPECT_EQ(values["senderName"], "Copy");
  EXPECT_EQ(values["invoiceDate"], "Mar 20, 2026");
  EXPECT_EQ(values["dueDate"], "");
  EXPECT_EQ(values["total"], "");
}

// The due date is the issue's local calendar day plus the term, whatever the time of day and however
// long the days between are; without a term or an issue date there is none.
TEST(MailTemplate, DueDateCountsLocalCalendarDays)
{
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  const I18n i18n(Language::en);
  struct Case {
    const char* name;
    Json issueDate;
    Json term;
    const char* due;
  };
  // A float term of 14.0 counts like 14, while zero, negative and absent terms give no due date.
  // The noIssueDate case still passes a fallback time, which shows the due date does not use it.
  const Case cases[] = {
      // 14 × 24 hours would end at 00:30 on Apr 4, an hour after summer time began.
      {"lateEveningBeforeSpringChange", 1774045800000, 14, "Apr 3, 2026"},
      // 14 × 24 hours would end at 23:30 on Nov 2, after winter time gave an hour back.
      {"earlyMorningBeforeAutumnChange", 1792449000000, 14, "Nov 3, 2026"},
      {"oneDayOverTheChange", 1774738740000, 1, "Mar 29, 2026"},
      {"termAsFraction", 1774004400000, 14.0, "Apr 3, 2026"},
      {"noTerm", 1774004400000, 0, ""},
      {"negativeTerm", 1774004400000, -3, ""},
      {"termMissing", 1774004400000, nullptr, ""},
      {"noIssueDate", nullptr, 14, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json invoice = {{"number", "RE-9"}};
    // Keys are left out rather than set to null, so the missing cases test absent fields.
    if (!c.issueDate.is_null())
      invoice["issueDate"] = c.issueDate;
    if (!c.term.is_null())
      invoice["paymentTermDays"] = c.term;
    EXPECT_EQ(invoicePlaceholders(invoice, Json::object(), MailSettings{}, i18n, 1774004400000)["dueDate"],
              c.due);
  }
}

TEST(MailTemplate, DefaultsAreStoredEmptySoTheyFollowTheLanguage)
{
  const I18n en(Language::en);
  const I18n de(Language::de);
  // A template that equals the language's default after trimming is stored as empty, so it follows
  // the language later. Any other text is stored unchanged.
  EXPECT_EQ(storedSubject("  " + en.t("mail.defaultSubject") + "\n", en), "");
  EXPECT_EQ(storedBody(en.t("mail.defaultBody"), en), "");
  EXPECT_EQ(storedSubject("Rechnung {{invoiceNumber}}", en), "Rechnung {{invoiceNumber}}");
  MailSettings settings;
  settings.subjectTemplate = storedSubject(en.t("mail.defaultSubject"), en);
  EXPECT_EQ(effectiveSubject(settings, de), "Rechnung {{invoiceNumber}} von {{companyName}}");
  // A stored template of blanks only also falls back to the language's default.
  settings.subjectTemplate = "  \n";
  EXPECT_EQ(effectiveSubject(settings, en), "Invoice {{invoiceNumber}} from {{companyName}}");
  settings.bodyTemplate = "Hi {{customerName}}";
  EXPECT_EQ(effectiveBody(settings, de), "Hi {{customerName}}");
}

} // namespace
} // namespace tallyhour::mail
