#pragma once
// The Google Play settings written into the unpacked project's eas.json before a submission.
#include <filesystem>
#include <string>

#include "util/json.h"
#include "util/result.h"

namespace pelk::android {

// value with submit > production > android made objects and android's track and
// releaseStatus set. A repeated key keeps its last value; a null becomes an object. android's
// rollout stays only for "inProgress", which fails without a rollout above 0 and at most 1.
// Fails for a value that is not an object (nor null).
Result<json::Value> with_play_settings(const json::Value& value, const std::string& track,
                                       const std::string& release_status);

// Reads eas.json in root, adds the settings and writes it back pretty-printed with the keys
// of every object sorted and no final newline. Failures are the sentences for the user; the
// file is untouched unless it could be read and changed.
Status write_play_settings(const std::filesystem::path& root, const std::string& track,
                           const std::string& release_status);

}  // namespace pelk::android
