#pragma once
// The page's "plugin:dialog|open": a folder (or file) chooser answering the path or null.
#include <gtk/gtk.h>

#include "core/dispatcher.h"
#include "util/json.h"

namespace pelk {

inline constexpr std::string_view kOpenDialogCommand = "plugin:dialog|open";

// args: {options: {directory, defaultPath, title}}. Answers later, from the main loop.
void open_picker(GtkWindow* parent, const json::Value& args, ReplyFn reply);

}  // namespace pelk
