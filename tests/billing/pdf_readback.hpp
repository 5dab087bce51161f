#pragma once

// Reads produced PDFs back with the poppler and qpdf tools, as a reader of the file would see them.

#include "test_environment.hpp"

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

// A line of text as pdftotext found it, in mm from the page's top-left corner.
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
  bool onPage(std::string_view text, int page) const { return find(text, page) != nullptr; }
private:
  void parse(const std::string& xhtml)
  {
    static const std::regex tag(R"(<(page|line|word)\b([^>]*)>([^<]*))");
    static const std::regex number(R"((xMin|yMin|xMax|yMax)=\"([0-9.]+)\")");
    for (auto it = std::sregex_iterator(xhtml.begin(), xhtml.end(), tag); it != std::sregex_iterator();
         ++it) {
      const std::string kind = (*it)[1];
      if (kind == "page") {
        ++pages_;
        continue;
      }
      const std::string attributes = (*it)[2];
      if (kind == "line") {
        PdfLine line{pages_};
        for (auto n = std::sregex_iterator(attributes.begin(), attributes.end(), number);
             n != std::sregex_iterator(); ++n) {
          const double mm = std::stod((*n)[2]) * mmPerPt;
          const std::string key = (*n)[1];
          (key == "xMin"   ? line.left
           : key == "yMin" ? line.top
           : key == "xMax" ? line.right
                           : line.bottom) = mm;
        }
        lines_.push_back(line);
      } else if (!lines_.empty()) {
        std::string& text = lines_.back().text;
        text += (text.empty() ? "" : " ") + unescape((*it)[3]);
      }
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
