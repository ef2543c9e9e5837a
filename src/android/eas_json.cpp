#include "android/eas_json.h"

#include "engine/read_json_file.h"
#include "util/atomic_file.h"
#include "util/file_io.h"

namespace pelk::android {

namespace {

// The member key of object, made an object when it is anything else (or missing).
json::Value& object_member(json::Value& object, const std::string& key) {
  if (json::Object* members = object.object_if())
    for (auto& [k, v] : *members)
      if (k == key) {
        if (!v.is_object()) v = json::Value::object();
        return v;
      }
  object.set(key, json::Value::object());
  return object.object_if()->back().second;
}

void set_member(json::Value& object, const std::string& key, json::Value value) {
  if (json::Object* members = object.object_if())
    for (auto& [k, v] : *members)
      if (k == key) {
        v = std::move(value);
        return;
      }
  object.set(key, std::move(value));
}

void remove_member(json::Value& object, const std::string& key) {
  if (json::Object* members = object.object_if())
    std::erase_if(*members, [&](const auto& member) { return member.first == key; });
}

// eas-cli's own rule for an in-progress release: the share of users, above 0 and at most 1.
bool is_rollout_fraction(const json::Value* value) {
  if (!value || !value->is_number()) return false;
  double fraction = value->as_double();
  return fraction > 0 && fraction <= 1;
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
  // eas-cli refuses a rollout for every other status, and requires one for this status.
  if (release_status != "inProgress")
    remove_member(android, "rollout");
  else if (!is_rollout_fraction(android.find("rollout")))
    return fail(
        "eas.json needs a rollout fraction (a number above 0 and at most 1) for an in-progress release: add "
        "\"rollout\" under submit > production > android in eas.json, or choose another release status");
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
