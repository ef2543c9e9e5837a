#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/zip/byte_source.h"
#include "util/zip/compressed_input.h"
#include "util/zip/entry_decoder.h"
#include "util/zip/zip_test_support.h"

namespace pelk::zip {
namespace {

// Writes a deflate bit stream by hand, with fixed Huffman codes, so the test can use what
// only Deflate64 has and encoders rarely emit: length code 285 with 16 extra bits and
// distance codes 30 and 31.
class BitWriter {
 public:
  void bits(uint32_t value, unsigned count) {
    for (unsigned i = 0; i < count; ++i) put((value >> i) & 1);
  }
  // Huffman codes go most significant bit first.
  void code(uint32_t value, unsigned count) {
    for (unsigned i = count; i-- > 0;) put((value >> i) & 1);
  }
  void align() {
    while (used_ != 0) put(0);
  }
  void byte(uint8_t value) { bits(value, 8); }
  std::string& bytes() { return out_; }

  void fixed_symbol(unsigned symbol) {
    if (symbol < 144) code(0x30 + symbol, 8);
    else if (symbol < 256) code(0x190 + symbol - 144, 9);
    else if (symbol < 280) code(symbol - 256, 7);
    else code(0xC0 + symbol - 280, 8);
  }

 private:
  void put(unsigned bit) {
    if (used_ == 0) out_ += '\0';
    out_.back() = static_cast<char>(out_.back() | (bit << used_));
    used_ = (used_ + 1) % 8;
  }
  std::string out_;
  unsigned used_ = 0;
};

// Decodes `stream` in small reads, so decoding stops and resumes many times.
Result<std::string> decode(const std::string& stream) {
  MemorySource source(stream);
  CompressedInput input(source, 0, stream.size());
  std::unique_ptr<EntryDecoder> decoder = make_deflate64_decoder(input);
  std::string out;
  unsigned char buffer[777];
  for (;;) {
    Result<size_t> got = decoder->read(buffer, sizeof buffer);
    if (!got) return std::move(got).take_error();
    if (*got == 0) return out;
    out.append(reinterpret_cast<char*>(buffer), *got);
  }
}

struct Match {
  unsigned length_extra;    // with length code 285: length = 3 + extra
  unsigned distance_code;   // 30 or 31 (or 0 for distance 1)
  unsigned distance_extra;  // 14 bits for codes 30 and 31
};

// A stored block of random history, then a fixed block of long matches.
struct Sample {
  std::string stream;
  std::string expected;
};

Sample long_match_sample(const std::vector<Match>& matches) {
  Sample sample;
  BitWriter writer;
  const std::string history = testing::random_bytes(50000, 7);
  writer.bits(0, 1);  // not final
  writer.bits(0, 2);  // stored
  writer.align();
  writer.bits(50000, 16);
  writer.bits(50000 ^ 0xFFFF, 16);
  for (char c : history) writer.byte(static_cast<uint8_t>(c));
  sample.expected = history;

  writer.bits(1, 1);  // final
  writer.bits(1, 2);  // fixed codes
  for (const Match& m : matches) {
    writer.fixed_symbol(285);
    writer.bits(m.length_extra, 16);
    writer.code(m.distance_code, 5);
    size_t distance = 1;
    if (m.distance_code == 30) distance = 32769 + m.distance_extra;
    if (m.distance_code == 31) distance = 49153 + m.distance_extra;
    if (m.distance_code >= 30) writer.bits(m.distance_extra, 14);
    for (size_t i = 0; i < 3 + m.length_extra; ++i)
      sample.expected += sample.expected[sample.expected.size() - distance];
  }
  writer.fixed_symbol('A');
  sample.expected += 'A';
  writer.fixed_symbol(256);
  sample.stream = writer.bytes();
  return sample;
}

TEST(ZipDeflate64, DecodesLongLengthsAndFarDistances) {
  // Lengths up to 65,538 and distances up to 65,536, long enough to slide the window.
  Sample sample = long_match_sample({{39997, 31, 500},
                                     {65535, 30, 100},
                                     {65535, 31, 16383},
                                     {0, 30, 0},
                                     {65535, 0, 0},
                                     {65535, 31, 12345},
                                     {1000, 30, 16383}});
  Result<std::string> decoded = decode(sample.stream);
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  ASSERT_EQ(decoded->size(), sample.expected.size());
  EXPECT_TRUE(*decoded == sample.expected);
}

TEST(ZipDeflate64, RefusesBrokenStreams) {
  const Sample good = long_match_sample({{100, 31, 0}});
  struct Case {
    const char* what;
    std::string stream;
    const char* error;
  };
  std::vector<Case> cases;
  cases.push_back({"cut short", good.stream.substr(0, good.stream.size() - 3), "ends early"});
  cases.push_back({"cut inside the stored block", good.stream.substr(0, 1000), "ends early"});
  cases.push_back({"nothing at all", "", "ends early"});
  {
    BitWriter w;
    w.bits(1, 1);
    w.bits(3, 2);  // block type 3 does not exist
    cases.push_back({"reserved block type", w.bytes(), "invalid"});
  }
  {
    BitWriter w;
    w.bits(1, 1);
    w.bits(1, 2);
    w.fixed_symbol('x');
    w.fixed_symbol(285);
    w.bits(10, 16);
    w.code(31, 5);  // 49,153 bytes back, with one byte written
    w.bits(0, 14);
    w.fixed_symbol(256);
    cases.push_back({"distance before the start", w.bytes(), "invalid"});
  }
  {
    BitWriter w;
    w.bits(1, 1);
    w.bits(1, 2);
    w.fixed_symbol(286);  // no such length code
    cases.push_back({"length code 286", w.bytes(), "invalid"});
  }
  {
    BitWriter w;
    w.bits(1, 1);
    w.bits(0, 2);
    w.align();
    w.bits(5, 16);
    w.bits(5, 16);  // not the complement
    cases.push_back({"stored length check", w.bytes(), "invalid"});
  }
  {
    BitWriter w;
    w.bits(1, 1);
    w.bits(2, 2);  // dynamic codes
    w.bits(0, 5);
    w.bits(0, 5);
    w.bits(15, 4);
    for (int i = 0; i < 19; ++i) w.bits(1, 3);  // 19 codes of one bit: over-subscribed
    cases.push_back({"over-subscribed code lengths", w.bytes(), "invalid"});
  }
  for (const Case& c : cases) {
    Result<std::string> decoded = decode(c.stream);
    ASSERT_FALSE(decoded.ok()) << c.what;
    EXPECT_NE(decoded.error().find(c.error), std::string::npos) << c.what << ": " << decoded.error();
  }
}

}  // namespace
}  // namespace pelk::zip
