#pragma once

// Checks a reply against the result type the bridge declarations (shell/bridge/commands.json and
// the plugins' commands fragments, as the generator merged them) give for its command, so a
// reply that drifts from its declaration fails a test naming where it drifted.

#include "core/json/json.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tallyhour::shell::testing {

class ReplyChecker {
public:
  explicit ReplyChecker(Json declaration) : declaration_(std::move(declaration)) {}

  static ReplyChecker load(const std::filesystem::path& file)
  {
    std::ifstream in(file);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto parsed = parseJson(text);
    if (!parsed)
      throw std::runtime_error("cannot read " + file.string());
    return ReplyChecker(std::move(*parsed));
  }

  const Json& commands() const { return declaration_.at("commands"); }

  // Where the reply of `command` departs from its declared result: "$.projects[0].color: …".
  std::optional<std::string> resultMismatch(std::string_view command, const Json& value) const
  {
    return mismatch(commands().at(std::string(command)).at("result"), value, "$");
  }

  // Where `value` departs from `type`, written in the declaration's type language.
  std::optional<std::string> mismatch(const Json& type, const Json& value, const std::string& path) const
  {
    if (type.is_string())
      return named(type.get<std::string>(), value, path);
    if (type.contains("record"))
      return record(type.at("record"), value, path);
    if (type.contains("enum")) {
      const auto& values = type.at("enum");
      if (value.is_string() && std::find(values.begin(), values.end(), value) != values.end())
        return std::nullopt;
      return path + ": " + value.dump() + " is not one of " + values.dump();
    }
    if (type.contains("array")) {
      if (!value.is_array())
        return path + ": expected an array, got " + value.dump();
      for (std::size_t i = 0; i < value.size(); ++i) {
        if (auto found = mismatch(type.at("array"), value[i], path + "[" + std::to_string(i) + "]"))
          return found;
      }
      return std::nullopt;
    }
    if (type.contains("nullable"))
      return value.is_null() ? std::nullopt : mismatch(type.at("nullable"), value, path);
    if (type.contains("const")) {
      if (value == type.at("const"))
        return std::nullopt;
      return path + ": expected " + type.at("const").dump() + ", got " + value.dump();
    }
    return path + ": the declaration has a type this checker does not know: " + type.dump();
  }

private:
  std::optional<std::string> named(const std::string& name, const Json& value, const std::string& path) const
  {
    const auto expected = [&](bool matches) -> std::optional<std::string> {
      if (matches)
        return std::nullopt;
      return path + ": expected " + name + ", got " + value.dump();
    };
    if (name == "string")
      return expected(value.is_string());
    if (name == "number")
      return expected(value.is_number());
    if (name == "integer") {
      return expected(value.is_number_integer() ||
                      (value.is_number_float() && std::trunc(value.get<double>()) == value.get<double>()));
    }
    if (name == "boolean")
      return expected(value.is_boolean());
    if (name == "null")
      return expected(value.is_null());
    if (name == "json")
      return std::nullopt;
    const auto& types = declaration_.at("types");
    if (!types.contains(name))
      return path + ": the declaration names an unknown type " + name;
    return mismatch(types.at(name), value, path);
  }

  // Records are closed: a field the declaration does not name is as much a drift as a missing one.
  std::optional<std::string> record(const Json& fields, const Json& value, const std::string& path) const
  {
    if (!value.is_object())
      return path + ": expected an object, got " + value.dump();
    for (const auto& [rawKey, type] : fields.items()) {
      const bool optional = rawKey.ends_with('?');
      const std::string key = optional ? rawKey.substr(0, rawKey.size() - 1) : rawKey;
      const auto found = value.find(key);
      if (found == value.end()) {
        if (optional)
          continue;
        return path + "." + key + ": missing";
      }
      if (auto drift = mismatch(type, *found, path + "." + key))
        return drift;
    }
    for (const auto& [key, member] : value.items()) {
      if (!fields.contains(key) && !fields.contains(key + "?"))
        return path + "." + key + ": not declared";
    }
    return std::nullopt;
  }

  Json declaration_;
};

// What is wrong with a refusal of a core, query, storage or security command, which all have the
// shape `{code, message, ...fields}` with text everywhere.
inline std::optional<std::string> refusalMismatch(const Json& value)
{
  if (!value.is_object())
    return "expected a refusal object, got " + value.dump();
  if (!value.contains("code") || !value["code"].is_string() || value["code"].get<std::string>().empty())
    return "the refusal has no code: " + value.dump();
  if (!value.contains("message"))
    return "the refusal has no message: " + value.dump();
  for (const auto& [key, field] : value.items()) {
    if (!field.is_string())
      return "the refusal's field " + key + " is not text: " + value.dump();
  }
  return std::nullopt;
}

} // namespace tallyhour::shell::testing
