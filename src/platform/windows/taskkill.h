#pragma once
// How Windows stops a build step: taskkill on the step's process id with its whole tree,
// forcefully, without a console window, output discarded, waited for.
#include <cstdint>
#include <string>
#include <vector>

namespace pelk::windows {

std::vector<std::string> taskkill_command(std::uint32_t pid);

// Runs the command line (looked up on PATH), output to the null device, standard input
// inherited, and waits for it. Every failure is ignored: the cancel flag does the rest.
void run_taskkill(std::uint32_t pid);

}  // namespace pelk::windows
