#pragma once
// Reading the newest version out of the maker's two JSON documents.
#include <optional>
#include <string>

#include "util/json.h"

namespace pelk {

// The update endpoint, several shapes: {"version": v}; {"builder": {"version": v}} or
// {"builder": v}; [{"slug" (else "id"): "builder", "version": v}, ...]. The text as written.
std::optional<std::string> endpoint_candidate(const json::Value& document);

// The version file: {"version": v}.
std::optional<std::string> version_file_candidate(const json::Value& document);

}  // namespace pelk
