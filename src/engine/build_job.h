#pragma once
// What a drop hands to the build thread, which owns it from then on.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>

#include "core/app.h"
#include "core/build_settings.h"
#include "library/build_record.h"
#include "util/folder_lock.h"

namespace pelk {

struct BuildJob {
  BuildMeta meta;  // the record just written, status "building"
  App* app = nullptr;
  // The project folder the drop resolved: every path of the build comes from it, whatever
  // letter case the record's project name is in.
  std::filesystem::path project_dir;
  BuildSettings settings;
  // The very cells the active-build slot holds, shared with it.
  std::shared_ptr<std::atomic<bool>> cancel;
  std::shared_ptr<std::atomic<std::uint32_t>> pid;
  // When valid, the build waits for it before it reports anything, so that its first
  // events never reach the page before the drop's answer that names the build.
  std::shared_future<void> answered;
  // The build folder's lock, when the drop took it before the record said "building";
  // otherwise the build takes it.
  FolderLock running;
};

// The build thread's body: unpack, recognise, run the flow, record the outcome, free the
// slot, then send "build-finished". Never throws.
void run_build(BuildJob job);

// Starts run_build on a detached thread with a 2 MiB stack (tracked by app->tasks). When no
// thread can be started it frees the active-build slot, records the build as failed and
// answers the system's error text.
Status start_build_thread(BuildJob job);

}  // namespace pelk
