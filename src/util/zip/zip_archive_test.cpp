#include "util/zip/zip_archive.h"

#include <gtest/gtest.h>
#include <lzma.h>
#include <zstd.h>

#include <map>

#include "util/zip/extract_zip.h"
#include "util/zip/zip_test_support.h"

namespace pelk::zip {
namespace {

using namespace testing;

// Files that exercise every method: text, incompressible bytes, nothing at all, and a file
// larger than 64 KiB that repeats itself from far back (long back-references).
std::map<std::string, std::string> sample_files() {
  const std::string repeated = random_bytes(20000, 1);
  return {
      {"text.txt", sample_text(200000)},
      {"random.bin", random_bytes(100000, 2)},
      {"empty.txt", ""},
      {"folder/nested.txt", "nested\n"},
      {"long.bin", repeated + random_bytes(30000, 3) + repeated + repeated + sample_text(70000) +
                       repeated},
  };
}

fs::path write_sample_tree(const fs::path& root) {
  for (const auto& [name, data] : sample_files()) {
    fs::create_directories((root / name).parent_path());
    write_file(root / name, data);
  }
  return root;
}

void expect_sample_tree(const fs::path& root) {
  for (const auto& [name, data] : sample_files()) {
    ASSERT_TRUE(fs::is_regular_file(root / name)) << name;
    EXPECT_TRUE(read_file(root / name) == data) << name << " differs";
  }
}

const char* kPythonWriter = R"(
import os, sys, zipfile
out, method, tree = sys.argv[1], getattr(zipfile, sys.argv[2]), sys.argv[3]
class Unseekable:  # makes zipfile write data descriptors
    def __init__(self, f): self.f = f
    def write(self, b): return self.f.write(b)
    def flush(self): self.f.flush()
with open(out, "wb") as raw:
    target = Unseekable(raw) if len(sys.argv) > 4 else raw
    with zipfile.ZipFile(target, "w", method) as z:
        for folder, dirs, files in sorted(os.walk(tree)):
            for name in sorted(files):
                path = os.path.join(folder, name)
                z.write(path, os.path.relpath(path, tree))
)";

class ZipMethods : public ::testing::Test {
 protected:
  void SetUp() override { write_sample_tree(scratch_ / "tree"); }

  void expect_round_trip(const fs::path& zip) {
    Status result = extract_zip(zip, scratch_ / "out");
    ASSERT_TRUE(result.ok()) << result.error();
    expect_sample_tree(scratch_ / "out");
  }

  fs::path python_zip(const std::string& method, bool descriptors = false) {
    fs::path zip = scratch_ / (method + ".zip");
    const std::string args = "'" + zip.string() + "' " + method + " '" +
                             (scratch_ / "tree").string() + "'" + (descriptors ? " unseekable" : "");
    EXPECT_EQ(run_python(scratch_.path(), kPythonWriter, args), 0);
    return zip;
  }

  // Entries compressed here for the methods no installed tool writes into a zip.
  fs::path compressed_here(uint16_t method_id) {
    ZipWriter writer;
    for (const auto& [name, data] : sample_files()) {
      RawEntry entry;
      entry.name = name;
      entry.method = method_id;
      entry.crc = crc_of(data);
      entry.size = data.size();
      entry.payload = method_id == method::kXz ? xz(data) : zstd(data);
      writer.add(entry);
    }
    fs::path zip = scratch_ / "here.zip";
    write_file(zip, writer.bytes());
    return zip;
  }

  static std::string xz(const std::string& data) {
    std::string out(lzma_stream_buffer_bound(data.size()), '\0');
    size_t written = 0;
    lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr,
                            reinterpret_cast<const uint8_t*>(data.data()), data.size(),
                            reinterpret_cast<uint8_t*>(out.data()), &written, out.size());
    out.resize(written);
    return out;
  }

  static std::string zstd(const std::string& data) {
    std::string out(ZSTD_compressBound(data.size()), '\0');
    out.resize(ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 3));
    return out;
  }

  ScratchFolder scratch_;
};

TEST_F(ZipMethods, StoredDeflateBzip2AndLzmaFromPython) {
  for (const char* method : {"ZIP_STORED", "ZIP_DEFLATED", "ZIP_BZIP2", "ZIP_LZMA"}) {
    SCOPED_TRACE(method);
    fs::remove_all(scratch_ / "out");
    expect_round_trip(python_zip(method));
  }
}

TEST_F(ZipMethods, Deflate64From7Zip) {
  fs::path zip = scratch_ / "deflate64.zip";
  ASSERT_EQ(run("cd '" + (scratch_ / "tree").string() + "' && 7zz a -bd -tzip -mm=Deflate64 '" +
                zip.string() + "' . >/dev/null"),
            0);
  Result<ZipArchive> archive = ZipArchive::open(zip);
  ASSERT_TRUE(archive.ok()) << archive.error();
  // 7-Zip stores what does not shrink, so only the compressible files tell.
  for (const ZipEntry& entry : archive->entries()) {
    if (entry.name == "long.bin" || entry.name == "text.txt") {
      EXPECT_EQ(entry.method, method::kDeflate64) << entry.name;
    }
  }
  expect_round_trip(zip);
}

TEST_F(ZipMethods, XzAndZstandard) {
  for (uint16_t id : {method::kXz, method::kZstandard}) {
    SCOPED_TRACE(id);
    fs::remove_all(scratch_ / "out");
    expect_round_trip(compressed_here(id));
  }
}

TEST_F(ZipMethods, DataDescriptors) {
  fs::path zip = python_zip("ZIP_DEFLATED", /*descriptors=*/true);
  Result<ZipArchive> archive = ZipArchive::open(zip);
  ASSERT_TRUE(archive.ok()) << archive.error();
  for (const ZipEntry& entry : archive->entries()) EXPECT_TRUE(entry.has_data_descriptor());
  expect_round_trip(zip);
}

TEST(ZipArchiveZip64, MoreThan65535Entries) {
  ScratchFolder scratch;
  const fs::path zip = scratch / "many.zip";
  ASSERT_EQ(run_python(scratch.path(), R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for i in range(65540):
        z.writestr("f%05d" % i, str(i))
)", "'" + zip.string() + "'"),
            0);
  Result<std::vector<std::string>> names = read_entry_names(zip);
  ASSERT_TRUE(names.ok()) << names.error();
  ASSERT_EQ(names->size(), 65540u);
  EXPECT_EQ(names->back(), "f65539");
  EXPECT_EQ(read_entry_prefix(zip, "f65539", 100).value(), "65539");
}

// A writer without ZIP64 counts more than 65,535 entries modulo 65,536 in the end record
// (65,536 entries read as none), while the directory's size still covers every record:
// all of them are read, not the first few.
TEST(ZipArchiveReader, EntryCountsWrappedByAWriterWithoutZip64) {
  for (size_t count : {65536u, 65539u}) {
    SCOPED_TRACE(count);
    std::vector<RawEntry> entries;
    for (size_t i = 0; i < count; ++i)
      entries.push_back(stored_entry("f" + std::to_string(i), i + 1 == count ? "last" : ""));
    Result<ZipArchive> archive = ZipArchive::open_bytes(zip_of(std::move(entries)));
    ASSERT_TRUE(archive.ok()) << archive.error();
    ASSERT_EQ(archive->entries().size(), count);
    EXPECT_EQ(archive->entries().back().name, "f" + std::to_string(count - 1));
    EXPECT_EQ(archive->read_prefix(count - 1, 100).value(), "last");
  }
}

// A deflate stream of `count` MiB of zeros, made of identical full-flushed pieces so that a
// huge declared size costs little to write.
std::string deflated_zero_mebibytes(size_t count) {
  z_stream stream{};
  deflateInit2(&stream, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  const std::string zeros(1 << 20, '\0');
  std::string piece(deflateBound(&stream, zeros.size()) + 64, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
  stream.avail_in = static_cast<uInt>(zeros.size());
  stream.next_out = reinterpret_cast<Bytef*>(piece.data());
  stream.avail_out = static_cast<uInt>(piece.size());
  deflate(&stream, Z_FULL_FLUSH);
  piece.resize(piece.size() - stream.avail_out);
  deflateEnd(&stream);
  std::string out;
  for (size_t i = 0; i < count; ++i) out += piece;
  out += std::string("\x03\x00", 2);  // an empty final block with fixed codes
  return out;
}

TEST(ZipArchiveZip64, EntryDeclaredOver4GiB) {
  RawEntry entry;
  entry.name = "huge.bin";
  entry.method = method::kDeflate;
  entry.size = 5ull << 30;
  entry.payload = deflated_zero_mebibytes(5 << 10);
  entry.zip64 = true;
  Result<ZipArchive> archive =
      ZipArchive::open_bytes(zip_of({entry, stored_entry("after.txt", "after")}));
  ASSERT_TRUE(archive.ok()) << archive.error();
  EXPECT_EQ(archive->entries()[0].uncompressed_size, 5ull << 30);
  EXPECT_EQ(archive->read_prefix(0, 1 << 20).value(), std::string(1 << 20, '\0'));
  EXPECT_EQ(archive->read_prefix(1, 100).value(), "after");
}

TEST(ZipArchiveZip64, MissingZip64FieldIsDamage) {
  RawEntry entry = stored_entry("a.txt", "aaaa");
  std::string zip = zip_of({entry});
  // Saturate the directory's size field without adding the ZIP64 extra field it calls for.
  const size_t directory = zip.size() - 22 - (46 + 5);
  ZipWriter::patch32(zip, directory + 24, 0xFFFFFFFF);
  Result<ZipArchive> archive = ZipArchive::open_bytes(zip);
  ASSERT_FALSE(archive.ok());
  EXPECT_NE(archive.error().find("ZIP64 sizes of \"a.txt\" are missing"), std::string::npos);
}

TEST(ZipArchiveReader, ReadsNamesPrefixesAndEntryKinds) {
  RawEntry link = stored_entry("proj/link", "target");
  link.external_attributes = 0120777u << 16;
  RawEntry dos = stored_entry("dos.txt", "d");
  dos.version_made_by = 20;  // made on MS-DOS: no Unix mode
  dos.external_attributes = 0xFFFF0000;
  RawEntry secret = stored_entry("secret", "s");
  secret.flags = 1;
  RawEntry odd = stored_entry("odd", "o");
  odd.method = 98;
  Result<ZipArchive> archive = ZipArchive::open_bytes(zip_of(
      {stored_entry("image\\stage-1\\", ""), deflated_entry("conf.json", sample_text(5000)), link,
       dos, secret, odd}));
  ASSERT_TRUE(archive.ok()) << archive.error();
  const std::vector<ZipEntry>& entries = archive->entries();
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(entries[0].name, "image\\stage-1\\");  // separators are the caller's business
  EXPECT_TRUE(entries[0].is_dir());
  EXPECT_FALSE(entries[1].is_dir());
  EXPECT_TRUE(entries[2].is_symlink());
  EXPECT_FALSE(entries[1].is_symlink());
  EXPECT_FALSE(entries[3].unix_mode().has_value());
  EXPECT_FALSE(entries[3].is_symlink());

  EXPECT_EQ(archive->read_prefix(1, 10).value(), sample_text(10));
  EXPECT_EQ(archive->read_prefix(1, 1000000).value(), sample_text(5000));
  EXPECT_EQ(archive->read_prefix(2, 100).value(), "target");

  EXPECT_TRUE(archive->check_entry(1).ok());
  EXPECT_NE(archive->check_entry(4).error().find("protected by a password"), std::string::npos);
  EXPECT_NE(archive->check_entry(5).error().find("compression method 98"), std::string::npos);
  EXPECT_FALSE(archive->open_entry(4).ok());
}

TEST(ZipArchiveReader, PrefixOfAShortEntryIsCheckedInFull) {
  RawEntry entry = deflated_entry("conf.json", "{\"version\": \"1.2.3\"}");
  entry.crc ^= 1;
  Result<ZipArchive> archive = ZipArchive::open_bytes(zip_of({entry}));
  ASSERT_TRUE(archive.ok());
  EXPECT_NE(archive->read_prefix(0, 1000000).error().find("CRC-32"), std::string::npos);
  // Only a prefix was asked for: the CRC-32 of the whole cannot be known yet.
  EXPECT_EQ(archive->read_prefix(0, 5).value(), "{\"ver");
}

TEST(ZipArchiveReader, DecodesNamesByTheirFlag) {
  RawEntry dos = stored_entry("\x81""ber.txt", "");  // code page 437
  RawEntry utf8 = stored_entry("\xC3\xBC""ber.txt", "");
  utf8.flags = 0x0800;
  RawEntry broken = stored_entry("\xFF.txt", "");
  broken.flags = 0x0800;
  Result<ZipArchive> archive = ZipArchive::open_bytes(zip_of({dos, utf8, broken}));
  ASSERT_TRUE(archive.ok());
  EXPECT_EQ(archive->entries()[0].name, "\xC3\xBC""ber.txt");
  EXPECT_EQ(archive->entries()[1].name, "\xC3\xBC""ber.txt");
  EXPECT_EQ(archive->entries()[2].name, "\xEF\xBF\xBD.txt");
}

TEST(ZipArchiveReader, FileNamesFromFilesOnDisk) {
  ScratchFolder scratch;
  EXPECT_EQ(read_entry_names(scratch / "missing.zip").error(),
            "No such file or directory (os error 2)");
  EXPECT_FALSE(read_entry_names(scratch.path()).ok());
  write_file(scratch / "a.zip", zip_of({stored_entry("a", "1"), stored_entry("b\\c", "2")}));
  EXPECT_EQ(read_entry_names(scratch / "a.zip").value(), (std::vector<std::string>{"a", "b\\c"}));
  EXPECT_EQ(read_entry_prefix(scratch / "a.zip", "b\\c", 10).value(), "2");
  EXPECT_NE(read_entry_prefix(scratch / "a.zip", "b/c", 10).error().find("no entry named"),
            std::string::npos);
}

}  // namespace
}  // namespace pelk::zip
