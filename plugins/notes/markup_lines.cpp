/*
 * Reads single lines of the note dialect: normalisation and splitting prepare the text, and the
 * recognisers decide which block a line starts and where its markers end. Most recognisers return
 * an optional that is empty when the line does not match, and classifyLine tries them in a fixed
 * order to pick one LineKind. Only the blank counts as indentation; tabs become blanks in
 * normaliseMarkupText.
 */
#include "plugins/notes/markup_lines.hpp"

#include <algorithm>

namespace tallyhour::notes {
namespace {

bool isDigit(char c)
{
  return c >= '0' && c <= '9';
}

// The position after up to three leading blanks, or npos when there are more.
std::size_t afterMarkerIndent(std::string_view line)
{
  const std::size_t blanks = leadingBlanks(line);
  // A blank line also yields its own length here, so each caller's `start >= line.size()` test
  // rejects both blank lines and npos.
  return blanks <= maxMarkerIndent ? blanks : std::string_view::npos;
}

} // namespace

std::string normaliseMarkupText(std::string_view text)
{
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // CR LF and a lone CR each become one LF; a tab is always four blanks rather than a move to
    // the next tab stop, so "a\tb" becomes "a    b".
    if (c == '\r') {
      out.push_back('\n');
      if (i + 1 < text.size() && text[i + 1] == '\n')
        ++i;
    } else if (c == '\t') {
      out.append(4, ' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// The views point into `text`, which must outlive them; an empty text gives one empty line and a
// trailing LF an empty last line.
std::vector<std::string_view> splitLines(std::string_view text)
{
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  lines.push_back(text.substr(start));
  return lines;
}

std::string_view trimBlanks(std::string_view text)
{
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos)
    return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool isBlankLine(std::string_view line)
{
  return line.find_first_not_of(' ') == std::string_view::npos;
}

std::size_t leadingBlanks(std::string_view line)
{
  const std::size_t first = line.find_first_not_of(' ');
  return first == std::string_view::npos ? line.size() : first;
}

std::optional<Fence> openingFence(std::string_view line)
{
  const std::size_t start = afterMarkerIndent(line);
  if (start >= line.size() || (line[start] != '`' && line[start] != '~'))
    return std::nullopt;
  const char marker = line[start];
  // The min turns npos, a line ending inside the run, into the line's length.
  const std::size_t end = std::min(line.find_first_not_of(marker, start), line.size());
  if (end - start < 3)
    return std::nullopt;
  const std::string_view info = trimBlanks(line.substr(end));
  // "```c++" gives info "c++", while "``` a b" and a backtick fence with a backtick in its info
  // are no fences.
  if (info.find(' ') != std::string_view::npos || (marker == '`' && info.find('`') != std::string_view::npos))
    return std::nullopt;
  return Fence{.marker = marker, .count = end - start, .info = std::string(info)};
}

// A closing line needs exactly as many markers as the opening one, at any indentation, so "````"
// does not close a "```" fence.
bool closesFence(std::string_view line, const Fence& fence)
{
  const std::string_view trimmed = trimBlanks(line);
  return trimmed.size() == fence.count && trimmed.find_first_not_of(fence.marker) == std::string_view::npos;
}

std::optional<HeadingLine> headingLine(std::string_view line)
{
  const std::size_t start = afterMarkerIndent(line);
  if (start >= line.size() || line[start] != '#')
    return std::nullopt;
  const std::size_t end = std::min(line.find_first_not_of('#', start), line.size());
  const std::size_t level = end - start;
  // More than six "#" or no blank after them is no heading, so "#tag" stays paragraph text; a lone
  // "#" or "# " is rejected too.
  if (level > 6 || end >= line.size() || line[end] != ' ')
    return std::nullopt;
  std::string_view text = trimBlanks(line.substr(end));
  if (text.empty())
    return std::nullopt;
  // A closing run of "#" belongs to the marker when a blank separates it from the text.
  const std::size_t closing = text.find_last_not_of('#');
  // "# Title ##" gives "Title", while "# C#" keeps "C#" because no blank precedes its "#"; a text
  // of only "#" becomes empty.
  if (closing == std::string_view::npos)
    text = {};
  else if (closing + 1 < text.size() && text[closing] == ' ')
    text = trimBlanks(text.substr(0, closing));
  return HeadingLine{.level = static_cast<int>(level), .text = text};
}

bool isRuleLine(std::string_view line)
{
  const std::size_t start = afterMarkerIndent(line);
  if (start >= line.size())
    return false;
  const char marker = line[start];
  if (marker != '-' && marker != '*' && marker != '_')
    return false;
  std::size_t count = 0;
  // Blanks may sit anywhere between the markers, so "- - -" and "***" are rules, but "--x" is not.
  for (const char c : line.substr(start)) {
    if (c == marker)
      ++count;
    else if (c != ' ')
      return false;
  }
  return count >= 3;
}

std::optional<std::string_view> quoteContent(std::string_view line)
{
  const std::size_t start = afterMarkerIndent(line);
  if (start >= line.size() || line[start] != '>')
    return std::nullopt;
  // Only one blank after ">" is removed; ">>" leaves ">" for a nested quote.
  const std::size_t content = start + 1 < line.size() && line[start + 1] == ' ' ? start + 2 : start + 1;
  return line.substr(content);
}

std::optional<ListMarker> listMarker(std::string_view line)
{
  // Unlike the other markers, the indent is not capped here; parseList compares it with the first
  // item's.
  const std::size_t indent = leadingBlanks(line);
  if (indent >= line.size())
    return std::nullopt;
  ListMarker marker{.indent = indent};
  std::size_t end = indent;
  if (line[end] == '-' || line[end] == '*' || line[end] == '+') {
    ++end;
  } else {
    // At most nine digits, so the number always fits an int for std::stoi.
    while (end < line.size() && isDigit(line[end]) && end - indent < 9)
      ++end;
    if (end == indent || end >= line.size() || (line[end] != '.' && line[end] != ')'))
      return std::nullopt;
    marker.ordered = true;
    marker.number = std::stoi(std::string(line.substr(indent, end - indent)));
    ++end;
  }
  // A blank or the line's end must follow the marker, so "-x" and "1.5" are no markers.
  if (end < line.size() && line[end] != ' ')
    return std::nullopt;
  // When the line ends at the marker this lies at or past its end, and itemText then gives an
  // empty text.
  marker.contentOffset = end + 1;
  return marker;
}

std::string_view itemText(std::string_view line, const ListMarker& marker)
{
  return marker.contentOffset < line.size() ? line.substr(marker.contentOffset) : std::string_view{};
}

std::optional<TaskBox> taskBox(std::string_view text)
{
  // "[x] done" gives a checked box with rest "done"; "[x]done" and "[-]" are no boxes.
  if (text.size() < 3 || text[0] != '[' || text[2] != ']')
    return std::nullopt;
  const char box = text[1];
  if (box != ' ' && box != 'x' && box != 'X')
    return std::nullopt;
  if (text.size() > 3 && text[3] != ' ')
    return std::nullopt;
  return TaskBox{.checked = box != ' ', .rest = text.substr(std::min<std::size_t>(4, text.size()))};
}

LineKind classifyLine(std::string_view line, bool containers)
{
  // The order settles overlaps: a fence or heading wins over quotes and lists, and rules over
  // lists, so "* * *" is a rule rather than an item.
  if (isBlankLine(line))
    return LineKind::blank;
  if (openingFence(line))
    return LineKind::code;
  if (headingLine(line))
    return LineKind::heading;
  if (isRuleLine(line))
    return LineKind::rule;
  if (containers && quoteContent(line))
    return LineKind::quote;
  if (containers && listMarker(line))
    return LineKind::list;
  return LineKind::paragraph;
}

} // namespace tallyhour::notes
