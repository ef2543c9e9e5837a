#pragma once
// The one managed state object: the settings and the active-build slot, each behind a mutex.
// Holders copy what they need or replace the value and release the mutex before other work.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/settings.h"

namespace pelk {

struct ActiveBuild {
  std::string project;  // the name as the drop was given it (cleaned)
  std::string id;
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<std::uint32_t>> pid = std::make_shared<std::atomic<std::uint32_t>>(0);
  // The folder that name resolved to, which may be spelled in another letter case; empty
  // until the drop has resolved it.
  std::filesystem::path project_dir;
};

struct AppState {
  std::mutex settings_mutex;
  Settings settings = default_settings();
  std::mutex active_mutex;
  std::optional<ActiveBuild> active;

  Settings settings_copy() {
    std::lock_guard lock(settings_mutex);
    return settings;
  }
  void replace_settings(Settings next) {
    std::lock_guard lock(settings_mutex);
    settings = std::move(next);
  }
  std::optional<ActiveBuild> active_copy() {
    std::lock_guard lock(active_mutex);
    return active;
  }
  bool build_running() {
    std::lock_guard lock(active_mutex);
    return active.has_value();
  }
};

}  // namespace pelk
