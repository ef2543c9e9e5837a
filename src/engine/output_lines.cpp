#include "engine/output_lines.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "pienv/pipe_lines.h"
#include "util/text.h"

namespace pelk::engine {

std::string strip_ansi(std::string_view text) {
  if (text.find('\x1b') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '\x1b') {
      out += text[i++];
      continue;
    }
    ++i;
    if (i >= text.size()) break;
    char32_t next = next_scalar(text, i);
    if (next != U'[') continue;
    while (i < text.size()) {
      char32_t c = next_scalar(text, i);
      if (c >= 0x40 && c <= 0x7E) break;
    }
  }
  return out;
}

std::string clean_step_line(std::string_view raw) {
  std::string text = lossy_utf8(raw);
  // UTF-16 output (wsl.exe) carries a NUL after every CR and LF: drop NULs first, or the
  // text after the last CR would be a lone NUL and the line would reach the log empty.
  erase_char(text, '\0');
  keep_final_redraw(text);
  if (text.find('\x1b') != std::string::npos) return strip_ansi(text);
  return text;
}

namespace {

std::string clean_piece(const std::string& piece) {
  std::string text = lossy_utf8(piece);
  erase_char(text, '\0');
  return strip_ansi(text);
}

void read_image_maker_lines(int fd, LineChannel& channel) {
  char buffer[4096];
  std::string piece;
  std::string pending;
  bool has_pending = false;
  std::vector<std::string> batch;
  bool receiver_there = true;
  while (receiver_there) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t k = 0; k < n; ++k) {
      char byte = buffer[k];
      if (byte != '\r' && byte != '\n') {
        piece += byte;
        continue;
      }
      std::string text = clean_piece(piece);
      piece.clear();
      bool blank = trim_whitespace(text).empty();
      if (byte == '\r') {
        if (blank) continue;
        batch.push_back(kProgressOnly + text);
        pending = std::move(text);
        has_pending = true;
      } else if (!blank) {
        batch.push_back(std::move(text));
        has_pending = false;
      } else if (has_pending) {
        batch.push_back(std::move(pending));
        has_pending = false;
      }
    }
    if (!batch.empty()) receiver_there = channel.send(batch);
  }
  if (receiver_there && !piece.empty()) {
    batch.push_back(clean_piece(piece));
    channel.send(batch);
  }
  ::close(fd);
  channel.producer_done();
}

}  // namespace

void read_pipe_lines(int fd, LineChannel& channel, bool image_maker) {
  if (image_maker)
    read_image_maker_lines(fd, channel);
  else
    read_lf_lines(fd, channel, clean_step_line);
}

}  // namespace pelk::engine
