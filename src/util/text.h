#pragma once
// Unicode text helpers (UTF-8 in, UTF-8 out) and the text of paths.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelk {

// Full Unicode case mapping (a German sharp s upper-cases to "SS").
std::string to_lower(std::string_view utf8);
std::string to_upper(std::string_view utf8);
// Removes Unicode white space at both ends.
std::string_view trim_whitespace(std::string_view utf8);
// Removes Unicode white space at the end only.
std::string_view trim_end_whitespace(std::string_view utf8);
bool is_unicode_whitespace(char32_t c);
// Number of Unicode scalar values in valid UTF-8.
std::size_t count_scalars(std::string_view utf8);
bool is_valid_utf8(std::string_view bytes);
// Invalid sequences become U+FFFD, one for each maximal invalid part.
std::string lossy_utf8(std::string_view bytes);
// lossy_utf8 of bytes appended to out, as far as max_added bytes of text hold it (a character
// goes whole or not at all); false when not all of it fitted. One invalid byte becomes three
// of text: a bound on what was read is no bound on its text.
bool append_lossy_utf8_within(std::string& out, std::string_view bytes, std::size_t max_added);
// Decodes one scalar at s[i]; advances i. Invalid bytes read as U+FFFD one byte at a time.
char32_t next_scalar(std::string_view s, std::size_t& i);
void append_utf8(std::string& out, char32_t c);

// The text with every control character (C0, DEL, C1) and the line and paragraph separators
// U+2028 and U+2029 as one space each: a name from a project file cannot break a log line.
// Everything else, invalid bytes included, stays as it was.
std::string one_line_text(std::string_view utf8);

// The parts with the separator between them.
std::string join_texts(const std::vector<std::string>& parts, std::string_view separator);

// The names as a sentence lists them, and how many more: "a", "a and b", "a, b and c",
// "a, b, c and 2 more".
std::string listed_in_words(const std::vector<std::string>& names, std::size_t more);

// The path's text for the page and for files: invalid UTF-8 becomes U+FFFD.
std::string path_text(const std::filesystem::path& p);

// Windows-style path pieces: both '/' and '\' separate components. The file name is the last
// normal component (none for "..", a root or an empty path); the stem and extension split it
// at its last dot, a name starting with its only dot having no extension.
std::optional<std::string> win_file_name(std::string_view path);
std::optional<std::string> win_file_stem(std::string_view path);
std::optional<std::string> win_extension(std::string_view path);

// Removes every leading byte-order mark (U+FEFF), as the readers of JSON files do.
std::string_view drop_leading_boms(std::string_view utf8);

// Where needle first occurs in text at or after from, ASCII letter case aside; without a
// lower-cased copy of text, which may be large.
std::size_t find_ignoring_ascii_case(std::string_view text, std::string_view needle, std::size_t from = 0);

// Byte-wise comparison of lower-cased texts: the order of every listing shown to the user.
bool less_lowercase(std::string_view a, std::string_view b);

}  // namespace pelk
