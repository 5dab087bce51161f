/*
 * Checks parseMarkup and the inline helpers by turning each parsed JSON tree into a compact
 * one-line picture and comparing it with the expected string. describeNode renders one node by its
 * "type" field and calls describe for child arrays and list items. expectTrees runs parseMarkup
 * over each case's body and reports that body when the pictures differ. The cases cover blocks,
 * fenced code, lists with task boxes and source lines, line-ending normalisation, emphasis, code
 * spans, escapes, links and bare URLs, and markup-like input that must stay text. The last case
 * feeds very large or deeply nested input and checks that the result depth stays under a bound
 * built from maxBlockDepth and maxInlineDepth.
 */
#include "plugins/notes/markup.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tallyhour::notes {
namespace {

// Declared ahead because describeNode and describe call each other for nested children.
std::string describe(const Json& nodes);

// A compact picture of a tree: p(...) for a paragraph, "…" for text, `…` for inline code,
// code:info{…} for a code block, li<line>[x](...) for a ticked task item, a<href>(...) for a link.
std::string describeNode(const Json& node)
{
  // Reading with at() means a node without "type" stops the test instead of printing a guess.
  const std::string type = node.at("type");
  // Formats children only when called, so leaf types never read a "children" key they do not
  // carry.
  const auto children = [&] { return "(" + describe(node.at("children")) + ")"; };
  if (type == "text")
    return "\"" + node.at("text").get<std::string>() + "\"";
  if (type == "break")
    return "br";
  if (type == "rule")
    return "hr";
  // A code node with "info" is a fenced block, and one without it is an inline span, so this check
  // must come first. A fence with no info word still carries info, which prints as code:{…}.
  if (type == "code" && node.contains("info"))
    return "code:" + node.at("info").get<std::string>() + "{" + node.at("text").get<std::string>() + "}";
  if (type == "code")
    return "`" + node.at("text").get<std::string>() + "`";
  if (type == "heading")
    return "h" + std::to_string(node.at("level").get<int>()) + children();
  if (type == "paragraph")
    return "p" + children();
  if (type == "quote")
    return "quote" + children();
  // strong and strike print under their own type names; emphasis is shortened to em below.
  if (type == "strong" || type == "strike")
    return type + children();
  if (type == "emphasis")
    return "em" + children();
  if (type == "link") {
    std::string title = node.contains("title") ? " '" + node.at("title").get<std::string>() + "'" : "";
    return "a<" + node.at("href").get<std::string>() + title + ">" + children();
  }
  if (type == "list") {
    std::string out =
        node.at("ordered").get<bool>() ? "ol" + std::to_string(node.at("start").get<int>()) : "ul";
    out += "(";
    for (const Json& item : node.at("items")) {
      // Items after the first are separated by a blank; the '(' just written tells the first item
      // apart.
      if (out.back() != '(')
        out += " ";
      // The item's source line, counted from zero, so the first line of a body prints as li0.
      out += "li" + std::to_string(item.at("line").get<int>());
      // Only task items show a box, [x] when checked and [ ] otherwise.
      if (item.at("task").get<bool>())
        out += item.at("checked").get<bool>() ? "[x]" : "[ ]";
      out += "(" + describe(item.at("children")) + ")";
    }
    return out + ")";
  }
  // Unknown types print with a '?' so an unexpected node is visible in the failure message.
  return "?" + type;
}

// Joins sibling pictures with single blanks; an empty array gives an empty string, which the
// empty-body case expects.
std::string describe(const Json& nodes)
{
  std::string out;
  for (const Json& node : nodes)
    out += (out.empty() ? "" : " ") + describeNode(node);
  return out;
}

// One input body and the picture its parsed tree must give.
struct Case {
  const char* body;
  const char* tree;
};

void expectTrees(std::initializer_list<Case> cases)
{
  for (const Case& c : cases)
    EXPECT_EQ(describe(parseMarkup(c.body)), c.tree) << c.body;
}

TEST(Markup, Blocks)
{
  // Headings need a blank after at most six hashes; a closing run of hashes is dropped, but an
  // inner # stays. A line of two dashes is text, and a four-blank indent leaves "---" a paragraph.
  expectTrees({
      {"", ""},
      {"Hello\nworld\n\nAgain", R"~(p("Hello" br "world") p("Again"))~"},
      {"  padded  \n   lines ", R"~(p("padded" br "lines"))~"},
      {"# Title", R"~(h1("Title"))~"},
      {"###### Six ##", R"~(h6("Six"))~"},
      {"####### Seven", R"~(p("####### Seven"))~"},
      {"#NoBlank", R"~(p("#NoBlank"))~"},
      {"## C#", R"~(h2("C#"))~"},
      {"---\n* * *\n_ _ _", "hr hr hr"},
      {"--", R"~(p("--"))~"},
      {"    ---", R"~(p("---"))~"},
      {"> quoted\n>more\n\n> again", R"~(quote(p("quoted" br "more")) quote(p("again")))~"},
      {"> # Heading in a quote\n> > nested", R"~(quote(h1("Heading in a quote") quote(p("nested"))))~"},
      {"Paragraph\n# Heading", R"~(p("Paragraph") h1("Heading"))~"},
      {"Paragraph\n- item", R"~(p("Paragraph") ul(li1(p("item"))))~"},
  });
}

TEST(Markup, CodeBlocks)
{
  // An unclosed fence runs to the end of the body, blank lines included. An info string holding a
  // blank or a backtick leaves the line a paragraph.
  expectTrees({
      {"```cpp\nint x = 1;\n  indented\n```\nafter", R"~(code:cpp{int x = 1;
  indented} p("after"))~"},
      // A fence of four is not closed by three, only by four.
      {"````\na\n```\nb\n````", "code:{a\n```\nb}"},
      {"~~~\n**not bold** <b>\n~~~", "code:{**not bold** <b>}"},
      {"```\nunclosed\n\nto the end", "code:{unclosed\n\nto the end}"},
      {"~~~\n```\n~~~", "code:{```}"},
      {"``` two words", R"~(p("``` two words"))~"},
      {"```a`b", R"~(p("```a`b"))~"},
  });
}

TEST(Markup, Lists)
{
  // Changing from an ordered to a bullet marker starts a new list, and ten digits are too many for
  // an ordered marker.
  expectTrees({
      {"- one\n* two\n+ three", R"~(ul(li0(p("one")) li1(p("two")) li2(p("three"))))~"},
      {"3. three\n4) four", R"~(ol3(li0(p("three")) li1(p("four"))))~"},
      {"1. ordered\n- bullet", R"~(ol1(li0(p("ordered"))) ul(li1(p("bullet"))))~"},
      {"1234567890. too long", R"~(p("1234567890. too long"))~"},
      {"-\n- two", R"~(ul(li0() li1(p("two"))))~"},
      {"-not a list", R"~(p("-not a list"))~"},
      // Tasks, with the source line each item starts on.
      {"- [ ] open\n- [x] done\n- [X] DONE\n- [ ]\n- [y] no\n- [ ]x",
       R"~(ul(li0[ ](p("open")) li1[x](p("done")) li2[x](p("DONE")) li3[ ]() li4(p("[y] no")) li5(p("[ ]x"))))~"},
      // Continuation: more indented lines, cut at the content offset; lazy lines.
      {"- item\n  more\n      deeper\nlazy", R"~(ul(li0(p("item" br "more" br "deeper" br "lazy"))))~"},
      {"- a\n  - b\n    - c\n- d", R"~(ul(li0(p("a") ul(li1(p("b") ul(li2(p("c")))))) li3(p("d"))))~"},
      // A blank line stays only before a more indented line.
      {"- a\n\n  still a\n- b", R"~(ul(li0(p("a") p("still a")) li3(p("b"))))~"},
      {"- a\n\n- b", R"~(ul(li0(p("a"))) ul(li2(p("b"))))~"},
      {"- a\n\nafter", R"~(ul(li0(p("a"))) p("after"))~"},
      {"- a\n# heading", R"~(ul(li0(p("a"))) h1("heading"))~"},
      {"  - indented\n  - same\n- less", R"~(ul(li0(p("indented")) li1(p("same"))) ul(li2(p("less"))))~"},
      {"- ```\n  code\n  ```", "ul(li0(code:{code}))"},
      {"> 1. [X] quoted task\n> 2. [ ] second",
       R"~(quote(ol1(li0[x](p("quoted task")) li1[ ](p("second")))))~"},
  });
}

TEST(Markup, TextIsNormalisedFirst)
{
  expectTrees({
      {"a\r\nb\rc\n", R"~(p("a" br "b" br "c"))~"},
      {"-\t[ ]\ttabbed", R"~(ul(li0[ ](p("tabbed"))))~"},
      {"\t- four blanks", R"~(ul(li0(p("four blanks"))))~"},
      {"a\r\n\r\n- [ ] b", R"~(p("a") ul(li2[ ](p("b"))))~"},
  });
}

TEST(Markup, Emphasis)
{
  // Underscores inside words stay literal, and a delimiter next to a blank on its inner side
  // neither opens nor closes. An unmatched run stays text, and in "**a*" the spare star ends up as
  // text inside the em.
  expectTrees({
      {"*word*", R"~(p(em("word")))~"},
      {"**strong** and __strong__", R"~(p(strong("strong") " and " strong("strong")))~"},
      {"~~gone~~", R"~(p(strike("gone")))~"},
      {"_em_ here", R"~(p(em("em") " here"))~"},
      {"snake_case_name file_v2_final", R"~(p("snake_case_name file_v2_final"))~"},
      {"a * b* c", R"~(p("a * b* c"))~"},
      {"*a *", R"~(p("*a *"))~"},
      {"**", R"~(p("**"))~"},
      {"**unclosed", R"~(p("**unclosed"))~"},
      {"*x*y", R"~(p(em("x") "y"))~"},
      {"**bold *inner* text**", R"~(p(strong("bold " em("inner") " text")))~"},
      {"*a\\*", R"~(p("*a*"))~"},
      {"_a_b", R"~(p("_a_b"))~"},
      {"**a*", R"~(p(em("*a")))~"},
      {"*line\nbreak*", R"~(p(em("line" br "break")))~"},
  });
}

TEST(Markup, CodeSpansAndEscapes)
{
  // A double-backtick span strips one blank at each end and may hold a single backtick. An escaped
  // backslash gives one backslash, and a backslash before a letter stays as written.
  expectTrees({
      {"`code *not em*`", R"~(p(`code *not em*`))~"},
      {"`` a ` b ``", "p(`a ` b`)"},
      {"``unmatched`", R"~(p("``unmatched`"))~"},
      {"\\*not em\\* \\# \\\\ \\a", R"~(p("*not em* # \ \a"))~"},
      {"\\<https://x.test>", R"~(p("<" a<https://x.test>>("https://x.test>")))~"},
  });
}

TEST(Markup, Links)
{
  // http, https (in any case) and mailto targets become links, while javascript, ftp and an https
  // with nothing after it stay text. A bare URL leaves trailing punctuation and a closing
  // parenthesis outside and stops at '<' or a blank.
  expectTrees({
      {"[site](https://example.test/a)", R"~(p(a<https://example.test/a>("site")))~"},
      {"[*em* site](HTTP://Example.test \"Title\")",
       R"~(p(a<HTTP://Example.test 'Title'>(em("em") " site")))~"},
      {"[mail](mailto:a@b.test)", R"~(p(a<mailto:a@b.test>("mail")))~"},
      {"[x](javascript:alert(1))", R"~(p("[x](javascript:alert(1))"))~"},
      {"[x](ftp://host/file)", R"~(p("[x](ftp://host/file)"))~"},
      {"[x](https://)", R"~(p("[x](https://)"))~"},
      {"[x] (https://a.test)", R"~(p("[x] (" a<https://a.test>("https://a.test") ")"))~"},
      {"[outer [inner]](https://out.test)",
       R"~(p("[outer [inner]](" a<https://out.test>("https://out.test") ")"))~"},
      {"<https://a.test/x?y=1>", R"~(p(a<https://a.test/x?y=1>("https://a.test/x?y=1")))~"},
      {"<mailto:me@x.test>", R"~(p(a<mailto:me@x.test>("mailto:me@x.test")))~"},
      {"<javascript:alert(1)>", R"~(p("<javascript:alert(1)>"))~"},
      {"<https://a b>", R"~(p("<" a<https://a>("https://a") " b>"))~"},
      {"See https://example.test/path.",
       R"~(p("See " a<https://example.test/path>("https://example.test/path") "."))~"},
      {"(Https://x.test/a), next", R"~(p("(" a<Https://x.test/a>("Https://x.test/a") "), next"))~"},
      {"xhttps://x.test", R"~(p("xhttps://x.test"))~"},
      {"https://", R"~(p("https://"))~"},
      {"https://x.test<b>", R"~(p(a<https://x.test>("https://x.test") "<b>"))~"},
      {"[**https://in.test**](https://out.test)", R"~(p(a<https://out.test>(strong("https://in.test"))))~"},
  });
}

TEST(Markup, HostileInputStaysText)
{
  // Tags come back as text. A double quote inside a link target ends the bare URL, so the rest of
  // the line stays text.
  expectTrees({
      {"<script>alert(1)</script>", R"~(p("<script>alert(1)</script>"))~"},
      {"<img src=x onerror=alert(1)>", R"~(p("<img src=x onerror=alert(1)>"))~"},
      {"[click](javascript:alert(1)) [c](JAVASCRIPT://x) [d](data:text/html,x)",
       R"~(p("[click](javascript:alert(1)) [c](JAVASCRIPT://x) [d](data:text/html,x)"))~"},
      {"[a](https://x.test\" onclick=\"x)",
       R"~(p("[a](" a<https://x.test>("https://x.test") "" onclick="x)"))~"},
  });
}

// Counts nesting levels of a JSON value: a scalar is 1, and each array or object adds one above
// its deepest member, so [] is 1 and [[1]] is 3.
int depthOf(const Json& value)
{
  int deepest = 0;
  if (value.is_structured()) {
    for (const Json& child : value)
      deepest = std::max(deepest, depthOf(child));
  }
  return deepest + 1;
}

// Input built to exhaust the stack or to make the parser quadratic; each must come back, soon, as a
// tree of bounded depth (a recursion that followed the input would overflow the stack first).
TEST(Markup, HostileShapesStayBoundedAndKeepTheirText)
{
  // Each generated input is about 50,000 bytes.
  constexpr std::size_t size = 50'000;
  // Appends only whole copies that still fit, so "> " gives 25,000 copies and no piece is cut.
  const auto repeat = [](std::string_view piece) {
    std::string out;
    while (out.size() + piece.size() <= size)
      out += piece;
    return out;
  };
  const std::string inputs[] = {
      std::string(size, '>'),
      repeat("> "),
      repeat("- "),
      repeat("1. "),
      [&] {
        std::string nested;
        // Each line is two blanks deeper than the one before, so every item nests in the previous
        // one until the text reaches size.
        for (std::size_t level = 0; nested.size() < size; ++level)
          nested += std::string(level * 2, ' ') + "- item\n";
        return nested;
      }(),
      std::string(size, '*'),
      repeat("*a "),
      repeat("**a _b "),
      repeat("*a _b ~~c "),
      std::string(size, '`'),
      repeat("`"),
      repeat("` `` ``` "),
      repeat("["),
      repeat("[a]("),
      repeat("[a](https://"),
      repeat("<https://"),
      repeat("https://x"),
      repeat("\\"),
      repeat("_a"),
      std::string(size, '#'),
      std::string(size, '\n'),
      repeat("```\n"),
  };
  for (const std::string& input : inputs) {
    const Json tree = parseMarkup(input);
    // The bound grows with the two depth limits from the header plus a fixed margin. Only the
    // first 20 characters are logged, to keep a failure readable.
    EXPECT_LE(depthOf(tree), 3 * maxBlockDepth + 2 * maxInlineDepth + 8) << input.substr(0, 20);
  }
  // Deep emphasis nesting is cut to text at the bound instead of losing the rest.
  std::string nested;
  // Forty openers alternate between * and _, then "z", then closers in mirror order, so every pair
  // would match and the nesting would be 40 deep.
  for (int level = 0; level < 40; ++level)
    nested += level % 2 == 0 ? "*a " : "_a ";
  nested += "z";
  for (int level = 39; level >= 0; --level)
    nested += level % 2 == 0 ? " a*" : " a_";
  // parseInlines is called directly, so this bound has no block levels in it.
  const Json tree = parseInlines(nested);
  EXPECT_LE(depthOf(tree), 2 * maxInlineDepth + 3);
  // The innermost text must survive the cut.
  EXPECT_NE(tree.dump().find("z"), std::string::npos);
}

TEST(Markup, PlainTextDropsFormatting)
{
  // Markers and link targets are dropped, escapes resolve to their character, and a newline
  // becomes one blank.
  EXPECT_EQ(inlinePlainText("**Bold** and [link](https://a.test) `code` \\*"), "Bold and link code *");
  EXPECT_EQ(inlinePlainText("two\nlines"), "two lines");
}

} // namespace
} // namespace tallyhour::notes
