#include "util/text.h"

#include <gtest/gtest.h>

namespace pelk {
namespace {

TEST(Text, FullUnicodeCaseMapping) {
  EXPECT_EQ(to_upper("stra\xC3\x9F" "e"), "STRASSE");
  EXPECT_EQ(to_lower("\xC3\x84pfel"), "\xC3\xA4pfel");
  EXPECT_EQ(to_upper("nul"), "NUL");
  EXPECT_EQ(to_lower("MiXeD 123"), "mixed 123");
  // Capital I with dot above lower-cases to i and a combining dot, as in the root locale.
  EXPECT_EQ(to_lower("\xC4\xB0"), "i\xCC\x87");
}

TEST(Text, LongTextsChangeCaseAsOneText) {
  // Over 64 KiB: Greek capital sigma becomes final only at a word's end, also near line feeds.
  const std::string sigma_word = "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3";                 // ΟΔΟΣ
  const std::string final_word = "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82";                 // οδος, final sigma
  std::string text = std::string(70000, 'A') + "\n" + sigma_word + "\n" + sigma_word + "A\xFF\n";
  std::string want = std::string(70000, 'a') + "\n" + final_word + "\n" +
                     "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x83" "a\xEF\xBF\xBD\n";  // inner sigma, bad byte replaced
  EXPECT_EQ(to_lower(text), want);
  EXPECT_EQ(to_upper(to_lower(text)).size(), text.size() + 2);  // U+FFFD is three bytes
}

TEST(Text, TrimsUnicodeWhiteSpaceOnly) {
  struct Case {
    const char* in;
    const char* out;
    const char* out_end_only;
  } cases[] = {
      {"  name  ", "name", "  name"},
      {"\tname\n", "name", "\tname"},
      {"\xC2\xA0name\xE3\x80\x80", "name", "\xC2\xA0name"},  // no-break space, ideographic space
      {"name.. ", "name..", "name.."},
      {"", "", ""},
      {" \t ", "", ""},
      {"a b", "a b", "a b"},
      {"\xE2\x80\x8B" "a", "\xE2\x80\x8B" "a", "\xE2\x80\x8B" "a"},  // a zero-width space is not white space
      {"x\xE2\x80\x8B", "x\xE2\x80\x8B", "x\xE2\x80\x8B"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim_whitespace(c.in), c.out) << c.in;
    EXPECT_EQ(trim_end_whitespace(c.in), c.out_end_only) << c.in;
  }
}

TEST(Text, CountsScalarsNotBytes) {
  EXPECT_EQ(count_scalars("abc"), 3u);
  EXPECT_EQ(count_scalars("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), 3u);
  EXPECT_EQ(count_scalars(""), 0u);
}

TEST(Text, LossyDecodingReplacesEachMaximalInvalidPart) {
  EXPECT_EQ(lossy_utf8("ok"), "ok");
  EXPECT_EQ(lossy_utf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  // A truncated three-byte sequence is one replacement, not two.
  EXPECT_EQ(lossy_utf8("a\xE2\x82"), "a\xEF\xBF\xBD");
  // Surrogates encoded in UTF-8 are invalid.
  EXPECT_EQ(lossy_utf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));
  EXPECT_TRUE(is_valid_utf8("\xF4\x8F\xBF\xBF"));
  EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80"));
}

// Text within a bound is the front of the whole text, never a broken character, and its
// lossy decoding as far as it goes.
TEST(Text, LossyDecodingWithinABound) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string bytes;
    std::size_t max;
    std::string want;
    bool whole;
  } cases[] = {
      {"plain text", 100, "plain text", true},
      {"plain text", 5, "plain", false},
      {"0123456789abcdefghij", 17, "0123456789abcdefg", false},  // past the eight-byte steps
      {"a\xFF" "b", 7, "a" + r + "b", true},
      {"a\xFF" "b", 3, "a", false},  // the replacement goes whole or not at all
      {"\xFF\xFF\xFF\xFF", 7, r + r, false},
      {"\xC3\xA9t\xC3\xA9", 4, "\xC3\xA9t", false},
      {"", 0, "", true},
  };
  for (const auto& c : cases) {
    std::string out = ">";
    EXPECT_EQ(append_lossy_utf8_within(out, c.bytes, c.max), c.whole) << c.bytes << " " << c.max;
    EXPECT_EQ(out, ">" + c.want) << c.bytes << " " << c.max;
  }
  // Unbounded, it is lossy_utf8.
  std::string out;
  EXPECT_TRUE(append_lossy_utf8_within(out, "a\xE2\x82 \xED\xA0\x80", std::string::npos));
  EXPECT_EQ(out, lossy_utf8("a\xE2\x82 \xED\xA0\x80"));
}

TEST(Text, FindsIgnoringAsciiLetterCase) {
  EXPECT_EQ(find_ignoring_ascii_case("Error: NOT Logged In", "not logged in"), 7u);
  EXPECT_EQ(find_ignoring_ascii_case("abcABC", "abc", 1), 3u);
  EXPECT_EQ(find_ignoring_ascii_case("abc", "abcd"), std::string_view::npos);
  EXPECT_EQ(find_ignoring_ascii_case("\xC3\x89tat", "\xC3\xA9tat"), std::string_view::npos);  // ASCII only
}

TEST(Text, WindowsStylePathPieces) {
  struct Case {
    const char* path;
    const char* name;  // nullptr: none
    const char* stem;
    const char* ext;
  } cases[] = {
      {"C:\\dir\\app-1.2.zip", "app-1.2.zip", "app-1.2", "zip"},
      {"/home/u/notes.txt", "notes.txt", "notes", "txt"},
      {"dir/archive.tar.gz", "archive.tar.gz", "archive.tar", "gz"},
      {".bashrc", ".bashrc", ".bashrc", nullptr},
      {"folder/", "folder", "folder", nullptr},
      {"a/b/.", "b", "b", nullptr},
      {"a/..", nullptr, nullptr, nullptr},
      {"/", nullptr, nullptr, nullptr},
      {"", nullptr, nullptr, nullptr},
      {"C:", nullptr, nullptr, nullptr},
      {"name.", "name.", "name", ""},
  };
  for (const auto& c : cases) {
    auto name = win_file_name(c.path);
    auto stem = win_file_stem(c.path);
    auto ext = win_extension(c.path);
    EXPECT_EQ(name.has_value(), c.name != nullptr) << c.path;
    if (name && c.name) {
      EXPECT_EQ(*name, c.name) << c.path;
    }
    if (stem && c.stem) {
      EXPECT_EQ(*stem, c.stem) << c.path;
    }
    EXPECT_EQ(ext.has_value(), c.ext != nullptr) << c.path;
    if (ext && c.ext) {
      EXPECT_EQ(*ext, c.ext) << c.path;
    }
  }
}

TEST(Text, PathTextMarksInvalidBytes) {
  EXPECT_EQ(path_text(std::filesystem::path("/tmp/a\xFF" "b")), "/tmp/a\xEF\xBF\xBD" "b");
}

TEST(Text, OneLineTextTurnsEveryBreakAndControlIntoASpace) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Demo App", "Demo App"},
      {"a\nb\r\nc", "a b  c"},
      {"tab\there", "tab here"},
      {std::string("nul\0x", 5), "nul x"},
      {"\x01\x1b[31m\x1f", "  [31m "},
      {"del\x7f", "del "},
      {"c1\xC2\x80\xC2\x85\xC2\x9F", "c1   "},           // U+0080, NEL, U+009F
      {"ls\xE2\x80\xA8ps\xE2\x80\xA9", "ls ps "},        // U+2028, U+2029
      {"\xC2\xA0\xC3\x84rger \xE2\x80\xAF", "\xC2\xA0\xC3\x84rger \xE2\x80\xAF"},  // printable, kept
      {"bad\xFF\xE2\x80", "bad\xFF\xE2\x80"},              // invalid bytes stay as they were
      {"", ""},
  };
  for (const auto& [given, expected] : cases) EXPECT_EQ(one_line_text(given), expected) << given;
}

TEST(Text, DropsEveryLeadingByteOrderMark) {
  EXPECT_EQ(drop_leading_boms("\xEF\xBB\xBF\xEF\xBB\xBF{}"), "{}");
  EXPECT_EQ(drop_leading_boms("{}\xEF\xBB\xBF"), "{}\xEF\xBB\xBF");
  EXPECT_EQ(drop_leading_boms("\xEF\xBB"), "\xEF\xBB");
}

TEST(Text, ListingOrderIsByLowerCasedBytes) {
  EXPECT_TRUE(less_lowercase("alpha", "Beta"));
  EXPECT_TRUE(less_lowercase("app", "Apple"));  // a prefix comes first
  EXPECT_FALSE(less_lowercase("B", "a"));
  EXPECT_FALSE(less_lowercase("Same", "same"));
}

}  // namespace
}  // namespace pelk
