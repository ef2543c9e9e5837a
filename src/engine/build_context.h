#pragma once
// What every step of a build receives: where it works, its settings and the two cells it
// shares with the active-build slot (cancel flag, running child's process id).
#include <atomic>
#include <cstdint>
#include <filesystem>

#include "core/build_settings.h"
#include "core/service_addresses.h"

namespace pelk::engine {

struct BuildContext {
  std::filesystem::path project_dir;
  std::filesystem::path build_dir;
  std::filesystem::path work_dir;  // project_dir/.work/<id>
  const BuildSettings& settings;
  std::atomic<bool>& cancel;
  std::atomic<std::uint32_t>& pid;
  // How downloads reach the outside world (the program's defaults unless a test says otherwise).
  ServiceAddresses services{};

  bool cancelled() const { return cancel.load(); }
};

}  // namespace pelk::engine
