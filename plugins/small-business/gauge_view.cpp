/*
 * Builds the JSON for the small-business revenue gauge, its dashboard widget and the cards that
 * explain it. gaugeView and the small-business form of the widget read a RevenueOverview computed
 * from the store, the invoices and the current time. They turn its amounts, percents and status
 * into translated texts. Texts carries the language and the company currency, so every amount is
 * formatted the same way. When the company is not marked as a small business, the gauge gives only
 * an inactive text, and the widget shows the year's paid and unpaid split instead.
 */
#include "plugins/small-business/gauge_view.hpp"

#include "core/i18n/format.hpp"

#include <algorithm>

namespace tallyhour::small_business {
namespace {

// The percent at which the bar draws its tick.
constexpr double warningTick = 80;

struct Texts {
  const I18n& i18n;
  Currency currency;

  // The cents go through centsText to a decimal text, formatted for the language and the company
  // currency.
  std::string money(WideCents cents) const
  {
    return formatMoneyDecimal(i18n.language(), centsText(cents), currency);
  }
  std::string percent(std::int64_t value) const
  {
    return i18n.t("smallBusiness.percent", {{"pct", std::to_string(value)}});
  }
  // Invoiced revenue against relevantThreshold, with the progress percent.
  std::string progress(const RevenueOverview& overview) const
  {
    return i18n.t("smallBusiness.barLabel", {{"used", money(overview.invoicedRevenue)},
                                             {"limit", money(relevantThreshold)},
                                             {"pct", std::to_string(overview.progressPercent)}});
  }
};

// Safe and approaching get their own tones. Critical, exceeded and any other value fall through to
// danger.
std::string_view toneOf(RevenueStatus status)
{
  switch (status) {
  case RevenueStatus::safe:
    return "accent";
  case RevenueStatus::approaching:
    return "warning";
  case RevenueStatus::critical:
  case RevenueStatus::exceeded:
    break;
  }
  return "danger";
}

Json part(std::string_view kind, double percent)
{
  return Json{{"kind", kind}, {"percent", percent}};
}

// The text is produced only when shown, so a hidden line does no translation and comes out as
// null.
Json optionalText(bool shown, const std::function<std::string()>& text)
{
  return shown ? Json(text()) : Json(nullptr);
}

Json statusCard(const RevenueOverview& overview, const Texts& texts)
{
  const I18n& i18n = texts.i18n;
  const std::string status(name(overview.status));
  // One parameter set serves both status texts. The remaining amount never goes below 0, so
  // revenue past relevantThreshold shows 0 remaining.
  const TextParams params{
      {"limit", texts.money(relevantThreshold)},
      {"ceiling", texts.money(hardCeiling)},
      {"remaining", texts.money(std::max<Cents>(0, relevantThreshold - overview.invoicedRevenue))}};
  return Json{
      {"title", i18n.t("smallBusiness.statusTitle", {{"year", std::to_string(overview.currentYear)}})},
      {"used", i18n.t("smallBusiness.usedOfLimit", {{"used", texts.money(overview.invoicedRevenue)},
                                                    {"limit", texts.money(relevantThreshold)}})},
      {"percent", texts.percent(overview.progressPercent)},
      {"bar",
       Json::array({part("invoiced", overview.invoicedFillPercent), part("open", overview.openFillPercent)})},
      {"tickPercent", warningTick},
      {"barLabel", texts.progress(overview)},
      {"status", status},
      {"tone", toneOf(overview.status)},
      {"statusTitle", i18n.t("smallBusiness.status." + status + "Title", params)},
      {"statusNote", i18n.t("smallBusiness.status." + status + "Note", params)},
      {"noRevenue", optionalText(!overview.hasRevenue, [&] { return i18n.t("smallBusiness.noRevenue"); })},
      {"projected", optionalText(overview.projectedExceeds,
                                 [&] {
                                   return i18n.t("smallBusiness.projected",
                                                 {{"projected", texts.money(overview.projectedRevenue)},
                                                  {"limit", texts.money(relevantThreshold)}});
                                 })},
      {"breakdown", Json::array({{{"label", i18n.t("smallBusiness.invoiced")},
                                  {"value", texts.money(overview.invoicedRevenue)}},
                                 {{"label", i18n.t("smallBusiness.stillOpen")},
                                  {"value", texts.money(overview.estimatedOpenRevenue)}}})},
      {"estimates",
       optionalText(overview.hasEstimates, [&] { return i18n.t("smallBusiness.includesEstimates"); })}};
}

// The warning appears only when the overview marks last year's revenue as past relevantThreshold.
Json previousYearCard(const RevenueOverview& overview, const Texts& texts)
{
  const I18n& i18n = texts.i18n;
  return Json{
      {"title", i18n.t("smallBusiness.priorTitle", {{"year", std::to_string(overview.previousYear)}})},
      {"amount", texts.money(overview.previousYearRevenue)},
      {"note", i18n.t("smallBusiness.priorNote")},
      {"warning", optionalText(overview.priorYearExceeded, [&] {
         return i18n.t("smallBusiness.priorExceeded", {{"limit", texts.money(relevantThreshold)}});
       })}};
}

// The incomplete note appears only when the data may be incomplete, and it gives the count of
// unpriced open entries.
Json calculationInfo(const RevenueOverview& overview, const Texts& texts)
{
  const I18n& i18n = texts.i18n;
  return Json{
      {"title", i18n.t("smallBusiness.howTitle")},
      {"rows", Json::array({{{"label", i18n.t("smallBusiness.howInvoiced")},
                             {"text", i18n.t("smallBusiness.howInvoicedText")}},
                            {{"label", i18n.t("smallBusiness.howOpen")},
                             {"text", i18n.t("smallBusiness.howOpenText")}}})},
      {"outside", i18n.t("smallBusiness.outside")},
      {"incomplete", optionalText(overview.dataPossiblyIncomplete, [&] {
         return i18n.t("smallBusiness.incomplete", {{"count", std::to_string(overview.unpricedOpenEntries)}});
       })}};
}

} // namespace

Json gaugeView(const GaugeInputs& inputs)
{
  const WorkspaceState& state = inputs.store.state();
  // When inactive, every card is null and only the inactive text is filled, so the page gets the
  // same keys either way.
  if (!state.company.smallBusiness)
    return Json{{"inactiveText", inputs.i18n.t("smallBusiness.inactive")},
                {"status", nullptr},
                {"previousYear", nullptr},
                {"calculation", nullptr},
                {"disclaimer", nullptr}};
  const Texts texts{inputs.i18n, state.company.currency};
  // The overview is computed only for small businesses.
  const RevenueOverview overview = revenueOverview(inputs.store, inputs.invoices, inputs.now);
  return Json{{"inactiveText", nullptr},
              {"status", statusCard(overview, texts)},
              {"previousYear", previousYearCard(overview, texts)},
              {"calculation", calculationInfo(overview, texts)},
              {"disclaimer", inputs.i18n.t("smallBusiness.disclaimer")}};
}

Json widgetView(const GaugeInputs& inputs)
{
  const WorkspaceState& state = inputs.store.state();
  const Texts texts{inputs.i18n, state.company.currency};
  const I18n& i18n = inputs.i18n;
  // The small-business widget shows the progress and open shares. Its label joins the caption, the
  // progress text and the open share into one line.
  if (state.company.smallBusiness) {
    const RevenueOverview overview = revenueOverview(inputs.store, inputs.invoices, inputs.now);
    const std::string caption = i18n.t("smallBusiness.widget.caption");
    return Json{{"form", "gauge"},
                {"caption", caption},
                {"first", texts.percent(overview.progressPercent)},
                {"second", texts.percent(overview.openPercent)},
                {"bar", Json::array({part("invoiced", overview.invoicedFillPercent),
                                     part("open", overview.openFillPercent)})},
                {"tone", toneOf(overview.status)},
                {"label", caption + ": " + texts.progress(overview) + "; " +
                              i18n.t("smallBusiness.widget.openShare",
                                     {{"pct", std::to_string(overview.openPercent)}})},
                {"opens", "gauge"}};
  }
  const PaidSplit split = paidSplit(inputs.invoices, inputs.records, inputs.now);
  // A zero total would divide by zero, so the scale becomes 1 and both parts show 0 percent. With
  // a total of 400, paid 300 gives 75 and unpaid 100 gives 25.
  const double scale = split.total > 0 ? static_cast<double>(split.total) : 1;
  const std::string caption = i18n.t("smallBusiness.widget.annualCaption");
  // The annual widget always uses the accent tone. It opens dunning when that is available, and
  // invoices otherwise.
  return Json{
      {"form", "annual"},
      {"caption", caption},
      {"first", texts.money(split.paid)},
      {"second", texts.money(split.unpaid)},
      {"bar", Json::array({part("paid", static_cast<double>(split.paid) / scale * 100),
                           part("unpaid", static_cast<double>(split.unpaid) / scale * 100)})},
      {"tone", "accent"},
      {"label", caption + ": " +
                    i18n.t("smallBusiness.widget.annualLabel", {{"total", texts.money(split.total)},
                                                                {"paid", texts.money(split.paid)},
                                                                {"unpaid", texts.money(split.unpaid)}})},
      {"opens", inputs.dunningAvailable ? "dunning" : "invoices"}};
}

} // namespace tallyhour::small_business
