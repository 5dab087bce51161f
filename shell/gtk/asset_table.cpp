#include "shell/gtk/asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>

namespace tallyhour::shell {

std::optional<LoadedAsset> loadAsset(std::string_view path)
{
  if (path.empty() || path == "/")
    path = "/index.html";
  const auto assets = assetTable();
  const auto found =
      std::find_if(assets.begin(), assets.end(), [&](const Asset& asset) { return asset.path == path; });
  if (found == assets.end())
    return std::nullopt;
  LoadedAsset loaded{std::string(found->mimeType), std::string(found->size, '\0')};
  std::size_t size = found->size;
  if (BrotliDecoderDecompress(found->compressed.size(), found->compressed.data(), &size,
                              reinterpret_cast<uint8_t*>(loaded.content.data())) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      size != found->size) {
    return std::nullopt;
  }
  return loaded;
}

} // namespace tallyhour::shell
