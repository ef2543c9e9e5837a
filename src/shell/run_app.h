#pragma once
// The program's entry: sets up the shell in its fixed order, makes the application context on
// its own thread, then runs the window until it closes. Returns the exit code.
namespace pelk {

int run_app(int argc, char** argv);

}  // namespace pelk
