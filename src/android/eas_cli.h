#pragma once
// Running Expo's command-line client (npx eas-cli@latest) for the cloud builds: both outputs
// read at once, only their front kept, the child's process id published so that cancelling
// the build ends it.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "android/tool_environment.h"
#include "engine/build_context.h"
#include "util/result.h"

namespace pelk::android {

struct EasAnswer {
  int exit_code = 0;
  // Standard output, a line feed, standard error: UTF-8 with replacement, without NULs and
  // terminal escape sequences.
  std::string text;
  // eas-cli printed more than is kept: text holds the start of each output.
  bool cut = false;
  // The time limit ended eas-cli (and what it started) before it answered.
  bool timed_out = false;
};

// Of each output, far more than any answer eas-cli means to give (its JSON comes first)...
inline constexpr std::size_t kKeptBytesPerOutput = 8 * 1024 * 1024;
// ...and what the log says where an answer was cut.
inline constexpr const char* kCutAnswerNote =
    "(eas-cli printed more than 8 MiB: only the start of its answer was read)";

// Runs eas-cli with args in root with env, within the time limit when one is given; the
// failure is the sentence for a client that cannot be started.
Result<EasAnswer> run_eas_cli(const engine::BuildContext& ctx, const std::filesystem::path& root,
                              const ToolEnvironment& env, const std::vector<std::string>& args,
                              std::optional<std::chrono::milliseconds> time_limit = std::nullopt);

// How the cloud run asks eas-cli (the real client, or a test's).
using EasRunner = std::function<Result<EasAnswer>(const std::vector<std::string>& args)>;

}  // namespace pelk::android
