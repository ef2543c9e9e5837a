/*
 * Serves the "test:" commands that the test build adds to the page bridge, puts an optional script
 * file into the page, and reports main-loop lateness. make_test_hooks reads the environment once
 * and builds a TestHooks. handle routes each command by its name. It either answers at once on the
 * main thread or spawns a worker through app.tasks that calls reply later. The gate pair
 * (test:task waits, test:release opens) shares gate_mutex_, gate_opened_ and gate_open_ across
 * threads. Dialogs are answered by a main-loop timer that polls the toplevel windows, because a
 * page blocked in alert or confirm cannot send the answer itself.
 */
#include "shell/test_hooks.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "shell/file_drops.h"

namespace pelk {

namespace {

// Truncates toward zero, so {"width": 640.9} gives 640. A missing key, a value that is not a
// number, or args that are not an object give the fallback.
long long number_arg(const json::Value& args, std::string_view key, long long fallback) {
  const json::Value* value = args.is_object() ? args.find(key) : nullptr;
  return value && value->is_number() ? static_cast<long long>(value->as_double()) : fallback;
}

// A missing or non-text value gives an empty string, so a check such as response == "accept" is
// simply false.
std::string text_arg(const json::Value& args, std::string_view key) {
  const json::Value* value = args.is_object() ? args.find(key) : nullptr;
  return value && value->is_string() ? value->as_string() : std::string();
}

// Every answer built here succeeds and carries the value as compact JSON; answer(nullptr) sends
// null.
CommandAnswer answer(const json::Value& value) { return CommandAnswer{true, json::write_compact(value)}; }

// A failed read becomes {"error": text}. A good one becomes {"cut": bool, "files": [...]}.
json::Value clipboard_files_json(const Result<ClipboardFiles>& read) {
  json::Value out = json::Value::object();
  if (!read) return out.set("error", read.error());
  json::Value files = json::Value::array();
  for (const auto& file : read->files) files.push(file);
  return out.set("cut", read->cut).set("files", std::move(files));
}

}  // namespace

// An unreadable script file is reported on stderr, but whatever was read, possibly nothing, is
// still kept; an empty script makes install add nothing. Latency reporting depends only on the
// variable being set, whatever its value.
std::unique_ptr<ShellHooks> make_test_hooks(Shell& shell) {
  std::string script;
  if (const char* path = std::getenv("PELK_TEST_SCRIPT"); path && *path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) std::fprintf(stderr, "PELK_TEST_SCRIPT: cannot read %s\n", path);
    script = text.str();
  }
  return std::make_unique<TestHooks>(shell, std::move(script), std::getenv("PELK_REPORT_LOOP_LATENCY") != nullptr);
}

void TestHooks::started() {
  if (report_latency_) latency_probe_.start();
}

void TestHooks::ending() {
  if (report_latency_) std::fprintf(stderr, "main loop worst lateness: %.1f ms\n", latency_probe_.worst_ms());
}

void TestHooks::install(WebKitUserContentManager* content) {
  if (script_.empty()) return;
  const char* const allow[] = {"pelk://app/*", nullptr};
  WebKitUserScript* script = webkit_user_script_new(script_.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, allow, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

// Commands without the prefix return false and go on to the shell's own handling, and so does an
// unknown "test:" command. Most branches reply before returning. test:task, test:clipboard and
// test:screenshot reply later from a worker, or at once if the spawn fails.
bool TestHooks::handle(const std::string& command, const json::Value& args, const ReplyFn& reply) {
  if (!command.starts_with("test:")) return false;
  if (command == "test:print") {
    std::printf("%s\n", text_arg(args, "text").c_str());
    std::fflush(stdout);
    reply(answer(nullptr));
  } else if (command == "test:quit") {
    // The answer is queued before the close request, so the page gets it before the window starts
    // closing.
    reply(answer(nullptr));
    if (shell_.main_window) gtk_window_close(shell_.main_window);
  } else if (command == "test:window") {
    reply(answer(window_state()));
  } else if (command == "test:resize") {
    gtk_window_resize(shell_.main_window, static_cast<int>(number_arg(args, "width", 1)),
                      static_cast<int>(number_arg(args, "height", 1)));
    reply(answer(nullptr));
  } else if (command == "test:hide") {
    gtk_widget_hide(GTK_WIDGET(shell_.main_window));
    reply(answer(nullptr));
  } else if (command == "test:emit") {
    // The emitters run on worker threads, so the answer does not wait for their events.
    start_emitters(args);
    reply(answer(nullptr));
    // Events queued right behind the answer, as a build's first events follow its drop's.
    for (long long n = 0, after = number_arg(args, "afterAnswer", 0); n < after; ++n)
      shell_.app.events->emit("test-after", "{\"n\":" + std::to_string(n) + "}");
    // A payload sent back as given, to see it arrive whole.
    if (const json::Value* echo = args.is_object() ? args.find("echo") : nullptr)
      shell_.app.events->emit("test-echo", json::write_compact(*echo));
  } else if (command == "test:build") {
    start_build_standin(args);
    reply(answer(nullptr));
  } else if (command == "test:task") {
    // No reply here: the worker answers once a later test:release opens the gate.
    start_gated_task(reply);
  } else if (command == "test:release") {
    {
      // gate_open_ is set under the mutex so the waiting predicate cannot miss it; the notify
      // comes after the lock is released.
      std::lock_guard lock(gate_mutex_);
      gate_open_ = true;
    }
    gate_opened_.notify_all();
    reply(answer(nullptr));
  } else if (command == "test:drop") {
    static const std::pair<std::string_view, DragDropKind> kKinds[] = {
        {"enter", DragDropKind::Enter}, {"over", DragDropKind::Over},
        {"drop", DragDropKind::Drop},   {"leave", DragDropKind::Leave}};
    // A missing or unknown type stays Leave. For example, {"type":"over"} matches the second entry
    // and gives Over.
    DragDropKind kind = DragDropKind::Leave;
    for (const auto& [name, value] : kKinds)
      if (text_arg(args, "type") == name) kind = value;
    std::vector<std::string> paths;
    // Entries that are not text are dropped: ["a", 3, "b"] sends a and b.
    if (const json::Value* list = args.find("paths"); list && list->is_array())
      for (const auto& path : list->as_array())
        if (path.is_string()) paths.push_back(path.as_string());
    send_drag_drop_event(shell_, kind, paths, static_cast<double>(number_arg(args, "x", 0)),
                         static_cast<double>(number_arg(args, "y", 0)));
    reply(answer(nullptr));
  } else if (command == "test:answer_dialog") {
    // Any response other than "accept" declines the dialog.
    answer_dialog_when_open(text_arg(args, "response") == "accept");
    reply(answer(nullptr));
  } else if (command == "test:clipboard") {
    start_clipboard_round_trip(reply);
  } else if (command == "test:screenshot") {
    start_screenshot(text_arg(args, "path"), reply);
  } else if (command == "test:latency") {
    if (!report_latency_) {
      reply(CommandAnswer{false, "The loop latency probe is off."});
    } else {
      // The worst value is read before the optional reset, so the answer covers everything up to
      // this call. "reset": 0.5 truncates to 0 and does not reset.
      double worst = latency_probe_.worst_ms();
      if (number_arg(args, "reset", 0)) latency_probe_.reset();
      reply(answer(worst));
    }
  } else {
    return false;
  }
  return true;
}

// Without a main window the answer is an empty object. iconified stays false while the window has
// no GDK surface.
json::Value TestHooks::window_state() {
  GtkWindow* window = shell_.main_window;
  json::Value state = json::Value::object();
  if (!window) return state;
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  bool iconified = surface && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_ICONIFIED);
  state.set("width", width)
      .set("height", height)
      .set("title", gtk_window_get_title(window) ? gtk_window_get_title(window) : "")
      .set("visible", static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(window))))
      .set("active", static_cast<bool>(gtk_window_is_active(window)))
      .set("iconified", iconified)
      .set("decorated", static_cast<bool>(gtk_window_get_decorated(window)))
      .set("resizable", static_cast<bool>(gtk_window_get_resizable(window)))
      .set("scale", gtk_widget_get_scale_factor(GTK_WIDGET(window)));
  return state;
}

// Spawns threads × count "test-seq" events, each tagged with its thread index and sequence number
// so a test can check the order per thread. For example, threads 2 and count 3 give six events, n
// 0 to 2 for each thread. A failed spawn is only logged; the other threads still start.
void TestHooks::start_emitters(const json::Value& args) {
  long long threads = number_arg(args, "threads", 1);
  long long count = number_arg(args, "count", 1);
  App& app = shell_.app;
  for (long long t = 0; t < threads; ++t) {
    auto started = app.tasks.spawn([&app, t, count] {
      for (long long n = 0; n < count; ++n)
        app.events->emit("test-seq", "{\"thread\":" + std::to_string(t) + ",\"n\":" + std::to_string(n) + "}");
    });
    if (!started) std::fprintf(stderr, "test:emit: %s\n", started.error().c_str());
  }
}

namespace {

// tries_left counts 50 ms ticks with no dialog, so 200 allows about ten seconds. settle_ticks
// counts ticks to wait once one is visible.
struct DialogAnswer {
  bool accept;
  int tries_left;
  int settle_ticks = 10;  // let a file chooser load its folder before answering
};

// Returns the first visible toplevel that is a dialog. g_list_free frees only the list, not the
// windows in it.
GtkDialog* open_dialog() {
  GList* windows = gtk_window_list_toplevels();
  GtkDialog* found = nullptr;
  for (GList* item = windows; item && !found; item = item->next)
    if (GTK_IS_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))) found = GTK_DIALOG(item->data);
  g_list_free(windows);
  return found;
}

// Prints what the dialog showed ("dialog={...}") and answers it as the user would.
gboolean answer_open_dialog(gpointer data) {
  // The job is deleted on each path that removes the timer, so each DialogAnswer lives exactly as
  // long as its timer.
  auto* job = static_cast<DialogAnswer*>(data);
  GtkDialog* dialog = open_dialog();
  if (!dialog) {
    // With 200 tries, ticks 1 to 199 keep polling and the 200th empty tick prints null and stops.
    if (--job->tries_left > 0) return G_SOURCE_CONTINUE;
    std::printf("dialog=null\n");
    std::fflush(stdout);
    delete job;
    return G_SOURCE_REMOVE;
  }
  // Post-decrement: with 10, the next ten ticks that find a dialog only wait, and the answer comes
  // on the eleventh.
  if (job->settle_ticks-- > 0) return G_SOURCE_CONTINUE;
  json::Value shown = json::Value::object();
  const char* title = gtk_window_get_title(GTK_WINDOW(dialog));
  shown.set("title", title ? title : "");
  int response = job->accept ? GTK_RESPONSE_OK : GTK_RESPONSE_CANCEL;
  // A file chooser is accepted with ACCEPT after selecting its current folder, and declined with
  // CANCEL. Message boxes get OK or CANCEL, which on_response in script_dialogs.cpp reads as
  // confirmed or not.
  if (GTK_IS_FILE_CHOOSER(dialog)) {
    bool folders = gtk_file_chooser_get_action(GTK_FILE_CHOOSER(dialog)) == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    shown.set("kind", folders ? "folder" : "file");
    if (char* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dialog))) {
      shown.set("folder", std::string(folder));
      if (job->accept) gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(dialog), folder);
      g_free(folder);
    }
    if (job->accept) response = GTK_RESPONSE_ACCEPT;
  } else if (GTK_IS_MESSAGE_DIALOG(dialog)) {
    char* text = nullptr;
    g_object_get(dialog, "text", &text, nullptr);
    shown.set("kind", "message").set("text", text ? text : "");
    g_free(text);
  }
  std::printf("dialog=%s\n", json::write_compact(shown).c_str());
  std::fflush(stdout);
  gtk_dialog_response(dialog, response);
  delete job;
  return G_SOURCE_REMOVE;
}

}  // namespace

// Answers the next dialog that opens, from the main loop: the page's alert and confirm block
// the page's script until answered, so the answer cannot come from the page.
void TestHooks::answer_dialog_when_open(bool accept) {
  // Polls every 50 ms from the main loop, independently of the page, which may be blocked.
  g_timeout_add(50, answer_open_dialog, new DialogAnswer{accept, 200});
}

// A stand-in build thread: "build-log" lines at the asked rate, then "build-finished".
void TestHooks::start_build_standin(const json::Value& args) {
  // "lines" defaults to 100. "perSecond" 0 means the lines are not paced.
  long long lines = number_arg(args, "lines", 100);
  long long per_second = number_arg(args, "perSecond", 0);
  App& app = shell_.app;
  auto started = app.tasks.spawn([&app, lines, per_second] {
    using Clock = std::chrono::steady_clock;
    const auto begin = Clock::now();
    for (long long n = 0; n < lines; ++n) {
      if (per_second > 0 && n % 100 == 0)
        std::this_thread::sleep_until(begin + std::chrono::microseconds(n * 1000000 / per_second));
      // Quotes, a backslash and text beyond ASCII, as tools print them.
      LineBatch line;
      line.push_back("[" + std::to_string(n) + "] compiling module " + std::to_string(n % 97) +
                     " 'src\\m.rs' \"\u00e9\u2028\"");
      // Each line goes out as its own one-line batch, with the project and id fields put in front.
      app.events->emit_lines("build-log", "\"project\":\"Demo\",\"id\":\"1.0.0\"", line);
    }
    // Emitted from the same thread after the last log line, so it follows them in order.
    app.events->emit("build-finished",
                     "{\"id\":\"1.0.0\",\"project\":\"Demo\",\"createdTs\":0,\"status\":\"success\",\"zipName\":null,"
                     "\"appName\":null,\"appVersion\":null,\"durationSecs\":null,\"note\":\"\",\"outputs\":[],"
                     "\"error\":null}");
  }, 2 * 1024 * 1024);
  if (!started) std::fprintf(stderr, "test:build: %s\n", started.error().c_str());
}

// Answers from a worker thread once test:release has run on the main loop.
void TestHooks::start_gated_task(const ReplyFn& reply) {
  // The wait's predicate also covers a release that came first: gate_open_ is then already true
  // and the worker passes straight through. Clearing it consumes the release. notify_all wakes
  // every waiter, but only the first to take the lock sees true, so one release frees one task.
  auto started = shell_.app.tasks.spawn([this, reply] {
    std::unique_lock lock(gate_mutex_);
    gate_opened_.wait(lock, [this] { return gate_open_; });
    gate_open_ = false;
    // Unlocked before replying, so reply never runs while holding the gate mutex.
    lock.unlock();
    reply(answer("released"));
  });
  // A failed spawn is answered at once with its error, so the page is not left waiting.
  if (!started) reply(CommandAnswer{false, started.error()});
}

// From a worker thread, as the clipboard commands call it: files cut, files copied, text.
void TestHooks::start_clipboard_round_trip(const ReplyFn& reply) {
  App& app = shell_.app;
  // Sets and then reads back three times: two files cut, one file copied, then text. The paths
  // include a space and a letter beyond ASCII. A missing clipboard fails the whole command.
  auto started = app.tasks.spawn([&app, reply] {
    json::Value out = json::Value::object();
    if (!app.clipboard) {
      reply(CommandAnswer{false, "no clipboard"});
      return;
    }
    const std::vector<std::string> files = {"/tmp/pelk clip/a.zip", "/tmp/pelk clip/Ärger.txt"};
    auto cut = app.clipboard->set_files(files, true);
    // A failed set stores its error text instead of true, so the answer still holds all six
    // fields.
    out.set("setCut", cut ? json::Value(true) : json::Value(cut.error()));
    out.set("afterCut", clipboard_files_json(app.clipboard->read_files()));
    auto copy = app.clipboard->set_files({files[0]}, false);
    out.set("setCopy", copy ? json::Value(true) : json::Value(copy.error()));
    out.set("afterCopy", clipboard_files_json(app.clipboard->read_files()));
    auto text = app.clipboard->set_text("plain words");
    out.set("setText", text ? json::Value(true) : json::Value(text.error()));
    out.set("afterText", clipboard_files_json(app.clipboard->read_files()));
    reply(answer(out));
  });
  if (!started) reply(CommandAnswer{false, started.error()});
}

// The whole screen as the X server shows it, taken while the page's script waits for the
// answer, so the picture shows the state the script reached.
void TestHooks::start_screenshot(const std::string& path, const ReplyFn& reply) {
  // The path and reply are copied into the worker, and g_spawn_sync blocks that worker rather than
  // the main loop. A spawn error answers with its message, a failing exit status answers "import
  // failed", and success answers the path.
  auto started = shell_.app.tasks.spawn([path, reply] {
    gchar* argv[] = {const_cast<gchar*>("import"), const_cast<gchar*>("-window"), const_cast<gchar*>("root"),
                     const_cast<gchar*>(path.c_str()), nullptr};
    gint status = 0;
    GError* error = nullptr;
    auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL);  // stdout carries reports
    if (!g_spawn_sync(nullptr, argv, nullptr, flags, nullptr, nullptr, nullptr, nullptr, &status, &error)) {
      reply(CommandAnswer{false, error->message});
      g_error_free(error);
    } else if (!g_spawn_check_wait_status(status, nullptr)) {
      reply(CommandAnswer{false, "import failed"});
    } else {
      reply(answer(path));
    }
  });
  if (!started) reply(CommandAnswer{false, started.error()});
}

}  // namespace pelk
