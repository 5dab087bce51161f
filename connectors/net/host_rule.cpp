/*
 * Checks host names label by label: normaliseHost trims and lower-cases, and isValidHostName
 * splits at dots, checks each label with isLabel and requires a last label of letters only.
 */
#include "connectors/net/host_rule.hpp"

#include "connectors/text.hpp"

#include <algorithm>

namespace tallyhour::connectors {
namespace {

bool isLetter(char c)
{
  // Lower case only, so a host must be normalised before it is checked.
  return c >= 'a' && c <= 'z';
}

bool isDigit(char c)
{
  return c >= '0' && c <= '9';
}

bool isLabel(std::string_view label)
{
  if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
    return false;
  return std::ranges::all_of(label, [](char c) { return isLetter(c) || isDigit(c) || c == '-'; });
}

} // namespace

std::string normaliseHost(std::string_view host)
{
  return toLowerAscii(trim(host));
}

bool isValidHostName(std::string_view host)
{
  // Four bytes is the shortest name that can pass, such as "a.bc": two labels and a last label of
  // two letters.
  if (host.size() < 4 || host.size() > 253)
    return false;
  std::size_t labels = 0;
  std::string_view last;
  // A leading, doubled or trailing dot gives an empty label, which isLabel refuses.
  for (std::string_view rest = host;;) {
    const auto dot = rest.find('.');
    last = rest.substr(0, dot);
    if (!isLabel(last))
      return false;
    ++labels;
    if (dot == std::string_view::npos)
      break;
    rest.remove_prefix(dot + 1);
  }
  return labels >= 2 && last.size() >= 2 && std::ranges::all_of(last, isLetter);
}

} // namespace tallyhour::connectors
