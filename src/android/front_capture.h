#pragma once
// Running a child to its end while keeping only the front of what it prints: a client that
// prints without end must not take the program's memory with it. Past the bound each output
// is still read, and dropped, so that the child never stalls on a full pipe.
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>

#include "platform/process.h"
#include "util/result.h"

namespace pelk::android {

struct FrontOfOutput {
  int exit_code = 0;
  std::string out;   // at most the bound's first bytes of standard output
  std::string err;   // the same of standard error
  bool cut = false;  // either printed more than the bound
};

// Both outputs are read at once (neither can block the other), each kept up to bound bytes.
// on_started, when given, learns the child's id before any output is read.
Result<FrontOfOutput> run_keeping_front(const ProcessOptions& options, std::size_t bound,
                                        const std::function<void(pid_t)>& on_started = {});

}  // namespace pelk::android
