#include "shell/page_recovery.h"

#include <deque>

#include "shell/app_scheme.h"

namespace pelk {

namespace {

// This many ends of the page's process within kDeathSpan, and the page is not loaded again.
constexpr std::size_t kDeathsBeforeGivingUp = 3;
constexpr gint64 kDeathSpanUs = 60 * G_USEC_PER_SEC;

constexpr const char* kGaveUpText =
    "The page stopped working several times and was not reloaded. Close Pelk Builder and start it again.";

struct PageDeaths {
  Shell& shell;
  std::deque<gint64> times;  // monotonic, within the last kDeathSpanUs
};

const char* reason_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "it crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "it used more memory than allowed";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "it was ended on request";
  }
  return "for an unknown reason";
}

// From an idle callback: the web view is still in the middle of its signal.
gboolean show_gave_up_text(gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  GtkWindow* window = shell.main_window;
  if (!window) return G_SOURCE_REMOVE;
  if (GtkWidget* view = gtk_bin_get_child(GTK_BIN(window))) gtk_widget_destroy(view);
  GtkWidget* label = gtk_label_new(kGaveUpText);
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 60);
  g_object_set(label, "margin", 24, nullptr);
  gtk_container_add(GTK_CONTAINER(window), label);
  gtk_widget_show(label);
  return G_SOURCE_REMOVE;
}

void on_process_ended(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto& deaths = *static_cast<PageDeaths*>(data);
  Shell& shell = deaths.shell;
  // Closing the window ends the page on purpose.
  if (shell.closing || shell.view != view) return;
  // Replies meant for the old page and events sent meanwhile go nowhere; the new page asks
  // for what it needs.
  shell.outbox.page_gone();
  gint64 now = g_get_monotonic_time();
  while (!deaths.times.empty() && now - deaths.times.front() > kDeathSpanUs) deaths.times.pop_front();
  deaths.times.push_back(now);
  if (deaths.times.size() >= kDeathsBeforeGivingUp) {
    g_warning("The page's process ended (%s), %zu times within a minute: the page is not loaded again.",
              reason_text(reason), deaths.times.size());
    shell.view = nullptr;  // nothing goes to the page any more
    g_idle_add(show_gave_up_text, &shell);
    return;
  }
  g_warning("The page's process ended (%s): loading the page again.", reason_text(reason));
  // The page's scripts, the bridge among them, stay with the view and run in the new page.
  webkit_web_view_load_uri(view, app_page_url(shell.context.main_window.url).c_str());
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  if (event == WEBKIT_LOAD_COMMITTED && shell.view == view) shell.outbox.page_back();
}

void forget_deaths(gpointer data, GClosure*) { delete static_cast<PageDeaths*>(data); }

}  // namespace

void reload_page_when_its_process_ends(Shell& shell) {
  g_signal_connect_data(shell.view, "web-process-terminated", G_CALLBACK(on_process_ended),
                        new PageDeaths{shell, {}}, forget_deaths, GConnectFlags(0));
  g_signal_connect(shell.view, "load-changed", G_CALLBACK(on_load_changed), &shell);
}

}  // namespace pelk
