#include "android/android_options.h"

#include <algorithm>

#include "util/atomic_file.h"
#include "util/file_io.h"
#include "util/json_record.h"
#include "util/text.h"

namespace pelk {

namespace {

Status read_options(const json::Value& value, AndroidOpts& options) {
  json::RecordReader reader("struct AndroidOpts");
  reader.field("buildApk", options.buildApk)
      .field("buildAab", options.buildAab)
      .field("submit", options.submit)
      .field("track", options.track)
      .field("releaseStatus", options.releaseStatus)
      .field("lastSubmittedCode", options.lastSubmittedCode);
  return reader.read(value);
}

bool is_one_of(const std::string& s, std::initializer_list<const char*> words) {
  for (const char* w : words)
    if (s == w) return true;
  return false;
}

}  // namespace

AndroidOpts default_android_options() { return AndroidOpts{}; }

Result<AndroidOpts> read_stored_android_options(const std::filesystem::path& project_dir) {
  auto value = read_json_record(project_dir / kAndroidOptionsFile);
  if (!value) return std::move(value).take_error();
  AndroidOpts options;
  if (*value) {
    if (auto read = read_options(**value, options); !read) return std::move(read).take_error();
  }
  return options;
}

AndroidOpts read_android_options(const std::filesystem::path& project_dir) {
  auto stored = read_stored_android_options(project_dir);
  AndroidOpts options = stored ? std::move(stored).value() : default_android_options();
  if (!is_one_of(options.track, {"internal", "alpha", "beta", "production"})) options.track = "internal";
  if (!is_one_of(options.releaseStatus, {"draft", "completed", "halted", "inProgress"}))
    options.releaseStatus = "draft";
  return options;
}

json::Value serialize_android_options(const AndroidOpts& o) {
  json::Value v = json::Value::object();
  v.set("buildApk", o.buildApk)
      .set("buildAab", o.buildAab)
      .set("submit", o.submit)
      .set("track", o.track)
      .set("releaseStatus", o.releaseStatus)
      .set("lastSubmittedCode", o.lastSubmittedCode);
  return v;
}

Status write_android_options(const std::filesystem::path& project_dir, const AndroidOpts& options) {
  return replace_file_atomically(project_dir / kAndroidOptionsFile, json::write_pretty(serialize_android_options(options)));
}

std::unique_lock<std::mutex> lock_android_options() {
  static std::mutex file_lock;
  return std::unique_lock<std::mutex>(file_lock);
}

Status record_submitted_code(const std::filesystem::path& project_dir, std::uint64_t code) {
  auto lock = lock_android_options();
  // The user's own options in a file that cannot be read are worth more than the code.
  auto stored = read_stored_android_options(project_dir);
  if (!stored)
    return fail(path_text(project_dir / kAndroidOptionsFile) + " cannot be read (" + stored.error() +
                "), so it was left as it is");
  AndroidOpts options = std::move(stored).value();
  options.lastSubmittedCode = std::max(options.lastSubmittedCode, code);
  return write_android_options(project_dir, options);
}

Result<AndroidOpts> parse_android_options_arg(const CommandArgs& args) {
  auto value = args.value("options");
  if (!value) return std::move(value).take_error();
  AndroidOpts options;
  if (auto read = read_options(*value.value(), options); !read) return args.error("options", read.error());
  return options;
}

Result<json::Value> android_options_result(Result<AndroidOpts> outcome) {
  if (!outcome) return std::move(outcome).take_error();
  return serialize_android_options(outcome.value());
}

}  // namespace pelk
