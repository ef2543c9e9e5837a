#include "util/zip/entry_name_text.h"

#include <zlib.h>

#include <cstdint>
#include <optional>

#include "util/text.h"
#include "util/zip/extra_fields.h"
#include "util/zip/little_endian.h"

namespace pelk::zip {

namespace {

// Code page 437, bytes 0x80 to 0xFF; the lower half is ASCII.
constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
    0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
    0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1,
    0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
    0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
    0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
    0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
    0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
    0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0,
    0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Length of the valid UTF-8 sequence at `i`, or 0 when it is not one
// (overlong forms, surrogates and values past U+10FFFF are not).
size_t valid_sequence_length(std::string_view s, size_t i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  size_t need;
  uint32_t code;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    code = lead & 0x07;
  } else {
    return 0;
  }
  if (s.size() - i <= need) return 0;
  for (size_t k = 1; k <= need; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  if ((need == 2 && code < 0x800) || (need == 3 && code < 0x10000) || code > 0x10FFFF ||
      (code >= 0xD800 && code <= 0xDFFF))
    return 0;
  return need + 1;
}

bool holds_multibyte_sequence(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

// The Info-ZIP Unicode Path field: version 1, the CRC-32 of the stored name it stands for,
// then that name in UTF-8. A field written for other bytes is stale (a tool renamed the entry
// without it) and is ignored, as is anything malformed.
std::optional<std::string_view> unicode_path_name(const StoredName& name) {
  std::optional<std::string_view> field = find_extra_field(name.extra, kUnicodePathExtraId);
  constexpr size_t kHeaderSize = 5;
  if (!field || field->size() <= kHeaderSize || (*field)[0] != 1) return std::nullopt;
  const uint32_t stored_crc = le32(reinterpret_cast<const unsigned char*>(field->data()) + 1);
  const auto name_crc = static_cast<uint32_t>(crc32(
      0, reinterpret_cast<const Bytef*>(name.bytes.data()), static_cast<uInt>(name.bytes.size())));
  std::string_view text = field->substr(kHeaderSize);
  if (stored_crc != name_crc || !is_valid_utf8(text)) return std::nullopt;
  return text;
}

// Invalid sequences become U+FFFD byte by byte.
std::string cleaned_utf8(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size();) {
    size_t length = valid_sequence_length(raw, i);
    if (length == 0) {
      append_utf8(out, 0xFFFD);
      ++i;
    } else {
      out.append(raw.substr(i, length));
      i += length;
    }
  }
  return out;
}

std::string from_code_page_437(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (char c : raw) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80)
      out += c;
    else
      append_utf8(out, kCp437High[byte - 0x80]);
  }
  return out;
}

}  // namespace

std::string decode_entry_name(const StoredName& name) {
  if (name.utf8_flag) return cleaned_utf8(name.bytes);
  if (std::optional<std::string_view> unicode = unicode_path_name(name)) return std::string(*unicode);
  if (name.unix_host && is_valid_utf8(name.bytes)) return std::string(name.bytes);
  // Code page 437 text is rarely valid UTF-8 with a multi-byte sequence in it; ASCII is the
  // same either way.
  if (name.dos_host && is_valid_utf8(name.bytes) && holds_multibyte_sequence(name.bytes))
    return std::string(name.bytes);
  return from_code_page_437(name.bytes);
}

}  // namespace pelk::zip
