#pragma once
// The page's two Android options commands.
#include <string>

#include "android/android_options.h"
#include "core/app.h"

namespace pelk {

Result<AndroidOpts> get_android_options(App& app, const std::string& project);
Result<AndroidOpts> set_android_options(App& app, const std::string& project, AndroidOpts options);

}  // namespace pelk
