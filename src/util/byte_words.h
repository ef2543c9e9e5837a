#pragma once
// Long texts (tool output, event batches of megabytes) are scanned eight bytes at a time:
// a word is looked at as a whole, and only a word that holds a byte of interest is looked
// at byte by byte.
#include <cstdint>
#include <cstring>

namespace pelk::byte_words {

constexpr std::uint64_t kOnes = 0x0101010101010101;
constexpr std::uint64_t kHighs = 0x8080808080808080;

// The eight bytes at p, which need not be aligned.
inline std::uint64_t load(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}

// Nonzero when some byte of word is below n (n at most 0x80).
constexpr std::uint64_t has_below(std::uint64_t word, std::uint64_t n) { return (word - kOnes * n) & ~word & kHighs; }

// Nonzero when some byte of word is c.
constexpr std::uint64_t has_byte(std::uint64_t word, unsigned char c) { return has_below(word ^ (kOnes * c), 1); }

// Nonzero when some byte of word is 0x80 or above.
constexpr std::uint64_t has_high_byte(std::uint64_t word) { return word & kHighs; }

}  // namespace pelk::byte_words
