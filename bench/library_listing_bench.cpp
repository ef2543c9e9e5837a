// list_builds on a project of many builds (20,000 by default) with 8 files each: its time,
// and the memory it holds at its peak per byte of its answer; list_projects on a library of
// 300 projects. Times are against walking the same tree with `find -printf '%s'` (every
// entry's size read), the least work that could answer.
//
// Memory is the growth of the peak resident set while the command runs and hands its answer
// over, divided by the answer's size; each run is a fresh forked process. It is measured
// twice: in-process, through the command handler as the window calls it, and through the
// headless harness, whose own writing of the answer line is included; the harness's time for
// the call is measured there too.
//
// Usage: pelk-library-listing-bench [runs] [builds] [library]
// The tree is made in $TMPDIR and removed; given a library folder, it is made there once and
// kept, and an existing one is used as it is.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/dispatcher.h"
#include "library/build_numbers.h"
#include "library/build_record.h"
#include "platform/process.h"
#include "util/json.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

void write(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

void make_build(const fs::path& project, const std::string& name, const std::string& id) {
  fs::path b = project / id;
  for (const char* d : {"source", "docs", "output", "files"}) fs::create_directories(b / d);
  pelk::BuildMeta meta;
  meta.id = id;
  meta.project = name;
  meta.createdTs = 1700000000;
  meta.status = "success";
  meta.zipName = "app-1.2.3.zip";
  meta.appName = "App";
  meta.appVersion = "1.2.3";
  meta.durationSecs = 42;
  meta.outputs = {"app-setup.exe", "app.msi"};
  // The 8 files: meta.json and seven more. Written plainly: the record's own writer would
  // flush each of tens of thousands of files to disk.
  write(b / "meta.json", pelk::json::write_pretty(pelk::serialize_build_meta(meta)));
  write(b / "build.log", std::string(2000, 'l'));
  write(b / "source/app-1.2.3.zip", std::string(300, 'z'));
  write(b / "docs/README.md", "readme");
  write(b / "docs/notes.txt", "notes");
  write(b / "output/app-setup.exe", std::string(500, 'e'));
  write(b / "output/app.msi", std::string(400, 'm'));
  write(b / "files/extra.bin", "x");
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

double median_ms(int runs, const std::function<void()>& work) {
  std::vector<double> times;
  work();  // warm the caches
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return median(times);
}

void walk_with_find(const fs::path& dir) {
  pelk::ProcessOptions options;
  options.argv = {"find", dir.string(), "-printf", "%s\n"};
  options.stdout_mode = pelk::OutputMode::Null;
  auto run = pelk::run_and_capture(options);
  if (!run || run->exit_code != 0) std::fprintf(stderr, "find failed\n");
}

// A command through the handler, as the window calls it: its answer text as handed over.
pelk::CommandAnswer call(pelk::App& app, const std::string& command, const pelk::json::Value& args) {
  pelk::CommandAnswer answer;
  pelk::dispatch_command(app, command, &args, [&answer](pelk::CommandAnswer a) { answer = std::move(a); });
  return answer;
}

long status_kib(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::string(field).size());
  return -1;
}

// Peak resident growth per answered byte of one call, in a forked process of its own so
// that no earlier run's memory is reused.
double in_process_bytes_per_byte(pelk::App& app, const std::string& command, const pelk::json::Value& args) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    // Start the peak afresh at the current resident size.
    std::ofstream("/proc/self/clear_refs") << "5";
    long before = status_kib("VmRSS:");
    pelk::CommandAnswer answer = call(app, command, args);
    long peak = status_kib("VmHWM:");
    double ratio = answer.ok ? (peak - before) * 1024.0 / static_cast<double>(answer.text.size()) : -1;
    (void)!::write(fds[1], &ratio, sizeof ratio);
    ::_exit(0);
  }
  ::close(fds[1]);
  double ratio = -1;
  if (child < 0 || ::read(fds[0], &ratio, sizeof ratio) != sizeof ratio) ratio = -1;
  ::close(fds[0]);
  if (child > 0) ::waitpid(child, nullptr, 0);
  return ratio;
}

struct HarnessRun {
  long peak_kib = -1;
  double ms = -1;  // from handing over the lines to the last answer line's end
};

// Runs the harness over the given lines and waits for as many answer lines. The peak
// resident size is read while it still runs (a peak taken at its end would count the forked
// copy of this process it started as).
HarnessRun run_harness(const fs::path& harness, const fs::path& config, const std::string& lines) {
  int in[2], out[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0) return {};
  pid_t child = ::fork();
  if (child == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::execl(harness.c_str(), harness.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  auto start = Clock::now();
  (void)!::write(in[1], lines.data(), lines.size());
  long expected = std::count(lines.begin(), lines.end(), '\n'), seen = 0;
  char buffer[1 << 16];
  while (seen < expected) {
    ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    seen += std::count(buffer, buffer + n, '\n');
  }
  HarnessRun run;
  run.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  std::ifstream status("/proc/" + std::to_string(child) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) run.peak_kib = std::atol(line.c_str() + 6);
  ::close(in[1]);
  ::close(out[0]);
  ::waitpid(child, nullptr, 0);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  int builds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20000;
  std::string pattern = (fs::temp_directory_path() / "pelk-listing-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return 1;
  fs::path root = argc > 3 ? fs::path(argv[3]) : fs::path(pattern) / "library";
  fs::path big = root / "Big";

  // One big project, and 299 more of 5 builds each: 300 projects in all.
  for (int p = 0; !fs::exists(big) && p < 299; ++p) {
    std::string name = "Project " + std::to_string(p);
    fs::create_directories(root / name);
    write(root / name / "project.json", "{\n  \"start_build\": \"1.0.0\",\n  \"last_compiles\": 3\n}");
    for (int b = 0; b < 5; ++b) make_build(root / name, name, "1.0." + std::to_string(b));
  }
  if (!fs::exists(big)) {
    // Made under another name, so a tree cut short is never taken for a whole one.
    fs::path making = root / ".making";
    fs::remove_all(making);
    fs::create_directories(making);
    write(making / "project.json", "{\n  \"start_build\": null,\n  \"last_compiles\": null\n}");
    for (int i = 0; i < builds; ++i)
      make_build(making, "Big", "1." + std::to_string(i / 100) + "." + std::to_string(i % 100));
    fs::rename(making, big);
  }

  pelk::App app;
  pelk::Settings settings = pelk::default_settings();
  settings.libraryRoot = root.string();
  app.state.replace_settings(settings);
  pelk::json::Value big_args = pelk::json::Value::object().set("project", "Big");
  pelk::json::Value no_args = pelk::json::Value::object();

  // Memory first, while this process has not yet run a listing itself.
  std::vector<double> in_process;
  for (int i = 0; i < runs; ++i) in_process.push_back(in_process_bytes_per_byte(app, "list_builds", big_args));

  std::size_t answer_bytes = 0;
  double list_builds_ms = median_ms(runs, [&] { answer_bytes = call(app, "list_builds", big_args).text.size(); });
  double find_build_ms = median_ms(runs, [&] { walk_with_find(big); });
  double list_projects_ms = median_ms(runs, [&] { (void)call(app, "list_projects", no_args); });
  double find_root_ms = median_ms(runs, [&] { walk_with_find(root); });

  // Through the harness: its peak and time for the listing less those of a session without it.
  fs::path harness = fs::canonical("/proc/self/exe").parent_path() / "pelk-harness";
  fs::path config = fs::path(pattern) / "config";
  std::string set = "{\"id\":1,\"cmd\":\"set_settings\",\"args\":{\"settings\":" +
                    pelk::json::write_compact(pelk::settings_to_json(settings)) + "}}\n";
  std::string list = "{\"id\":2,\"cmd\":\"list_builds\",\"args\":{\"project\":\"Big\"}}\n";
  std::vector<double> through_harness, harness_ms;
  if (fs::exists(harness)) {
    for (int i = 0; i < runs; ++i) {
      HarnessRun base = run_harness(harness, config, set);
      HarnessRun listing = run_harness(harness, config, set + list);
      if (base.peak_kib > 0 && listing.peak_kib > 0) {
        through_harness.push_back((listing.peak_kib - base.peak_kib) * 1024.0 / static_cast<double>(answer_bytes));
        harness_ms.push_back(listing.ms - base.ms);
      }
    }
  }

  std::printf("list_builds   (%zu builds x 8 files, answer %.1f MB): median %.1f ms; find over the project: %.1f ms; "
              "ratio %.2f\n",
              pelk::list_build_numbers(big).value().size(), answer_bytes / 1e6, list_builds_ms, find_build_ms, list_builds_ms / find_build_ms);
  std::printf("list_builds   peak memory per answered byte: median %.2f in-process (%d runs)", median(in_process), runs);
  if (!through_harness.empty()) std::printf(", %.2f through the harness", median(through_harness));
  std::printf("\n");
  if (!harness_ms.empty())
    std::printf("list_builds   through the harness, from the call to the answer's last byte: median %.1f ms\n",
                median(harness_ms));
  std::printf("list_projects (300 projects): median %.1f ms; find over the library: %.1f ms; ratio %.2f\n",
              list_projects_ms, find_root_ms, list_projects_ms / find_root_ms);
  std::error_code ec;
  fs::remove_all(pattern, ec);
  return 0;
}
