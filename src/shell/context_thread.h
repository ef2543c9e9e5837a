#pragma once
// Makes the application context on a thread of its own with an 8 MiB stack and waits for it.
// Any failure ends the process with exit code 101 and a message on standard error.
#include "shell/app_context.h"

namespace pelk {

AppContext create_context_on_thread();

}  // namespace pelk
