#pragma once
// Starting a program that outlives the call: nothing waits for it, and it is reaped in the
// background when it ends.
#include <functional>

#include "platform/process.h"
#include "util/result.h"

namespace pelk {

// Errors: the system's error text (a missing program is ENOENT). on_exit, when given, runs
// on the reaping thread with the exit code (-1 when it could not be read).
Status start_detached(const ProcessOptions& options, std::function<void(int)> on_exit = {});

}  // namespace pelk
