/*
 * Checks the download page scan on a table of pages, then checks keep_highest_version's handling
 * of its token and best.
 */
#include "update/download_page_scan.h"

#include <gtest/gtest.h>

namespace pelk {
namespace {

// Absent results print as "(nothing)", so expected and actual compare as text.
std::string shown(const std::optional<std::string>& v) { return v ? *v : "(nothing)"; }

// Window edge, traced: "builder", 79 dashes and "0.0.9" make 91 scalars before ".exe", so the
// window starts at "b". With 84 dashes it is 96, so the window starts five scalars in and
// "builder" is cut.
TEST(DownloadPageScan, NewestInstallerNearTheWordBuilder) {
  const std::string pad(100, ' ');  // pushes earlier text out of the next window
  struct Case {
    const char* what;
    std::string page, want;
  } cases[] = {
      {"an installer link", R"(<a href="/files/PelkBuilder_0.0.25_x64-setup.exe">Download</a>)", "0.0.25"},
      {"upper case is lowered first", R"(<a href="PELKBUILDER-0.0.26-SETUP.EXE">)", "0.0.26"},
      {"no builder in the window", R"(<a href="Other_9.9.9_x64-setup.exe">)", "(nothing)"},
      {"two-part numbers only", R"(<a href="builder_1.2.exe">)", "(nothing)"},
      {"normalised", R"(builder-00.01.025.exe)", "0.1.25"},
      {"a part of ten digits", R"(builder-1234567890.0.1.exe)", "(nothing)"},
      {"dots trimmed from tokens", R"(builder .0.0.30. x.exe)", "0.0.30"},
      {"the highest within a window, plain list order", R"(builder 0.0.25 0.0.25.0 0.0.24.exe)", "0.0.25.0"},
      {"between windows zero padding decides", "builder 0.0.25.exe" + pad + "builder 0.0.25.0.exe", "0.0.25"},
      {"a later window with a newer version", "builder 0.0.25.exe" + pad + "builder 0.0.27.exe", "0.0.27"},
      {"an older later window", "builder 0.0.28.exe" + pad + "builder 0.0.27.exe", "0.0.28"},
      {"builder beyond 91 characters", "builder" + std::string(84, '-') + "0.0.9.exe", "(nothing)"},
      {"builder just inside 91 characters", "builder" + std::string(79, '-') + "0.0.9.exe", "0.0.9"},
      {"windows count characters, not bytes",
       "builder" + std::string(76, ' ') + "\xC3\xA9\xC3\xA9 0.0.9.exe", "0.0.9"},  // 91 characters, 93 bytes
      {"no .exe at all", "PelkBuilder 0.0.99", "(nothing)"},
      {"an empty page", "", "(nothing)"},
  };
  // Each case's description is printed on failure.
  for (const auto& c : cases) EXPECT_EQ(shown(scan_download_page(c.page)), c.want) << c.what;
}

TEST(DownloadPageScan, KeepHighestVersionEmptiesTheToken) {
  std::optional<std::vector<std::uint32_t>> best;
  std::string token = "..1.2.3..";
  // Dots at both ends are trimmed, and the token is emptied whether or not it became the best.
  keep_highest_version(token, best);
  EXPECT_TRUE(token.empty());
  EXPECT_EQ(best, (std::vector<std::uint32_t>{1, 2, 3}));
  token = "1.2.3.0";
  // A longer list with an equal start is greater, so it replaces the best.
  keep_highest_version(token, best);
  EXPECT_EQ(best, (std::vector<std::uint32_t>{1, 2, 3, 0}));
  token = "1.2";
  // A two-part token is never kept, so the best stays as before.
  keep_highest_version(token, best);
  EXPECT_EQ(best, (std::vector<std::uint32_t>{1, 2, 3, 0}));
}

}  // namespace
}  // namespace pelk
