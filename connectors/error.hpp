#pragma once

#include <nlohmann/json.hpp>

#include <expected>
#include <string>

namespace tallyhour::connectors {

using Json = nlohmann::ordered_json;

// A connector's foreseeable failure as the caller receives it: a short code, and where the command
// names the offending input, the input's `field` or the refused `recipient`.
struct Failure {
  std::string code;
  std::string field = {};
  std::string recipient = {};

  bool operator==(const Failure&) const = default;
};

template <class T> using Result = std::expected<T, Failure>;

inline std::unexpected<Failure> failure(std::string code, std::string field = {})
{
  return std::unexpected(Failure{std::move(code), std::move(field)});
}

// `{error, field?, recipient?}`: the error value of the mail and git commands.
Json toJson(const Failure& failure);

// A record argument whose members do not have the declared types: the bridge refuses the call with
// this path of the offending key (`request.smtp.port`) and runs nothing.
struct DecodeFailure {
  std::string key;
};

template <class T> using Decoded = std::expected<T, DecodeFailure>;

} // namespace tallyhour::connectors
