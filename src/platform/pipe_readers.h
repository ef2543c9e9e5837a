#pragma once
// One reader thread for each of a child's two output pipes. A child whose pipes nobody reads
// would fill them and hang, so when a reader cannot start the child is stopped at once.
#include <exception>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/line_channel.h"
#include "platform/process.h"
#include "platform/process_tree.h"
#include "util/result.h"
#include "util/unique_fd.h"

namespace pelk {

// read_pipe(UniqueFd) reads one pipe to its end, closes it and signs off from the channel.
// On failure every pipe not handed to a reader is closed, the child is killed and waited
// for, and the answer is the thread library's reason.
template <class ReadPipe>
Result<std::vector<std::thread>> start_pipe_readers(Process& child, LineChannel& channel, ReadPipe read_pipe) {
  UniqueFd fds[2] = {child.take_stdout(), child.take_stderr()};
  std::vector<std::thread> readers;
  for (int i = 0; i < 2; ++i) {
    try {
      readers.emplace_back([fd = std::move(fds[i]), read_pipe]() mutable { read_pipe(std::move(fd)); });
    } catch (const std::exception& e) {
      for (int k = i; k < 2; ++k) {
        fds[k].reset();
        channel.producer_done();
      }
      channel.close_receiver();
      kill_process_tree(child.pid());
      for (auto& t : readers) t.join();
      (void)child.wait();
      return fail(e.what());
    }
  }
  return readers;
}

}  // namespace pelk
