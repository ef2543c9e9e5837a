#pragma once
// Test runs of the real window: when PELK_TEST_SCRIPT names a script file, the shell runs it
// in the page after the page's own scripts and serves a few "test:" commands, so tests
// drive the window through the same bridge the page uses. Off unless that variable is set.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "core/dispatcher.h"
#include "shell/shell.h"

namespace pelk {

class TestHooks {
 public:
  // Nothing unless the environment asks for a test run.
  static std::unique_ptr<TestHooks> from_environment(Shell& shell);

  void install(WebKitUserContentManager* content);
  // True when command is a test command (then it has answered or will answer).
  bool handle(const std::string& command, const json::Value& args, const ReplyFn& reply);

 private:
  TestHooks(Shell& shell, std::string script) : shell_(shell), script_(std::move(script)) {}

  json::Value window_state();
  void start_emitters(const json::Value& args);
  void start_build_standin(const json::Value& args);
  void start_gated_task(const ReplyFn& reply);
  void start_clipboard_round_trip(const ReplyFn& reply);
  void answer_dialog_when_open(bool accept);
  void start_screenshot(const std::string& path, const ReplyFn& reply);

  Shell& shell_;
  std::string script_;
  std::mutex gate_mutex_;
  std::condition_variable gate_opened_;
  bool gate_open_ = false;
};

}  // namespace pelk
