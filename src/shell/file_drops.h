#pragma once
// Files dragged onto the web view reach the page as "window:drag-drop" events; WebKit's own
// handling of drops is switched off so a dropped file never replaces the page.
#include <string>
#include <vector>

#include "shell/shell.h"

namespace pelk {

enum class DragDropKind { Enter, Over, Drop, Leave };

void take_over_file_drops(Shell& shell);

// The one way a drag event reaches the page: (x, y) in logical pixels of the web view, sent
// on in physical pixels; paths in the page's form (util/page_path.h). Used by the GTK signals
// and by test runs.
void send_drag_drop_event(Shell& shell, DragDropKind kind, const std::vector<std::string>& paths, double x,
                          double y);

}  // namespace pelk
