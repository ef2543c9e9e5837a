#include "util/text.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>

#include "util/byte_words.h"

namespace pelk {

namespace {

void append_changed_case(std::string_view utf8, bool upper, std::string& out) {
  // ASCII needs no tables; most names are ASCII.
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::size_t from = out.size();
    out.append(utf8);
    for (std::size_t i = from; i < out.size(); ++i) {
      char& c = out[i];
      if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return;
  }
  std::string valid = lossy_utf8(utf8);
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(valid.data(), static_cast<int32_t>(valid.size())));
  if (upper)
    u.toUpper(icu::Locale::getRoot());
  else
    u.toLower(icu::Locale::getRoot());
  u.toUTF8String(out);
}

std::string change_case(std::string_view utf8, bool upper) {
  // Long texts (web pages) go in pieces that end at a line feed, so that the working copies stay
  // small. A line feed is neither cased nor case-ignorable: no case rule looks across it.
  constexpr std::size_t kPiece = 64 * 1024;
  std::string out;
  out.reserve(utf8.size());
  while (!utf8.empty()) {
    std::size_t end = utf8.size() <= kPiece ? std::string_view::npos : utf8.find('\n', kPiece);
    std::string_view piece = utf8.substr(0, end == std::string_view::npos ? utf8.size() : end + 1);
    append_changed_case(piece, upper, out);
    utf8.remove_prefix(piece.size());
  }
  return out;
}

}  // namespace

std::string to_lower(std::string_view utf8) { return change_case(utf8, false); }
std::string to_upper(std::string_view utf8) { return change_case(utf8, true); }

bool is_unicode_whitespace(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

void append_utf8(std::string& s, char32_t cp) {
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (cp >> 18));
    s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

namespace {

// Length of the valid sequence at i (0 when invalid) and, for an invalid one, how many bytes
// form its maximal invalid prefix (those become one U+FFFD).
std::size_t valid_length(std::string_view s, std::size_t i, std::size_t& invalid_span) {
  auto b = [&](std::size_t k) -> unsigned { return static_cast<unsigned char>(s[k]); };
  std::size_t n = s.size();
  unsigned c = b(i);
  invalid_span = 1;
  if (c < 0x80) return 1;
  std::size_t need;
  unsigned lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) need = 1;
  else if (c == 0xE0) { need = 2; lo = 0xA0; }
  else if (c >= 0xE1 && c <= 0xEC) need = 2;
  else if (c == 0xED) { need = 2; hi = 0x9F; }
  else if (c >= 0xEE && c <= 0xEF) need = 2;
  else if (c == 0xF0) { need = 3; lo = 0x90; }
  else if (c >= 0xF1 && c <= 0xF3) need = 3;
  else if (c == 0xF4) { need = 3; hi = 0x8F; }
  else return 0;
  for (std::size_t k = 1; k <= need; ++k) {
    if (i + k >= n) { invalid_span = k; return 0; }
    unsigned x = b(i + k);
    unsigned l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
    if (x < l || x > h) { invalid_span = k; return 0; }
  }
  return need + 1;
}

}  // namespace

char32_t next_scalar(std::string_view s, std::size_t& i) {
  std::size_t span;
  std::size_t len = valid_length(s, i, span);
  if (len == 0) {
    i += span;
    return 0xFFFD;
  }
  auto b = [&](std::size_t k) -> char32_t { return static_cast<unsigned char>(s[k]); };
  char32_t c;
  switch (len) {
    case 1: c = b(i); break;
    case 2: c = ((b(i) & 0x1F) << 6) | (b(i + 1) & 0x3F); break;
    case 3: c = ((b(i) & 0x0F) << 12) | ((b(i + 1) & 0x3F) << 6) | (b(i + 2) & 0x3F); break;
    default:
      c = ((b(i) & 0x07) << 18) | ((b(i + 1) & 0x3F) << 12) | ((b(i + 2) & 0x3F) << 6) | (b(i + 3) & 0x3F);
  }
  i += len;
  return c;
}

bool is_valid_utf8(std::string_view s) {
  std::size_t i = 0, span;
  while (i < s.size()) {
    // Most text is ASCII: eight bytes at a time while no high bit is set.
    if (i + 8 <= s.size() && !byte_words::has_high_byte(byte_words::load(s.data() + i))) {
      i += 8;
      continue;
    }
    if (static_cast<unsigned char>(s[i]) < 0x80) { ++i; continue; }
    std::size_t len = valid_length(s, i, span);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string lossy_utf8(std::string_view s) {
  if (is_valid_utf8(s)) return std::string(s);
  std::string out;
  out.reserve(s.size() + 8);
  append_lossy_utf8_within(out, s, std::string::npos);
  return out;
}

bool append_lossy_utf8_within(std::string& out, std::string_view s, std::size_t max_added) {
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::size_t room = max_added;
  std::size_t run = 0, i = 0;  // s[run, i) is valid text not appended yet
  auto flush = [&] {
    out.append(s.data() + run, i - run);
    room -= i - run;
  };
  while (i < s.size()) {
    // Most text is ASCII: eight bytes at a time while no high bit is set.
    if (i + 8 <= s.size() && i - run + 8 <= room && !byte_words::has_high_byte(byte_words::load(s.data() + i))) {
      i += 8;
      continue;
    }
    std::size_t span;
    std::size_t len = valid_length(s, i, span);
    if (i - run + (len ? len : kReplacement.size()) > room) {
      flush();
      return false;
    }
    if (len) {
      i += len;
      continue;
    }
    flush();
    out += kReplacement;
    room -= kReplacement.size();
    i += span;
    run = i;
  }
  flush();
  return true;
}

std::string_view trim_end_whitespace(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0) {
    // Step back to the start of the last scalar.
    std::size_t k = end - 1;
    while (k > 0 && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80 && end - k < 4) --k;
    std::size_t probe = k;
    char32_t c = next_scalar(s, probe);
    if (probe != end || !is_unicode_whitespace(c)) break;
    end = k;
  }
  return s.substr(0, end);
}

std::string_view trim_whitespace(std::string_view s) {
  std::size_t start = 0;
  while (start < s.size()) {
    std::size_t next = start;
    if (!is_unicode_whitespace(next_scalar(s, next))) break;
    start = next;
  }
  return trim_end_whitespace(s.substr(start));
}

std::size_t count_scalars(std::string_view s) {
  std::size_t i = 0, count = 0;
  while (i < s.size()) {
    next_scalar(s, i);
    ++count;
  }
  return count;
}

std::string one_line_text(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t start = i;
    char32_t c = next_scalar(utf8, i);
    bool breaks = c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
    if (breaks)
      out += ' ';
    else
      out.append(utf8.substr(start, i - start));
  }
  return out;
}

std::string join_texts(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += separator;
    out += parts[i];
  }
  return out;
}

std::string listed_in_words(const std::vector<std::string>& names, std::size_t more) {
  std::string text;
  std::size_t count = names.size() + (more > 0 ? 1 : 0);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == count ? " and " : ", ";
    text += names[i];
  }
  if (more > 0) text += " and " + std::to_string(more) + " more";
  return text;
}

std::string path_text(const std::filesystem::path& p) { return lossy_utf8(p.native()); }

namespace {

bool is_sep(char c) { return c == '/' || c == '\\'; }

}  // namespace

std::optional<std::string> win_file_name(std::string_view path) {
  // Drop trailing separators and "." components, as a component walk would.
  std::size_t end = path.size();
  while (true) {
    while (end > 0 && is_sep(path[end - 1])) --end;
    std::size_t start = end;
    while (start > 0 && !is_sep(path[start - 1])) --start;
    std::string_view last = path.substr(start, end - start);
    if (last == "." && start > 0) {
      end = start;
      continue;
    }
    if (last.empty() || last == "." || last == "..") return std::nullopt;
    // A drive prefix ("C:") alone is no file name.
    if (start == 0 && last.size() == 2 && last[1] == ':') return std::nullopt;
    return std::string(last);
  }
}

std::optional<std::string> win_file_stem(std::string_view path) {
  auto name = win_file_name(path);
  if (!name) return std::nullopt;
  auto dot = name->rfind('.');
  if (dot == std::string::npos || dot == 0) return name;
  return name->substr(0, dot);
}

std::optional<std::string> win_extension(std::string_view path) {
  auto name = win_file_name(path);
  if (!name) return std::nullopt;
  auto dot = name->rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  return name->substr(dot + 1);
}

std::string_view drop_leading_boms(std::string_view s) {
  while (s.size() >= 3 && s.compare(0, 3, "\xEF\xBB\xBF") == 0) s.remove_prefix(3);
  return s;
}

std::size_t find_ignoring_ascii_case(std::string_view text, std::string_view needle, std::size_t from) {
  if (from > text.size()) return std::string_view::npos;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  auto it = std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), needle.begin(), needle.end(),
                        [&](char a, char b) { return lower(a) == lower(b); });
  if (it == text.end() && !needle.empty()) return std::string_view::npos;
  return static_cast<std::size_t>(it - text.begin());
}

bool less_lowercase(std::string_view a, std::string_view b) { return to_lower(a) < to_lower(b); }

}  // namespace pelk
