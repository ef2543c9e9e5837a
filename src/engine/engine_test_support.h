/*
 * Gives engine tests a sink that keeps every report, both by kind and in one ordered list, plus a
 * holder for the settings, cancel flag and pid that context() passes into a BuildContext. It also
 * has a writer of uncompressed zips whose headers are laid out byte by byte.
 */
#pragma once
// Shared by the engine's tests: a sink that records what a build reports, a context with
// its own cells, and a writer of small stored zips.
#include <zlib.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/build_context.h"
#include "engine/build_logger.h"

namespace pelk::engine::testing {

// Progress text comes from std::to_string, so 25 is recorded as "progress 25.000000".
class RecordingSink : public BuildSink {
 public:
  void log(std::string_view line) override {
    lines.emplace_back(line);
    reports.push_back("line " + std::string(line));
  }
  void stage(std::string_view name) override {
    stages.emplace_back(name);
    reports.push_back("stage " + std::string(name));
  }
  void progress(float pct) override {
    progress_values.push_back(pct);
    reports.push_back("progress " + std::to_string(pct));
  }
  std::vector<std::string> lines, stages;
  std::vector<float> progress_values;
  std::vector<std::string> reports;  // all of them, in order
};

// Cache reuse is off, so flows use per-build paths; proj/1 is created as the build folder, but the
// work folder proj/.work/1 is not.
struct TestContext {
  explicit TestContext(const std::filesystem::path& root) {
    settings.reuseCache = false;
    project_dir = root / "proj";
    std::filesystem::create_directories(project_dir / "1");
  }
  BuildContext context() {
    return BuildContext{project_dir, project_dir / "1", project_dir / ".work" / "1", settings, cancel, pid};
  }
  std::filesystem::path project_dir;
  BuildSettings settings;
  std::atomic<bool> cancel{false};
  std::atomic<std::uint32_t> pid{0};
};

// A zip of stored entries; a name ending in "/" is a folder.
inline void write_stored_zip(const std::filesystem::path& path,
                             const std::vector<std::pair<std::string, std::string>>& entries) {
  // out collects each entry's local header and data, while central collects the directory records,
  // which go after all the data.
  std::string out, central;
  // Values are written little-endian, low byte first, and u32 is built from two u16 writes.
  auto u16 = [](std::string& s, unsigned v) { s += char(v & 0xFF), s += char((v >> 8) & 0xFF); };
  auto u32 = [&](std::string& s, std::uint32_t v) { u16(s, v & 0xFFFF), u16(s, v >> 16); };
  for (const auto& [name, data] : entries) {
    // The CRC is zlib's crc32 over the raw data, which is stored as is, so both sizes are equal.
    std::uint32_t crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    // Where this entry's local header starts; the central record points back to it.
    std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    u32(out, 0x04034b50), u16(out, 20), u16(out, 0x0800), u16(out, 0), u16(out, 0), u16(out, 0x21);
    u32(out, crc), u32(out, data.size()), u32(out, data.size()), u16(out, name.size()), u16(out, 0);
    out += name + data;
    u32(central, 0x02014b50), u16(central, 20), u16(central, 20), u16(central, 0x0800), u16(central, 0);
    u16(central, 0), u16(central, 0x21), u32(central, crc), u32(central, data.size()), u32(central, data.size());
    u16(central, name.size()), u16(central, 0), u16(central, 0), u16(central, 0), u16(central, 0);
    u32(central, 0), u32(central, offset);
    central += name;
  }
  // The central directory starts right after the last entry's data, and the end record gives its
  // size, its offset and the entry count.
  std::uint32_t central_offset = static_cast<std::uint32_t>(out.size());
  out += central;
  u32(out, 0x06054b50), u16(out, 0), u16(out, 0), u16(out, entries.size()), u16(out, entries.size());
  u32(out, central.size()), u32(out, central_offset), u16(out, 0);
  std::filesystem::create_directories(path.parent_path());
  // The temporary stream writes the bytes and closes at the end of the statement.
  std::ofstream(path, std::ios::binary) << out;
}

}  // namespace pelk::engine::testing
