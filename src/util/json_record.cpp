#include "util/json_record.h"

#include <unordered_set>

namespace pelk::json {

Result<bool> read_bool(const Value& v) {
  if (!v.is_bool()) return fail(invalid_type(v, "a boolean"));
  return v.as_bool();
}

Result<std::string> read_string(const Value& v) {
  if (!v.is_string()) return fail(invalid_type(v, "a string"));
  return v.as_string();
}

Result<std::optional<std::string>> read_optional_string(const Value& v) {
  if (v.is_null()) return std::optional<std::string>();
  if (!v.is_string()) return fail(invalid_type(v, "a string"));
  return std::optional<std::string>(v.as_string());
}

Result<std::uint64_t> read_u64(const Value& v) {
  if (v.kind() == Kind::UInt) return v.as_uint();
  if (v.kind() == Kind::Int)
    return fail("invalid value: integer `" + std::to_string(v.as_int()) + "`, expected u64");
  return fail(invalid_type(v, "u64"));
}

Result<std::int64_t> read_i64(const Value& v) {
  if (v.kind() == Kind::Int) return v.as_int();
  if (v.kind() == Kind::UInt) {
    if (v.as_uint() > static_cast<std::uint64_t>(INT64_MAX))
      return fail("invalid value: integer `" + std::to_string(v.as_uint()) + "`, expected i64");
    return static_cast<std::int64_t>(v.as_uint());
  }
  return fail(invalid_type(v, "i64"));
}

Result<std::vector<std::string>> read_string_list(const Value& v) {
  if (!v.is_array()) return fail(invalid_type(v, "a sequence"));
  std::vector<std::string> out;
  out.reserve(v.as_array().size());
  for (const auto& item : v.as_array()) {
    if (!item.is_string()) return fail(invalid_type(item, "a string"));
    out.push_back(item.as_string());
  }
  return out;
}

namespace {

template <class T, class Reader>
std::function<Status(const Value&)> into(T& target, Reader reader) {
  return [&target, reader](const Value& v) -> Status {
    auto r = reader(v);
    if (!r) return std::move(r).take_error();
    target = std::move(r).value();
    return {};
  };
}

template <class T, class Reader>
std::function<Status(const Value&)> into_optional(std::optional<T>& target, Reader reader) {
  return [&target, reader](const Value& v) -> Status {
    if (v.is_null()) {
      target.reset();
      return {};
    }
    auto r = reader(v);
    if (!r) return std::move(r).take_error();
    target = std::move(r).value();
    return {};
  };
}

}  // namespace

RecordReader& RecordReader::field(std::string key, bool& target) {
  return field(std::move(key), into(target, read_bool));
}
RecordReader& RecordReader::field(std::string key, std::string& target) {
  return field(std::move(key), into(target, read_string));
}
RecordReader& RecordReader::field(std::string key, std::optional<std::string>& target) {
  return field(std::move(key), into_optional(target, read_string));
}
RecordReader& RecordReader::field(std::string key, std::uint64_t& target) {
  return field(std::move(key), into(target, read_u64));
}
RecordReader& RecordReader::field(std::string key, std::int64_t& target) {
  return field(std::move(key), into(target, read_i64));
}
RecordReader& RecordReader::field(std::string key, std::optional<std::int64_t>& target) {
  return field(std::move(key), into_optional(target, read_i64));
}
RecordReader& RecordReader::field(std::string key, std::optional<std::uint64_t>& target) {
  return field(std::move(key), into_optional(target, read_u64));
}
RecordReader& RecordReader::field(std::string key, std::vector<std::string>& target) {
  return field(std::move(key), into(target, read_string_list));
}
RecordReader& RecordReader::field(std::string key, std::function<Status(const Value&)> read) {
  fields_.push_back(Field{std::move(key), std::move(read), false});
  return *this;
}
RecordReader& RecordReader::required() {
  if (!fields_.empty()) fields_.back().required = true;
  return *this;
}

Status RecordReader::read(const Value& value) const {
  if (value.is_object()) {
    std::vector<bool> seen(fields_.size(), false);
    for (const auto& [key, member] : value.as_object()) {
      for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (fields_[i].key != key) continue;
        if (seen[i]) return fail("duplicate field `" + key + "`");
        seen[i] = true;
        if (auto s = fields_[i].read(member); !s) return s;
        break;
      }
    }
    for (std::size_t i = 0; i < fields_.size(); ++i)
      if (fields_[i].required && !seen[i]) return fail("missing field `" + fields_[i].key + "`");
    return {};
  }
  if (value.is_array()) {
    const auto& items = value.as_array();
    std::size_t n = std::min(items.size(), fields_.size());
    for (std::size_t i = 0; i < n; ++i)
      if (auto s = fields_[i].read(items[i]); !s) return s;
    for (std::size_t i = n; i < fields_.size(); ++i)
      if (fields_[i].required)
        return fail("invalid length " + std::to_string(items.size()) + ", expected " +
                    struct_name_ + " with " + std::to_string(fields_.size()) + " elements");
    if (items.size() > fields_.size())
      return fail("invalid length " + std::to_string(items.size()) +
                  ", expected fewer elements in array");
    return {};
  }
  return fail(invalid_type(value, struct_name_));
}

}  // namespace pelk::json
