#pragma once
// One ordered queue for everything that goes to the page: command replies and events. Any
// thread may push; the GLib main loop drains it, many messages per script call, and starts
// the next batch only when the page has run the previous one, so a flood of events never
// piles up scripts in the web view nor blocks the window for long.
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace pelk {

class PageOutbox {
 public:
  // deliver runs on the main loop with a JS array literal of messages and must call done
  // once the page has run it (or failed to).
  using Deliver = std::function<void(std::string batch, std::function<void()> done)>;

  explicit PageOutbox(Deliver deliver);
  PageOutbox(const PageOutbox&) = delete;
  PageOutbox& operator=(const PageOutbox&) = delete;

  // message: one JS/JSON value. Callable from any thread.
  void push(std::string message);

  // Bounds of one batch; the rest waits for the next turn of the main loop.
  static constexpr std::size_t kMaxBatchMessages = 2000;
  static constexpr std::size_t kMaxBatchBytes = 256 * 1024;

 private:
  static int drain_on_main_loop(void* self);
  void schedule_locked();
  void drain();
  void batch_delivered();

  Deliver deliver_;
  std::mutex mutex_;
  std::deque<std::string> queue_;
  bool drain_scheduled_ = false;  // a drain is queued on the main loop
  bool in_flight_ = false;        // a batch is with the page
};

// The messages the page's bridge understands.
std::string reply_message(const std::string& call_id_json, bool ok, const std::string& answer);
std::string event_message(std::string_view event, const std::string& payload_json);

}  // namespace pelk
