#pragma once
// Script projects (install.sh, no package.json or Cargo.toml): nothing to compile, so their
// PHP, shell and Python files are syntax-checked in WSL and the zip itself is the result.
#include <filesystem>
#include <string>

#include "engine/build_context.h"
#include "engine/build_logger.h"
#include "engine/step_outcome.h"
#include "library/build_record.h"

namespace pelk::engine {

StepOutcome check_and_file_scripts(const BuildContext& ctx, BuildMeta& meta, BuildLogger& logger,
                                   const std::filesystem::path& root, const std::filesystem::path& zip,
                                   const std::string& zip_name);

// The bash check run with SRC set to the project's folder; prints "CHECKED:start" first and
// exits 4 when some file has syntax errors.
extern const char* const syntax_check_script;

}  // namespace pelk::engine
