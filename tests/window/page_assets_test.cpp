// The embedded page: every file of the page's build comes back byte-identical with its
// content type; nothing else is in the table.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "shell/content_type.h"
#include "shell/page_assets.h"

namespace pelk {
namespace {

namespace fs = std::filesystem;

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(PageAssets, EveryFileOfThePageIsEmbeddedByteIdentical) {
  std::set<std::string> on_disk;
  for (const auto& entry : fs::recursive_directory_iterator(PELK_PAGE_DIR)) {
    if (!entry.is_regular_file()) continue;
    std::string key = "/" + fs::relative(entry.path(), PELK_PAGE_DIR).generic_string();
    on_disk.insert(key);
    const PageAsset* asset = find_page_asset(key);
    ASSERT_NE(asset, nullptr) << key;
    auto plain = unpack_page_asset(*asset);
    ASSERT_TRUE(plain.ok()) << plain.error();
    EXPECT_EQ(plain.value(), read_bytes(entry.path())) << key;
    EXPECT_EQ(std::string(asset->content_type), content_type_for(key)) << key;
  }
  EXPECT_TRUE(on_disk.count("/index.html"));
  std::set<std::string> embedded;
  for (const auto& asset : page_assets()) embedded.insert(asset.path);
  EXPECT_EQ(embedded, on_disk);
}

TEST(PageAssets, UnknownPathsAreNotFound) {
  for (const char* path : {"", "/", "index.html", "/INDEX.HTML", "/assets/", "/../index.html", "/missing.js"})
    EXPECT_EQ(find_page_asset(path), nullptr) << path;
}

TEST(PageAssets, ContentTypesFollowTheExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html"},
      {"/assets/index-abc.js", "text/javascript"},
      {"/assets/index-abc.css", "text/css"},
      {"/assets/orbitron-latin-500-normal.woff2", "font/woff2"},
      {"/assets/orbitron-latin-500-normal.woff", "font/woff"},
      {"/favicon.svg", "image/svg+xml"},
      {"/data.bin", "application/octet-stream"},
      {"/.js", "text/javascript"},
      {"/js", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}

TEST(PageAssets, DamagedBlobIsAnErrorNotACrash) {
  const unsigned char junk[] = {0xff, 0xff, 0xff, 0xff};
  PageAsset damaged{"/broken.js", "text/javascript", junk, sizeof junk, 100};
  auto plain = unpack_page_asset(damaged);
  ASSERT_FALSE(plain.ok());
  EXPECT_EQ(plain.error(), "The page file /broken.js is damaged.");
}

}  // namespace
}  // namespace pelk
