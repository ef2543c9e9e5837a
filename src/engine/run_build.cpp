#include <chrono>
#include <exception>

#include "engine/build_events.h"
#include "engine/build_job.h"
#include "engine/build_start.h"
#include "engine/build_steps.h"
#include "engine/meta_writes.h"
#include "engine/work_dir_removal.h"
#include "library/copy_leftovers.h"
#include "library/work_folders.h"
#include "platform/bounded_runs.h"
#include "util/folder_lock.h"
#include "util/text.h"

namespace pelk {

namespace fs = std::filesystem;
using engine::StepOutcome;

namespace {

constexpr std::size_t kBuildThreadStack = 2 * 1024 * 1024;

engine::BuildContext context_for(const BuildJob& job, const BuildSettings& settings, std::atomic<bool>& cancel,
                                 std::atomic<std::uint32_t>& pid) {
  const fs::path& project_dir = job.project_dir;
  return engine::BuildContext{project_dir,
                              project_dir / job.meta.id,
                              work_dir_of(project_dir, job.meta.id),
                              settings,
                              cancel,
                              pid,
                              job.app ? job.app->services : ServiceAddresses{}};
}

// Only one build runs, so the slot holds this one.
void free_active_slot(App& app) {
  std::lock_guard lock(app.state.active_mutex);
  app.state.active.reset();
}

void emit_build_finished(App& app, const BuildMeta& meta) {
  if (!app.events) return;
  try {
    app.events->emit("build-finished", json::write_compact(serialize_build_meta(meta)));
  } catch (...) {
  }
}

StepOutcome run_steps_guarded(const engine::BuildContext& ctx, BuildMeta& meta, engine::BuildLogger& logger) {
  try {
    return engine::run_build_steps(ctx, meta, logger);
  } catch (const std::exception& e) {
    return StepOutcome::failed(std::string("The build stopped unexpectedly: ") + e.what());
  } catch (...) {
    return StepOutcome::failed("The build stopped unexpectedly");
  }
}

void record_outcome(const StepOutcome& outcome, BuildMeta& meta, engine::BuildLogger& logger) {
  switch (outcome.kind) {
    case StepOutcome::Kind::Ok:
      meta.status = "success";
      meta.error.reset();
      logger.log_line("===== BUILD OK =====");
      logger.sink().progress(100.0f);
      break;
    case StepOutcome::Kind::Cancelled:
      meta.status = "cancelled";
      logger.log_line("===== CANCELLED =====");
      break;
    case StepOutcome::Kind::Failed:
      meta.status = "failed";
      logger.log_line("===== FAILED: " + outcome.message + " =====");
      meta.error = outcome.message;
      break;
  }
}

}  // namespace

void run_build(BuildJob job) {
  if (!job.app) return;
  if (job.answered.valid()) job.answered.wait();
  App& app = *job.app;
  // The harness's quit lets the build end with its own looks.
  BuildThread build_thread;
  BuildMeta& meta = job.meta;
  if (!job.cancel) job.cancel = std::make_shared<std::atomic<bool>>(false);
  if (!job.pid) job.pid = std::make_shared<std::atomic<std::uint32_t>>(0);
  // Held for the build's life: tells every process, this one or another, that it runs.
  FolderLock running;
  try {
    running = std::move(job.running);
    if (!running.held()) running = FolderLock::take(job.project_dir / meta.id, true);
    // Builds of the project that never ended, or whose working folders could not all be
    // removed, leave them; a listing may not have come first to clear them.
    if (!job.settings.keepWork) clear_left_work_dirs(app, job.project_dir, meta.project);
    // And copies cut off by a kill leave their temporary files in the builds' folders.
    clear_copy_leftovers(app, job.project_dir);
    engine::EventSink sink(app.events, meta.project, meta.id);
    auto started = std::chrono::steady_clock::now();
    engine::BuildContext ctx = context_for(job, job.settings, *job.cancel, *job.pid);
    engine::BuildLogger logger(ctx.build_dir, sink);

    StepOutcome outcome = run_steps_guarded(ctx, meta, logger);
    record_outcome(outcome, meta, logger);
    meta.durationSecs = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count());
    sink.stage("Cleaning up");
    if (!job.settings.keepWork) engine::clear_work_dir(ctx, logger);
    engine::write_meta_keeping_note(ctx, meta, &logger);
    sink.stage("Done");
    logger.close();
  } catch (const std::exception& e) {
    // The record must still end: never leave a build "building" with the slot taken.
    meta.status = "failed";
    meta.error = std::string("The build stopped unexpectedly: ") + e.what();
    engine::write_meta_keeping_note(context_for(job, job.settings, *job.cancel, *job.pid), meta, nullptr);
  } catch (...) {
    meta.status = "failed";
    meta.error = "The build stopped unexpectedly";
    engine::write_meta_keeping_note(context_for(job, job.settings, *job.cancel, *job.pid), meta, nullptr);
  }
  free_active_slot(app);
  emit_build_finished(app, meta);
}

void fail_unstarted_build(BuildJob& job, const std::string& error) {
  BuildMeta& meta = job.meta;
  meta.status = "failed";
  meta.error = error;
  meta.durationSecs = 0;
  std::atomic<bool> cancel{false};
  std::atomic<std::uint32_t> pid{0};
  engine::write_meta_keeping_note(context_for(job, job.settings, cancel, pid), meta, nullptr);
  if (job.app) free_active_slot(*job.app);
}

Status start_build_thread(BuildJob job) {
  if (!job.app) return fail("No application to run the build in");
  App& app = *job.app;
  auto owned = std::make_shared<BuildJob>(std::move(job));
  auto started = app.tasks.spawn([owned] { run_build(std::move(*owned)); }, kBuildThreadStack);
  if (started) return started;
  fail_unstarted_build(*owned, started.error());
  return started;
}

}  // namespace pelk
