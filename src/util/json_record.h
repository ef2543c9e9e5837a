#pragma once
// Typed readers of JSON values into records and plain values, with the reader's error texts.
// A record may come as an object (keys in any order, unknown keys ignored, each key at most
// once) or as an array of its values in key order.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"
#include "util/result.h"

namespace pelk::json {

Result<bool> read_bool(const Value& v);                        // "expected a boolean"
Result<std::string> read_string(const Value& v);               // "expected a string"
Result<std::optional<std::string>> read_optional_string(const Value& v);  // null gives none
Result<std::uint64_t> read_u64(const Value& v);                // "expected u64"
Result<std::int64_t> read_i64(const Value& v);                 // "expected i64"
Result<std::vector<std::string>> read_string_list(const Value& v);  // "expected a sequence"

class RecordReader {
 public:
  // struct_name as the reader calls the record: "struct Settings".
  explicit RecordReader(std::string struct_name) : struct_name_(std::move(struct_name)) {}

  RecordReader& field(std::string key, bool& target);
  RecordReader& field(std::string key, std::string& target);
  RecordReader& field(std::string key, std::optional<std::string>& target);
  RecordReader& field(std::string key, std::uint64_t& target);
  RecordReader& field(std::string key, std::int64_t& target);
  RecordReader& field(std::string key, std::optional<std::int64_t>& target);
  RecordReader& field(std::string key, std::optional<std::uint64_t>& target);
  RecordReader& field(std::string key, std::vector<std::string>& target);
  // A field with a reader of its own.
  RecordReader& field(std::string key, std::function<Status(const Value&)> read);
  // A field that must be present (else "missing field `key`").
  RecordReader& required();

  // Fills the targets; on error some targets may already have been written.
  Status read(const Value& value) const;

 private:
  struct Field {
    std::string key;
    std::function<Status(const Value&)> read;
    bool required = false;
  };
  std::string struct_name_;
  std::vector<Field> fields_;
};

}  // namespace pelk::json
