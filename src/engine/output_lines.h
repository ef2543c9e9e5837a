#pragma once
// Turning a build tool's output bytes into log lines.
#include <string>
#include <string_view>

#include "platform/line_channel.h"
#include "platform/pipe_source.h"
#include "util/unique_fd.h"

namespace pelk::engine {

// Removes terminal escape sequences: ESC with the character after it, and after "ESC ["
// everything up to the first character from "@" to "~".
std::string strip_ansi(std::string_view text);
void strip_ansi_in_place(std::string& text);

// One raw line (LF included) in normal mode: UTF-8 with replacement, NULs dropped, line end
// dropped, only the text after the last CR, escape sequences removed.
std::string clean_step_line(std::string_view raw);

// Body of a reader thread: sends the pipe's lines until it ends or stop (when given) is
// triggered, then closes it. In image-maker mode CR-redrawn progress also goes out, as lines
// that carry the batch's mark: they only feed the progress estimate and are never logged.
void read_pipe_lines(UniqueFd fd, LineChannel& channel, bool image_maker, const ReadStop* stop = nullptr);

}  // namespace pelk::engine
