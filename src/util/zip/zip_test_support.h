#pragma once
// Helpers for the zip tests: a scratch folder, files, and a writer of hand-made archives for
// the cases no ordinary tool writes (lying headers, odd methods, ZIP64 claims).
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace pelk::zip::testing {

namespace fs = std::filesystem;

class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "pelk-zip-XXXXXX").string();
    if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

inline void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs a shell command line made by the test itself; answers its exit status.
inline int run(const std::string& command) { return std::system(command.c_str()); }

// Runs a Python script (given as text) with `args`.
inline int run_python(const fs::path& folder, const std::string& script, const std::string& args) {
  fs::path file = folder / "make_zip.py";
  write_file(file, script);
  return run("python3 '" + file.string() + "' " + args);
}

inline std::string random_bytes(size_t count, uint32_t seed) {
  std::mt19937 generator(seed);
  std::string out(count, '\0');
  for (char& c : out) c = static_cast<char>(generator() & 0xFF);
  return out;
}

// Text that compresses well but not trivially.
inline std::string sample_text(size_t count) {
  std::string out;
  for (unsigned i = 0; out.size() < count; ++i)
    out += "line " + std::to_string(i) + ": the quick brown fox jumps over " +
           std::to_string(i * 7919 % 1000) + " lazy dogs\n";
  out.resize(count);
  return out;
}

inline uint32_t crc_of(const std::string& data) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

inline std::string deflate_raw(const std::string& data) {
  z_stream stream{};
  deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, data.size()) + 16, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// One entry as it will be written; the defaults make a sound stored entry.
struct RawEntry {
  std::string name;
  std::string payload;  // the bytes written as the entry's data, already compressed
  uint16_t method = 0;
  uint32_t crc = 0;
  uint64_t size = 0;  // the declared uncompressed size
  uint16_t flags = 0;
  uint16_t version_made_by = (3 << 8) | 20;  // Unix
  uint32_t external_attributes = 0100644u << 16;
  bool zip64 = false;            // sizes and offset in a ZIP64 extra field
  bool data_descriptor = false;  // sizes after the data, zeros in the local header
  std::optional<uint64_t> declared_compressed_size;
  std::optional<uint64_t> local_offset;  // pretend the local header is elsewhere
  std::string extra;  // further extra fields, after the ZIP64 one, in both headers
};

inline RawEntry stored_entry(std::string name, std::string data) {
  RawEntry entry;
  entry.name = std::move(name);
  entry.crc = crc_of(data);
  entry.size = data.size();
  entry.payload = std::move(data);
  return entry;
}

inline RawEntry deflated_entry(std::string name, const std::string& data) {
  RawEntry entry;
  entry.name = std::move(name);
  entry.method = 8;
  entry.crc = crc_of(data);
  entry.size = data.size();
  entry.payload = deflate_raw(data);
  return entry;
}

class ZipWriter {
 public:
  void add(RawEntry entry) { entries_.push_back(std::move(entry)); }
  // Ends the archive with the ZIP64 end record and locator, the classic end record's fields
  // all saturated.
  void use_zip64_end_records() { zip64_end_records_ = true; }

  // The archive's bytes. The end record's offset is remembered for tests that patch it.
  std::string bytes() {
    std::string out, directory;
    std::vector<uint64_t> offsets;
    for (const RawEntry& e : entries_) {
      offsets.push_back(out.size());
      const uint64_t compressed = e.declared_compressed_size.value_or(e.payload.size());
      std::string extra;
      if (e.zip64) {
        put16(extra, 1);
        put16(extra, 16);
        put64(extra, e.size);
        put64(extra, compressed);
      }
      extra += e.extra;
      put32(out, 0x04034b50);
      put16(out, e.zip64 ? 45 : 20);
      put16(out, e.flags | (e.data_descriptor ? 8 : 0));
      put16(out, e.method);
      put32(out, 0);  // time and date
      put32(out, e.data_descriptor ? 0 : e.crc);
      put32(out, e.data_descriptor ? 0 : (e.zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(compressed)));
      put32(out, e.data_descriptor ? 0 : (e.zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(e.size)));
      put16(out, static_cast<uint16_t>(e.name.size()));
      put16(out, static_cast<uint16_t>(extra.size()));
      out += e.name + extra + e.payload;
      if (e.data_descriptor) {
        put32(out, 0x08074b50);
        put32(out, e.crc);
        put32(out, static_cast<uint32_t>(compressed));
        put32(out, static_cast<uint32_t>(e.size));
      }
    }
    const uint64_t directory_offset = out.size();
    for (size_t i = 0; i < entries_.size(); ++i) {
      const RawEntry& e = entries_[i];
      const uint64_t compressed = e.declared_compressed_size.value_or(e.payload.size());
      const uint64_t offset = e.local_offset.value_or(offsets[i]);
      std::string extra;
      if (e.zip64) {
        put16(extra, 1);
        put16(extra, 24);
        put64(extra, e.size);
        put64(extra, compressed);
        put64(extra, offset);
      }
      extra += e.extra;
      put32(directory, 0x02014b50);
      put16(directory, e.version_made_by);
      put16(directory, e.zip64 ? 45 : 20);
      put16(directory, e.flags | (e.data_descriptor ? 8 : 0));
      put16(directory, e.method);
      put32(directory, 0);
      put32(directory, e.crc);
      put32(directory, e.zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(compressed));
      put32(directory, e.zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(e.size));
      put16(directory, static_cast<uint16_t>(e.name.size()));
      put16(directory, static_cast<uint16_t>(extra.size()));
      put16(directory, 0);  // comment
      put16(directory, 0);  // disk
      put16(directory, 0);  // internal attributes
      put32(directory, e.external_attributes);
      put32(directory, e.zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(offset));
      directory += e.name + extra;
    }
    out += directory;
    if (zip64_end_records_) {
      const uint64_t record_offset = out.size();
      put32(out, 0x06064b50);
      put64(out, 44);  // the record's size after its first 12 bytes
      put16(out, (3 << 8) | 45);  // made on Unix
      put16(out, 45);
      put32(out, 0);
      put32(out, 0);
      put64(out, entries_.size());
      put64(out, entries_.size());
      put64(out, directory.size());
      put64(out, directory_offset);
      put32(out, 0x07064b50);
      put32(out, 0);
      put64(out, record_offset);
      put32(out, 1);
    }
    end_offset_ = out.size();
    const bool saturate = zip64_end_records_;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, saturate ? 0xFFFF : static_cast<uint16_t>(entries_.size()));
    put16(out, saturate ? 0xFFFF : static_cast<uint16_t>(entries_.size()));
    put32(out, saturate ? 0xFFFFFFFF : static_cast<uint32_t>(directory.size()));
    put32(out, saturate ? 0xFFFFFFFF : static_cast<uint32_t>(directory_offset));
    put16(out, 0);
    return out;
  }

  size_t end_offset() const { return end_offset_; }

  static void put16(std::string& s, uint64_t v) {
    for (int i = 0; i < 2; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  static void put32(std::string& s, uint64_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  static void put64(std::string& s, uint64_t v) {
    for (int i = 0; i < 8; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  static void patch32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  static void patch16(std::string& s, size_t at, uint16_t v) {
    for (int i = 0; i < 2; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  }

 private:
  std::vector<RawEntry> entries_;
  bool zip64_end_records_ = false;
  size_t end_offset_ = 0;
};

// One extra field: its id, its size and the data. The size is the data's unless `declared`.
inline std::string extra_field(uint16_t id, const std::string& data,
                               std::optional<uint16_t> declared = std::nullopt) {
  std::string out;
  ZipWriter::put16(out, id);
  ZipWriter::put16(out, declared.value_or(static_cast<uint16_t>(data.size())));
  return out + data;
}

// The Info-ZIP Unicode Path field that names the entry stored as `stored_name` `utf8_name`.
inline std::string unicode_path_field(const std::string& stored_name, const std::string& utf8_name,
                                      uint8_t version = 1) {
  std::string data(1, static_cast<char>(version));
  ZipWriter::put32(data, crc_of(stored_name));
  return extra_field(0x7075, data + utf8_name);
}

inline std::string zip_of(std::vector<RawEntry> entries) {
  ZipWriter writer;
  for (RawEntry& e : entries) writer.add(std::move(e));
  return writer.bytes();
}

}  // namespace pelk::zip::testing
