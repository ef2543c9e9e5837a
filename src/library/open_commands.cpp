#include "library/open_commands.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "library/library_root.h"
#include "library/library_target.h"
#include "platform/desktop_open.h"
#include "platform/known_folders.h"
#include "util/file_system.h"
#include "util/unique_fd.h"
#include "util/os_error.h"
#include "util/text.h"

namespace pelk {

std::string sanitize_text_name(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size();) {
    char32_t c = next_scalar(name, i);
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                c == '.' || c == '_';
    out += keep ? static_cast<char>(c) : '_';
  }
  if (out.find_first_not_of('_') == std::string::npos) return "build-log";
  return out;
}

std::string text_file_bytes(std::string_view text) {
  std::string lf;
  lf.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    lf += text[i];
  }
  std::string out = "\xEF\xBB\xBF";
  out.reserve(lf.size() + lf.size() / 16 + 3);
  for (char c : lf) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::filesystem::path text_file_path(std::string_view name) {
  return temp_folder() / "pelk-builder-logs" / (sanitize_text_name(name) + ".txt");
}

Status show_in_explorer(App& app, const std::optional<std::string>& project, const std::optional<std::string>& id,
                        const std::optional<std::string>& rel, bool reveal) {
  auto root = library_root(app.state);
  if (!root) return std::move(root).take_error();
  auto path = resolve_library_target(root.value(), project, id, rel);
  if (!path) return std::move(path).take_error();
  if (reveal && is_existing_file(path.value())) return desktop::show_file_in_folder(path.value());
  return desktop::open_location(path.value());
}

Status open_text(const std::string& text, const std::string& name) {
  std::filesystem::path file = text_file_path(name);
  if (auto made = create_dir_all(file.parent_path()); !made) return made;
  std::string bytes = text_file_bytes(text);
  UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!fd) return fail(last_os_error_text());
  if (auto written = write_all(fd.get(), bytes.data(), bytes.size()); !written) return written;
  if (fd.close() != 0) return fail(last_os_error_text());
  return desktop::open_text_file(file);
}

Status open_download_page(const App& app) { return desktop::open_address(app.services.download_page()); }

}  // namespace pelk
