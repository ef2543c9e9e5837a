#pragma once
// The command handler: finds a command by name, takes its arguments, runs it inline or as a
// task, and answers exactly once.
#include <functional>
#include <string>
#include <string_view>

#include "core/app.h"
#include "util/json.h"

namespace pelk {

struct CommandAnswer {
  bool ok = false;
  // ok: the answer as compact JSON ("null" for none). Not ok: the error text itself.
  std::string text;
};

using ReplyFn = std::function<void(CommandAnswer)>;

// args is the call's JSON object; nullptr stands for a call that carried a raw byte payload.
// Returns false, without answering, when command names no command; the caller then answers
// "Command {command} not found" (command_not_found_text). Inline commands answer before
// this returns; task commands answer later from their worker thread.
bool dispatch_command(App& app, std::string_view command, const json::Value* args, ReplyFn reply);

std::string command_not_found_text(std::string_view command);

// True when the named command runs inline (on the calling thread).
bool is_inline_command(std::string_view command);

}  // namespace pelk
