#include "util/zip/entry_name_text.h"

#include <gtest/gtest.h>

#include "util/zip/zip_test_support.h"

namespace pelk::zip {
namespace {

using testing::extra_field;
using testing::unicode_path_field;

enum class Host { Dos, Unix, Ntfs };

StoredName stored_name(std::string_view bytes, bool utf8_flag, Host host, std::string_view extra = {}) {
  return {.bytes = bytes,
          .utf8_flag = utf8_flag,
          .unix_host = host == Host::Unix,
          .dos_host = host == Host::Dos,
          .extra = extra};
}

TEST(ZipEntryNameText, DecodesCodePage437AndCleansUtf8) {
  struct Case {
    std::string raw;
    bool utf8_flag;
    Host host;
    std::string expected;
  };
  const Case cases[] = {
      {"plain/ascii.txt", false, Host::Dos, "plain/ascii.txt"},
      {"\x80\x81\x9B", false, Host::Dos, "\xC3\x87\xC3\xBC\xC2\xA2"},  // Çü¢
      {"\xE1\xFE\xFF", false, Host::Dos, "\xC3\x9F\xE2\x96\xA0\xC2\xA0"},  // ß■ and no-break space
      // UTF-8 without the flag from a DOS host (zip -k, Windows set to UTF-8) is UTF-8;
      // anything else from there, and such bytes from other hosts, code page 437.
      {"\xC3\xBC", false, Host::Dos, "\xC3\xBC"},
      {"dir/\xE2\x82\xAC \xF0\x9F\x98\x80.txt", false, Host::Dos, "dir/\xE2\x82\xAC \xF0\x9F\x98\x80.txt"},
      {"\xC3\xBC", false, Host::Ntfs, "\xE2\x94\x9C\xE2\x95\x9D"},  // ├╝
      {"\xC3\xBC\xFF", false, Host::Dos, "\xE2\x94\x9C\xE2\x95\x9D\xC2\xA0"},  // partly UTF-8 is not UTF-8
      {"\xC0\xAF", false, Host::Dos, "\xE2\x94\x94\xC2\xBB"},  // an overlong form: └»
      {"\xED\xA0\x80", false, Host::Dos, "\xCF\x86\xC3\xA1\xC3\x87"},  // a surrogate
      {"README.TXT", false, Host::Ntfs, "README.TXT"},
      {"\xC3\xBC", false, Host::Unix, "\xC3\xBC"},  // ü: Unix tools store the file system's bytes
      {"\xF0\x9F\x98\x80/x", false, Host::Unix, "\xF0\x9F\x98\x80/x"},
      {"\x81" "ber", false, Host::Unix, "\xC3\xBC" "ber"},  // not UTF-8: code page 437 after all
      {"\xC3\xBC\xFF", false, Host::Unix, "\xE2\x94\x9C\xE2\x95\x9D\xC2\xA0"},  // partly UTF-8 is not UTF-8
      {"\xED\xA0\x80", false, Host::Unix, "\xCF\x86\xC3\xA1\xC3\x87"},  // a surrogate is not UTF-8
      {"\xC3\xBC.txt", true, Host::Dos, "\xC3\xBC.txt"},
      {"\xF0\x9F\x98\x80", true, Host::Dos, "\xF0\x9F\x98\x80"},
      {"a\xFF" "b", true, Host::Dos, "a\xEF\xBF\xBD" "b"},
      {"a\xFF" "b", true, Host::Unix, "a\xEF\xBF\xBD" "b"},
      {"\xC0\xAF", true, Host::Dos, "\xEF\xBF\xBD\xEF\xBF\xBD"},      // overlong "/"
      {"\xED\xA0\x80", true, Host::Dos, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xE2\x82", true, Host::Dos, "\xEF\xBF\xBD\xEF\xBF\xBD"},  // cut short
      {std::string("a\0b", 3), false, Host::Dos, std::string("a\0b", 3)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(decode_entry_name(stored_name(c.raw, c.utf8_flag, c.host)), c.expected)
        << c.raw;
}

// Writers that cannot store a name in the header put a stand-in there ("ete.txt" here) and the
// real name in the field, with the stand-in's CRC-32 so that a renamed entry's stale field
// shows. Only a sound field counts; anything else leaves the header's name.
TEST(ZipEntryNameText, UnicodePathFieldOnlyWhenItVouchesForTheStoredName) {
  const std::string stored = "ete.txt";
  const std::string real = "\xC3\xA9t\xC3\xA9.txt";  // été.txt
  const std::string field = unicode_path_field(stored, real);
  const std::string timestamp = extra_field(0x5455, std::string("\x03\x15\xD0\x1E\x6B", 5));
  std::string wrong_crc = field;
  wrong_crc[5] ^= 1;
  struct Case {
    const char* what;
    std::string extra;
    std::string expected;
  };
  const Case cases[] = {
      {"the field alone", field, real},
      {"after another field", timestamp + field, real},
      {"before another field", field + timestamp, real},
      {"no field", timestamp, stored},
      {"the CRC-32 of other bytes", wrong_crc, stored},
      {"the CRC-32 of the name it gives", unicode_path_field(real, real), stored},
      {"version 2", unicode_path_field(stored, real, 2), stored},
      {"version 0", unicode_path_field(stored, real, 0), stored},
      {"no name after the CRC-32", unicode_path_field(stored, ""), stored},
      {"too short for its CRC-32", extra_field(0x7075, std::string("\x01\x00\x00", 3)), stored},
      {"a size past the end", extra_field(0x7075, field.substr(4), static_cast<uint16_t>(field.size())), stored},
      {"a name that is not UTF-8", unicode_path_field(stored, "\xC3t\xC3.txt"), stored},
      {"an overlong form", unicode_path_field(stored, "\xC0\xAF" "x"), stored},
      {"the first of two fields decides", wrong_crc + field, stored},
  };
  for (const Case& c : cases)
    for (Host host : {Host::Dos, Host::Unix, Host::Ntfs})
      EXPECT_EQ(decode_entry_name(stored_name(stored, false, host, c.extra)), c.expected)
          << c.what;

  // The flag says the header's name is UTF-8 already: it stands.
  EXPECT_EQ(decode_entry_name({.bytes = stored, .utf8_flag = true, .extra = field}), stored);
  // Stored bytes that read as code page 437 or as UTF-8 give way to the field too.
  EXPECT_EQ(decode_entry_name({.bytes = "\x82t\x82.txt", .extra = unicode_path_field("\x82t\x82.txt", "\xC3\xA9t\xC3\xA9.txt")}),
            real);
  const std::string other = "\xC3\xA8t\xC3\xA8.txt";  // ètè.txt
  EXPECT_EQ(decode_entry_name({.bytes = other, .unix_host = true, .extra = unicode_path_field(other, real)}), real);
}

}  // namespace
}  // namespace pelk::zip
