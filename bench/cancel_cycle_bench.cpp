// Cancel cycles through the harness. Each drop's npm install becomes daemon-tree: a daemon
// that left the session and holds the step's output pipes, a grandchild in a process group
// of its own and a child that ignores SIGTERM. As soon as the tree runs the build is
// cancelled; the bench times cancel_build's answer and the build's end, and counts what is
// left of the tree once the build has finished (running or unreaped).
//   pelk-cancel-cycle-bench [cycles] [--escape]
// --escape: the daemon drops its environment, so nothing ties it to the step: it is left
// running by design (the bench kills it) and the build must still end.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine_test_support.h"
#include "platform/process.h"
#include "support/harness_session.h"
#include "support/tree_census.h"
#include "util/json.h"

namespace {

namespace fs = std::filesystem;
using namespace pelk;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

fs::path self_folder() {
  std::vector<char> path(4096);
  ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
  return fs::path(std::string(path.data(), n > 0 ? static_cast<std::size_t>(n) : 0)).parent_path();
}

std::string call(long long id, const std::string& cmd, const std::string& args) {
  return "{\"id\":" + std::to_string(id) + ",\"cmd\":" + json::quoted(cmd) + ",\"args\":" + args + "}";
}

bool answered_ok(const std::optional<json::Value>& answer) {
  const json::Value* ok = answer ? answer->find("ok") : nullptr;
  return ok && ok->is_bool() && ok->as_bool();
}

std::string status_of(const json::Value& finished) {
  const json::Value* payload = finished.find("payload");
  const json::Value* status = payload ? payload->find("status") : nullptr;
  return status && status->is_string() ? status->as_string() : "?";
}

}  // namespace

int main(int argc, char** argv) {
  int cycles = 100;
  bool escape = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--escape")
      escape = true;
    else
      cycles = std::atoi(argv[i]);
  }
  ignore_sigpipe();
  fs::path build = self_folder();
  fs::path scratch = fs::temp_directory_path() / ("pelk-cancel-bench-" + std::to_string(::getpid()));
  fs::path home = scratch / "home";
  fs::create_directories(home / ".config/com.tovrik.pelkbuilder");
  fs::create_directories(scratch / "tmp");
  engine::testing::write_stored_zip(scratch / "app.zip",
                                    {{"app/package.json", R"({"name":"demo","version":"0.1.0"})"},
                                     {"app/src-tauri/tauri.conf.json", R"({"productName":"Demo","version":"0.1.0"})"}});
  {
    std::FILE* settings = std::fopen((home / ".config/com.tovrik.pelkbuilder/settings.json").c_str(), "w");
    std::fprintf(settings, "{\"setupDone\": true, \"libraryRoot\": %s}", json::quoted((scratch / "lib").string()).c_str());
    std::fclose(settings);
  }
  fs::path tree_file = scratch / "tree";
  std::vector<std::pair<std::string, std::string>> env = {
      {"HOME", home.string()},
      {"XDG_CONFIG_HOME", (home / ".config").string()},
      {"XDG_DOCUMENTS_DIR", (home / "Documents").string()},
      {"TMPDIR", (scratch / "tmp").string()},
      {"PATH", (build / "standins").string() + ":" + (build / "standin-tools").string()},
      {"PELK_NPM_TREE", tree_file.string()},
  };
  if (escape) env.emplace_back("PELK_TREE_ESCAPE", "1");

  testing::HarnessSession harness((build / "pelk-harness").string(), env);
  if (!harness.error().empty()) return std::fprintf(stderr, "the harness did not start: %s\n", harness.error().c_str()), 1;
  long long id = 1;
  harness.send(call(id, "create_project", R"({"name":"Cancel"})"));
  if (!answered_ok(harness.answer(id, milliseconds(10000)))) return std::fprintf(stderr, "create_project failed\n"), 1;

  std::vector<double> answer_ms, finished_ms;
  int left_at_finish = 0, left_later = 0, not_ended = 0, not_cancelled = 0, refused = 0;
  for (int cycle = 0; cycle < cycles; ++cycle) {
    fs::remove(tree_file);
    harness.send(call(++id, "drop_files", "{\"project\":\"Cancel\",\"paths\":[" + json::quoted((scratch / "app.zip").string()) + "]}"));
    auto dropped = harness.answer(id, milliseconds(10000));
    if (!answered_ok(dropped)) {
      if (++refused <= 3)
        std::fprintf(stderr, "cycle %d: drop refused: %s\n", cycle, dropped ? json::write_compact(*dropped).c_str() : "no answer");
      continue;
    }
    auto tree = testing::wait_for_tree(tree_file, milliseconds(20000));
    if (tree.empty()) return std::fprintf(stderr, "cycle %d: the tree did not start\n", cycle), 1;

    const json::Value* meta = dropped->find("value") ? dropped->find("value")->find("meta") : nullptr;
    std::string build_id = meta && meta->find("id") ? meta->find("id")->as_string() : "?";

    auto cancelled_at = Clock::now();
    harness.send(call(++id, "cancel_build", "{}"));
    if (harness.answer(id, milliseconds(20000))) answer_ms.push_back(ms_since(cancelled_at));
    auto finished = harness.build_finished(build_id, milliseconds(10000));
    if (finished) {
      finished_ms.push_back(ms_since(cancelled_at));
      if (status_of(*finished) != "cancelled") ++not_cancelled;
    } else {
      ++not_ended;
      std::fprintf(stderr, "cycle %d: the build did not end within 10 s of the cancel (the harness %s)\n", cycle,
                   ::kill(harness.pid(), 0) == 0 ? "runs" : "has gone");
    }
    auto left = testing::still_there(tree);
    left_at_finish += static_cast<int>(left.size());
    if (!left.empty() && !escape) std::fprintf(stderr, "cycle %d: left at build-finished: %s\n", cycle, testing::describe(left).c_str());
    if (!left.empty()) {
      std::this_thread::sleep_for(std::chrono::seconds(2));
      left = testing::still_there(tree);
      left_later += static_cast<int>(left.size());
      for (const auto& p : left) ::kill(p.pid, SIGKILL);
    }
    // A build that did not end does once what held it is gone.
    if (!finished) harness.build_finished(build_id, milliseconds(20000));
  }
  fs::remove_all(scratch);

  std::printf("cancel cycles: %d%s (nproc %u)\n", cycles, escape ? ", daemon escaping the step" : "",
              std::thread::hardware_concurrency());
  std::printf("builds that ended within 10 s of the cancel: %d of %d (%d not \"cancelled\", %d drops refused)\n",
              cycles - not_ended - refused, cycles, not_cancelled, refused);
  std::printf("processes of the tree left at build-finished: %d (%d still there 2 s later)\n", left_at_finish,
              left_later);
  std::printf("cancel_build answered: median %.1f ms, max %.1f ms\n", median(answer_ms),
              answer_ms.empty() ? 0.0 : *std::max_element(answer_ms.begin(), answer_ms.end()));
  std::printf("cancel to build-finished: median %.1f ms, max %.1f ms\n", median(finished_ms),
              finished_ms.empty() ? 0.0 : *std::max_element(finished_ms.begin(), finished_ms.end()));
  return 0;
}
