#pragma once
// What happens to a build whose thread could not be started.
#include <string>

#include "engine/build_job.h"

namespace pelk {

// Records the build as failed with the error and frees the active-build slot.
void fail_unstarted_build(BuildJob& job, const std::string& error);

}  // namespace pelk
