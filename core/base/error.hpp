#pragma once

#include <expected>
#include <map>
#include <string>
#include <type_traits>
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

namespace detail {

// The value of a Result that TRY has checked. A plain function rather than the Result's own
// accessor, which is [[nodiscard]]: a TRY used as a statement deliberately drops the value.
template <class R> constexpr auto tryValue(R&& result)
{
  if constexpr (!std::is_void_v<typename std::remove_cvref_t<R>::value_type>)
    return *std::forward<R>(result);
}

} // namespace detail

// Unwraps a Result inside a function that itself returns a Result: on failure the error is returned
// to the caller at once, else the expression gives the value (nothing for Result<void>). A GNU
// statement expression, which both compilers we build with support; `__extension__` keeps
// -Wpedantic quiet about it.
#define TRY(expression)                                                                                      \
  __extension__({                                                                                            \
    auto&& tryResult_ = (expression);                                                                        \
    if (!tryResult_)                                                                                         \
      return std::unexpected(std::move(tryResult_).error());                                                 \
    ::tallyhour::detail::tryValue(std::move(tryResult_));                                                    \
  })

inline std::unexpected<Error> fail(std::string code, std::string message = {})
{
  return std::unexpected(Error{std::move(code), std::move(message), {}});
}

} // namespace tallyhour
