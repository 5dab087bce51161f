/*
 * Parses SMTP server replies line by line and reads the extension flags out of an EHLO reply.
 * ReplyParser::add gathers lines that share one three-digit code until a line with a space or
 * nothing after the code ends the reply. take then hands the reply over and resets the parser for
 * the next one. parseExtensions upper-cases each line after the first, splits it into words and
 * sets the four flags from the keywords it recognises.
 */
#include "connectors/smtp/reply.hpp"

#include <algorithm>
#include <utility>

namespace tallyhour::connectors::smtp {
namespace {

bool isDigit(char c)
{
  return c >= '0' && c <= '9';
}

std::string upper(std::string_view text)
{
  std::string result(text);
  // Only ASCII a to z are upper-cased, independent of the locale.
  std::ranges::transform(result, result.begin(),
                         [](char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; });
  return result;
}

// Splits on spaces and tabs and skips empty runs, so "  AUTH\t PLAIN " gives "AUTH" and "PLAIN".
std::vector<std::string_view> words(std::string_view text)
{
  std::vector<std::string_view> found;
  while (!text.empty()) {
    const auto start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos)
      break;
    text.remove_prefix(start);
    const auto end = text.find_first_of(" \t");
    found.push_back(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end);
  }
  return found;
}

} // namespace

ReplyParser::Status ReplyParser::add(std::string_view line)
{
  if (line.size() < 3 || line.size() > maxReplyLine || !std::ranges::all_of(line.substr(0, 3), isDigit))
    return Status::unparsable;
  const int code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
  // A code outside 200 to 599 is refused, and so is a code that differs from earlier lines of the
  // same reply: "250-a" followed by "251 b" is unparsable.
  if (code < 200 || code > 599 || (!reply_.lines.empty() && code != reply_.code))
    return Status::unparsable;
  const bool last = line.size() == 3 || line[3] == ' ';
  if (!last && line[3] != '-')
    return Status::unparsable;
  // A reply that already holds maxReplyLines lines is refused, so a reply can never grow past that
  // bound.
  if (reply_.lines.size() >= maxReplyLines)
    return Status::unparsable;
  reply_.code = code;
  // This keeps the text after the separator; "250" alone or "250 " stores an empty line.
  reply_.lines.emplace_back(line.size() > 4 ? line.substr(4) : std::string_view{});
  return last ? Status::complete : Status::needMore;
}

Reply ReplyParser::take()
{
  // exchange leaves an empty reply behind, so the next add starts a new reply with no code to
  // match.
  return std::exchange(reply_, Reply{});
}

Extensions parseExtensions(const Reply& ehlo)
{
  Extensions extensions;
  // Starting at 1 skips the greeting line.
  for (std::size_t i = 1; i < ehlo.lines.size(); ++i) {
    const std::string line = upper(ehlo.lines[i]);
    auto parts = words(line);
    if (parts.empty())
      continue;
    // Some servers still announce the mechanisms the pre-standard way, as "AUTH=PLAIN LOGIN".
    std::string_view keyword = parts.front();
    // "AUTH=PLAIN LOGIN" becomes keyword AUTH with mechanisms PLAIN and LOGIN. For any other line,
    // the first word is the keyword and is removed from the list.
    if (keyword.starts_with("AUTH=")) {
      parts.front() = keyword.substr(5);
      keyword = "AUTH";
    } else {
      parts.erase(parts.begin());
    }
    if (keyword == "STARTTLS")
      extensions.startTls = true;
    else if (keyword == "8BITMIME")
      extensions.eightBitMime = true;
    else if (keyword == "AUTH") {
      for (const auto mechanism : parts) {
        extensions.authPlain |= mechanism == "PLAIN";
        extensions.authLogin |= mechanism == "LOGIN";
      }
    }
  }
  return extensions;
}

} // namespace tallyhour::connectors::smtp
