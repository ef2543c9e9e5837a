#include "library/open_commands.h"

#include "library/library_root.h"
#include "library/library_target.h"
#include "platform/desktop_open.h"
#include "platform/user_files.h"
#include "util/file_system.h"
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
  auto file = write_user_file(sanitize_text_name(name) + ".txt", text_file_bytes(text));
  if (!file) return std::move(file).take_error();
  return desktop::open_text_file(file.value());
}

Status open_download_page(const App& app) { return desktop::open_address(app.services.download_page()); }

}  // namespace pelk
