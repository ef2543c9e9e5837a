#include "android/token_masking.h"

#include "util/text.h"

namespace pelk::android {

std::string mask_secret(std::string_view line, std::string_view secret) {
  if (secret.empty()) return std::string(line);
  std::string out;
  std::size_t from = 0;
  for (std::size_t at; (at = find_ignoring_ascii_case(line, secret, from)) != std::string_view::npos;
       from = at + secret.size()) {
    out.append(line, from, at - from);
    out += "***";
  }
  out.append(line, from);
  return out;
}

}  // namespace pelk::android
