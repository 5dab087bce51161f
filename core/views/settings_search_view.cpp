/*
 * Answers the settings search box by building a fresh search index on each call. Each visible
 * section adds one entry for itself (its label plus translated keywords), followed by one entry
 * for each of its fields; each plugin section adds one entry after that. A parallel `targets`
 * vector is filled in the same order, so a result's index leads back to the section and field to
 * focus. The search matches terms exactly, with no fuzzy matching, and returns at most `hitLimit`
 * hits. Each hit carries the plain label and the title split into marked pieces.
 */
#include "core/views/settings_search_view.hpp"

#include "core/base/text.hpp"
#include "core/search/search_suggest.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace tallyhour {
namespace {

// Every searchable field: its section, the id of its input in the dialog, the key of its label and
// of the hint below it, which the search reads too.
struct SettingsField {
  // Must equal a name from `visibleSettingsSections` exactly, or the field is never indexed.
  std::string_view section;
  std::string_view id;
  std::string_view labelKey;
  // An empty `hintKey` means the entry's searchable text stays empty.
  std::string_view hintKey = {};
};

// Within a section, fields are indexed in this table's order. Fields of sections the workspace
// type does not show are skipped.
constexpr std::array settingsFields = {
    SettingsField{"general", "settings-language", "settings.general.language"},
    SettingsField{"general", "settings-dark-mode", "settings.general.darkMode"},
    SettingsField{"general", "settings-header-clock", "settings.general.headerClock"},
    SettingsField{"general", "settings-clock-style", "settings.general.clockStyle"},
    SettingsField{"general", "settings-live-help", "settings.general.liveHelp"},
    SettingsField{"general", "settings-live-help-mode", "settings.general.liveHelpMode"},
    SettingsField{"tracking", "settings-time-input", "settings.tracking.timeInput"},
    SettingsField{"tracking", "settings-time-from", "settings.tracking.from"},
    SettingsField{"tracking", "settings-time-to", "settings.tracking.to"},
    SettingsField{"tracking", "settings-minute-step", "settings.tracking.minuteStep"},
    SettingsField{"tracking", "settings-idle", "settings.tracking.idle"},
    SettingsField{"tracking", "settings-idle-minutes", "settings.tracking.idleMinutes"},
    SettingsField{"tracking", "settings-two-columns", "settings.tracking.twoColumns"},
    SettingsField{"tracking", "settings-collapse-notes", "settings.tracking.collapseNotes"},
    SettingsField{"tracking", "settings-calendar-jump", "settings.tracking.calendarJump"},
    SettingsField{"tracking", "settings-confirm-delete", "settings.tracking.confirmDelete"},
    SettingsField{"company", "company-logo", "settings.company.logo"},
    SettingsField{"company", "company-name", "settings.company.name"},
    SettingsField{"company", "company-address", "settings.company.address"},
    SettingsField{"company", "company-email", "settings.company.email"},
    SettingsField{"company", "company-phone", "settings.company.phone"},
    SettingsField{"tax", "tax-vat-id", "settings.tax.vatId"},
    SettingsField{"tax", "tax-small-business", "settings.tax.smallBusiness",
                  "settings.tax.smallBusinessHint"},
    SettingsField{"tax", "tax-vat-rate", "settings.tax.vatRate"},
    SettingsField{"invoicing", "invoice-bank", "settings.invoice.bank"},
    SettingsField{"invoicing", "invoice-iban", "settings.invoice.iban"},
    SettingsField{"invoicing", "invoice-bic", "settings.invoice.bic"},
    SettingsField{"invoicing", "invoice-payment-term", "settings.invoice.paymentTerm"},
    SettingsField{"invoicing", "invoice-prefix", "settings.invoice.prefix"},
    SettingsField{"invoicing", "invoice-next", "settings.invoice.nextNumber"},
    SettingsField{"invoicing", "invoice-items", "settings.invoice.inlineItems",
                  "settings.invoice.inlineItemsHint"},
    SettingsField{"invoicing", "invoice-currency", "settings.invoice.currency",
                  "settings.invoice.currencyHint"},
    SettingsField{"invoicing", "invoice-rounding", "settings.invoice.rounding",
                  "settings.invoice.roundingHint"},
    SettingsField{"customers", "customer-name", "settings.customers.name"},
    SettingsField{"customers", "customer-address", "settings.customers.address"},
    SettingsField{"customers", "customer-email", "settings.customers.email"},
    SettingsField{"customers", "customer-number", "settings.customers.number"},
    SettingsField{"activities", "activity-mode-global", "settings.activities.mode"},
    SettingsField{"activities", "activities-remove-unused", "settings.activities.removeUnused"},
    SettingsField{"backup", "backup-download", "backup.settings.download"},
    SettingsField{"backup", "backup-restore-file", "backup.settings.restoreFile"},
    SettingsField{"backup", "backup-reminder-enabled", "backup.settings.reminderEnabled"},
    SettingsField{"backup", "backup-folder-choose", "backup.settings.folder"},
    SettingsField{"backup", "backup-delete-all", "backup.settings.deleteAll"},
    SettingsField{"security", "security-next", "security.password"},
    SettingsField{"security", "security-encrypt", "security.encryptData"},
};

// The most hits one query returns.
constexpr std::size_t hitLimit = 12;

// The plugin list's texts live with the plugins.
std::string sectionLabel(std::string_view section, const I18n& i18n)
{
  // The plugins section takes its label from the plugins' texts; every other section uses
  // `settings.sections.<section>`.
  return i18n.t(section == "plugins" ? std::string("plugins.settings.title")
                                     : "settings.sections." + std::string(section));
}

std::vector<std::string> sectionKeywords(std::string_view section, const I18n& i18n)
{
  const std::string list = i18n.t(section == "plugins" ? std::string("plugins.settings.keywords")
                                                       : "settings.keywords." + std::string(section));
  std::vector<std::string> keywords;
  std::size_t start = 0;
  // The `<=` also reads the piece after the last comma. For example, "tax, vat,,rate" yields
  // "tax", "vat" and "rate": the empty piece is dropped after trimming. An empty list yields no
  // keywords.
  while (start <= list.size()) {
    const std::size_t end = std::min(list.find(',', start), list.size());
    if (std::string keyword = trim(std::string_view(list).substr(start, end - start)); !keyword.empty())
      keywords.push_back(std::move(keyword));
    start = end + 1;
  }
  return keywords;
}

// Where a hit leads. `fieldId` is nullopt for a section entry; otherwise it views an id in the
// constexpr table, so it outlives the call.
struct Target {
  std::string section;
  std::optional<std::string_view> fieldId;
};

// Items in a plugin's keyword list that are not strings are skipped.
std::vector<std::string> textsOf(const Json& list)
{
  std::vector<std::string> texts;
  for (const Json& text : list) {
    if (text.is_string())
      texts.push_back(text.get<std::string>());
  }
  return texts;
}

} // namespace

Json settingsSearchView(WorkspaceType type, const Json& pluginSections, const I18n& i18n,
                        std::string_view query)
{
  std::vector<SearchEntry> entries;
  std::vector<Target> targets;
  // `entries` and `targets` grow in lockstep. An entry added without its target would send every
  // later hit to the wrong place.
  for (const std::string_view section : visibleSettingsSections(type)) {
    const std::string label = sectionLabel(section, i18n);
    entries.push_back({.title = label, .keywords = sectionKeywords(section, i18n)});
    targets.push_back({std::string(section), std::nullopt});
    for (const SettingsField& field : settingsFields) {
      if (field.section != section)
        continue;
      entries.push_back({.title = i18n.t(field.labelKey),
                         .context = label,
                         .text = field.hintKey.empty() ? std::string() : i18n.t(field.hintKey)});
      targets.push_back({std::string(section), field.id});
    }
  }
  for (const Json& section : pluginSections) {
    // A plugin section without `label`, `keywords`, `hint` or `key` reads them as empty.
    entries.push_back({.title = section.value("label", ""),
                       .keywords = textsOf(section.value("keywords", Json::array())),
                       .text = section.value("hint", "")});
    targets.push_back({section.value("key", ""), std::nullopt});
  }
  const SearchSuggest search(std::move(entries));
  Json hits = Json::array();
  for (const SearchResult& result : search.search(query, {.fuzzy = false, .limit = hitLimit})) {
    // `result.index` counts positions in `entries`, and because of the lockstep filling it is
    // valid for `targets` too.
    const Target& target = targets[result.index];
    Json title = Json::array();
    for (const MarkedText& part : result.title)
      title.push_back(Json{{"text", part.text}, {"hit", part.hit}});
    hits.push_back(Json{{"section", target.section},
                        {"fieldId", target.fieldId ? Json(*target.fieldId) : Json(nullptr)},
                        {"label", search.entries()[result.index].title},
                        {"title", std::move(title)},
                        {"context", result.context}});
  }
  return hits;
}

} // namespace tallyhour
