#pragma once
// How the Android build names and starts its tools on this OS. The Windows behaviour lives in
// windows/, what this build uses in posix/.
#ifdef _WIN32
#include "platform/windows/android_tools.h"
namespace pelk::android_tools {
using windows::eas_cli_command;
using windows::gradle_wrapper_words;
using windows::kJavaBelowJavaHome;
using windows::kSdkBelowLocalFolder;
using windows::kTscBelowRoot;
}  // namespace pelk::android_tools
#else
#include "platform/posix/android_tools.h"
namespace pelk::android_tools {
using posix::eas_cli_command;
using posix::gradle_wrapper_words;
using posix::kJavaBelowJavaHome;
using posix::kSdkBelowLocalFolder;
using posix::kTscBelowRoot;
}  // namespace pelk::android_tools
#endif
