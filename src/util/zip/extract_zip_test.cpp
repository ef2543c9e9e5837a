/*
 * Runs extract_zip end to end. Each test writes archive bytes built by the test support helpers
 * into a scratch folder, extracts them into the folder "work" beside it, and then inspects what
 * landed inside the target, what appeared beside it, and the error text. The cases cover name
 * cleaning, duplicate and existing files, permissions, links, damaged archives, stopping at the
 * first failure, the copy path used for large entries, and the wording of operating-system errors.
 */
#include "util/zip/extract_zip.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "util/zip/entry_copy.h"
#include "util/zip/zip_test_support.h"

namespace pelk::zip {
namespace {

using namespace testing;

// Every path below `root`, relative, folders ending in "/".
std::set<std::string> listing(const fs::path& root) {
  std::set<std::string> out;
  // recursive_directory_iterator does not follow links by default. A link to a folder is therefore
  // listed once, without "/", and nothing behind it is listed.
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    std::string relative = fs::relative(it->path(), root).string();
    out.insert(it->is_directory() && !it->is_symlink() ? relative + "/" : relative);
  }
  return out;
}

class ZipExtract : public ::testing::Test {
 protected:
  // The archive sits beside the target, so anything written next to the target shows up.
  Status extract(const std::string& zip_bytes) {
    write_file(zip_path(), zip_bytes);
    return extract_zip(zip_path(), target());
  }
  fs::path zip_path() const { return scratch_ / "in.zip"; }
  fs::path target() const { return scratch_ / "work"; }
  std::set<std::string> written() const { return listing(target()); }
  // Only the archive and the target folder may exist beside each other.
  void expect_nothing_outside() const {
    std::set<std::string> top;
    for (const auto& item : fs::directory_iterator(scratch_.path()))
      top.insert(item.path().filename().string());
    // Adding "work" lets a run that failed before creating the target still compare equal, so only
    // a stray write beside the target makes the sets differ.
    top.insert("work");  // whether or not the extraction got as far as making it
    EXPECT_EQ(top, (std::set<std::string>{"in.zip", "work"}));
  }

  ScratchFolder scratch_;
};

TEST_F(ZipExtract, WritesFilesAndFoldersInArchiveOrder) {
  // "win\\folder\\" must yield two nested folders, and "a/../x.txt" must land at the top as x.txt.
  ASSERT_TRUE(extract(zip_of({stored_entry("top.txt", "top"), stored_entry("empty/", ""),
                              stored_entry("win\\folder\\", ""), deflated_entry("a/b/c.txt", "deep"),
                              stored_entry("a/../x.txt", "x"), stored_entry("dup.txt", "first"),
                              stored_entry("dup.txt", "second")}))
                  .ok());
  // "a/" and "a/b/" are listed although no entry names them, so parent folders must be created as
  // needed.
  EXPECT_EQ(written(), (std::set<std::string>{"top.txt", "empty/", "win/", "win/folder/", "a/",
                                              "a/b/", "a/b/c.txt", "x.txt", "dup.txt"}));
  EXPECT_EQ(read_file(target() / "a/b/c.txt"), "deep");
  EXPECT_EQ(read_file(target() / "x.txt"), "x");
  // A later entry of the same name wins.
  EXPECT_EQ(read_file(target() / "dup.txt"), "second");
}

TEST_F(ZipExtract, TruncatesAnExistingFileAndKeepsOtherContent) {
  fs::create_directories(target());
  // The old content is longer than the new, so any leftover tail would show that the file was not
  // truncated.
  write_file(target() / "file.txt", "a much longer old content");
  write_file(target() / "other.txt", "kept");
  ASSERT_TRUE(extract(zip_of({stored_entry("file.txt", "new")})).ok());
  EXPECT_EQ(read_file(target() / "file.txt"), "new");
  EXPECT_EQ(read_file(target() / "other.txt"), "kept");
}

TEST_F(ZipExtract, SkipsMacMetadataOnlyAtTheTop) {
  ASSERT_TRUE(extract(zip_of({stored_entry("__MACOSX/._a", "meta"), stored_entry("__MACOSX/", ""),
                              stored_entry("src/__MACOSX/a", "kept")}))
                  .ok());
  // "src/" is not an entry of its own, yet it is expected as a parent. Both top-level "__MACOSX"
  // entries leave nothing behind.
  EXPECT_EQ(written(), (std::set<std::string>{"src/", "src/__MACOSX/", "src/__MACOSX/a"}));
}

TEST_F(ZipExtract, TakesNoPermissionsFromTheArchive) {
  RawEntry entry = stored_entry("tool.sh", "#!/bin/sh\n");
  // In zip external attributes the Unix mode sits in the upper 16 bits. Here it is a regular file
  // with setuid and every permission bit set, and the test expects no special bits and no execute
  // bits on disk.
  entry.external_attributes = 0104777u << 16;  // setuid, world-writable
  ASSERT_TRUE(extract(zip_of({entry})).ok());
  struct stat info;
  ASSERT_EQ(stat((target() / "tool.sh").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07000, 0u);
  EXPECT_EQ(info.st_mode & 0111, 0u);
}

TEST_F(ZipExtract, WritesLinksAsPlainFiles) {
  RawEntry link = stored_entry("link", "../../outside");
  // The upper 16 bits give the Unix file type of a symbolic link, so the entry's data is a link
  // target that points out of the target folder.
  link.external_attributes = 0120777u << 16;
  ASSERT_TRUE(extract(zip_of({link})).ok());
  EXPECT_FALSE(fs::is_symlink(target() / "link"));
  EXPECT_EQ(read_file(target() / "link"), "../../outside");
  expect_nothing_outside();
}

TEST_F(ZipExtract, NeverWritesThroughALinkInTheTarget) {
  fs::create_directories(target());
  fs::create_directory(scratch_ / "elsewhere");
  // A link to a folder and a link to a file are planted inside the target in advance. Writing
  // either entry through its link would put a file into "elsewhere".
  fs::create_directory_symlink(scratch_ / "elsewhere", target() / "door");
  fs::create_symlink(scratch_ / "elsewhere" / "file", target() / "file-door");
  for (const char* name : {"door/x.txt", "file-door"}) {
    Status result = extract(zip_of({stored_entry(name, "x")}));
    ASSERT_FALSE(result.ok()) << name;
    // rfind with position 0 tests that the error starts with the fixed prefix.
    EXPECT_EQ(result.error().rfind("Could not extract the zip: ", 0), 0u) << result.error();
    EXPECT_TRUE(fs::is_empty(scratch_ / "elsewhere")) << name;
  }
}

// Names that must never be written, each beside a harmless entry that must be.
TEST_F(ZipExtract, SkipsNamesThatWouldLeaveTheTarget) {
  // An extraction that honoured this absolute name would create absolute.txt beside the target,
  // which expect_nothing_outside would catch.
  const std::string absolute = (scratch_ / "absolute.txt").string();
  // Names holding a NUL are built with an explicit length, because a plain literal would stop at
  // the NUL. For example, "nul\0/../../evil.txt" is 19 bytes.
  const std::string names[] = {
      "../evil.txt",  "a/../../evil.txt",  "..\\evil.txt",       "a\\..\\..\\evil.txt",
      "/evil.txt",    absolute,            "\\evil.txt",         "C:\\evil.txt",
      "C:evil.txt",   "c:/evil.txt",       "\\\\server\\share\\evil.txt",
      "//server/share/evil.txt",           "\\\\?\\C:\\evil.txt", "\\\\.\\evil.txt",
      std::string("nul\0/../../evil.txt", 19), std::string("evil\0.txt", 9), "../",
      "..\\..\\evil\\"};
  for (const std::string& name : names) {
    SCOPED_TRACE("entry name: " + name);
    // The target is removed each round, so written() sees only this round's output.
    fs::remove_all(target());
    Status result = extract(zip_of({stored_entry(name, "evil"), stored_entry("good.txt", "good")}));
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(written(), (std::set<std::string>{"good.txt"}));
    expect_nothing_outside();
  }
  // Also checks the file-system root, in case "/evil.txt" was taken as absolute.
  EXPECT_FALSE(fs::exists("/evil.txt"));
}

struct DamagedCase {
  const char* what;
  std::string zip;
  const char* error_part;  // the error must contain this
};

// Each case damages an otherwise valid archive in one way and names the phrase its error must
// contain.
std::vector<DamagedCase> damaged_cases() {
  std::vector<DamagedCase> cases;
  const std::string text = sample_text(5000);
  {
    std::string zip = zip_of({stored_entry("a.txt", "aaaa"), stored_entry("b.txt", "bbbb")});
    // With no archive comment, the end-of-central-directory record is the last 22 bytes. Its
    // fields at offsets 10 and 8 hold the total entry count and this disk's count, and both are
    // patched so they still agree with each other.
    ZipWriter::patch16(zip, zip.size() - 22 + 10, 60000);
    ZipWriter::patch16(zip, zip.size() - 22 + 8, 60000);
    cases.push_back({"directory claims more entries", zip, "claims more entries than it holds"});
  }
  {
    std::string zip = zip_of({stored_entry("a.txt", "aaaa")});
    // Offset 12 of the end record is the central directory's size.
    ZipWriter::patch32(zip, zip.size() - 22 + 12, 0x7FFFFFFF);
    cases.push_back({"directory claims more bytes", zip, "claims more bytes than the file holds"});
  }
  {
    std::string zip = zip_of({stored_entry("a.txt", "aaaa")});
    // Offset 16 of the end record is the central directory's start offset.
    ZipWriter::patch32(zip, zip.size() - 22 + 16, 0x7FFFFFF0);
    cases.push_back({"directory beyond the file", zip, "claims more bytes than the file holds"});
  }
  {
    RawEntry first = deflated_entry("a.txt", text);
    RawEntry copy = first;
    copy.name = "b.txt";
    // The copy's directory record points at the first entry's local header, so two records claim
    // the same bytes.
    copy.local_offset = 0;
    cases.push_back({"two entries share their data", zip_of({first, copy}), "share the same data"});
  }
  {
    RawEntry first = stored_entry("a.txt", "aaaa");
    // A declared size of 40 bytes for 4 bytes of data makes a.txt's range cover b.txt's local
    // header.
    first.declared_compressed_size = first.size = 40;
    cases.push_back({"data runs into the next entry",
                     zip_of({first, stored_entry("b.txt", "bbbb")}), "overlaps what follows it"});
  }
  {
    RawEntry entry = stored_entry("a.txt", "aaaa");
    // A declared size of 1 GiB reaches far past the end of this small archive.
    entry.declared_compressed_size = entry.size = 1u << 30;
    cases.push_back({"data beyond the file", zip_of({entry}), "lies outside the file"});
  }
  {
    RawEntry entry = deflated_entry("a.txt", text);
    entry.crc ^= 1;
    cases.push_back({"CRC mismatch", zip_of({entry}), "\"a.txt\" fails its CRC-32 check"});
  }
  {
    RawEntry entry = stored_entry("a.txt", "aaaa");
    entry.crc ^= 0x80000000;
    cases.push_back({"CRC mismatch, stored", zip_of({entry}), "fails its CRC-32 check"});
  }
  {
    RawEntry entry = deflated_entry("a.txt", text);
    // Halving the payload makes the deflate stream stop before its end block.
    entry.payload.resize(entry.payload.size() / 2);
    cases.push_back({"deflate data cut short", zip_of({entry}), "ends early"});
  }
  {
    RawEntry entry = deflated_entry("a.txt", text);
    // The data decodes to one byte fewer than declared, which is found at the end of the data. The
    // next case declares one byte fewer, which fails as soon as the excess is decoded.
    entry.size += 1;
    cases.push_back({"declared size too large", zip_of({entry}), "shorter than its recorded size"});
  }
  {
    RawEntry entry = deflated_entry("a.txt", text);
    entry.size -= 1;
    cases.push_back({"declared size too small", zip_of({entry}), "longer than its recorded size"});
  }
  {
    RawEntry entry = deflated_entry("a.txt", text);
    entry.payload[0] = static_cast<char>(0xFF);  // block type 3 does not exist
    cases.push_back({"invalid deflate data", zip_of({entry}), "compressed data is invalid"});
  }
  {
    RawEntry entry = stored_entry("secret.txt", "xxxx");
    // Bit 0 of the general-purpose flags marks an entry as encrypted.
    entry.flags = 1;
    cases.push_back({"encrypted entry", zip_of({entry}), "\"secret.txt\" in the zip is protected by a password"});
  }
  {
    RawEntry entry = stored_entry("ppmd.txt", "xxxx");
    entry.method = 98;
    cases.push_back({"unknown method", zip_of({entry}), "uses compression method 98, which is not supported"});
  }
  {
    std::string zip = zip_of({stored_entry("a.txt", std::string(3000, 'a'))});
    // Cutting the archive in half removes the end record, so no central directory can be found.
    cases.push_back({"archive cut in half", zip.substr(0, zip.size() / 2), "not a zip archive"});
  }
  {
    std::string zip = zip_of({stored_entry("a.txt", "aaaa")});
    // The central directory is still intact, so the broken signature is only found when the
    // entry's data is reached.
    zip[0] = 'X';  // the local header's signature
    cases.push_back({"local header missing", zip, "local header of \"a.txt\" is missing"});
  }
  {
    std::string zip = zip_of({stored_entry("a.txt", "aaaa")});
    // Offset 4 of the end record is the number of this disk. A nonzero value is reported as a
    // split archive.
    ZipWriter::patch16(zip, zip.size() - 22 + 4, 1);
    cases.push_back({"split archive", zip, "split into several parts"});
  }
  cases.push_back({"not a zip", "just some text that is long enough to be looked at", "not a zip archive"});
  cases.push_back({"empty file", "", "not a zip archive"});
  return cases;
}

TEST_F(ZipExtract, RefusesDamagedArchivesWithAClearError) {
  for (const DamagedCase& c : damaged_cases()) {
    SCOPED_TRACE(c.what);
    fs::remove_all(target());
    Status result = extract(c.zip);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().rfind("Could not extract the zip: ", 0), 0u) << result.error();
    EXPECT_NE(result.error().find(c.error_part), std::string::npos) << result.error();
    // Every damaged case must fail without writing anything beside the target.
    expect_nothing_outside();
  }
}

TEST_F(ZipExtract, DamagedDirectoryStopsBeforeAnythingIsWritten) {
  std::string zip = zip_of({stored_entry("a.txt", "aaaa"), stored_entry("b.txt", "bbbb")});
  // The end record claims 3 entries but holds only 2 records. Because the whole directory is read
  // before any file is written, the target must end up missing or empty.
  ZipWriter::patch16(zip, zip.size() - 22 + 10, 3);  // one entry more than there are records
  ZipWriter::patch16(zip, zip.size() - 22 + 8, 3);
  ASSERT_FALSE(extract(zip).ok());
  EXPECT_TRUE(!fs::exists(target()) || fs::is_empty(target()));
}

TEST_F(ZipExtract, StopsAtTheFirstFailureAndKeepsWhatWasWritten) {
  RawEntry bad = deflated_entry("b.txt", "bbbb");
  bad.crc ^= 1;
  // a.txt is written before the CRC failure in b.txt, and c.txt comes after it.
  Status result = extract(zip_of({stored_entry("a.txt", "aaaa"), bad, stored_entry("c.txt", "c")}));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(read_file(target() / "a.txt"), "aaaa");
  EXPECT_FALSE(fs::exists(target() / "c.txt"));
}

// Large entries are written on a second thread, which also computes their CRC-32.
TEST_F(ZipExtract, LargeEntriesAreWrittenWholeAndCheckedLikeSmallOnes) {
  // 12345 bytes more than kOverlappedCopyMinBytes sends both entries down the overlapped copy,
  // where the caller computes the CRC-32.
  std::string data = sample_text(static_cast<size_t>(kOverlappedCopyMinBytes) + 12345);
  ASSERT_TRUE(extract(zip_of({deflated_entry("big.txt", data), stored_entry("raw.bin", data)})).ok());
  EXPECT_EQ(read_file(target() / "big.txt"), data);
  EXPECT_EQ(read_file(target() / "raw.bin"), data);

  // Corrupting the CRC of a large entry must still be caught, for both the stored and the deflated
  // decoder.
  for (bool stored : {false, true}) {
    RawEntry bad = stored ? stored_entry("bad.bin", data) : deflated_entry("bad.bin", data);
    bad.crc ^= 1;
    Status result = extract(zip_of({bad}));
    ASSERT_FALSE(result.ok()) << stored;
    EXPECT_NE(result.error().find("\"bad.bin\" fails its CRC-32 check"), std::string::npos) << result.error();
  }
}

TEST_F(ZipExtract, ReportsFileSystemErrorsAsSystemText) {
  // A file named "a" is in the way of the folder "a/".
  Status result = extract(zip_of({stored_entry("a", "file"), stored_entry("a/b.txt", "b")}));
  ASSERT_FALSE(result.ok());
  // The text after the prefix is the system's message followed by its error number.
  EXPECT_EQ(result.error(), "Could not extract the zip: Not a directory (os error 20)");

  // A missing archive fails when it is opened, before the target is touched.
  EXPECT_EQ(extract_zip(scratch_ / "missing.zip", target()).error(),
            "Could not extract the zip: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace pelk::zip
