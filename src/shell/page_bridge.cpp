#include "shell/page_bridge.h"

#include <cstdint>
#include <cstring>

#include "core/dispatcher.h"
#include "shell/app_scheme.h"
#include "shell/bridge_script.h"
#include "shell/folder_picker.h"
#include "shell/page_call.h"
#include "util/byte_words.h"
#include "util/text.h"

namespace pelk {

namespace {

class PageEvents : public EventSink {
 public:
  explicit PageEvents(Shell& shell) : shell_(shell) {}
  void emit(std::string_view event, std::string payload_json) override {
    shell_.outbox.push(event_message(event, payload_json));
  }
  void emit_lines(std::string_view event, std::string_view fields_json, const LineBatch& lines) override {
    shell_.outbox.push_lines(event, fields_json, lines);
  }

 private:
  Shell& shell_;
};

void route_call(Shell& shell, const PageCall& call) {
  PageOutbox& outbox = shell.outbox;
  ReplyFn reply = [&outbox, id = json::quoted(call.id)](CommandAnswer answer) {
    outbox.push(reply_message(id, answer.ok, answer.text));
  };
  if (!call.error.empty()) {
    reply(CommandAnswer{false, call.error});
    return;
  }
  if (call.command == kOpenDialogCommand) {
    open_picker(shell.main_window, call.args, std::move(reply));
    return;
  }
  if (shell.hooks && shell.hooks->handle(call.command, call.args, reply)) return;
  if (!shell.command_handler || !shell.command_handler(shell.app, call.command, &call.args, reply))
    reply(CommandAnswer{false, command_not_found_text(call.command)});
}

void on_page_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  // Only the embedded page may call; anything else loaded into the view is ignored.
  if (!shell.view || !is_app_page_url(webkit_web_view_get_uri(shell.view))) return;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (!jsc_value_is_string(value)) return;
  char* text = jsc_value_to_string(value);
  PageCall call = read_page_call(text);
  g_free(text);
  // Without an id there is no call to answer; every call with one gets its answer.
  if (!call.id.empty()) route_call(shell, call);
}

struct PendingBatch {
  std::function<void()> done;
};

void batch_ran(GObject* view, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<PendingBatch*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value) g_object_unref(value);
  if (error) {
    g_warning("The page did not take a batch of replies and events: %s", error->message);
    g_error_free(error);
  }
  pending->done();
  delete pending;
}

}  // namespace

void install_page_bridge(Shell& shell, WebKitUserContentManager* content) {
  const char* const allow[] = {"pelk://app/*", nullptr};
  WebKitUserScript* script = webkit_user_script_new(bridge_script(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler(content, kBridgeHandlerName);
  g_signal_connect(content, "script-message-received::pelk", G_CALLBACK(on_page_message), &shell);
}

namespace {

// Appends text to a script inside '...': only the backslash and the apostrophe need a
// backslash before them. Batches run to megabytes: the text is looked at eight bytes at a
// time.
void append_in_single_quotes(std::string& script, std::string_view text) {
  using namespace byte_words;
  std::size_t from = 0, i = 0;
  while (i < text.size()) {
    if (i + 8 <= text.size()) {
      std::uint64_t w = load(text.data() + i);
      if (!(has_byte(w, '\\') | has_byte(w, '\''))) {
        i += 8;
        continue;
      }
    }
    char c = text[i];
    if (c == '\\' || c == '\'') {
      script.append(text.data() + from, i - from);
      script += '\\';
      from = i;
    }
    ++i;
  }
  script.append(text.data() + from, text.size() - from);
}

// Whether the JSON text may hold the key "__proto__": our writer escapes no letter of it, so
// a key by that name stands in the text as it is.
bool may_hold_proto_key(std::string_view json_text) {
  static constexpr std::string_view kKey = "\"__proto__\"";
  return ::memmem(json_text.data(), json_text.size(), kKey.data(), kKey.size()) != nullptr;
}

}  // namespace

void deliver_to_page(Shell& shell, std::vector<std::string> batch, std::function<void()> done) {
  // Before the page exists there is nobody to tell: events sent then are dropped.
  if (!shell.view || !is_app_page_url(webkit_web_view_get_uri(shell.view))) {
    done();
    return;
  }
  // The batch is the argument of a plain call: the page's script engine reads a program of
  // that form with its JSON reader, in one pass, and compiles and caches nothing. (As a
  // string literal for JSON.parse, every byte would be read twice; as any other script,
  // every string in it would be compiled and cached.) Only a "__proto__" key reads
  // differently in a script, where it would set the object's prototype rather than add a
  // member: a batch that may hold one goes the slower way, through JSON.parse.
  bool as_json_text = false;
  std::size_t bytes = 0;
  for (std::string& piece : batch) {
    // Event payloads are made valid when they are written; this only keeps a stray byte
    // from losing a whole batch. A piece never ends inside a character: each is whole JSON.
    if (!is_valid_utf8(piece)) piece = lossy_utf8(piece);
    as_json_text = as_json_text || may_hold_proto_key(piece);
    bytes += piece.size();
  }
  std::string_view head = as_json_text ? "window.__PELK_RECEIVE__(JSON.parse('" : "window.__PELK_RECEIVE__(";
  std::string_view tail = as_json_text ? "'));" : ");";
  std::string script;
  script.reserve(head.size() + bytes + (as_json_text ? bytes / 8 : 0) + tail.size());
  script += head;
  for (std::string& piece : batch) {
    if (as_json_text)
      append_in_single_quotes(script, piece);
    else
      script += piece;
    std::string().swap(piece);  // a long answer is held once at a time
  }
  script += tail;
  webkit_web_view_evaluate_javascript(shell.view, script.data(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, batch_ran, new PendingBatch{std::move(done)});
}

std::shared_ptr<EventSink> make_page_events(Shell& shell) { return std::make_shared<PageEvents>(shell); }

}  // namespace pelk
