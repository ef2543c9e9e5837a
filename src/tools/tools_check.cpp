#include "tools/tools_check.h"

#include <chrono>
#include <exception>
#include <functional>
#include <thread>
#include <vector>

#include "android/java_version.h"
#include "platform/captured_text.h"
#include "tools/latest_versions.h"
#include "tools/linux_packages.h"
#include "tools/version_numbers.h"
#include "util/text.h"

namespace pelk {

namespace {

// A package index's document as text; no header of ours goes with the request.
std::optional<std::string> fetch_json(const std::string& url, const ServiceAddresses& services) {
  return services.fetch_text(url, std::chrono::seconds(20));
}

// rustup's check answers with 0 when everything is up to date and, from rustup 1.28 on,
// with 100 when an update is available; 1 is an error.
constexpr int kRustupChecked = 0;
constexpr int kRustupUpdateAvailable = 100;

CmdAnswer installed_version(const ToolHost& host, const std::string& program, std::chrono::milliseconds limit) {
  auto answer = probe_cmd_output(host, program, "--version", limit);
  return {version_from_output(answer.text), answer.timed_out};
}

// A tool whose version command ran past its limit is not known to be missing.
ToolInfo checked(ToolInfo row, bool timed_out) {
  if (timed_out && !row.installed) row.status = "unknown";
  return row;
}

constexpr const char* kJavaNote = "Android builds on this PC need JDK 17";

// The Java the local build runs (java_in_use), with the version its version line names. When
// JAVA_HOME decides, a missing or other Java is said to be JAVA_HOME's.
ToolInfo java_row(const ToolHost& host, std::chrono::milliseconds limit) {
  android::JavaInUse java = android::java_in_use();
  // JAVA_HOME's java is started as the build starts it; java from PATH as every tool is.
  ProcessOptions command;
  if (java.java_home)
    command.argv = {java.program, "-version"};
  else
    command = host.command(java.program, {"-version"});
  auto ran = host.capture(command, limit);
  bool timed_out = ran && ran->timed_out;
  std::optional<std::string> version;
  std::optional<std::uint32_t> major;
  if (ran && !timed_out) {
    std::string text = take_captured_text(*ran);
    if (auto named = android::java_version_text(text); named && !named->empty()) version = std::string(*named);
    major = android::java_major_version(text);
  }
  std::string note = kJavaNote;
  if (java.java_home && !timed_out) {
    std::string home = "Android builds on this PC run the Java in JAVA_HOME (" + *java.java_home + ")";
    if (!version)
      note = home + ", where none was found: point JAVA_HOME at a JDK 17";
    else if (major != 17u)
      note = home + " and need JDK 17: point JAVA_HOME at one";
  }
  return checked(info_tool_record("java", "Java", version, note), timed_out);
}

// Runs every job on a thread of its own and waits for all of them, so that the slowest job,
// not their sum, decides how long this takes. A job whose thread cannot start runs here. A
// job that throws leaves its answer as it was, the row then reading as not found.
void run_side_by_side(const std::vector<std::function<void()>>& jobs) {
  auto guarded = [](const std::function<void()>& job) {
    try {
      job();
    } catch (...) {
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(jobs.size());
  for (const auto& job : jobs) {
    try {
      threads.emplace_back(guarded, std::cref(job));
    } catch (const std::exception&) {
      guarded(job);
    }
  }
  for (auto& t : threads) t.join();
}

}  // namespace

std::vector<ToolInfo> tools_check_task(const std::string& distro, const ToolHost& host,
                                       const ServiceAddresses& services) {
  const auto limit = services.tool_probe_limit;
  CmdAnswer node, npm, rustc;
  std::optional<std::string> node_latest, npm_latest, rust_latest;
  std::optional<ToolInfo> apt;
  ToolInfo java;
  std::vector<CmdAnswer> pythons(host.python_programs.size());
  CmdAnswer docker;
  std::vector<std::function<void()>> probes = {
      [&] { node = installed_version(host, "node", limit); },
      [&] {
        if (auto index = fetch_json(services.node_base + "/dist/index.json", services))
          node_latest = latest_node_lts(*index);
      },
      [&] { npm = installed_version(host, "npm", limit); },
      [&] {
        if (auto latest = fetch_json(services.npm_base + "/npm/latest", services)) npm_latest = latest_npm(*latest);
      },
      [&] {
        rustc = installed_version(host, "rustc", limit);
        if (rustc.text)
          if (auto check = probe_cmd_output(host, "rustup", "check", limit, {kRustupChecked, kRustupUpdateAvailable}).text)
            rust_latest = latest_rust_stable(*check, *rustc.text);
      },
      [&] { apt = linux_packages_row(distro, services); },
      [&] { java = java_row(host, limit); },
      [&] { docker = installed_version(host, "docker", limit); },
  };
  for (std::size_t i = 0; i < pythons.size(); ++i)
    probes.push_back([&, i] { pythons[i] = installed_version(host, host.python_programs[i], limit); });
  run_side_by_side(probes);

  std::vector<ToolInfo> rows;
  rows.push_back(checked(tool_record("node", "Node.js (LTS)", node.text, node_latest, "Runs npm and every web build"),
                         node.timed_out));
  rows.push_back(
      checked(tool_record("npm", "npm", npm.text, npm_latest, "Installs each project's packages"), npm.timed_out));
  rows.push_back(checked(tool_record("rust", "Rust (stable)", rustc.text, rust_latest, "Compiles the Tauri apps"),
                         rustc.timed_out));
  if (apt) rows.push_back(std::move(*apt));

  // The first Python that answers; when none does, one that ran past its limit leaves the
  // row unknown.
  CmdAnswer python;
  for (const auto& answer : pythons) {
    python.timed_out = python.timed_out || answer.timed_out;
    python.text = answer.text;
    if (python.text) break;
  }
  rows.push_back(checked(
      info_tool_record("python", "Python", python.text, "Used by Python image makers (for example Lintelbox)"),
      python.timed_out));

  rows.push_back(std::move(java));
  rows.push_back(checked(info_tool_record("docker", "Docker", docker.text, "Update it from inside Docker Desktop"),
                         docker.timed_out));
  return rows;
}

}  // namespace pelk
