#include "android/java_version.h"

#include <chrono>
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

JavaInUse java_in_use() {
  // The Gradle wrapper runs the java of JAVA_HOME whenever that is set, whatever PATH holds.
  const char* home = std::getenv("JAVA_HOME");
  if (home && *home)
    return {(std::filesystem::path(home) / android_tools::kJavaBelowJavaHome).string(), std::string(home)};
  return {"java", std::nullopt};
}

std::optional<std::string_view> java_version_text(std::string_view text) {
  constexpr std::string_view kMark = " version \"";
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.starts_with("Picked up ")) continue;
    std::size_t at = line.find(kMark);
    if (at == std::string_view::npos) continue;
    std::string_view piece = line.substr(at + kMark.size());
    piece = piece.substr(0, piece.find('"'));
    if (piece.ends_with('\r')) piece.remove_suffix(1);
    return piece;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> java_major_version(std::string_view text) {
  auto version = java_version_text(text);
  if (!version) return std::nullopt;
  std::string_view piece = *version;

  std::size_t cut = piece.find_first_of(kSeparators);
  auto first = read_u32(piece.substr(0, cut));
  if (!first || *first != 1) return first;
  if (cut == std::string_view::npos) return std::nullopt;
  std::string_view rest = piece.substr(cut + 1);
  return read_u32(rest.substr(0, rest.find_first_of(kSeparators)));
}

std::optional<std::uint32_t> probe_java_major_version(const JavaInUse& java) {
  ProcessOptions probe;
  probe.argv = {java.program, "-version"};
  probe.stdin_mode = StdinMode::Null;
  // java -version answers at once; one that hangs must not hold the build.
  auto ran = run_and_capture(probe, {}, kMaxCapturedBytes, std::chrono::seconds(20));
  if (!ran || ran->timed_out) return std::nullopt;
  return java_major_version(take_captured_text(*ran));
}

}  // namespace pelk::android
