#include "core/settings.h"

#include "util/json_record.h"

namespace pelk {

Settings default_settings() { return Settings{}; }

Result<Settings> settings_from_json(const json::Value& value) {
  Settings s = default_settings();
  auto read_root = [&s](const json::Value& v) -> Status {
    if (v.is_null()) {
      s.libraryRoot.reset();
      return {};
    }
    if (!v.is_string()) return fail(json::invalid_type(v, "path string"));
    s.libraryRoot = v.as_string();
    return {};
  };
  json::RecordReader reader("struct Settings");
  reader.field("libraryRoot", read_root)
      .field("reuseCache", s.reuseCache)
      .field("keepWork", s.keepWork)
      .field("setupDone", s.setupDone)
      .field("piCountry", s.piCountry)
      .field("piArch", s.piArch)
      .field("wslDistro", s.wslDistro)
      .field("expoMode", s.expoMode)
      .field("expoToken", s.expoToken);
  if (auto r = reader.read(value); !r) return std::move(r).take_error();
  return s;
}

Result<Settings> parse_settings_file(std::string_view text) {
  auto value = json::parse(text);
  if (!value) return std::move(value).take_error();
  return settings_from_json(value.value());
}

json::Value settings_to_json(const Settings& s) {
  json::Value v = json::Value::object();
  v.set("libraryRoot", s.libraryRoot ? json::Value(*s.libraryRoot) : json::Value())
      .set("reuseCache", s.reuseCache)
      .set("keepWork", s.keepWork)
      .set("setupDone", s.setupDone)
      .set("piCountry", s.piCountry)
      .set("piArch", s.piArch)
      .set("wslDistro", s.wslDistro)
      .set("expoMode", s.expoMode)
      .set("expoToken", s.expoToken);
  return v;
}

std::string settings_file_text(const Settings& s) { return json::write_pretty(settings_to_json(s)); }

}  // namespace pelk
