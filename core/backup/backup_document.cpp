/*
 * Builds the backup document from a workspace state, writes it in plain or encrypted form, and
 * opens encrypted documents back into the plain form. createBackup renders every part once as
 * compact JSON, and plainBackupText and encryptedBackupText only splice those texts behind a
 * header. The encrypted form seals the header members together with the data and repeats the
 * header outside. decryptBackup opens the envelope, compares the readable header with its sealed
 * copy and rebuilds a format version 1 text from both. isoUtcText and parseIsoUtc convert the
 * export time.
 */
#include "core/backup/backup_document.hpp"

#include "core/crypto/device_secrets.hpp"
#include "core/crypto/envelope.hpp"
#include "core/json/json_dom.hpp"
#include "core/json/json_writer.hpp"
#include "core/model/serialise.hpp"

#include <charconv>
#include <cstdio>
#include <ctime>

namespace tallyhour {
namespace {

std::string workspaceText(const std::optional<WorkspaceEntry>& workspace)
{
  JsonWriter writer;
  if (!workspace) {
    writer.null();
    return writer.take();
  }
  writer.beginObject();
  writer.key("id").string(workspace->id);
  writer.key("name").string(workspace->name);
  writer.key("type").string(name(workspace->type));
  // The link is written only when it is a non-empty object; any other value leaves the member out.
  if (workspace->link.is_object() && !workspace->link.empty()) {
    writer.key("link");
    writer.json(workspace->link);
  }
  writer.endObject();
  return writer.take();
}

std::string preferencesText(const BackupPreferences& preferences)
{
  JsonWriter writer;
  writer.beginObject();
  writer.key("locale").string(preferences.locale);
  writer.key("theme").string(preferences.theme);
  writer.endObject();
  return writer.take();
}

std::string filesText(const std::vector<BackupFile>& files)
{
  // An empty text rather than "[]", so both writers can leave the files member out entirely.
  if (files.empty())
    return {};
  JsonWriter writer;
  writer.beginArray();
  for (const auto& file : files) {
    writer.beginObject();
    writer.key("pluginId").string(file.pluginId);
    writer.key("name").string(file.name);
    writer.key("text").string(file.text);
    writer.endObject();
  }
  writer.endArray();
  return writer.take();
}

void writeScope(JsonWriter& writer, const BackupDocument& document)
{
  writer.key("scope");
  writer.beginObject();
  writer.key("workspaces").string("one");
  // deviceSecrets records whether credentials were kept, and files counts the plugin files
  // included.
  writer.key("deviceSecrets").boolean(document.credentials);
  writer.key("files").integer(static_cast<std::int64_t>(document.fileCount));
  writer.endObject();
}

void writeHeader(JsonWriter& writer, std::string_view application, int formatVersion,
                 std::string_view exportedAt)
{
  writer.key("application").string(application);
  writer.key("format").string(kBackupFormat);
  writer.key("formatVersion").integer(formatVersion);
  writer.key("exportedAt").string(exportedAt);
}

// The readable members of the encrypted form. They are sealed as well, so that opening the document
// proves them: the scope decides whether a restore replaces all plugin files.
constexpr std::string_view kEncryptedHeader[] = {"application", "format", "formatVersion",
                                                 "exportedAt",  "scope",  "workspaceType"};

void writeEncryptedHeader(JsonWriter& writer, const BackupDocument& document)
{
  writeHeader(writer, kBackupApplication, kEncryptedFormatVersion, document.exportedAt);
  writeScope(writer, document);
  if (document.workspaceType)
    writer.key("workspaceType").string(name(*document.workspaceType));
}

// The header, then the members the encrypted form seals, in the order of the plain form.
void writeSealedMembers(JsonWriter& writer, const BackupDocument& document)
{
  writeEncryptedHeader(writer, document);
  writer.key("storageKey").string(kBackupStorageKey);
  writer.key("preferences").raw(document.preferences);
  writer.key("workspace").raw(document.workspace);
  writer.key("data").raw(document.data);
  if (!document.files.empty())
    writer.key("files").raw(document.files);
}

bool isNumber(const simdjson::dom::element& value)
{
  const auto type = value.type();
  return type == simdjson::dom::element_type::INT64 || type == simdjson::dom::element_type::UINT64 ||
         type == simdjson::dom::element_type::DOUBLE;
}

// Documents sealed by earlier versions carry no header inside; theirs cannot be checked.
[[nodiscard]] Result<void> checkSealedHeader(const Json& document, const simdjson::dom::element& sealed)
{
  const auto version = memberOf(sealed, "formatVersion");
  if (!version)
    return {};
  // A sealed format version that is not a number, or is above 2, is refused before any header
  // comparison.
  if (!isNumber(*version) || version->get_double().value_unsafe() > kEncryptedFormatVersion)
    return fail("backupFormatTooNew");
  for (const std::string_view member : kEncryptedHeader) {
    const auto inside = memberOf(sealed, member);
    const auto outside = document.find(member);
    // Each member must be present on both sides or on neither, and equal where present. An
    // exportedAt edited in the readable part, for example, gives backupTampered.
    if (inside.has_value() != (outside != document.end()) || (inside && toJson(*inside) != *outside))
      return fail("backupTampered");
  }
  return {};
}

[[nodiscard]] Result<std::string> openSealed(const Json& document, const Result<std::string>& inner)
{
  // A decryption failure and a sealed text that is not a JSON object are reported alike.
  if (!inner)
    return fail("decryption-failed");
  DomDocument parsed;
  const auto root = parsed.parse(*inner);
  if (root.error() || !root.value_unsafe().is_object())
    return fail("decryption-failed");
  const auto sealed = root.value_unsafe();
  TRY(checkSealedHeader(document, sealed));

  const auto application = document.find("application");
  const auto exportedAt = document.find("exportedAt");
  JsonWriter writer;
  writer.beginObject();
  // The rebuilt document takes application, exportedAt and scope from the readable part, which was
  // checked above when the sealed text has a header. It is marked format version 1 so it reads as
  // a plain backup.
  writer.key("application")
      .string(application != document.end() && application->is_string()
                  ? application->get_ref<const std::string&>()
                  : std::string(kBackupApplication));
  writer.key("format").string(kBackupFormat);
  writer.key("formatVersion").integer(1);
  if (exportedAt != document.end()) {
    writer.key("exportedAt");
    writer.json(*exportedAt);
  }
  if (const auto scope = document.find("scope"); scope != document.end()) {
    writer.key("scope");
    writer.json(*scope);
  }
  // The sealed members are copied minified in this order, and any that is missing is left out.
  for (const std::string_view member : {"storageKey", "preferences", "workspace", "files", "data"}) {
    const auto value = sealed[member];
    if (!value.error())
      writer.key(member).raw(simdjson::minify(value.value_unsafe()));
  }
  writer.endObject();
  return writer.take();
}

const Json* encryptionOf(const Json& document)
{
  // Parsed JSON that is not an object, or has no encryption member, is not an encrypted backup.
  if (!document.is_object())
    return nullptr;
  const auto found = document.find("encryption");
  return found == document.end() ? nullptr : &*found;
}

} // namespace

BackupDocument createBackup(const WorkspaceState& state, const BackupOptions& options)
{
  BackupDocument document;
  document.exportedAt = isoUtcText(options.exportedAt);
  document.credentials = options.credentials == Credentials::included;
  document.fileCount = options.files.size();
  if (options.workspace)
    document.workspaceType = options.workspace->type;
  document.preferences = preferencesText(options.preferences);
  document.workspace = workspaceText(options.workspace);
  document.files = filesText(options.files);

  // With credentials the state is serialised as it is, without a copy.
  if (document.credentials) {
    document.data = serialiseWorkspace(state);
    return document;
  }
  // The copy shares every collection with the state; only the plugin settings are cloned.
  WorkspaceState copy = state;
  // Only object-valued plugin settings lose the secrets member; other values are kept as they are.
  Json& settings = copy.plugins.settings.mutate();
  for (auto& [pluginId, pluginSettings] : settings.items()) {
    if (pluginSettings.is_object())
      pluginSettings.erase(std::string(kDeviceSecretsMember));
  }
  document.data = serialiseWorkspace(copy);
  return document;
}

std::string plainBackupText(const BackupDocument& document)
{
  JsonWriter writer;
  // The extra 1024 bytes leave room for the header, preferences and workspace on top of the two
  // large texts.
  writer.reserve(document.data.size() + document.files.size() + 1024);
  writer.beginObject();
  writeHeader(writer, kBackupApplication, 1, document.exportedAt);
  writer.key("storageKey").string(kBackupStorageKey);
  writer.key("preferences").raw(document.preferences);
  writer.key("workspace").raw(document.workspace);
  writeScope(writer, document);
  writer.key("data").raw(document.data);
  if (!document.files.empty())
    writer.key("files").raw(document.files);
  writer.endObject();
  return indentJson(writer.take());
}

[[nodiscard]] Result<std::string> encryptedBackupText(const BackupDocument& document,
                                                      const DataEncryption* loaded)
{
  JsonWriter sealed;
  sealed.reserve(document.data.size() + document.files.size() + 1024);
  sealed.beginObject();
  writeSealedMembers(sealed, document);
  sealed.endObject();
  // A failure of encryptWithLoadedKey is returned as it is, and no text is produced.
  const Json envelope = TRY(encryptWithLoadedKey(sealed.take(), loaded));

  JsonWriter writer;
  writer.beginObject();
  // The same header is written outside so it stays readable, and checkSealedHeader later compares
  // the two.
  writeEncryptedHeader(writer, document);
  writer.key("encryption");
  writer.json(envelope);
  writer.endObject();
  return indentJson(writer.take());
}

bool isEncryptedBackup(const Json& document)
{
  return encryptionOf(document) != nullptr;
}

[[nodiscard]] Result<std::string> decryptBackup(const Json& document, const DataEncryption* loaded)
{
  const Json* envelope = encryptionOf(document);
  // Without a loaded key, or when sameParameters rejects the envelope against the loaded
  // parameters, no decryption is attempted.
  if (!envelope || !loaded || !sameParameters(*envelope, loaded->params))
    return fail("decryption-failed");
  return openSealed(document, decryptPasswordEnvelope(*envelope, loaded->key));
}

[[nodiscard]] Result<std::string> decryptBackup(const Json& document, std::string_view password)
{
  const Json* envelope = encryptionOf(document);
  if (!envelope)
    return fail("decryption-failed");
  return openSealed(document, decryptPasswordEnvelope(*envelope, password));
}

std::string isoUtcText(Time instant)
{
  // Division rounds toward the floor, so times before the epoch keep millis within 0..999. For
  // example, -1 ms gives seconds -1 and millis 999, that is 1969-12-31T23:59:59.999Z.
  const std::time_t seconds =
      static_cast<std::time_t>(instant >= 0 ? instant / 1000 : (instant - 999) / 1000);
  const int millis = static_cast<int>(instant - static_cast<Time>(seconds) * 1000);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900,
                parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, millis);
  return buffer;
}

std::optional<Time> parseIsoUtc(std::string_view text)
{
  // YYYY-MM-DDTHH:MM:SS, then optionally a fraction, then Z.
  const auto number = [&](std::size_t at, std::size_t digits) -> std::optional<int> {
    if (at + digits > text.size())
      return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(text.data() + at, text.data() + at + digits, value);
    if (error != std::errc{} || end != text.data() + at + digits)
      return std::nullopt;
    return value;
  };
  // Twenty characters is the shortest accepted text, YYYY-MM-DDTHH:MM:SSZ without a fraction.
  if (text.size() < 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':' || text.back() != 'Z')
    return std::nullopt;
  const auto year = number(0, 4), month = number(5, 2), day = number(8, 2);
  const auto hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
  // A second of 60 is refused. Any day up to 31 passes here and is matched against the month after
  // timegm.
  if (!year || !month || !day || !hour || !minute || !second || *month < 1 || *month > 12 || *day < 1 ||
      *day > 31 || *hour > 23 || *minute > 59 || *second > 59)
    return std::nullopt;
  int millis = 0;
  // Everything between the seconds and the final Z.
  const std::string_view fraction = text.substr(19, text.size() - 20);
  if (!fraction.empty()) {
    if (fraction.size() < 2 || fraction[0] != '.')
      return std::nullopt;
    for (std::size_t i = 1; i < fraction.size(); ++i) {
      if (fraction[i] < '0' || fraction[i] > '9')
        return std::nullopt;
      // Digits past the third are checked but dropped, so ".5" gives 500 ms and ".1234" gives 123
      // ms.
      if (i <= 3)
        millis += (fraction[i] - '0') * (i == 1 ? 100 : i == 2 ? 10 : 1);
    }
  }
  std::tm parts{};
  parts.tm_year = *year - 1900;
  parts.tm_mon = *month - 1;
  parts.tm_mday = *day;
  parts.tm_hour = *hour;
  parts.tm_min = *minute;
  parts.tm_sec = *second;
  const std::time_t seconds = timegm(&parts);
  if (parts.tm_mday != *day)
    return std::nullopt; // 31 February and the like
  return static_cast<Time>(seconds) * 1000 + millis;
}

} // namespace tallyhour
