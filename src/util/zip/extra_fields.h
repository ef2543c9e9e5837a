#pragma once
// The extra fields of a directory record: blocks of a 16-bit id, a 16-bit size and that many
// bytes. Writers pad them and archives arrive damaged, so a block that claims more than is
// left ends the walk rather than being read past the end.
#include <cstdint>
#include <optional>
#include <string_view>

namespace pelk::zip {

constexpr uint16_t kZip64ExtraId = 0x0001;
constexpr uint16_t kUnicodePathExtraId = 0x7075;

// The data of the first whole field with this id.
std::optional<std::string_view> find_extra_field(std::string_view extra, uint16_t id);

}  // namespace pelk::zip
