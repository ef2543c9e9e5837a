#pragma once
// The records that more than one part of the reader looks at: how each begins and how long
// its fixed part is.
#include <cstddef>
#include <cstdint>

namespace pelk::zip {

constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr size_t kLocalHeaderSize = 30;
constexpr uint32_t kDirectorySignature = 0x02014b50;
constexpr size_t kDirectoryRecordSize = 46;

}  // namespace pelk::zip
