/*
 * Wires the dunning plugin into the host: the manifest with its panel, two text commands and the
 * mail:sent hook, and DunningBook, which handles payments, reminder letters and mails against the
 * plugin's stored settings. The hook and text commands rebuild a WorkspaceState from the Plugin
 * API on every call and build a book over freshly read data. The panel's commands build their
 * books over a cache instead. Book operations first resolve the invoice with item() and, where a
 * letter is involved, check it through letter(). Writes end in store(), which records in written_
 * what it wrote so the caller can update its own copy.
 */
#include "plugins/dunning/dunning_plugin.hpp"

#include "billing/dunning/dunning_letter.hpp"
#include "billing/invoice_document/invoice_pdf.hpp"
#include "billing/invoices/invoice_queries.hpp"
#include "core/base/base64.hpp"
#include "core/base/text.hpp"
#include "core/model/normalise.hpp"
#include "core/store/invoice_index.hpp"

#include <algorithm>

namespace tallyhour::dunning {
namespace {

constexpr std::string_view settingsKey = "settings";
constexpr std::string_view recordsKey = "records";

// Returns this plugin's object from the settings, or a shared empty object when the entry is
// missing or not an object, so callers can look up keys without further checks.
const Json& storedPluginSettings(const WorkspaceState& state)
{
  static const Json none = Json::object();
  const Json& all = *state.plugins.settings;
  const auto found = all.find(pluginId);
  return found == all.end() || !found->is_object() ? none : *found;
}

// Builds an Error from a code and a message, leaving its third part empty.
Error refusal(std::string_view code, std::string message)
{
  return Error{std::string(code), std::move(message), {}};
}

// What hooks and text commands read of the workspace through the Plugin API: invoices, customers,
// the company and this plugin's settings.
WorkspaceState stateFromApi(PluginApi& api)
{
  WorkspaceState state;
  std::vector<Json> invoices;
  for (const Json& invoice : api.getInvoices())
    invoices.push_back(invoice);
  state.invoices = InvoiceList(std::move(invoices));
  std::vector<Customer> customers;
  for (const Json& customer : api.getCustomers())
    customers.push_back({.id = invoiceText(customer, "id"),
                         .name = invoiceText(customer, "name"),
                         .address = invoiceText(customer, "address"),
                         .email = invoiceText(customer, "email"),
                         .number = invoiceText(customer, "number")});
  state.customers = CustomerList(std::move(customers));
  state.company = normaliseCompany(api.getCompany());
  Json settings = Json::object();
  // Only this plugin's entry is placed, under pluginId, which is where storedPluginSettings looks;
  // with no settings from the API the key is absent and the stored settings read as empty.
  if (auto own = api.getPluginSettings())
    settings[std::string(pluginId)] = std::move(*own);
  state.plugins.settings = SharedValue<Json>(std::move(settings));
  return state;
}

// Hooks and text commands never look at the entries.
const EntryIndex& noEntries()
{
  static const EntryIndex none;
  return none;
}

// The words of a command line: texts as they are, numbers in their shortest form.
std::string commandLine(const Json& args)
{
  std::vector<std::string> words;
  if (args.is_array())
    for (const Json& arg : args)
      words.push_back(arg.is_string()   ? arg.get<std::string>()
                      : arg.is_number() ? arg.dump()
                                        : std::string());
  std::string line;
  for (const std::string& word : words)
    line += (line.empty() ? "" : " ") + word;
  return trim(line);
}

[[nodiscard]] Result<Json> summaryCommand(const CommandContext&, PluginApi& api)
{
  // Nothing is cached here: each call reads the workspace afresh and computes the whole list only
  // to total its open and overdue invoices.
  const WorkspaceState state = stateFromApi(api);
  const DunningData data = readDunningData(state);
  const InvoiceBriefs invoices(state.invoices);
  const DunningBook book(api, {state, noEntries(), invoices, data});
  const Receivables figures = receivablesOf(dunningItems(book.inputs()));
  const Currency currency = state.company.currency;
  const I18n& i18n = api.i18n();
  return Json(
      i18n.t("dunning.commandAnswer", {{"openCount", std::to_string(figures.openCount)},
                                       {"openAmount", moneyText(i18n, figures.openAmount, currency)},
                                       {"overdueCount", std::to_string(figures.overdueCount)},
                                       {"overdueAmount", moneyText(i18n, figures.overdueAmount, currency)}}));
}

[[nodiscard]] Result<Json> letterCommand(const CommandContext& context, PluginApi& api)
{
  const std::string number = commandLine(context.args);
  const WorkspaceState state = stateFromApi(api);
  const DunningData data = readDunningData(state);
  const InvoiceBriefs invoices(state.invoices);
  DunningBook book(api, {state, noEntries(), invoices, data});
  const auto items = dunningItems(book.inputs());
  const auto found = std::ranges::find_if(items, [&](const DunningItem& item) {
    // Only open invoices match, by trimmed number, and an empty command line matches none, so it
    // gets the not-found answer.
    return item.standing.open && !number.empty() && trim(invoiceText(item.invoice(), "number")) == number;
  });
  if (found == items.end())
    return Json(api.i18n().t("dunning.letterNotFound", {{"number", number}}));
  // The letter is for the level after the last one recorded on the invoice.
  const int level = nextLevel(*found->record);
  TRY(book.downloadLetter(invoiceText(found->invoice(), "id"), level));
  return Json(api.i18n().t("dunning.letterAnswer", {{"level", std::to_string(level)},
                                                    {"number", invoiceText(found->invoice(), "number")}}));
}

[[nodiscard]] Result<Json> mailSentHook(const Json& event, PluginApi& api)
{
  const WorkspaceState state = stateFromApi(api);
  const DunningData data = readDunningData(state);
  const InvoiceBriefs invoices(state.invoices);
  const auto notice = TRY(DunningBook(api, {state, noEntries(), invoices, data}).mailSent(event));
  // Without a notice the event was not recorded, so the hook answers null and shows nothing.
  if (!notice)
    return Json(nullptr);
  api.showNotice(*notice, "success", Json::object());
  return Json(*notice);
}

} // namespace

DunningData readDunningData(const WorkspaceState& state)
{
  const Json& stored = storedPluginSettings(state);
  // A missing key resolves to a static null Json, so readSettings and readRecords always receive a
  // value.
  const auto member = [&](std::string_view key) {
    static const Json none;
    const auto found = stored.find(key);
    return found == stored.end() ? std::cref(none) : std::cref(*found);
  };
  DunningData data{readSettings(member(settingsKey)), readRecords(member(recordsKey))};
  // True only when both stored parts equal their normalised form; store() then patches single
  // keys, and otherwise rewrites the plugin's settings whole.
  data.storedAsRead =
      member(settingsKey).get() == toJson(data.settings) && member(recordsKey).get() == toJson(data.records);
  return data;
}

PluginManifest dunningPlugin()
{
  Json manifest = {
      {"id", pluginId},
      {"nameKey", "dunning.name"},
      {"version", "0.15.23"},
      {"workspaceTypes", Json::array({"self_managed"})},
      {"enabledByDefault", true},
      {"descriptionKey", "dunning.description"},
      {"icon", "bell"},
      {"guideTopicId", "dunning"},
      {"headerActions", Json::array({{{"id", "open-dunning"},
                                      {"labelKey", "dunning.openDunning"},
                                      {"icon", "bell"},
                                      {"panelId", "dunning"},
                                      {"helpId", "tallyhour.dunning.open"},
                                      {"order", 46}}})},
      {"panels", Json::array({{{"id", "dunning"},
                               {"titleKey", "dunning.panelTitle"},
                               {"icon", "bell"},
                               {"view", "DunningPanel"},
                               {"wide", true},
                               {"contentLayout", "workspace"}}})},
      {"hooks", Json::array({"mail:sent"})},
      {"commands", Json::array({{{"id", "dunning"},
                                 {"aliases", Json::array({"mahnwesen", "overdue"})},
                                 {"labelKey", "dunning.commandLabel"},
                                 {"descriptionKey", "dunning.commandDescription"}},
                                {{"id", "dunning-letter"},
                                 {"aliases", Json::array({"mahnung"})},
                                 {"labelKey", "dunning.letterLabel"},
                                 {"descriptionKey", "dunning.letterDescription"},
                                 {"usage", "dunning-letter <invoiceNumber>"}}})},
  };
  PluginCode code;
  // These keys are the ids the manifest declares for its commands and hook.
  code.commands.emplace("dunning", summaryCommand);
  code.commands.emplace("dunning-letter", letterCommand);
  code.hooks.emplace("mail:sent", mailSentHook);
  return PluginManifest{.manifest = std::move(manifest), .code = std::move(code)};
}

[[nodiscard]] Result<DunningItem> DunningBook::item(std::string_view invoiceId) const
{
  // Linear scan that stops at the first match; canceled invoices count as not found, and the
  // standing is computed for today's date.
  for (const InvoiceBrief* invoice : invoices_.all())
    if (invoice->id == invoiceId && !invoice->canceled) {
      const DunningRecord& record = recordOf(data_.records, invoiceId);
      return DunningItem{invoice, &record,
                         standingOf(*invoice, record, data_.settings, dayOf(api_.clock().now()))};
    }
  return std::unexpected(refusal("invoiceNotFound", api_.i18n().t("invoices.errors.invoiceNotFound")));
}

[[nodiscard]] Result<DunningLetter> DunningBook::letter(std::string_view invoiceId, int level) const
{
  const DunningItem found = TRY(item(invoiceId));
  // A standing that allows no reminder ends here with reminderNotPossible, so recording, printing
  // and mailing refuse the same cases.
  if (const auto blocker = reminderBlocker(found.standing, api_.i18n()))
    return std::unexpected(refusal("reminderNotPossible", *blocker));
  const Reminder reminder =
      reminderFor(found.invoice(), *found.record, data_.settings, api_.clock().now(), level);
  return dunningLetter(found.invoice(), reminder, state_, api_.i18n());
}

[[nodiscard]] Result<std::string> DunningBook::setPaid(std::string_view invoiceId, bool paid)
{
  // Looked up first so an unknown or canceled invoice is refused before anything is stored, and so
  // its number is at hand for the answer.
  const DunningItem found = TRY(item(invoiceId));
  TRY(store(data_.settings, changedRecord(invoiceId, [&](DunningRecords& records) {
              if (paid)
                markPaid(records, invoiceId, api_.clock().now());
              else
                markUnpaid(records, invoiceId);
            })));
  return api_.i18n().t(paid ? "dunning.markedPaid" : "dunning.markedOpen",
                       {{"number", invoiceText(found.invoice(), "number")}});
}

[[nodiscard]] Result<std::string> DunningBook::recordSent(std::string_view invoiceId, int level)
{
  // Building the letter applies the same checks as printing it, and the level recorded is the one
  // the letter carries.
  const DunningLetter made = TRY(letter(invoiceId, level));
  TRY(store(data_.settings, changedRecord(invoiceId, [&](DunningRecords& records) {
              recordReminder(records, invoiceId, {.level = made.level, .date = api_.clock().now()});
            })));
  return api_.i18n().t("dunning.recorded", {{"level", std::to_string(made.level)}, {"number", made.number}});
}

[[nodiscard]] Result<std::string> DunningBook::downloadLetter(std::string_view invoiceId, int level)
{
  const DunningLetter made = TRY(letter(invoiceId, level));
  // A failed build and a failed save give the same refusal, and nothing is stored in either case.
  const auto pdfFailed = [&] { return refusal("pdfFailed", api_.i18n().t("dunning.pdfFailed")); };
  const auto bytes = buildDunningLetterPdf(made, api_.i18n());
  if (!bytes)
    return std::unexpected(pdfFailed());
  if (!api_.downloads().save(made.fileName, *bytes))
    return std::unexpected(pdfFailed());
  return api_.i18n().t("dunning.pdfGenerated",
                       {{"level", std::to_string(made.level)}, {"number", made.number}});
}

[[nodiscard]] Result<DunningBook::Email> DunningBook::email(std::string_view invoiceId, int level)
{
  const DunningLetter made = TRY(letter(invoiceId, level));
  if (made.customerEmail.empty())
    return std::unexpected(refusal("customerEmailMissing", api_.i18n().t("dunning.mailLocked")));
  // The mailto link is built first because it is the answer both when the app cannot compose mail
  // and when it declines the request.
  const Email link{.composed = false,
                   .href =
                       mailtoLink(made.customerEmail, made.subject, letterText(made, LetterHeader::address))};
  if (!api_.app().mailComposeAvailable())
    return link;
  const auto prepareFailed = [&] { return refusal("mailFailed", api_.i18n().t("dunning.mailFailed")); };
  const DunningItem found = TRY(item(invoiceId));
  const auto letterPdf = buildDunningLetterPdf(made, api_.i18n());
  const auto invoicePdf = invoiceMailAttachment(found.invoice(), state_.company, api_.i18n());
  if (!letterPdf || !invoicePdf)
    return std::unexpected(prepareFailed());
  // ref carries the invoice id and level under the same keys that mailSent reads from a mail:sent
  // event's ref to record the reminder.
  const Json request{
      {"to", Json::array({made.customerEmail})},
      {"subject", made.subject},
      {"text", letterText(made, LetterHeader::none)},
      {"attachments", Json::array({Json{{"filename", made.fileName},
                                        {"contentType", "application/pdf"},
                                        {"contentBase64", encodeBase64(*letterPdf)}},
                                   *invoicePdf})},
      {"ref", {{"invoiceId", invoiceId}, {"level", made.level}, {"invoiceNumber", made.number}}},
      {"returnParams", {{"invoiceId", invoiceId}}}};
  const auto handed = api_.app().composeMail(request);
  // A failed hand-over is an error; a hand-over answered false falls back to the mailto link.
  if (!handed)
    return std::unexpected(prepareFailed());
  return *handed ? Email{.composed = true, .href = std::nullopt} : link;
}

[[nodiscard]] Result<DunningSettings> DunningBook::saveSettings(const Json& settings)
{
  // The settings are normalised before storing, and the normalised form is returned, so the caller
  // sees what was saved.
  const DunningSettings normalised = readSettings(settings);
  TRY(store(normalised, std::nullopt));
  return normalised;
}

[[nodiscard]] Result<std::optional<std::string>> DunningBook::mailSent(const Json& event)
{
  const Json ref = event.is_object() ? event.value("ref", Json()) : Json();
  const Json invoiceId = ref.is_object() ? ref.value("invoiceId", Json()) : Json();
  // Events without a text invoice id, and mock events, are ignored without error.
  if (!invoiceId.is_string() || event.value("mock", false) == true)
    return std::optional<std::string>();
  const auto found = item(invoiceId.get<std::string>());
  // An unknown or canceled invoice is ignored as well rather than reported.
  if (!found)
    return std::optional<std::string>();
  ReminderEntry entry;
  const Json level = ref.value("level", Json());
  // A finite number is clamped to 1..maxLevel and truncated, so 2.7 gives 2 and anything above
  // maxLevel gives maxLevel; anything else counts as level 1.
  entry.level = level.is_number() && std::isfinite(level.get<double>())
                    ? static_cast<int>(std::clamp(level.get<double>(), 1.0, double{maxLevel}))
                    : 1;
  const Json sentAt = event.value("sentAt", Json());
  entry.date = sentAt.is_number() && std::isfinite(sentAt.get<double>())
                   ? clampedTime(static_cast<std::int64_t>(std::clamp(sentAt.get<double>(), -1e17, 1e17)))
                   : api_.clock().now();
  entry.channel = Channel::mail;
  // Recipients from both to and cc are recorded, and non-text entries are skipped.
  for (const std::string_view key : {"to", "cc"}) {
    const Json addresses = event.value(key, Json());
    if (addresses.is_array())
      for (const Json& address : addresses)
        if (address.is_string())
          entry.to.push_back(address.get<std::string>());
  }
  const std::string id = invoiceId.get<std::string>();
  TRY(store(data_.settings, changedRecord(id, [&](DunningRecords& records) {
              recordReminder(records, id, std::move(entry));
            })));
  return std::optional(
      api_.i18n().t("dunning.mailRecorded", {{"level", std::to_string(entry.level)},
                                             {"number", invoiceText(found->invoice(), "number")}}));
}

[[nodiscard]] Result<void> DunningBook::store(const DunningSettings& settings,
                                              const std::optional<RecordChange>& change)
{
  if (data_.storedAsRead) {
    // Everything else is stored as it would be written: only what changed is written.
    TRY(api_.updatePluginSettings([&](Json& stored) {
      // The settings key is always rewritten, while the records object gains or replaces only the
      // changed invoice's key.
      stored[std::string(settingsKey)] = toJson(settings);
      if (change)
        stored[std::string(recordsKey)][change->first] = toJson(change->second);
    }));
  } else {
    // The plugin's other settings stay as they are; the records are written whole, normalised.
    Json stored = Json::object();
    for (const auto& [key, value] : storedPluginSettings(state_).items())
      if (key != settingsKey && key != recordsKey)
        stored[key] = value;
    stored[std::string(settingsKey)] = toJson(settings);
    // The records are written whole from the parsed copy, so a stored form that differed from the
    // normalised one is replaced by it.
    DunningRecords records = data_.records;
    if (change)
      records.insert_or_assign(change->first, change->second);
    stored[std::string(recordsKey)] = toJson(records);
    TRY(api_.setPluginSettings(std::move(stored)));
  }
  // Set only after the write succeeded, so a failed store leaves nothing for the caller to apply.
  written_ = Written{settings, change};
  return {};
}

} // namespace tallyhour::dunning
