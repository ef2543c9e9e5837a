#include "core/command_args.h"

#include "util/json_record.h"

namespace pelk {

Err CommandArgs::error(std::string_view key, std::string_view reason) const {
  return Err{"invalid args `" + std::string(key) + "` for command `" + std::string(command_) +
             "`: " + std::string(reason)};
}

Result<const json::Value*> CommandArgs::value(std::string_view key) const {
  if (!args_)
    return error(key, "command " + std::string(command_) + " expected a value for key " +
                          std::string(key) + " but the IPC call used a bytes payload");
  const json::Value* v = args_->find(key);
  if (!v) return error(key, "command " + std::string(command_) + " missing required key " + std::string(key));
  return v;
}

namespace {

template <class T>
Result<T> as_argument(const CommandArgs& args, std::string_view key, Result<T> read) {
  if (!read) return args.error(key, read.error());
  return read;
}

}  // namespace

Result<std::string> CommandArgs::string(std::string_view key) const {
  auto v = value(key);
  if (!v) return std::move(v).take_error();
  return as_argument(*this, key, json::read_string(*v.value()));
}

Result<std::string_view> CommandArgs::borrowed_string(std::string_view key) const {
  auto v = value(key);
  if (!v) return std::move(v).take_error();
  if (!v.value()->is_string()) return std::move(as_argument(*this, key, json::read_string(*v.value()))).take_error();
  return std::string_view(v.value()->as_string());
}

Result<std::optional<std::string>> CommandArgs::optional_string(std::string_view key) const {
  if (!args_) return std::move(value(key)).take_error();
  const json::Value* v = args_->find(key);
  if (!v) return std::optional<std::string>();
  return as_argument(*this, key, json::read_optional_string(*v));
}

Result<bool> CommandArgs::boolean(std::string_view key) const {
  auto v = value(key);
  if (!v) return std::move(v).take_error();
  return as_argument(*this, key, json::read_bool(*v.value()));
}

Result<std::vector<std::string>> CommandArgs::strings(std::string_view key) const {
  auto v = value(key);
  if (!v) return std::move(v).take_error();
  return as_argument(*this, key, json::read_string_list(*v.value()));
}

}  // namespace pelk
