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

// Writes one zip per group of four arguments: the path, the name's bytes (hex), the host and
// the extra fields (hex). Host "flagged" is zipfile's own way: a name that is not ASCII
// flagged as UTF-8, the host it runs on. Any other host keeps the bytes unflagged.
const char* kPythonNameWriter = R"(
import sys, zipfile
class Unflagged(zipfile.ZipInfo):
    def _encodeFilenameFlags(self):
        return self.stored, self.flag_bits
args = sys.argv[1:]
for out, stored, host, extra in zip(*[iter(args)] * 4):
    stored = bytes.fromhex(stored)
    if host == "flagged":
        info = zipfile.ZipInfo(stored.decode("utf-8"))
    else:
        info = Unflagged("entry")
        info.stored = stored
        info.create_system = int(host)
    info.extra = bytes.fromhex(extra)
    with zipfile.ZipFile(out, "w") as z:
        z.writestr(info, "hi\n")
)";

std::string hex_of(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// Every way a writer tells, or leaves to guess, how its names are encoded.
TEST(ZipArchiveReader, NamesAsTheirWritersMeantThem) {
  ScratchFolder scratch;
  const std::string folder = "donn\xC3\xA9""es/", file = folder + "\xC3\xA9t\xC3\xA9.txt";  // données/été.txt
  const std::string cp437_file = "donn\x82""es/\x82t\x82.txt";
  const std::string ascii_file = "donnees/ete.txt";
  // données/été.txt as code page 437 reads its UTF-8 bytes: donn├⌐es/├⌐t├⌐.txt
  const std::string utf8_read_as_cp437 =
      "donn\xE2\x94\x9C\xE2\x8C\x90""es/\xE2\x94\x9C\xE2\x8C\x90t\xE2\x94\x9C\xE2\x8C\x90.txt";
  fs::create_directories(scratch / "tree" / folder);
  write_file(scratch / "tree" / file, "hi\n");

  int made = 0;
  const auto tool_zip = [&](const std::string& command) {
    const fs::path zip = scratch / ("tool" + std::to_string(++made) + ".zip");
    EXPECT_EQ(run("cd '" + (scratch / "tree").string() + "' && " + command + " '" + zip.string() + "' * >/dev/null"), 0)
        << command;
    return zip;
  };
  std::string python_args;  // one Python run makes them all: its start is the slow part
  const auto python_zip = [&](const std::string& stored, const std::string& host, const std::string& extra = "") {
    const fs::path zip = scratch / ("python" + std::to_string(++made) + ".zip");
    python_args += " '" + zip.string() + "' " + hex_of(stored) + " " + host + " '" + hex_of(extra) + "'";
    return zip;
  };
  const auto crafted_zip = [&](const std::string& stored, uint8_t host, const std::string& extra,
                               bool utf8_flag = false, bool zip64 = false) {
    RawEntry entry = stored_entry(stored, "hi\n");
    entry.version_made_by = static_cast<uint16_t>((host << 8) | 20);
    entry.flags = utf8_flag ? 0x0800 : 0;
    entry.extra = extra;
    entry.zip64 = zip64;
    const fs::path zip = scratch / ("crafted" + std::to_string(++made) + ".zip");
    write_file(zip, zip_of({std::move(entry)}));
    return zip;
  };

  constexpr uint8_t kDos = 0, kUnix = 3;
  struct Case {
    const char* writer;
    fs::path zip;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"Info-ZIP zip", tool_zip("LC_ALL=C.UTF-8 zip -qr"), {folder, file}},
      {"7-Zip", tool_zip("7zz a -bd -tzip"), {folder, file}},
      {"Python, flagged", python_zip(file, "flagged"), {file}},
      {"Python, Unicode Path field", python_zip(ascii_file, "0", unicode_path_field(ascii_file, file)), {file}},
      {"Python, stale Unicode Path field", python_zip(ascii_file, "0", unicode_path_field("donnees/ete.md", file)),
       {ascii_file}},
      {"Python, Unix", python_zip(file, "3"), {file}},
      {"Python, Unix, not UTF-8", python_zip(cp437_file, "3"), {file}},
      {"Python, macOS", python_zip(file, "19"), {file}},
      // UTF-8 under the DOS host without the flag, as `zip -k` and Windows set to UTF-8 write it.
      {"Info-ZIP zip -k", tool_zip("LC_ALL=C.UTF-8 zip -qrk"),
       {"DONN\xC3\xA9""ES/", "DONN\xC3\xA9""ES/\xC3\xA9T\xC3\xA9.TXT"}},
      {"Python, DOS", python_zip(file, "0"), {file}},
      {"Python, DOS, ASCII", python_zip(ascii_file, "0"), {ascii_file}},
      {"Python, DOS, code page 437", python_zip(cp437_file, "0"), {file}},
      {"Python, NTFS", python_zip(file, "10"), {utf8_read_as_cp437}},
      {"Python, VFAT", python_zip(file, "11"), {utf8_read_as_cp437}},
      {"crafted, flagged on DOS", crafted_zip(file, kDos, "", /*utf8_flag=*/true), {file}},
      {"crafted, Unicode Path field after ZIP64 sizes",
       crafted_zip(ascii_file, kDos, unicode_path_field(ascii_file, file), false, /*zip64=*/true), {file}},
      {"crafted, overlong Unicode Path field after ZIP64 sizes",
       crafted_zip(ascii_file, kUnix, extra_field(0x7075, "\x01", 40), false, /*zip64=*/true), {ascii_file}},
  };
  ASSERT_EQ(run_python(scratch.path(), kPythonNameWriter, python_args), 0);
  for (const Case& c : cases) {
    Result<std::vector<std::string>> names = read_entry_names(c.zip);
    ASSERT_TRUE(names.ok()) << c.writer << ": " << names.error();
    EXPECT_EQ(*names, c.names) << c.writer;
  }

  // Unpacked under the names that every other unzip tool shows.
  ASSERT_TRUE(extract_zip(cases[0].zip, scratch / "out").ok());
  EXPECT_EQ(read_file(scratch / "out" / file), "hi\n");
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
