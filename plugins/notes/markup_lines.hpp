#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How the note dialect reads single lines: which block a line starts and where its markers end.
// The block parser, the plain lines of titles and excerpts, and task toggling share these rules.
namespace tallyhour::notes {

// The text as the parser sees it: CR LF and lone CR become LF, each tab four blanks.
std::string normaliseMarkupText(std::string_view text);

// Splits at LF; a text of n line feeds has n + 1 lines.
std::vector<std::string_view> splitLines(std::string_view text);

// Block markers may be indented by up to this many blanks.
inline constexpr std::size_t maxMarkerIndent = 3;

bool isBlankLine(std::string_view line);
std::string_view trimBlanks(std::string_view text);
std::size_t leadingBlanks(std::string_view line);

struct Fence {
  char marker = '`';
  std::size_t count = 0;
  std::string info;
};

// Up to three blanks, three or more backticks or tildes, and at most one info word.
std::optional<Fence> openingFence(std::string_view line);
// A line that, trimmed, is exactly the fence.
bool closesFence(std::string_view line, const Fence& fence);

struct HeadingLine {
  int level = 1;
  std::string_view text; // without the closing run of "#"
};

std::optional<HeadingLine> headingLine(std::string_view line);

// Three or more of the same "-", "*" or "_", with blanks between them.
bool isRuleLine(std::string_view line);

// The rest of a quote line after its marker and the optional blank after it.
std::optional<std::string_view> quoteContent(std::string_view line);

struct ListMarker {
  std::size_t indent = 0;
  bool ordered = false;
  int number = 1;
  // Where the item's text starts: the indent, the marker and one blank.
  std::size_t contentOffset = 0;
};

std::optional<ListMarker> listMarker(std::string_view line);

// The text of an item after its marker (empty when the line ends at the marker).
std::string_view itemText(std::string_view line, const ListMarker& marker);

struct TaskBox {
  bool checked = false;
  std::string_view rest; // the text after the box and the blank that follows it
};

// "[ ]", "[x]" or "[X]" at the start of an item's text, followed by a blank or the end.
std::optional<TaskBox> taskBox(std::string_view text);

enum class LineKind { blank, code, heading, rule, quote, list, paragraph };

// The block a line starts, tried in the dialect's order. Without `containers`, quotes and lists are
// not recognised, which is how the parser stops nesting deeper.
LineKind classifyLine(std::string_view line, bool containers = true);

} // namespace tallyhour::notes
