#include "engine/read_json_file.h"

#include <sys/stat.h>

#include <algorithm>

#include "util/text.h"

namespace pelk::engine {

namespace {

std::optional<std::uintmax_t> regular_file_size(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::uintmax_t>(st.st_size);
}

}  // namespace

std::optional<json::Value> read_project_json(const std::filesystem::path& file, const json::ParseOptions& options) {
  auto fd = open_regular_file(file);
  if (!fd) return std::nullopt;
  auto size = regular_file_size(fd->get());
  if (!size || *size > kMaxProjectJsonBytes) return std::nullopt;
  auto bytes = read_to_end(fd->get());
  // A file that grew after its size was looked at is not read either.
  if (!bytes || bytes->size() > kMaxProjectJsonBytes || !is_valid_utf8(bytes.value())) return std::nullopt;
  json::ParseOptions bounded = options;
  bounded.max_values = std::min(options.max_values, kMaxProjectJsonValues);
  auto value = json::parse(drop_leading_boms(bytes.value()), bounded);
  if (!value) return std::nullopt;
  return std::move(value).value();
}

std::optional<std::string> oversized_project_file(const std::filesystem::path& root,
                                                  std::initializer_list<std::string_view> files) {
  for (std::string_view name : files) {
    auto fd = open_regular_file(root / name);
    if (!fd) continue;
    auto size = regular_file_size(fd->get());
    if (size && *size > kMaxProjectJsonBytes)
      return std::string(name) + " is larger than " + std::to_string(kMaxProjectJsonBytes / (1024 * 1024)) +
             " MiB, far more than a project's " + std::filesystem::path(name).filename().string() +
             " holds, so it was not read. Check the file and build again";
  }
  return std::nullopt;
}

std::optional<std::string> string_member(const json::Value& value, std::string_view key) {
  if (!value.is_object()) return std::nullopt;
  const json::Value* member = value.find(key);
  if (!member || !member->is_string()) return std::nullopt;
  return member->as_string();
}

}  // namespace pelk::engine
