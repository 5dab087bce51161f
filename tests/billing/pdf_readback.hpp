#pragma once

// Reads produced PDFs back with the poppler and qpdf tools, as a reader of the file would see them.

#include "test_environment.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace tallyhour::billing_testing {

constexpr double mmPerPt = 25.4 / 72;

struct CommandOutput {
  int status = -1;
  std::string text;
};

// Runs a command of the test's own making (fixed tools, paths in the test's temporary folder).
inline CommandOutput runCommand(const std::string& command)
{
  CommandOutput output;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe)
    return output;
  char buffer[4096];
  while (const std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe))
    output.text.append(buffer, read);
  output.status = ::pclose(pipe);
  return output;
}

// A row of text: the words pdftotext found side by side on one page, left to right, in mm from the
// page's top-left corner.
struct PdfLine {
  int page = 0; // 1-based
  std::string text;
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
};

class PdfReadback {
public:
  PdfReadback(const std::string& bytes, const std::string& name = "document.pdf") : path_(dir_ / name)
  {
    std::ofstream(path_, std::ios::binary) << bytes;
    const CommandOutput layout = runCommand("pdftotext -bbox-layout '" + path_.string() + "' -");
    parse(layout.text);
  }

  const std::filesystem::path& path() const { return path_; }
  const std::vector<PdfLine>& lines() const { return lines_; }
  int pages() const { return pages_; }

  // The first line that contains the text (on the page, if one is given).
  const PdfLine* find(std::string_view text, int page = 0) const
  {
    for (const PdfLine& line : lines_) {
      if ((page == 0 || line.page == page) && line.text.find(text) != std::string::npos)
        return &line;
    }
    return nullptr;
  }
  // The first line that reads exactly the text.
  const PdfLine* exact(std::string_view text, int page = 0) const
  {
    for (const PdfLine& line : lines_) {
      if ((page == 0 || line.page == page) && line.text == text)
        return &line;
    }
    return nullptr;
  }
  // The first page with a row that contains the text; 0 for none.
  int pageOf(std::string_view text) const
  {
    const PdfLine* line = find(text);
    return line ? line->page : 0;
  }
  bool onPage(std::string_view text, int page) const { return find(text, page) != nullptr; }

private:
  void parse(const std::string& xhtml)
  {
    static const std::regex tag(R"(<(page|word)\b([^>]*)>([^<]*))");
    static const std::regex number(R"((xMin|yMin|xMax|yMax)=\"([0-9.]+)\")");
    std::vector<PdfLine> words;
    for (auto it = std::sregex_iterator(xhtml.begin(), xhtml.end(), tag); it != std::sregex_iterator();
         ++it) {
      if ((*it)[1] == "page") {
        ++pages_;
        continue;
      }
      const std::string attributes = (*it)[2];
      PdfLine word{pages_, unescape((*it)[3])};
      for (auto n = std::sregex_iterator(attributes.begin(), attributes.end(), number);
           n != std::sregex_iterator(); ++n) {
        const double mm = std::stod((*n)[2]) * mmPerPt;
        const std::string key = (*n)[1];
        (key == "xMin"   ? word.left
         : key == "yMin" ? word.top
         : key == "xMax" ? word.right
                         : word.bottom) = mm;
      }
      words.push_back(word);
    }
    // Words whose middle lies within a row's height belong to that row.
    std::ranges::stable_sort(words, [](const PdfLine& a, const PdfLine& b) {
      return a.page != b.page ? a.page < b.page : a.top < b.top;
    });
    std::vector<std::vector<PdfLine>> rows;
    for (const PdfLine& word : words) {
      const double middle = (word.top + word.bottom) / 2;
      if (rows.empty() || rows.back().front().page != word.page || middle > rows.back().front().bottom)
        rows.emplace_back();
      rows.back().push_back(word);
    }
    for (auto& row : rows) {
      std::ranges::sort(row, [](const PdfLine& a, const PdfLine& b) { return a.left < b.left; });
      PdfLine line{row.front().page,  "", row.front().left, row.front().top, row.front().right,
                   row.front().bottom};
      for (const PdfLine& word : row) {
        line.text += (line.text.empty() ? "" : " ") + word.text;
        line.top = std::min(line.top, word.top);
        line.right = std::max(line.right, word.right);
        line.bottom = std::max(line.bottom, word.bottom);
      }
      lines_.push_back(line);
    }
  }

  static std::string unescape(std::string text)
  {
    for (const auto& [entity, character] : {std::pair{"&amp;", "&"}, std::pair{"&lt;", "<"},
                                            std::pair{"&gt;", ">"}, std::pair{"&quot;", "\""}}) {
      for (std::size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1))
        text.replace(at, std::string_view(entity).size(), character);
    }
    return text;
  }

  testing::TempDir dir_;
  std::filesystem::path path_;
  std::vector<PdfLine> lines_;
  int pages_ = 0;
};

} // namespace tallyhour::billing_testing
