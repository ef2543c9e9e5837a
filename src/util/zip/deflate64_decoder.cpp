// Deflate64 is deflate with a 64 KiB window, length code 285 carrying 16 extra bits
// (lengths 3 to 65,538) and distance codes 30 and 31. No packaged library decodes it.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "util/zip/entry_decoder.h"

namespace pelk::zip {

namespace {

constexpr size_t kWindowSize = 65536;
constexpr size_t kMaxMatch = 65538;
// Decoding stops once this much is in the buffer; the largest match or stored block still
// fits after it, plus 8 bytes that word-sized match copies may write past their end.
constexpr size_t kDecodeLimit = kWindowSize + 256 * 1024;
constexpr size_t kBufferSize = kDecodeLimit + kMaxMatch + 8;

constexpr unsigned kMaxCodeLength = 15;
constexpr unsigned kLiteralTableBits = 10;
constexpr unsigned kDistanceTableBits = 8;
constexpr unsigned kCodeLengthTableBits = 7;

// Table entries: bits 0-4 the bits to consume (for a subtable link: its index bits),
// bits 5-7 the kind, bits 8-12 the extra bits that follow, bits 16-31 the value.
enum Kind : uint32_t { kLiteral = 0, kLength = 1, kEndOfBlock = 2, kLink = 3, kInvalid = 4 };

constexpr uint32_t make_entry(uint32_t kind, uint32_t length, uint32_t extra, uint32_t value) {
  return length | (kind << 5) | (extra << 8) | (value << 16);
}
constexpr uint32_t entry_length(uint32_t e) { return e & 31; }
constexpr uint32_t entry_kind(uint32_t e) { return (e >> 5) & 7; }
constexpr uint32_t entry_extra(uint32_t e) { return (e >> 8) & 31; }
constexpr uint32_t entry_value(uint32_t e) { return e >> 16; }

constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10,  11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
constexpr uint16_t kDistanceBase[32] = {
    1,    2,    3,    4,    5,    7,     9,     13,    17,    25,    33,
    49,   65,   97,   129,  193,  257,   385,   513,   769,   1025,  1537,
    2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr uint8_t kDistanceExtra[32] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,  6,
                                        7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5,
                                          11, 4,  12, 3, 13, 2, 14, 1, 15};

enum class Alphabet { kLiteralLength, kDistance, kCodeLength };

uint32_t symbol_entry(Alphabet alphabet, unsigned symbol, unsigned length) {
  switch (alphabet) {
    case Alphabet::kLiteralLength:
      if (symbol < 256) return make_entry(kLiteral, length, 0, symbol);
      if (symbol == 256) return make_entry(kEndOfBlock, length, 0, 0);
      if (symbol <= 285)
        return make_entry(kLength, length, kLengthExtra[symbol - 257], kLengthBase[symbol - 257]);
      return make_entry(kInvalid, length, 0, 0);
    case Alphabet::kDistance:
      return make_entry(kLength, length, kDistanceExtra[symbol], kDistanceBase[symbol]);
    case Alphabet::kCodeLength:
      return make_entry(kLiteral, length, 0, symbol);
  }
  return make_entry(kInvalid, length, 0, 0);
}

unsigned reverse_bits(unsigned code, unsigned length) {
  unsigned reversed = 0;
  for (unsigned i = 0; i < length; ++i) {
    reversed = (reversed << 1) | (code & 1);
    code >>= 1;
  }
  return reversed;
}

// A canonical Huffman code as a lookup table on the next `primary_bits` input bits, with
// subtables for longer codes. Codes that are not complete leave invalid entries, which
// fail only when the data actually uses them.
class HuffmanTable {
 public:
  bool build(const uint8_t* lengths, unsigned count, unsigned primary_bits, Alphabet alphabet) {
    primary_bits_ = primary_bits;
    unsigned per_length[kMaxCodeLength + 1] = {};
    for (unsigned i = 0; i < count; ++i) ++per_length[lengths[i]];
    per_length[0] = 0;
    int left = 1;
    for (unsigned length = 1; length <= kMaxCodeLength; ++length) {
      left = (left << 1) - static_cast<int>(per_length[length]);
      if (left < 0) return false;  // over-subscribed
    }
    unsigned next_code[kMaxCodeLength + 2] = {};
    for (unsigned length = 1, code = 0; length <= kMaxCodeLength; ++length) {
      code = (code + per_length[length - 1]) << 1;
      next_code[length] = code;
    }
    const unsigned primary_size = 1u << primary_bits;
    entries_.assign(primary_size, make_entry(kInvalid, 0, 0, 0));

    // First pass: the longest code behind each primary index decides its subtable's size.
    std::array<unsigned, kMaxCodeLength + 2> codes = {};
    std::copy(std::begin(next_code), std::end(next_code), codes.begin());
    std::vector<uint8_t> longest(primary_size, 0);
    std::vector<unsigned> reversed(count, 0);
    for (unsigned symbol = 0; symbol < count; ++symbol) {
      unsigned length = lengths[symbol];
      if (length == 0) continue;
      reversed[symbol] = reverse_bits(codes[length]++, length);
      if (length > primary_bits) {
        unsigned prefix = reversed[symbol] & (primary_size - 1);
        longest[prefix] = std::max<uint8_t>(longest[prefix], static_cast<uint8_t>(length));
      }
    }
    for (unsigned prefix = 0; prefix < primary_size; ++prefix) {
      if (longest[prefix] == 0) continue;
      unsigned sub_bits = longest[prefix] - primary_bits;
      uint32_t start = static_cast<uint32_t>(entries_.size());
      entries_.resize(entries_.size() + (size_t{1} << sub_bits), make_entry(kInvalid, 0, 0, 0));
      entries_[prefix] = make_entry(kLink, sub_bits, 0, start);
    }
    // Second pass: every code fills the entries whose low bits it matches.
    for (unsigned symbol = 0; symbol < count; ++symbol) {
      unsigned length = lengths[symbol];
      if (length == 0) continue;
      unsigned code = reversed[symbol];
      if (length <= primary_bits) {
        uint32_t entry = symbol_entry(alphabet, symbol, length);
        for (unsigned i = code; i < primary_size; i += 1u << length) entries_[i] = entry;
      } else {
        uint32_t link = entries_[code & (primary_size - 1)];
        unsigned sub_bits = entry_length(link);
        unsigned sub_length = length - primary_bits;
        uint32_t entry = symbol_entry(alphabet, symbol, sub_length);
        for (unsigned i = code >> primary_bits; i < (1u << sub_bits); i += 1u << sub_length)
          entries_[entry_value(link) + i] = entry;
      }
    }
    return true;
  }

  unsigned primary_bits() const { return primary_bits_; }
  const uint32_t* entries() const { return entries_.data(); }

 private:
  unsigned primary_bits_ = 0;
  std::vector<uint32_t> entries_;
};

class Deflate64Decoder final : public EntryDecoder {
 public:
  // The buffer is left uninitialised: it is large, entries may be many and small, and no
  // byte is read before it is written (distances are checked against what was written).
  explicit Deflate64Decoder(CompressedInput& input)
      : input_(input), buffer_(new unsigned char[kBufferSize]) {}

  Result<size_t> read(unsigned char* out, size_t capacity) override {
    if (read_ == write_) {
      if (finished_) return size_t{0};
      if (write_ >= kDecodeLimit) {
        // Keep the last window for back-references and start filling again after it.
        std::memmove(buffer_.get(), buffer_.get() + write_ - kWindowSize, kWindowSize);
        read_ = write_ = kWindowSize;
      }
      Status decoded = decode_some();
      input_.consume(static_cast<size_t>(in_ - input_.data()));
      in_ = in_end_ = nullptr;
      if (!decoded) return std::move(decoded).take_error();
    }
    size_t count = std::min(capacity, write_ - read_);
    std::memcpy(out, buffer_.get() + read_, count);
    read_ += count;
    return count;
  }

 private:
  enum class BlockState { kHeader, kHuffman, kDone };

  // Keeps at least 56 bits in the bit buffer. Past the last input byte it shifts in zero
  // bytes and counts them, so decoding may look ahead; using them is caught by
  // `overran_input`.
  bool refill() {
    if (count_ > 56) return true;
    if (in_end_ - in_ >= 8) {
      uint64_t word;
      std::memcpy(&word, in_, 8);
      // Little-endian load; the bytes only partly taken are loaded again next time.
      bits_ |= word << count_;
      in_ += (63 - count_) >> 3;
      count_ |= 56;
      return true;
    }
    return refill_slowly();
  }

  bool refill_slowly() {
    while (count_ <= 56) {
      if (in_ == in_end_) {
        input_.consume(static_cast<size_t>(in_ - input_.data()));
        Result<bool> more = input_.refill();
        if (!more) {
          io_error_ = more.error();
          return false;
        }
        in_ = input_.data();
        in_end_ = in_ + input_.available();
        if (in_ == in_end_) {
          count_ += 8;
          ++padding_bytes_;
          continue;
        }
      }
      // The byte at in_ may already sit above count_ from a word load; OR-ing it in again at
      // the same place changes nothing.
      bits_ |= static_cast<uint64_t>(*in_++) << count_;
      count_ += 8;
    }
    return true;
  }

  bool overran_input() const { return count_ < padding_bytes_ * 8; }

  uint32_t take_bits(unsigned n) {
    uint32_t value = static_cast<uint32_t>(bits_ & ((uint64_t{1} << n) - 1));
    bits_ >>= n;
    count_ -= n;
    return value;
  }

  // Needs at least 15 bits in the buffer.
  uint32_t decode_symbol(const HuffmanTable& table) {
    const uint32_t* entries = table.entries();
    uint32_t entry = entries[bits_ & ((1u << table.primary_bits()) - 1)];
    if (entry_kind(entry) == kLink) {
      bits_ >>= table.primary_bits();
      count_ -= table.primary_bits();
      entry = entries[entry_value(entry) + (bits_ & ((1u << entry_length(entry)) - 1))];
    }
    bits_ >>= entry_length(entry);
    count_ -= entry_length(entry);
    return entry;
  }

  Status fail_with(const char* phrase) {
    if (!io_error_.empty()) return fail(io_error_);
    return fail(phrase);
  }
  Status invalid() { return fail_with("its Deflate64 data is invalid"); }
  Status truncated() { return fail_with(kTruncatedPhrase); }

  Status decode_some() {
    in_ = input_.data();
    in_end_ = in_ + input_.available();
    while (write_ < kDecodeLimit && state_ != BlockState::kDone) {
      if (state_ == BlockState::kHeader) {
        if (!refill()) return truncated();
        final_block_ = take_bits(1) != 0;
        uint32_t type = take_bits(2);
        if (overran_input()) return truncated();
        Status block;
        if (type == 0)
          block = copy_stored_block();
        else if (type == 1)
          block = use_fixed_tables();
        else if (type == 2)
          block = read_dynamic_tables();
        else
          return invalid();
        if (!block) return block;
        continue;
      }
      if (Status decoded = decode_huffman(); !decoded) return decoded;
    }
    if (state_ == BlockState::kDone) finished_ = true;
    return {};
  }

  void end_block() { state_ = final_block_ ? BlockState::kDone : BlockState::kHeader; }

  Status copy_stored_block() {
    take_bits(count_ % 8);
    if (!refill()) return truncated();
    uint32_t length = take_bits(16);
    uint32_t complement = take_bits(16);
    if (overran_input()) return truncated();
    if ((length ^ 0xFFFF) != complement) return invalid();
    unsigned char* out = buffer_.get() + write_;
    // Whole bytes still in the bit buffer come first.
    while (length > 0 && count_ >= 8) {
      *out++ = static_cast<unsigned char>(take_bits(8));
      --length;
    }
    if (overran_input()) return truncated();
    if (length > 0) {
      // The buffer is empty now; what sits above count_ belongs to bytes copied below.
      bits_ = 0;
      count_ = 0;
      while (length > 0) {
        if (in_ == in_end_) {
          input_.consume(static_cast<size_t>(in_ - input_.data()));
          Result<bool> more = input_.refill();
          if (!more) return fail(more.error());
          in_ = input_.data();
          in_end_ = in_ + input_.available();
          if (in_ == in_end_) return truncated();
        }
        size_t count = std::min<size_t>(length, static_cast<size_t>(in_end_ - in_));
        std::memcpy(out, in_, count);
        out += count;
        in_ += count;
        length -= static_cast<uint32_t>(count);
      }
    }
    write_ = static_cast<size_t>(out - buffer_.get());
    end_block();
    return {};
  }

  Status use_fixed_tables() {
    if (!fixed_built_) {
      uint8_t lengths[288];
      std::fill(lengths, lengths + 144, 8);
      std::fill(lengths + 144, lengths + 256, 9);
      std::fill(lengths + 256, lengths + 280, 7);
      std::fill(lengths + 280, lengths + 288, 8);
      uint8_t distance_lengths[32];
      std::fill(distance_lengths, distance_lengths + 32, 5);
      fixed_literals_.build(lengths, 288, kLiteralTableBits, Alphabet::kLiteralLength);
      fixed_distances_.build(distance_lengths, 32, kDistanceTableBits, Alphabet::kDistance);
      fixed_built_ = true;
    }
    literals_ = &fixed_literals_;
    distances_ = &fixed_distances_;
    state_ = BlockState::kHuffman;
    return {};
  }

  Status read_dynamic_tables() {
    if (!refill()) return truncated();
    const unsigned literal_count = take_bits(5) + 257;
    const unsigned distance_count = take_bits(5) + 1;
    const unsigned code_length_count = take_bits(4) + 4;
    uint8_t code_lengths[19] = {};
    for (unsigned i = 0; i < code_length_count; ++i) {
      if (!refill()) return truncated();
      code_lengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(take_bits(3));
    }
    if (overran_input()) return truncated();
    HuffmanTable code_length_table;
    if (!code_length_table.build(code_lengths, 19, kCodeLengthTableBits, Alphabet::kCodeLength))
      return invalid();

    uint8_t lengths[288 + 32] = {};
    const unsigned total = literal_count + distance_count;
    for (unsigned i = 0; i < total;) {
      if (!refill()) return truncated();
      uint32_t entry = decode_symbol(code_length_table);
      if (entry_kind(entry) != kLiteral) return overran_input() ? truncated() : invalid();
      unsigned symbol = entry_value(entry);
      if (symbol < 16) {
        lengths[i++] = static_cast<uint8_t>(symbol);
        continue;
      }
      uint8_t value = 0;
      unsigned repeat;
      if (symbol == 16) {
        if (i == 0) return invalid();
        value = lengths[i - 1];
        repeat = 3 + take_bits(2);
      } else if (symbol == 17) {
        repeat = 3 + take_bits(3);
      } else {
        repeat = 11 + take_bits(7);
      }
      if (repeat > total - i) return invalid();
      std::fill(lengths + i, lengths + i + repeat, value);
      i += repeat;
    }
    if (overran_input()) return truncated();
    if (lengths[256] == 0) return invalid();  // a block must be able to end
    if (!dynamic_literals_.build(lengths, literal_count, kLiteralTableBits,
                                 Alphabet::kLiteralLength) ||
        !dynamic_distances_.build(lengths + literal_count, distance_count, kDistanceTableBits,
                                  Alphabet::kDistance))
      return invalid();
    literals_ = &dynamic_literals_;
    distances_ = &dynamic_distances_;
    state_ = BlockState::kHuffman;
    return {};
  }

  Status decode_huffman() {
    unsigned char* const base = buffer_.get();
    size_t write = write_;
    Status status;
    while (write < kDecodeLimit) {
      if (!refill()) {
        status = truncated();
        break;
      }
      uint32_t entry = decode_symbol(*literals_);
      uint32_t kind = entry_kind(entry);
      if (kind == kLiteral) {
        base[write++] = static_cast<unsigned char>(entry_value(entry));
        continue;
      }
      if (kind == kEndOfBlock) {
        end_block();
        break;
      }
      if (kind != kLength) {
        status = overran_input() ? truncated() : invalid();
        break;
      }
      // Up to 15 + 16 bits used; the distance code and its extra bits need up to 29 more.
      size_t length = entry_value(entry) + take_bits(entry_extra(entry));
      if (count_ < 29 && !refill()) {
        status = truncated();
        break;
      }
      uint32_t distance_entry = decode_symbol(*distances_);
      if (entry_kind(distance_entry) != kLength) {
        status = overran_input() ? truncated() : invalid();
        break;
      }
      size_t distance = entry_value(distance_entry) + take_bits(entry_extra(distance_entry));
      if (overran_input()) {
        status = truncated();
        break;
      }
      if (distance > write) {
        status = invalid();
        break;
      }
      unsigned char* to = base + write;
      const unsigned char* from = to - distance;
      if (distance >= 8) {
        // Word copies may run up to 7 bytes past the match; the buffer has room for that.
        unsigned char* end = to + length;
        do {
          std::memcpy(to, from, 8);
          to += 8;
          from += 8;
        } while (to < end);
      } else if (distance == 1) {
        std::memset(to, *from, length);
      } else {
        for (size_t i = 0; i < length; ++i) to[i] = from[i];
      }
      write += length;
    }
    if (status && overran_input()) status = truncated();
    write_ = write;
    return status;
  }

  CompressedInput& input_;
  std::unique_ptr<unsigned char[]> buffer_;
  size_t read_ = 0;
  size_t write_ = 0;

  const unsigned char* in_ = nullptr;
  const unsigned char* in_end_ = nullptr;
  uint64_t bits_ = 0;
  unsigned count_ = 0;
  unsigned padding_bytes_ = 0;
  std::string io_error_;

  BlockState state_ = BlockState::kHeader;
  bool final_block_ = false;
  bool finished_ = false;
  bool fixed_built_ = false;
  HuffmanTable fixed_literals_, fixed_distances_, dynamic_literals_, dynamic_distances_;
  const HuffmanTable* literals_ = nullptr;
  const HuffmanTable* distances_ = nullptr;
};

}  // namespace

std::unique_ptr<EntryDecoder> make_deflate64_decoder(CompressedInput& input) {
  return std::make_unique<Deflate64Decoder>(input);
}

}  // namespace pelk::zip
