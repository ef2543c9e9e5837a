#pragma once
// The program's entry: sets up the shell in its fixed order, makes the application context on
// its own thread, then runs the window until it closes. Returns the exit code.
#include <memory>

namespace pelk {

struct Shell;
class ShellHooks;

// Made once the display is open; the test build passes its own, the program users run none.
using MakeShellHooks = std::unique_ptr<ShellHooks> (*)(Shell& shell);

int run_app(int argc, char** argv, MakeShellHooks make_hooks = nullptr);

}  // namespace pelk
