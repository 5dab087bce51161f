/*
 * Checks one mailbox address. The local part is either a quoted string scanned from the first
 * character or a dot-atom ending at the last '@'. The domain must pass isValidHostName or be a
 * bracketed IPv4 or IPv6: literal.
 */
#include "connectors/smtp/address.hpp"

#include "connectors/net/host_rule.hpp"
#include "connectors/text.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <string>

namespace tallyhour::connectors::smtp {
namespace {

bool isAtext(char c)
{
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
    return true;
  return std::string_view("!#$%&'*+-/=?^_`{|}~").find(c) != std::string_view::npos;
}

bool isDotAtom(std::string_view text)
{
  // "a.b" passes; "a..b", ".a" and "a." do not.
  if (text.empty() || text.front() == '.' || text.back() == '.' || text.find("..") != std::string_view::npos)
    return false;
  return std::ranges::all_of(text, [](char c) { return c == '.' || isAtext(c); });
}

// A quoted local part at the start of `text`: its length including both quotes, or 0.
std::size_t quotedLength(std::string_view text)
{
  if (text.empty() || text.front() != '"')
    return 0;
  for (std::size_t at = 1; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '"')
      return at + 1;
    if (c == '\\') {
      // A backslash escapes exactly one printable ASCII character, so an escaped quote does not
      // close the string; a trailing backslash leaves it unclosed.
      if (++at == text.size() || text[at] < 0x20 || text[at] > 0x7E)
        return 0;
    } else if (c < 0x20 || c > 0x7E) {
      return 0;
    }
  }
  return 0;
}

bool isAddressLiteral(std::string_view domain)
{
  if (domain.size() < 3 || domain.front() != '[' || domain.back() != ']')
    return false;
  std::string_view inside = domain.substr(1, domain.size() - 2);
  unsigned char parsed[16];
  if (inside.starts_with("IPv6:"))
    return inet_pton(AF_INET6, std::string(inside.substr(5)).c_str(), parsed) == 1;
  return inet_pton(AF_INET, std::string(inside).c_str(), parsed) == 1;
}

} // namespace

bool isValidMailbox(std::string_view address)
{
  if (address.empty() || address.size() > 254 || hasControlCharacter(address))
    return false;
  std::size_t localLength = quotedLength(address);
  if (localLength == 0) {
    localLength = address.rfind('@');
    if (localLength == std::string_view::npos || !isDotAtom(address.substr(0, localLength)))
      return false;
  }
  // After a quoted local part the '@' must follow the closing quote directly, as in "a b"@x.org;
  // the size check rejects an address that is only a quoted string.
  if (localLength > 64 || localLength >= address.size() || address[localLength] != '@')
    return false;
  const std::string_view domain = address.substr(localLength + 1);
  return isValidHostName(toLowerAscii(domain)) || isAddressLiteral(domain);
}

} // namespace tallyhour::connectors::smtp
