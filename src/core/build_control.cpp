#include "core/build_control.h"

#include "platform/process_tree.h"

namespace pelk {

json::Value active_build(AppState& state) {
  std::lock_guard lock(state.active_mutex);
  if (!state.active) return json::Value();
  return json::Value::object().set("project", state.active->project).set("id", state.active->id);
}

void stop_active_build(AppState& state) {
  std::lock_guard lock(state.active_mutex);
  if (!state.active) return;
  state.active->cancel->exchange(true);
  std::uint32_t pid = state.active->pid->load();
  if (pid == 0) return;
  stop_step_process_tree(pid);
}

void stop_build_on_close(AppState& state) { stop_active_build(state); }

}  // namespace pelk
