#pragma once
// A build removing its own working folder, before it unpacks and when it ends.
#include "engine/build_context.h"
#include "engine/build_logger.h"

namespace pelk::engine {

// Removes the build's working folder; what cannot be removed stays moved aside for a later
// listing or build start to clear, and a line of the log names it. True when nothing is left.
bool clear_work_dir(const BuildContext& ctx, BuildLogger& logger);

}  // namespace pelk::engine
