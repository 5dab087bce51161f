/*
 * Tests the note text helpers. plainLine strips one source line of block markers and inline
 * formatting, and displayTitle and excerpt derive a list title and a short preview from a note's
 * title and body. toggleTask flips the box of the task on a given line. The last test ties these
 * to parseMarkup: the line number a parsed task item carries must be the line toggleTask edits,
 * including under quotes, nesting and CR LF endings.
 */
#include "plugins/notes/markup.hpp"
#include "plugins/notes/note_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tallyhour::notes {
namespace {

TEST(NoteText, PlainLineDropsMarkersAndFormatting)
{
  struct Case {
    const char* line;
    const char* plain;
  };
  // Fence and rule lines give empty text, "#hashtag" is not a heading, and tags stay literal.
  const Case cases[] = {
      {"Plain words", "Plain words"},
      {"  ## **Bold** heading", "Bold heading"},
      {"> > quoted `code`", "quoted code"},
      {">## quoted heading", "quoted heading"},
      {"- [ ] open task", "open task"},
      {"12. [x] done [link](https://a.test)", "done link"},
      {"> - [X] *quoted* task", "quoted task"},
      {"```cpp", ""},
      {"~~~", ""},
      {"- - -", ""},
      {"> ***", ""},
      {"#hashtag", "#hashtag"},
      {"   ", ""},
      {"<script>x</script>", "<script>x</script>"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(plainLine(c.line), c.plain) << c.line;
}

TEST(NoteText, DisplayTitleAndExcerpt)
{
  const I18n english(Language::en);
  const I18n german(Language::de);
  struct Case {
    const char* title;
    const char* body;
    const char* displayTitle;
    const char* excerpt;
  };
  // With a blank title, the first body line that has text becomes the title and the excerpt starts
  // after it; lines are joined by blanks.
  const Case cases[] = {
      {"  Agreed rates ", "First line\nSecond", "Agreed rates", "First line Second"},
      // A body whose first line is a heading: its text is the title, the excerpt starts after it.
      {"", "# Kick-off\n\nAgenda **items**\n- [ ] call Anna", "Kick-off", "Agenda items call Anna"},
      {" ", "```\n\n---\nOnly line", "Only line", ""},
      {"", "", "Untitled", ""},
      {"", "   \n> \n", "Untitled", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(displayTitle(c.title, c.body, english), c.displayTitle) << c.body;
    EXPECT_EQ(excerpt(c.title, c.body), c.excerpt) << c.body;
  }
  // The fallback title follows the language of the I18n passed in.
  EXPECT_EQ(displayTitle("", "", german), "Ohne Titel");
}

TEST(NoteText, ExcerptIsCutAfter119CharactersWithAnEllipsis)
{
  // 120 characters fit unchanged. Longer text keeps 119 characters, counting "ä" as one, and adds
  // an ellipsis.
  const std::string exact(120, 'a');
  EXPECT_EQ(excerpt("Title", exact), exact);
  const std::string longer = "ä" + std::string(130, 'b');
  const std::string cut = excerpt("Title", longer);
  EXPECT_EQ(cut, "ä" + std::string(118, 'b') + "…");
  // Lines are joined by blanks before the cut.
  EXPECT_EQ(excerpt("T", std::string(60, 'x') + "\n" + std::string(60, 'y')),
            std::string(60, 'x') + " " + std::string(58, 'y') + "…");
}

TEST(NoteText, TogglingATaskChangesOnlyItsBox)
{
  struct Case {
    const char* body;
    std::size_t line;
    const char* toggled;
  };
  // line counts from zero and treats CR LF and a lone CR as one break each; the endings are kept
  // as they were. An upper-case X unchecks like x.
  const Case cases[] = {
      {"- [ ] word", 0, "- [x] word"},
      {"intro\r\n> 1. [X] quoted\r\nend", 1, "intro\r\n> 1. [ ] quoted\r\nend"},
      {"a\rb\r* [x] c", 2, "a\rb\r* [ ] c"},
      {"  +\t[ ]", 0, "  +\t[x]"},
      {">> - [ ] deep", 0, ">> - [x] deep"},
      {"- [ ] one\n- [ ] two", 1, "- [ ] one\n- [x] two"},
      // Lines that are no task stay as they are.
      {"- [ ] word", 1, "- [ ] word"},
      {"[ ] no marker", 0, "[ ] no marker"},
      {"-[ ] no blank", 0, "-[ ] no blank"},
      {"- [y] other box", 0, "- [y] other box"},
      {"1234567890. [ ] too many digits", 0, "1234567890. [ ] too many digits"},
      {"text - [ ] inside", 0, "text - [ ] inside"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(toggleTask(c.body, c.line), c.toggled) << c.body;
}

// The line a rendered task reports is the one toggling changes, through quotes, CR LF and nesting.
TEST(NoteText, RenderedTaskLinesLeadToTheirSource)
{
  // Source lines: 0 heading, 1 blank, 2 quoted first item, 3 quoted nested item, 4 blank, 5 last
  // item.
  const std::string body = "# Plan\r\n\r\n> 1. [ ] first\r\n>    - [X] nested\r\n\r\n- [ ] last";
  const Json tree = parseMarkup(body);
  // The tree is heading, quote and list. The quote holds an ordered list whose first item has a
  // paragraph and then the nested list.
  const Json& quoted = tree.at(1).at("children").at(0).at("items").at(0);
  const Json& nested = quoted.at("children").at(1).at("items").at(0);
  const Json& last = tree.at(2).at("items").at(0);
  EXPECT_EQ(quoted.at("line"), 2);
  EXPECT_EQ(nested.at("line"), 3);
  EXPECT_EQ(nested.at("checked"), true);
  EXPECT_EQ(last.at("line"), 5);
  // The nested item is toggled first; a toggle never adds or removes lines, so the quoted item's
  // number stays valid.
  std::string toggled = toggleTask(body, nested.at("line").get<std::size_t>());
  toggled = toggleTask(toggled, quoted.at("line").get<std::size_t>());
  EXPECT_EQ(toggled, "# Plan\r\n\r\n> 1. [x] first\r\n>    - [ ] nested\r\n\r\n- [ ] last");
}

} // namespace
} // namespace tallyhour::notes
