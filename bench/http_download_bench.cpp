// Streaming a large body from a loopback server into a file: the HTTP client's get_to_file
// against `curl -s -o` for the same address, and the program's peak memory while it downloads.
// Usage: pelk-http-download-bench [MiB] [runs]   (default 1024 MiB, 5 runs; files in $TMPDIR)
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.h"
#include "support/loopback_server.h"
#include "util/http/http_client.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  const std::uint64_t bytes = mib * 1024 * 1024;
  pelk::testing::LoopbackServer server;
  pelk::testing::Route big;
  big.size = bytes;
  server.route("/big.bin", big);
  const std::string url = server.http_url("/big.bin");
  fs::path dir = fs::temp_directory_path() / ("pelk-download-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  auto curl = pelk::find_program("curl", std::string("/usr/bin:/bin"));
  if (!curl) {
    std::fprintf(stderr, "curl is not installed\n");
    return 1;
  }

  std::vector<double> ours, theirs;
  for (int i = 0; i < runs; ++i) {
    // Alternate, so that both see the same state of a shared machine.
    auto start = Clock::now();
    pelk::http::Request request;
    request.url = url;
    request.timeout = std::chrono::minutes(10);
    auto got = pelk::http::get_to_file(request, dir / "ours.bin");
    if (!got || got.value() != bytes) {
      std::fprintf(stderr, "download failed: %s\n", got ? "short file" : got.error().c_str());
      return 1;
    }
    ours.push_back(seconds_since(start));

    start = Clock::now();
    pelk::ProcessOptions run;
    run.argv = {curl->string(), "-s", "-o", (dir / "curl.bin").string(), url};
    auto done = pelk::run_and_capture(run);
    if (!done || done->exit_code != 0 || fs::file_size(dir / "curl.bin") != bytes) {
      std::fprintf(stderr, "curl failed\n");
      return 1;
    }
    theirs.push_back(seconds_since(start));
    fs::remove(dir / "ours.bin");
    fs::remove(dir / "curl.bin");
  }
  fs::remove_all(dir);

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  double mb = static_cast<double>(mib);
  double ours_rate = mb / median(ours), curl_rate = mb / median(theirs);
  std::printf("streaming %llu MiB from loopback, median of %d runs\n", static_cast<unsigned long long>(mib), runs);
  std::printf("  get_to_file  %.2f s  %.0f MiB/s\n", median(ours), ours_rate);
  std::printf("  curl -o      %.2f s  %.0f MiB/s\n", median(theirs), curl_rate);
  std::printf("  ratio        %.2f (goal: at least 0.80)\n", ours_rate / curl_rate);
  std::printf("  peak memory  %.1f MiB (goal: under 32 MiB)\n", usage.ru_maxrss / 1024.0);
  return 0;
}
