#include "android/android_options_commands.h"

#include "library/library_root.h"
#include "library/names.h"
#include "util/unreadable_record.h"

namespace pelk {

Result<AndroidOpts> get_android_options(App& app, const std::string& project) {
  auto root = library_root(app.state);
  if (!root) return std::move(root).take_error();
  auto dir = project_dir(root.value(), project);
  if (!dir) return std::move(dir).take_error();
  return read_android_options(dir.value());
}

Result<AndroidOpts> set_android_options(App& app, const std::string& project, AndroidOpts options) {
  auto root = library_root(app.state);
  if (!root) return std::move(root).take_error();
  auto dir = project_dir(root.value(), project);
  if (!dir) return std::move(dir).take_error();
  auto lock = lock_android_options();
  // Only a Google Play submission changes the code last sent. A file that cannot be read may
  // hold a code and options the dialog never showed: it is not replaced.
  auto stored = read_stored_android_options(dir.value());
  if (!stored)
    return fail(not_saved_over_unreadable("The Android options were", dir.value() / kAndroidOptionsFile, stored.error()));
  options.lastSubmittedCode = stored->lastSubmittedCode;
  if (!options.buildApk && !options.buildAab) return fail("Switch at least one of APK and AAB on");
  if (auto written = write_android_options(dir.value(), options); !written) return std::move(written).take_error();
  return read_android_options(dir.value());
}

}  // namespace pelk
