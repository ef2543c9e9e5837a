#include "support/test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace pelk::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "pelk-test-XXXXXX").string();
  char* made = ::mkdtemp(pattern.data());
  if (!made) throw std::runtime_error("mkdtemp failed");
  path_ = made;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Folders made read-only by a test must not stop the clean-up.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

Sandbox::Sandbox() {
  std::filesystem::create_directories(home());
  std::filesystem::create_directories(temp());
  std::filesystem::create_directories(runtime());
  std::filesystem::permissions(runtime(), std::filesystem::perms::owner_all);
}

std::vector<std::pair<std::string, std::string>> Sandbox::env(const std::string& path_value) const {
  std::vector<std::pair<std::string, std::string>> env = {
      {"HOME", home().string()},
      {"XDG_CONFIG_HOME", config().string()},
      {"XDG_DOCUMENTS_DIR", documents().string()},
      {"TMPDIR", temp().string()},
      {"XDG_RUNTIME_DIR", runtime().string()},
  };
  if (!path_value.empty()) env.emplace_back("PATH", path_value);
  return env;
}

ScopedEnv::ScopedEnv(const std::vector<std::pair<std::string, std::string>>& vars) {
  for (const auto& [key, value] : vars) {
    const char* old = std::getenv(key.c_str());
    saved_.emplace_back(key, old ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(key.c_str(), value.c_str(), 1);
  }
}

ScopedEnv::~ScopedEnv() {
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second)
      ::setenv(it->first.c_str(), it->second->c_str(), 1);
    else
      ::unsetenv(it->first.c_str());
  }
}

bool process_ends(pid_t pid) {
  for (int i = 0; i < 500; ++i) {
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    auto close = stat.rfind(')');
    if (stat.empty() || close == std::string::npos || stat.substr(close + 2, 1) == "Z") return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

const json::Value& HarnessRun::answer(long long id) const {
  for (const auto& a : answers) {
    const json::Value* v = a.find("id");
    if (v && v->is_number() && static_cast<long long>(v->as_double()) == id) return a;
  }
  static const json::Value none;
  ADD_FAILURE() << "no answer with id " << id;
  return none;
}

namespace {

HarnessRun run_harness_options(ProcessOptions options) {
  HarnessRun run;
  auto captured = run_and_capture(options);
  if (!captured) {
    ADD_FAILURE() << "harness did not start: " << captured.error();
    return run;
  }
  run.exit_code = captured->exit_code;
  run.stderr_text = captured->err;
  std::istringstream out(captured->out);
  std::string line;
  while (std::getline(out, line)) {
    auto v = json::parse(line);
    if (!v) {
      ADD_FAILURE() << "harness printed a line that is not JSON: " << line;
      continue;
    }
    if (v->find("event"))
      run.events.push_back(std::move(v).value());
    else
      run.answers.push_back(std::move(v).value());
  }
  return run;
}

}  // namespace

HarnessRun run_harness(const Sandbox& sandbox, const std::vector<std::string>& lines,
                       const std::string& path_value,
                       const std::vector<std::pair<std::string, std::string>>& extra_env) {
  std::string input;
  for (const auto& l : lines) input += l + "\n";
  ProcessOptions options;
  options.argv = {PELK_HARNESS};
  options.env = sandbox.env(path_value);
  options.env.insert(options.env.end(), extra_env.begin(), extra_env.end());
  options.stdin_text = input;
  return run_harness_options(std::move(options));
}

HarnessRun run_harness_paced(const Sandbox& sandbox, const std::vector<std::string>& before,
                             const std::filesystem::path& wait_for, const std::vector<std::string>& after,
                             const std::string& path_value) {
  TempDir lines;
  std::string first, second;
  for (const auto& l : before) first += l + "\n";
  for (const auto& l : after) second += l + "\n";
  write_file(lines / "before", first);
  write_file(lines / "after", second);
  // At most 60 s of waiting, so a file that never comes cannot hang the test.
  const char* feed =
      "{ cat \"$2\"; i=0; while [ ! -e \"$3\" ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i + 1)); done; "
      "cat \"$4\"; } | \"$1\"";
  ProcessOptions options;
  options.argv = {"/bin/sh", "-c", feed, "sh", PELK_HARNESS, (lines / "before").string(), wait_for.string(),
                  (lines / "after").string()};
  options.env = sandbox.env(path_value);
  return run_harness_options(std::move(options));
}

std::string call(long long id, const std::string& cmd, const std::string& args_json) {
  return "{\"id\":" + std::to_string(id) + ",\"cmd\":" + json::quoted(cmd) + ",\"args\":" + args_json + "}";
}

}  // namespace pelk::testing
