#include "util/zip/entry_copy.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "util/file_system.h"
#include "util/os_error.h"

namespace pelk::zip {

namespace {

uint32_t crc32_of(uint32_t crc, const unsigned char* data, size_t length) {
  while (length > 0) {
    const uInt part = static_cast<uInt>(std::min<size_t>(length, UINT_MAX));
    crc = static_cast<uint32_t>(crc32(crc, data, part));
    data += part;
    length -= part;
  }
  return crc;
}

// One buffer in flight: the decoder fills the other while this one is written and its
// CRC-32 computed.
class ChunkWriter {
 public:
  explicit ChunkWriter(int fd) : fd_(fd), thread_([this] { run(); }) {}
  ~ChunkWriter() {
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return pending_ == nullptr; });
      closing_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  // Waits until the previous chunk is written, then hands this one over. Answers the first
  // write error, after which nothing more is written.
  Status hand_over(const unsigned char* data, size_t length) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return pending_ == nullptr; });
    if (!status_) return status_;
    pending_ = data;
    pending_length_ = length;
    changed_.notify_all();
    return {};
  }

  // Waits until every chunk handed over is written.
  Status finish() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return pending_ == nullptr; });
    return status_;
  }

  // The CRC-32 of everything written; read after finish().
  uint32_t crc() const { return crc_; }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return pending_ != nullptr || closing_; });
      if (!pending_) return;
      const unsigned char* data = pending_;
      size_t length = pending_length_;
      lock.unlock();
      Status wrote = write_all(fd_, data, length);
      crc_ = crc32_of(crc_, data, length);
      lock.lock();
      if (!wrote && status_) status_ = std::move(wrote);
      pending_ = nullptr;
      changed_.notify_all();
    }
  }

  int fd_;
  std::mutex mutex_;
  std::condition_variable changed_;
  const unsigned char* pending_ = nullptr;
  size_t pending_length_ = 0;
  bool closing_ = false;
  Status status_;
  uint32_t crc_ = 0;
  std::thread thread_;  // last: starts once everything above exists
};

}  // namespace

Status copy_entry(EntryReader& reader, int fd, std::vector<unsigned char>& buffer) {
  for (;;) {
    Result<size_t> got = reader.read(buffer.data(), buffer.size());
    if (!got) return std::move(got).take_error();
    if (*got == 0) return {};
    if (Status wrote = write_all(fd, buffer.data(), *got); !wrote) return wrote;
  }
}

Status copy_entry_overlapped(EntryReader& reader, int fd, std::vector<unsigned char>& buffer) {
  std::vector<unsigned char> second(buffer.size());
  std::optional<ChunkWriter> writer;
  try {
    writer.emplace(fd);
  } catch (const std::system_error&) {
    return copy_entry(reader, fd, buffer);
  }
  reader.leave_crc_to_caller();
  std::vector<unsigned char>* filling = &buffer;
  std::vector<unsigned char>* written = &second;
  for (;;) {
    Result<size_t> got = reader.read(filling->data(), filling->size());
    if (!got) {
      (void)writer->finish();
      return std::move(got).take_error();
    }
    if (*got == 0) {
      if (Status wrote = writer->finish(); !wrote) return wrote;
      return reader.check_crc(writer->crc());
    }
    if (Status handed = writer->hand_over(filling->data(), *got); !handed) return handed;
    std::swap(filling, written);
  }
}

}  // namespace pelk::zip
