// How long list_builds takes on a project of 2,000 builds with 8 files each, and
// list_projects on a library of 300 projects, each against walking the same tree with
// `find -printf '%s'` (every entry's size read), the least work that could answer.
// Usage: pelk-library-listing-bench [runs]   (the tree is made in $TMPDIR and removed)
#include <stdlib.h>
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
#include "library/build_commands.h"
#include "library/build_record.h"
#include "library/project_commands.h"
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
  meta.outputs = {"app-setup.exe", "app.msi"};
  (void)pelk::write_meta(b, meta);  // the 8 files: meta.json and seven more
  write(b / "build.log", std::string(2000, 'l'));
  write(b / "source/app.zip", std::string(300, 'z'));
  write(b / "docs/README.md", "readme");
  write(b / "docs/notes.txt", "notes");
  write(b / "output/app-setup.exe", std::string(500, 'e'));
  write(b / "output/app.msi", std::string(400, 'm'));
  write(b / "files/extra.bin", "x");
}

double median_ms(int runs, const std::function<void()>& work) {
  std::vector<double> times;
  work();  // warm the caches
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void walk_with_find(const fs::path& dir) {
  pelk::ProcessOptions options;
  options.argv = {"find", dir.string(), "-printf", "%s\n"};
  options.stdout_mode = pelk::OutputMode::Null;
  auto run = pelk::run_and_capture(options);
  if (!run || run->exit_code != 0) std::fprintf(stderr, "find failed\n");
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  std::string pattern = (fs::temp_directory_path() / "pelk-listing-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return 1;
  fs::path root = pattern;

  // One project of 2,000 builds, and 299 more of 5 builds each: 300 projects in all.
  fs::path big = root / "Big";
  fs::create_directories(big);
  write(big / "project.json", "{\n  \"start_build\": null,\n  \"last_compiles\": null\n}");
  for (int i = 0; i < 2000; ++i) make_build(big, "Big", "1." + std::to_string(i / 100) + "." + std::to_string(i % 100));
  for (int p = 0; p < 299; ++p) {
    std::string name = "Project " + std::to_string(p);
    fs::create_directories(root / name);
    write(root / name / "project.json", "{\n  \"start_build\": \"1.0.0\",\n  \"last_compiles\": 3\n}");
    for (int b = 0; b < 5; ++b) make_build(root / name, name, "1.0." + std::to_string(b));
  }

  pelk::App app;
  pelk::Settings settings = pelk::default_settings();
  settings.libraryRoot = root.string();
  app.state.replace_settings(settings);

  std::size_t builds_listed = 0, projects_listed = 0;
  double list_builds_ms = median_ms(runs, [&] {
    auto r = pelk::list_builds(app, "Big");
    builds_listed = r ? r->as_array().size() : 0;
    // The page receives it as compact JSON: writing it belongs to the command's cost.
    if (r) (void)pelk::json::write_compact(r.value());
  });
  double find_build_ms = median_ms(runs, [&] { walk_with_find(big); });
  double list_projects_ms = median_ms(runs, [&] {
    auto r = pelk::list_projects(app);
    projects_listed = r ? r->as_array().size() : 0;
    if (r) (void)pelk::json::write_compact(r.value());
  });
  double find_root_ms = median_ms(runs, [&] { walk_with_find(root); });

  std::printf("list_builds   (%zu builds x 8 files): median %.1f ms; find over the project: %.1f ms; ratio %.2f\n",
              builds_listed, list_builds_ms, find_build_ms, list_builds_ms / find_build_ms);
  std::printf("list_projects (%zu projects):          median %.1f ms; find over the library: %.1f ms; ratio %.2f\n",
              projects_listed, list_projects_ms, find_root_ms, list_projects_ms / find_root_ms);
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
