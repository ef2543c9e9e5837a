#pragma once
// Running Expo's command-line client (npx eas-cli@latest) for the cloud builds: both outputs
// read at once, the child's process id published so that cancelling the build ends it.
#include <filesystem>
#include <functional>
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
};

// Runs eas-cli with args in root with env; the failure is the sentence for a client that
// cannot be started.
Result<EasAnswer> run_eas_cli(const engine::BuildContext& ctx, const std::filesystem::path& root,
                              const EnvPairs& env, const std::vector<std::string>& args);

// How the cloud run asks eas-cli (the real client, or a test's).
using EasRunner = std::function<Result<EasAnswer>(const std::vector<std::string>& args)>;

}  // namespace pelk::android
