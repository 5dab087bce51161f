/*
 * Splits git log output into commits, four NUL-ended fields per record, checking the hash and date
 * with the local predicates and shortening the e-mail and subject with the shared text helpers. A
 * record that fails a check is dropped and parsing goes on with the next. A record cut short fails
 * the whole parse, even after good ones.
 */
#include "connectors/git/log_parser.hpp"

#include "connectors/text.hpp"

#include <algorithm>
#include <array>

namespace tallyhour::connectors::git {
namespace {

bool isHash(std::string_view text)
{
  // Forty digits is a SHA-1 object name and sixty-four a SHA-256 one; case is accepted here and
  // lowered when the commit is stored.
  return (text.size() == 40 || text.size() == 64) && std::ranges::all_of(text, [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

bool isDate(std::string_view text)
{
  return !text.empty() && std::ranges::all_of(text, [](char c) {
    return (c >= '0' && c <= '9') || std::string_view("+-:TZ").contains(c);
  });
}

// Valid UTF-8 up to its first code point below U+0020 other than a tab, U+007F or U+0080 to U+009F.
std::string_view beforeControlCharacter(std::string_view text)
{
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    const auto next = at + 1 < text.size() ? static_cast<unsigned char>(text[at + 1]) : 0;
    // In UTF-8 a code point from U+0080 to U+009F is the lead byte C2 followed by 80 to 9F, so
    // both bytes are checked together; at the last byte next is 0 and cannot match.
    const bool c1 = byte == 0xC2 && next >= 0x80 && next <= 0x9F;
    if ((byte < 0x20 && byte != '\t') || byte == 0x7F || c1)
      return text.substr(0, at);
  }
  return text;
}

} // namespace

[[nodiscard]] Result<std::vector<Commit>> parseLog(std::string_view output)
{
  std::vector<Commit> commits;
  while (!output.empty()) {
    std::array<std::string_view, 4> fields;
    for (auto& field : fields) {
      // Each of the four fields must find its NUL; output cut after, say, the date leaves the
      // e-mail without one.
      const auto end = output.find('\0');
      if (end == std::string_view::npos)
        return failure("failed");
      field = trim(output.substr(0, end));
      output.remove_prefix(end + 1);
    }
    const auto [hash, date, email, subject] = fields;
    if (!isHash(hash) || !isDate(date) || hasControlCharacter(email))
      continue;
    commits.push_back(Commit{toLowerAscii(hash), std::string(date), std::string(firstCodePoints(email, 254)),
                             std::string(firstCodePoints(trim(beforeControlCharacter(subject)), 300))});
  }
  return commits;
}

} // namespace tallyhour::connectors::git
