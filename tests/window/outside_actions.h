#pragma once
// What a window test does to the running program from outside, as the system or a person
// would: end its page's process, close its window.
#include <sys/types.h>

#include <string>

namespace pelk::testing {

// The web engine's process that runs the page of the window program `program` (a child of
// it), or -1 when it has none.
pid_t page_process_of(pid_t program);

// Asks the shown window with this title to close, as a window manager's close button does.
// False when there is no such window.
bool ask_window_to_close(const std::string& title);

}  // namespace pelk::testing
