#include "android/app_facts.h"

#include "engine/read_json_file.h"

namespace pelk::android {

AppFacts read_app_facts(const std::filesystem::path& root) {
  AppFacts facts;
  auto app = engine::read_project_json(root / "app.json");
  if (!app) return facts;
  const json::Value* expo = app->is_object() && app->find("expo") ? app->find("expo") : &*app;
  facts.name = engine::string_member(*expo, "name");
  facts.version = engine::string_member(*expo, "version");
  if (const json::Value* android = expo->find("android")) {
    // The reader keeps non-negative integers as unsigned; fractions and exponents are floats.
    const json::Value* code = android->find("versionCode");
    if (code && code->kind() == json::Kind::UInt) facts.version_code = std::to_string(code->as_uint());
  }
  return facts;
}

}  // namespace pelk::android
