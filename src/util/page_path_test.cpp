#include "util/page_path.h"

#include <gtest/gtest.h>

#include "util/text.h"

namespace pelk {
namespace {

using namespace std::string_literals;

TEST(PagePath, NamesThatAreNotUtf8TravelAsEscapesAndComeBackWhole) {
  struct Case {
    std::string native;
    std::string page;
  } cases[] = {
      {"/home/u/My Project.zip", "/home/u/My Project.zip"},
      {"/home/u/\xC3\x84rger \xE2\x9C\x93.txt", "/home/u/\xC3\x84rger \xE2\x9C\x93.txt"},
      {"/home/u/\xEF\xBF\xBD.txt", "/home/u/\xEF\xBF\xBD.txt"},  // a real U+FFFD stays itself
      {"/home/u/caf\xE9.txt", "/home/u/caf\0e9.txt"s},
      // Every byte of a cut-off sequence; the valid text around it is kept.
      {"/d/\xE2\x82x\xF0\x9F\x98", "/d/\0e2\0" "82x\0f0\0" "9f\0" "98"s},
      {"/d/\xED\xA0\x80", "/d/\0ed\0a0\0" "80"s},  // a surrogate's UTF-8 form
      {"/d/\xC0\xAF\xFF", "/d/\0c0\0af\0ff"s},      // overlong, never valid
  };
  for (const auto& c : cases) {
    std::string page = page_path_text(c.native);
    EXPECT_EQ(page, c.page) << c.native;
    EXPECT_TRUE(is_valid_utf8(page)) << c.native;
    EXPECT_EQ(path_from_page_text(page).native(), c.native) << c.native;
  }
}

TEST(PagePath, TextsWithAStrayNulNameNoFile) {
  // Upper-case digits are read too; anything else after a NUL, or a NUL itself, names nothing.
  EXPECT_EQ(path_from_page_text("caf\0E9"s).native(), "caf\xE9");
  for (const std::string& text : {"a\0"s, "a\0e"s, "a\0zz"s,
                                  "a\0" "00b"s, "\0"s})
    EXPECT_TRUE(path_from_page_text(text).empty()) << text.size();
  // A NUL in a native text could only be written as an escape; it reads back as nothing.
  EXPECT_EQ(page_path_text("a\0b"s), "a\0" "00b"s);
}

}  // namespace
}  // namespace pelk
