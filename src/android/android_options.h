#pragma once
// A project's Android options, kept in android-options.json in its folder.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

#include "core/command_args.h"
#include "util/json.h"
#include "util/result.h"

namespace pelk {

// In the project's folder.
constexpr const char* kAndroidOptionsFile = "android-options.json";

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
// The options as the file holds them, for a writer that must not replace what it cannot read:
// the defaults when there is no file, or why it cannot be read (a read error, or no valid
// record). track and release status as the file holds them.
Result<AndroidOpts> read_stored_android_options(const std::filesystem::path& project_dir);
// Replaces the file with the options as given. Errors: the system's text.
Status write_android_options(const std::filesystem::path& project_dir, const AndroidOpts& options);
// Stores code as lastSubmittedCode (never lowering what the file holds) and leaves every other
// option as the file holds it now, unknown track or release status texts included. A file
// that cannot be read is left as it is, with a sentence that says so.
Status record_submitted_code(const std::filesystem::path& project_dir, std::uint64_t code);
// Held while the file is read, changed and written back: the commands and a build's Google
// Play submission do that on different threads.
std::unique_lock<std::mutex> lock_android_options();

// The call's `options` argument, or the argument error.
Result<AndroidOpts> parse_android_options_arg(const CommandArgs& args);
json::Value serialize_android_options(const AndroidOpts& options);
// The command's answer: the options as one object, or the error text.
Result<json::Value> android_options_result(Result<AndroidOpts> outcome);

}  // namespace pelk
