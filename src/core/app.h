#pragma once
// The application handle every command receives: state, events, background jobs and the
// desktop services that only a window provides.
#include <memory>

#include "core/app_state.h"
#include "core/event_sink.h"
#include "core/service_addresses.h"
#include "core/task_runner.h"
#include "platform/clipboard.h"

namespace pelk {

struct App {
  AppState state;
  std::shared_ptr<EventSink> events;     // never null once the app runs
  std::shared_ptr<Clipboard> clipboard;  // null where no window runs
  TaskRunner tasks;                      // command tasks and build threads
  ServiceAddresses services;             // the public addresses unless a test harness says otherwise
};

// The start-up hook: loads settings.json and, after first-run set-up, makes sure the library
// root exists and carries its marker. Never fails.
void setup_app(App& app);

}  // namespace pelk
