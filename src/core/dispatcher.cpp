#include "core/dispatcher.h"

#include <exception>
#include <memory>

#include "core/command_table.h"

namespace pelk {

namespace {

CommandAnswer run_body(App& app, const CommandEntry& entry, const json::Value* args) {
  try {
    CommandArgs taken(entry.name, args);
    auto result = entry.body(app, taken);
    if (!result) return CommandAnswer{false, result.error()};
    return CommandAnswer{true, json::write_compact(result.value())};
  } catch (const std::exception& e) {
    return CommandAnswer{false, std::string("Something went wrong: ") + e.what()};
  } catch (...) {
    return CommandAnswer{false, "Something went wrong."};
  }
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
    reply(run_body(app, *entry, args));
    return true;
  }
  // The task owns a copy of the call; the handler returns at once.
  auto owned = args ? std::make_shared<json::Value>(*args) : nullptr;
  auto shared_reply = std::make_shared<ReplyFn>(std::move(reply));
  auto started = app.tasks.spawn([&app, entry, owned, shared_reply] {
    (*shared_reply)(run_body(app, *entry, owned.get()));
  });
  if (!started) (*shared_reply)(CommandAnswer{false, "Could not start the task: " + started.error()});
  return true;
}

}  // namespace pelk
