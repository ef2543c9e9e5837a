#pragma once
// What the window program holds while it runs. Made once in run_app and never freed: worker
// and build threads may still use it while the process ends.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>

#include "core/app.h"
#include "core/dispatcher.h"
#include "shell/app_context.h"
#include "shell/loop_latency_probe.h"
#include "shell/page_outbox.h"

namespace pelk {

class TestHooks;

struct Shell {
  explicit Shell(App& app);

  App& app;
  AppContext context;  // set once before the shell runs, read-only afterwards
  bool native_dialogs = false;                 // the page's alert and confirm as message boxes
  void (*close_listener)(AppState&) = nullptr;  // called on the window's close request
  bool (*command_handler)(App&, std::string_view, const json::Value*, ReplyFn) = nullptr;
  GtkApplication* application = nullptr;
  GtkWindow* main_window = nullptr;  // the window labelled "main", once created
  WebKitWebView* view = nullptr;
  PageOutbox outbox;
  std::unique_ptr<TestHooks> test_hooks;  // only in test runs
  std::unique_ptr<LoopLatencyProbe> latency_probe;  // only when asked to report it
};

}  // namespace pelk
