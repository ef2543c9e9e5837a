#include "engine/read_json_file.h"

#include "util/atomic_file.h"
#include "util/text.h"

namespace pelk::engine {

std::optional<json::Value> read_json_file(const std::filesystem::path& path) {
  auto bytes = read_file_bytes(path);
  if (!bytes || !is_valid_utf8(*bytes)) return std::nullopt;
  std::string_view text = *bytes;
  while (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  auto value = json::parse(text);
  if (!value) return std::nullopt;
  return std::move(value).value();
}

std::optional<std::string> string_member(const json::Value& value, std::string_view key) {
  if (!value.is_object()) return std::nullopt;
  const json::Value* member = value.find(key);
  if (!member || !member->is_string()) return std::nullopt;
  return member->as_string();
}

}  // namespace pelk::engine
