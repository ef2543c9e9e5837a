#include "shell/run_app.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/build_control.h"
#include "core/dispatcher.h"
#include "core/settings_store.h"
#include "platform/bounded_runs.h"
#include "platform/child_subreaper.h"
#include "platform/descriptor_limit.h"
#include "platform/process.h"
#include "shell/context_thread.h"
#include "shell/desktop_clipboard.h"
#include "shell/main_window.h"
#include "shell/page_bridge.h"
#include "shell/shell.h"

namespace pelk {

namespace {

constexpr int kStartupFailureExit = 101;

void on_startup(GApplication*, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  shell.app.clipboard = make_desktop_clipboard();
  if (shell.hooks) shell.hooks->started();
  setup_app(shell.app);
}

int on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  if (!g_application_command_line_get_is_remote(command_line)) {
    open_main_window(shell);
    return 0;
  }
  std::vector<std::string> args;
  gint count = 0;
  gchar** argv = g_application_command_line_get_arguments(command_line, &count);
  for (gint i = 0; i < count; ++i) args.emplace_back(argv[i]);
  g_strfreev(argv);
  const gchar* cwd = g_application_command_line_get_cwd(command_line);
  focus_main_window(shell, args, cwd ? cwd : "");
  return 0;  // the second start's exit code
}

[[noreturn]] void end_process(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  // Build and task threads may still run: the process ends with the window, without
  // running destructors under their feet.
  std::_Exit(code);
}

}  // namespace

int run_app(int argc, char** argv, MakeShellHooks make_hooks) {
  ignore_sigpipe();
  become_child_subreaper();
  raise_descriptor_limit();
  // The fixed start-up order: the shell with its defaults, the single-instance guard (the
  // application identifier, with focus_main_window for a second start), native dialogs, the
  // managed state, the setup hook, the close listener and the command handler; then the
  // context on its own thread; then the shell is built and run.
  auto* shell = new Shell(*new App());
  shell->application = gtk_application_new(kAppIdentifier, G_APPLICATION_HANDLES_COMMAND_LINE);
  g_signal_connect(shell->application, "command-line", G_CALLBACK(on_command_line), shell);
  shell->native_dialogs = true;
  shell->app.events = make_page_events(*shell);
  g_signal_connect(shell->application, "startup", G_CALLBACK(on_startup), shell);
  shell->close_listener = stop_build_on_close;
  shell->command_handler = dispatch_command;

  shell->context = create_context_on_thread();

  // The program takes no options: GTK reads none from the command line either.
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "error while running Pelk Builder: cannot open the display\n");
    end_process(kStartupFailureExit);
  }
  g_set_application_name(shell->context.product_name.c_str());
  if (make_hooks) shell->hooks = make_hooks(*shell);
  // A second start hands over here, before any window, and ends with the first's answer.
  int status = g_application_run(G_APPLICATION(shell->application), argc, argv);
  // The window is gone and its close cancelled the build: nothing the program only looks
  // with, the build's clean-ups included, may outlive it.
  stop_bounded_runs(QuitStops::LooksAndBuilds);
  if (shell->hooks) shell->hooks->ending();
  end_process(status);
}

}  // namespace pelk
