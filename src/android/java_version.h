#pragma once
// Which Java the local Android build would use, and its version: what `java -version` prints
// between the double quotes of its version line.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelk::android {

// The text after ` version "` up to the next double quote (or the line's end), on the first
// line holding it. The JVM's own "Picked up ..." lines (it prints the value of
// JAVA_TOOL_OPTIONS and its kind first, quotes and all) never count. Nothing without such a line.
std::optional<std::string_view> java_version_text(std::string_view version_output);

// From java_version_text: "17.0.9" gives 17; the old "1.8.0_392" form gives its second part, 8.
std::optional<std::uint32_t> java_major_version(std::string_view version_output);

// The java the project's Gradle wrapper runs: bin/java (bin\java.exe on Windows) in JAVA_HOME
// when that is set and not empty (missing there, it is missing: the wrapper fails too), else
// "java" from PATH.
struct JavaInUse {
  std::string program;
  std::optional<std::string> java_home;  // JAVA_HOME's value, when it decides
};
JavaInUse java_in_use();

// Runs `{java.program} -version` (standard output, then standard error); nothing when it
// cannot be started or prints no readable version.
std::optional<std::uint32_t> probe_java_major_version(const JavaInUse& java);

}  // namespace pelk::android
