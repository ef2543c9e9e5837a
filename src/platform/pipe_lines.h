#pragma once
// The common body of output reader threads: read a pipe in large chunks, cut it
// into lines at each LF (the LF stays on the line; the last piece is delivered even without
// one), clean each line into the batch's text and pass the batch of one read to the channel.
// Memory stays flat whatever a child prints: what a CR redraws is dropped as it comes, and a
// line that grows past a bound goes on in pieces.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "platform/line_channel.h"
#include "platform/pipe_source.h"
#include "util/byte_words.h"
#include "util/text.h"

namespace pelk {

// One read takes what a full pipe holds, so a chatty child costs few wake-ups.
constexpr std::size_t kPipeReadBytes = 64 * 1024;

// The longest raw line handed on whole; past it, a line goes on as lines of this many bytes.
// Each stage on a line's way holds a few such pieces at most, so a tool that never ends its
// line keeps the program within a few MiB.
constexpr std::size_t kMaxLineBytes = 256 * 1024;

// Where a piece of at most max bytes of text ends: not inside a UTF-8 character, which would
// reach both pieces broken.
inline std::size_t piece_end(std::string_view text, std::size_t max) {
  if (text.size() <= max) return text.size();
  std::size_t end = max;
  for (int back = 0; back < 3 && end > 1 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80; ++back) --end;
  return (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80 ? max : end;
}

// Raw output bytes to cleaned lines. clean: void(std::string_view raw_line, std::string& out),
// appending the cleaned line to out; a raw line may come with or without its LF. Cleaning
// keeps only what follows a line's last CR, looked for once the NULs (and for some readers
// the byte-order marks) and the CRs and LFs at its end are gone: text before a CR that a
// byte which surely stays follows cannot reach the line, and is dropped when that byte comes.
template <class Clean>
class LineAssembler {
 public:
  explicit LineAssembler(Clean clean, std::size_t max_line = kMaxLineBytes)
      : clean_(std::move(clean)), max_line_(max_line) {}

  // The complete lines of chunk go into batch; the rest waits for the next chunk.
  void add(std::string_view chunk, LineBatch& batch) {
    while (!chunk.empty()) {
      const void* lf = std::memchr(chunk.data(), '\n', chunk.size());
      if (!lf) {
        hold(chunk, batch);
        return;
      }
      std::size_t len = static_cast<const char*>(lf) - chunk.data() + 1;
      if (partial_.empty() && len <= max_line_) {
        clean_(chunk.substr(0, len), batch.text());
        batch.end_line();
      } else {
        hold(chunk.substr(0, len - 1), batch);
        end_line(batch);
      }
      chunk.remove_prefix(len);
    }
  }

  // At the end of the data: what waits is a line of its own.
  void finish(LineBatch& batch) {
    if (!partial_.empty()) end_line(batch);
  }

 private:
  // Whether a byte is sure to stay in a line through cleaning until its CRs are looked at.
  static bool stays(char c) {
    auto b = static_cast<unsigned char>(c);
    return b != '\r' && b != '\0' && b != 0xEF && b != 0xBB && b != 0xBF;
  }

  void hold(std::string_view bytes, LineBatch& batch) {
    std::size_t from = partial_.size();
    partial_.append(bytes);
    drop_redrawn(from);
    while (partial_.size() > max_line_) {
      std::size_t end = piece_end(partial_, max_line_);
      emit(std::string_view(partial_).substr(0, end), batch);
      partial_.erase(0, end);
      continued_ = true;
    }
  }

  // Drops the text up to the last CR that a byte which stays follows; partial_[from...] came
  // last. Every CR held before it is followed only by bytes that may go, at the very end.
  void drop_redrawn(std::size_t from) {
    std::size_t shown = partial_.size();
    while (shown > from && !stays(partial_[shown - 1])) --shown;
    if (shown == from) return;
    std::size_t start = from;
    while (start > 0 && !stays(partial_[start - 1])) --start;
    std::string_view before_shown = std::string_view(partial_).substr(start, shown - 1 - start);
    auto cr = before_shown.rfind('\r');
    if (cr != std::string_view::npos) partial_.erase(0, start + cr + 1);
  }

  void end_line(LineBatch& batch) {
    emit(partial_, batch);
    partial_.clear();
    continued_ = false;
  }

  // A piece that follows a cut and cleans to nothing (the line's end) is no line.
  void emit(std::string_view raw, LineBatch& batch) {
    std::size_t before = batch.text().size();
    clean_(raw, batch.text());
    if (continued_ && batch.text().size() == before) return;
    batch.end_line();
  }

  Clean clean_;
  std::size_t max_line_;
  std::string partial_;    // the line so far, without what a CR ended
  bool continued_ = false;  // partial_ follows a piece already sent
};

// Reads until the pipe ends or stop (when given) is triggered, then closes the pipe and signs
// off from the channel.
template <class Clean>
void read_lf_lines(UniqueFd fd, LineChannel& channel, Clean clean, const ReadStop* stop = nullptr) {
  PipeSource pipe(std::move(fd), stop);
  char buffer[kPipeReadBytes];
  LineAssembler<Clean> lines(std::move(clean));
  LineBatch batch;
  bool receiver_there = true;
  while (receiver_there) {
    std::size_t n = pipe.read(buffer, sizeof buffer);
    if (n == 0) break;
    lines.add(std::string_view(buffer, n), batch);
    if (!batch.empty()) receiver_there = channel.send(batch);
  }
  if (receiver_there) {
    lines.finish(batch);
    if (!batch.empty()) channel.send(batch);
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
