#pragma once
// The user's settings: one record, kept in AppState and stored as settings.json.
#include <optional>
#include <string>
#include <string_view>

#include "util/json.h"
#include "util/result.h"

namespace pelk {

struct Settings {
  std::optional<std::string> libraryRoot;
  bool reuseCache = true;
  bool keepWork = false;
  bool setupDone = false;
  std::string piCountry = "GB";
  std::string piArch = "armhf";
  std::string wslDistro = "Ubuntu-24.04";
  std::string expoMode = "cloud";
  std::string expoToken;
};

Settings default_settings();

// Reads a record from a JSON value in the object or the array form; unknown keys are
// ignored and missing ones take their defaults. The error is the reader's reason.
Result<Settings> settings_from_json(const json::Value& value);
// Parses settings.json exactly as read: no byte-order mark is skipped.
Result<Settings> parse_settings_file(std::string_view text);

json::Value settings_to_json(const Settings& settings);
// The bytes of settings.json: pretty, two-space indent, no line end after the brace.
std::string settings_file_text(const Settings& settings);

}  // namespace pelk
