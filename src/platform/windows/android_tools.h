#pragma once
// How Windows runs the Android build's tools: npx and the Gradle wrapper are .cmd and .bat
// scripts, so through cmd.exe; the project's TypeScript compiler is a .cmd script too, and
// Android Studio puts the SDK under %LOCALAPPDATA%; a JDK's java is bin\java.exe.
#include <string>
#include <vector>

namespace pelk::windows {

// cmd /C npx --yes eas-cli@latest {args...}
std::vector<std::string> eas_cli_command(const std::vector<std::string>& args);
// The wrapper's words as shown in the log and run (through cmd /C) in the android folder.
std::vector<std::string> gradle_wrapper_words();

inline constexpr const char* kTscBelowRoot = "node_modules\\.bin\\tsc.cmd";
inline constexpr const char* kSdkBelowLocalFolder = "Android\\Sdk";
inline constexpr const char* kJavaBelowJavaHome = "bin\\java.exe";

}  // namespace pelk::windows
