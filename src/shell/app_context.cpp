#include "shell/app_context.h"

#include <charconv>

#include "core/settings_store.h"

namespace pelk {

Result<SemanticVersion> parse_semantic_version(const std::string& text) {
  SemanticVersion version;
  int* parts[] = {&version.major, &version.minor, &version.patch};
  const char* at = text.data();
  const char* end = text.data() + text.size();
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (at == end || *at != '.') return fail("The version " + text + " is not a semantic version.");
      ++at;
    }
    auto [next, ec] = std::from_chars(at, end, *parts[i]);
    if (ec != std::errc() || next == at) return fail("The version " + text + " is not a semantic version.");
    at = next;
  }
  if (at != end) return fail("The version " + text + " is not a semantic version.");
  return version;
}

Result<AppContext> build_app_context() {
  auto version = parse_semantic_version(PELK_VERSION);
  if (!version) return std::move(version).take_error();
  AppContext context;
  context.product_name = "Pelk Builder";
  context.description = "Pelk Builder: drop a project zip in, get an exe out, keep every build in order";
  context.version = version.value();
  context.identifier = kAppIdentifier;
  context.main_window.label = "main";
  context.main_window.url = "index.html";
  context.main_window.title = "Pelk Builder";
  context.main_window.width = 1280;
  context.main_window.height = 800;
  context.main_window.min_width = 980;
  context.main_window.min_height = 620;
  context.assets = page_assets();
  if (!find_page_asset("/index.html")) return fail("The page has no index.html.");
  return context;
}

}  // namespace pelk
