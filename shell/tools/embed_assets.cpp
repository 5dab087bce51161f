// Build-time tool: compresses every file of the user interface's build output with Brotli and writes
// a C++ source holding the asset table.
//   embed_assets <dist folder> <output.cpp>
#include <brotli/encode.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string mimeType(const fs::path& path)
{
  static const std::map<std::string, std::string> types = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".txt", "text/plain; charset=utf-8"},
      {".webmanifest", "application/manifest+json"},
  };
  const auto found = types.find(path.extension().string());
  return found == types.end() ? "application/octet-stream" : found->second;
}

std::string compress(const std::string& input)
{
  std::string output(BrotliEncoderMaxCompressedSize(input.size()) + 64, '\0');
  std::size_t size = output.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, input.size(),
                             reinterpret_cast<const uint8_t*>(input.data()), &size,
                             reinterpret_cast<uint8_t*>(output.data()))) {
    throw std::runtime_error("Brotli compression failed");
  }
  output.resize(size);
  return output;
}

} // namespace

int main(int argc, char** argv)
{
  if (argc != 3) {
    std::cerr << "usage: embed_assets <dist folder> <output.cpp>\n";
    return 2;
  }
  const fs::path dist = argv[1];
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(dist)) {
    if (entry.is_regular_file())
      files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  if (std::none_of(files.begin(), files.end(),
                   [](const fs::path& p) { return p.filename() == "index.html"; })) {
    std::cerr << "embed_assets: " << dist << " holds no index.html\n";
    return 1;
  }

  std::ostringstream out;
  out << "// Generated at build time from the user interface's build output; do not edit.\n"
      << "#include \"shell/gtk/asset_table.hpp\"\n\nnamespace tallyhour::shell {\nnamespace {\n";
  std::ostringstream table;
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::ifstream in(files[i], std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string packed = compress(content);
    out << "constexpr unsigned char asset" << i << "[] = {";
    for (std::size_t k = 0; k < packed.size(); ++k) {
      if (k % 24 == 0)
        out << "\n ";
      out << static_cast<unsigned>(static_cast<unsigned char>(packed[k])) << ',';
    }
    out << "};\n";
    const std::string key = "/" + fs::relative(files[i], dist).generic_string();
    table << "    Asset{\"" << key << "\", \"" << mimeType(files[i]) << "\", {asset" << i << ", "
          << packed.size() << "}, " << content.size() << "},\n";
  }
  out << "} // namespace\n\nstd::span<const Asset> assetTable()\n{\n  static constexpr Asset assets[] = {\n"
      << table.str() << "  };\n  return assets;\n}\n\n} // namespace tallyhour::shell\n";

  const std::string text = out.str();
  std::ifstream existing(argv[2], std::ios::binary);
  const std::string old((std::istreambuf_iterator<char>(existing)), std::istreambuf_iterator<char>());
  if (old != text)
    std::ofstream(argv[2], std::ios::binary) << text;
  return 0;
}
