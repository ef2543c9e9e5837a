#include "engine/output_lines.h"

#include "platform/pipe_lines.h"
#include "util/text.h"

namespace pelk::engine {

namespace {

// strip_ansi on text[from...], in place: the result is never longer, so writing never
// overtakes reading.
void strip_ansi_from(std::string& text, std::size_t from) {
  if (text.find('\x1b', from) == std::string::npos) return;
  std::string_view in(text);
  std::size_t out = from;
  std::size_t i = from;
  while (i < in.size()) {
    if (in[i] != '\x1b') {
      text[out++] = in[i++];
      continue;
    }
    ++i;
    if (i >= in.size()) break;
    char32_t next = next_scalar(in, i);
    if (next != U'[') continue;
    while (i < in.size()) {
      char32_t c = next_scalar(in, i);
      if (c >= 0x40 && c <= 0x7E) break;
    }
  }
  text.resize(out);
}

void append_clean_step_line(std::string_view raw, std::string& out) {
  if (append_plain_line(raw, out)) return;
  std::size_t from = out.size();
  append_lossy_utf8(out, raw);
  // UTF-16 output (wsl.exe) carries a NUL after every CR and LF: drop NULs first, or the
  // text after the last CR would be a lone NUL and the line would reach the log empty.
  erase_char(out, '\0', from);
  keep_final_redraw(out, from);
  strip_ansi_from(out, from);
}

}  // namespace

std::string strip_ansi(std::string_view text) {
  std::string out(text);
  strip_ansi_from(out, 0);
  return out;
}

std::string clean_step_line(std::string_view raw) {
  std::string out;
  append_clean_step_line(raw, out);
  return out;
}

namespace {

std::string clean_piece(const std::string& piece) {
  std::string text = lossy_utf8(piece);
  erase_char(text, '\0');
  return strip_ansi(text);
}

void read_image_maker_lines(UniqueFd fd, LineChannel& channel, const ReadStop* stop) {
  PipeSource pipe(std::move(fd), stop);
  char buffer[4096];
  std::string piece;
  std::string pending;
  bool has_pending = false;
  LineBatch batch;
  bool receiver_there = true;
  while (receiver_there) {
    std::size_t n = pipe.read(buffer, sizeof buffer);
    if (n == 0) break;
    for (std::size_t k = 0; k < n; ++k) {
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
        batch.text() += kProgressOnly;
        batch.push_back(text);
        pending = std::move(text);
        has_pending = true;
      } else if (!blank) {
        batch.push_back(text);
        has_pending = false;
      } else if (has_pending) {
        batch.push_back(pending);
        has_pending = false;
      }
    }
    if (!batch.empty()) receiver_there = channel.send(batch);
  }
  if (receiver_there && !piece.empty()) {
    batch.push_back(clean_piece(piece));
    channel.send(batch);
  }
  channel.producer_done();
}

}  // namespace

void read_pipe_lines(UniqueFd fd, LineChannel& channel, bool image_maker, const ReadStop* stop) {
  if (image_maker)
    read_image_maker_lines(std::move(fd), channel, stop);
  else
    read_lf_lines(std::move(fd), channel, append_clean_step_line, stop);
}

}  // namespace pelk::engine
