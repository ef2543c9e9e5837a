#include "util/zip/entry_name_text.h"

#include <gtest/gtest.h>

namespace pelk::zip {
namespace {

TEST(ZipEntryNameText, DecodesCodePage437AndCleansUtf8) {
  struct Case {
    std::string raw;
    bool utf8_flag;
    std::string expected;
  };
  const Case cases[] = {
      {"plain/ascii.txt", false, "plain/ascii.txt"},
      {"\x80\x81\x9B", false, "\xC3\x87\xC3\xBC\xC2\xA2"},  // Çü¢
      {"\xE1\xFE\xFF", false, "\xC3\x9F\xE2\x96\xA0\xC2\xA0"},  // ß■ and no-break space
      {"\xC3\xBC", false, "\xE2\x94\x9C\xE2\x95\x9D"},  // UTF-8 bytes without the flag: ├╝
      {"\xC3\xBC.txt", true, "\xC3\xBC.txt"},
      {"\xF0\x9F\x98\x80", true, "\xF0\x9F\x98\x80"},
      {"a\xFF" "b", true, "a\xEF\xBF\xBD" "b"},
      {"\xC0\xAF", true, "\xEF\xBF\xBD\xEF\xBF\xBD"},      // overlong "/"
      {"\xED\xA0\x80", true, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xE2\x82", true, "\xEF\xBF\xBD\xEF\xBF\xBD"},  // cut short
      {std::string("a\0b", 3), false, std::string("a\0b", 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_entry_name(c.raw, c.utf8_flag), c.expected) << c.raw;
}

}  // namespace
}  // namespace pelk::zip
