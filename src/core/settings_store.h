#pragma once
// Where settings.json lives, loading it at start, and the two settings commands.
#include <filesystem>

#include "core/app.h"
#include "util/json.h"
#include "util/result.h"

namespace pelk {

inline constexpr const char* kAppIdentifier = "com.tovrik.pelkbuilder";

// The app configuration folder (created with its parents on every call).
Result<std::filesystem::path> app_config_dir();
// settings.json inside it.
Result<std::filesystem::path> settings_file_path();

// Replaces the settings in app with settings.json when it reads cleanly; else keeps them.
void load_settings_file(App& app);

Result<json::Value> get_settings(App& app);
Result<json::Value> set_settings(App& app, Settings next);

}  // namespace pelk
