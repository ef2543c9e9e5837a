#include "android/eas_json.h"

#include "engine/read_json_file.h"
#include "util/atomic_file.h"
#include "util/file_io.h"

namespace pelk::android {

namespace {

// The member key of object, made an object when it is anything else (or missing).
json::Value& object_member(json::Value& object, const std::string& key) {
  for (auto& [k, v] : object.as_object())
    if (k == key) {
      if (!v.is_object()) v = json::Value::object();
      return v;
    }
  object.set(key, json::Value::object());
  return object.as_object().back().second;
}

void set_member(json::Value& object, const std::string& key, json::Value value) {
  for (auto& [k, v] : object.as_object())
    if (k == key) {
      v = std::move(value);
      return;
    }
  object.set(key, std::move(value));
}

}  // namespace

Result<json::Value> with_play_settings(const json::Value& value, const std::string& track,
                                       const std::string& release_status) {
  if (!value.is_object() && !value.is_null())
    return fail("eas.json is not a JSON object, so the Google Play settings cannot be added to it");
  json::Value changed = value.is_null() ? json::Value::object() : json::without_repeated_keys(value);
  json::Value& android = object_member(object_member(object_member(changed, "submit"), "production"), "android");
  set_member(android, "track", track);
  set_member(android, "releaseStatus", release_status);
  return changed;
}

Status write_play_settings(const std::filesystem::path& root, const std::string& track,
                           const std::string& release_status) {
  std::filesystem::path file = root / "eas.json";
  // The user's numbers are written back as they stand in the file.
  auto value = engine::read_project_json(file, {.keep_number_text = true});
  if (!value) return fail("eas.json was not found or is not valid JSON");
  auto changed = with_play_settings(*value, track, release_status);
  if (!changed) return std::move(changed).take_error();
  if (auto written = replace_file_atomically(file, json::write_pretty(json::sorted_keys(changed.value()))); !written)
    return fail("Cannot update eas.json: " + written.error());
  return {};
}

}  // namespace pelk::android
