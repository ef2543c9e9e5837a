#include "platform/posix/desktop_open.h"

#include "platform/start_detached.h"

namespace pelk::posix {

namespace {

Status xdg_open(const std::string& target) {
  ProcessOptions options;
  options.argv = {"xdg-open", target};
  options.stdin_mode = StdinMode::Null;
  options.stdout_mode = OutputMode::Null;
  options.stderr_mode = OutputMode::Null;
  return start_detached(options);
}

}  // namespace

std::string file_uri(const std::filesystem::path& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : path.native()) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                 c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::vector<std::string> show_items_command(const std::filesystem::path& file) {
  return {"gdbus",          "call",
          "--session",      "--timeout",
          "5",              "--dest",
          "org.freedesktop.FileManager1",
          "--object-path",  "/org/freedesktop/FileManager1",
          "--method",       "org.freedesktop.FileManager1.ShowItems",
          "['" + file_uri(file) + "']",
          ""};
}

Status open_location(const std::filesystem::path& path) { return xdg_open(path.native()); }

Status open_text_file(const std::filesystem::path& file) { return xdg_open(file.native()); }

Status open_address(const std::string& address) { return xdg_open(address); }

Status show_file_in_folder(const std::filesystem::path& file) {
  ProcessOptions options;
  options.argv = show_items_command(file);
  options.stdout_mode = OutputMode::Null;
  options.stderr_mode = OutputMode::Null;
  std::string parent = file.parent_path().native();
  // Without the file manager's service (or gdbus), the folder is opened instead.
  auto started = start_detached(options, [parent](int code) {
    if (code != 0) (void)xdg_open(parent);
  });
  if (!started) return xdg_open(parent);
  return {};
}

}  // namespace pelk::posix
