#include "support/harness_session.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace pelk::testing {

HarnessSession::HarnessSession(const std::string& harness,
                               const std::vector<std::pair<std::string, std::string>>& env) {
  ProcessOptions options;
  options.argv = {harness};
  options.env = env;
  options.stdin_mode = StdinMode::Pipe;
  options.stderr_mode = OutputMode::Inherit;
  auto started = spawn_process(options);
  if (!started)
    error_ = started.error();
  else
    process_ = std::move(started).value();
}

HarnessSession::~HarnessSession() {
  if (!error_.empty()) return;
  if (!ends_once_input_closes(std::chrono::seconds(10))) ::kill(process_.pid(), SIGKILL);
  (void)process_.wait();
}

bool HarnessSession::ends_once_input_closes(std::chrono::milliseconds timeout) {
  if (!error_.empty()) return false;
  process_.close_stdin();
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!process_.has_ended() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return process_.has_ended();
}

bool HarnessSession::send(const std::string& line) {
  if (!error_.empty()) return false;
  std::string text = line + "\n";
  std::string_view rest(text);
  while (!rest.empty()) {
    ssize_t n = ::write(process_.stdin_fd(), rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::optional<json::Value> HarnessSession::next_line(std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    auto newline = pending_.find('\n');
    if (newline != std::string::npos) {
      std::string line = pending_.substr(0, newline);
      pending_.erase(0, newline + 1);
      auto parsed = json::parse(line);
      printed_.push_back(parsed ? std::move(parsed).value() : json::Value(line));
      taken_.push_back(false);
      return printed_.back();
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || process_.stdout_fd() < 0) return std::nullopt;
    pollfd waiting{process_.stdout_fd(), POLLIN, 0};
    int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    char buffer[65536];
    ssize_t n = ::read(process_.stdout_fd(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
}

std::optional<json::Value> HarnessSession::wait_for(const std::function<bool(const json::Value&)>& want,
                                                    std::chrono::milliseconds timeout) {
  if (!error_.empty()) return std::nullopt;
  for (std::size_t i = 0; i < printed_.size(); ++i) {
    if (!taken_[i] && want(printed_[i])) {
      taken_[i] = true;
      return printed_[i];
    }
  }
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (auto line = next_line(deadline)) {
    if (want(*line)) {
      taken_.back() = true;
      return line;
    }
  }
  return std::nullopt;
}

std::optional<json::Value> HarnessSession::answer(long long id, std::chrono::milliseconds timeout) {
  return wait_for(
      [id](const json::Value& v) {
        const json::Value* got = v.find("id");
        return got && got->is_number() && static_cast<long long>(got->as_double()) == id;
      },
      timeout);
}

std::vector<json::Value> HarnessSession::printed_events(const std::string& event) {
  std::vector<json::Value> payloads;
  while (auto line = wait_for(
             [&event](const json::Value& v) {
               const json::Value* name = v.find("event");
               return name && name->is_string() && name->as_string() == event;
             },
             std::chrono::milliseconds(0)))
    payloads.push_back(line->find("payload") ? *line->find("payload") : json::Value());
  return payloads;
}

std::optional<json::Value> HarnessSession::build_finished(const std::string& build_id,
                                                          std::chrono::milliseconds timeout) {
  return wait_for(
      [&build_id](const json::Value& v) {
        const json::Value* event = v.find("event");
        const json::Value* payload = v.find("payload");
        const json::Value* id = payload ? payload->find("id") : nullptr;
        return event && event->is_string() && event->as_string() == "build-finished" && id && id->is_string() &&
               id->as_string() == build_id;
      },
      timeout);
}

}  // namespace pelk::testing
