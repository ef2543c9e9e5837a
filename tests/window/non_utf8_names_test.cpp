// A file whose name is not UTF-8 (a Linux name is any bytes), dragged from another program onto
// the real window and pasted from the desktop clipboard, is filed like any other: the page
// carries its path to the core without loss, the content comes from that very file, and the
// filed name has U+FFFD for the bytes that are no text. The drag is a real one: a window of
// this process is the drag source, moved with the X server's test pointer, as a person drags a
// file from a file manager; the clipboard is owned by this process as a file manager owns it.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "desktop_input.h"
#include "page_driving.h"
#include "window_session.h"

namespace pelk::testing {
namespace {

namespace fs = std::filesystem;
using json::Value;
using namespace std::chrono_literals;

// Runs this process's GTK loop for a while: the drag source and the clipboard answer from it.
void pump(std::chrono::milliseconds how_long) {
  auto end = std::chrono::steady_clock::now() + how_long;
  do {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(5ms);
  } while (std::chrono::steady_clock::now() < end);
}

// A report of the page, waited for while this process answers the program's requests.
Value report_pumping(WindowSession& session, const std::string& name) {
  auto report = std::async(std::launch::async, [&] { return session.report(name); });
  while (report.wait_for(0s) != std::future_status::ready) pump(10ms);
  return report.get();
}

// Offers file URIs as a file manager's drag does.
class DragSource {
 public:
  static constexpr int kX = 1500, kY = 850, kSize = 160;

  explicit DragSource(std::string uri_list) : uri_list_(std::move(uri_list)) {
    window_ = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_window_move(GTK_WINDOW(window_), kX, kY);
    gtk_window_resize(GTK_WINDOW(window_), kSize, kSize);
    static const GtkTargetEntry kTargets[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
    gtk_drag_source_set(window_, GDK_BUTTON1_MASK, kTargets, 1, GDK_ACTION_COPY);
    g_signal_connect(window_, "drag-data-get", G_CALLBACK(provide), this);
    g_signal_connect(window_, "drag-begin", G_CALLBACK(began), this);
    g_signal_connect(window_, "drag-end", G_CALLBACK(ended), this);
    gtk_widget_show_all(window_);
    pump(200ms);
  }
  ~DragSource() { gtk_widget_destroy(window_); }

  // Presses on the source, moves the pointer in steps to the point and lets go there.
  bool drag_to(ScreenPoint to) {
    auto move = [](int x, int y) {
      move_pointer({x, y});
      pump(30ms);
    };
    const ScreenPoint from{kX + kSize / 2, kY + kSize / 2};
    move(from.x, from.y);
    set_first_button(true);
    pump(30ms);
    constexpr int kSteps = 20;
    for (int step = 1; step <= kSteps; ++step)
      move(from.x + (to.x - from.x) * step / kSteps, from.y + (to.y - from.y) * step / kSteps);
    move(to.x, to.y);
    // Let go only once the window has taken the drag, as a person waits for the pointer to
    // show that it may drop there.
    for (int waited = 0; !accepted() && waited < 200; ++waited) pump(25ms);
    set_first_button(false);
    for (int waited = 0; !ended_ && waited < 200; ++waited) pump(25ms);
    return ended_;
  }

 private:
  static void provide(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer self) {
    const std::string& text = static_cast<DragSource*>(self)->uri_list_;
    gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8, reinterpret_cast<const guchar*>(text.data()),
                           static_cast<gint>(text.size()));
  }
  static void began(GtkWidget*, GdkDragContext* context, gpointer self) {
    static_cast<DragSource*>(self)->context_ = context;
  }
  static void ended(GtkWidget*, GdkDragContext*, gpointer self) {
    auto* source = static_cast<DragSource*>(self);
    source->context_ = nullptr;
    source->ended_ = true;
  }
  bool accepted() const { return context_ && gdk_drag_context_get_selected_action(context_) != 0; }

  GtkWidget* window_ = nullptr;
  std::string uri_list_;
  GdkDragContext* context_ = nullptr;  // while a drag runs
  bool ended_ = false;
};

// Files copied as a file manager copies them: the GNOME list, which the program reads first.
void offer_on_clipboard(const std::string& gnome_files) {
  static const GtkTargetEntry kTargets[] = {{const_cast<gchar*>("x-special/gnome-copied-files"), 0, 0}};
  auto* offered = new std::string(gnome_files);
  gtk_clipboard_set_with_data(
      gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), kTargets, 1,
      [](GtkClipboard*, GtkSelectionData* data, guint, gpointer text) {
        auto* bytes = static_cast<std::string*>(text);
        gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                               reinterpret_cast<const guchar*>(bytes->data()), static_cast<gint>(bytes->size()));
      },
      [](GtkClipboard*, gpointer text) { delete static_cast<std::string*>(text); }, offered);
}

std::string file_uri(const fs::path& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string text = uri ? uri : "";
  g_free(uri);
  return text;
}

constexpr const char* kScript = R"JS(
const toast = (start) => until("a toast '" + start + "'", () =>
  [...document.querySelectorAll("[role=status]")].map((t) => t.textContent).find((t) => t.startsWith(start)));

await firstStart(LIBRARY, "Tarn Notes");
const zone = centre(await waitFor("[data-drop=newbuild]"));
await T.report("ready", { x: Math.round(zone.x), y: Math.round(zone.y) });

// The drag comes from the test's own window.
const filed = await toast("Filed as build");
rightClick(await waitFor(".build-h"));
press(await until("the paste item", () =>
  [...document.querySelectorAll("[role=menuitem]")].find((m) => shown(m) && m.textContent.startsWith("Paste into build"))));
const pasted = await toast("Pasted");
await until("three files in the build", () => document.querySelectorAll(".build .file .fname").length === 3);
await T.report("filed", {
  filed,
  pasted,
  names: [...document.querySelectorAll(".build .file .fname")].map((f) => f.textContent).sort(),
  errors: [...document.querySelectorAll("[role=status].error")].map((t) => t.textContent),
});
await T.quit();
)JS";

TEST(NonUtf8Names, DroppedAndPastedFilesAreFiledWithTheirContent) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  ScratchDir work("pelk-non-utf8-names");
  fs::path library = work.path / "Pelk Library";
  fs::create_directories(library);
  const fs::path latin1 = work.path / "caf\xE9.txt";           // "café" written by a Latin-1 system
  const fs::path cut_off = work.path / "menu \xE2\x82.txt";    // a sequence cut short
  const fs::path plain = work.path / "notes.txt";
  std::ofstream(latin1) << "latin-1 name";
  std::ofstream(cut_off) << "cut-off name";
  std::ofstream(plain) << "plain name";

  std::string constants = "const LIBRARY = " + json::quoted(library.string()) + ";\n";
  WindowSession session(constants + kPageDriving + kScript);
  Value ready = session.report("ready");
  ASSERT_TRUE(ready.is_object());

  std::optional<ScreenPoint> window = window_origin("Pelk Builder");
  ASSERT_TRUE(window);
  {
    DragSource source(file_uri(latin1) + "\r\n" + file_uri(plain) + "\r\n");
    ASSERT_TRUE(source.drag_to({window->x + static_cast<int>(ready.find("x")->as_double()),
                                window->y + static_cast<int>(ready.find("y")->as_double())}));
  }
  offer_on_clipboard("copy\n" + file_uri(cut_off));
  Value filed = report_pumping(session, "filed");

  EXPECT_EQ(text_of(filed.find("filed")).rfind("Filed as build 0.0.0. No zip in the drop, so nothing to build", 0), 0u)
      << text_of(filed.find("filed"));
  EXPECT_EQ(text_of(filed.find("pasted")), "Pasted 1 item into build 0.0.0");
  const char* replacement = "\xEF\xBF\xBD";
  Value names = Value::array();
  names.push(std::string("caf") + replacement + ".txt")
      .push(std::string("menu ") + replacement + ".txt")
      .push("notes.txt");
  EXPECT_EQ(json::write_compact(*filed.find("names")), json::write_compact(names));
  EXPECT_EQ(json::write_compact(*filed.find("errors")), "[]");

  fs::path docs = library / "Tarn Notes" / "0.0.0" / "docs";
  EXPECT_EQ(read_text(docs / (std::string("caf") + replacement + ".txt")), "latin-1 name");
  EXPECT_EQ(read_text(docs / (std::string("menu ") + replacement + ".txt")), "cut-off name");
  EXPECT_EQ(read_text(docs / "notes.txt"), "plain name");
  EXPECT_EQ(session.wait_exit(), 0);
}

}  // namespace
}  // namespace pelk::testing
