#pragma once
// The program's own icon on the main window.
#include <gtk/gtk.h>

namespace pelk {

// An icon that cannot be decoded leaves the window without one; start-up goes on.
void set_window_icon(GtkWindow* window);

}  // namespace pelk
