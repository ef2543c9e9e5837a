#pragma once
// The fixed description of the application the shell is built from: who it is, its one
// window and where the page comes from. Made once at start and read-only afterwards.
#include <span>
#include <string>

#include "shell/page_assets.h"
#include "util/result.h"

namespace pelk {

struct SemanticVersion {
  int major = 0, minor = 0, patch = 0;
};

struct WindowConfig {
  std::string label;
  std::string url;  // a page path on the app scheme
  std::string title;
  int width = 0, height = 0;          // logical pixels
  int min_width = 0, min_height = 0;  // logical pixels
  bool resizable = true;
  bool decorations = true;
  bool visible = true;
  bool focus = true;
  bool drag_drop_enabled = true;
  bool zoom_hotkeys_enabled = false;
  bool incognito = false;
};

struct AppContext {
  std::string product_name;
  std::string description;
  SemanticVersion version;
  std::string identifier;
  WindowConfig main_window;
  std::span<const PageAsset> assets;
};

// Runs on the context thread; a failure there ends start-up.
Result<AppContext> build_app_context();

Result<SemanticVersion> parse_semantic_version(const std::string& text);

}  // namespace pelk
