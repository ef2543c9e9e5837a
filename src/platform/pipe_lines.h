#pragma once
// The common body of output reader threads: read a pipe in large chunks, cut it
// into lines at each LF (the LF stays on the line; the last piece is delivered even without
// one), clean each line into the batch's text and pass the batch of one read to the channel.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/line_channel.h"
#include "platform/pipe_source.h"
#include "util/byte_words.h"
#include "util/text.h"

namespace pelk {

// One read takes what a full pipe holds, so a chatty child costs few wake-ups.
constexpr std::size_t kPipeReadBytes = 64 * 1024;

// clean: void(std::string_view raw_line, std::string& out), appending the cleaned line to
// out. Reads until the pipe ends or stop (when given) is triggered, then closes the pipe and
// signs off from the channel.
template <class Clean>
void read_lf_lines(UniqueFd fd, LineChannel& channel, Clean clean, const ReadStop* stop = nullptr) {
  PipeSource pipe(std::move(fd), stop);
  char buffer[kPipeReadBytes];
  std::string partial;
  LineBatch batch;
  bool receiver_there = true;
  while (receiver_there) {
    std::size_t n = pipe.read(buffer, sizeof buffer);
    if (n == 0) break;
    std::string_view chunk(buffer, n);
    while (!chunk.empty()) {
      const void* lf = std::memchr(chunk.data(), '\n', chunk.size());
      if (!lf) {
        partial.append(chunk);
        break;
      }
      std::size_t len = static_cast<const char*>(lf) - chunk.data() + 1;
      if (partial.empty()) {
        clean(chunk.substr(0, len), batch.text());
      } else {
        partial.append(chunk.substr(0, len));
        clean(partial, batch.text());
        partial.clear();
      }
      batch.end_line();
      chunk.remove_prefix(len);
    }
    if (!batch.empty()) receiver_there = channel.send(batch);
  }
  if (receiver_there && !partial.empty()) {
    clean(partial, batch.text());
    batch.end_line();
    channel.send(batch);
  }
  channel.producer_done();
}

// Most output is ASCII without NUL, CR or escape sequences: such a raw line only loses its
// LF. Appends it so and answers true; answers false, appending nothing, for any other line.
// Every line passes here, so it looks at eight bytes at a time.
inline bool append_plain_line(std::string_view raw, std::string& out) {
  using namespace byte_words;
  std::size_t i = 0;
  for (; i + 8 <= raw.size(); i += 8) {
    std::uint64_t w = load(raw.data() + i);
    if (has_high_byte(w) | has_byte(w, '\0') | has_byte(w, '\r') | has_byte(w, '\x1b')) return false;
  }
  for (; i < raw.size(); ++i) {
    auto c = static_cast<unsigned char>(raw[i]);
    if (c == '\0' || c == '\r' || c == '\x1b' || c >= 0x80) return false;
  }
  if (!raw.empty() && raw.back() == '\n') raw.remove_suffix(1);
  out.append(raw);
  return true;
}

// Appends bytes as UTF-8, invalid sequences replaced.
inline void append_lossy_utf8(std::string& out, std::string_view bytes) {
  if (is_valid_utf8(bytes))
    out.append(bytes);
  else
    out += lossy_utf8(bytes);
}

// Removes every occurrence of c from text[from...].
inline void erase_char(std::string& text, char c, std::size_t from = 0) {
  auto first = text.find(c, from);
  if (first == std::string::npos) return;
  text.erase(std::remove(text.begin() + static_cast<std::ptrdiff_t>(first), text.end(), c), text.end());
}

// The text without the CR and LF characters at its end, and of what is left only what
// follows the last CR.
inline std::string_view final_redraw(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
#ifdef __GLIBC__
  // Redrawn progress bars make long lines: the C library looks back many bytes at a time.
  if (const void* cr = ::memrchr(text.data(), '\r', text.size()))
    text.remove_prefix(static_cast<std::size_t>(static_cast<const char*>(cr) - text.data()) + 1);
#else
  if (auto cr = text.rfind('\r'); cr != std::string_view::npos) text.remove_prefix(cr + 1);
#endif
  return text;
}

// final_redraw on text[from...], in place.
inline void keep_final_redraw(std::string& text, std::size_t from = 0) {
  std::string_view kept = final_redraw(std::string_view(text).substr(from));
  std::size_t start = static_cast<std::size_t>(kept.data() - text.data());
  text.resize(start + kept.size());
  text.erase(from, start - from);
}

}  // namespace pelk
