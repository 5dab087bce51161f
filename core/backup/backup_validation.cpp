#include "core/backup/backup_validation.hpp"

#include "core/backup/backup_document.hpp"
#include "core/json/json_dom.hpp"
#include "core/model/normalise.hpp"

namespace tallyhour {
namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// The member's value; like the normalisation, the last of repeated members counts.
std::optional<element> member(const element& object, std::string_view key)
{
  std::optional<element> found;
  for (const auto field : objectOf(object)) {
    if (field.key == key)
      found = field.value;
  }
  return found;
}

bool isArray(const std::optional<element>& value)
{
  return value && value->type() == element_type::ARRAY;
}

} // namespace

std::optional<std::string_view> backupProblem(const element& document)
{
  const bool isObject = document.type() == element_type::OBJECT;
  const auto format = isObject ? member(document, "format") : std::nullopt;
  if (format) {
    if (format->type() != element_type::STRING || format->get_string().value_unsafe() != kBackupFormat)
      return "invalidBackup";
    const auto version = member(document, "formatVersion");
    const bool number =
        version && (version->type() == element_type::INT64 || version->type() == element_type::UINT64 ||
                    version->type() == element_type::DOUBLE);
    if (!number || version->get_double().value_unsafe() > 2)
      return "backupFormatTooNew";
    if (member(document, "encryption"))
      return "backupEncrypted";
  }

  DomDocument inner;
  const auto data = unwrapWorkspaceData(document, inner);
  if (!data || data->type() != element_type::OBJECT)
    return "invalidBackup";
  bool hasStateKey = false;
  for (int key = 0; key < stateKeyCount && !hasStateKey; ++key)
    hasStateKey = member(*data, stateKeyName(static_cast<StateKey>(key))).has_value();
  if (!hasStateKey)
    return "invalidBackup";
  if (!isArray(member(*data, "projects")))
    return "backupMissingProjects";
  const auto entries = member(*data, "entries");
  if ((format && !entries) || (entries && !isArray(entries)))
    return "backupMissingEntries";
  return std::nullopt;
}

Error backupError(std::string_view code, const I18n& i18n, TextParams params)
{
  return Error{std::string(code), i18n.t("backup.errors." + std::string(code), params), {}};
}

} // namespace tallyhour
