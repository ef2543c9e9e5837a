#include "shell/main_window.h"

#include "shell/app_scheme.h"
#include "shell/file_drops.h"
#include "shell/navigation_guard.h"
#include "shell/page_bridge.h"
#include "shell/page_recovery.h"
#include "shell/script_dialogs.h"
#include "shell/window_icon.h"

namespace pelk {

namespace {

gboolean on_close_request(GtkWidget*, GdkEvent*, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  shell->closing = true;
  if (shell->close_listener) shell->close_listener(shell->app.state);
  return FALSE;  // the close goes on
}

// Replies and events that come later have no page to go to.
void forget_window(GtkWidget*, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  shell->view = nullptr;
  shell->main_window = nullptr;
}

std::string data_folder(const char* base, const std::string& identifier) {
  gchar* path = g_build_filename(base, identifier.c_str(), nullptr);
  std::string text = path;
  g_free(path);
  return text;
}

WebKitWebContext* make_web_context(const AppContext& context) {
  // Local storage lives in the user's data folder, so the page keeps it from run to run.
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_folder(g_get_user_data_dir(), context.identifier).c_str(), "base-cache-directory",
      data_folder(g_get_user_cache_dir(), context.identifier).c_str(), nullptr);
  WebKitWebContext* web = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  register_app_scheme(web);
  return web;
}

}  // namespace

void open_main_window(Shell& shell) {
  const WindowConfig& config = shell.context.main_window;
  GtkWidget* window = gtk_application_window_new(shell.application);
  shell.main_window = GTK_WINDOW(window);
  gtk_widget_set_name(window, config.label.c_str());
  gtk_window_set_title(GTK_WINDOW(window), config.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), config.width, config.height);
  GdkGeometry limits{};
  limits.min_width = config.min_width;
  limits.min_height = config.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &limits, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(GTK_WINDOW(window), config.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window), config.decorations);
  set_window_icon(GTK_WINDOW(window));
  g_signal_connect(window, "delete-event", G_CALLBACK(on_close_request), &shell);
  g_signal_connect(window, "destroy", G_CALLBACK(forget_window), &shell);

  WebKitWebContext* web = make_web_context(shell.context);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  install_page_bridge(shell, content);
  if (shell.hooks) shell.hooks->install(content);
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // The page is text, lists and a streaming log: painting it without GPU compositing costs
  // little, and composited scrolling left the log (or the whole page) unpainted for frames at a
  // time while a build printed fast, on displays without a GPU driver (Xvfb, remote desktops).
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web, "user-content-manager", content,
                                            "settings", settings, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  g_object_unref(web);
  shell.view = WEBKIT_WEB_VIEW(view);
  guard_navigation(shell.view);
  reload_page_when_its_process_ends(shell);
  if (shell.native_dialogs) use_native_script_dialogs(shell.view, shell.main_window);
  if (config.drag_drop_enabled) take_over_file_drops(shell);
  gtk_container_add(GTK_CONTAINER(window), view);

  webkit_web_view_load_uri(shell.view, app_page_url(config.url).c_str());
  gtk_widget_show_all(window);
  if (config.focus) gtk_window_present(GTK_WINDOW(window));
}

void focus_main_window(Shell& shell, const std::vector<std::string>&, const std::string&) {
  // Also when the page was given up and the window shows why.
  GtkWindow* window = shell.main_window;
  if (!window) return;
  gtk_window_deiconify(window);
  gtk_widget_show(GTK_WIDGET(window));
  gtk_window_present(window);
}

}  // namespace pelk
