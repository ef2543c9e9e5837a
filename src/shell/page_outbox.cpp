#include "shell/page_outbox.h"

#include <glib.h>

#include <utility>

#include "util/json.h"

namespace pelk {

PageOutbox::PageOutbox(Deliver deliver, std::size_t max_queued_bytes)
    : deliver_(std::move(deliver)), max_queued_bytes_(max_queued_bytes) {}

void PageOutbox::wait_for_room(std::unique_lock<std::mutex>& lock) {
  if (queued_bytes_ < max_queued_bytes_ || page_stuck_) return;
  // Only the main loop empties the queue: it must never wait for itself.
  if (g_main_context_is_owner(g_main_context_default())) return;
  if (!room_.wait_for(lock, kLongestWaitForRoom, [this] { return queued_bytes_ < max_queued_bytes_; }))
    page_stuck_ = true;
}

void PageOutbox::push(std::string message) {
  std::unique_lock lock(mutex_);
  wait_for_room(lock);
  queued_bytes_ += message.size();
  queue_.push_back(Message{std::move(message)});
  schedule_locked();
}

void PageOutbox::push_lines(std::string_view event, std::string_view fields_json, const LineBatch& lines) {
  if (lines.empty()) return;
  std::unique_lock lock(mutex_);
  wait_for_room(lock);
  Message* group = nullptr;
  if (!queue_.empty()) {
    Message& last = queue_.back();
    if (last.line_group && last.event == event && last.fields == fields_json) group = &last;
  }
  for (std::string_view line : lines) {
    std::size_t before;
    if (group && group->text.size() < kMaxGroupBytes) {
      before = group->text.size();
      group->text += ',';
    } else {
      group = &queue_.emplace_back(Message{"[2,", true, std::string(event), std::string(fields_json)});
      json::append_quoted(group->text, event);
      group->text += ",{";
      group->text += fields_json;
      group->text += "},[";
      before = 0;
    }
    json::append_quoted(group->text, line);
    queued_bytes_ += group->text.size() - before;
  }
  schedule_locked();
}

void PageOutbox::page_gone() {
  std::lock_guard lock(mutex_);
  page_gone_ = true;
  ++page_;
  in_flight_ = 0;
  drop_queued_locked();
}

void PageOutbox::page_back() {
  std::lock_guard lock(mutex_);
  page_gone_ = false;
  drop_queued_locked();  // sent while there was no page, so not meant for this one
}

void PageOutbox::drop_queued_locked() {
  queue_.clear();
  queued_bytes_ = 0;
  page_stuck_ = false;
  room_.notify_all();
}

void PageOutbox::schedule_locked() {
  if (drain_scheduled_ || in_flight_ >= kMaxInFlight || queue_.empty()) return;
  drain_scheduled_ = true;
  // Default idle priority: input and redraws of the window go first.
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, &PageOutbox::drain_on_main_loop, this, nullptr);
}

int PageOutbox::drain_on_main_loop(void* self) {
  static_cast<PageOutbox*>(self)->drain();
  return G_SOURCE_REMOVE;
}

void PageOutbox::drain() {
  std::vector<std::string> batch;
  std::string small = "[";  // the brackets, the commas and the short messages between long ones
  unsigned page = 0;
  {
    std::lock_guard lock(mutex_);
    drain_scheduled_ = false;
    if (page_gone_) {
      drop_queued_locked();
      return;
    }
    if (queue_.empty()) return;
    std::size_t batch_bytes = 1;
    while (!queue_.empty() && batch_bytes < kMaxBatchBytes) {
      if (batch_bytes > 1) small += ',';
      Message& message = queue_.front();
      batch_bytes += message.text.size() + 1;
      queued_bytes_ -= message.text.size();
      if (message.text.size() >= kOwnPieceBytes) {
        batch.push_back(std::exchange(small, std::string()));
        batch.push_back(std::move(message.text));
      } else {
        small += message.text;
      }
      if (message.line_group) small += "]]";
      queue_.pop_front();
    }
    if (queued_bytes_ < max_queued_bytes_) {
      page_stuck_ = false;
      room_.notify_all();
    }
    ++in_flight_;
    page = page_;
    // The next batch is made ready while the page runs this one.
    schedule_locked();
  }
  small += ']';
  batch.push_back(std::move(small));
  deliver_(std::move(batch), [this, page] { batch_delivered(page); });
}

void PageOutbox::batch_delivered(unsigned page) {
  std::lock_guard lock(mutex_);
  if (page != page_) return;  // a batch of a page that is gone: it was forgotten then
  --in_flight_;
  schedule_locked();
}

std::string reply_message(const std::string& call_id_json, bool ok, std::string_view answer) {
  // answer is compact JSON when ok, else the plain error text. Sized once: a long answer is
  // copied once, not grown into.
  std::string message;
  message.reserve(call_id_json.size() + answer.size() + 16);
  message += "[0,";
  message += call_id_json;
  message += ok ? ",true," : ",false,";
  if (ok)
    message += answer;
  else
    json::append_quoted(message, answer);
  message += ']';
  return message;
}

std::string event_message(std::string_view event, const std::string& payload_json) {
  std::string message = "[1,";
  json::append_quoted(message, event);
  message += ',' + payload_json + ']';
  return message;
}

}  // namespace pelk
