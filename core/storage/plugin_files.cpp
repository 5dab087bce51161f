/*
 * Stores plugin text files under string ids built from the workspace record id, the plugin id and
 * the file name. There are two backends, chosen at construction: the workspace database's file
 * rows, or prefixed entries in a key-value store holding JSON records. Every entry point first
 * validates through fileId (or isFilePluginId for list), then branches on the backend variant.
 * readAll lists the ids under the record prefix, splits each one at its first bar and reads it
 * back through read, so the same validation and parsing apply as for single reads.
 */
#include "core/storage/plugin_files.hpp"

#include "core/json/json.hpp"
#include "core/storage/storage_keys.hpp"

#include <algorithm>

namespace tallyhour {
namespace {

bool isFileName(std::string_view name)
{
  const auto allowed = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '-' || c == '/';
  };
  // A name must have 1 to 200 characters, each a letter, digit, underscore, dot, hyphen or slash;
  // notes/a.md passes, while a name with a space or a bar fails.
  return !name.empty() && name.size() <= 200 && std::all_of(name.begin(), name.end(), allowed);
}

bool isFilePluginId(std::string_view pluginId)
{
  // Only the bar is banned here, because it separates the parts of a file id.
  return !pluginId.empty() && pluginId.find('|') == std::string_view::npos;
}

std::string settingsKey(std::string_view id)
{
  return std::string(storage_keys::filePrefix) + std::string(id);
}

// A file record in the settings store: {text, size, updatedAt}.
struct SettingsFile {
  std::string text;
  std::int64_t size = 0;
  std::int64_t updatedAt = 0;
};

std::optional<SettingsFile> parseSettingsFile(const std::string& value)
{
  auto json = parseJson(value);
  // A record that is not an object with a string text counts as no file, not as an error.
  if (!json || !json->is_object() || !json->contains("text") || !(*json)["text"].is_string())
    return std::nullopt;
  SettingsFile file{(*json)["text"].get<std::string>()};
  // A missing size falls back to the text's byte length and a missing updatedAt to 0, so a record
  // holding only text still lists.
  file.size = json->value("size", static_cast<std::int64_t>(file.text.size()));
  file.updatedAt = json->value("updatedAt", std::int64_t{0});
  return file;
}

} // namespace

Result<std::string> PluginFiles::fileId(std::string_view pluginId, std::string_view name) const
{
  if (!isFilePluginId(pluginId) || !isFileName(name))
    return fail("file-name-invalid", "Invalid plugin file name: " + std::string(name));
  // For example, record r1, plugin p and name a.md give r1|p|a.md.
  return recordId_ + "|" + std::string(pluginId) + "|" + std::string(name);
}

Result<void> PluginFiles::write(std::string_view pluginId, std::string_view name, std::string_view text)
{
  auto id = TRY(fileId(pluginId, name));
  // The size is checked after the name, so an invalid name reports file-name-invalid even when the
  // text is oversized.
  if (text.size() > maxBytes)
    return fail("file-too-large", "A plugin file may hold at most 5 MiB");
  const std::int64_t now = clock_.now();
  // The database path stores the text directly; only the settings path wraps it in a JSON record
  // with size and time.
  if (auto* database = std::get_if<WorkspaceDatabase*>(&backend_))
    return (*database)->writeFile(id, text, now);
  const Json record{{"text", text}, {"size", text.size()}, {"updatedAt", now}};
  // Any settings-store error, storage-full included, is reported as file-not-saved with that
  // error's message.
  if (auto stored = std::get<KeyValueStore*>(backend_)->set(settingsKey(id), dumpJson(record)); !stored)
    return fail("file-not-saved", stored.error().message);
  return {};
}

Result<std::optional<std::string>> PluginFiles::read(std::string_view pluginId, std::string_view name)
{
  auto id = TRY(fileId(pluginId, name));
  if (auto* database = std::get_if<WorkspaceDatabase*>(&backend_))
    return (*database)->readFile(id);
  auto value = TRY(std::get<KeyValueStore*>(backend_)->get(settingsKey(id)));
  if (!value)
    return std::nullopt;
  auto file = parseSettingsFile(*value);
  // A stored value that is not a valid file record reads as no file.
  return file ? std::optional<std::string>(std::move(file->text)) : std::nullopt;
}

Result<std::vector<PluginFileInfo>> PluginFiles::list(std::string_view pluginId, std::string_view prefix)
{
  if (!isFilePluginId(pluginId))
    return fail("file-name-invalid", "Invalid plugin id: " + std::string(pluginId));
  // base ends in a bar, so cutting its length off each id leaves just the file name:
  // r1|p|notes/a.md gives notes/a.md. The prefix is appended as it is, and an empty one lists all
  // of the plugin's files.
  const std::string base = recordId_ + "|" + std::string(pluginId) + "|";
  const std::string idPrefix = base + std::string(prefix);
  std::vector<PluginFileInfo> files;
  if (auto* database = std::get_if<WorkspaceDatabase*>(&backend_)) {
    auto rows = TRY((*database)->listFiles(idPrefix));
    for (auto& row : rows)
      files.push_back({row.id.substr(base.size()), row.size, row.updatedAt});
    return files;
  }
  auto* settings = std::get<KeyValueStore*>(backend_);
  auto keys = TRY(settings->keys(settingsKey(idPrefix)));
  for (const auto& key : keys) {
    auto value = TRY(settings->get(key));
    // A key that vanished between keys() and get(), or that holds an unparsable record, is
    // skipped.
    const auto file = value ? parseSettingsFile(*value) : std::nullopt;
    if (file)
      files.push_back({key.substr(settingsKey(base).size()), file->size, file->updatedAt});
  }
  return files;
}

Result<void> PluginFiles::remove(std::string_view pluginId, std::string_view name)
{
  auto id = TRY(fileId(pluginId, name));
  if (auto* database = std::get_if<WorkspaceDatabase*>(&backend_))
    return (*database)->deleteFile(id);
  return std::get<KeyValueStore*>(backend_)->remove(settingsKey(id));
}

Result<void> PluginFiles::removeAll()
{
  const std::string prefix = recordId_ + "|";
  if (auto* database = std::get_if<WorkspaceDatabase*>(&backend_))
    return (*database)->deleteFiles(prefix);
  auto* settings = std::get<KeyValueStore*>(backend_);
  auto keys = TRY(settings->keys(settingsKey(prefix)));
  for (const auto& key : keys) {
    // Removal stops at the first failure; keys removed before it stay removed.
    if (auto removed = settings->remove(key); !removed)
      return removed;
  }
  return {};
}

Result<std::vector<PluginFile>> PluginFiles::readAll()
{
  const std::string prefix = recordId_ + "|";
  std::vector<std::string> ids;
  if (auto* database = std::get_if<WorkspaceDatabase*>(&backend_)) {
    // Cutting off the prefix leaves ids of the form plugin id, bar, name.
    for (auto& row : TRY((*database)->listFiles(prefix)))
      ids.push_back(row.id.substr(prefix.size()));
  } else {
    const std::string keyPrefix = settingsKey(prefix);
    for (auto& key : TRY(std::get<KeyValueStore*>(backend_)->keys(keyPrefix)))
      ids.push_back(key.substr(keyPrefix.size()));
  }
  std::vector<PluginFile> files;
  for (const auto& id : ids) {
    // Plugin ids hold no `|`, so the first one ends the id.
    const auto bar = id.find('|');
    if (bar == std::string::npos)
      continue;
    PluginFile file{id.substr(0, bar), id.substr(bar + 1), {}};
    // read validates the split parts again, so a part that breaks the rules fails the whole call
    // with file-name-invalid.
    auto text = TRY(read(file.pluginId, file.name));
    // A file removed between listing and reading is skipped, as is one whose record does not
    // parse.
    if (!text)
      continue;
    file.text = std::move(*text);
    files.push_back(std::move(file));
  }
  return files;
}

} // namespace tallyhour
