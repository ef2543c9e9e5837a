#pragma once
// Reading eas-cli's answers: the JSON among its other output, the id of a started build, a
// build's status and links, and what to say when Expo refuses to start a build. Every member
// is looked up by its kind: a member of another kind counts as missing.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "android/cloud_build.h"
#include "util/json.h"

namespace pelk::android {

// The first JSON value in text, read at a "{" or "[", that is an object or a non-empty array
// of objects; what follows a value is ignored, and a refused value is searched inside.
std::optional<json::Value> extract_json_value(std::string_view text);

// At least 8 ASCII letters, digits and '-', not starting with '-': a build id that is safe to
// pass on as one argument (cmd.exe would act on '&' or '|', and a leading '-' is an option).
bool is_acceptable_build_id(std::string_view id);

// The id of the build a start answer names: the answer's JSON value (its first element when
// it is a list), member "id".
std::optional<std::string> started_build_id(std::string_view answer_text);

// Takes a status answer's JSON value into build: a non-empty status (upper-cased) and newer
// links. Answers the new status when it changed.
std::optional<std::string> take_build_view(CloudBuild& build, const json::Value& answer);

// The first 40 lines of text that are not blank, trailing white space removed.
std::vector<std::string> refusal_lines(std::string_view text);

// ". Expo says you are not logged in: run `npx eas-cli login` ..." when eas-cli's text says
// so in any of the ways it does, in any letter case; else nothing.
std::optional<std::string> not_logged_in_advice(std::string_view text);

// "Expo would not start the {kind} build (profile {profile})" with the advice that fits.
std::string refusal_sentence(const std::string& kind, const std::string& profile, std::string_view text);

}  // namespace pelk::android
