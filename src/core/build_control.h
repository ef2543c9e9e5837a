#pragma once
// The one active build: asking which it is and stopping it.
#include "core/app_state.h"
#include "util/json.h"

namespace pelk {

// null, or {project, id} of the running build.
json::Value active_build(AppState& state);
// Sets the build's cancel flag and kills the process tree of the step that runs now. Holds
// the slot's mutex until the kill has returned, so the build cannot report its end before.
void stop_active_build(AppState& state);
// The window's close request stops the build the same way; the close is not held back.
void stop_build_on_close(AppState& state);

}  // namespace pelk
