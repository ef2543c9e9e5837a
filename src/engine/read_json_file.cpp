#include "engine/read_json_file.h"

namespace pelk::engine {

std::optional<std::string> string_member(const json::Value& value, std::string_view key) {
  if (!value.is_object()) return std::nullopt;
  const json::Value* member = value.find(key);
  if (!member || !member->is_string()) return std::nullopt;
  return member->as_string();
}

}  // namespace pelk::engine
