#include "platform/known_folders.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "util/os_error.h"

namespace pelk {

namespace {

std::optional<std::string> env_value(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

Result<std::filesystem::path> home_folder() {
  if (auto home = env_value("HOME")) return std::filesystem::path(*home);
  return fail("Could not find the home folder: HOME is not set");
}

// The Documents entry of user-dirs.dirs: XDG_DOCUMENTS_DIR="$HOME/Documents".
std::optional<std::filesystem::path> user_dirs_documents(const std::filesystem::path& config,
                                                         const std::filesystem::path& home) {
  std::ifstream in(config / "user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    const std::string key = "XDG_DOCUMENTS_DIR=";
    if (line.rfind(key, 0) != 0) continue;
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    if (value.rfind("$HOME", 0) == 0) return home.string() + value.substr(5);
    if (!value.empty() && value[0] == '/') return std::filesystem::path(value);
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

Result<std::filesystem::path> config_home() {
  if (auto v = env_value("XDG_CONFIG_HOME"); v && (*v)[0] == '/') return std::filesystem::path(*v);
  auto home = home_folder();
  if (!home) return home;
  return home.value() / ".config";
}

Result<std::filesystem::path> documents_folder() {
  if (auto v = env_value("XDG_DOCUMENTS_DIR"); v && (*v)[0] == '/') return std::filesystem::path(*v);
  auto home = home_folder();
  if (!home) return home;
  if (auto config = config_home()) {
    if (auto docs = user_dirs_documents(config.value(), home.value())) return *docs;
  }
  return home.value() / "Documents";
}

std::filesystem::path temp_folder() {
  if (auto v = env_value("TMPDIR")) return std::filesystem::path(*v);
  return "/tmp";
}

Result<std::filesystem::path> own_program_path() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fail(os_error_text(ec));
  return p;
}

}  // namespace pelk
