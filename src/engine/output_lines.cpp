#include "engine/output_lines.h"

#include <algorithm>
#include <cstring>

#include "platform/pipe_lines.h"
#include "util/text.h"

namespace pelk::engine {

namespace {

// strip_ansi on text[from...], in place: the result is never longer, so writing never
// overtakes reading. Only the character after an ESC is taken as a whole character; the
// end of a "ESC [" sequence is an ASCII byte, and no other byte (nor a piece of a broken
// sequence) is ever taken for one, so the rest goes byte by byte.
void strip_ansi_from(std::string& text, std::size_t from) {
  std::size_t i = text.find('\x1b', from);
  if (i == std::string::npos) return;
  std::string_view in(text);
  std::size_t out = i;
  while (i < in.size()) {
    ++i;  // the ESC
    if (i < in.size() && next_scalar(in, i) == U'[') {
      while (i < in.size()) {
        auto c = static_cast<unsigned char>(in[i++]);
        if (c >= 0x40 && c <= 0x7E) break;
      }
    }
    std::size_t esc = std::min(in.find('\x1b', i), in.size());
    std::memmove(text.data() + out, in.data() + i, esc - i);
    out += esc - i;
    i = esc;
  }
  text.resize(out);
}

void append_clean_step_line(std::string_view raw, std::string& out) {
  if (append_plain_line(raw, out)) return;
  std::size_t from = out.size();
  if (!std::memchr(raw.data(), '\0', raw.size())) {
    // Without NULs the redraws can go first: a CR is never part of a character, so cutting
    // at one changes nothing the UTF-8 repair does, and what is cut need not be copied.
    append_lossy_utf8(out, final_redraw(raw));
  } else {
    append_lossy_utf8(out, raw);
    // UTF-16 output (wsl.exe) carries a NUL after every CR and LF: drop NULs first, or the
    // text after the last CR would be a lone NUL and the line would reach the log empty.
    erase_char(out, '\0', from);
    keep_final_redraw(out, from);
  }
  strip_ansi_from(out, from);
}

}  // namespace

std::string strip_ansi(std::string_view text) {
  std::string out(text);
  strip_ansi_from(out, 0);
  return out;
}

void strip_ansi_in_place(std::string& text) { strip_ansi_from(text, 0); }

std::string clean_step_line(std::string_view raw) {
  std::string out;
  append_clean_step_line(raw, out);
  return out;
}

namespace {

std::string clean_piece(std::string_view piece) {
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
        if (piece.size() > kMaxLineBytes) {
          // Too long to wait for its end: the text so far goes out as a line of its own.
          std::size_t end = piece_end(piece, kMaxLineBytes);
          batch.push_back(clean_piece(std::string_view(piece).substr(0, end)));
          piece.erase(0, end);
          has_pending = false;
        }
        continue;
      }
      std::string text = clean_piece(piece);
      piece.clear();
      bool blank = trim_whitespace(text).empty();
      if (byte == '\r') {
        if (blank) continue;
        batch.push_back(text, true);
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
