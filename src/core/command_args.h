#pragma once
// Taking a command's arguments from the call's JSON object, with the argument-error texts.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"
#include "util/result.h"

namespace pelk {

class CommandArgs {
 public:
  // args is the call's object; nullptr for a call that carried a byte payload.
  CommandArgs(std::string_view command, const json::Value* args) : command_(command), args_(args) {}

  std::string_view command() const { return command_; }

  Result<std::string> string(std::string_view key) const;
  Result<std::optional<std::string>> optional_string(std::string_view key) const;
  Result<bool> boolean(std::string_view key) const;
  Result<std::vector<std::string>> strings(std::string_view key) const;
  // The raw value for a record reader; reader errors become argument errors with record().
  Result<const json::Value*> value(std::string_view key) const;
  Err error(std::string_view key, std::string_view reason) const;

 private:
  std::string_view command_;
  const json::Value* args_;
};

}  // namespace pelk
