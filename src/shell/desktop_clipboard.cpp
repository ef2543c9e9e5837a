#include "shell/desktop_clipboard.h"

#include <gtk/gtk.h>

#include <functional>
#include <future>
#include <thread>

namespace pelk {

namespace {

constexpr const char* kGnomeFilesTarget = "x-special/gnome-copied-files";
constexpr const char* kUriListTarget = "text/uri-list";
enum TargetInfo : guint { kGnomeFiles = 1, kUriList = 2 };

// What we offer while we own the clipboard; freed when another owner takes it.
struct OfferedFiles {
  std::string gnome_files;  // "copy" or "cut", then one URI a line
  std::string uri_list;     // URIs ended by CR LF
};

void provide(GtkClipboard*, GtkSelectionData* selection, guint info, gpointer data) {
  auto* offer = static_cast<OfferedFiles*>(data);
  const std::string& text = info == kGnomeFiles ? offer->gnome_files : offer->uri_list;
  gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8,
                         reinterpret_cast<const guchar*>(text.data()), static_cast<gint>(text.size()));
}

void release(GtkClipboard*, gpointer data) { delete static_cast<OfferedFiles*>(data); }

Result<std::string> file_uri(const std::string& path) {
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
  if (!uri) {
    std::string why = error ? error->message : "not an absolute path";
    if (error) g_error_free(error);
    return fail("Clipboard failed: " + why);
  }
  std::string text = uri;
  g_free(uri);
  return text;
}

std::vector<std::string> paths_from_uris(const std::vector<std::string>& lines) {
  std::vector<std::string> paths;
  for (const auto& line : lines) {
    if (line.empty() || line[0] == '#') continue;
    if (gchar* path = g_filename_from_uri(line.c_str(), nullptr, nullptr)) {
      paths.emplace_back(path);
      g_free(path);
    }
  }
  return paths;
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

std::string selection_text(GtkSelectionData* data) {
  if (!data || gtk_selection_data_get_length(data) <= 0) return {};
  return std::string(reinterpret_cast<const char*>(gtk_selection_data_get_data(data)),
                     static_cast<std::size_t>(gtk_selection_data_get_length(data)));
}

// Reading asks for the GNOME list first (it carries the cut mark), then a plain URI list.
struct ReadRequest {
  std::function<void(Result<ClipboardFiles>)> done;
};

void got_uri_list(GtkClipboard*, GtkSelectionData* data, gpointer user) {
  auto* request = static_cast<ReadRequest*>(user);
  ClipboardFiles files;
  files.files = paths_from_uris(split_lines(selection_text(data)));
  request->done(std::move(files));
  delete request;
}

void got_gnome_files(GtkClipboard* clipboard, GtkSelectionData* data, gpointer user) {
  auto* request = static_cast<ReadRequest*>(user);
  std::vector<std::string> lines = split_lines(selection_text(data));
  if (lines.empty()) {
    gtk_clipboard_request_contents(clipboard, gdk_atom_intern_static_string(kUriListTarget), got_uri_list, request);
    return;
  }
  ClipboardFiles files;
  files.cut = lines.front() == "cut";
  lines.erase(lines.begin());
  files.files = paths_from_uris(lines);
  request->done(std::move(files));
  delete request;
}

class DesktopClipboard : public Clipboard {
 public:
  DesktopClipboard() : main_thread_(std::this_thread::get_id()) {}

  Status set_files(const std::vector<std::string>& paths, bool cut) override {
    auto offer = std::make_shared<OfferedFiles>();
    offer->gnome_files = cut ? "cut" : "copy";
    for (const auto& path : paths) {
      auto uri = file_uri(path);
      if (!uri) return std::move(uri).take_error();
      offer->gnome_files += "\n" + uri.value();
      offer->uri_list += uri.value() + "\r\n";
    }
    return on_main_loop<Status>([offer](auto done) {
      static const GtkTargetEntry kTargets[] = {
          {const_cast<gchar*>(kGnomeFilesTarget), 0, kGnomeFiles},
          {const_cast<gchar*>(kUriListTarget), 0, kUriList},
      };
      auto* owned = new OfferedFiles(*offer);
      if (!gtk_clipboard_set_with_data(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), kTargets, 2, provide, release,
                                       owned)) {
        delete owned;
        done(fail("Clipboard failed: the clipboard could not be taken over"));
        return;
      }
      gtk_clipboard_set_can_store(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), nullptr, 0);
      done(Status());
    });
  }

  Result<ClipboardFiles> read_files() override {
    return on_main_loop<Result<ClipboardFiles>>([](auto done) {
      gtk_clipboard_request_contents(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
                                     gdk_atom_intern_static_string(kGnomeFilesTarget), got_gnome_files,
                                     new ReadRequest{std::move(done)});
    });
  }

  Status set_text(const std::string& text) override {
    return on_main_loop<Status>([text](auto done) {
      GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
      gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
      gtk_clipboard_set_can_store(clipboard, nullptr, 0);
      done(Status());
    });
  }

 private:
  // Runs work on the main loop and waits for the answer it hands to done. On the main thread
  // itself the answer may need the loop to turn (a read), so a nested loop waits for it.
  template <class T>
  T on_main_loop(std::function<void(std::function<void(T)>)> work) {
    auto answer = std::make_shared<std::promise<T>>();
    std::future<T> future = answer->get_future();
    auto job = new std::function<void()>([work = std::move(work), answer] {
      work([answer](T value) { answer->set_value(std::move(value)); });
    });
    if (std::this_thread::get_id() == main_thread_) {
      (*job)();
      delete job;
      while (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        g_main_context_iteration(nullptr, TRUE);
      return future.get();
    }
    g_main_context_invoke(
        nullptr,
        [](gpointer data) -> gboolean {
          auto* run = static_cast<std::function<void()>*>(data);
          (*run)();
          delete run;
          return G_SOURCE_REMOVE;
        },
        job);
    return future.get();
  }

  std::thread::id main_thread_;
};

}  // namespace

std::shared_ptr<Clipboard> make_desktop_clipboard() { return std::make_shared<DesktopClipboard>(); }

}  // namespace pelk
