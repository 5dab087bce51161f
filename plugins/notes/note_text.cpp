/*
 * Derives what the notes list shows from a note's markup text, and ticks task boxes in it.
 * plainLine strips one line's block markers and inline formatting. displayTitle and excerpt run
 * the body through normaliseMarkupText, split it into lines and take its plain lines. toggleTask
 * works on the raw body instead: it finds the line by counting line breaks and flips one byte, so
 * every other byte stays as it was.
 */
#include "plugins/notes/note_text.hpp"

#include "core/base/text.hpp"
#include "plugins/notes/markup.hpp"
#include "plugins/notes/markup_lines.hpp"

namespace tallyhour::notes {
namespace {

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx), so "é" is two bytes but
// counts once.
std::size_t characterCount(std::string_view text)
{
  std::size_t count = 0;
  for (const char c : text)
    count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

// Quote markers: up to three blanks, then any number of ">" each with one optional blank.
std::string_view withoutQuoteMarkers(std::string_view line)
{
  std::size_t position = leadingBlanks(line);
  if (position > maxMarkerIndent || position >= line.size() || line[position] != '>')
    return line;
  // "> > text" loses both markers and their blanks and leaves "text". A second blank after a
  // marker stays in the text.
  while (position < line.size() && line[position] == '>') {
    ++position;
    if (position < line.size() && line[position] == ' ')
      ++position;
  }
  return line.substr(position);
}

std::string_view withoutHeadingMarker(std::string_view line)
{
  const std::size_t start = leadingBlanks(line);
  if (start > maxMarkerIndent)
    return line;
  std::size_t end = start;
  while (end < line.size() && line[end] == '#')
    ++end;
  const std::size_t level = end - start;
  // Only one to six '#' followed by a blank count as a heading marker: "## Notes" becomes "Notes",
  // while "#Notes" and a run of seven '#' stay as they are.
  if (level < 1 || level > 6 || end >= line.size() || line[end] != ' ')
    return line;
  return line.substr(end + 1);
}

bool isBlankOrTab(char c)
{
  return c == ' ' || c == '\t';
}

// The byte offset of the box character in a task line of the raw body, if it is one.
std::optional<std::size_t> taskBoxOffset(std::string_view line)
{
  std::size_t position = 0;
  const auto skipBlanks = [&] {
    while (position < line.size() && isBlankOrTab(line[position]))
      ++position;
  };
  // Skips quote markers as written in the raw body, each with any blanks or tabs before it. When
  // no '>' follows, position goes back to where those blanks began.
  for (;;) {
    const std::size_t marker = position;
    skipBlanks();
    if (position >= line.size() || line[position] != '>') {
      position = marker;
      break;
    }
    ++position;
    if (position < line.size() && line[position] == ' ')
      ++position;
  }
  skipBlanks();
  if (position >= line.size())
    return std::nullopt;
  if (line[position] == '-' || line[position] == '*' || line[position] == '+') {
    ++position;
  } else {
    const std::size_t digits = position;
    while (position < line.size() && line[position] >= '0' && line[position] <= '9')
      ++position;
    // An ordered marker needs 1 to 9 digits and then '.' or ')', as in "12." or "3)".
    if (position == digits || position - digits > 9 || position >= line.size() ||
        (line[position] != '.' && line[position] != ')'))
      return std::nullopt;
    ++position;
  }
  const std::size_t blanks = position;
  skipBlanks();
  // At least one blank or tab must follow the marker, then "[c]" with c a blank, 'x' or 'X'. For
  // "- [ ] b" the marker ends at 1, the box opens at 2, and the offset 3 is returned.
  if (position == blanks || position + 3 > line.size() || line[position] != '[' || line[position + 2] != ']')
    return std::nullopt;
  const char box = line[position + 1];
  if (box != ' ' && box != 'x' && box != 'X')
    return std::nullopt;
  return position + 1;
}

} // namespace

std::string plainLine(std::string_view line)
{
  std::string_view rest = withoutQuoteMarkers(line);
  // Fence openings and rules give no text, so they never become a title or part of an excerpt.
  if (openingFence(rest) || isRuleLine(rest))
    return {};
  rest = withoutHeadingMarker(rest);
  if (const auto marker = listMarker(rest)) {
    rest = itemText(rest, *marker);
    if (const auto box = taskBox(rest))
      rest = box->rest;
  }
  return trim(inlinePlainText(rest));
}

std::string displayTitle(std::string_view title, std::string_view body, const I18n& i18n)
{
  if (std::string trimmed = trim(title); !trimmed.empty())
    return trimmed;
  const std::string text = normaliseMarkupText(body);
  for (const std::string_view line : splitLines(text)) {
    if (std::string plain = plainLine(line); !plain.empty())
      return plain;
  }
  return i18n.t("notes.untitled");
}

std::string excerpt(std::string_view title, std::string_view body)
{
  const std::string text = normaliseMarkupText(body);
  // With a blank title the first plain line already serves as the display title, so the excerpt
  // leaves it out.
  bool skipFirst = trim(title).empty();
  std::string joined;
  for (const std::string_view line : splitLines(text)) {
    std::string plain = plainLine(line);
    if (plain.empty())
      continue;
    if (skipFirst) {
      skipFirst = false;
      continue;
    }
    if (!joined.empty())
      joined.push_back(' ');
    joined += plain;
    // Enough to know the excerpt is cut; a long body need not be read to its end.
    if (characterCount(joined) > excerptLength)
      break;
  }
  if (characterCount(joined) <= excerptLength)
    return joined;
  // The text is cut to one less than excerptLength to leave room for the ellipsis, so 121 or more
  // characters give 119 plus "…".
  return firstCharacters(std::move(joined), excerptLength - 1) + "…";
}

std::string toggleTask(std::string_view body, std::size_t line)
{
  std::size_t start = 0;
  for (std::size_t current = 0; current < line; ++current) {
    const std::size_t end = body.find_first_of("\r\n", start);
    if (end == std::string_view::npos)
      return std::string(body);
    // A "\r\n" counts as one break, and a lone '\r' or '\n' as one each. Asking for a line past
    // the last break leaves the body unchanged.
    start = end + (body.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  const std::size_t end = std::min(body.find_first_of("\r\n", start), body.size());
  std::string toggled(body);
  if (const auto box = taskBoxOffset(body.substr(start, end - start))) {
    char& mark = toggled[start + *box];
    mark = mark == ' ' ? 'x' : ' ';
  }
  return toggled;
}

} // namespace tallyhour::notes
