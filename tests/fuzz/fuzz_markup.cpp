// Feeds arbitrary note bodies to the note dialect. Whatever a note holds, the tree must serialise for
// the panel, every link in it must lead to a web or mail address only, and ticking a task may change
// its box character and nothing else.
#include "plugins/notes/markup.hpp"
#include "plugins/notes/note_text.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tallyhour::notes {
namespace {

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
  if (text.size() < prefix.size())
    return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
      return false;
  }
  return true;
}

void checkLinks(const Json& nodes)
{
  for (const Json& node : nodes) {
    if (node.contains("href")) {
      const std::string& href = node.at("href").get_ref<const std::string&>();
      if (!startsWithIgnoringCase(href, "http://") && !startsWithIgnoringCase(href, "https://") &&
          !href.starts_with("mailto:"))
        __builtin_trap();
    }
    for (const char* key : {"children", "items"}) {
      if (node.contains(key))
        checkLinks(node.at(key));
    }
  }
}

void checkTasks(const Json& blocks, const std::string& body)
{
  for (const Json& block : blocks) {
    for (const char* key : {"children", "items"}) {
      if (block.contains(key))
        checkTasks(block.at(key), body);
    }
    if (!block.value("task", false))
      continue;
    // At most the box changes, and ticking twice gives the line back (an "X" comes back as "x").
    const std::size_t line = block.at("line").get<std::size_t>();
    const std::string toggled = toggleTask(body, line);
    const std::string back = toggleTask(toggled, line);
    if (toggled.size() != body.size() || back.size() != body.size())
      __builtin_trap();
    std::size_t changed = 0;
    for (std::size_t i = 0; i < body.size(); ++i) {
      changed += toggled[i] != body[i] ? 1 : 0;
      if (back[i] != body[i] && !(body[i] == 'X' && back[i] == 'x'))
        __builtin_trap();
    }
    if (changed > 1)
      __builtin_trap();
  }
}

void check(const std::string& body)
{
  // Bodies arrive from the JSON store, so they are valid UTF-8; other bytes are no note.
  try {
    static_cast<void>(Json(body).dump());
  } catch (const Json::exception&) {
    return;
  }
  const Json tree = parseMarkup(body);
  static_cast<void>(tree.dump()); // throws, and so fails, if the parser split a character
  checkLinks(tree);
  checkTasks(tree, body);
  static const I18n i18n(Language::en);
  static_cast<void>(Json(displayTitle("", body, i18n)).dump());
  static_cast<void>(Json(excerpt("", body)).dump());
}

} // namespace
} // namespace tallyhour::notes

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  tallyhour::notes::check(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
