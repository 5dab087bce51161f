#pragma once

#include "core/base/error.hpp"
#include "core/i18n/i18n.hpp"

#include <optional>
#include <string_view>

namespace simdjson::dom {
class element;
}

namespace tallyhour {

// The first reason why a parsed document cannot be restored, as its error code, or nothing:
// `invalidBackup` (another format, or no workspace data at all), `backupFormatTooNew`,
// `backupEncrypted` (still sealed), `backupMissingProjects`, `backupMissingEntries`. Bare states and
// documents of older versions pass.
std::optional<std::string_view> backupProblem(const simdjson::dom::element& document);

// The part of that which a sealed document's readable header already answers: `invalidBackup` for
// another format, `backupFormatTooNew` for a format version that is missing or above 2.
std::optional<std::string_view> backupHeaderProblem(const simdjson::dom::element& document);

// A backup error with its user text (`backup.errors.<code>`).
Error backupError(std::string_view code, const I18n& i18n, TextParams params = {});

} // namespace tallyhour
