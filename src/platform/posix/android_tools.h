#pragma once
// The Android build's tools on Linux: npx is found on PATH, the Gradle wrapper is the script
// in the android folder itself (never one found on PATH), the project's TypeScript compiler
// is node_modules/.bin/tsc, and a JDK keeps its java in bin.
#include <string>
#include <vector>

namespace pelk::posix {

// npx --yes eas-cli@latest {args...}: --yes, because npx refuses to fetch the client
// without it when the user's npm settings say yes=false.
std::vector<std::string> eas_cli_command(const std::vector<std::string>& args);
// ./gradlew --console=plain assembleRelease, run in the android folder.
std::vector<std::string> gradle_wrapper_words();

inline constexpr const char* kTscBelowRoot = "node_modules/.bin/tsc";
inline constexpr const char* kSdkBelowLocalFolder = "Android/Sdk";
inline constexpr const char* kJavaBelowJavaHome = "bin/java";

}  // namespace pelk::posix
