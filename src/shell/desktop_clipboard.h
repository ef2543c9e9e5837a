#pragma once
// The desktop clipboard through GTK. GTK may only be touched on the main loop, so calls from
// other threads are handed to it and wait for its answer.
#include <memory>

#include "platform/clipboard.h"

namespace pelk {

// Must be made on the main thread.
std::shared_ptr<Clipboard> make_desktop_clipboard();

}  // namespace pelk
