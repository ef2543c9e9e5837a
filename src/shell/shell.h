#pragma once
// What the window program holds while it runs. Made once in run_app and never freed: worker
// and build threads may still use it while the process ends.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>

#include "core/app.h"
#include "core/dispatcher.h"
#include "shell/app_context.h"
#include "shell/page_outbox.h"
#include "shell/shell_hooks.h"

namespace pelk {

struct Shell {
  explicit Shell(App& app);

  App& app;
  AppContext context;  // set once before the shell runs, read-only afterwards
  bool native_dialogs = false;                 // the page's alert and confirm as message boxes
  void (*close_listener)(AppState&) = nullptr;  // called on the window's close request
  bool (*command_handler)(App&, std::string_view, const json::Value*, ReplyFn) = nullptr;
  GtkApplication* application = nullptr;
  GtkWindow* main_window = nullptr;  // the window labelled "main", once created
  WebKitWebView* view = nullptr;  // none once the page has been given up (page_recovery.h)
  PageOutbox outbox;
  bool closing = false;  // the window was asked to close: its page ends on purpose
  std::unique_ptr<ShellHooks> hooks;  // only in the test build
};

}  // namespace pelk
