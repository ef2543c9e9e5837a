#include "android/token_masking.h"

#include <algorithm>

namespace pelk::android {

namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Where secret starts in text at or after from, letter case aside (an upper-cased token
// shows as much of it).
std::size_t find_ignoring_case(std::string_view text, std::string_view secret, std::size_t from) {
  auto equal = [](char a, char b) { return ascii_lower(a) == ascii_lower(b); };
  auto it = std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), secret.begin(), secret.end(),
                        equal);
  return it == text.end() ? std::string_view::npos : static_cast<std::size_t>(it - text.begin());
}

}  // namespace

std::string mask_secret(std::string_view line, std::string_view secret) {
  if (secret.empty()) return std::string(line);
  std::string out;
  std::size_t from = 0;
  for (std::size_t at; (at = find_ignoring_case(line, secret, from)) != std::string_view::npos;
       from = at + secret.size()) {
    out.append(line, from, at - from);
    out += "***";
  }
  out.append(line, from);
  return out;
}

}  // namespace pelk::android
