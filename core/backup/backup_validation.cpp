/*
 * Checks a parsed backup document before it is restored, returning the first problem as an error
 * code; backupError turns such a code into an Error with its user text. backupHeaderProblem looks
 * only at `format` and `formatVersion`, so it also works on sealed documents. backupProblem runs
 * it first and then inspects the unwrapped workspace data.
 */
#include "core/backup/backup_validation.hpp"

#include "core/backup/backup_document.hpp"
#include "core/json/json_dom.hpp"
#include "core/model/normalise.hpp"

namespace tallyhour {
namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

bool isArray(const std::optional<element>& value)
{
  return value && value->type() == element_type::ARRAY;
}

} // namespace

std::optional<std::string_view> backupHeaderProblem(const element& document)
{
  const auto format = memberOf(document, "format");
  // A document without `format` is taken as a bare state and passes the header check.
  if (!format)
    return std::nullopt;
  if (format->type() != element_type::STRING || format->get_string().value_unsafe() != kBackupFormat)
    return "invalidBackup";
  const auto version = memberOf(document, "formatVersion");
  // Any JSON number counts. A missing version, or one that is not a number, is treated as too new.
  const bool number =
      version && (version->type() == element_type::INT64 || version->type() == element_type::UINT64 ||
                  version->type() == element_type::DOUBLE);
  // Read as a double, so a fractional version above the limit is refused as well.
  if (!number || version->get_double().value_unsafe() > kEncryptedFormatVersion)
    return "backupFormatTooNew";
  return std::nullopt;
}

std::optional<std::string_view> backupProblem(const element& document)
{
  if (const auto problem = backupHeaderProblem(document))
    return problem;
  const auto format = memberOf(document, "format");
  // Only a document with `format` that still has `encryption` is reported as sealed.
  if (format && memberOf(document, "encryption"))
    return "backupEncrypted";

  // inner is passed to unwrapWorkspaceData and lives to the end of the function, as long as data
  // is used.
  DomDocument inner;
  const auto data = unwrapWorkspaceData(document, inner);
  if (!data || data->type() != element_type::OBJECT)
    return "invalidBackup";
  bool hasStateKey = false;
  // At least one known state key must be present. The loop stops at the first one found.
  for (int key = 0; key < stateKeyCount && !hasStateKey; ++key)
    hasStateKey = memberOf(*data, stateKeyName(static_cast<StateKey>(key))).has_value();
  if (!hasStateKey)
    return "invalidBackup";
  if (!isArray(memberOf(*data, "projects")))
    return "backupMissingProjects";
  const auto entries = memberOf(*data, "entries");
  // `entries` is required only for documents with `format`. A bare state may omit it, but when
  // present it must be an array.
  if ((format && !entries) || (entries && !isArray(entries)))
    return "backupMissingEntries";
  return std::nullopt;
}

Error backupError(std::string_view code, const I18n& i18n, TextParams params)
{
  return Error{std::string(code), i18n.t("backup.errors." + std::string(code), params), {}};
}

} // namespace tallyhour
