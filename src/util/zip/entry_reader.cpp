/*
 * Streams one zip entry. open() refuses encrypted entries, unsupported methods and stored entries
 * whose two sizes differ. It then builds a State holding the shared source, a copy of the entry, a
 * CompressedInput limited to the compressed bytes, and a decoder that pulls from that input.
 * read() takes decoded bytes from the decoder and counts them against the declared uncompressed
 * size. Unless leave_crc_to_caller() was called, it also folds them into a running CRC-32, which
 * is compared with the recorded one when the decoder reports its end.
 */
#include "util/zip/entry_reader.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

#include "util/zip/central_directory.h"

namespace pelk::zip {

// State sits on the heap, so the addresses that the input and decoder refer to stay fixed when an
// EntryReader is moved. input is built from *source, so source must stay declared before it.
struct EntryReader::State {
  State(std::shared_ptr<ByteSource> source_in, const ZipEntry& entry_in, uint64_t data_offset)
      : source(std::move(source_in)),
        entry(entry_in),
        input(*source, data_offset, entry_in.compressed_size) {}

  std::shared_ptr<ByteSource> source;
  ZipEntry entry;
  CompressedInput input;
  std::unique_ptr<EntryDecoder> decoder;
  uint64_t produced = 0;
  uint32_t crc = 0;
  bool crc_by_caller = false;
  bool ended = false;
};

std::string encrypted_entry_text(const std::string& name) {
  return "\"" + name + "\" in the zip is protected by a password, which is not supported. "
         "Zip the files again without a password";
}

std::string unsupported_method_text(const std::string& name, uint16_t method) {
  return "\"" + name + "\" in the zip uses compression method " + std::to_string(method) +
         ", which is not supported. Zip the files again with ordinary (deflate) compression";
}

// entry_ points into the heap State, so it stays valid across moves of the reader.
EntryReader::EntryReader(std::unique_ptr<State> state)
    : state_(std::move(state)), entry_(&state_->entry) {}

EntryReader::~EntryReader() = default;
EntryReader::EntryReader(EntryReader&&) noexcept = default;
EntryReader& EntryReader::operator=(EntryReader&&) noexcept = default;

Result<EntryReader> EntryReader::open(std::shared_ptr<ByteSource> source, const ZipEntry& entry,
                                      uint64_t data_offset) {
  if (entry.is_encrypted()) return fail(encrypted_entry_text(entry.name));
  if (!is_supported_method(entry.method))
    return fail(unsupported_method_text(entry.name, entry.method));
  // A stored entry is copied as is, so its compressed and uncompressed sizes must be equal.
  if (entry.method == method::kStored && entry.compressed_size != entry.uncompressed_size)
    return fail(damaged_text("the sizes recorded for \"" + entry.name + "\" disagree"));
  auto state = std::make_unique<State>(std::move(source), entry, data_offset);
  // The decoder is made only once the State is on the heap, because it is given references to
  // state->entry and state->input.
  state->decoder = make_entry_decoder(state->entry, state->input);
  return EntryReader(std::move(state));
}

Result<size_t> EntryReader::read(unsigned char* out, size_t capacity) {
  State& s = *state_;
  // ended is set only after the length and CRC checks pass, so later calls return 0 without
  // checking again.
  if (s.ended || capacity == 0) return size_t{0};
  Result<size_t> got = s.decoder->read(out, capacity);
  if (!got)
    return fail(damaged_text("\"" + s.entry.name + "\" cannot be unpacked: " + got.error()));
  const size_t count = *got;
  // A decoder result of 0 means the data has ended. The output must then match the declared size
  // exactly before the CRC is checked.
  if (count == 0) {
    if (s.produced != s.entry.uncompressed_size)
      return fail(damaged_text("\"" + s.entry.name + "\" is shorter than its recorded size"));
    if (!s.crc_by_caller) {
      if (Status checked = check_crc(s.crc); !checked) return std::move(checked).take_error();
    }
    s.ended = true;
    return size_t{0};
  }
  // produced never exceeds the declared size, because it is only increased after this check, so
  // the subtraction cannot wrap. Example: with a size of 10, 8 bytes produced and a count of 3, 3
  // > 2 fails.
  if (count > s.entry.uncompressed_size - s.produced)
    return fail(damaged_text("\"" + s.entry.name + "\" is longer than its recorded size"));
  s.produced += count;
  if (s.crc_by_caller) return count;
  // zlib's crc32 takes a uInt length, so a count above UINT_MAX is fed in parts.
  for (size_t done = 0; done < count;) {
    const uInt part = static_cast<uInt>(std::min<size_t>(count - done, UINT_MAX));
    s.crc = static_cast<uint32_t>(crc32(s.crc, out + done, part));
    done += part;
  }
  return count;
}

void EntryReader::leave_crc_to_caller() { state_->crc_by_caller = true; }

Status EntryReader::check_crc(uint32_t crc) const {
  if (crc != state_->entry.crc32)
    return fail(damaged_text("\"" + state_->entry.name + "\" fails its CRC-32 check"));
  return {};
}

}  // namespace pelk::zip
