#include "shell/page_assets.h"

#include <brotli/decode.h>

namespace pelk {

const PageAsset* find_page_asset(std::string_view path) {
  for (const auto& asset : page_assets())
    if (path == asset.path) return &asset;
  return nullptr;
}

Result<std::string> unpack_page_asset(const PageAsset& asset) {
  std::string plain(asset.plain_size, '\0');
  std::size_t size = plain.size();
  auto result = BrotliDecoderDecompress(asset.packed_size, asset.packed, &size,
                                        reinterpret_cast<uint8_t*>(plain.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || size != asset.plain_size)
    return fail(std::string("The page file ") + asset.path + " is damaged.");
  return plain;
}

}  // namespace pelk
