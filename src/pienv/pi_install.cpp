#include "pienv/pi_install.h"

#include <mutex>

#include "pienv/wsl.h"
#include "util/kept_lines.h"
#include "util/text.h"

namespace pelk {

namespace {

// It stops at the first apt-get that fails, so its marker says that the packages are in, as
// the tools update's does; the lines after the packages never stop it.
const char* const kAptToolsBeforeUser =
    "set -e\n"
    "export DEBIAN_FRONTEND=noninteractive\n"
    "apt-get update\n"
    "apt-get install -y git golang-go unzip qemu-user-static binfmt-support ca-certificates curl\n"
    "command -v docker >/dev/null 2>&1 || apt-get install -y docker.io\n"
    "id ";
const char* const kAptToolsBetweenUsers = " >/dev/null 2>&1 && usermod -aG docker ";
const char* const kAptToolsAfterUser =
    " || true\n"
    "(systemctl enable --now docker >/dev/null 2>&1 || service docker start >/dev/null 2>&1) || true\n"
    "mountpoint -q /proc/sys/fs/binfmt_misc || mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc || true\n"
    "update-binfmts --enable >/dev/null 2>&1 || true\n"
    "echo APT-DONE\n";

// How much of a failed apt run's end its answer shows.
constexpr std::size_t kAptLinesShown = 5;
constexpr std::size_t kAptLineBytesShown = 200;

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

PiInstallResult install_failure_restart(bool restart, std::string message, const std::string& distro,
                                        const ServiceAddresses& services) {
  return PiInstallResult{false, restart, std::move(message), check_pi_env(distro, services)};
}

PiInstallResult install_failure(std::string message, const std::string& distro, const ServiceAddresses& services) {
  return install_failure_restart(false, std::move(message), distro, services);
}

// The set-up's looks into the distribution end within the probe's limit; only the apt run
// takes as long as it takes (its store still within that limit).
WslScriptLimits look_limits(const ServiceAddresses& services) {
  return WslScriptLimits(services.pi_check_limit, services.pi_check_limit);
}

// A look that did not answer, or that waited its whole limit for another of the program's
// looks, ends the set-up there: nothing more is installed, and no further check waits its
// limits again. Nothing for any other failure.
std::optional<PiInstallResult> stopped_set_up(const std::string& error, const std::string& distro) {
  if (error == kPastTimeLimit)
    return PiInstallResult{false, true,
                           "Linux (" + distro + ") did not answer, so the set-up stopped and installed nothing more." +
                               unanswered_advice(),
                           unreached_pi_env(distro)};
  if (error == kWslScriptBusy)
    return PiInstallResult{false, false,
                           "Pelk Builder is still busy with another task in Linux (" + distro +
                               "), so the set-up stopped and installed nothing more. Try again once that task has "
                               "ended.",
                           busy_pi_env(distro)};
  return std::nullopt;
}

ProcessOptions program(std::vector<std::string> argv) {
  ProcessOptions command;
  command.argv = std::move(argv);
  return command;
}

// Stops the distribution so that its next start reads /etc/wsl.conf and the new groups. It
// only asks the WSL service, so it answers within the list's limit or is given up on.
void terminate_distro(const std::string& distro, const ServiceAddresses& services) {
  (void)run_streaming(program({"wsl.exe", "--terminate", distro}), std::nullopt, [](const std::string&) {},
                      services.wsl_list_limit);
}

// Installs WSL and the distribution, registers it and creates the build user. Answers a
// failure result, or nothing to carry on.
std::optional<PiInstallResult> install_distro(const std::string& distro, const SetupLogFn& log,
                                              const ServiceAddresses& services) {
  auto launcher = ubuntu_launcher(distro);
  if (!launcher)
    return install_failure("I can only install Ubuntu automatically. Install '" + distro + "' yourself (wsl --install -d " +
                               distro + ") or change the name in Settings to Ubuntu-24.04.",
                           distro, services);
  log("Installing Windows' Linux support (WSL) and Ubuntu. Windows will ask for administrator approval: click Yes.");
  // The name was validated, so it cannot leave the quotes of the PowerShell text.
  auto elevated = run_streaming(
      program({"powershell.exe", "-NoProfile", "-ExecutionPolicy", "Bypass", "-Command",
               "Start-Process -FilePath wsl.exe -ArgumentList '--install','-d','" + distro +
                   "','--no-launch' -Verb RunAs -Wait"}),
      std::nullopt, log);
  if (!elevated || elevated.value() != 0)
    return install_failure(
        "Administrator approval was declined or the WSL installer could not start. Click Install again and choose Yes "
        "when Windows asks.",
        distro, services);

  log("Setting up Ubuntu (no questions will be asked)...");
  auto registered = run_streaming(program({*launcher, "install", "--root"}), std::nullopt, log);
  auto listed = list_wsl_distros(services.wsl_list_limit);
  if (!listed || !is_listed_distro(*listed, distro)) {
    std::string detail =
        registered ? "exit code " + std::to_string(registered.value()) : registered.error();
    return install_failure_restart(true,
                                   "WSL was installed but Ubuntu is not ready yet (" + detail +
                                       "). Restart the PC, then drop the zip again and click Install; it carries on "
                                       "from here.",
                                   distro, services);
  }

  log("Creating the build user and turning on systemd...");
  auto user_made = run_wsl_bash(distro, true, build_user_script, log, look_limits(services));
  if (!user_made)
    if (auto stopped = stopped_set_up(user_made.error(), distro)) return stopped;
  if (!user_made || user_made.value() != 0)
    return install_failure("Could not create the Linux build user.", distro, services);
  terminate_distro(distro, services);
  return std::nullopt;
}

// Asks for the distribution's default user, as slow a start as the Pi check's waited for, and
// sets user to it, or to "builder" when it cannot be asked or answers nothing usable. Answers
// the set-up's stop when the question did not answer or could not start for another look.
std::optional<PiInstallResult> ask_linux_user(const std::string& distro, const ServiceAddresses& services,
                                              std::string& user) {
  user.clear();
  auto asked = run_wsl_bash(
      distro, false, "id -un\n", [&](const std::string& line) { keep_first_line(line, user); }, look_limits(services));
  if (!asked)
    if (auto stopped = stopped_set_up(asked.error(), distro)) return stopped;
  if (user.empty() || user == "root") user = "builder";
  return std::nullopt;
}

PiInstallResult final_answer(PiEnvStatus env, const std::string& distro) {
  if (env.unreachable)
    return PiInstallResult{false, true,
                           "The set-up ran to its end, but Linux (" + distro + ") did not answer the final check." +
                               unanswered_advice(),
                           std::move(env)};
  if (env.busy)
    return PiInstallResult{false, false,
                           "The set-up ran to its end, but the final check had to wait for another task in Linux (" +
                               distro + ") that is still running. Check again once it has ended.",
                           std::move(env)};
  if (env.ready) return PiInstallResult{true, false, "Everything is installed. You can build Pi images now.", std::move(env)};
  std::string missing = join_texts(env.missing, "; ");
  if (env.docker == "down" || env.docker == "none")
    return PiInstallResult{false, true,
                           "Almost there, but Docker is not usable yet (" + missing +
                               "). Restart the PC once so Linux starts with Docker on, then try again. If you use "
                               "Docker Desktop instead, start it and switch on Settings > Resources > WSL integration "
                               "for " +
                               distro + ".",
                           std::move(env)};
  bool restart = env.docker != "ok";
  return PiInstallResult{false, restart, "Still missing: " + missing + ".", std::move(env)};
}

}  // namespace

const char* const build_user_script =
    "set -e\n"
    "id builder >/dev/null 2>&1 || useradd -m -s /bin/bash -G sudo builder\n"
    "echo 'builder ALL=(ALL) NOPASSWD:ALL' > /etc/sudoers.d/90-pelk-builder\n"
    "chmod 440 /etc/sudoers.d/90-pelk-builder\n"
    "printf '[boot]\\nsystemd=true\\n\\n[user]\\ndefault=builder\\n' > /etc/wsl.conf\n";

std::optional<std::string> ubuntu_launcher(std::string_view distro) {
  std::string name = ascii_lower(distro);
  if (name == "ubuntu") return "ubuntu.exe";
  if (name == "ubuntu-24.04") return "ubuntu2404.exe";
  if (name == "ubuntu-22.04") return "ubuntu2204.exe";
  if (name == "ubuntu-20.04") return "ubuntu2004.exe";
  return std::nullopt;
}

std::string apt_tools_script(std::string_view user) {
  std::string quoted = bash_quote(user);
  return kAptToolsBeforeUser + quoted + kAptToolsBetweenUsers + quoted + kAptToolsAfterUser;
}

PiInstallResult pi_install_task(const std::string& distro, const SetupLogFn& log, const ServiceAddresses& services) {
  static std::mutex one_at_a_time;
  std::lock_guard hold(one_at_a_time);

  if (!is_valid_distro_name(distro))
    return install_failure("The Linux (WSL) name in Settings contains characters that are not allowed.", distro,
                           services);
  auto listed = list_wsl_distros(services.wsl_list_limit);
  // A WSL that does not answer is there: installing it again would wait for it without end.
  if (!listed && !is_wsl_absent(listed.error()))
    return install_failure_restart(
        true, "Linux (" + distro + ") did not answer, so nothing was installed." + unanswered_advice(), distro,
        services);
  if (listed && is_listed_distro(*listed, distro)) {
    log("Linux is already installed.");
  } else if (auto failed = install_distro(distro, log, services)) {
    return std::move(*failed);
  }

  std::string user;
  if (auto stopped = ask_linux_user(distro, services, user)) return std::move(*stopped);
  log("Installing git, Go, unzip, Docker and Raspberry Pi emulation in Linux (a few minutes; needs internet)...");
  bool done = false;
  LastLines last(kAptLinesShown, kAptLineBytesShown);
  auto apt = run_wsl_bash(
      distro, true, apt_tools_script(user),
      [&](const std::string& line) {
        if (trim_whitespace(line) == "APT-DONE") done = true;
        last.add(trim_end_whitespace(line));
        log(line);
      },
      WslScriptLimits(services.pi_check_limit, std::nullopt));
  if (!apt) {
    if (auto stopped = stopped_set_up(apt.error(), distro)) return std::move(*stopped);
    return install_failure("Installing the Linux tools failed: " + apt.error(), distro, services);
  }
  if (!done) {
    // The dialog shows the answer below the log: apt's own last words say why at a glance.
    std::string message = "Installing the Linux tools failed (exit code " + std::to_string(apt.value()) +
                          "). The log above shows why; most often there is no internet connection.";
    if (auto lines = last.lines(); !lines.empty()) message += " Last lines from apt:\n" + join_texts(lines, "\n");
    return install_failure(std::move(message), distro, services);
  }
  terminate_distro(distro, services);

  log("Checking everything...");
  return final_answer(check_pi_env(distro, services), distro);
}

json::Value serialize_pi_install_result(const PiInstallResult& result) {
  return json::Value::object()
      .set("ok", result.ok)
      .set("restartNeeded", result.restartNeeded)
      .set("message", result.message)
      .set("env", serialize_pi_env_status(result.env));
}

}  // namespace pelk
