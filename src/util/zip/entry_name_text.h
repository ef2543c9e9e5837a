#pragma once
// Entry names as stored are bytes: UTF-8 when the entry says so, otherwise code page 437.
#include <string>
#include <string_view>

namespace pelk::zip {

// Answers the name as UTF-8. Invalid UTF-8 in a name flagged as UTF-8 becomes U+FFFD,
// so every name the reader hands out is valid text.
std::string decode_entry_name(std::string_view raw, bool utf8_flag);

}  // namespace pelk::zip
