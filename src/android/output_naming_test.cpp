#include "android/output_naming.h"

#include <gtest/gtest.h>

namespace pelk::android {
namespace {

TEST(OutputNaming, SafeNamePart) {
  struct Case {
    const char* text;
    const char* part;
  } cases[] = {
      {"My App!", "My-App"},       {"\xC3\x9C" "ber App", "ber-App"}, {"--x--", "x"},
      {"\xC3\xA9", "app"},         {"", "app"},                       {".hidden", ".hidden"},
      {"a_b.c-1", "a_b.c-1"},      {"a  b", "a--b"},                  {"\xF0\x9F\x98\x80x", "x"},
      {"1.2.3 (beta)", "1.2.3--beta"},
  };
  for (const auto& c : cases) EXPECT_EQ(safe_name_part(c.text), c.part) << c.text;
}

TEST(OutputNaming, FileNamesOfABuild) {
  struct Case {
    std::optional<std::string> name, version, code;
    std::string apk, notes;
  } cases[] = {
      {"MyApp", "1.2.0", "7", "MyApp-1.2.0-build7.apk", "MyApp-1.2.0-build7-notes.txt"},
      {"My App!", std::nullopt, std::nullopt, "My-App-1.2.3.apk", "My-App-1.2.3-notes.txt"},
      {std::nullopt, "2.0", "0", "app-2.0-build0.apk", "app-2.0-build0-notes.txt"},
      {"x.txt", "1.txt", std::nullopt, "x.txt-1.txt.apk", "x.txt-1-notes.txt"},
  };
  for (const auto& c : cases) {
    auto naming = make_output_naming(c.name, c.version, "1.2.3", c.code);
    EXPECT_EQ(android_output_name(naming, "apk"), c.apk);
    EXPECT_EQ(notes_file_name(naming), c.notes);
  }
  EXPECT_EQ(android_output_name(make_output_naming("A", "1", "9", "12"), "aab"), "A-1-build12.aab");
}

TEST(OutputNaming, TemporaryDownloadNameAndTxtSuffix) {
  struct Case {
    const char* path;
    const char* part;
  } cases[] = {
      {"out/app-1.2.0-build7.aab", "out/app-1.2.0-build7.apk.part"},
      {"out/app-1.2.0.apk", "out/app-1.2.0.apk.part"},
      {"out/noext", "out/noext.apk.part"},
      {"out/.hidden", "out/.hidden.apk.part"},
      {"out/a.b.c", "out/a.b.apk.part"},
  };
  for (const auto& c : cases) EXPECT_EQ(with_apk_part_extension(c.path).string(), c.part);

  EXPECT_EQ(trim_txt_suffix("a.txt.txt"), "a");
  EXPECT_EQ(trim_txt_suffix("a.txt.md"), "a.txt.md");
  EXPECT_EQ(trim_txt_suffix(".txt"), "");
  EXPECT_EQ(trim_txt_suffix("a.TXT"), "a.TXT");
  EXPECT_EQ(version_code_text("7"), "7");
  EXPECT_EQ(version_code_text(std::nullopt), "not set in app.json");
}

TEST(OutputNaming, MegabytesWithOneDecimalTiesToEven) {
  struct Case {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0.0"},
      // Exact ties (a quarter MB times an odd number) go to the even tenth.
      {262144, "0.2"},
      {786432, "0.8"},
      {1310720, "1.2"},
      {1835008, "1.8"},
      {2359296, "2.2"},
      // Next to a tie is no tie.
      {1310719, "1.2"},
      {1310721, "1.3"},
      {52428, "0.0"},
      {52429, "0.1"},
      {13107200, "12.5"},
      {1048575, "1.0"},
      {18446744073709551615ull, "17592186044416.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(megabytes_text(c.bytes), c.text) << c.bytes;
}

}  // namespace
}  // namespace pelk::android
