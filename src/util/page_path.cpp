#include "util/page_path.h"

#include "util/text.h"

namespace pelk {

namespace {

constexpr char kEscape = '\0';
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

void append_escaped(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += kEscape;
  out += kHex[byte >> 4];
  out += kHex[byte & 15];
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string page_path_text(std::string_view native) {
  if (is_valid_utf8(native) && native.find(kEscape) == std::string_view::npos) return std::string(native);
  std::string out;
  out.reserve(native.size() + 8);
  std::size_t i = 0;
  while (i < native.size()) {
    std::size_t next = i;
    char32_t c = next_scalar(native, next);
    std::string_view read = native.substr(i, next - i);
    // next_scalar reads every invalid part as U+FFFD; only the real one is three bytes of it.
    bool invalid = (c == 0xFFFD && read != kReplacement) || c == 0;
    if (invalid)
      for (char byte : read) append_escaped(out, static_cast<unsigned char>(byte));
    else
      out += read;
    i = next;
  }
  return out;
}

std::filesystem::path path_from_page_text(std::string_view text) {
  if (text.find(kEscape) == std::string_view::npos) return std::filesystem::path(text);
  std::string native;
  native.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != kEscape) {
      native += text[i];
      continue;
    }
    int high = i + 1 < text.size() ? hex_digit(text[i + 1]) : -1;
    int low = i + 2 < text.size() ? hex_digit(text[i + 2]) : -1;
    if (high < 0 || low < 0 || (high == 0 && low == 0)) return {};
    native += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return std::filesystem::path(std::move(native));
}

}  // namespace pelk
