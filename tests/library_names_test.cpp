// Names, build numbers and the two records of the library.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include "library/build_numbers.h"
#include "library/build_record.h"
#include "library/names.h"
#include "support/spare_descriptors.h"
#include "support/test_support.h"
#include "util/json.h"

namespace pelk {
namespace {

using testing::TempDir;
using testing::read_file;
using testing::write_file;

// One validate_name case. ok decides whether answer is compared with the cleaned value or with the
// error text.
struct NameCase {
  std::string given;
  std::string answer;  // the cleaned name, or the error
  bool ok;
};

// The cases show that trimming comes before every check. "NUL." counts as reserved only once its
// dot is gone, and " .hidden" fails on its dot only after the space is gone. Spaces, tabs, em
// spaces and trailing dots are trimmed; a tab inside a name is forbidden. Of these names, com1 and
// nul are refused while COM3, LPT9 and con.txt pass.
TEST(LibraryNames, ValidateNameCleansAndChecksInOrder) {
  const std::string forbidden = "Name cannot contain any of \\ / : * ? \" < > |";
  const std::vector<NameCase> cases = {
      {"  MyApp . . ", "MyApp", true},
      {"MyApp. ", "MyApp", true},
      {"...", "Name cannot be empty", false},
      {"   ", "Name cannot be empty", false},
      {" .hidden", "Name cannot start with a dot", false},
      {"NUL.", "That name is reserved by Windows", false},
      {"nul", "That name is reserved by Windows", false},
      {"com1", "That name is reserved by Windows", false},
      {"con.txt", "con.txt", true},
      {"COM3", "COM3", true},
      {"LPT9", "LPT9", true},
      {"a\tb", forbidden, false},
      {"\tab\t", "ab", true},
      {"a/b", forbidden, false},
      {"a\"b", forbidden, false},
      {"a\xC2\x85" "b", forbidden, false},  // U+0085, a C1 control
      {std::string(80, 'x'), std::string(80, 'x'), true},
      {std::string(81, 'x'), "Name is too long (80 characters max)", false},
      {"a\xE2\x80\x83", "a", true},  // an em space is trimmed
  };
  for (const auto& c : cases) {
    auto r = validate_name(c.given);
    ASSERT_EQ(r.ok(), c.ok) << c.given;
    EXPECT_EQ(c.ok ? r.value() : r.error(), c.answer) << c.given;
  }
  std::string eighty_wide;
  // Length is counted in characters, not bytes: 80 Ä take 160 bytes and pass, while an 81st Ä
  // fails.
  for (int i = 0; i < 80; ++i) eighty_wide += "\xC3\x84";  // Ä, two bytes each
  EXPECT_TRUE(validate_name(eighty_wide).ok());
  EXPECT_EQ(validate_name(eighty_wide + "\xC3\x84").error(), "Name is too long (80 characters max)");
}

TEST(LibraryNames, ResolversCheckTheNumberFirstAndFindAnyLetterCase) {
  TempDir root;
  std::filesystem::create_directories(root / "MyProj/1.0.0");
  write_file(root / "MyProj/2.0.0", "a file, not a build");

  // The number is checked before the project: with "1.x" the missing project Nope is not reported,
  // but with "1.0" it is.
  EXPECT_EQ(build_dir(root.path(), "Nope", "1.x").error(), "'1.x' is not a valid build number");
  EXPECT_EQ(build_dir(root.path(), "Nope", "1.0").error(), "Project 'Nope' not found");
  // 2.0.0 exists only as a file, and a file is not a build.
  EXPECT_EQ(build_dir(root.path(), "MyProj", "2.0.0").error(), "Build 2.0.0 not found");
  EXPECT_EQ(build_dir(root.path(), "MyProj", "1.0.0").value(), root / "MyProj/1.0.0");
  EXPECT_EQ(project_dir(root.path(), " .x").error(), "Name cannot start with a dot");

  // As on Windows, the project is found whatever the letter case; its name is the one asked.
  auto ref = resolve_project(root.path(), "myproj ");
  ASSERT_TRUE(ref.ok());
  EXPECT_EQ(ref->dir, root / "MyProj");
  EXPECT_EQ(ref->name, "myproj");
  write_file(root / "afile", "");
  // A plain file at the project's name is not a project.
  EXPECT_EQ(project_dir(root.path(), "afile").error(), "Project 'afile' not found");
}

TEST(BuildNumbers, ParseAndCompare) {
  // Refused forms: empty parts, a sign, spaces, letters, a suffix, and a part of more than nine
  // digits (1234567890 has ten).
  for (const char* bad : {"", ".1", "1.", "1..2", "+1", "1 .2", "a", "1234567890", "1.0.0-beta", " 1"})
    EXPECT_FALSE(parse_build_number(bad)) << bad;
  EXPECT_EQ(*parse_build_number("5"), (BuildNumber{5}));
  // Leading zeros are accepted and dropped from the parsed parts.
  EXPECT_EQ(*parse_build_number("01.002.999999999"), (BuildNumber{1, 2, 999999999}));
  // Parts are compared as numbers from the left. 1.10 beats 1.9.9 because 10 > 9, and 1.2.0 beats
  // 1.2 because, with an equal start, the longer number is greater.
  auto cmp = [](const char* a, const char* b) { return compare_build_numbers(*parse_build_number(a), *parse_build_number(b)); };
  EXPECT_GT(cmp("1.2.10", "1.2.9"), 0);
  EXPECT_GT(cmp("1.2.0", "1.2"), 0);
  EXPECT_GT(cmp("1.10", "1.9.9"), 0);
  EXPECT_EQ(cmp("01.2", "1.2"), 0);
}

TEST(BuildNumbers, ListingAndNextNumber) {
  TempDir project;
  // With no builds, the answer is 0.0.0 or the project's start_build exactly as written, keeping
  // its leading zero. An invalid start_build is ignored.
  EXPECT_EQ(next_build_number(project.path()).value(), "0.0.0");
  write_file(project / "project.json", R"({"start_build": "02.0.0"})");
  EXPECT_EQ(next_build_number(project.path()).value(), "02.0.0");
  write_file(project / "project.json", R"({"start_build": "x"})");
  EXPECT_EQ(next_build_number(project.path()).value(), "0.0.0");

  // old and 1.0.0-beta are not numbers and 1.0.0 is a file, so none of these are listed. The link
  // 0.5 leads to a folder and is listed, giving five entries, highest first.
  for (const char* d : {"1.2.9", "1.1.20", "01.2", "1.2", "old", "1.0.0-beta"})
    std::filesystem::create_directories(project / d);
  write_file(project / "1.0.0", "");
  std::filesystem::create_directory_symlink(project / "1.1.20", project / "0.5");
  auto builds = list_build_numbers(project.path()).value();
  std::vector<std::string> names;
  for (const auto& b : builds) names.push_back(b.name);
  ASSERT_EQ(names.size(), 5u);
  EXPECT_EQ(names[0], "1.2.9");
  // 01.2 and 1.2 are equal: both listed, in the listing's order.
  EXPECT_TRUE((names[1] == "1.2" && names[2] == "01.2") || (names[1] == "01.2" && names[2] == "1.2"));
  EXPECT_EQ(names[3], "1.1.20");
  EXPECT_EQ(names[4], "0.5");
  // The next number adds one to the last part of the highest build: 1.2.9 gives 1.2.10. Once 1.3
  // exists, it gives 1.4.
  EXPECT_EQ(next_build_number(project.path()).value(), "1.2.10");
  std::filesystem::create_directories(project / "1.3");
  EXPECT_EQ(next_build_number(project.path()).value(), "1.4");
  std::filesystem::create_directories(project / "01.02.009");
  std::filesystem::remove_all(project / "1.3");
  std::filesystem::remove_all(project / "1.2.9");
  // 01.02.009 equals 1.2.9 and is now the highest, and the answer drops its leading zeros.
  EXPECT_EQ(next_build_number(project.path()).value(), "1.2.10");
  // The largest part has no successor of nine digits: a further part follows it.
  std::filesystem::create_directories(project / "2.999999999");
  // 999999999 + 1 would need ten digits, more than a part may have, so ".1" is added after it
  // instead.
  EXPECT_EQ(next_build_number(project.path()).value(), "2.999999999.1");
}

// Without a descriptor to open the project folder its builds are not known: the listing and
// the next number fail naming it, never answering none. A folder that is not there has none.
TEST(BuildNumbers, AProjectFolderThatCannotBeOpenedFailsOneNotThereHasNone) {
  TempDir dir;
  std::filesystem::create_directories(dir / "App/1.0.0");
  // The results are kept outside the block so the calls run with no descriptors to spare, while
  // the checks run after the limit is restored.
  Result<std::vector<BuildFolder>> listed = std::vector<BuildFolder>{};
  Result<std::string> next = std::string();
  {
    testing::SpareDescriptors none(0);
    // lowered() confirms the limit really took effect; otherwise the calls would not be tested
    // without descriptors.
    ASSERT_TRUE(none.lowered());
    listed = list_build_numbers(dir / "App");
    next = next_build_number(dir / "App");
  }
  const std::string said = "Could not list the builds of App: " + (dir / "App").string() +
                           " could not be opened: Too many open files (os error 24)";
  ASSERT_FALSE(listed.ok());
  EXPECT_EQ(listed.error(), said);
  ASSERT_FALSE(next.ok());
  EXPECT_EQ(next.error(), said);

  // A missing project folder is not an error: it has no builds and starts at 0.0.0.
  auto gone = list_build_numbers(dir / "Gone");
  ASSERT_TRUE(gone.ok()) << gone.error();
  EXPECT_TRUE(gone->empty());
  EXPECT_EQ(next_build_number(dir / "Gone").value(), "0.0.0");
}

TEST(BuildNumbers, VersionFromNames) {
  TempDir dir;
  // The file lambda creates each name on disk, because the zip pass only takes names of real
  // files.
  auto file = [&](const std::string& name) {
    write_file(dir / name, "x");
    return dir / name;
  };
  using V = std::optional<std::string>;
  EXPECT_EQ(version_from_names({file("MyApp-1.2.3.zip")}, VersionPass::Zips), V("1.2.3"));
  // Leading zeros are dropped, and the first match in a name decides: r2024.01.15 wins over
  // v1.0.2. Two parts, an empty part or a ten-digit part give no version.
  EXPECT_EQ(version_from_names({file("app-01.02.003.zip")}, VersionPass::Zips), V("1.2.3"));
  EXPECT_EQ(version_from_names({file("r2024.01.15-v1.0.2.zip")}, VersionPass::Zips), V("2024.1.15"));
  EXPECT_EQ(version_from_names({file("setup-1.2.zip")}, VersionPass::Zips), V());
  EXPECT_EQ(version_from_names({file("APP-2.0.1.ZIP")}, VersionPass::Zips), V("2.0.1"));
  EXPECT_EQ(version_from_names({file("x1..2.3.zip")}, VersionPass::Zips), V());
  EXPECT_EQ(version_from_names({file("x1234567890.2.3.zip")}, VersionPass::Zips), V());
  // The zip pass needs a real file; the documents pass only a name.
  EXPECT_EQ(version_from_names({dir / "gone-1.0.0.zip"}, VersionPass::Zips), V());
  // The documents pass looks at names alone and takes .txt and .md in any letter case, but not
  // .pdf.
  EXPECT_EQ(version_from_names({dir / "build.1.2.3.notes.txt"}, VersionPass::Documents), V("1.2.3"));
  EXPECT_EQ(version_from_names({dir / "NOTES-1.4.0.TXT"}, VersionPass::Documents), V("1.4.0"));
  EXPECT_EQ(version_from_names({dir / "a-1.0.0.pdf"}, VersionPass::Documents), V());
  // The first path with a version decides, even when a later one is higher.
  EXPECT_EQ(version_from_names({dir / "a.txt", dir / "b-1.0.0.md", dir / "c-9.0.0.md"}, VersionPass::Documents),
            V("1.0.0"));
}

TEST(BuildRecord, ReadsForgivinglyAndAlwaysTakesIdAndProjectFromTheCaller) {
  TempDir project;
  auto folder = project / "1.0.0";
  std::filesystem::create_directories(folder);
  // utime sets access time 1000 and modification time 1700000000 on the build folder.
  struct utimbuf times{1000, 1700000000};
  ::utime(folder.c_str(), &times);

  // Without meta.json, the record falls back to status manual and the folder's modification time,
  // with id and project from the arguments.
  BuildMeta fallback = read_build_meta(project.path(), "P", "1.0.0");
  EXPECT_EQ(fallback.status, "manual");
  EXPECT_EQ(fallback.createdTs, 1700000000u);
  EXPECT_EQ(fallback.id, "1.0.0");
  EXPECT_EQ(fallback.project, "P");

  struct Case {
    std::string text;
    std::string status;
  };
  // Going by the expected statuses: leading BOMs are skipped, even two; {} reads with an empty
  // status; unknown keys and a file's own id are ignored. A fraction, a negative number, a null
  // where a string is expected, a repeated key, trailing text, blank text or invalid UTF-8 make
  // the whole file fall back to manual. The array form is read by position, with status fourth,
  // and fails when it has too many elements.
  const std::vector<Case> cases = {
      {"\xEF\xBB\xBF\xEF\xBB\xBF{\"status\":\"success\",\"createdTs\":5}", "success"},
      {"{}", ""},
      {"{\"id\":\"9.9.9\",\"status\":\"failed\",\"extra\":[1,{}]}", "failed"},
      {"{\"createdTs\":1.5}", "manual"},
      {"{\"note\":null}", "manual"},
      {"{\"createdTs\":-1}", "manual"},
      {"{\"status\":\"a\",\"status\":\"b\"}", "manual"},
      {"{} x", "manual"},
      {"  ", "manual"},
      {"[\"i\",\"p\",7,\"cancelled\"]", "cancelled"},
      {"[\"i\",\"p\",7,\"s\",null,null,null,null,\"\",[],null,1]", "manual"},
      {"{\"zipName\":null,\"durationSecs\":null,\"status\":\"x\"}", "x"},
      {"\xFF{}", "manual"},
  };
  for (const auto& c : cases) {
    write_file(folder / "meta.json", c.text);
    BuildMeta m = read_build_meta(project.path(), "P", "1.0.0");
    EXPECT_EQ(m.status, c.status) << c.text;
    // id and project always come from the caller, never from the file.
    EXPECT_EQ(m.id, "1.0.0");
    EXPECT_EQ(m.project, "P");
  }
}

TEST(BuildRecord, WritesThePrettyFileFormAtomically) {
  TempDir folder;
  BuildMeta meta;
  meta.id = "1.0.0";
  meta.project = "Demo";
  meta.createdTs = 42;
  meta.status = "success";
  meta.note = "tab\there \"q\" \x01 \xC3\x84";
  ASSERT_TRUE(write_meta(folder.path(), meta).ok());
  EXPECT_EQ(read_file(folder / "meta.json"),
            "{\n  \"id\": \"1.0.0\",\n  \"project\": \"Demo\",\n  \"createdTs\": 42,\n  \"status\": \"success\",\n"
            "  \"zipName\": null,\n  \"appName\": null,\n  \"appVersion\": null,\n  \"durationSecs\": null,\n"
            "  \"note\": \"tab\\there \\\"q\\\" \\u0001 \xC3\x84\",\n  \"outputs\": [],\n  \"error\": null\n}");
  meta.outputs = {"app.exe"};
  meta.durationSecs = 3;
  ASSERT_TRUE(write_meta(folder.path(), meta).ok());
  std::string text = read_file(folder / "meta.json");
  EXPECT_NE(text.find("  \"durationSecs\": 3,\n  \"note\""), std::string::npos);
  // A non-empty array is spread out one element per line, indented four spaces.
  EXPECT_NE(text.find("  \"outputs\": [\n    \"app.exe\"\n  ],\n"), std::string::npos);
  // Nothing but the record is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
  EXPECT_EQ(json::write_compact(serialize_build_meta(meta)),
            "{\"id\":\"1.0.0\",\"project\":\"Demo\",\"createdTs\":42,\"status\":\"success\",\"zipName\":null,"
            "\"appName\":null,\"appVersion\":null,\"durationSecs\":3,\"note\":\"tab\\there \\\"q\\\" \\u0001 \xC3\x84\","
            "\"outputs\":[\"app.exe\"],\"error\":null}");

  auto gone = folder / "gone";
  // Writing into a missing folder fails with ENOENT and does not create the folder.
  auto failed = write_meta(gone, meta);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "No such file or directory (os error 2)");
  EXPECT_FALSE(std::filesystem::exists(gone));
}

TEST(ProjectConfig, ReadsWritesAndSavesTheCompileCount) {
  TempDir project;
  EXPECT_FALSE(read_project_config(project.path()).start_build);
  // Saving without a project.json writes a whole file, with start_build null.
  save_last_compiles(project.path(), 12);
  EXPECT_EQ(read_file(project / "project.json"), "{\n  \"start_build\": null,\n  \"last_compiles\": 12\n}");
  write_file(project / "project.json", "\xEF\xBB\xBF{\"start_build\":\"1.0.0\",\"last_compiles\":-1}");
  // -1 and 4294967296, which is 2^32, are out of range for the count. Either one makes the whole
  // file rejected, so the valid start_build is lost too.
  EXPECT_FALSE(read_project_config(project.path()).start_build);
  write_file(project / "project.json", "{\"start_build\":\"1.0.0\",\"last_compiles\":4294967296}");
  EXPECT_FALSE(read_project_config(project.path()).start_build);
  // In the array form, the first element is start_build and the second the count. Saving then
  // keeps "01.0" exactly as read.
  write_file(project / "project.json", "[\"01.0\", 7]");
  auto config = read_project_config(project.path());
  EXPECT_EQ(config.start_build, "01.0");
  EXPECT_EQ(config.last_compiles, 7u);
  save_last_compiles(project.path(), 8);
  EXPECT_EQ(read_file(project / "project.json"), "{\n  \"start_build\": \"01.0\",\n  \"last_compiles\": 8\n}");
}

}  // namespace
}  // namespace pelk
