/*
 * Walks the 4-byte id and size headers of the extra-field blocks and returns the data of the first
 * whole block with the wanted id. A block whose size runs past the end stops the walk.
 */
#include "util/zip/extra_fields.h"

#include "util/zip/little_endian.h"

namespace pelk::zip {

std::optional<std::string_view> find_extra_field(std::string_view extra, uint16_t id) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(extra.data());
  size_t at = 0;
  while (extra.size() - at >= 4) {
    const uint16_t field_id = le16(bytes + at);
    const size_t size = le16(bytes + at + 2);
    at += 4;
    if (size > extra.size() - at) break;
    if (field_id == id) return extra.substr(at, size);
    at += size;
  }
  return std::nullopt;
}

}  // namespace pelk::zip
