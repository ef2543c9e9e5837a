#pragma once
// What app.json tells the Android build: the app's name, version and versionCode.
#include <filesystem>
#include <optional>
#include <string>

namespace pelk::android {

struct AppFacts {
  std::optional<std::string> name;
  std::optional<std::string> version;
  std::optional<std::string> version_code;  // decimal text of a whole number 0 to 2^64 - 1
};

// From the "expo" member of app.json when it has one (of any kind), else from the top level.
// Members of anything that is not an object, and members of another kind, count as missing.
AppFacts read_app_facts(const std::filesystem::path& root);

}  // namespace pelk::android
