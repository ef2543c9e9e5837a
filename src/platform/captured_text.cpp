#include "platform/captured_text.h"

#include <algorithm>

#include "util/text.h"

namespace pelk {

std::string take_captured_text(CapturedOutput& captured, std::string_view between, std::size_t max_bytes) {
  // Room for the longest text that can come of them, taken once: the text never moves while
  // both it and a raw output are held.
  auto most_text = [max_bytes](const std::string& raw) { return std::min(raw.size() * 3, max_bytes); };
  std::string text;
  text.reserve(most_text(captured.out) + between.size() + most_text(captured.err));
  if (!append_lossy_utf8_within(text, captured.out, max_bytes)) captured.cut = true;
  std::string().swap(captured.out);
  text += between;
  if (!append_lossy_utf8_within(text, captured.err, max_bytes)) captured.cut = true;
  std::string().swap(captured.err);
  return text;
}

}  // namespace pelk
