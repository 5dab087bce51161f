// Feeds arbitrary bytes to the two parsers that read what outside programs send: the SMTP reply
// parser (as a sequence of lines from a server) and the git log parser (as git's standard output).
// Neither may crash, and whatever they accept must hold the shape the callers rely on.
#include "connectors/git/log_parser.hpp"
#include "connectors/smtp/reply.hpp"
#include "connectors/text.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tallyhour::connectors {
namespace {

void check(bool condition)
{
  if (!condition)
    __builtin_trap();
}

void parseReplies(std::string_view input)
{
  smtp::ReplyParser parser;
  while (!input.empty()) {
    const auto end = input.find('\n');
    std::string_view line = input.substr(0, end);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    if (line.ends_with('\r'))
      line.remove_suffix(1);
    switch (parser.add(line)) {
    case smtp::ReplyParser::Status::complete: {
      const smtp::Reply reply = parser.take();
      check(reply.code >= 200 && reply.code <= 599 && !reply.lines.empty());
      check(reply.lines.size() <= smtp::maxReplyLines);
      (void)smtp::parseExtensions(reply);
      break;
    }
    case smtp::ReplyParser::Status::unparsable:
      parser = smtp::ReplyParser{};
      break;
    case smtp::ReplyParser::Status::needMore:
      break;
    }
  }
}

void parseGitLog(std::string_view input)
{
  const auto commits = git::parseLog(toValidUtf8(input));
  // Refused exactly when the output does not end with a whole record.
  check(commits.has_value() ==
        (input.empty() || (input.ends_with('\0') && std::ranges::count(input, '\0') % 4 == 0)));
  if (!commits)
    return;
  for (const auto& commit : *commits) {
    check(commit.sha.size() == 40 || commit.sha.size() == 64);
    for (const char c : commit.sha)
      check((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
    check(!commit.authorDate.empty());
    for (const char c : commit.authorDate)
      check((c >= '0' && c <= '9') || std::string_view("+-:TZ").contains(c));
    check(codePoints(commit.authorEmail).value_or(255) <= 254 && !hasControlCharacter(commit.authorEmail));
    check(codePoints(commit.subject).value_or(301) <= 300);
    std::string subjectWithoutTabs = commit.subject;
    std::erase(subjectWithoutTabs, '\t');
    check(!hasControlCharacter(subjectWithoutTabs));
  }
}

} // namespace
} // namespace tallyhour::connectors

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  tallyhour::connectors::parseReplies(input);
  tallyhour::connectors::parseGitLog(input);
  return 0;
}
