#pragma once
// Build files and library paths to and from the desktop clipboard.
#include <optional>
#include <string>
#include <vector>

#include "core/app.h"
#include "util/json.h"
#include "util/result.h"

namespace pelk {

Status clipboard_copy(App& app, const std::string& project, const std::string& id,
                      const std::vector<std::string>& rels, bool cut);
Result<json::Value> clipboard_read(App& app);
Result<std::string> copy_path(App& app, const std::optional<std::string>& project,
                              const std::optional<std::string>& id, const std::optional<std::string>& rel);

}  // namespace pelk
