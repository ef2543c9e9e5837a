#include "core/dispatcher.h"

#include <exception>
#include <memory>

#include "core/command_table.h"

namespace pelk {

namespace {

// Runs the body and answers the call; then runs what the body asked to run after it.
void run_and_answer(App& app, const CommandEntry& entry, const json::Value* args, const ReplyFn& reply) {
  CommandArgs taken(entry.name, args);
  CommandAnswer answer;
  try {
    if (entry.text_body) {
      auto text = entry.text_body(app, taken);
      answer = text ? CommandAnswer{true, std::move(text).value()} : CommandAnswer{false, text.error()};
    } else {
      auto result = entry.body(app, taken);
      answer = result ? CommandAnswer{true, json::write_compact(result.value())} : CommandAnswer{false, result.error()};
    }
  } catch (const std::exception& e) {
    answer = CommandAnswer{false, std::string("Something went wrong: ") + e.what()};
  } catch (...) {
    answer = CommandAnswer{false, "Something went wrong."};
  }
  auto actions = taken.take_after_answer();
  try {
    reply(std::move(answer));
  } catch (...) {
    // The actions still run: a build must not wait for an answer that failed to go out.
  }
  for (auto& action : actions) action();
}

}  // namespace

std::string command_not_found_text(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

bool is_inline_command(std::string_view command) {
  const CommandEntry* entry = find_command(command);
  return entry && entry->runs == RunsOn::Inline;
}

bool dispatch_command(App& app, std::string_view command, const json::Value* args, ReplyFn reply) {
  const CommandEntry* entry = find_command(command);
  if (!entry) return false;
  if (entry->runs == RunsOn::Inline) {
    run_and_answer(app, *entry, args, reply);
    return true;
  }
  // The task owns a copy of the call; the handler returns at once.
  auto owned = args ? std::make_shared<json::Value>(*args) : nullptr;
  auto shared_reply = std::make_shared<ReplyFn>(std::move(reply));
  auto started = app.tasks.spawn([&app, entry, owned, shared_reply] {
    run_and_answer(app, *entry, owned.get(), *shared_reply);
  });
  if (!started) (*shared_reply)(CommandAnswer{false, "Could not start the task: " + started.error()});
  return true;
}

}  // namespace pelk
