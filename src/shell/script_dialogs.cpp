/*
 * Shows the page's alert and confirm as modal message boxes over the parent window and answers
 * WebKit from each box's response; prompts and other dialog kinds are left to WebKit's own
 * handling.
 */
#include "shell/script_dialogs.h"

namespace pelk {

namespace {

void on_response(GtkDialog* box, gint response, gpointer data) {
  auto* dialog = static_cast<WebKitScriptDialog*>(data);
  // Only a confirm takes an answer: OK counts as confirmed, while Cancel or closing the box counts
  // as declined.
  if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_CONFIRM)
    webkit_script_dialog_confirm_set_confirmed(dialog, response == GTK_RESPONSE_OK);
  webkit_script_dialog_close(dialog);
  // Drops the reference taken when the response handler was connected, once close has finished the
  // dialog for WebKit.
  webkit_script_dialog_unref(dialog);
  gtk_widget_destroy(GTK_WIDGET(box));
}

gboolean show_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  // Returning FALSE for prompts and other kinds lets WebKit show its default dialog for them.
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
  bool confirm = type == WEBKIT_SCRIPT_DIALOG_CONFIRM;
  GtkWidget* box = gtk_message_dialog_new(GTK_WINDOW(data), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                          confirm ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
                                          confirm ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s",
                                          webkit_script_dialog_get_message(dialog));
  gtk_window_set_title(GTK_WINDOW(box), gtk_window_get_title(GTK_WINDOW(data)));
  // Answered from the response, so the main loop keeps running while the box is open.
  g_signal_connect(box, "response", G_CALLBACK(on_response), webkit_script_dialog_ref(dialog));
  gtk_widget_show(box);
  return TRUE;
}

}  // namespace

void use_native_script_dialogs(WebKitWebView* view, GtkWindow* parent) {
  g_signal_connect(view, "script-dialog", G_CALLBACK(show_script_dialog), parent);
}

}  // namespace pelk
