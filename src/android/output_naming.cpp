#include "android/output_naming.h"

#include "util/text.h"

namespace pelk::android {

namespace {

bool is_name_char(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

}  // namespace

std::string safe_name_part(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = next_scalar(text, i);
    out += is_name_char(c) ? static_cast<char>(c) : '-';
  }
  std::size_t first = out.find_first_not_of('-');
  if (first == std::string::npos) return "app";
  std::size_t last = out.find_last_not_of('-');
  return out.substr(first, last - first + 1);
}

OutputNaming make_output_naming(const std::optional<std::string>& app_name,
                                const std::optional<std::string>& app_version, const std::string& build_id,
                                const std::optional<std::string>& version_code) {
  return OutputNaming{safe_name_part(app_name.value_or("app")), safe_name_part(app_version.value_or(build_id)),
                      version_code};
}

std::string android_output_name(const OutputNaming& naming, std::string_view extension) {
  std::string name = naming.name_part + "-" + naming.version_part;
  if (naming.version_code) name += "-build" + *naming.version_code;
  name += ".";
  name += extension;
  return name;
}

std::filesystem::path with_apk_part_extension(const std::filesystem::path& path) {
  std::string name = path.filename().string();
  std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot != 0) name.erase(dot);
  return path.parent_path() / (name + ".apk.part");
}

std::string trim_txt_suffix(std::string_view name) {
  while (name.ends_with(".txt")) name.remove_suffix(4);
  return std::string(name);
}

std::string notes_file_name(const OutputNaming& naming) {
  return trim_txt_suffix(android_output_name(naming, "txt")) + "-notes.txt";
}

std::string version_code_text(const std::optional<std::string>& version_code) {
  return version_code ? *version_code : "not set in app.json";
}

std::string megabytes_text(std::uint64_t bytes) {
  constexpr std::uint64_t kMiB = 1048576;
  // Whole MiB and the tenths of the rest, so that nothing overflows.
  std::uint64_t tenths = bytes / kMiB * 10 + bytes % kMiB * 10 / kMiB;
  std::uint64_t rest = bytes % kMiB * 10 % kMiB;
  if (rest * 2 > kMiB || (rest * 2 == kMiB && tenths % 2 == 1)) ++tenths;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

}  // namespace pelk::android
