#pragma once
// Which Java the local Android build would use: the major version that `java -version`
// prints between its first two double quotes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelk::android {

// The text between the first two double quotes (all after the first when there is only one),
// or nothing without a double quote.
std::optional<std::string_view> quoted_java_version(std::string_view version_output);

// "17.0.9" gives 17; the old "1.8.0_392" form gives its second part, 8.
std::optional<std::uint32_t> java_major_version(std::string_view version_output);

// The java the project's Gradle wrapper runs: bin/java (bin\java.exe on Windows) in
// JAVA_HOME when that is set and not empty (missing there, it is missing: the wrapper fails
// too), else "java" from PATH.
std::string java_program();

// Runs `{java_program()} -version` (standard output, then standard error); nothing when it
// cannot be started or prints no readable version.
std::optional<std::uint32_t> probe_java_major_version();

}  // namespace pelk::android
