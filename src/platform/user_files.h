#pragma once
// Files the program writes for the user to open in another program (texts for the viewer).
// The Windows behaviour lives in windows/, what this build uses in posix/.
#include <filesystem>
#include <string>
#include <string_view>

#include "util/result.h"

#ifdef _WIN32
#include "platform/windows/user_files.h"
namespace pelk {
using windows::write_user_file;
}  // namespace pelk
#else
#include "platform/posix/user_files.h"
namespace pelk {
using posix::write_user_file;
}  // namespace pelk
#endif
