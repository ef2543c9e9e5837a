// The step runner against the same child writing straight to a file.
//   pelk-step-runner-bench [lines] [runs]
// The child is this program started with --child: it prints compiler-like lines.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/event_sink.h"
#include "engine/build_events.h"
#include "engine/step_runner.h"
#include "platform/process.h"

namespace {

namespace fs = std::filesystem;
using namespace pelk;

int child_main(long lines) {
  std::vector<char> buffer(1 << 16);
  std::setvbuf(stdout, buffer.data(), _IOFBF, buffer.size());
  for (long i = 0; i < lines; ++i) std::printf("   Compiling crate-%ld v0.%ld.3 (line %ld of the build)\n", i % 997, i % 13, i);
  return 0;
}

// Events are counted, as a page that drops them would; their payloads are still made.
class CountingEvents : public EventSink {
 public:
  void emit(std::string_view, std::string payload) override { bytes += payload.size(); }
  std::atomic<std::size_t> bytes{0};
};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::string self_path() {
  std::vector<char> path(4096);
  ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
  return std::string(path.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "--child") return child_main(std::atol(argv[2]));
  long lines = argc > 1 ? std::atol(argv[1]) : 2000000;
  int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  ignore_sigpipe();
  fs::path scratch = fs::temp_directory_path() / ("pelk-step-bench-" + std::to_string(::getpid()));
  fs::create_directories(scratch);
  std::string child = self_path() + " --child " + std::to_string(lines);

  std::vector<double> direct, stepped;
  for (int run = 0; run < runs; ++run) {
    {
      ProcessOptions to_file;
      to_file.argv = {"/bin/sh", "-c", child + " > '" + (scratch / "direct.log").string() + "'"};
      auto start = std::chrono::steady_clock::now();
      auto done = run_and_capture(to_file);
      direct.push_back(seconds_since(start));
      if (!done || done->exit_code != 0) return std::fprintf(stderr, "direct run failed\n"), 1;
    }
    {
      fs::remove(scratch / "build.log");
      BuildSettings settings;
      std::atomic<bool> cancel{false};
      std::atomic<std::uint32_t> pid{0};
      engine::BuildContext ctx{scratch, scratch, scratch / "work", settings, cancel, pid};
      auto events = std::make_shared<CountingEvents>();
      engine::EventSink sink(events, "bench", "1");
      engine::BuildLogger logger(scratch, sink);
      engine::ProgressTracker tracker(25, 25, 27, 60, engine::TrackerKind::TauriBuild);
      ProcessOptions command;
      command.argv = {"/bin/sh", "-c", child};
      auto start = std::chrono::steady_clock::now();
      auto outcome = engine::run_step(ctx, logger, command, "bench", "Could not start the child.", tracker);
      logger.close();
      stepped.push_back(seconds_since(start));
      if (!outcome.is_ok() || tracker.compiles != static_cast<std::uint32_t>(lines))
        return std::fprintf(stderr, "step run failed: %s\n", outcome.message.c_str()), 1;
    }
  }
  fs::remove_all(scratch);
  double d = median(direct), s = median(stepped);
  std::printf("lines: %ld, runs: %d\n", lines, runs);
  std::printf("child straight to a file:  median %.3f s (%.0f lines/s)\n", d, lines / d);
  std::printf("child through run_step:    median %.3f s (%.0f lines/s)\n", s, lines / s);
  std::printf("throughput ratio (step runner / file): %.2f (goal: at least 0.50)\n", d / s);
  return 0;
}
