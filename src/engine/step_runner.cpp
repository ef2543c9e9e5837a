#include "engine/step_runner.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <thread>

#include "engine/output_lines.h"
#include "platform/bounded_runs.h"
#include "platform/line_channel.h"
#include "platform/process_tree.h"
#include "platform/pipe_readers.h"
#include "platform/pipe_source.h"
#include "platform/windows/cmd_line.h"

namespace pelk::engine {

namespace {

constexpr std::chrono::milliseconds kQuietWake{400};
constexpr float kMinProgressStep = 0.4f;

std::string join_words(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) {
    if (!out.empty()) out += ' ';
    out += w;
  }
  return out;
}

// The estimate to send when it rose by the minimum step (it then counts as sent); never
// lower than what was sent.
std::optional<float> progress_to_send(ProgressTracker& tracker, ProgressTracker::Clock::time_point now) {
  float p = estimate_progress(tracker, now);
  float v = std::isnan(p) ? tracker.last_sent : std::max(p, tracker.last_sent);
  if (v - tracker.last_sent < kMinProgressStep) return std::nullopt;
  tracker.last_sent = v;
  return v;
}

void capture(KeptLines* captured, std::string_view line) {
  if (captured) captured->add(line);
}

// What the estimate reads besides the clock. The clock stands still within a batch, so a
// line that changes none of these cannot move the estimate. The compile count only counts
// against the last build's count.
struct EstimateInputs {
  std::optional<float> percent;
  float lo, hi, tau;
  ProgressTracker::Clock::time_point phase_started;
  std::optional<ProgressTracker::Clock::time_point> first_compile, release_finished;
  std::uint32_t counted_compiles;
  bool operator==(const EstimateInputs&) const = default;
};

EstimateInputs estimate_inputs(const ProgressTracker& t) {
  bool counted = t.last_compiles && *t.last_compiles != 0;
  return {t.percent, t.lo, t.hi, t.tau, t.phase_started, t.first_compile, t.release_finished,
          counted ? t.compiles : 0};
}

}  // namespace

StepOutcome run_step(const BuildContext& ctx, BuildLogger& logger, ProcessOptions command, std::string_view label,
                     std::string_view start_error, ProgressTracker& tracker,
                     const std::optional<std::string>& stdin_text, KeptLines* captured,
                     const std::optional<StepLimit>& limit) {
  if (ctx.cancelled()) return StepOutcome::cancelled();
  std::optional<BoundedRun> bounded;
  if (limit) {
    bounded.emplace();
    if (bounded->stopped()) return StepOutcome::failed(limit->past_limit);
  }
  const auto deadline = std::chrono::steady_clock::now() + (limit ? limit->time : std::chrono::milliseconds(0));

  command.stdin_mode = StdinMode::Null;
  command.stdin_text = stdin_text;
  command.stdout_mode = OutputMode::Pipe;
  command.stderr_mode = OutputMode::Pipe;
  // A group of its own and a mark its descendants inherit, so that cancelling can stop the
  // tool and everything it started, also what left the group.
  command.own_process_group = true;
  command.mark_descendants = true;
  auto spawned = spawn_process(command);
  if (!spawned) return StepOutcome::failed(std::string(start_error) + " (" + spawned.error() + ")");
  Process& child = spawned.value();
  ctx.pid.exchange(static_cast<std::uint32_t>(child.pid()));
  // A cancel that came between the look before the start and the id's publishing found no
  // process to stop: stop it here, or the step would run to its natural end.
  if (ctx.cancelled()) stop_step_process_tree(static_cast<std::uint32_t>(child.pid()));

  bool image_maker = tracker.kind == TrackerKind::ImageMaker;
  LineChannel channel(2);
  ReadStop stop_reading;
  auto started = start_pipe_readers(child, channel, [&channel, &stop_reading, image_maker](UniqueFd fd) {
    read_pipe_lines(std::move(fd), channel, image_maker, &stop_reading);
  });
  if (!started) {
    ctx.pid.exchange(0);
    return StepOutcome::failed("Could not read the output of `" + std::string(label) + "`: " + started.error());
  }
  std::vector<std::thread> readers = std::move(started).value();

  BuildSink& sink = logger.sink();
  // A long batch may pass several milestones; the estimate only needs a look per line when
  // it can change without the clock (a percentage or a compile count).
  bool look_per_line = tracker.kind == TrackerKind::ImageMaker || tracker.kind == TrackerKind::TauriBuild;
  LineBatch lines;
  LineBatch to_log;  // the lines of a batch that are logged, when not all of them are
  bool past_limit = false;
  while (true) {
    auto received = channel.receive(lines, kQuietWake);
    if (received == LineChannel::Received::Closed) break;
    // One clock reading per batch: the lines of one read arrived together anyway.
    auto now = ProgressTracker::Clock::now();
    // A marked line only feeds the estimate (the readers' progress redraws); a line's own
    // bytes never make it one.
    if (!look_per_line && !lines.any_marked()) {
      // Every line is logged and no estimate is looked at before the last: the batch is
      // logged as it came.
      for (std::string_view line : lines) {
        track_line(tracker, line, now);
        capture(captured, line);
      }
      logger.log_lines(lines);
    } else {
      std::optional<EstimateInputs> looked_at;  // none: the clock moved since the last look
      for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        track_line(tracker, line, now);
        if (!lines.marked(i)) {
          capture(captured, line);
          to_log.push_back(line);
        }
        if (!look_per_line) continue;
        EstimateInputs inputs = estimate_inputs(tracker);
        if (looked_at == inputs) continue;
        looked_at = inputs;
        if (auto pct = progress_to_send(tracker, now)) {
          // The lines before it go first.
          logger.log_lines(to_log);
          to_log.clear();
          sink.progress(*pct);
        }
      }
      logger.log_lines(to_log);
      to_log.clear();
    }
    if (auto pct = progress_to_send(tracker, now)) sink.progress(*pct);
    logger.flush();
    // Without a cancel the step reads on while any process holds its pipes. After one, the
    // step's own child is all it waits for: a process that escaped the kill may hold them
    // for ever. What the readers already have still arrives.
    if (!stop_reading.triggered() && ctx.cancelled() && child.has_ended()) stop_reading.trigger();
    // Past the limit nothing more is read: a process outside the stopped tree may hold the pipes.
    if (bounded && !past_limit && (std::chrono::steady_clock::now() >= deadline || bounded->stopped())) {
      stop_step_process_tree(static_cast<std::uint32_t>(child.pid()));
      past_limit = true;
      stop_reading.trigger();
    }
  }
  for (auto& t : readers) t.join();
  auto code = child.wait();
  ctx.pid.exchange(0);
  if (!code) return StepOutcome::failed(code.error());
  if (ctx.cancelled()) return StepOutcome::cancelled();
  if (past_limit) return StepOutcome::failed(limit->past_limit);
  if (code.value() == 0) return StepOutcome::ok();
  return StepOutcome::failed("`" + std::string(label) + "` failed (exit code " + std::to_string(code.value()) + ")");
}

std::vector<std::string> node_tool_argv(const std::vector<std::string>& args) {
#ifdef _WIN32
  return windows::cmd_command(args);
#else
  return args;
#endif
}

StepOutcome run_cmd_step(const BuildContext& ctx, BuildLogger& logger, const std::filesystem::path& folder,
                         const std::vector<std::string>& args,
                         const std::vector<std::pair<std::string, std::string>>& env, ProgressTracker& tracker) {
  if (ctx.cancelled()) return StepOutcome::cancelled();
  std::string words = join_words(args);
  logger.log_line("> " + words);
  ProcessOptions command;
  command.argv = node_tool_argv(args);
  command.cwd = folder;
  command.env = env;
  std::string first = args.empty() ? std::string() : args.front();
  return run_step(ctx, logger, std::move(command), words,
                  "Could not start `" + first + "`. Is Node.js installed and on your PATH?", tracker);
}

SilentRun run_silent(const BuildContext& ctx, ProcessOptions command, std::chrono::milliseconds time_limit,
                     SilentKind kind) {
  if (kind == SilentKind::Check && ctx.cancelled()) return {};
  command.stdin_mode = StdinMode::Null;
  command.stdin_text.reset();
  command.stdout_mode = OutputMode::Null;
  command.stderr_mode = OutputMode::Null;
  auto ran = run_and_capture(
      std::move(command),
      [&ctx, kind](pid_t pid) {
        ctx.pid.exchange(static_cast<std::uint32_t>(pid));
        // A cancel that came before the id was published found nothing to stop.
        if (kind == SilentKind::Check && ctx.cancelled()) stop_step_process_tree(static_cast<std::uint32_t>(pid));
      },
      0, time_limit);
  ctx.pid.exchange(0);
  if (!ran) return {};
  if (ran->timed_out) return {std::nullopt, true};
  return {ran->exit_code, false};
}

}  // namespace pelk::engine
