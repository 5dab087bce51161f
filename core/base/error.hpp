#pragma once

#include <expected>
#include <map>
#include <string>
#include <utility>

namespace tallyhour {

// A foreseeable failure. `code` is the stable identifier callers branch on (`projectNotFound`,
// `folderMissing`); `message` is the text shown to the user where there is one (already translated),
// or an untranslated developer message where the caller is code, not a person.
struct Error {
  std::string code;
  std::string message;
  std::map<std::string, std::string> details;

  bool operator==(const Error&) const = default;
};

template <class T> using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string code, std::string message = {})
{
  return std::unexpected(Error{std::move(code), std::move(message), {}});
}

} // namespace tallyhour
