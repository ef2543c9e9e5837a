// Lines from many threads arrive whole, each thread's in order, none lost; a lone line goes
// out without waiting for more.
#include "util/background_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "util/unique_fd.h"

namespace pelk {
namespace {

struct Pipe {
  Pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    read_end.reset(fds[0]);
    write_end.reset(fds[1]);
  }
  UniqueFd read_end, write_end;
};

// Everything the pipe delivers until its writer closes it.
std::string read_to_end(int fd) {
  std::string all;
  char buffer[65536];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) all.append(buffer, static_cast<std::size_t>(n));
  return all;
}

TEST(BackgroundWriter, KeepsEachThreadsLinesWholeAndInOrder) {
  constexpr int kThreads = 4, kPerThread = 50000;
  Pipe pipe;
  std::string received;
  std::thread reader([&] { received = read_to_end(pipe.read_end.get()); });
  {
    BackgroundWriter writer(pipe.write_end.get());
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t)
      senders.emplace_back([&writer, t] {
        for (int n = 0; n < kPerThread; ++n) writer.write_line({"thread ", std::to_string(t), " line ", std::to_string(n)});
      });
    for (auto& sender : senders) sender.join();
    writer.finish();
  }
  pipe.write_end.reset();
  reader.join();

  std::istringstream lines(received);
  std::string word1, word2;
  int thread = 0, n = 0, total = 0, out_of_order = 0;
  std::map<int, int> next;
  while (lines >> word1 >> thread >> word2 >> n) {
    if (word1 != "thread" || word2 != "line" || n != next[thread]) ++out_of_order;
    next[thread] = n + 1;
    ++total;
  }
  EXPECT_EQ(total, kThreads * kPerThread);
  EXPECT_EQ(out_of_order, 0);
  EXPECT_EQ(received.back(), '\n');
}

// Long texts are handed over whole rather than copied; they still go out in their place
// among the short lines around them, and short texts given the same way are copied.
TEST(BackgroundWriter, TextsHandedOverWholeKeepTheirPlace) {
  Pipe pipe;
  std::string received;
  std::thread reader([&] { received = read_to_end(pipe.read_end.get()); });
  std::string sent;
  {
    BackgroundWriter writer(pipe.write_end.get());
    for (std::size_t size : {std::size_t{10}, BackgroundWriter::kTakeOverBytes, 3 * BackgroundWriter::kMaxPendingBytes,
                             std::size_t{0}, BackgroundWriter::kTakeOverBytes - 1, std::size_t{200000}}) {
      std::string body(size, static_cast<char>('a' + size % 26));
      writer.write_line({"short ", std::to_string(size)});
      sent += "short " + std::to_string(size) + "\n";
      sent += "{" + body + "}\n";
      writer.write_line("{", std::move(body), "}");
      std::string bytes(size, 'b');
      sent += bytes;
      writer.write(std::move(bytes));
    }
    writer.finish();
  }
  pipe.write_end.reset();
  reader.join();
  EXPECT_TRUE(received == sent) << received.size() << " bytes received, " << sent.size() << " sent";
}

TEST(BackgroundWriter, SendsALoneLineWithoutWaitingForMore) {
  Pipe pipe;
  BackgroundWriter writer(pipe.write_end.get());
  for (std::string_view line : {"first", "second"}) {
    writer.write_line({line});
    pollfd ready{pipe.read_end.get(), POLLIN, 0};
    ASSERT_EQ(::poll(&ready, 1, 10000), 1) << line << " was held back";
    char buffer[64];
    ssize_t n = ::read(pipe.read_end.get(), buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0), std::string(line) + "\n");
  }
}

// A flush ends the wait for a fuller batch: what a build logged so far is in its file.
TEST(BackgroundWriter, AFlushSendsWhatIsPendingAtOnce) {
  Pipe pipe;
  BackgroundWriter writer(pipe.write_end.get());
  std::string sent;
  for (int n = 0; n < 2000; ++n) {
    std::string line = "line " + std::to_string(n);
    writer.write_line({line});
    sent += line + "\n";
  }
  writer.flush();
  std::string received;
  char buffer[65536];
  while (received.size() < sent.size()) {
    pollfd ready{pipe.read_end.get(), POLLIN, 0};
    ASSERT_EQ(::poll(&ready, 1, 10000), 1) << "held back after " << received.size() << " bytes";
    ssize_t n = ::read(pipe.read_end.get(), buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    received.append(buffer, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(received, sent);
}

// Run in a child process set up as the program is (SIGPIPE ignored): it must come to its own
// end, not die of a signal or an abort, and not wait forever for room. More than the pending
// limit is sent, so a writer that stopped draining would leave the senders waiting.
TEST(BackgroundWriter, AGoneReaderNeitherStopsNorHangsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ignore_sigpipe();
        Pipe pipe;
        pipe.read_end.reset();
        BackgroundWriter writer(pipe.write_end.get());
        const std::string line(1000, 'x');
        for (std::size_t sent = 0; sent <= 2 * BackgroundWriter::kMaxPendingBytes; sent += line.size() + 1)
          writer.write_line({line});
        writer.finish();
        writer.write_line({"after the end: dropped"});
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace pelk
