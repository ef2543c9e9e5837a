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

namespace pelk {

class BackgroundWriter {
 public:
  // Senders wait while this much is waiting to be written.
  static constexpr std::size_t kMaxPendingBytes = 4 * 1024 * 1024;
  // While bytes keep coming, a write waits for this much, or for kLinger at most: waking the
  // writing thread for every few lines would cost the senders more than the writes.
  static constexpr std::size_t kBatchBytes = 128 * 1024;
  static constexpr std::chrono::milliseconds kLinger{1};

  // fd stays the caller's and must outlive the writer. Should no thread be available, the
  // bytes are written at once by the thread that hands them in.
  explicit BackgroundWriter(int fd);
  ~BackgroundWriter() { finish(); }
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;

  // Appends the pieces and an LF. Callable from any thread.
  void write_line(std::initializer_list<std::string_view> pieces) { write(pieces, true); }
  // Appends bytes as they are.
  void write(std::string_view bytes) { write({bytes}, false); }
  // What is pending goes out now, without waiting for a fuller batch.
  void flush();
  // Writes what is pending and ends the writing thread; later lines are dropped.
  void finish();

 private:
  enum class Waiting { Nothing, AnyBytes, Batch };

  void write(std::initializer_list<std::string_view> pieces, bool line_feed);
  void run();

  int fd_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable room_;
  std::string pending_;
  Waiting waiting_for_ = Waiting::Nothing;
  bool flushing_ = false;
  bool finishing_ = false;
  bool stopped_ = false;
  bool threaded_ = false;
  std::thread thread_;
};

}  // namespace pelk
