// The download page scan is linear: a page eight times larger, dense with ".exe" and "builder",
// takes at most ten times as long.
// Usage: pelk-page-scan-bench [KiB] [runs]   (default 512 KiB and 4 MiB pages, 9 runs)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "update/download_page_scan.h"

using Clock = std::chrono::steady_clock;

namespace {

std::string page_of(std::size_t bytes) {
  // Installer links, some with non-ASCII text around them, versions changing as they go.
  std::string page;
  for (unsigned i = 0; page.size() < bytes; ++i)
    page += "<li><a href=\"/dl/PelkBuilder_0." + std::to_string(i % 97) + "." + std::to_string(i % 1000) +
            "_x64-setup.exe\">Pelk Builder – Größe " + std::to_string(i) + " .exe</a></li>\n";
  return page;
}

double median_ms(const std::string& page, int runs) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    auto found = pelk::scan_download_page(page);
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (!found) std::abort();
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t kib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 512;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 9;
  std::string small = page_of(kib * 1024), large = page_of(8 * kib * 1024);
  double a = median_ms(small, runs), b = median_ms(large, runs);
  std::printf("page scan, median of %d runs\n", runs);
  std::printf("  %7zu KiB page  %8.2f ms\n", small.size() / 1024, a);
  std::printf("  %7zu KiB page  %8.2f ms\n", large.size() / 1024, b);
  std::printf("  ratio            %8.2f (goal: at most 10 for 8 times the page)\n", b / a);
  return 0;
}
