#include "android/java_version.h"

#include <cstdlib>
#include <filesystem>
#include <limits>

#include "platform/android_tools.h"
#include "platform/captured_text.h"
#include "platform/process.h"
#include "util/decimal.h"
#include "util/text.h"

namespace pelk::android {

namespace {

constexpr std::string_view kSeparators = "-._";

// Digits with one optional leading '+', not empty, at most 2^32 - 1.
std::optional<std::uint32_t> read_u32(std::string_view text) {
  auto n = parse_unsigned_decimal(text, std::numeric_limits<std::uint32_t>::max());
  if (!n) return std::nullopt;
  return static_cast<std::uint32_t>(*n);
}

}  // namespace

std::string java_program() {
  // The Gradle wrapper runs the java of JAVA_HOME whenever that is set, whatever PATH holds.
  const char* home = std::getenv("JAVA_HOME");
  if (home && *home) return (std::filesystem::path(home) / android_tools::kJavaBelowJavaHome).string();
  return "java";
}

std::optional<std::string_view> quoted_java_version(std::string_view text) {
  std::size_t open = text.find('"');
  if (open == std::string_view::npos) return std::nullopt;
  std::string_view piece = text.substr(open + 1);
  return piece.substr(0, piece.find('"'));
}

std::optional<std::uint32_t> java_major_version(std::string_view text) {
  auto quoted = quoted_java_version(text);
  if (!quoted) return std::nullopt;
  std::string_view piece = *quoted;

  std::size_t cut = piece.find_first_of(kSeparators);
  auto first = read_u32(piece.substr(0, cut));
  if (!first || *first != 1) return first;
  if (cut == std::string_view::npos) return std::nullopt;
  std::string_view rest = piece.substr(cut + 1);
  return read_u32(rest.substr(0, rest.find_first_of(kSeparators)));
}

std::optional<std::uint32_t> probe_java_major_version() {
  ProcessOptions probe;
  probe.argv = {java_program(), "-version"};
  probe.stdin_mode = StdinMode::Null;
  auto ran = run_and_capture(probe);
  if (!ran) return std::nullopt;
  return java_major_version(take_captured_text(*ran));
}

}  // namespace pelk::android
