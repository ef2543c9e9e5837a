#include "android/java_version.h"

#include <limits>

#include "platform/process.h"
#include "util/text.h"

namespace pelk::android {

namespace {

constexpr std::string_view kSeparators = "-._";

// Digits with one optional leading '+', not empty, at most 2^32 - 1.
std::optional<std::uint32_t> read_u32(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
    if (n > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(n);
}

}  // namespace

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
  probe.argv = {"java", "-version"};
  probe.stdin_mode = StdinMode::Null;
  auto ran = run_and_capture(probe);
  if (!ran) return std::nullopt;
  return java_major_version(lossy_utf8(ran->out) + lossy_utf8(ran->err));
}

}  // namespace pelk::android
