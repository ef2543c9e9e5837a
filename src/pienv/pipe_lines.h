#pragma once
// The common body of output reader threads: read a pipe in large chunks, cut it
// into lines at each LF (the LF stays on the line; the last piece is delivered even without
// one), clean each line and pass the batch of one read to the channel.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "pienv/line_channel.h"

namespace pelk {

// One read takes what a full pipe holds, so a chatty child costs few wake-ups.
constexpr std::size_t kPipeReadBytes = 64 * 1024;

// clean: std::string(std::string_view raw_line). Closes fd and signs off from the channel.
template <class Clean>
void read_lf_lines(int fd, LineChannel& channel, Clean clean) {
  char buffer[kPipeReadBytes];
  std::string partial;
  std::vector<std::string> batch;
  bool receiver_there = true;
  while (receiver_there) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::string_view chunk(buffer, static_cast<std::size_t>(n));
    while (!chunk.empty()) {
      const void* lf = std::memchr(chunk.data(), '\n', chunk.size());
      if (!lf) {
        partial.append(chunk);
        break;
      }
      std::size_t len = static_cast<const char*>(lf) - chunk.data() + 1;
      if (partial.empty()) {
        batch.push_back(clean(chunk.substr(0, len)));
      } else {
        partial.append(chunk.substr(0, len));
        batch.push_back(clean(partial));
        partial.clear();
      }
      chunk.remove_prefix(len);
    }
    if (!batch.empty()) receiver_there = channel.send(batch);
  }
  if (receiver_there && !partial.empty()) {
    batch.push_back(clean(partial));
    channel.send(batch);
  }
  ::close(fd);
  channel.producer_done();
}

// Removes every occurrence of c.
inline void erase_char(std::string& text, char c) {
  if (text.find(c) == std::string::npos) return;
  std::erase(text, c);
}

// Drops the CR and LF characters at the end, then keeps only what follows the last CR left.
inline void keep_final_redraw(std::string& text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  auto cr = text.rfind('\r');
  if (cr != std::string::npos) text.erase(0, cr + 1);
}

}  // namespace pelk
