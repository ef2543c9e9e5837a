// libFuzzer target: any bytes as an archive. Lists the entries, cleans their names, and
// decodes every entry to its end, which runs every codec and every check on hostile input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "util/zip/entry_path.h"
#include "util/zip/zip_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pelk::zip;
  pelk::Result<ZipArchive> archive =
      ZipArchive::open_bytes(std::string(reinterpret_cast<const char*>(data), size));
  if (!archive) return 0;
  unsigned char buffer[4096];
  for (size_t i = 0; i < archive->entries().size(); ++i) {
    (void)safe_entry_path(archive->entries()[i].name);
    (void)archive->check_entry(i);
    pelk::Result<EntryReader> reader = archive->open_entry(i);
    if (!reader) continue;
    // Bounded so that a small input declaring a huge entry cannot stall the fuzzer.
    for (size_t total = 0; total < (64u << 20);) {
      pelk::Result<size_t> got = reader->read(buffer, sizeof buffer);
      if (!got || *got == 0) break;
      total += *got;
    }
  }
  return 0;
}
