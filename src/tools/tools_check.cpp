#include "tools/tools_check.h"

#include <chrono>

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

std::optional<std::string> installed_version(const ToolHost& host, const std::string& program) {
  return version_from_output(run_cmd_output(host, program, "--version"));
}

}  // namespace

std::optional<std::string> java_version(const ToolHost& host) {
  auto ran = host.capture(host.command("java", {"-version"}));
  if (!ran) return std::nullopt;
  std::string text = take_captured_text(*ran);
  auto quoted = android::quoted_java_version(text);
  if (!quoted) return std::nullopt;
  return std::string(*quoted);
}

std::vector<ToolInfo> tools_check_task(const std::string& distro, const ToolHost& host,
                                       const ServiceAddresses& services) {
  std::vector<ToolInfo> rows;

  auto node = installed_version(host, "node");
  std::optional<std::string> node_latest;
  if (auto index = fetch_json(services.node_base + "/dist/index.json", services)) node_latest = latest_node_lts(*index);
  rows.push_back(tool_record("node", "Node.js (LTS)", node, node_latest, "Runs npm and every web build"));

  auto npm = installed_version(host, "npm");
  std::optional<std::string> npm_latest;
  if (auto latest = fetch_json(services.npm_base + "/npm/latest", services)) npm_latest = latest_npm(*latest);
  rows.push_back(tool_record("npm", "npm", npm, npm_latest, "Installs each project's packages"));

  auto rustc = installed_version(host, "rustc");
  std::optional<std::string> rust_latest;
  if (rustc)
    if (auto check = run_cmd_output(host, "rustup", "check", {kRustupChecked, kRustupUpdateAvailable}))
      rust_latest = latest_rust_stable(*check, *rustc);
  rows.push_back(tool_record("rust", "Rust (stable)", rustc, rust_latest, "Compiles the Tauri apps"));

  if (auto apt = linux_packages_row(distro)) rows.push_back(std::move(*apt));

  std::optional<std::string> python;
  for (const auto& program : host.python_programs)
    if ((python = installed_version(host, program))) break;
  rows.push_back(info_tool_record("python", "Python", python, "Used by Python image makers (for example Lintelbox)"));

  rows.push_back(info_tool_record("java", "Java", java_version(host), "Android builds on this PC need JDK 17"));
  rows.push_back(
      info_tool_record("docker", "Docker", installed_version(host, "docker"), "Update it from inside Docker Desktop"));
  return rows;
}

}  // namespace pelk
