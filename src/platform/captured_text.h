#pragma once
// A captured run's answer as one text, at a cost bound to what was captured.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/process.h"

namespace pelk {

// Standard output, then between, then standard error, as UTF-8 with invalid sequences
// replaced; of each output at most max_bytes of text, as one invalid byte becomes three. The
// raw outputs are released as they are read, and captured.cut becomes true when text was
// left out.
std::string take_captured_text(CapturedOutput& captured, std::string_view between = {},
                               std::size_t max_bytes = kMaxCapturedBytes);

}  // namespace pelk
