#include "shell/file_drops.h"

#include "util/json.h"
#include "util/page_path.h"

namespace pelk {

namespace {

constexpr const char* kDragDropEvent = "window:drag-drop";
constexpr guint kUriListInfo = 1;

// One drag over the view at a time; GTK reports them one after another.
struct DragState {
  Shell* shell = nullptr;
  bool entered = false;        // "enter" sent (or its data requested)
  bool dropping = false;       // the drop asked for the data
  guint pending_leave = 0;     // GTK sends a leave before every drop; wait to see which it was
  double x = 0, y = 0;
};

// The dragged files in the page's form of a path, so that a name which is not UTF-8 comes
// back to the core as it was.
std::vector<std::string> paths_from_uri_list(GtkSelectionData* data) {
  std::vector<std::string> paths;
  if (!data || gtk_selection_data_get_length(data) <= 0) return paths;
  gchar** uris = gtk_selection_data_get_uris(data);
  if (!uris) return paths;
  for (gchar** uri = uris; *uri; ++uri) {
    if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
      paths.push_back(page_path_text(path));
      g_free(path);
    }
  }
  g_strfreev(uris);
  return paths;
}

void request_uri_list(GtkWidget* widget, GdkDragContext* context, guint time) {
  gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
}

gboolean send_leave(gpointer data) {
  auto* state = static_cast<DragState*>(data);
  state->pending_leave = 0;
  state->entered = false;
  send_drag_drop_event(*state->shell, DragDropKind::Leave, {}, 0, 0);
  return G_SOURCE_REMOVE;
}

// The pointer is still over the window: a leave queued just before is void.
void keep_drag_at(DragState& state, gint x, gint y) {
  if (state.pending_leave) {
    g_source_remove(state.pending_leave);
    state.pending_leave = 0;
  }
  state.x = x;
  state.y = y;
}

gboolean on_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  auto* state = static_cast<DragState*>(data);
  keep_drag_at(*state, x, y);
  if (!state->entered) {
    state->entered = true;
    request_uri_list(widget, context, time);  // "enter" goes out with the paths
  } else {
    send_drag_drop_event(*state->shell, DragDropKind::Over, {}, x, y);
  }
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;  // WebKit never sees the drag
}

void on_leave(GtkWidget* widget, GdkDragContext*, guint, gpointer data) {
  auto* state = static_cast<DragState*>(data);
  g_signal_stop_emission_by_name(widget, "drag-leave");
  if (state->entered && !state->pending_leave) state->pending_leave = g_idle_add(send_leave, state);
}

gboolean on_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  auto* state = static_cast<DragState*>(data);
  keep_drag_at(*state, x, y);
  state->dropping = true;
  request_uri_list(widget, context, time);
  return TRUE;
}

void on_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint time,
             gpointer user) {
  auto* state = static_cast<DragState*>(user);
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  std::vector<std::string> paths = paths_from_uri_list(data);
  if (state->dropping) {
    state->dropping = false;
    state->entered = false;
    send_drag_drop_event(*state->shell, DragDropKind::Drop, paths, state->x, state->y);
    gtk_drag_finish(context, TRUE, FALSE, time);
  } else if (state->entered) {
    send_drag_drop_event(*state->shell, DragDropKind::Enter, paths, state->x, state->y);
  }
}

const char* kind_name(DragDropKind kind) {
  switch (kind) {
    case DragDropKind::Enter: return "enter";
    case DragDropKind::Over: return "over";
    case DragDropKind::Drop: return "drop";
    case DragDropKind::Leave: return "leave";
  }
  return "leave";
}

}  // namespace

void take_over_file_drops(Shell& shell) {
  GtkWidget* view = GTK_WIDGET(shell.view);
  static const GtkTargetEntry kTargets[] = {{const_cast<gchar*>("text/uri-list"), 0, kUriListInfo}};
  // No default behaviour: our handlers answer every motion and drop themselves.
  gtk_drag_dest_set(view, static_cast<GtkDestDefaults>(0), kTargets, 1, GDK_ACTION_COPY);
  auto* state = new DragState{&shell};
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), state);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), state);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), state);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data), state);
}

void send_drag_drop_event(Shell& shell, DragDropKind kind, const std::vector<std::string>& paths, double x,
                          double y) {
  json::Value payload = json::Value::object();
  payload.set("type", kind_name(kind));
  if (kind == DragDropKind::Enter || kind == DragDropKind::Drop) {
    json::Value list = json::Value::array();
    for (const auto& path : paths) list.push(path);
    payload.set("paths", std::move(list));
  }
  if (kind != DragDropKind::Leave) {
    double scale = shell.view ? gtk_widget_get_scale_factor(GTK_WIDGET(shell.view)) : 1;
    json::Value position = json::Value::object();
    position.set("x", x * scale).set("y", y * scale);
    payload.set("position", std::move(position));
  }
  shell.app.events->emit(kDragDropEvent, json::write_compact(payload));
}

}  // namespace pelk
