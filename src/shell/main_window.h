#pragma once
// The window labelled "main": the web view showing the embedded page.
#include <string>
#include <vector>

#include "shell/shell.h"

namespace pelk {

// Creates the window from the context's window table and loads the page.
void open_main_window(Shell& shell);

// The single-instance callback: brings the running window forward. The second start's
// command line and working folder play no part.
void focus_main_window(Shell& shell, const std::vector<std::string>& args, const std::string& cwd);

}  // namespace pelk
