/*
 * Pulls a version string out of the maker's JSON documents. endpoint_candidate tries its shapes in
 * order: a top-level "version" string, then a "builder" member that is an object holding a version
 * string or is itself a string, then array entries keyed "builder". version_file_candidate accepts
 * only the top-level string. Both return the text unvalidated.
 */
#include "update/update_sources.h"

namespace pelk {

namespace {

// A member of any other type gives nothing. For example, "version":24 lets the next shape be
// tried.
std::optional<std::string> text_member(const json::Value& value, std::string_view key) {
  const json::Value* member = value.find(key);
  if (member && member->is_string()) return member->as_string();
  return std::nullopt;
}

}  // namespace

std::optional<std::string> endpoint_candidate(const json::Value& document) {
  // The top-level string wins even when a "builder" member is also present.
  if (auto version = text_member(document, "version")) return version;
  if (const json::Value* builder = document.find("builder")) {
    if (builder->is_object()) {
      if (auto version = text_member(*builder, "version")) return version;
    } else if (builder->is_string()) {
      return builder->as_string();
    }
  }
  // An object that matched neither shape ends the search here.
  if (!document.is_array()) return std::nullopt;
  for (const auto& entry : document.as_array()) {
    // The entry's key is its slug; only an entry without any slug is named by its id.
    const json::Value* key = entry.find("slug");
    // "id" is consulted only when "slug" is absent. A present slug that is null or not "builder"
    // skips the entry.
    if (!key) key = entry.find("id");
    if (!key || !key->is_string() || key->as_string() != "builder") continue;
    // A matching entry without a string version does not end the search, so a later matching entry
    // can still answer.
    if (auto version = text_member(entry, "version")) return version;
  }
  return std::nullopt;
}

std::optional<std::string> version_file_candidate(const json::Value& document) {
  return text_member(document, "version");
}

}  // namespace pelk
