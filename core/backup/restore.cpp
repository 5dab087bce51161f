/*
 * Opens backups from a file, base64 or JSON, unseals them with a data key or a password, checks
 * and normalises their workspace data, and replaces the workspace with it. The restore runs in two
 * halves. prepareRestore validates, stores a safety backup of the current data and prepares the
 * next state against a snapshot. applyRestore then swaps that state into the store, rewrites
 * plugin files, flushes and words the notice. restoreBackup chains the two, and OpenedBackup keeps
 * its DOM on the heap, so the root element moves with it.
 */
#include "core/backup/restore.hpp"

#include "core/base/base64.hpp"
#include "core/base/join.hpp"

#include "core/backup/backup_validation.hpp"
#include "core/company/invoice_numbers.hpp"
#include "core/json/json_dom.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

namespace tallyhour {
namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

std::optional<std::string_view> text(const std::optional<element>& value)
{
  // A missing member and a non-string member both read as absent.
  if (!value || value->type() != element_type::STRING)
    return std::nullopt;
  return value->get_string().value_unsafe();
}

[[nodiscard]] Result<NormalisedWorkspace> validatedData(const Clock& clock, const I18n& i18n,
                                                        const element& document)
{
  // The first problem becomes the error; only a document without problems is normalised.
  if (const auto problem = backupProblem(document))
    return std::unexpected(backupError(*problem, i18n));
  return normaliseWorkspace(document, NormaliseContext{clock, i18n});
}

// The backup's work data under the settings, company and plugin switches and settings of `current`.
WorkspaceState withCurrentSettings(WorkspaceState next, const WorkspaceState& current)
{
  // Settings, company and plugin switches and settings come from current; all other data comes
  // from the backup.
  next.settings = current.settings;
  next.company = current.company;
  next.plugins.enabled = current.plugins.enabled;
  next.plugins.settings = current.plugins.settings;
  // The kept numbering must not hand out a number the restored invoices already use.
  next.company.nextInvoiceNumber = std::max(
      next.company.nextInvoiceNumber, nextFreeInvoiceNumber(next.invoices, next.company.invoiceNumberPrefix));
  return next;
}

// The workspace data's plugin part of a document, for what the state does not keep (secrets) or
// the user should hear of (data of plugins that are off).
std::optional<element> documentPlugins(const element& document, DomDocument& inner)
{
  const auto data = unwrapWorkspaceData(document, inner);
  // Nothing when the document has no workspace data or no `plugins` member.
  return data ? memberOf(*data, "plugins") : std::nullopt;
}

// Collects each plugin's device secrets from the backup's plugin settings, keyed by plugin id.
// Gives an empty object when there are none, or when `settings` is not an object.
Json deviceSecretsOf(const element& document)
{
  Json secrets = Json::object();
  DomDocument inner;
  const auto plugins = documentPlugins(document, inner);
  const auto settings = plugins ? memberOf(*plugins, "settings") : std::nullopt;
  if (!settings || settings->type() != element_type::OBJECT)
    return secrets;
  for (const auto plugin : objectOf(*settings)) {
    const auto found = memberOf(plugin.value, kDeviceSecretsMember);
    // Secret members that are not objects are skipped.
    if (found && found->type() == element_type::OBJECT)
      secrets[std::string(plugin.key)] = toJson(*found);
  }
  return secrets;
}

std::vector<std::string> disabledPluginsWithData(const element& document, const RestoreInput& input)
{
  std::vector<std::string> names;
  // Without a lookup, no plugin is reported.
  if (!input.disabledPluginName)
    return names;
  DomDocument inner;
  const auto plugins = documentPlugins(document, inner);
  const auto data = plugins ? memberOf(*plugins, "data") : std::nullopt;
  if (!data || data->type() != element_type::OBJECT)
    return names;
  for (const auto plugin : objectOf(*data)) {
    // The callback decides which plugin ids count as off and supplies their names. Ids it returns
    // nothing for are left out.
    if (auto name = input.disabledPluginName(plugin.key))
      names.push_back(std::move(*name));
  }
  return names;
}

// The document's files, when it names a scope: they replace all of the workspace's, so a backup
// with a scope but without files leaves none.
std::optional<std::vector<BackupFile>> documentFiles(const element& document)
{
  if (!memberOf(document, "scope"))
    return std::nullopt;
  std::vector<BackupFile> restored;
  const auto files = memberOf(document, "files");
  if (!files || files->type() != element_type::ARRAY)
    return restored;
  for (const auto file : arrayOf(*files)) {
    const auto pluginId = text(memberOf(file, "pluginId"));
    const auto name = text(memberOf(file, "name"));
    const auto content = text(memberOf(file, "text"));
    // A file entry lacking any of the three string members is skipped without an error.
    if (pluginId && name && content)
      restored.push_back(BackupFile{std::string(*pluginId), std::string(*name), std::string(*content)});
  }
  return restored;
}

void restoreFiles(const std::vector<BackupFile>& restored, const std::function<Result<PluginFiles>()>& files)
{
  auto opened = files ? files() : fail("storage-not-initialized");
  // If the files cannot be opened, nothing is removed or written. If removing fails, nothing is
  // written and the old files remain.
  if (!opened || !opened->removeAll())
    return;
  // A file that cannot be written is left out; the rest still come back.
  for (const BackupFile& file : restored)
    (void)opened->write(file.pluginId, file.name, file.text);
}

} // namespace

// ---- reading --------------------------------------------------------------------------------------

struct OpenedBackup::Parsed {
  // Owns the parsed memory that root points into. Each load parses into it again and replaces
  // root.
  DomDocument dom;
  element root;
  std::optional<Json> sealed; // the encrypted document until it is opened
};

// Parsed is allocated once here. Moves hand over only the pointer, so root keeps pointing into the
// same DOM.
OpenedBackup::OpenedBackup() : parsed_(std::make_unique<Parsed>()) {}
OpenedBackup::OpenedBackup(OpenedBackup&& other) noexcept = default;
OpenedBackup& OpenedBackup::operator=(OpenedBackup&& other) noexcept = default;
OpenedBackup::~OpenedBackup() = default;

bool OpenedBackup::load(std::string_view text)
{
  // On a parse failure, root and sealed keep their earlier values.
  const auto parsed = parsed_->dom.parse(text);
  if (parsed.error())
    return false;
  parsed_->root = parsed.value_unsafe();
  // Reset on every load, so loading the decrypted plain text clears the sealed state.
  parsed_->sealed.reset();
  if (memberOf(parsed_->root, "encryption"))
    parsed_->sealed = toJson(parsed_->root);
  return true;
}

bool OpenedBackup::sealed() const
{
  return parsed_->sealed.has_value();
}

const element& OpenedBackup::root() const
{
  return parsed_->root;
}

[[nodiscard]] Result<OpenedBackup> OpenedBackup::parse(std::string_view text, const I18n& i18n)
{
  OpenedBackup backup;
  // Text that does not parse is reported as `backupUnreadable`.
  if (!backup.load(text))
    return std::unexpected(backupError("backupUnreadable", i18n));
  // A sealed document is refused by its readable header before anyone is asked for a password.
  if (backup.sealed()) {
    if (const auto problem = backupHeaderProblem(backup.root()))
      return std::unexpected(backupError(*problem, i18n));
  }
  return backup;
}

[[nodiscard]] Result<OpenedBackup> OpenedBackup::readFile(const std::filesystem::path& path, const I18n& i18n)
{
  std::error_code error;
  // If the size cannot be read, the file is unreadable. The size is checked before reading, so an
  // oversized file is never loaded into memory.
  const auto size = std::filesystem::file_size(path, error);
  if (error)
    return std::unexpected(backupError("backupUnreadable", i18n));
  if (size > kMaxRestoreFileBytes)
    return std::unexpected(backupError("fileTooLarge", i18n, {{"max", "50"}}));
  std::ifstream in(path, std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Stopping at end of file is normal; any other stream failure refuses the file.
  if (!in.good() && !in.eof())
    return std::unexpected(backupError("backupUnreadable", i18n));
  return parse(content, i18n);
}

[[nodiscard]] Result<OpenedBackup> OpenedBackup::fromBase64(std::string_view base64, const I18n& i18n)
{
  // Four characters carry three bytes: anything longer than the limit's text is too large already.
  if (base64.size() / 4 * 3 > kMaxRestoreFileBytes + 2)
    return std::unexpected(backupError("fileTooLarge", i18n, {{"max", "50"}}));
  const auto bytes = decodeBase64(base64);
  if (!bytes)
    return std::unexpected(backupError("backupUnreadable", i18n));
  // Checked again, since the estimate allows two bytes over. With a 10-byte limit, 16 characters
  // estimate 12 bytes and pass the first check, but may decode to 11 bytes.
  if (bytes->size() > kMaxRestoreFileBytes)
    return std::unexpected(backupError("fileTooLarge", i18n, {{"max", "50"}}));
  // The parser refuses bytes that are not UTF-8, as reading from the backup folder does.
  return parse(*bytes, i18n);
}

// What the key or password opened: the plain document, or why it is refused although it opened.
[[nodiscard]] Result<bool> OpenedBackup::opened(Result<std::string> plain, const I18n& i18n)
{
  // `decryption-failed` means the wrong key or password and gives false, so each caller decides.
  // Any other code becomes a backup error under that code.
  if (!plain)
    return plain.error().code == "decryption-failed" ? Result<bool>(false)
                                                     : std::unexpected(backupError(plain.error().code, i18n));
  // The plain text replaces the sealed document. Plain text that does not parse also gives false.
  return load(*plain);
}

[[nodiscard]] Result<bool> OpenedBackup::unlock(const DataEncryption* loaded, const I18n& i18n)
{
  // A document that is not sealed counts as unlocked at once.
  if (!parsed_->sealed)
    return true;
  return opened(decryptBackup(*parsed_->sealed, loaded), i18n);
}

[[nodiscard]] Result<void> OpenedBackup::unlock(std::string_view password, const I18n& i18n)
{
  if (!parsed_->sealed)
    return {};
  // False, whether from a wrong password or from plain text that does not parse, is reported as
  // `backupPasswordMismatch`. Other errors pass through TRY.
  if (!TRY(opened(decryptBackup(*parsed_->sealed, password), i18n)))
    return std::unexpected(backupError("backupPasswordMismatch", i18n));
  return {};
}

// ---- replacing ------------------------------------------------------------------------------------

[[nodiscard]] Result<DroppedCounts> replaceState(WorkspaceStore& store, const element& document,
                                                 EncryptedStorage storage)
{
  // Validation and normalisation errors are handed back as they are.
  auto restored = TRY(validatedData(store.clock(), store.i18n(), document));
  // Device secrets are stripped only when encrypted storage is not allowed.
  if (storage == EncryptedStorage::NotAllowed)
    removeAllDeviceSecrets(restored.state);
  store.replaceAll(std::move(restored.state));
  // The dropped counts go back, so the caller can tell the user which records were skipped.
  return restored.dropped;
}

[[nodiscard]] Result<DroppedCounts> replaceWorkData(WorkspaceStore& store, const element& document)
{
  auto restored = TRY(validatedData(store.clock(), store.i18n(), document));
  // Data only: the work data comes from the backup, under the store's current settings.
  store.replaceAll(withCurrentSettings(std::move(restored.state), store.state()));
  return restored.dropped;
}

bool holdsData(const WorkspaceState& state)
{
  // A plugin's settings count as data unless they are null or an empty object.
  const auto anyPluginSettings = [](const Json& settings) {
    return std::ranges::any_of(settings.items(), [](const auto& plugin) {
      return !plugin.value().is_null() && !(plugin.value().is_object() && plugin.value().empty());
    });
  };
  // Plugin data counts when any collection of any plugin holds something.
  const auto anyPluginRecords = [](const PluginDataMap& data) {
    return std::ranges::any_of(data, [](const auto& plugin) {
      return std::ranges::any_of(plugin.second,
                                 [](const auto& collection) { return !collection.second.empty(); });
    });
  };
  // Any single kind of record, a running timer, or a company profile that differs from the default
  // is enough.
  return !state.projects.empty() || !state.activities.empty() || !state.entries.empty() ||
         state.activeTimer.has_value() || !state.customers.empty() || !state.invoices.empty() ||
         !state.blockedAreas.empty() || state.company != CompanyProfile{} ||
         anyPluginSettings(*state.plugins.settings) || anyPluginRecords(*state.plugins.data);
}

bool needsSafetyBackup(const WorkspaceState& state, const Result<std::vector<BackupFile>>& files)
{
  // A file listing that could not be read also asks for a safety backup. storeSafetyBackup then
  // refuses it, since it cannot include those files.
  return holdsData(state) || !files || !files->empty();
}

// ---- the flow -------------------------------------------------------------------------------------

std::string restoreChoiceText(const OpenedBackup& backup, const WorkspaceEntry& active, bool safetyBackup,
                              bool folderSet, const I18n& i18n)
{
  std::vector<std::string> parts;
  // The workspace comparison runs only when the backup names its workspace as an object.
  const auto workspace = memberOf(backup.root(), "workspace");
  if (workspace && workspace->type() == element_type::OBJECT) {
    const std::string name(text(memberOf(*workspace, "name")).value_or(""));
    // A missing or unknown type counts as self_managed.
    const auto type = parseWorkspaceType(text(memberOf(*workspace, "type")).value_or(""))
                          .value_or(WorkspaceType::self_managed);
    const auto link = memberOf(*workspace, "link");
    const auto theirTeam = link ? text(memberOf(*link, "teamId")) : std::nullopt;
    const auto ourTeam =
        active.link.is_object() && active.link.contains("teamId") && active.link["teamId"].is_string()
            ? std::optional<std::string>(active.link["teamId"].get<std::string>())
            : std::nullopt;
    // Both sides without a team count as the same team. One side with a team and the other without
    // differ.
    const bool sameTeam =
        theirTeam.has_value() == ourTeam.has_value() && (!ourTeam || *theirTeam == *ourTeam);
    const std::string id(text(memberOf(*workspace, "id")).value_or(""));
    // Only the first difference is worded, checked in order: type, then team, then id. A backup of
    // the same type and team from another workspace gets only otherWorkspace.
    if (type != active.type)
      parts.push_back(i18n.t("backup.restore.otherType", {{"name", name}, {"active", active.name}}));
    else if (!sameTeam)
      parts.push_back(i18n.t("backup.restore.otherTeam", {{"name", name}, {"active", active.name}}));
    else if (id != active.id)
      parts.push_back(i18n.t("backup.restore.otherWorkspace", {{"name", name}, {"active", active.name}}));
  }
  // The modes text always follows. The safety text is added only when a safety backup will be
  // made.
  parts.push_back(i18n.t("backup.restore.modes"));
  if (safetyBackup)
    parts.push_back(i18n.t(folderSet ? "backup.restore.safetyFolder" : "backup.restore.safetyDownload"));
  return joinNonEmpty(parts, " ");
}

[[nodiscard]] Result<void> storeSafetyBackup(const RestoreInput& input)
{
  const I18n& i18n = input.i18n;
  // With no data and no files to protect, no safety backup is stored and the call succeeds.
  if (!needsSafetyBackup(input.current, input.files))
    return {};
  // Without them the backup would lack the files the restore is about to delete.
  if (!input.files)
    return std::unexpected(backupError("safetyFilesUnreadable", i18n));
  const Time now = input.clock.now();
  const UserBackupInput safety{input.current, *input.files, input.workspace, input.preferences, now};
  // Sealed with the loaded key when the workspace encrypts backups; plain otherwise.
  const auto made = TRY(makeUserBackup(safety, input.loaded, i18n));
  // The folder is used whenever one is set. A failed folder save is not retried as a download.
  if (input.target.hasFolder()) {
    if (!saveIntoBackupFolder(input.target, BackupKind::safety, now, input.workspace.id, made.sealing,
                              made.text))
      return std::unexpected(backupError("safetyBackupFailed", i18n));
  } else if (!input.target.download(safetyDownloadName(now, made.sealing), made.text)) {
    return std::unexpected(backupError("safetyDownloadFailed", i18n));
  }
  return {};
}

[[nodiscard]] Result<PreparedRestore> prepareRestore(const OpenedBackup& backup, RestoreMode mode,
                                                     const RestoreInput& input)
{
  const I18n& i18n = input.i18n;
  const element& document = backup.root();
  // A sealed backup must be unlocked before it can be prepared.
  if (backup.sealed())
    return std::unexpected(backupError("backupEncrypted", i18n));
  auto restored = TRY(validatedData(input.clock, i18n, document));
  // A loaded data key allows secrets to stay in encrypted storage. Without one, "Everything"
  // strips them from the state and offers them separately through outcome.credentials.
  const auto storage = input.loaded ? EncryptedStorage::Allowed : EncryptedStorage::NotAllowed;
  if (mode == RestoreMode::everything && storage == EncryptedStorage::NotAllowed)
    removeAllDeviceSecrets(restored.state);

  // Nothing is replaced before the current data is safe.
  TRY(storeSafetyBackup(input));

  // "Everything" takes the backup's state whole. "Data only" keeps the current settings, company
  // and plugin switches.
  WorkspaceState next = mode == RestoreMode::everything
                            ? std::move(restored.state)
                            : withCurrentSettings(std::move(restored.state), input.current);
  // Prepared against the snapshot's version, which applyRestore compares with the store's version
  // when the restore is applied.
  PreparedRestore prepared{
      mode,
      WorkspaceStore::prepareExternalState(input.current, input.version, std::move(next)),
      documentFiles(document),
      {}};
  RestoreOutcome& outcome = prepared.outcome;
  outcome.dropped = restored.dropped;
  if (mode == RestoreMode::everything) {
    if (const auto preferences = memberOf(document, "preferences")) {
      // Only "dark" and "light" are taken as a theme. Any other value leaves outcome.theme unset.
      outcome.language = parseLanguage(text(memberOf(*preferences, "locale")).value_or(""));
      const auto theme = text(memberOf(*preferences, "theme"));
      if (theme == "dark" || theme == "light")
        outcome.theme = std::string(*theme);
    }
    if (storage == EncryptedStorage::NotAllowed)
      outcome.credentials = deviceSecretsOf(document);
  } else {
    // "Data only" keeps the current plugin switches, so plugins that are off but hold data in the
    // backup are reported.
    prepared.disabledPlugins = disabledPluginsWithData(document, input);
  }
  return prepared;
}

RestoreInput RestoreServices::input(const WorkspaceState& current,
                                    Result<std::vector<BackupFile>> files) const
{
  // A snapshot built from the store's clock, texts, version and services, so prepareRestore works
  // on copies rather than on the store.
  return RestoreInput{store.clock(), store.i18n(), current, store.version(), std::move(files),
                      workspace,     preferences,  target,  loaded,          disabledPluginName};
}

[[nodiscard]] Result<RestoreOutcome> applyRestore(PreparedRestore prepared, const RestoreServices& services)
{
  WorkspaceStore& store = services.store;
  // Changed while the user chose (another window, the timer stopped at a blocked area): the safety
  // backup of the state the restore began with lacks it, so the state as it is now is kept too.
  if (store.version() != prepared.next.basedOn)
    TRY(storeSafetyBackup(services.input(store.state(), collectBackupFiles(services.files))));

  // Indexed on the worker, taken over in constant time; what it replaces is handed back, so that it
  // can be freed off this thread. Should the workspace have changed since, the replacement is
  // worked out here anew (for "Data only" under the settings as they are now).
  std::optional<WorkspaceStore::PreparedState> replaced;
  // On success the prepared state is swapped in, and what it replaced is handed back through
  // replaced.
  if (store.replacePrepared(prepared.next)) {
    replaced = std::move(prepared.next);
  } else {
    // The fallback replaces with the incoming state directly. "Data only" applies the settings as
    // they are at this moment.
    WorkspaceState& next = prepared.next.incoming;
    store.replaceAll(prepared.mode == RestoreMode::everything
                         ? std::move(next)
                         : withCurrentSettings(std::move(next), store.state()));
  }
  // Present only when the document named a scope, and then it replaces every plugin file.
  if (prepared.files)
    restoreFiles(*prepared.files, services.files);
  (void)store.saveSettings(Json{{"onboardingCompleted", true}});
  const I18n& i18n = store.i18n();
  // A missing flush callback counts as success. A failed flush is reported after the state and
  // files are already replaced.
  if (services.flush && !services.flush())
    return std::unexpected(backupError("persistFailed", i18n));

  // Worded now, in the language the user reads when it shows.
  RestoreOutcome& outcome = prepared.outcome;
  std::vector<std::string> notice;
  // The skipped-records message takes the place of the plain "restored" text. The disabled-plugins
  // text is added after either one.
  if (auto dropped = droppedRecordsMessage(outcome.dropped, i18n))
    notice.push_back(std::move(*dropped));
  else
    notice.push_back(i18n.t(prepared.mode == RestoreMode::everything ? "backup.restore.restored"
                                                                     : "backup.restore.dataRestored"));
  if (!prepared.disabledPlugins.empty())
    notice.push_back(i18n.t("backup.restore.disabledPlugins",
                            {{"plugins", joinNonEmpty(prepared.disabledPlugins, ", ")}}));
  outcome.notice = joinNonEmpty(notice, " ");
  outcome.replaced = std::move(replaced);
  // The outcome carries replaced, so the caller can free the old state elsewhere.
  return std::move(outcome);
}

[[nodiscard]] Result<RestoreOutcome> restoreBackup(const OpenedBackup& backup, RestoreMode mode,
                                                   RestoreServices& services)
{
  auto prepared = TRY(prepareRestore(
      backup, mode, services.input(services.store.state(), collectBackupFiles(services.files))));
  return applyRestore(std::move(prepared), services);
}

[[nodiscard]] Result<RestoreOutcome> restoreBackupDocument(const Json& document, RestoreServices& services)
{
  // The Json is dumped to text and parsed again, so it goes through the same checks as a file.
  const auto backup = TRY(OpenedBackup::parse(dumpJson(document), services.store.i18n()));
  auto outcome = TRY(restoreBackup(backup, RestoreMode::everything, services));
  // The notice holds only the skipped-records message, or is empty when nothing was dropped.
  outcome.notice = droppedRecordsMessage(outcome.dropped, services.store.i18n()).value_or("");
  return outcome;
}

std::optional<std::string> droppedRecordsMessage(const DroppedCounts& dropped, const I18n& i18n)
{
  // Nothing to report when no record was dropped.
  if (dropped.total() == 0)
    return std::nullopt;
  std::vector<std::string> details;
  const std::pair<const std::optional<int>*, std::string_view> kinds[] = {
      {&dropped.customers, "customers"},   {&dropped.projects, "projects"},
      {&dropped.activities, "activities"}, {&dropped.entries, "entries"},
      {&dropped.invoices, "invoices"},     {&dropped.blockedAreas, "blockedAreas"}};
  for (const auto& [count, kind] : kinds) {
    // Each kind with a positive count adds its count and kind name; kinds with no count are
    // skipped. Two customers and five entries give details like "2 customers, 5 entries".
    if (count->value_or(0) > 0)
      details.push_back(std::to_string(**count) + " " + i18n.t("restore.kinds." + std::string(kind)));
  }
  return i18n.t("restore.skippedRecords",
                {{"count", std::to_string(dropped.total())}, {"details", joinNonEmpty(details, ", ")}});
}

} // namespace tallyhour
