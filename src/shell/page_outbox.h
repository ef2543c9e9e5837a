#pragma once
// One ordered queue for everything that goes to the page: command replies and events. Any
// thread may push; the GLib main loop drains it, many messages per script call. At most two
// batches are with the page at a time (the next is made ready while the page runs one), so
// a flood of events never piles up scripts in the web view nor blocks the window for long.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "util/line_batch.h"

namespace pelk {

class PageOutbox {
 public:
  // deliver runs on the main loop with a JSON array of messages, given in pieces that join
  // to it (a long message is a piece of its own, never copied into a batch), and must call
  // done once the page has run it (or failed to).
  using Deliver = std::function<void(std::vector<std::string> batch, std::function<void()> done)>;

  // Threads other than the main loop's wait to push while max_queued_bytes are queued, so
  // a tool that prints without end cannot fill the memory faster than the page reads.
  explicit PageOutbox(Deliver deliver, std::size_t max_queued_bytes = 64 * 1024 * 1024);
  PageOutbox(const PageOutbox&) = delete;
  PageOutbox& operator=(const PageOutbox&) = delete;

  // message: one JSON value. Callable from any thread.
  void push(std::string message);
  // Output line events (EventSink::emit_lines). Consecutive lines of the same event and
  // fields travel as one message that the page's bridge hands out line by line.
  void push_lines(std::string_view event, std::string_view fields_json, const LineBatch& lines);

  // The page's process ended. What is queued was meant for that page and is dropped, batches
  // it never ran no longer count against the next page, and messages are dropped until
  // page_back: a new page asks for what it needs when it starts. Main loop only.
  void page_gone();
  // A new page is in place: messages sent from now on reach it. Main loop only.
  void page_back();

  // A batch ends with the message that takes it to this size; the rest waits for the page
  // to have run one. Handing a batch to the web view holds the main loop for a few
  // milliseconds per MiB; the page may paint between two batches, and a frame of the
  // software-drawn window costs tens of milliseconds, so batches are not made smaller than
  // they need be.
  static constexpr std::size_t kMaxBatchBytes = 2 * 1024 * 1024;
  // Lines grouped into one message, at most.
  static constexpr std::size_t kMaxGroupBytes = 64 * 1024;
  // Batches sent and not yet run by the page, at most. The page runs them in order.
  static constexpr int kMaxInFlight = 2;
  // A message this long goes into a batch as a piece of its own rather than as a copy.
  static constexpr std::size_t kOwnPieceBytes = 4096;
  // A page that takes nothing for this long is not waited for again until it has caught up.
  static constexpr std::chrono::seconds kLongestWaitForRoom{5};

 private:
  struct Message {
    std::string text;  // a line group lacks its closing brackets until it leaves
    bool line_group = false;
    std::string event, fields;  // of a line group
  };

  static int drain_on_main_loop(void* self);
  void wait_for_room(std::unique_lock<std::mutex>& lock);
  void schedule_locked();
  void drain();
  void drop_queued_locked();
  void batch_delivered(unsigned page);

  Deliver deliver_;
  const std::size_t max_queued_bytes_;
  std::mutex mutex_;
  std::condition_variable room_;
  std::deque<Message> queue_;
  std::size_t queued_bytes_ = 0;
  bool page_stuck_ = false;  // a wait for room timed out
  bool drain_scheduled_ = false;  // a drain is queued on the main loop
  int in_flight_ = 0;             // batches with the page
  bool page_gone_ = false;        // no page to deliver to: messages are dropped
  unsigned page_ = 0;             // counts the pages gone, so late word of their batches is ignored
};

// The messages the page's bridge understands: [0, call id, ok, answer], [1, event, payload]
// and [2, event, fields, [line, ...]] for lines whose payloads are {...fields, line}.
std::string reply_message(const std::string& call_id_json, bool ok, std::string_view answer);
std::string event_message(std::string_view event, const std::string& payload_json);

}  // namespace pelk
