#pragma once
// A project's Android options, kept in android-options.json in its folder.
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/command_args.h"
#include "util/json.h"
#include "util/result.h"

namespace pelk {

struct AndroidOpts {
  bool buildApk = true;
  bool buildAab = true;
  bool submit = false;
  std::string track = "internal";
  std::string releaseStatus = "draft";
  std::uint64_t lastSubmittedCode = 0;
};

AndroidOpts default_android_options();
// Never fails: a missing or invalid file gives the defaults; an unknown track or release
// status reads as "internal" or "draft" (the file keeps what it holds).
AndroidOpts read_android_options(const std::filesystem::path& project_dir);
// Replaces the file with the options as given. Errors: the system's text.
Status write_android_options(const std::filesystem::path& project_dir, const AndroidOpts& options);
// The call's `options` argument, or the argument error.
Result<AndroidOpts> parse_android_options_arg(const CommandArgs& args);
json::Value serialize_android_options(const AndroidOpts& options);
// The command's answer: the options as one object, or the error text.
Result<json::Value> android_options_result(Result<AndroidOpts> outcome);

}  // namespace pelk
