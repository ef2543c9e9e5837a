#pragma once
// Bytes from any thread to one descriptor, in the order they were handed in, written by a
// thread of its own: while it writes, later bytes gather, so a flood of lines costs one
// write() per batch instead of one per line, and the threads that hand them in never wait
// for the disk or a slow reader unless a whole batch is still pending.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace pelk {

class BackgroundWriter {
 public:
  // Senders wait while this much is waiting to be written: larger batches gain no speed,
  // and a slow reader of long lines must not hold many MiB here.
  static constexpr std::size_t kMaxPendingBytes = 512 * 1024;
  // While bytes keep coming, a write waits for this much, or for kLinger at most: waking the
  // writing thread for every few lines would cost the senders more than the writes.
  static constexpr std::size_t kBatchBytes = 128 * 1024;
  static constexpr std::chrono::milliseconds kLinger{1};
  // A text handed over whole from this size on is written from where it lies: copying a
  // long answer into the batch would hold it twice.
  static constexpr std::size_t kTakeOverBytes = 64 * 1024;

  // fd stays the caller's and must outlive the writer. Should no thread be available, the
  // bytes are written at once by the thread that hands them in.
  explicit BackgroundWriter(int fd);
  ~BackgroundWriter() { finish(); }
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;

  // Appends the pieces and an LF. Callable from any thread.
  void write_line(std::initializer_list<std::string_view> pieces) { write(pieces, {}, {}, true); }
  // Appends head, body, tail and an LF; a long body is taken over, not copied.
  void write_line(std::string_view head, std::string&& body, std::string_view tail) {
    write({head}, std::move(body), {tail}, true);
  }
  // Appends bytes as they are.
  void write(std::string_view bytes) { write({bytes}, {}, {}, false); }
  // Appends bytes as they are; long ones are taken over, not copied.
  void write(std::string&& bytes) { write({}, std::move(bytes), {}, false); }
  // Appends what fill(std::string& out) appends to out, without a copy of its own. fill runs
  // while other threads wait to hand in bytes: it should only format.
  template <class Fill>
  void write_into(Fill&& fill) {
    std::unique_lock lock = wait_for_room();
    if (stopped_) return;
    fill(pending_);
    appended();
  }
  // What is pending goes out now, without waiting for a fuller batch.
  void flush();
  // Writes what is pending and ends the writing thread; later lines are dropped.
  void finish();

 private:
  enum class Waiting { Nothing, AnyBytes, Batch };

  void write(std::initializer_list<std::string_view> head, std::string&& body,
             std::initializer_list<std::string_view> tail, bool line_feed);
  // Locked, once there is room or the writer has stopped.
  std::unique_lock<std::mutex> wait_for_room();
  // With the lock held, after bytes were added.
  void appended();
  std::size_t pending_bytes() const { return taken_bytes_ + pending_.size(); }
  void run();

  int fd_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable room_;
  // Texts taken over whole, in order; pending_ holds what came after the last of them.
  std::vector<std::string> taken_;
  std::size_t taken_bytes_ = 0;
  std::string pending_;
  Waiting waiting_for_ = Waiting::Nothing;
  bool flushing_ = false;
  bool finishing_ = false;
  bool stopped_ = false;
  bool threaded_ = false;
  std::thread thread_;
};

}  // namespace pelk
