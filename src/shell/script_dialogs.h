#pragma once
// The page's alert and confirm as native message boxes.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace pelk {

void use_native_script_dialogs(WebKitWebView* view, GtkWindow* parent);

}  // namespace pelk
