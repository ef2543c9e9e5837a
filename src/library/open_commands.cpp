#include "library/open_commands.h"

#include <functional>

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

std::string text_file_name(std::string_view name) {
  // A file name takes at most 255 bytes on ext4 and 255 characters on NTFS; the sanitised
  // name is ASCII, so one limit serves both.
  constexpr std::size_t kMaxFileName = 255;
  constexpr std::string_view kExtension = ".txt";
  std::string base = sanitize_text_name(name);
  if (base.size() > kMaxFileName - kExtension.size()) base.resize(kMaxFileName - kExtension.size());
  return base.append(kExtension);
}

namespace {

// Bytes are handed out in pieces of about this size: the text is never copied whole.
constexpr std::size_t kPiece = 1 << 20;

// Hands the text file's bytes to out piece by piece; stops at out's first failure.
Status text_file_pieces(std::string_view text, const std::function<Status(std::string_view)>& out) {
  std::string piece = "\xEF\xBB\xBF";
  piece.reserve(kPiece);
  auto emit = [&](std::string_view bytes) -> Status {
    if (piece.size() + bytes.size() > kPiece) {
      if (auto given = out(piece); !given) return given;
      piece.clear();
      if (bytes.size() > kPiece) return out(bytes);
    }
    piece.append(bytes);
    return {};
  };
  // Every line end becomes CR LF; a lone CR stays.
  for (std::size_t i = 0; i < text.size();) {
    std::size_t end = text.find('\n', i);
    std::string_view line = text.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (auto given = emit(line); !given) return given;
    if (end == std::string_view::npos) break;
    if (auto given = emit("\r\n"); !given) return given;
    i = end + 1;
  }
  return out(piece);
}

}  // namespace

std::string text_file_bytes(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16 + 3);
  (void)text_file_pieces(text, [&out](std::string_view piece) -> Status {
    out += piece;
    return {};
  });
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

Status open_text(std::string_view text, const std::string& name) {
  auto file = write_user_file(text_file_name(name), [text](int fd) {
    return text_file_pieces(text, [fd](std::string_view piece) { return write_all(fd, piece.data(), piece.size()); });
  });
  if (!file) return std::move(file).take_error();
  return desktop::open_text_file(file.value());
}

Status open_download_page(const App& app) { return desktop::open_address(app.services.download_page()); }

}  // namespace pelk
