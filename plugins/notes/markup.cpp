/*
 * Turns a note body into a JSON tree of blocks and inlines. parseMarkup normalises the text,
 * splits it into lines numbered from 0 and hands them to parseBlocks, which classifies each line
 * and lets parseCode, parseQuote, parseList (through parseItem) and parseParagraph consume runs of
 * lines. Quotes and items recurse into parseBlocks with their stripped lines but keep the source
 * numbers. Paragraph and heading text goes to InlineParser, which scans left to right and recurses
 * into emphasis and link text. Each parse call owns its own set of NextMatch caches, which keep
 * the searches for closers linear in the text length.
 */
#include "plugins/notes/markup.hpp"

#include "core/base/text.hpp"
#include "plugins/notes/markup_lines.hpp"

#include <map>
#include <optional>
#include <span>
#include <vector>

namespace tallyhour::notes {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// ---- inlines --------------------------------------------------------------------------------------

constexpr std::string_view escapable = "\\`*_{}[]()#+-.!~<>|";

// One emphasis or strike marker; `underscore` marks the "_" forms, which opensAt and closesAt also
// test with the letter-or-digit checks on their outer side.
struct Delimiter {
  std::string_view marker;
  std::string_view type;
  bool underscore;
};

// Tried in this order at each position.
constexpr Delimiter delimiters[] = {
    {"**", "strong", false},  {"__", "strong", true},  {"~~", "strike", false},
    {"*", "emphasis", false}, {"_", "emphasis", true},
};

// Characters a bare address does not end with: the punctuation of the sentence around it.
constexpr std::string_view trailingPunctuation = ".,;:!?)]'\"";

bool isBlank(char c)
{
  return c == ' ' || c == '\n';
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
  if (text.size() < prefix.size())
    return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != prefix[i])
      return false;
  }
  return true;
}

std::size_t webSchemeLength(std::string_view text)
{
  if (startsWithIgnoringCase(text, "http://"))
    return 7;
  return startsWithIgnoringCase(text, "https://") ? 8 : 0;
}

// http and https match in any case, mailto only in lowercase; the result is the scheme's length,
// or 0 for none.
std::size_t schemeLength(std::string_view text)
{
  if (const std::size_t web = webSchemeLength(text))
    return web;
  return text.starts_with("mailto:") ? 7 : 0;
}

// A web or mail address with something after its scheme.
bool isLinkTarget(std::string_view target)
{
  const std::size_t scheme = schemeLength(target);
  return scheme > 0 && target.size() > scheme;
}

// The next position at or after `from` where a condition that depends on the position alone holds.
// The parser asks with rising `from`, and an answer stays valid for every later question up to the
// position it found, so each stretch of text is searched once however many openers share a closer
// (or lack one): long runs of "*", "[" or backticks stay linear.
class NextMatch {
public:
  // Correct only while `end` and `matches` stay the same between calls, which holds because each
  // NextMatch belongs to one Searches of one parse call and serves one kind of search.
  template <class Matches> std::size_t find(std::size_t from, std::size_t end, Matches matches)
  {
    // Positions from from_ up to found_ were checked and failed, so any later `from` in that range
    // gets the same answer; a cached npos means nothing from from_ to `end` matched, so it stays
    // npos for every later `from`.
    if (known_ && from >= from_ && (found_ == npos || from <= found_))
      return found_;
    std::size_t position = from;
    while (position < end && !matches(position))
      ++position;
    known_ = true;
    from_ = from;
    found_ = position < end ? position : npos;
    return found_;
  }

private:
  bool known_ = false;
  std::size_t from_ = 0;
  std::size_t found_ = npos;
};

class InlineParser {
public:
  explicit InlineParser(std::string_view text) : text_(text) {}

  // The nodes of text_[begin, end). Links are off inside a link's own text.
  Json parse(std::size_t begin, std::size_t end, int depth, bool links) const;

private:
  // One cache per kind of search; backtick closers are cached per run length because whether a run
  // closes depends on the length of the opening run.
  struct Searches {
    NextMatch closers[std::size(delimiters)];
    std::map<std::size_t, NextMatch> backtickRuns;
    NextMatch bracket;
    NextMatch targetEnd;
    NextMatch doubleQuote;
    NextMatch singleQuote;
    NextMatch angleEnd;
    NextMatch bareEnd;
  };

  struct LinkTail {
    std::string href;
    std::string title;
    std::size_t end = 0; // after the closing parenthesis
  };

  std::size_t backtickRun(std::size_t at, std::size_t end) const
  {
    std::size_t position = at;
    while (position < end && text_[position] == '`')
      ++position;
    return position - at;
  }

  // `at` is at least one past an opener, so text_[at - 1] exists; a marker preceded by a blank or
  // a backslash does not close.
  bool closesAt(const Delimiter& delimiter, std::size_t at, std::size_t end) const
  {
    const std::size_t after = at + delimiter.marker.size();
    if (after > end || text_.substr(at, delimiter.marker.size()) != delimiter.marker)
      return false;
    const char before = text_[at - 1];
    if (isBlank(before) || before == '\\')
      return false;
    // Cutting the text at `end` keeps the character check from looking past the range being
    // parsed.
    return !delimiter.underscore || after == end || !isLetterOrDigitAt(text_.substr(0, end), after);
  }

  // The marker needs at least one character after it inside the range, and that character must not
  // be a blank, so "* item" or a lone "*" at the end stays text.
  bool opensAt(const Delimiter& delimiter, std::size_t at, std::size_t end) const
  {
    const std::size_t after = at + delimiter.marker.size();
    if (after >= end || text_.substr(at, delimiter.marker.size()) != delimiter.marker ||
        isBlank(text_[after]))
      return false;
    return !delimiter.underscore || !isLetterOrDigitBefore(text_, at);
  }

  std::optional<LinkTail> linkTail(std::size_t open, std::size_t end, Searches& searches) const;

  std::string_view text_;
};

std::optional<InlineParser::LinkTail> InlineParser::linkTail(std::size_t open, std::size_t end,
                                                             Searches& searches) const
{
  std::size_t position = open + 1;
  while (position < end && text_[position] == ' ')
    ++position;
  if (schemeLength(text_.substr(position, end - position)) == 0)
    return std::nullopt;
  const std::size_t targetEnd = searches.targetEnd.find(
      position, end, [&](std::size_t at) { return isBlank(text_[at]) || text_[at] == ')'; });
  if (targetEnd == npos)
    return std::nullopt;
  LinkTail tail{.href = std::string(text_.substr(position, targetEnd - position))};
  if (!isLinkTarget(tail.href))
    return std::nullopt;
  position = targetEnd;
  while (position < end && isBlank(text_[position]))
    ++position;
  if (position < end && (text_[position] == '"' || text_[position] == '\'')) {
    const char quote = text_[position];
    NextMatch& search = quote == '"' ? searches.doubleQuote : searches.singleQuote;
    // The title runs to the next quote of the same kind, so it cannot contain that quote
    // character.
    const std::size_t closing =
        search.find(position + 1, end, [&](std::size_t at) { return text_[at] == quote; });
    if (closing == npos)
      return std::nullopt;
    tail.title = std::string(text_.substr(position + 1, closing - position - 1));
    position = closing + 1;
    while (position < end && isBlank(text_[position]))
      ++position;
  }
  if (position >= end || text_[position] != ')')
    return std::nullopt;
  tail.end = position + 1;
  return tail;
}

Json textNode(std::string text)
{
  return Json{{"type", "text"}, {"text", std::move(text)}};
}

Json InlineParser::parse(std::size_t begin, std::size_t end, int depth, bool links) const
{
  Json nodes = Json::array();
  if (depth >= maxInlineDepth) {
    nodes.push_back(textNode(std::string(text_.substr(begin, end - begin))));
    return nodes;
  }
  // A fresh set of caches per call: nested calls work on a narrower `end`, so their answers cannot
  // be shared with the caller's.
  Searches searches;
  std::string pending;
  // Plain characters gather in `pending` and become one text node just before the next structured
  // node or at the end.
  const auto flush = [&] {
    if (!pending.empty())
      nodes.push_back(textNode(std::move(pending)));
    pending.clear();
  };
  const auto emit = [&](Json node) {
    flush();
    nodes.push_back(std::move(node));
  };

  std::size_t i = begin;
  while (i < end) {
    const char c = text_[i];
    // Only the listed characters can be escaped; a backslash before anything else falls through
    // and stays as a literal backslash.
    if (c == '\\' && i + 1 < end && escapable.find(text_[i + 1]) != npos) {
      pending.push_back(text_[i + 1]);
      i += 2;
      continue;
    }
    if (c == '\n') {
      emit(Json{{"type", "break"}});
      ++i;
      continue;
    }
    if (c == '`') {
      // A code span closes only at a run of exactly the same length that starts a run: in
      // "``a`b``" the run of 2 passes the single backtick and closes at the final pair, giving
      // code "a`b".
      const std::size_t run = backtickRun(i, end);
      const std::size_t closing = searches.backtickRuns[run].find(i + run, end, [&](std::size_t at) {
        return text_[at] == '`' && text_[at - 1] != '`' && backtickRun(at, end) == run;
      });
      // Without a closer the whole run stays text and is skipped, so a shorter run inside it is
      // not tried as a new opener.
      if (closing == npos) {
        pending.append(run, '`');
        i += run;
        continue;
      }
      std::string_view content = text_.substr(i + run, closing - i - run);
      // Blanks and line feeds at both ends of the content are dropped; content of only blanks
      // becomes empty.
      const std::size_t first = content.find_first_not_of(" \n");
      content = first == npos ? std::string_view{}
                              : content.substr(first, content.find_last_not_of(" \n") - first + 1);
      emit(Json{{"type", "code"}, {"text", std::string(content)}});
      i = closing + run;
      continue;
    }
    bool delimited = false;
    // Double markers come first, so "**a**" is strong; when an opener has no closer the next kind
    // is tried at the same position, so "**a*" becomes emphasis around the text "*a".
    for (std::size_t kind = 0; kind < std::size(delimiters) && !delimited; ++kind) {
      const Delimiter& delimiter = delimiters[kind];
      if (!opensAt(delimiter, i, end))
        continue;
      const std::size_t contentBegin = i + delimiter.marker.size();
      // The search starts one past the content's start, so the content always holds at least one
      // character.
      const std::size_t closing = searches.closers[kind].find(
          contentBegin + 1, end, [&](std::size_t at) { return closesAt(delimiter, at, end); });
      if (closing == npos)
        continue;
      emit(Json{{"type", delimiter.type}, {"children", parse(contentBegin, closing, depth + 1, links)}});
      i = closing + delimiter.marker.size();
      delimited = true;
    }
    if (delimited)
      continue;
    // The link text runs to the first "]" not preceded by a backslash, and "(" must follow it
    // directly; otherwise "[" stays text.
    if (links && c == '[') {
      const std::size_t closing = searches.bracket.find(
          i + 1, end, [&](std::size_t at) { return text_[at] == ']' && text_[at - 1] != '\\'; });
      if (closing != npos && closing + 1 < end && text_[closing + 1] == '(') {
        if (auto tail = linkTail(closing + 1, end, searches)) {
          Json link{{"type", "link"}, {"href", std::move(tail->href)}};
          if (!tail->title.empty())
            link["title"] = std::move(tail->title);
          // Link text is parsed with links off, so a link never nests inside another.
          link["children"] = parse(i + 1, closing, depth + 1, false);
          emit(std::move(link));
          i = tail->end;
          continue;
        }
      }
    }
    // An address in angle brackets must end at ">" before any blank or "<" and needs something
    // after its scheme; the address itself becomes the link text.
    if (links && c == '<' && schemeLength(text_.substr(i + 1, end - i - 1)) > 0) {
      const std::size_t closing = searches.angleEnd.find(i + 1, end, [&](std::size_t at) {
        return isBlank(text_[at]) || text_[at] == '<' || text_[at] == '>';
      });
      if (closing != npos && text_[closing] == '>' && isLinkTarget(text_.substr(i + 1, closing - i - 1))) {
        const std::string href(text_.substr(i + 1, closing - i - 1));
        emit(Json{{"type", "link"}, {"href", href}, {"children", Json::array({textNode(href)})}});
        i = closing + 1;
        continue;
      }
    }
    if (links && (c == 'h' || c == 'H') && !isLetterOrDigitBefore(text_, i) &&
        webSchemeLength(text_.substr(i, end - i)) > 0) {
      std::size_t stop = searches.bareEnd.find(
          i, end, [&](std::size_t at) { return isBlank(text_[at]) || text_[at] == '<'; });
      if (stop == npos)
        stop = end;
      while (stop > i && trailingPunctuation.find(text_[stop - 1]) != npos)
        --stop;
      const std::string href(text_.substr(i, stop - i));
      if (isLinkTarget(href)) {
        emit(Json{{"type", "link"}, {"href", href}, {"children", Json::array({textNode(href)})}});
        i = stop;
        continue;
      }
    }
    pending.push_back(c);
    ++i;
  }
  flush();
  return nodes;
}

// Breaks become one blank, text and code nodes give their text, and other nodes recurse into their
// children, so a link adds its text but not its href.
void appendPlainText(const Json& nodes, std::string& out)
{
  for (const Json& node : nodes) {
    const std::string& type = node.at("type").get_ref<const std::string&>();
    if (type == "break")
      out.push_back(' ');
    else if (node.contains("text"))
      out += node.at("text").get_ref<const std::string&>();
    else
      appendPlainText(node.at("children"), out);
  }
}

// ---- blocks ---------------------------------------------------------------------------------------

struct SourceLine {
  std::string_view text;
  // The line's index in the normalised source, counted from 0 and kept unchanged inside quotes and
  // items, so items report their true source line.
  int number = 0;
};

Json parseBlocks(std::span<const SourceLine> lines, int depth);

// `start` must hold an opening fence, as classifyLine ensures for LineKind::code. Content lines
// are kept as they are, indentation included, and joined by LF; a fence that never closes takes
// every remaining line.
std::size_t parseCode(std::span<const SourceLine> lines, std::size_t start, Json& blocks)
{
  const Fence fence = *openingFence(lines[start].text);
  std::string text;
  std::size_t line = start + 1;
  for (; line < lines.size() && !closesFence(lines[line].text, fence); ++line) {
    if (line > start + 1)
      text.push_back('\n');
    text += lines[line].text;
  }
  blocks.push_back(Json{{"type", "code"}, {"info", fence.info}, {"text", std::move(text)}});
  return line < lines.size() ? line + 1 : line;
}

// A line without ">" ends the quote, so unmarked lines never continue it. The stripped contents
// are parsed again one level deeper, which is how ">>" nests.
std::size_t parseQuote(std::span<const SourceLine> lines, std::size_t start, int depth, Json& blocks)
{
  std::vector<SourceLine> inner;
  std::size_t line = start;
  for (; line < lines.size(); ++line) {
    const auto content = quoteContent(lines[line].text);
    if (!content)
      break;
    inner.push_back({*content, lines[line].number});
  }
  blocks.push_back(Json{{"type", "quote"}, {"children", parseBlocks(inner, depth + 1)}});
  return line;
}

// One item from its marker line on; returns the line after it and whether the list goes on.
std::pair<std::size_t, bool> parseItem(std::span<const SourceLine> lines, std::size_t start,
                                       const ListMarker& marker, int depth, Json& items)
{
  // Blanks after the marker's own one (a tab gives four) do not keep the text from being a task.
  std::string_view text = itemText(lines[start].text, marker);
  text.remove_prefix(std::min(text.size(), leadingBlanks(text)));
  // The box counts only at the very start of the item's text; a task item's text then starts after
  // the box and its blank.
  const auto box = taskBox(text);
  if (box)
    text = box->rest;
  std::vector<SourceLine> itemLines{{text, lines[start].number}};
  std::size_t line = start + 1;
  bool goesOn = true;
  while (line < lines.size()) {
    const std::string_view current = lines[line].text;
    // A blank run keeps the item open only when the next non-blank line is indented past the
    // marker; otherwise it ends item and list, so "- a", "", "- b" give two lists of one item
    // each. Kept blanks enter the item as empty lines.
    if (isBlankLine(current)) {
      std::size_t next = line;
      while (next < lines.size() && isBlankLine(lines[next].text))
        ++next;
      if (next == lines.size() || leadingBlanks(lines[next].text) <= marker.indent) {
        goesOn = false;
        break;
      }
      for (; line < next; ++line)
        itemLines.push_back({{}, lines[line].number});
      continue;
    }
    const std::size_t indent = leadingBlanks(current);
    // Lines indented past the marker lose at most the marker's content offset of blanks, so deeper
    // text keeps its extra indentation for nested lists or code.
    if (indent > marker.indent) {
      itemLines.push_back({current.substr(std::min(indent, marker.contentOffset)), lines[line].number});
    } else if (classifyLine(current) == LineKind::paragraph && !isBlankLine(itemLines.back().text)) {
      // An unindented line joins only as paragraph text following a non-blank item line; a sibling
      // marker or any other block ends the item.
      itemLines.push_back(lines[line]);
    } else {
      break;
    }
    ++line;
  }
  Json item{{"line", lines[start].number}, {"task", box.has_value()}, {"checked", box && box->checked}};
  item["children"] = parseBlocks(itemLines, depth + 1);
  items.push_back(std::move(item));
  return {line, goesOn};
}

// `start` must hold a list marker. Items are read while lines keep the first marker's indent and
// kind; the bullet character and "." versus ")" are not compared, so "-" and "*" items share one
// list.
std::size_t parseList(std::span<const SourceLine> lines, std::size_t start, int depth, Json& blocks)
{
  const ListMarker first = *listMarker(lines[start].text);
  Json items = Json::array();
  std::size_t line = start;
  while (line < lines.size()) {
    const auto marker = listMarker(lines[line].text);
    // Short-circuiting keeps `marker` unread unless classifyLine found a list line, which implies
    // it has a value; "- - -" classifies as a rule and ends the list.
    if (classifyLine(lines[line].text) != LineKind::list || marker->indent != first.indent ||
        marker->ordered != first.ordered)
      break;
    const auto [next, goesOn] = parseItem(lines, line, *marker, depth, items);
    line = next;
    if (!goesOn)
      break;
  }
  // An ordered list starts at its first item's number, so "3." gives start 3.
  blocks.push_back(Json{{"type", "list"},
                        {"ordered", first.ordered},
                        {"start", first.ordered ? first.number : 1},
                        {"items", std::move(items)}});
  return line;
}

// Lines are trimmed and joined by LF, and the inline parser turns each join into a break. A line
// that classifies as any other block, a blank one included, ends the paragraph; with `containers`
// off, quote and list lines join it as text.
std::size_t parseParagraph(std::span<const SourceLine> lines, std::size_t start, bool containers,
                           Json& blocks)
{
  std::string text(trimBlanks(lines[start].text));
  std::size_t line = start + 1;
  for (; line < lines.size() && classifyLine(lines[line].text, containers) == LineKind::paragraph; ++line) {
    text.push_back('\n');
    text += trimBlanks(lines[line].text);
  }
  blocks.push_back(Json{{"type", "paragraph"}, {"children", parseInlines(text)}});
  return line;
}

Json parseBlocks(std::span<const SourceLine> lines, int depth)
{
  Json blocks = Json::array();
  // Past maxBlockDepth classifyLine no longer recognises quotes and lists, so their lines become
  // paragraphs and the recursion stops.
  const bool containers = depth < maxBlockDepth;
  std::size_t line = 0;
  while (line < lines.size()) {
    const std::string_view text = lines[line].text;
    switch (classifyLine(text, containers)) {
    case LineKind::blank:
      ++line;
      break;
    case LineKind::code:
      line = parseCode(lines, line, blocks);
      break;
    case LineKind::heading: {
      const HeadingLine heading = *headingLine(text);
      blocks.push_back(
          Json{{"type", "heading"}, {"level", heading.level}, {"children", parseInlines(heading.text)}});
      ++line;
      break;
    }
    case LineKind::rule:
      blocks.push_back(Json{{"type", "rule"}});
      ++line;
      break;
    case LineKind::quote:
      line = parseQuote(lines, line, depth, blocks);
      break;
    case LineKind::list:
      line = parseList(lines, line, depth, blocks);
      break;
    case LineKind::paragraph:
      line = parseParagraph(lines, line, containers, blocks);
      break;
    }
  }
  return blocks;
}

} // namespace

// `text` must live until parsing ends because the lines are views into it; each line's number is
// its index among the split lines.
Json parseMarkup(std::string_view body)
{
  const std::string text = normaliseMarkupText(body);
  std::vector<SourceLine> lines;
  for (const std::string_view line : splitLines(text))
    lines.push_back({line, static_cast<int>(lines.size())});
  return parseBlocks(lines, 0);
}

Json parseInlines(std::string_view text)
{
  return InlineParser(text).parse(0, text.size(), 0, true);
}

std::string inlinePlainText(std::string_view text)
{
  std::string out;
  appendPlainText(parseInlines(text), out);
  return out;
}

} // namespace tallyhour::notes
