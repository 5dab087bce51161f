/*
 * Tests the small-business plugin's header contributions and the two views it builds from a loaded
 * store: the gauge panel and the header widget. Each test first calls useInvoices to load a
 * workspace and fix the clock at mid-June 2026. It then builds GaugeInputs from the stored
 * invoices and dunning records and checks the JSON that gaugeView or widgetView returns. Every
 * workspace holds one open entry worth 1,000.00, so the views always have not-yet-invoiced revenue
 * to show beside the invoiced totals.
 */
#include "plugins/small-business/gauge_view.hpp"
#include "plugins/small-business/small_business_plugin.hpp"

#include "core/calendar/local_date.hpp"
#include "core/plugins/registry.hpp"
#include "store_fixture.hpp"

namespace tallyhour::small_business {
namespace {

class SmallBusinessPlugin : public tallyhour::testing::StoreFixture {
protected:
  // Replaces the whole store state with one company, customer, project and entry, plus the given
  // invoices. Dunning records go under the dunning plugin's settings, where dunning::storedRecords
  // reads them. smallBusiness switches the scheme on or off for the company.
  void useInvoices(bool smallBusiness, std::vector<Json> invoices, Json records = Json::object())
  {
    const Json state = {
        {"company", {{"name", "Ada Consulting"}, {"smallBusiness", smallBusiness}}},
        {"customers", {{{"id", "c1"}, {"name", "Acme"}}}},
        {"projects", {{{"id", "web"}, {"name", "Website"}, {"hourlyRate", 80}, {"customerId", "c1"}}}},
        // 12.5 hours at 80: 1,000.00 still open.
        {"entries",
         {{{"id", "e1"}, {"projectId", "web"}, {"startTime", march1}, {"durationMs", 45'000'000}}}},
        {"invoices", Json(std::move(invoices))},
        {"plugins", {{"settings", {{"tallyhour.dunning", {{"records", std::move(records)}}}}}}}};
    load(state.dump());
    // The clock is set after load, so each view sees 15 June 2026 as now. That makes 2026 the
    // gauge's year and 2025 the prior year.
    clock.set(localInstant({2026, 6, 15}, 12, 0));
  }

  // An issued invoice dated 1 March 2026 with the given net and gross totals. Every invoice gets
  // the same number, so tests tell them apart only by id.
  static Json invoice(std::string id, double net, double gross)
  {
    return Json{{"id", std::move(id)}, {"number", "2026-1"},  {"issueDate", march1}, {"createdAt", march1},
                {"netTotal", net},     {"grossTotal", gross}, {"status", "issued"}};
  }

  // Rebuilds the invoice briefs and dunning records from the current store into the members before
  // building the inputs from them. This way each call reflects the latest useInvoices.
  // withPayments false makes the annual widget open "invoices" instead of "dunning".
  GaugeInputs inputs(bool withPayments = true)
  {
    invoices = dunning::InvoiceBriefs(store->state().invoices);
    records = dunning::storedRecords(store->state());
    return {*store, invoices, records, i18n, clock.now(), withPayments};
  }

  dunning::InvoiceBriefs invoices;
  dunning::DunningRecords records;

  static inline const Time march1 = localInstant({2026, 3, 1}, 10, 0);
};

TEST_F(SmallBusinessPlugin, TheActionShowsOnlyInSmallBusinessMode)
{
  // The registry is rebuilt for each mode from the freshly loaded store. The action depends on the
  // mode, but the header widget is offered either way.
  for (const bool smallBusiness : {true, false}) {
    useInvoices(smallBusiness, {});
    std::vector<PluginManifest> plugins;
    plugins.push_back(smallBusinessPlugin());
    PluginRegistry registry(PluginRegistryContext{*store, clock, i18n, WorkspaceType::self_managed, {}},
                            std::move(plugins));
    const Json actions = registry.getHeaderActions();
    EXPECT_EQ(actions.size(), smallBusiness ? 1U : 0U) << actions;
    const Json widgets = registry.getHeaderWidgets();
    ASSERT_EQ(widgets.size(), 1U);
    EXPECT_EQ(widgets[0]["view"], "SmallBusinessHeaderStatus");
    EXPECT_EQ(widgets[0]["panelId"], "gauge");
  }
}

TEST_F(SmallBusinessPlugin, TheGaugeSaysHowMuchIsLeft)
{
  // The gauge counts net, not gross: 20,000 of the 25,000 threshold is 80%. The open 1,000 adds
  // 1,000 / 25,000 = 4% as a second bar segment.
  useInvoices(true, {invoice("i1", 20'000, 23'800)});
  const Json gauge = gaugeView(inputs());
  EXPECT_EQ(gauge["inactiveText"], nullptr);
  const Json& status = gauge["status"];
  EXPECT_EQ(status["title"], "Revenue status 2026");
  EXPECT_EQ(status["used"], "€20,000.00 of €25,000.00");
  EXPECT_EQ(status["percent"], "80%");
  EXPECT_EQ(status["status"], "approaching");
  EXPECT_EQ(status["tone"], "warning");
  EXPECT_EQ(status["statusTitle"], "You are approaching the revenue threshold.");
  EXPECT_EQ(status["statusNote"], "Only €5,000.00 left until the €25,000.00 threshold.");
  EXPECT_EQ(status["barLabel"], "€20,000.00 / €25,000.00 (80%)");
  EXPECT_EQ(status["bar"],
            Json::parse(R"([{"kind":"invoiced","percent":80.0},{"kind":"open","percent":4.0}])"));
  EXPECT_EQ(status["tickPercent"], 80.0);
  EXPECT_EQ(status["noRevenue"], nullptr);
  EXPECT_EQ(status["projected"], nullptr);
  EXPECT_EQ(status["estimates"], "Includes estimated, not yet invoiced revenue.");
  // The second breakdown row is the open, not yet invoiced time from the 12.5-hour entry.
  EXPECT_EQ(status["breakdown"][1]["value"], "€1,000.00");
  EXPECT_EQ(gauge["previousYear"]["title"], "Prior-year turnover 2025");
  EXPECT_EQ(gauge["previousYear"]["warning"], nullptr);
  EXPECT_EQ(gauge["calculation"]["incomplete"], nullptr);
}

TEST_F(SmallBusinessPlugin, StatusTextsAndTones)
{
  struct Case {
    double net;
    const char* tone;
    const char* title;
    const char* note;
  };
  // 1,000 stays far below the threshold and gets the calm tone. 25,000.01 is the smallest amount
  // over the threshold. 100,000.01 crosses the upper ceiling, which picks a different title and
  // note.
  const Case cases[] = {
      {1'000, "accent", "All clear", "Comfortably below the relevant threshold."},
      {25'000.01, "danger", "The relevant revenue threshold has been exceeded.",
       "Above €25,000.00: you will be liable for VAT from next year. The small-business scheme still applies "
       "for this "
       "year."},
      {100'000.01, "danger", "The upper ceiling of €100,000.00 has been exceeded.",
       "You are liable for regular VAT immediately."},
  };
  for (const Case& c : cases) {
    useInvoices(true, {invoice("i1", c.net, c.net)});
    const Json status = gaugeView(inputs())["status"];
    EXPECT_EQ(status["tone"], c.tone) << c.net;
    EXPECT_EQ(status["statusTitle"], c.title) << c.net;
    EXPECT_EQ(status["statusNote"], c.note) << c.net;
  }
  // 24,000 invoiced plus 1,000 open reaches exactly 25,000, and that already produces the
  // projected text.
  useInvoices(true, {invoice("i1", 24'000, 24'000)});
  EXPECT_EQ(
      gaugeView(inputs())["status"]["projected"],
      "Including open (not yet invoiced) items you would reach €25,000.00, above the €25,000.00 threshold.");
}

TEST_F(SmallBusinessPlugin, OutsideTheSchemeThePanelOnlySaysWhereToSwitchItOn)
{
  // With the scheme off, the panel carries only inactiveText and no status, even though an invoice
  // exists.
  useInvoices(false, {invoice("i1", 20'000, 23'800)});
  const Json gauge = gaugeView(inputs());
  EXPECT_EQ(
      gauge["inactiveText"],
      "The revenue gauge is only active in small-business mode. Enable it in Settings under “Tax” to monitor "
      "your annual turnover against the § 19 threshold.");
  EXPECT_EQ(gauge["status"], nullptr);
}

TEST_F(SmallBusinessPlugin, TheWidgetShowsTheGaugeOrTheYearsPayments)
{
  // In small-business mode, the widget shows the gauge's two percentages (80% invoiced, 4% open)
  // and opens the gauge panel.
  useInvoices(true, {invoice("i1", 20'000, 23'800)});
  const Json gauge = widgetView(inputs());
  EXPECT_EQ(gauge["form"], "gauge");
  EXPECT_EQ(gauge["first"], "80%");
  EXPECT_EQ(gauge["second"], "4%");
  EXPECT_EQ(gauge["tone"], "warning");
  EXPECT_EQ(gauge["label"],
            "Revenue status: €20,000.00 / €25,000.00 (80%); plus 4 % from open time entries (forecast)");
  EXPECT_EQ(gauge["opens"], "gauge");

  // Outside the scheme, the widget totals gross amounts for the year. i1 counts as paid because
  // its dunning record has a paidDate, giving 11,900 paid + 1,190 unpaid = 13,090.
  useInvoices(false, {invoice("i1", 10'000, 11'900), invoice("i2", 1'000, 1'190)},
              {{"i1", {{"paidDate", march1}}}});
  const Json annual = widgetView(inputs());
  EXPECT_EQ(annual["form"], "annual");
  EXPECT_EQ(annual["first"], "€11,900.00");
  EXPECT_EQ(annual["second"], "€1,190.00");
  EXPECT_EQ(annual["label"],
            "Annual revenue: €13,090.00 invoiced, of which €11,900.00 paid and €1,190.00 unpaid");
  EXPECT_EQ(annual["opens"], "dunning");
  EXPECT_EQ(widgetView(inputs(false))["opens"], "invoices");

  // With no invoices, both bar segments come out at 0 percent.
  useInvoices(false, {});
  EXPECT_EQ(widgetView(inputs())["bar"],
            Json::parse(R"([{"kind":"paid","percent":0.0},{"kind":"unpaid","percent":0.0}])"));
}

} // namespace
} // namespace tallyhour::small_business
