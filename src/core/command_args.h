#pragma once
// Taking a command's arguments from the call's JSON object, with the argument-error texts.
#include <functional>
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
  // The same without a copy, for large texts: it stays the call's, valid while the call runs.
  Result<std::string_view> borrowed_string(std::string_view key) const;
  Result<std::optional<std::string>> optional_string(std::string_view key) const;
  Result<bool> boolean(std::string_view key) const;
  Result<std::vector<std::string>> strings(std::string_view key) const;
  // The raw value for a record reader; reader errors become argument errors with record().
  Result<const json::Value*> value(std::string_view key) const;
  Err error(std::string_view key, std::string_view reason) const;

  // Runs action right after the call's answer has been handed over, whatever the body
  // answered: for work that must not overtake the answer.
  void after_answer(std::function<void()> action) const { after_answer_.push_back(std::move(action)); }
  std::vector<std::function<void()>> take_after_answer() { return std::move(after_answer_); }

 private:
  std::string_view command_;
  const json::Value* args_;
  mutable std::vector<std::function<void()>> after_answer_;
};

}  // namespace pelk
