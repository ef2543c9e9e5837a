#pragma once
// The names of an Android build's files in its output folder, and how their sizes are shown.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pelk::android {

// The parts of every output file name of one build.
struct OutputNaming {
  std::string name_part;                    // from the app name, else "app"
  std::string version_part;                 // from the app version, else the build id
  std::optional<std::string> version_code;  // android.versionCode of app.json, in decimal
};

// ASCII letters, digits, '_' and '.' stay; every other character becomes one '-'; dashes at
// both ends go; nothing left gives "app".
std::string safe_name_part(std::string_view text);

OutputNaming make_output_naming(const std::optional<std::string>& app_name,
                                const std::optional<std::string>& app_version, const std::string& build_id,
                                const std::optional<std::string>& version_code);

// {name}-{version}[-build{code}].{extension}
std::string android_output_name(const OutputNaming& naming, std::string_view extension);

// The download's temporary file: the extension replaced by (or, without one, extended by)
// "apk.part". A name whose only dot is its first character has no extension.
std::filesystem::path with_apk_part_extension(const std::filesystem::path& path);

// Every ".txt" at the end removed.
std::string trim_txt_suffix(std::string_view name);

// {name}-{version}[-build{code}]-notes.txt
std::string notes_file_name(const OutputNaming& naming);

// The code, or "not set in app.json".
std::string version_code_text(const std::optional<std::string>& version_code);

// Bytes in MB (1048576 bytes) with one decimal; an exact tie goes to the even digit.
std::string megabytes_text(std::uint64_t bytes);

}  // namespace pelk::android
