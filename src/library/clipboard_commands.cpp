/*
 * Moves library paths to and from the desktop clipboard held by app. Copying files and copying a
 * path both resolve the library root from app state, then each target through
 * resolve_library_target, and turn paths into text. Reading answers the clipboard's files as page
 * path text along with its cut flag.
 */
#include "library/clipboard_commands.h"

#include "library/library_root.h"
#include "library/library_target.h"
#include "util/page_path.h"
#include "util/text.h"

namespace pelk {

namespace {

// Without a window there is no desktop clipboard to talk to.
constexpr const char* kNoClipboard = "The clipboard is not available while Pelk Builder runs without its window.";

}  // namespace

Status clipboard_copy(App& app, const std::string& project, const std::string& id,
                      const std::vector<std::string>& rels, bool cut) {
  auto root = library_root(app.state);
  if (!root) return std::move(root).take_error();
  std::vector<std::string> paths;
  // Every rel is resolved before the clipboard is touched, so the first bad one fails the call
  // with nothing copied.
  for (const auto& rel : rels) {
    auto path = resolve_library_target(root.value(), project, id, rel);
    if (!path) return std::move(path).take_error();
    paths.push_back(path_text(path.value()));
  }
  // An empty selection is reported before a missing clipboard.
  if (paths.empty()) return fail("Nothing selected");
  // Checked only after resolving, so a bad path reports its own error even without a window.
  if (!app.clipboard) return fail(kNoClipboard);
  return app.clipboard->set_files(paths, cut);
}

Result<json::Value> clipboard_read(App& app) {
  if (!app.clipboard) return fail(kNoClipboard);
  auto content = app.clipboard->read_files();
  if (!content) return std::move(content).take_error();
  json::Value files = json::Value::array();
  for (const auto& f : content->files) files.push(page_path_text(f));
  json::Value v = json::Value::object();
  // The answer is an object with "cut" and "files".
  v.set("cut", content->cut).set("files", std::move(files));
  return v;
}

Result<std::string> copy_path(App& app, const std::optional<std::string>& project,
                              const std::optional<std::string>& id, const std::optional<std::string>& rel) {
  auto root = library_root(app.state);
  if (!root) return std::move(root).take_error();
  auto path = resolve_library_target(root.value(), project, id, rel);
  if (!path) return std::move(path).take_error();
  std::string text = path_text(path.value());
  if (!app.clipboard) return fail(kNoClipboard);
  // The text is answered only once the clipboard has accepted it.
  if (auto set = app.clipboard->set_text(text); !set) return std::move(set).take_error();
  return text;
}

}  // namespace pelk
