/*
 * Tests the first-run wizard logic against a store set up by StoreFixture, where each test first
 * calls load to choose the stored document. onboardingDue decides whether the wizard is shown, and
 * onboardingView and onboardingCompany build its content. onboardingProblem checks the typed
 * fields, and completeOnboarding validates them and writes the company fields, completion flag and
 * plugin switches in one step. skipOnboarding only marks the wizard done and adds the first-run
 * switches. Refusals come back as errors with a code, a message and optional details.
 */
#include "core/onboarding/onboarding.hpp"

#include "store_fixture.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tallyhour {
namespace {

using Onboarding = testing::StoreFixture;

// Dereferences the enabled map without a check. It is only called after completeOnboarding or
// skipOnboarding, whose results the tests expect to hold a switch map.
Json switches(const WorkspaceState& state)
{
  return *state.plugins.enabled;
}

// Any stored project, customer, company name or address, or the completion flag, means the user
// already has data. Company email and VAT rate do not count.
TEST_F(Onboarding, IsDueOnlyForAnUntouchedWorkspace)
{
  struct Case {
    const char* document;
    bool due;
  };
  const Case cases[] = {
      {"{}", true},
      {R"({"settings":{"onboardingCompleted":true}})", false},
      {R"({"projects":[{"id":"p1","name":"Web"}]})", false},
      {R"({"customers":[{"id":"c1","name":"ACME"}]})", false},
      {R"({"company":{"name":"Studio"}})", false},
      {R"({"company":{"address":"Main St 1"}})", false},
      // What the wizard itself fills in does not count as data.
      {R"({"company":{"email":"a@b.de","vatRate":7}})", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(onboardingDue(load(c.document).state()), c.due) << c.document;
}

// Preselection follows a first-run default where the plugin has one. Consistency-check is on even
// though its current flag is false, smallBusiness is on only for small businesses, and dunning is
// off. A plugin without a default, notes here, follows its current enabled flag.
TEST_F(Onboarding, TheViewPreselectsEachOfferedPluginForBothKindsOfCompany)
{
  load("{}");
  const Json offered = Json::array({Json{{"id", "tallyhour.consistency-check"}, {"enabled", false}},
                                    Json{{"id", "tallyhour.smallBusiness"}, {"enabled", true}},
                                    Json{{"id", "tallyhour.dunning"}, {"enabled", true}},
                                    Json{{"id", "tallyhour.notes"}, {"enabled", true}}});
  const Json plugins = onboardingView(store->state(), offered)["plugins"];
  ASSERT_EQ(plugins.size(), 4u);
  const std::tuple<bool, bool> expected[] = {{true, true}, {false, true}, {false, false}, {true, true}};
  for (std::size_t i = 0; i < plugins.size(); ++i) {
    EXPECT_EQ(plugins[i]["preselected"], std::get<0>(expected[i])) << plugins[i]["id"];
    EXPECT_EQ(plugins[i]["preselectedWhenSmallBusiness"], std::get<1>(expected[i])) << plugins[i]["id"];
  }
  EXPECT_EQ(onboardingView(store->state(), offered)["due"], true);
}

// The profile shown to the wizard treats a stored VAT rate or payment term of 0 as unset and
// offers 19 and 14 instead. It leaves out the logo and gives empty text for missing fields.
TEST_F(Onboarding, StartsFromTheProfileWithDefaultsForZeroRateAndTerm)
{
  load(R"({"company":{"name":"Studio","vatRate":0,"paymentTermDays":0,"currency":"USD","logo":"x"}})");
  EXPECT_EQ(onboardingCompany(store->state().company), (Json{{"name", "Studio"},
                                                             {"email", ""},
                                                             {"address", ""},
                                                             {"currency", "USD"},
                                                             {"paymentTermDays", 14},
                                                             {"smallBusiness", false},
                                                             {"vatRate", 19},
                                                             {"invoiceNumberPrefix", ""}}));
  load(R"({"company":{"vatRate":7,"paymentTermDays":30}})");
  const Json fields = onboardingCompany(store->state().company);
  EXPECT_EQ(fields["vatRate"], 7);
  EXPECT_EQ(fields["paymentTermDays"], 30);
}

// Only the wizard's own fields are copied, so iban stays empty and nextInvoiceNumber stays 1. With
// no offered list, the switches are the first-run defaults: consistency-check on, smallBusiness
// following the company flag, and the rest off.
TEST_F(Onboarding, FinishingStoresTheCompanyFieldsAndTheFirstRunSwitches)
{
  load("{}");
  const Json company{{"name", "Studio Nord"},
                     {"email", "hi@studio.test"},
                     {"address", "Hafen 1\n20457 Hamburg"},
                     {"currency", "USD"},
                     {"paymentTermDays", 30},
                     {"smallBusiness", false},
                     {"vatRate", 7.5},
                     {"invoiceNumberPrefix", "2026-"},
                     // Fields outside the wizard are not taken from it.
                     {"iban", "DE00"},
                     {"nextInvoiceNumber", 99}};
  ASSERT_TRUE(completeOnboarding(*store, company, Json::object(), {}));
  const auto& state = store->state();
  EXPECT_EQ(state.company.name, "Studio Nord");
  EXPECT_EQ(state.company.email, "hi@studio.test");
  EXPECT_EQ(state.company.address, "Hafen 1\n20457 Hamburg");
  EXPECT_EQ(state.company.currency, Currency::USD);
  EXPECT_EQ(state.company.paymentTermDays, 30);
  EXPECT_EQ(state.company.vatRate, 7.5);
  EXPECT_EQ(state.company.invoiceNumberPrefix, "2026-");
  EXPECT_EQ(state.company.iban, "");
  EXPECT_EQ(state.company.nextInvoiceNumber, 1);
  EXPECT_TRUE(state.settings.onboardingCompleted);
  EXPECT_EQ(switches(state), (Json{{"tallyhour.consistency-check", true},
                                   {"tallyhour.smallBusiness", false},
                                   {"tallyhour.expenses", false},
                                   {"tallyhour.e-invoice", false},
                                   {"tallyhour.dunning", false}}));
  EXPECT_FALSE(onboardingDue(state));
}

// Declaring a small business forces a VAT rate of 0 whatever rate was sent, and turns its plugin
// on.
TEST_F(Onboarding, SmallBusinessZeroesTheVatRateAndSwitchesItsPluginOn)
{
  load("{}");
  ASSERT_TRUE(completeOnboarding(*store, Json{{"smallBusiness", true}, {"vatRate", 19}}, Json::object(), {}));
  EXPECT_TRUE(store->state().company.smallBusiness);
  EXPECT_EQ(store->state().company.vatRate, 0);
  EXPECT_EQ(switches(store->state())["tallyhour.smallBusiness"], true);
}

// Resolution traced per id: expenses takes the user's toggle over its default off, mail takes the
// toggle over its stored false, dunning has no toggle and takes its default off, and notes keeps
// its stored true. First-run ids that are not offered are not added here.
TEST_F(Onboarding, OfferedPluginsTakeTheUsersToggleThenTheDefaultThenTheirState)
{
  load(R"({"plugins":{"enabled":{"tallyhour.notes":true,"tallyhour.mail":false}}})");
  const std::vector<std::string> offered = {"tallyhour.expenses", "tallyhour.dunning", "tallyhour.notes",
                                            "tallyhour.mail"};
  ASSERT_TRUE(completeOnboarding(*store, Json::object(),
                                 Json{{"tallyhour.expenses", true}, {"tallyhour.mail", true}}, offered));
  EXPECT_EQ(switches(store->state()), (Json{{"tallyhour.notes", true},
                                            {"tallyhour.mail", true},
                                            {"tallyhour.expenses", true},
                                            {"tallyhour.dunning", false}}));
}

// Type errors name the field. The payment term distinguishes negative values from non-whole, too
// large (100001) or overflowing text. The VAT rate distinguishes out of range, non-numeric text
// and a non-number type. Switches must name offered plugins and be booleans. Every refusal carries
// the code invalidOnboarding.
TEST_F(Onboarding, RefusesBadInputAndChangesNothing)
{
  load("{}");
  const std::vector<std::string> offered = {"tallyhour.expenses"};
  struct Case {
    Json company;
    Json switches;
    const char* message;
  };
  const Case cases[] = {
      {Json::array(), Json::object(), "The company details must be an object"},
      {Json{{"name", 5}}, Json::object(), "Invalid company field: name"},
      {Json{{"currency", "GBP"}}, Json::object(), "Invalid company field: currency"},
      {Json{{"smallBusiness", "yes"}}, Json::object(), "Invalid company field: smallBusiness"},
      {Json{{"paymentTermDays", -1}}, Json::object(), "The payment term must not be negative"},
      {Json{{"paymentTermDays", "14,5"}}, Json::object(), "The payment term must be a whole number of days"},
      {Json{{"paymentTermDays", 100'001}}, Json::object(), "The payment term must be a whole number of days"},
      {Json{{"paymentTermDays", "1e400"}}, Json::object(), "The payment term must be a whole number of days"},
      {Json{{"vatRate", 100.1}}, Json::object(), "The VAT rate must lie between 0 and 100"},
      {Json{{"vatRate", "19%"}}, Json::object(), "The VAT rate must be a number"},
      {Json{{"vatRate", true}}, Json::object(), "Invalid company field: vatRate"},
      {Json{{"name", "A"}}, Json::array(), "The plugin switches must be an object"},
      {Json{{"name", "A"}}, Json{{"tallyhour.team", true}}, "Plugin is not offered: tallyhour.team"},
      {Json{{"name", "A"}}, Json{{"tallyhour.expenses", 1}},
       "Plugin switch must be a boolean: tallyhour.expenses"},
  };
  for (const auto& c : cases) {
    const Error refused =
        expectRefused([&] { return completeOnboarding(*store, c.company, c.switches, offered); });
    EXPECT_EQ(refused.code, "invalidOnboarding");
    EXPECT_EQ(refused.message, c.message);
  }
}

// The wizard's numbers as typed: a decimal comma or point, blanks around; the VAT rate kept with one
// decimal. The wizard asks before it leaves the step, and finishing stores what the check read.
TEST_F(Onboarding, NumbersAreReadAsTypedAndCheckedBeforeTheWizardMovesOn)
{
  // problem names the field onboardingProblem should report, or is empty when the input is
  // acceptable.
  struct Case {
    Json company;
    std::optional<std::string> problem;
    double vatRate; // stored, when there is no problem
    std::int64_t paymentTermDays;
  };
  // Traced: a decimal comma reads as a point, so "19,5" gives 19.5. The rate keeps one decimal, so
  // 7.25 gives 7.3 and 19.04 gives 19.0. The term must be whole and non-empty. A bad company field
  // reports "company". For a small business the VAT text is not checked, since the rate becomes 0.
  const Case cases[] = {
      {Json{{"paymentTermDays", " 30 "}, {"vatRate", "19,5"}}, std::nullopt, 19.5, 30},
      {Json{{"paymentTermDays", "0"}, {"vatRate", "7.25"}}, std::nullopt, 7.3, 0},
      {Json{{"paymentTermDays", 14}, {"vatRate", 19.04}}, std::nullopt, 19.0, 14},
      {Json{{"paymentTermDays", "14,5"}, {"vatRate", "19"}}, "paymentTermDays", 0, 0},
      {Json{{"paymentTermDays", ""}, {"vatRate", "19"}}, "paymentTermDays", 0, 0},
      {Json{{"paymentTermDays", "14"}, {"vatRate", "abc"}}, "vatRate", 0, 0},
      {Json{{"paymentTermDays", "14"}, {"vatRate", "-1"}}, "vatRate", 0, 0},
      {Json{{"name", 5}}, "company", 0, 0},
      {Json{{"smallBusiness", true}, {"paymentTermDays", "7"}, {"vatRate", "abc"}}, std::nullopt, 0, 7},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(onboardingProblem(c.company), c.problem) << c.company.dump();
    load("{}");
    const auto done = completeOnboarding(*store, c.company, Json::object(), {});
    // The pre-check and the finish step must agree: completion succeeds exactly when
    // onboardingProblem reports nothing.
    EXPECT_EQ(done.has_value(), !c.problem) << c.company.dump();
    if (!done) {
      // Errors without a field detail are reported as a problem with the whole company object.
      const auto field = done.error().details.find("field");
      EXPECT_EQ(field == done.error().details.end() ? "company" : field->second, c.problem.value_or(""));
      continue;
    }
    EXPECT_DOUBLE_EQ(store->state().company.vatRate, c.vatRate) << c.company.dump();
    EXPECT_EQ(store->state().company.paymentTermDays, c.paymentTermDays == 0 ? 14 : c.paymentTermDays)
        << "a stored 0 reads as the default";
  }
}

// The stored company, including its small-business flag and zero VAT rate, stays unchanged. The
// existing notes switch survives, and the first-run defaults are added next to it, with
// smallBusiness on because the company is one.
TEST_F(Onboarding, SkippingSetsOnlyTheFirstRunDefaultsAndCompletes)
{
  load(R"({"company":{"smallBusiness":true,"vatRate":0},"plugins":{"enabled":{"tallyhour.notes":true}}})");
  const CompanyProfile before = store->state().company;
  skipOnboarding(*store);
  EXPECT_EQ(store->state().company, before);
  EXPECT_TRUE(store->state().settings.onboardingCompleted);
  EXPECT_EQ(switches(store->state()), (Json{{"tallyhour.notes", true},
                                            {"tallyhour.consistency-check", true},
                                            {"tallyhour.smallBusiness", true},
                                            {"tallyhour.expenses", false},
                                            {"tallyhour.e-invoice", false},
                                            {"tallyhour.dunning", false}}));
}

} // namespace
} // namespace tallyhour
