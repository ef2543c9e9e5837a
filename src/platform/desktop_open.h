#pragma once
// Handing a path or an address to the desktop: open a folder or file, show a file in its
// folder, open a text file, open a web address. Each starts a program and returns at once.
// The Windows behaviour lives in windows/, what this build uses in posix/.
#include <filesystem>
#include <string>

#include "util/result.h"

#ifdef _WIN32
#include "platform/windows/explorer.h"
namespace pelk::desktop {
using windows::open_address;
using windows::open_location;
using windows::open_text_file;
using windows::show_file_in_folder;
}  // namespace pelk::desktop
#else
#include "platform/posix/desktop_open.h"
namespace pelk::desktop {
using posix::open_address;
using posix::open_location;
using posix::open_text_file;
using posix::show_file_in_folder;
}  // namespace pelk::desktop
#endif
