#pragma once
// The page runs in a process of its own, which may die (a crash, or the system's memory
// limit). The window then loads the page again; the new page picks up what is going on, such
// as a running build, through its start-up commands. A page that keeps dying is not reloaded
// without end: the window says so in plain words instead.
#include "shell/shell.h"

namespace pelk {

// Watches the page of shell.view.
void reload_page_when_its_process_ends(Shell& shell);

}  // namespace pelk
