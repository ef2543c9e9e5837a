#pragma once
// window.__PELK__: calls from the embedded page reach the command handler, and replies and
// events go back through the shell's ordered outbox.
#include <memory>
#include <string>
#include <vector>

#include "core/event_sink.h"
#include "shell/shell.h"

namespace pelk {

// Adds the bridge script (before the page's scripts) and the message handler.
void install_page_bridge(Shell& shell, WebKitUserContentManager* content);

// Runs one batch of replies and events in the page; done is called when it has run.
void deliver_to_page(Shell& shell, std::vector<std::string> batch, std::function<void()> done);

// The app's event sink: events join the outbox in the order they were emitted.
std::shared_ptr<EventSink> make_page_events(Shell& shell);

}  // namespace pelk
