#pragma once
// The page's files, stored brotli-compressed in the program and keyed by absolute path
// ("/index.html", "/assets/...").
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "util/result.h"

namespace pelk {

struct PageAsset {
  const char* path;
  const char* content_type;
  const unsigned char* packed;  // a raw brotli stream
  std::size_t packed_size;
  std::size_t plain_size;
};

// The table made from the page's build (generated at build time).
std::span<const PageAsset> page_assets();

const PageAsset* find_page_asset(std::string_view path);

// The file's plain bytes; decompressed on every call, nothing is kept.
Result<std::string> unpack_page_asset(const PageAsset& asset);

}  // namespace pelk
