#include "connectors/git/log_parser.hpp"

#include "connectors/text.hpp"

#include <algorithm>

namespace tallyhour::connectors::git {
namespace {

bool isHash(std::string_view text)
{
  return (text.size() == 40 || text.size() == 64) && std::ranges::all_of(text, [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

// The next field up to `separator` (all the rest when there is none); `rest` moves past it.
std::string_view nextField(std::string_view& rest, char separator)
{
  const auto end = rest.find(separator);
  const std::string_view field = rest.substr(0, end);
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  return field;
}

} // namespace

std::vector<Commit> parseLog(std::string_view output)
{
  std::vector<Commit> commits;
  while (!output.empty()) {
    std::string_view record = nextField(output, '\x1e');
    record.remove_prefix(std::min(record.find_first_not_of("\r\n"), record.size()));
    const std::string_view hash = trim(nextField(record, '\x1f'));
    const std::string_view date = trim(nextField(record, '\x1f'));
    const std::string_view email = trim(nextField(record, '\x1f'));
    const std::string_view subject = trim(nextField(record, '\x1f'));
    if (!isHash(hash) || date.empty())
      continue;
    commits.push_back(Commit{toLowerAscii(hash), std::string(date), std::string(firstCodePoints(email, 254)),
                             std::string(firstCodePoints(subject, 300))});
  }
  return commits;
}

} // namespace tallyhour::connectors::git
