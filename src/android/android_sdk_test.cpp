#include "android/android_sdk.h"

#include <gtest/gtest.h>

#include <map>

#include "support/test_support.h"

namespace pelk::android {
namespace {

namespace fs = std::filesystem;

TEST(AndroidSdk, FirstExistingFolderInOrder) {
  testing::TempDir dir;
  fs::create_directories(dir / "home/Android/Sdk");
  fs::create_directories(dir / "local/Android/Sdk");
  fs::create_directories(dir / "sdk-root");
  testing::write_file(dir / "a-file", "x");
  using Vars = std::map<std::string, std::string>;
  struct Case {
    Vars vars;
    std::optional<fs::path> sdk;
  } cases[] = {
      {{{"ANDROID_HOME", (dir / "sdk-root").string()}, {"HOME", (dir / "home").string()}}, dir / "sdk-root"},
      {{{"ANDROID_HOME", (dir / "missing").string()},
        {"ANDROID_SDK_ROOT", (dir / "a-file").string()},
        {"LOCALAPPDATA", (dir / "local").string()},
        {"HOME", (dir / "home").string()}},
       dir / "local/Android/Sdk"},
      {{{"ANDROID_HOME", ""}, {"LOCALAPPDATA", ""}, {"HOME", (dir / "home").string()}}, dir / "home/Android/Sdk"},
      {{{"ANDROID_SDK_ROOT", (dir / "sdk-root").string()}}, dir / "sdk-root"},
      {{{"HOME", (dir / "sdk-root").string()}}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto lookup = [&](const char* name) -> std::optional<std::string> {
      auto it = c.vars.find(name);
      if (it == c.vars.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(find_android_sdk(lookup), c.sdk);
  }
}

}  // namespace
}  // namespace pelk::android
