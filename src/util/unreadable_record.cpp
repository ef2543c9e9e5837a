#include "util/unreadable_record.h"

#include <fcntl.h>

#include "util/free_name_rename.h"
#include "util/os_error.h"
#include "util/text.h"
#include "util/unique_fd.h"

namespace pelk {

std::string not_saved_over_unreadable(std::string_view what_was, const std::filesystem::path& file,
                                      std::string_view reason) {
  return std::string(what_was) + " not saved: " + path_text(file) + " cannot be read (" + std::string(reason) +
         "), and saving would replace what it holds. Correct the file in a text editor (save it as UTF-8), or "
         "move it out of its folder, then try again.";
}

Result<std::string> set_unreadable_aside(const std::filesystem::path& file) {
  UniqueFd folder(::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return fail(last_os_error_text());
  unsigned number = 1;
  auto aside = rename_to_free_name(folder.get(), file.filename().c_str(), folder.get(),
                                   file.filename().native() + ".unreadable-", number);
  if (!aside) return fail(last_os_error_text());
  return std::move(*aside);
}

}  // namespace pelk
