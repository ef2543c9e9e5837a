#pragma once
// The headless harness driven one call at a time: requests go in while the caller runs and
// what the harness prints is read as it comes, so a caller can act between a build's events.
// Free of the test framework, so that benchmarks can drive the harness the same way.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/process.h"
#include "util/json.h"

namespace pelk::testing {

class HarnessSession {
 public:
  // Starts the harness program with env added to ours; error() tells when it did not start.
  HarnessSession(const std::string& harness, const std::vector<std::pair<std::string, std::string>>& env);
  // Ends the harness: closes its input and waits, killing it when it has not ended in 10 s.
  ~HarnessSession();
  HarnessSession(const HarnessSession&) = delete;
  HarnessSession& operator=(const HarnessSession&) = delete;

  const std::string& error() const { return error_; }
  pid_t pid() const { return process_.pid(); }

  // One request line.
  bool send(const std::string& line);

  // Closes the harness's input and waits up to timeout for it to end by itself: it does once
  // every command it was sent has answered.
  bool ends_once_input_closes(std::chrono::milliseconds timeout);

  // The first printed object that want accepts and that no earlier wait took, printed
  // already or within timeout.
  std::optional<json::Value> wait_for(const std::function<bool(const json::Value&)>& want,
                                      std::chrono::milliseconds timeout);
  std::optional<json::Value> answer(long long id, std::chrono::milliseconds timeout);
  // The payloads of the events of this name printed so far that no earlier wait took.
  std::vector<json::Value> printed_events(const std::string& event);
  // The "build-finished" event of the build with this number.
  std::optional<json::Value> build_finished(const std::string& build_id, std::chrono::milliseconds timeout);

 private:
  std::optional<json::Value> next_line(std::chrono::steady_clock::time_point deadline);

  Process process_;
  std::string error_;
  std::string pending_;
  std::vector<json::Value> printed_;
  std::vector<bool> taken_;
};

}  // namespace pelk::testing
