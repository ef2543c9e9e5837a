#include "library/setup_info.h"

#include "library/library_root.h"
#include "platform/known_folders.h"
#include "util/file_system.h"
#include "util/text.h"

namespace pelk {

Result<json::Value> get_setup_info() {
  auto library = default_library();
  if (!library) return std::move(library).take_error();
  json::Value previous;
  if (auto docs = documents_folder()) {
    std::filesystem::path old = docs.value() / "SundriftBuilder";
    if (is_existing_dir(old)) previous = path_text(old);
  }
  json::Value v = json::Value::object();
  v.set("defaultLibrary", path_text(library.value())).set("previousLibrary", std::move(previous));
  return v;
}

}  // namespace pelk
