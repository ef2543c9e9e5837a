#include "util/zip/directory_location.h"

#include <gtest/gtest.h>

#include <map>

#include "util/zip/extract_zip.h"
#include "util/zip/little_endian.h"
#include "util/zip/zip_archive.h"
#include "util/zip/zip_test_support.h"

namespace pelk::zip {
namespace {

using namespace testing;

using Files = std::map<std::string, std::string>;

// Every file below `root` with its content, by relative path.
Files files_below(const fs::path& root) {
  Files out;
  for (const auto& item : fs::recursive_directory_iterator(root))
    if (item.is_regular_file())
      out[fs::relative(item.path(), root).string()] = read_file(item.path());
  return out;
}

std::string elf_program(size_t size) {
  return std::string(1, 0x7F) + "ELF" + random_bytes(size, 11);
}
std::string windows_program(size_t size) { return "MZ" + random_bytes(size, 12); }

const Files kProjectFiles = {
    {"package.json", "{\"name\": \"app\"}"},
    {"src/main.js", sample_text(30000)},
    {"assets/logo.bin", random_bytes(5000, 13)},
};

// The project as an archive of stored, deflated and described-after-the-data entries; with
// `zip64`, ZIP64 fields and end records too.
std::string project_zip(bool zip64) {
  ZipWriter writer;
  RawEntry manifest = stored_entry("package.json", kProjectFiles.at("package.json"));
  RawEntry source = deflated_entry("src/main.js", kProjectFiles.at("src/main.js"));
  source.data_descriptor = true;
  RawEntry logo = deflated_entry("assets/logo.bin", kProjectFiles.at("assets/logo.bin"));
  for (RawEntry* entry : {&manifest, &logo}) entry->zip64 = zip64;
  writer.add(stored_entry("assets/", ""));
  writer.add(manifest);
  writer.add(source);
  writer.add(logo);
  if (zip64) writer.use_zip64_end_records();
  return writer.bytes();
}

// The directory's offset as the classic end record states it.
uint64_t directory_offset(const std::string& zip) {
  return le32(reinterpret_cast<const unsigned char*>(zip.data()) + zip.size() - 22 + 16);
}

struct FrontCase {
  const char* what;
  std::string bytes;
  Files expected;
};

std::vector<FrontCase> front_cases() {
  std::vector<FrontCase> cases;
  const std::string plain = project_zip(false);
  const std::string zip64 = project_zip(true);
  cases.push_back({"zero padding", std::string(3000, '\0') + plain, kProjectFiles});
  cases.push_back({"a Linux self-extractor", elf_program(8192) + plain, kProjectFiles});
  cases.push_back({"a Windows self-extractor", windows_program(8192) + plain, kProjectFiles});
  // Larger than the stretch searched for the ZIP64 end record: the search starts at its
  // locator, not at the front.
  cases.push_back({"ZIP64, a self-extractor", windows_program(100000) + zip64, kProjectFiles});
  cases.push_back({"ZIP64, zero padding", std::string(77, '\0') + zip64, kProjectFiles});
  cases.push_back({"appended to another zip",
                   zip_of({stored_entry("other.txt", "from the zip in front")}) + plain,
                   kProjectFiles});
  cases.push_back({"the same zip twice", plain + plain, kProjectFiles});
  {
    // What stands in front holds a directory record's signature exactly where the
    // uncorrected offset points.
    std::string front = random_bytes(plain.size(), 14);
    front.replace(directory_offset(plain), 4, "PK\x01\x02");
    cases.push_back(
        {"a directory record in front where the offsets point", front + plain, kProjectFiles});
  }
  {
    // Offsets that already count what is in front: nothing to correct.
    const std::string front = elf_program(2000);
    RawEntry entry = stored_entry("package.json", "{}");
    entry.local_offset = front.size();
    ZipWriter writer;
    writer.add(entry);
    std::string zip = writer.bytes();
    ZipWriter::patch32(zip, writer.end_offset() + 16,
                       static_cast<uint32_t>(directory_offset(zip) + front.size()));
    cases.push_back(
        {"offsets that count the bytes in front", front + zip, {{"package.json", "{}"}}});
  }
  {
    std::string zip = plain;
    zip.insert(zip.size() - 22, "junk between the directory and its end record");
    cases.push_back({"bytes between the directory and its end record", zip, kProjectFiles});
  }
  return cases;
}

class ZipFromFile : public ::testing::Test {
 protected:
  Status extract(const std::string& bytes) {
    write_file(scratch_ / "in.zip", bytes);
    return extract_zip(scratch_ / "in.zip", target());
  }
  fs::path target() const { return scratch_ / "work"; }

  ScratchFolder scratch_;
};

class ZipBytesInFront : public ZipFromFile {};
class ZipUnreadableDirectory : public ZipFromFile {};

TEST_F(ZipBytesInFront, ReadsTheArchiveBehindThem) {
  for (const FrontCase& c : front_cases()) {
    SCOPED_TRACE(c.what);
    fs::remove_all(target());
    Status result = extract(c.bytes);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(files_below(target()), c.expected);

    Result<ZipArchive> archive = ZipArchive::open_bytes(c.bytes);
    ASSERT_TRUE(archive.ok()) << archive.error();
    for (size_t i = 0; i < archive->entries().size(); ++i) {
      const ZipEntry& entry = archive->entries()[i];
      if (entry.is_dir()) continue;
      EXPECT_EQ(archive->read_prefix(i, 1 << 20).value(), c.expected.at(entry.name)) << entry.name;
    }
  }
}

// Archives as the zip tool writes them, with ZIP64 fields forced and streamed with data
// descriptors, behind a program.
TEST_F(ZipBytesInFront, ReadsZipsMadeByTheZipTool) {
  const fs::path tree = scratch_ / "tree";
  for (const auto& [name, data] : kProjectFiles) {
    fs::create_directories((tree / name).parent_path());
    write_file(tree / name, data);
  }
  const std::string zip = (scratch_ / "made.zip").string();
  for (const std::string& command :
       {"zip -qr '" + zip + "' .", "zip -qr -fz '" + zip + "' .", "zip -qr - . > '" + zip + "'"}) {
    SCOPED_TRACE(command);
    fs::remove(zip);
    fs::remove_all(target());
    ASSERT_EQ(run("cd '" + tree.string() + "' && " + command), 0);
    Status result = extract(elf_program(8192) + read_file(zip));
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(files_below(target()), kProjectFiles);
  }
}

// The correction moves every offset by the same amount; each claim is still checked
// against the file, and what stands in front is never read as an entry.
TEST_F(ZipBytesInFront, KeepsEveryCheck) {
  const std::string program = elf_program(4096);
  struct Case {
    const char* what;
    std::string front;
    std::string zip;
    const char* error_part;
  };
  std::vector<Case> cases;
  {
    RawEntry first = deflated_entry("a.txt", sample_text(5000));
    RawEntry copy = first;
    copy.name = "b.txt";
    copy.local_offset = 0;
    cases.push_back(
        {"two entries share their data", program, zip_of({first, copy}), "share the same data"});
  }
  {
    // Large enough to wrap around once corrected.
    RawEntry entry = stored_entry("a.txt", "aaaa");
    entry.local_offset = ~0ull - 100;
    entry.zip64 = true;
    cases.push_back(
        {"an offset past the directory", program, zip_of({entry}), "lies outside the file"});
  }
  {
    RawEntry entry = stored_entry("a.txt", "aaaa");
    entry.declared_compressed_size = entry.size = 1u << 30;
    cases.push_back({"data beyond the file", program, zip_of({entry}), "lies outside the file"});
  }
  {
    std::string zip = zip_of({stored_entry("a.txt", "aaaa"), stored_entry("b.txt", "bbbb")});
    ZipWriter::patch16(zip, zip.size() - 22 + 8, 60000);
    ZipWriter::patch16(zip, zip.size() - 22 + 10, 60000);
    cases.push_back(
        {"a directory claiming more entries", program, zip, "claims more entries than it holds"});
  }
  {
    std::string zip = zip_of({stored_entry("a.txt", "aaaa")});
    ZipWriter::patch32(zip, zip.size() - 22 + 16, 0x7FFFFFF0);
    cases.push_back(
        {"a directory beyond the file", program, zip, "claims more bytes than the file holds"});
  }
  {
    // A sound entry of the same name stands in front, where the uncorrected offset points.
    std::string zip = zip_of({stored_entry("a.txt", "aaaa")});
    zip[0] = 'X';
    cases.push_back({"a broken local header behind a sound one",
                     zip_of({stored_entry("a.txt", "evil")}), zip,
                     "local header of \"a.txt\" is missing"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(target());
    Status result = extract(c.front + c.zip);
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error().find(c.error_part), std::string::npos) << result.error();
    EXPECT_TRUE(!fs::exists(target()) || fs::is_empty(target()));
  }
}

// An archive whose directory is one encrypted (or compressed) block, as made by tools that
// hide the file names: masked local headers, the block where the directory would be, and
// end records that say so.
struct HiddenDirectory {
  bool masked_headers = true;
  bool zip64_end = true;
  bool second_version = true;  // of the ZIP64 end record
  uint16_t directory_method = method::kDeflate;
  uint16_t directory_cipher = 0x660E;  // AES-128
  bool counts_hidden = true;           // no entries on this disk out of two
  bool saturated_end = true;           // the classic end record's total, size and offset
  std::string front;
};

std::string hidden_directory_zip(const HiddenDirectory& h) {
  using W = ZipWriter;
  std::string out;
  for (const char* masked_name : {"1", "2"}) {
    W::put32(out, 0x04034b50);
    W::put16(out, 51);
    W::put16(out, 0x0041 | (h.masked_headers ? 0x2000 : 0));  // strongly encrypted
    for (int i = 0; i < 4; ++i) W::put32(out, 0);  // method, time, date, CRC-32, sizes masked
    W::put16(out, 0);
    W::put16(out, 1);
    W::put16(out, 0);
    out += masked_name;
    out += random_bytes(64, 15);
  }
  const uint64_t directory_offset = out.size();
  // The decryption header: an initialisation vector, then what no reader can make sense of.
  std::string block;
  W::put16(block, 16);
  block += random_bytes(16 + 200, 16);
  out += block;

  const uint16_t entries_on_disk = h.counts_hidden ? 0 : 2;
  if (h.zip64_end) {
    const uint64_t record_offset = out.size();
    W::put32(out, 0x06064b50);
    W::put64(out, h.second_version ? 44 + 28 : 44);
    W::put16(out, 62);
    W::put16(out, h.second_version ? 62 : 45);
    W::put32(out, 0);
    W::put32(out, 0);
    W::put64(out, entries_on_disk);
    W::put64(out, 2);
    W::put64(out, block.size());
    W::put64(out, directory_offset);
    if (h.second_version) {
      W::put16(out, h.directory_method);
      W::put64(out, block.size());
      W::put64(out, 2 * 60);
      W::put16(out, h.directory_cipher);
      W::put16(out, 128);
      W::put16(out, 1);  // a password is needed
      W::put16(out, 0);  // no hash
      W::put16(out, 0);
    }
    W::put32(out, 0x07064b50);
    W::put32(out, 0);
    W::put64(out, record_offset);
    W::put32(out, 1);
  }
  W::put32(out, 0x06054b50);
  W::put16(out, 0);
  W::put16(out, 0);
  W::put16(out, entries_on_disk);
  W::put16(out, h.saturated_end ? 0xFFFF : 2);
  W::put32(out, h.saturated_end ? 0xFFFFFFFF : block.size());
  W::put32(out, h.saturated_end ? 0xFFFFFFFF : directory_offset);
  W::put16(out, 0);
  return h.front + out;
}

TEST_F(ZipUnreadableDirectory, IsNamedInTheError) {
  const std::string encrypted =
      "Zip archives with an encrypted central directory are not supported";
  const std::string compressed =
      "Zip archives with a compressed central directory are not supported";
  struct Case {
    const char* what;
    HiddenDirectory archive;
    std::string error;
  };
  std::vector<Case> cases;
  cases.push_back({"encrypted and compressed", {}, encrypted});
  {
    HiddenDirectory h;
    h.front = windows_program(4096);
    h.masked_headers = false;
    cases.push_back({"encrypted, behind a self-extractor", h, encrypted});
  }
  {
    HiddenDirectory h;
    h.second_version = false;
    h.masked_headers = false;
    cases.push_back({"only the counts tell", h, encrypted});
  }
  {
    HiddenDirectory h;
    h.zip64_end = false;
    h.masked_headers = false;
    cases.push_back({"without ZIP64 records, the end record saturated", h, encrypted});
  }
  {
    HiddenDirectory h;
    h.zip64_end = false;
    h.saturated_end = false;
    h.counts_hidden = false;
    h.front = elf_program(4096);
    cases.push_back({"only the masked local headers tell", h, encrypted});
  }
  {
    HiddenDirectory h;
    h.directory_cipher = 0;
    h.masked_headers = false;
    cases.push_back({"compressed only", h, compressed});
  }
  {
    HiddenDirectory h;
    h.zip64_end = false;
    h.saturated_end = false;
    h.counts_hidden = false;
    h.masked_headers = false;
    cases.push_back({"nothing tells: plain damage", h,
                     "The zip archive is damaged: a central directory record is missing"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(target());
    Status result = extract(hidden_directory_zip(c.archive));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Could not extract the zip: " + c.error);
    EXPECT_TRUE(!fs::exists(target()) || fs::is_empty(target()));
  }
}

}  // namespace
}  // namespace pelk::zip
