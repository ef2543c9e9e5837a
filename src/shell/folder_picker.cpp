#include "shell/folder_picker.h"

namespace pelk {

namespace {

std::string text_option(const json::Value* options, std::string_view key) {
  const json::Value* value = options ? options->find(key) : nullptr;
  return value && value->is_string() ? value->as_string() : std::string();
}

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* reply = static_cast<ReplyFn*>(data);
  json::Value answer;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (char* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      answer = json::Value(std::string(chosen));
      g_free(chosen);
    }
  }
  (*reply)(CommandAnswer{true, json::write_compact(answer)});
  delete reply;
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

}  // namespace

void open_picker(GtkWindow* parent, const json::Value& args, ReplyFn reply) {
  const json::Value* options = args.is_object() ? args.find("options") : nullptr;
  if (options && !options->is_object()) options = nullptr;
  const json::Value* directory = options ? options->find("directory") : nullptr;
  bool folders = directory && directory->is_bool() && directory->as_bool();
  std::string title = text_option(options, "title");
  if (title.empty()) title = folders ? "Choose a folder" : "Choose a file";
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      title.c_str(), parent, folders ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
      "_Cancel", GTK_RESPONSE_CANCEL, folders ? "_Select" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  std::string start = text_option(options, "defaultPath");
  if (!start.empty()) {
    if (folders || g_file_test(start.c_str(), G_FILE_TEST_IS_DIR))
      gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), start.c_str());
    else
      gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(dialog), start.c_str());
  }
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), new ReplyFn(std::move(reply)));
  gtk_widget_show(dialog);
}

}  // namespace pelk
