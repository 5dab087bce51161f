#pragma once

#include "core/json/json.hpp"

#include <string>
#include <string_view>

// The Markdown dialect of note bodies, parsed into a tree the panel draws node by node, so no text of
// a note is ever read as markup by the page.
//
// Blocks: {"type":"code","info","text"}, {"type":"heading","level","children"}, {"type":"rule"},
// {"type":"quote","children"}, {"type":"paragraph","children"} and
// {"type":"list","ordered","start","items":[{"line","task","checked","children"}]}, where `line` is
// the item's source line counted from 0 (what `toggleTask` takes).
// Inlines: {"type":"text","text"}, {"type":"break"}, {"type":"code","text"},
// {"type":"strong"|"emphasis"|"strike","children"} and {"type":"link","href","title"?,"children"}.
// Links only ever lead to web (http, https) or mail addresses.
namespace tallyhour::notes {

// Containers (quotes, list items) deeper than this are read as plain paragraphs and emphasis or
// links deeper than this as plain text, so the depth of the tree, and of the parser's recursion,
// stays bounded whatever a note holds.
inline constexpr int maxBlockDepth = 16;
inline constexpr int maxInlineDepth = 16;

// The blocks of a body, as a JSON array.
Json parseMarkup(std::string_view body);

// The inline content of a text (a paragraph's lines joined by LF), as a JSON array.
Json parseInlines(std::string_view text);

// The inline content of a text with all formatting removed; line breaks become blanks.
std::string inlinePlainText(std::string_view text);

} // namespace tallyhour::notes
