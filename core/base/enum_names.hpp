#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace tallyhour {

// An enumeration's texts, listed in the order of its values: one table serves both directions.
template <class Enum, std::size_t Count> struct EnumNames {
  std::array<std::string_view, Count> texts;

  constexpr std::string_view operator()(Enum value) const
  {
    const auto index = static_cast<std::size_t>(value);
    return index < Count ? texts[index] : texts[0];
  }

  constexpr std::optional<Enum> parse(std::string_view text) const
  {
    for (std::size_t index = 0; index < Count; ++index) {
      if (texts[index] == text)
        return static_cast<Enum>(index);
    }
    return std::nullopt;
  }
};

template <class Enum, class... Texts> constexpr auto enumNames(Texts... texts)
{
  return EnumNames<Enum, sizeof...(Texts)>{{std::string_view(texts)...}};
}

} // namespace tallyhour
