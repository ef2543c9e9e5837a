#pragma once
// The test build of the window (pelk-builder-test): when PELK_TEST_SCRIPT names a script
// file, the shell runs it in the page after the page's own scripts, and "test:" commands are
// served, so tests drive the window through the same bridge the page uses. With
// PELK_REPORT_LOOP_LATENCY set, the main loop's worst lateness is measured ("test:latency")
// and printed at the end.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "shell/loop_latency_probe.h"
#include "shell/shell.h"

namespace pelk {

// The hooks, as the environment asks for them.
std::unique_ptr<ShellHooks> make_test_hooks(Shell& shell);

class TestHooks : public ShellHooks {
 public:
  TestHooks(Shell& shell, std::string script, bool report_latency)
      : shell_(shell), script_(std::move(script)), report_latency_(report_latency) {}

  void started() override;
  void install(WebKitUserContentManager* content) override;
  bool handle(const std::string& command, const json::Value& args, const ReplyFn& reply) override;
  void ending() override;

 private:
  json::Value window_state();
  void start_emitters(const json::Value& args);
  void start_build_standin(const json::Value& args);
  void start_gated_task(const ReplyFn& reply);
  void start_clipboard_round_trip(const ReplyFn& reply);
  void answer_dialog_when_open(bool accept);
  void start_screenshot(const std::string& path, const ReplyFn& reply);

  Shell& shell_;
  std::string script_;  // empty: none
  bool report_latency_;
  LoopLatencyProbe latency_probe_;
  std::mutex gate_mutex_;
  std::condition_variable gate_opened_;
  bool gate_open_ = false;
};

}  // namespace pelk
