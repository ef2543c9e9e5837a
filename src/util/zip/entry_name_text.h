#pragma once
// Entry names as stored are bytes in no declared encoding unless the entry says so: UTF-8 when
// flagged, a Unicode Path extra field that vouches for the stored bytes, UTF-8 from Unix and
// macOS tools that write the file system's bytes as they are, UTF-8 that a DOS-host writer
// left unflagged, otherwise code page 437.
#include <string>
#include <string_view>

namespace pelk::zip {

// What a directory record tells about its name.
struct StoredName {
  std::string_view bytes;  // the name as in the record
  bool utf8_flag = false;
  // Made on Unix or macOS: unflagged names there are the file system's bytes, which are
  // UTF-8 today, not code page 437.
  bool unix_host = false;
  // Made on MS-DOS: code page 437, unless `zip -k` or Windows set to the UTF-8 code page
  // stored UTF-8 without the flag.
  bool dos_host = false;
  std::string_view extra;  // the record's extra fields
};

// Answers the name as UTF-8. Invalid UTF-8 in a name flagged as UTF-8 becomes U+FFFD,
// so every name the reader hands out is valid text.
std::string decode_entry_name(const StoredName& name);

}  // namespace pelk::zip
